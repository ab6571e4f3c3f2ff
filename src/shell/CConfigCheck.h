// The --check-config run: loads what start-up loads from the working
// directory (character.config.txt, the four scripts, the four filter files,
// myip.ini, the four .dsn files), logs in to each database and asks it for
// its client encoding, finds this
// server's own row and its account-server row in the server list, and tries
// to listen on its addresses. Takes no instance lock, writes no log file,
// changes no row and holds a listening socket only while it checks it. Main
// thread, in place of a start.
#pragma once

#include <string>
#include <vector>

class CConfigCheck {
 public:
  struct Report {
    // One line per problem: the file, the key or line, the value and what is
    // wrong. Empty when the server would start with this configuration.
    std::vector<std::string> problems;
    // One line per thing the server starts with but an operator should mend
    // (a data source that does not speak UHC).
    std::vector<std::string> warnings;
  };
  static Report Run();
};
