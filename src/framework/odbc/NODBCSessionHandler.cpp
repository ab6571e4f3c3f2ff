/*
 * Runs one database call on one connection and decides what happens when that connection breaks.
 * Parameters are bound first; ExecDirect() then gets a statement through ExecuteOnce(), which
 * applies the bindings and executes, and columns are bound and rows fetched after it. On a lost
 * connection the session is disconnected and, if a repeat was allowed beforehand, reopened for a
 * second run. The reason for a loss that ends the call is kept in lost_error_, since the statement
 * that reported it is closed by then.
 */
#include "framework/odbc/NODBCSessionHandler.h"

#include "framework/core/NLogWriter.h"
#include "framework/odbc/NODBCMetrics.h"
#include "framework/odbc/NODBCSessionMgr.h"
#include "framework/odbc/NODBCSessionObject.h"
#include "framework/platform/SystemRandom.h"

namespace {

// "{call ...}": a procedure call without a return value. The driver prepares
// only this form; "{ ? = call ...}" works with direct execution alone.
bool IsPlainProcedureCall(const char* sql) {
  if (*sql != '{') return false;
  ++sql;
  while (*sql == ' ') ++sql;
  // Two letters are enough to tell "{call f}" from "{ ? = call f}", which has '?' here. The second
  // letter is read only when the first matched, so a text that ends early is not read past its
  // terminator.
  return (sql[0] == 'c' || sql[0] == 'C') && (sql[1] == 'a' || sql[1] == 'A');
}

}  // namespace

NODBCSessionHandler::NODBCSessionHandler(const std::string& name) : name_(name) {
  NODBCSessionMgr* manager = InstanceNODBCSessionMgr();
  if (manager == nullptr) return;
  session_ = manager->GetSession(name);
  has_statement_ = session_ != nullptr;
}

NODBCSessionHandler::NODBCSessionHandler(NODBCSessionObject& session)
    : name_(session.GetName()), session_(&session), pooled_(false),
      has_statement_(session.IsConnected()) {}

NODBCSessionHandler::~NODBCSessionHandler() {
  // The statement goes first: once released, the session may be borrowed by another thread at
  // once.
  statement_.Close();
  if (session_ != nullptr && pooled_) {
    if (NODBCSessionMgr* manager = InstanceNODBCSessionMgr()) manager->ReleaseSession(session_);
  }
}

SQLRETURN NODBCSessionHandler::BindParameter(SQLUSMALLINT number, SQLSMALLINT direction,
                                             SQLSMALLINT c_type, SQLSMALLINT sql_type,
                                             SQLULEN column_size, SQLSMALLINT digits,
                                             SQLPOINTER value, SQLLEN buffer_length,
                                             SQLLEN* indicator) {
  if (!has_statement_) return SQL_INVALID_HANDLE;
  return statement_.BindParameter(number, direction, c_type, sql_type, column_size, digits, value,
                                  buffer_length, indicator);
}

SQLRETURN NODBCSessionHandler::ExecDirect(const char* sql) {
  if (sql != nullptr) call_ = sql;
  if (!has_statement_ || sql == nullptr) return SQL_INVALID_HANDLE;
  NODBCCallTimer timer(sql);
  const SQLRETURN rc = ExecuteOnce(sql);
  // Only SQL_ERROR is examined for a lost connection. With the connection intact it is counted and
  // returned without a second run, whether or not a repeat was allowed.
  if (rc != SQL_ERROR || !(statement_.IsConnectionLost() || session_->IsConnectionDead())) {
    if (rc == SQL_ERROR) timer.Failed();
    if (rc != SQL_ERROR) GetNODBCMetrics().pool_unreachable.Get(name_).Set(0);
    return rc;
  }
  // The connection died under this call (the database restarted or the link
  // broke); a pooled connection learns it only on use. The call may have
  // been applied and committed before the break: only a call that may run
  // twice gets one more try, on a freshly opened connection, so that the
  // first call after the database is back does not fail.
  if (NODBCSessionMgr* manager = InstanceNODBCSessionMgr()) manager->ReportConnectionLost(name_);
  // The messages are read before Close(), which ends the statement that holds them; the statement
  // in turn is closed before its connection.
  const std::string diagnostics = statement_.JoinedDiagnostics();
  statement_.Close();
  session_->Disconnect();
  if (!repeatable_) {
    // Later binds and executions on this handler return SQL_INVALID_HANDLE, but session_ stays set
    // so that the destructor can still give a pooled session back.
    has_statement_ = false;
    lost_error_ = NODBCStatement::OneLine(
        "connection lost during a call that may have been applied, so it is not run again: " +
        diagnostics);
    timer.Failed();
    return SQL_ERROR;
  }
  const StartupResult reopened = session_->Connect();
  if (!reopened.ok) {
    has_statement_ = false;
    lost_error_ = NODBCStatement::OneLine("connection lost; reopening it failed: " + reopened.text);
    timer.Failed();
    GetNODBCMetrics().pool_unreachable.Get(name_).Set(1);
    return SQL_ERROR;
  }
  GetNODBCMetrics().pool_reconnects.Get(name_).Add();
  GetNODBCMetrics().pool_unreachable.Get(name_).Set(0);
  // The bindings are applied again to a new statement, so the caller's buffers must still hold the
  // input of the first try.
  const SQLRETURN again = ExecuteOnce(sql);
  if (again == SQL_ERROR) timer.Failed();
  return again;
}

SQLRETURN NODBCSessionHandler::ExecuteOnce(const char* sql) {
  statement_.Close();
  if (IsPlainProcedureCall(sql)) {
    SQLRETURN rc = SQL_SUCCESS;
    bool cached = false;
    SQLHSTMT prepared = session_->AcquirePrepared(sql, &rc, &cached);
    // Without a handle there is no statement to ask about the failure; ExecDirect() then depends
    // on IsConnectionDead() to notice a loss.
    if (prepared == SQL_NULL_HSTMT) return rc;
    // Adopted before rc is looked at, so that the diagnostics of a failure can be read through
    // statement_. The flag is false for a statement the session keeps.
    statement_.Adopt(prepared, !cached);
    if (!NODBCSucceeded(rc)) return rc;
    rc = statement_.ApplyBindings();
    if (!NODBCSucceeded(rc)) return rc;
    return statement_.Execute(nullptr);
  }
  if (!statement_.Open(session_->GetConnectionHandle())) return SQL_ERROR;
  const SQLRETURN rc = statement_.ApplyBindings();
  if (!NODBCSucceeded(rc)) return rc;
  return statement_.Execute(sql);
}

SQLRETURN NODBCSessionHandler::BindCol(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target,
                                       SQLLEN buffer_length, SQLLEN* indicator) {
  return statement_.BindCol(number, c_type, target, buffer_length, indicator);
}

SQLRETURN NODBCSessionHandler::Fetch() { return statement_.Fetch(); }

SQLRETURN NODBCSessionHandler::MoreResults() { return statement_.MoreResults(); }

SQLRETURN NODBCSessionHandler::Columns(const char* table, const char* column) {
  if (!has_statement_) return SQL_INVALID_HANDLE;
  if (!statement_.Open(session_->GetConnectionHandle())) return SQL_ERROR;
  return statement_.Columns(table, column);
}

bool NODBCSessionHandler::QueryText(const char* sql, std::string* value) {
  AllowRepeat();
  if (!NODBCSucceeded(ExecDirect(sql))) return false;
  char text[256] = {0};
  SQLLEN length = 0;
  // Fetch() is what fills the bound text and length, so the NULL test has to come last.
  if (!NODBCSucceeded(BindCol(1, SQL_C_CHAR, text, sizeof text, &length)) ||
      !NODBCSucceeded(Fetch()) || length == SQL_NULL_DATA) {
    return false;
  }
  *value = text;
  return true;
}

// The id is bound by address and read at execution, so it sits in a member rather than a local.
// Clearing the top bit of `high` keeps it positive: 0xFFFFFFFF and 5 give 0x7FFFFFFF00000005. The
// repeat is allowed only once the bind has succeeded.
bool NODBCSessionHandler::BindRequestId(SQLUSMALLINT number) {
  uint32_t high = 0;
  uint32_t low = 0;
  if (!platform::SystemRandom::Fill32(&high) || !platform::SystemRandom::Fill32(&low)) return false;
  // Positive and never 0, so that no id reads as "none" anywhere.
  request_id_ = static_cast<SQLBIGINT>((static_cast<uint64_t>(high & 0x7FFFFFFFu) << 32) | low);
  if (request_id_ == 0) request_id_ = 1;
  if (!NODBCSucceeded(BindParameter(number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                    &request_id_, 0, nullptr))) {
    return false;
  }
  repeatable_ = true;
  return true;
}

std::string NODBCSessionHandler::GetDiagnostics() const {
  if (!lost_error_.empty()) return lost_error_;
  return statement_.JoinedDiagnostics();
}

std::string NODBCSessionHandler::GetErrorText() const {
  // has_statement_ is false after a lost call too, so lost_error_ is tested first to keep the real
  // reason.
  if (lost_error_.empty() && !has_statement_) return "odbc statement handler null";
  std::string text = GetDiagnostics();
  return text.empty() ? "unknown" : text;
}

SQLRETURN NODBCSessionHandler::LogErrors(const char* source, int line, const char* extra) {
  NLogWriter* log = GetCriticalLogWriter();
  if (extra != nullptr && log != nullptr) log->Write(source, line, "%s", extra);
  if (!has_statement_) {
    if (log != nullptr) log->Write(source, line, "Statement Handle Not Ready");
    return 0;
  }
  if (!statement_.IsOpen()) return SQL_NO_DATA;
  for (SQLSMALLINT record = 1; record <= 9; ++record) {
    std::string state;
    std::string message;
    SQLINTEGER native = 0;
    const SQLRETURN rc = statement_.GetDiagRecord(record, &state, &native, &message);
    if (!NODBCSucceeded(rc)) return rc;
    if (log != nullptr) {
      log->Write(source, line, "%s, %d, %s, %d", state.c_str(), static_cast<int>(native),
                 message.c_str(), 1024);
    }
  }
  return 0;
}

// session_ is kept so that the destructor still releases a pooled session; ReleaseSession() finds
// it disconnected and arranges the reopening. Without a session nothing is counted.
void NODBCSessionHandler::Invalidate() {
  if (session_ != nullptr) GetNODBCMetrics().pool_errors.Get(name_).Add();
  statement_.Close();
  has_statement_ = false;
  if (session_ != nullptr) session_->Disconnect();
}
