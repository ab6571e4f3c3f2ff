// One dedicated ODBC connection to a file data source, kept by a component
// that does not use the pools (the second-password manager). Owns its
// environment and connection handles. Used by its owner's thread only; the
// owner serialises statements on it.
#pragma once

#include <sql.h>

#include <string>

class CDatabase {
 public:
  CDatabase() = default;
  virtual ~CDatabase();
  CDatabase(const CDatabase&) = delete;
  CDatabase& operator=(const CDatabase&) = delete;

  // Connects to the file data source `dsn_file` (relative names are taken
  // from the working directory). Failures are written to the critical error
  // log with the connection string's password hidden.
  bool Connect(const std::string& dsn_file, const std::string& password);
  // Disconnects and frees both handles; safe to call twice.
  void Close();

  bool IsConnected() const { return connected_; }
  SQLHDBC GetConnectionHandle() const { return connection_; }
  const std::string& GetFileName() const { return file_name_; }

 private:
  SQLHENV environment_ = SQL_NULL_HENV;
  SQLHDBC connection_ = SQL_NULL_HDBC;
  bool connected_ = false;
  std::string file_name_;
};
