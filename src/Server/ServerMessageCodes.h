// Message codes of the listening servers and their accept threads.
#pragma once

#include <cstdint>

// To CZoneServer. Param1: the accepted socket; param2: the peer's address.
inline constexpr int32_t MSG_ZONE_ACCEPT = 0x00650000;
inline constexpr int32_t MSG_ZONE_ACCEPT_THREAD_QUIT = 0x00660000;
// To CUserServer. Param1: the accepted socket; param2: the peer's address.
inline constexpr int32_t MSG_USER_ACCEPT = 0x00670000;
inline constexpr int32_t MSG_USER_ACCEPT_THREAD_QUIT = 0x00680000;
