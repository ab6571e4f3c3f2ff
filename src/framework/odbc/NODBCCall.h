// One database call as the layers above the ODBC layer write it: bind the
// parameters, run the call, bind and fetch the result columns, every step
// answering a DBStatus. It borrows a pooled connection (by pool name) or a
// CDatabase's dedicated one for its own lifetime, as NODBCSessionHandler and
// NODBCHandler do, and hands their rules on unchanged (no free connection
// fails at once; a call that may run twice is run again after a lost
// connection). Local to one call on one thread, never shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/odbc/DBResult.h"
#include "framework/odbc/DBTypes.h"

class CDatabase;
class NODBCHandler;
class NODBCSessionHandler;

class NODBCCall {
 public:
  // Borrows a connection of the pool `pool`.
  explicit NODBCCall(const std::string& pool);
  // Uses `database`'s dedicated connection.
  explicit NODBCCall(CDatabase& database);
  // Gives the connection back.
  ~NODBCCall();
  NODBCCall(const NODBCCall&) = delete;
  NODBCCall& operator=(const NODBCCall&) = delete;

  // Whether a connection was had; without one every step fails.
  bool HasSession() const;
  // The pool borrowed from and the text of the last Execute: what a failure's
  // log line names.
  const std::string& GetPoolName() const;
  const std::string& GetLastCall() const;

  // Parameters, numbered from 1, bound to the caller's buffers, which must
  // live until the call has run.
  DBStatus BindInput(uint16_t number, int32_t* value);
  DBStatus BindInput(uint16_t number, int64_t* value);
  DBStatus BindInput(uint16_t number, DBTimestamp* value, DBLength* length);
  // Text of variable length, of column size `size`; `length` holds
  // kDBNullTerminated or the text's length.
  DBStatus BindInputText(uint16_t number, char* text, size_t size, DBLength* length);
  // Fixed-length character data: `length` characters in a buffer of `buffer`
  // bytes; `indicator` holds `length`.
  DBStatus BindInputChars(uint16_t number, char* text, size_t length, size_t buffer,
                          DBLength* indicator);
  // An output parameter; number 1 of "{ ? = call f( ... ) }" is the return
  // value. `indicator` may be null.
  DBStatus BindOutput(uint16_t number, int32_t* value, DBLength* indicator = nullptr);
  // As NODBCSessionHandler: a new request id for a write that records it, and
  // the permission to repeat; false when the call must not be made.
  bool BindRequestId(uint16_t number);
  // The call may run twice (a read, or values set again).
  void AllowRepeat();

  // Runs `sql` with the parameters bound. A procedure in the return-value
  // form with nothing to return answers no data.
  DBStatus Execute(const char* sql);
  // The catalogue's rows describing `column` of `table`.
  DBStatus Columns(const char* table, const char* column);
  // Runs `sql`, a read of one short text (such as "SHOW client_encoding"):
  // success with the first column of its first row; an error (with the text
  // GetErrorText gives) when the call fails, finds no row or reads NULL. The
  // read may be repeated on a reopened connection.
  DBResult<std::string> QueryText(const char* sql);

  // Result columns, numbered from 1; `indicator` gets kDBNullData for NULL.
  DBStatus BindColumn(uint16_t number, int32_t* target, DBLength* indicator);
  DBStatus BindColumn(uint16_t number, int64_t* target, DBLength* indicator);
  DBStatus BindColumn(uint16_t number, int8_t* target, DBLength* indicator);
  DBStatus BindColumn(uint16_t number, DBTimestamp* target, DBLength* indicator);
  // Text into `size` bytes, terminator included.
  DBStatus BindColumn(uint16_t number, char* target, size_t size, DBLength* indicator);
  // The next row into the bound columns; no data after the last.
  DBStatus Fetch();
  // Moves to the next result set; no data when there is none.
  DBStatus MoreResults();

  // What the last failure was, on one line (as the holders underneath say it).
  std::string GetErrorText() const;
  // Drops the statement and sends the connection to be reopened.
  void Invalidate();

 private:
  NODBCSessionHandler& statement() const { return *statement_; }

  std::unique_ptr<NODBCSessionHandler> pooled_;
  std::unique_ptr<NODBCHandler> dedicated_;
  // The statement of whichever of the two this call holds.
  NODBCSessionHandler* statement_ = nullptr;
};
