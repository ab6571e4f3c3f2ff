// Packets of selecting a character and handing it to a zone server,
// including the choice of another map when the character's own map cannot
// be reached. Plain values; safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/PacketTraits.h"

namespace protocol {

// 0x0066, client -> server: play the character in this slot.
struct HEADER_CH_SELECT_CHAR {
  static constexpr uint16_t kId = 0x0066;
  static constexpr int32_t kLength = 3;

  uint8_t slot = 0;

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    slot = r.U8();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.U8(slot);
  }
  bool operator==(const HEADER_CH_SELECT_CHAR&) const = default;
};

// 0x02CA, server -> client: the selection is refused; the connection stays.
struct HEADER_HC_REFUSE_SELECTCHAR {
  static constexpr uint16_t kId = 0x02CA;
  static constexpr int32_t kLength = 3;

  uint8_t code = 0;  // always 0 from this server

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    code = r.U8();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.U8(code);
  }
  bool operator==(const HEADER_HC_REFUSE_SELECTCHAR&) const = default;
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

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    gid = r.I32();
    r.Bytes(map_name, sizeof map_name);
    map_name[sizeof map_name - 1] = '\0';
    zone_address = r.U32();
    zone_port = r.U16();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.I32(gid);
    w.FixedText(map_name, sizeof map_name);
    w.U32(zone_address);
    w.U16(zone_port);
  }
  bool operator==(const HEADER_HC_ZONE_ADDRESS&) const = default;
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

  bool operator==(const AccessibleMapEntry&) const = default;
};

// 0x0840, server -> client: the maps to choose from; 4 + 20 bytes per map.
struct HEADER_HC_ACCESSIBLE_MAPNAME {
  static constexpr uint16_t kId = 0x0840;
  static constexpr bool kVariable = true;
  static constexpr int32_t kMinLength = 4;

  std::vector<AccessibleMapEntry> entries;

  // False when the body is not a whole number of entries.
  bool Decode(PacketReader& r) {
    size_t body = 0;
    if (!ReadVariableHeader(r, kId, kMinLength, body)) return false;
    if (body % AccessibleMapEntry::kSize != 0) return false;
    entries.assign(body / AccessibleMapEntry::kSize, AccessibleMapEntry{});
    for (AccessibleMapEntry& entry : entries) {
      entry.reachability = r.I32();
      r.Bytes(entry.map_name, sizeof entry.map_name);
    }
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    const size_t start = BeginVariable(w, kId);
    for (const AccessibleMapEntry& entry : entries) {
      w.I32(entry.reachability);
      w.Bytes(entry.map_name, sizeof entry.map_name);
    }
    FinishVariable(w, start);
  }
  bool operator==(const HEADER_HC_ACCESSIBLE_MAPNAME&) const = default;
};

// 0x0841, client -> server: move the character in `slot` to the map at
// `index` of the accessible-map list, then hand it off.
struct PACKET_CH_SELECT_ACCESSIBLE_MAPNAME {
  static constexpr uint16_t kId = 0x0841;
  static constexpr int32_t kLength = 4;

  uint8_t slot = 0;
  uint8_t index = 0;

  bool Decode(PacketReader& r) {
    if (!ReadId(r, kId)) return false;
    slot = r.U8();
    index = r.U8();
    return r.Ok();
  }
  void Encode(PacketWriter& w) const {
    w.U16(kId);
    w.U8(slot);
    w.U8(index);
  }
  bool operator==(const PACKET_CH_SELECT_ACCESSIBLE_MAPNAME&) const = default;
};

}  // namespace protocol
