/*
 * Runs SQL on one ODBC statement handle, which arrives through Open or Adopt and leaves through
 * Close. Parameters are recorded in pending_ and outlive the handle: Close leaves them there, and
 * ApplyBindings puts them on the next one. Execute does not apply them itself, so a caller that
 * bound before there was a handle calls ApplyBindings first. Without a handle Execute and Fetch
 * answer SQL_INVALID_HANDLE, while BindParameter records the binding and reports success.
 */
#include "framework/odbc/NODBCStatement.h"

#include <utility>

NODBCStatement::~NODBCStatement() { Close(); }

bool NODBCStatement::Open(SQLHDBC connection) {
  Close();
  if (connection == SQL_NULL_HDBC) return false;
  SQLHSTMT handle = SQL_NULL_HSTMT;
  if (!NODBCSucceeded(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle))) return false;
  handle_ = handle;
  owned_ = true;
  return true;
}

// `handle` must not be the one already held, because Close runs first and would free it if owned.
void NODBCStatement::Adopt(SQLHSTMT handle, bool owned) {
  Close();
  handle_ = handle;
  owned_ = owned;
}

void NODBCStatement::Close() {
  if (handle_ == SQL_NULL_HSTMT) return;
  // SQL_CLOSE drops only the cursor and its pending rows. The prepared plan survives, which is
  // what lets a borrowed statement be executed again.
  SQLFreeStmt(handle_, SQL_CLOSE);
  if (owned_) {
    SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  } else {
    // The next borrower binds its own buffers; ours must not be written again.
    SQLFreeStmt(handle_, SQL_UNBIND);
    // SQL_UNBIND covers result columns only; parameter buffers need this separate reset.
    SQLFreeStmt(handle_, SQL_RESET_PARAMS);
  }
  handle_ = SQL_NULL_HSTMT;
}

SQLRETURN NODBCStatement::Bind(const Binding& b) {
  return SQLBindParameter(handle_, b.number, b.direction, b.c_type, b.sql_type, b.column_size,
                          b.digits, b.value, b.buffer_length, b.indicator);
}

// ODBC and pending_ keep the pointers, not the values, so `value` and `indicator` must stay valid
// until the last Execute that uses them.
SQLRETURN NODBCStatement::BindParameter(SQLUSMALLINT number, SQLSMALLINT direction,
                                        SQLSMALLINT c_type, SQLSMALLINT sql_type,
                                        SQLULEN column_size, SQLSMALLINT digits, SQLPOINTER value,
                                        SQLLEN buffer_length, SQLLEN* indicator) {
  const bool is_return_value = number == 1 && direction == SQL_PARAM_OUTPUT;
  // ODBC reports NULL only through an indicator, so the return value needs one for Execute to look
  // at.
  if (is_return_value && indicator == nullptr) indicator = &own_return_indicator_;
  const Binding binding{number, direction, c_type, sql_type, column_size,
                        digits, value,     buffer_length, indicator};
  // Kept even when bound at once, so that every statement this holder runs
  // gets the same parameters.
  bool replaced = false;
  for (Binding& kept : pending_) {
    if (kept.number == number) {
      // Binding number 2 twice leaves one entry, with the later buffers.
      kept = binding;
      replaced = true;
    }
  }
  if (!replaced) pending_.push_back(binding);
  const SQLRETURN rc = handle_ != SQL_NULL_HSTMT ? Bind(binding) : SQL_SUCCESS;
  if (is_return_value && NODBCSucceeded(rc)) return_indicator_ = indicator;
  return rc;
}

SQLRETURN NODBCStatement::ApplyBindings() {
  if (handle_ == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  SQLRETURN result = SQL_SUCCESS;
  for (const Binding& binding : pending_) {
    const SQLRETURN rc = Bind(binding);
    // Goes on after a failure but keeps the first one: results of success, SQL_ERROR, success
    // return SQL_ERROR.
    if (!NODBCSucceeded(rc) && NODBCSucceeded(result)) result = rc;
  }
  return result;
}

SQLRETURN NODBCStatement::Execute(const char* sql) {
  if (handle_ == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  // Cleared so that a NULL left by the previous run is not taken for this run's answer.
  if (return_indicator_ != nullptr) *return_indicator_ = 0;
  const SQLRETURN rc =
      sql == nullptr
          ? SQLExecute(handle_)
          : SQLExecDirect(handle_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
  if (NODBCSucceeded(rc) && return_indicator_ != nullptr && *return_indicator_ == SQL_NULL_DATA) {
    // NODBCSucceeded is false for SQL_NO_DATA, so callers test for it before they treat the result
    // as an error.
    return SQL_NO_DATA;
  }
  return rc;
}

SQLRETURN NODBCStatement::BindCol(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target,
                                  SQLLEN buffer_length, SQLLEN* indicator) {
  if (handle_ == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return SQLBindCol(handle_, number, c_type, target, buffer_length, indicator);
}

SQLRETURN NODBCStatement::Fetch() {
  if (handle_ == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return SQLFetch(handle_);
}

SQLRETURN NODBCStatement::MoreResults() {
  if (handle_ == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return SQLMoreResults(handle_);
}

SQLRETURN NODBCStatement::Columns(const char* table, const char* column) {
  if (handle_ == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  // The null catalogue and schema do not narrow the search, so tables of the same name in several
  // schemas can all give rows.
  return SQLColumns(handle_, nullptr, 0, nullptr, 0,
                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(table)), SQL_NTS,
                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(column)), SQL_NTS);
}

// The next ordinary ODBC call on the handle discards its records, so read them right after the
// failure and before Close.
SQLRETURN NODBCStatement::GetDiagRecord(SQLSMALLINT number, std::string* state,
                                        SQLINTEGER* native, std::string* message) const {
  if (handle_ == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  SQLCHAR state_buffer[6] = {0};
  // Holds 1023 characters and the terminator. A longer message is cut and comes back as
  // SQL_SUCCESS_WITH_INFO, which still counts as read.
  SQLCHAR text[1024] = {0};
  SQLSMALLINT length = 0;
  SQLINTEGER native_error = 0;
  const SQLRETURN rc = SQLGetDiagRec(SQL_HANDLE_STMT, handle_, number, state_buffer, &native_error,
                                     text, sizeof(text), &length);
  if (NODBCSucceeded(rc)) {
    if (state != nullptr) *state = reinterpret_cast<const char*>(state_buffer);
    if (native != nullptr) *native = native_error;
    if (message != nullptr) *message = reinterpret_cast<const char*>(text);
  }
  return rc;
}

std::string NODBCStatement::JoinedDiagnostics() const {
  std::string joined;
  for (SQLSMALLINT record = 1; record <= 9; ++record) {
    std::string message;
    if (!NODBCSucceeded(GetDiagRecord(record, nullptr, nullptr, &message))) break;
    if (!joined.empty()) joined += "; ";
    joined += OneLine(std::move(message));
  }
  return joined;
}

std::string NODBCStatement::OneLine(std::string text) {
  for (char& c : text) {
    // Each character is replaced by itself, so "a\r\nb\n" ends as "a", two blanks and "b".
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool NODBCStatement::IsConnectionLost() const {
  std::string state;
  if (!NODBCSucceeded(GetDiagRecord(1, &state, nullptr, nullptr))) return false;
  // Matches at position 0 only: "08S01" counts as lost, "HY008" does not.
  return state.rfind("08", 0) == 0;
}
