// One dedicated ODBC connection to a file data source, kept by a component
// that does not use the pools (the second-password manager). While
// NODBCSessionMgr exists the connection lives there as a session of its own
// that never grows, so that the session thread tries it while it is idle and
// reopens it in the background when its database went away and came back;
// without the manager (tools, test set-up) this object holds it itself. Used
// by its owner's thread only; the owner serialises statements on it
// (NODBCHandler).
#pragma once

#include <memory>
#include <string>

#include "framework/core/StartupResult.h"
#include "framework/odbc/DBResult.h"

class NODBCSessionObject;

class CDatabase {
 public:
  CDatabase();
  virtual ~CDatabase();
  CDatabase(const CDatabase&) = delete;
  CDatabase& operator=(const CDatabase&) = delete;

  // Connects to the file data source `dsn_file` (relative names are taken
  // from the working directory). Failures are written to the critical error
  // log with the connection string's password hidden; the error's text is
  // the failure's, without the password.
  DBStatus Connect(const std::string& dsn_file, const std::string& password);
  // Disconnects and gives the connection up; safe to call twice, and after
  // NODBCSessionMgr is gone.
  void Close();

  // Connect succeeded and Close was not called since; the connection itself
  // may be away for a moment, being reopened.
  bool IsConnected() const { return !session_name_.empty() || own_ != nullptr; }
  const std::string& GetFileName() const { return file_name_; }
  // The NODBCSessionMgr name of the connection (empty when not connected or
  // held here).
  const std::string& GetSessionName() const { return session_name_; }
  // The connection when this object holds it (made without NODBCSessionMgr), else null.
  NODBCSessionObject* GetOwnSession() const { return own_.get(); }

 private:
  // Logs a failed connect as the dedicated connection always has.
  static void LogConnectFailure(const StartupResult& result, const std::string& connection_string);

  std::string file_name_;
  std::string session_name_;
  std::unique_ptr<NODBCSessionObject> own_;
};
