// One row of the world's server list (GetServerInfo2 on the "global" data
// source): a plain value, copied out of CServerInfoList by its readers.
#pragma once

#include <cstdint>

struct SERVERINFO {
  static constexpr int32_t kAnyType = 0;          // matches every kind in a lookup
  static constexpr int32_t kCharacterServer = 2;
  static constexpr int32_t kZoneServer = 3;

  int32_t SID;        // server id; a zone server's is its ZSID
  int32_t type;       // kind of server
  uint32_t ip;        // network byte order, parsed from ipText
  char ipText[20];
  int32_t port;       // this server: the client-facing listening port
  int32_t parentSID;  // the server this one answers to
  int32_t column6;    // kept, unused
  char name[28];      // at most 24 characters
  uint32_t ip2;       // 0 when ip2Text is empty; this server: the zone-facing listener
  char ip2Text[20];
  int32_t port2;
};
