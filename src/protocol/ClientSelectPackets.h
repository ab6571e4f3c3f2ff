// Packets of selecting a character and handing it to a zone server,
// including the choice of another map when the character's own map cannot
// be reached. Plain values; safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/FieldCodec.h"

namespace protocol {

// 0x0066, client -> server: play the character in this slot.
struct HEADER_CH_SELECT_CHAR {
  static constexpr uint16_t kId = 0x0066;
  static constexpr int32_t kLength = 3;

  uint8_t slot = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(slot);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_SELECT_CHAR);
};

// 0x02CA, server -> client: the selection is refused; the connection stays.
struct HEADER_HC_REFUSE_SELECTCHAR {
  static constexpr uint16_t kId = 0x02CA;
  static constexpr int32_t kLength = 3;

  uint8_t code = 0;  // always 0 from this server

  template <class V>
  constexpr void Fields(V& v) {
    v(code);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_REFUSE_SELECTCHAR);
};

// 0x0071, server -> client: where to play the character.
struct HEADER_HC_ZONE_ADDRESS {
  static constexpr uint16_t kId = 0x0071;
  static constexpr int32_t kLength = 28;

  int32_t gid = 0;
  // At most 15 characters: Encode and Decode keep the last byte zero.
  char map_name[16] = {};
  // IPv4 address in network byte order as held in memory, so the wire holds
  // the dotted octets in order.
  uint32_t zone_address = 0;
  uint16_t zone_port = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(gid);
    v.Text(map_name);
    v(zone_address);
    v(zone_port);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_ZONE_ADDRESS);
};

// One map the player may move the character to.
struct AccessibleMapEntry {
  static constexpr size_t kSize = 20;
  // The map's zone server: 0 connected and not full, 2 registered but not
  // connected, 4 full, -1 no zone server known for the map.
  int32_t reachability = 0;
  // The map name's first 16 bytes as they are: a shorter name ends with its
  // zero, a name of 16 or more characters fills the field without one.
  char map_name[16] = {};

  template <class V>
  constexpr void Fields(V& v) {
    v(reachability);
    v(map_name);
  }
  bool operator==(const AccessibleMapEntry&) const = default;
};
static_assert(FieldSize<AccessibleMapEntry>() == AccessibleMapEntry::kSize);

// 0x0840, server -> client: the maps to choose from; 4 + 20 bytes per map.
struct HEADER_HC_ACCESSIBLE_MAPNAME {
  static constexpr uint16_t kId = 0x0840;
  static constexpr bool kVariable = true;
  static constexpr int32_t kMinLength = 4;

  std::vector<AccessibleMapEntry> entries;

  // A body that is not a whole number of entries does not decode.
  template <class V>
  constexpr void Fields(V& v) {
    v.Each(entries);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_ACCESSIBLE_MAPNAME);
};

// 0x0841, client -> server: move the character in `slot` to the map at
// `index` of the accessible-map list, then hand it off.
struct PACKET_CH_SELECT_ACCESSIBLE_MAPNAME {
  static constexpr uint16_t kId = 0x0841;
  static constexpr int32_t kLength = 4;

  uint8_t slot = 0;
  uint8_t index = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(slot);
    v(index);
  }
  PROTOCOL_PACKET_CODEC(PACKET_CH_SELECT_ACCESSIBLE_MAPNAME);
};

}  // namespace protocol
