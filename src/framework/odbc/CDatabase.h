// One dedicated ODBC connection to a file data source, kept by a component
// that does not use the pools (the second-password manager). The connection
// itself lives in NODBCSessionMgr as a session of its own that never grows,
// so that the session thread tries it while it is idle and reopens it in the
// background when its database went away and came back. Used by its owner's
// thread only; the owner serialises statements on it (NODBCHandler).
#pragma once

#include <string>

class CDatabase {
 public:
  CDatabase() = default;
  virtual ~CDatabase();
  CDatabase(const CDatabase&) = delete;
  CDatabase& operator=(const CDatabase&) = delete;

  // Connects to the file data source `dsn_file` (relative names are taken
  // from the working directory). Failures are written to the critical error
  // log with the connection string's password hidden. Needs NODBCSessionMgr.
  bool Connect(const std::string& dsn_file, const std::string& password);
  // Disconnects and gives the connection up; safe to call twice, and after
  // NODBCSessionMgr is gone.
  void Close();

  // Connect succeeded and Close was not called since; the connection itself
  // may be away for a moment, being reopened.
  bool IsConnected() const { return !session_name_.empty(); }
  const std::string& GetFileName() const { return file_name_; }
  // The NODBCSessionMgr name of the connection (empty when not connected).
  const std::string& GetSessionName() const { return session_name_; }

 private:
  std::string file_name_;
  std::string session_name_;
};
