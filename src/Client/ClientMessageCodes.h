// Message codes of the outgoing-connection manager and its connect thread.
#pragma once

#include <cstdint>

// To CClientMgr; param1: the connection's object id.
inline constexpr int32_t MSG_CLIENT_SOCKET_FAILED = 0x00690000;
inline constexpr int32_t MSG_CLIENT_CONNECT_FAILED = 0x00690001;
// Param2: the connected socket.
inline constexpr int32_t MSG_CLIENT_CONNECTED = 0x00690002;
inline constexpr int32_t MSG_CLIENT_RECONNECT = 0x00690003;
// To CClientConnectThread.
inline constexpr int32_t MSG_CONNECT_THREAD_QUIT = 0x006A0000;
// Param1: the connection's object id; param2: one value (the address, then the port).
inline constexpr int32_t MSG_CONNECT_THREAD_PARAM = 0x006A0001;
inline constexpr int32_t MSG_CONNECT_THREAD_CONNECT = 0x006A0002;
