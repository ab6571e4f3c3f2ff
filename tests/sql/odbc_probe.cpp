// A one-statement ODBC client for the database scripts' tests: connects with
// a connection string, runs one statement and prints the first column of
// each row, one a line. Exit code 0 on success, 1 when the connection or the
// statement failed (the driver's message on standard error).
//
//   odbc_probe '<connection string>' '<statement>'
#include <sql.h>
#include <sqlext.h>

#include <cstdio>

namespace {

int Fail(SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  SQLCHAR state[6] = {};
  SQLCHAR message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  std::fprintf(stderr, "odbc_probe: %s failed: %s %s\n", what, state, message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <connection string> <statement>\n", argv[0]);
    return 2;
  }
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLCHAR out[1024];
  SQLSMALLINT out_length = 0;
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(argv[1]), SQL_NTS,
                                      out, sizeof out, &out_length, SQL_DRIVER_NOPROMPT))) {
    return Fail(SQL_HANDLE_DBC, dbc, "connect");
  }
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement);
  if (!SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(argv[2]), SQL_NTS))) {
    return Fail(SQL_HANDLE_STMT, statement, "statement");
  }
  char value[256];
  SQLLEN indicator = 0;
  SQLBindCol(statement, 1, SQL_C_CHAR, value, sizeof value, &indicator);
  while (SQL_SUCCEEDED(SQLFetch(statement))) {
    std::printf("%s\n", indicator == SQL_NULL_DATA ? "" : value);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
