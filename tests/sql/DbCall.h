// One call of the database contract, written the way the server's callers
// write it: parameters bound in order (an optional return value first), the
// ODBC call escape executed through NODBCSessionHandler, rows fetched into
// bound columns. Keeps every bound buffer alive for the length of the call.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "framework/odbc/NODBCSessionHandler.h"

namespace testdb {

class DbCall {
 public:
  explicit DbCall(const std::string& database) : handler_(database) {}

  NODBCSessionHandler& handler() { return handler_; }

  // Binds parameter 1 as the procedure's return value.
  DbCall& Returns() {
    Bind(SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, &return_value_, 0, nullptr);
    return *this;
  }
  DbCall& Int(SQLINTEGER value) {
    ints_.push_back(value);
    Bind(SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &ints_.back(), 0, nullptr);
    return *this;
  }
  // Variable-length character data with a null-terminated length.
  DbCall& Text(const std::string& value, SQLULEN size = 0) {
    texts_.push_back(value);
    lengths_.push_back(SQL_NTS);
    Bind(SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, size ? size : value.size() + 1,
         texts_.back().data(), 0, &lengths_.back());
    return *this;
  }
  // Fixed-length character data of the text's length.
  DbCall& FixedText(const std::string& value) {
    texts_.push_back(value);
    lengths_.push_back(static_cast<SQLLEN>(value.size()));
    Bind(SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, value.size(), texts_.back().data(),
         static_cast<SQLLEN>(value.size()), &lengths_.back());
    return *this;
  }
  DbCall& Time(const SQL_TIMESTAMP_STRUCT& value) {
    times_.push_back(value);
    lengths_.push_back(sizeof(SQL_TIMESTAMP_STRUCT));
    Bind(SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 22, &times_.back(),
         sizeof(SQL_TIMESTAMP_STRUCT), &lengths_.back());
    return *this;
  }

  // A request id for a write function that records it (bigint).
  DbCall& RequestId(SQLBIGINT value) {
    bigints_.push_back(value);
    Bind(SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, &bigints_.back(), 0, nullptr);
    return *this;
  }

  SQLRETURN Exec(const char* sql) { return handler_.ExecDirect(sql); }

  // After Exec: every row of integer result columns (NULL reads as 0).
  std::vector<std::vector<SQLINTEGER>> IntRows(int columns) {
    std::vector<SQLINTEGER> row(columns);
    for (int i = 0; i < columns; ++i) {
      handler_.BindCol(static_cast<SQLUSMALLINT>(i + 1), SQL_C_SLONG, &row[i], 0, nullptr);
    }
    std::vector<std::vector<SQLINTEGER>> rows;
    for (;;) {
      std::fill(row.begin(), row.end(), 0);
      if (handler_.Fetch() != SQL_SUCCESS) break;
      rows.push_back(row);
    }
    return rows;
  }

  SQLINTEGER return_value() const { return return_value_; }

 private:
  void Bind(SQLSMALLINT direction, SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN size,
            SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator) {
    handler_.BindParameter(++next_, direction, c_type, sql_type, size, 0, value, buffer_length,
                           indicator);
  }

  NODBCSessionHandler handler_;
  SQLUSMALLINT next_ = 0;
  SQLINTEGER return_value_ = -12345;
  std::deque<SQLINTEGER> ints_;
  std::deque<SQLBIGINT> bigints_;
  std::deque<std::string> texts_;
  std::deque<SQLLEN> lengths_;
  std::deque<SQL_TIMESTAMP_STRUCT> times_;
};

// Runs one statement of test set-up or inspection; true when it succeeded.
inline bool Run(const std::string& database, const std::string& sql) {
  NODBCSessionHandler handler(database);
  const SQLRETURN rc = handler.ExecDirect(sql.c_str());
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA;
}

// The first column of the first row of a query as text ("<null>" for NULL,
// "<none>" without a row).
inline std::string QueryText(const std::string& database, const std::string& sql) {
  NODBCSessionHandler handler(database);
  if (handler.ExecDirect(sql.c_str()) != SQL_SUCCESS) return "<error>";
  char value[512] = {0};
  SQLLEN length = 0;
  handler.BindCol(1, SQL_C_CHAR, value, sizeof value, &length);
  if (handler.Fetch() != SQL_SUCCESS) return "<none>";
  return length == SQL_NULL_DATA ? "<null>" : std::string(value);
}

}  // namespace testdb
