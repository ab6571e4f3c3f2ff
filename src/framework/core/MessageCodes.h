// Message codes of the framework. The high 16 bits name the receiving
// component (0x0001..0x0005 framework, 0x0064..0x006A server components), the
// low 16 bits number the message.
#pragma once

#include <cstdint>

// To an IOCP worker thread. Params 0, 0.
inline constexpr int32_t MSG_NETWORK_WORKER_QUIT = 0x00010000;
// To the session that owns a stream. Param1: NDataTransferMgr key of the close
// source text; param2: close reason number.
inline constexpr int32_t MSG_STREAM_CLOSED = 0x00020000;
// To NODBCSessionMgr. Param1: the NODBCSessionObject; param2: 1 when the
// thread found the object's connection dead or could not open it, else 0.
inline constexpr int32_t MSG_ODBC_SESSION_CONNECTED = 0x00030000;
// To the ODBC session thread. Params 0, 0.
inline constexpr int32_t MSG_ODBC_THREAD_QUIT = 0x00040000;
// To the ODBC session thread. Param1: the NODBCSessionObject to connect.
inline constexpr int32_t MSG_ODBC_SESSION_CONNECT = 0x00040001;
// To the ODBC session thread. Param1: the idle NODBCSessionObject to try with
// a small statement, and to reopen when its connection is gone.
inline constexpr int32_t MSG_ODBC_SESSION_CHECK = 0x00040002;
// To an async work thread. Params 0, 0.
inline constexpr int32_t MSG_ASYNC_WORK_THREAD_QUIT = 0x00050000;
