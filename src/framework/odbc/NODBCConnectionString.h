// Connection strings of the ODBC layer: building a file-data-source string
// with its password, and hiding the password before a string reaches a log.
// Stateless; safe from any thread.
#pragma once

#include <string>

class NODBCConnectionString {
 public:
  // The connection string of a file data source with its password: the
  // [ODBC] settings of the file as "key=value;" pairs, then "PWD=<password>;".
  // A relative file name is taken from the working directory. A value holding
  // ';', '{', '}' or leading or trailing blanks is braced as ODBC requires
  // ("{...}" with '}' doubled). A file that cannot be read or names no driver
  // gives "FILEDSN=<absolute path>;PWD=<password>;", so that the driver
  // manager reports it.
  static std::string FileDsn(const std::string& dsn_file, const std::string& password);

  // Every "PWD=" (any letter case, blanks allowed around '=') and the value
  // behind it, up to and including the next ';', becomes "PWD=XXX;". A braced
  // value is hidden up to its closing brace even when it holds ';', and on to
  // the ';' after it; a value that runs to the end of the text is hidden too,
  // so no part of a password survives.
  static std::string Mask(const std::string& text);

 private:
  // `value`, braced when ODBC requires it.
  static std::string Braced(const std::string& value);
  // The [ODBC] settings of the file at `path` as "key=value;" pairs; empty
  // when it cannot be read or names no driver.
  static std::string FileAttributes(const std::string& path);
};
