// The --check-config run: loads what start-up loads from the working
// directory (character.config.txt, the four scripts, the four filter files,
// myip.ini, the four .dsn files), logs in to each database, finds this
// server's own row and its account-server row in the server list, and tries
// to listen on its addresses. Takes no instance lock, writes no log file,
// changes no row and holds a listening socket only while it checks it. Main
// thread, in place of a start.
#pragma once

#include <string>
#include <vector>

class CConfigCheck {
 public:
  // One line per problem: the file, the key or line, the value and what is
  // wrong. Empty when the server would start with this configuration.
  static std::vector<std::string> Run();
};
