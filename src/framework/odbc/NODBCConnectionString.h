// Connection strings of the ODBC layer: building a file-data-source string
// with its password, and hiding the password before a string reaches a log.
// Stateless; safe from any thread.
#pragma once

#include <string>

class NODBCConnectionString {
 public:
  // "FILEDSN=<absolute path>;PWD=<password>;". The driver manager finds a file
  // data source only by its absolute path, so a relative file name is taken
  // from the working directory. A password holding ';', '{', '}' or leading or
  // trailing blanks is braced as ODBC requires ("{...}" with '}' doubled).
  static std::string FileDsn(const std::string& dsn_file, const std::string& password);

  // Every "PWD=" (any letter case) and the value behind it, up to and including
  // the next ';', becomes "PWD=XXX;". A braced value is hidden up to its
  // closing brace even when it holds ';', and a value that runs to the end of
  // the text is hidden too, so no part of a password survives.
  static std::string Mask(const std::string& text);
};
