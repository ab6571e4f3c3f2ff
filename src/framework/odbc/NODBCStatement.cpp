#include "framework/odbc/NODBCStatement.h"

NODBCStatement::~NODBCStatement() { Close(); }

bool NODBCStatement::Open(SQLHDBC connection) {
  Close();
  if (connection == SQL_NULL_HDBC) return false;
  SQLHSTMT handle = SQL_NULL_HSTMT;
  if (!NODBCSucceeded(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle))) return false;
  handle_ = handle;
  return true;
}

void NODBCStatement::Close() {
  if (handle_ == SQL_NULL_HSTMT) return;
  SQLFreeStmt(handle_, SQL_CLOSE);
  SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  handle_ = SQL_NULL_HSTMT;
  return_indicator_ = nullptr;
}

SQLRETURN NODBCStatement::BindParameter(SQLUSMALLINT number, SQLSMALLINT direction,
                                        SQLSMALLINT c_type, SQLSMALLINT sql_type,
                                        SQLULEN column_size, SQLSMALLINT digits, SQLPOINTER value,
                                        SQLLEN buffer_length, SQLLEN* indicator) {
  if (handle_ == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  const bool is_return_value = number == 1 && direction == SQL_PARAM_OUTPUT;
  if (is_return_value && indicator == nullptr) indicator = &own_return_indicator_;
  const SQLRETURN rc = SQLBindParameter(handle_, number, direction, c_type, sql_type, column_size,
                                        digits, value, buffer_length, indicator);
  if (is_return_value && NODBCSucceeded(rc)) return_indicator_ = indicator;
  return rc;
}

SQLRETURN NODBCStatement::ExecDirect(const char* sql) {
  if (handle_ == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  if (return_indicator_ != nullptr) *return_indicator_ = 0;
  const SQLRETURN rc =
      SQLExecDirect(handle_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
  if (NODBCSucceeded(rc) && return_indicator_ != nullptr && *return_indicator_ == SQL_NULL_DATA) {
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
  return SQLColumns(handle_, nullptr, 0, nullptr, 0,
                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(table)), SQL_NTS,
                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(column)), SQL_NTS);
}

SQLRETURN NODBCStatement::GetDiagRecord(SQLSMALLINT number, std::string* state,
                                        SQLINTEGER* native, std::string* message) const {
  if (handle_ == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  SQLCHAR state_buffer[6] = {0};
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
    joined += message;
  }
  return joined;
}
