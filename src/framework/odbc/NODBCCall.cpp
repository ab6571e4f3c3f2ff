/*
 * Turns typed bind, run and fetch calls into ODBC type codes, forwards them to one statement
 * object and maps the return codes to DBStatus. The constructor used decides which holder is
 * created, and statement_ points at the statement to use, so the other methods need not know which
 * kind it is; GetErrorText is the exception. Statuses made from return codes carry no text, so a
 * caller wanting the reason asks GetErrorText.
 */
#include "framework/odbc/NODBCCall.h"

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <type_traits>
#include <utility>

#include "framework/odbc/CDatabase.h"
#include "framework/odbc/NODBCHandler.h"
#include "framework/odbc/NODBCSessionHandler.h"

// The driver writes and reads these through the caller's pointers.
static_assert(std::is_same_v<DBLength, SQLLEN>);
// Integers are bound by address: the driver reads or writes an SQLINTEGER for SQL_C_SLONG and an
// SQLBIGINT for SQL_C_SBIGINT, so a type of another width would corrupt neighbouring memory.
static_assert(std::is_same_v<int32_t, SQLINTEGER>);
static_assert(std::is_same_v<int64_t, SQLBIGINT>);
// Timestamps are passed without conversion, so a reordered or resized field must stop the build
// here.
static_assert(sizeof(DBTimestamp) == sizeof(SQL_TIMESTAMP_STRUCT));
static_assert(offsetof(DBTimestamp, month) == offsetof(SQL_TIMESTAMP_STRUCT, month));
static_assert(offsetof(DBTimestamp, second) == offsetof(SQL_TIMESTAMP_STRUCT, second));
static_assert(offsetof(DBTimestamp, fraction) == offsetof(SQL_TIMESTAMP_STRUCT, fraction));
static_assert(kDBNullTerminated == SQL_NTS && kDBNullData == SQL_NULL_DATA);

namespace {

// No data is kept apart from errors so that a fetch loop can tell the end of the rows from a
// failure. Any code not named here, such as SQL_ERROR or SQL_INVALID_HANDLE, becomes an error with
// empty text.
DBStatus Status(SQLRETURN rc) {
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return DBStatus::Success();
  if (rc == SQL_NO_DATA) return DBStatus::NoData();
  return DBStatus::Error();
}

}  // namespace

// Members are initialised in the order the class declares them, so statement_ must stay declared
// after both holders: it is taken from one already built.
NODBCCall::NODBCCall(const std::string& pool)
    : pooled_(std::make_unique<NODBCSessionHandler>(pool)), statement_(pooled_.get()) {}

NODBCCall::NODBCCall(CDatabase& database)
    : dedicated_(std::make_unique<NODBCHandler>(database)), statement_(&dedicated_->Statement()) {}

// Defined here because the unique_ptr members need the complete handler types, which the header
// only declares.
NODBCCall::~NODBCCall() = default;

bool NODBCCall::HasSession() const { return statement().HasSession(); }

const std::string& NODBCCall::GetPoolName() const { return statement().GetPoolName(); }

const std::string& NODBCCall::GetLastCall() const { return statement().GetLastCall(); }

// With a null length pointer the driver takes the value as not NULL, so the integer overloads
// cannot send NULL.
DBStatus NODBCCall::BindInput(uint16_t number, int32_t* value) {
  return Status(statement().BindParameter(number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                          value, 0, nullptr));
}

DBStatus NODBCCall::BindInput(uint16_t number, int64_t* value) {
  return Status(statement().BindParameter(number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                          value, 0, nullptr));
}

DBStatus NODBCCall::BindInput(uint16_t number, DBTimestamp* value, DBLength* length) {
  // Column size 22: "yyyy-mm-dd hh:mm:ss.ff".
  return Status(statement().BindParameter(number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                          SQL_TYPE_TIMESTAMP, 22, 0, value, sizeof *value, length));
}

// `size` describes the parameter, not the text: with size 20 and *length 5, five bytes go to a
// varchar(20). With kDBNullTerminated the driver stops at the terminator instead.
DBStatus NODBCCall::BindInputText(uint16_t number, char* text, size_t size, DBLength* length) {
  return Status(statement().BindParameter(number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, size, 0,
                                          text, 0, length));
}

// Here the declared size is the text's own length and the buffer's size goes separately: 4
// characters in a 5-byte buffer are bound as char(4).
DBStatus NODBCCall::BindInputChars(uint16_t number, char* text, size_t length, size_t buffer,
                                   DBLength* indicator) {
  return Status(statement().BindParameter(number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, length, 0,
                                          text, static_cast<SQLLEN>(buffer), indicator));
}

DBStatus NODBCCall::BindOutput(uint16_t number, int32_t* value, DBLength* indicator) {
  return Status(statement().BindParameter(number, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                          value, 0, indicator));
}

bool NODBCCall::BindRequestId(uint16_t number) { return statement().BindRequestId(number); }

void NODBCCall::AllowRepeat() { statement().AllowRepeat(); }

// When the run answers SQL_NO_DATA, ok() and IsError() are both false, so a caller testing only
// ok() takes it for a failure.
DBStatus NODBCCall::Execute(const char* sql) { return Status(statement().ExecDirect(sql)); }

DBStatus NODBCCall::Columns(const char* table, const char* column) {
  return Status(statement().Columns(table, column));
}

DBResult<std::string> NODBCCall::QueryText(const char* sql) {
  std::string value;
  if (statement().QueryText(sql, &value)) return DBResult<std::string>::Success(std::move(value));
  return DBResult<std::string>::Error(GetErrorText(), std::move(value));
}

DBStatus NODBCCall::BindColumn(uint16_t number, int32_t* target, DBLength* indicator) {
  return Status(statement().BindCol(number, SQL_C_SLONG, target, 0, indicator));
}

DBStatus NODBCCall::BindColumn(uint16_t number, int64_t* target, DBLength* indicator) {
  return Status(statement().BindCol(number, SQL_C_SBIGINT, target, 0, indicator));
}

// The target is a signed byte, so it holds -128 to 127.
DBStatus NODBCCall::BindColumn(uint16_t number, int8_t* target, DBLength* indicator) {
  return Status(statement().BindCol(number, SQL_C_STINYINT, target, 0, indicator));
}

DBStatus NODBCCall::BindColumn(uint16_t number, DBTimestamp* target, DBLength* indicator) {
  return Status(
      statement().BindCol(number, SQL_C_TYPE_TIMESTAMP, target, sizeof *target, indicator));
}

// The terminator takes one of the `size` bytes, so a 16-byte target holds at most 15. ODBC reports
// cut text as success with information, which Status maps to success; the indicator is where a
// caller can notice it.
DBStatus NODBCCall::BindColumn(uint16_t number, char* target, size_t size, DBLength* indicator) {
  return Status(statement().BindCol(number, SQL_C_CHAR, target, static_cast<SQLLEN>(size), indicator));
}

DBStatus NODBCCall::Fetch() { return Status(statement().Fetch()); }

DBStatus NODBCCall::MoreResults() { return Status(statement().MoreResults()); }

// For a dedicated connection the holder is asked rather than its statement, so the text is the one
// NODBCHandler gives.
std::string NODBCCall::GetErrorText() const {
  return dedicated_ != nullptr ? dedicated_->GetErrorText() : statement().GetErrorText();
}

void NODBCCall::Invalidate() { statement().Invalidate(); }
