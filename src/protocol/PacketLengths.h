// The packet-length table of the game protocol, the one table framing uses
// for every peer: for each 16-bit packet id its fixed length, or kLengthField
// with a minimum for a packet that carries its total length at offset 2.
// Compile-time data; the servers hand kPacketLengths to their framing, and
// every packet struct's length is checked against its row when it is
// compiled (PacketTraits.h). Read-only; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/network/NPacketLengthTable.h"

namespace protocol {

// The length of a row whose packet carries its total length at offset 2.
inline constexpr int32_t kLengthField = NPacketLengthRow::kVariable;

// The rows as listed, in three groups; an id listed twice keeps its first
// row.
inline constexpr NPacketLengthRow kListedPacketLengths[] = {
    // Packets exchanged with game clients.
    {0x0065, 17},             // HEADER_CH_ENTER
    {0x0066, 3},              // HEADER_CH_SELECT_CHAR
    {0x006C, 3},              // HEADER_HC_REFUSE_ENTER
    {0x006D, 157},            // HEADER_HC_ACCEPT_MAKECHAR
    {0x006E, 3},              // HEADER_HC_REFUSE_MAKECHAR
    {0x0071, 28},             // HEADER_HC_ZONE_ADDRESS
    {0x0081, 3},              // HEADER_HC_REFUSE_NOTICE
    {0x0187, 6},              // HEADER_CH_PING (also sent back)
    {0x023B, 36},             // HEADER_CH_CHARACTER_PASSWORD
    {0x023E, 8},              // HEADER_HC_CHARACTER_PASSWORD
    {0x02CA, 3},              // HEADER_HC_REFUSE_SELECTCHAR
    {0x0821, 2},              // first row of 0x0821 ...
    {0x0827, 6},              // HEADER_CH_DELETE_CHAR3_RESERVED
    {0x0828, 14},             // HEADER_HC_DELETE_CHAR3_RESERVED
    {0x0829, 12},             // HEADER_CH_DELETE_CHAR3
    {0x082A, 10},             // HEADER_HC_DELETE_CHAR3
    {0x082B, 6},              // HEADER_CH_DELETE_CHAR3_CANCEL
    {0x082C, 10},             // HEADER_HC_DELETE_CHAR3_CANCEL
    {0x082D, kLengthField, 29},  // HEADER_HC_SLOT_INFO (length field, always 29)
    {0x0840, kLengthField, 4},   // HEADER_HC_ACCESSIBLE_MAPNAME: 4 + 20 per map
    {0x0841, 4},              // PACKET_CH_SELECT_ACCESSIBLE_MAPNAME
    {0x08B8, 10},             // HEADER_CH_SECOND_PASSWD_ACK
    {0x08B9, 12},             // HEADER_HC_SECOND_PASSWD_STATE
    {0x08BA, 10},             // HEADER_CH_MAKE_SECOND_PASSWD
    {0x08BB, 8},              // HEADER_HC_MAKE_SECOND_PASSWD
    {0x08BC, 10},             // HEADER_CH_DELETE_SECOND_PASSWD
    {0x08BD, 8},              // HEADER_HC_DELETE_SECOND_PASSWD
    {0x08BE, 14},             // HEADER_CH_EDIT_SECOND_PASSWD
    {0x08BF, 8},              // HEADER_HC_EDIT_SECOND_PASSWD
    {0x08C3, 10},             // HEADER_CH_NOT_AVAILABLE_SECOND_PASSWD
    {0x08C4, 8},              // HEADER_HC_NOT_AVAILABLE_SECOND_PASSWD
    {0x08C5, 6},              // HEADER_CH_AVAILABLE_SECOND_PASSWD
    {0x08C6, 4},              // HEADER_HC_AVAILABLE_SECOND_PASSWD
    {0x08D4, 8},              // HEADER_CH_CHANGE_CHARACTER_SLOT
    {0x08D5, kLengthField, 8},   // HEADER_HC_CHANGE_CHARACTER_SLOT (length field, always 8)
    {0x08E3, 157},            // HEADER_HC_CHARINFO_UPDATE
    {0x08FC, 30},             // HEADER_CH_CHANGE_CHARNAME
    {0x08FD, 6},              // HEADER_HC_CHANGE_CHARNAME
    {0x098F, kLengthField, 8},   // HEADER_CH_DELETE_CHAR3_EXT: 8 + text
    {0x099D, kLengthField, 4},   // HEADER_HC_CHARLIST_PAGE: 4 + 155 per character
    {0x09A0, 6},              // HEADER_HC_CHARLIST_PAGES
    {0x09A1, 2},              // HEADER_CH_CHARLIST_NEXT
    {0x0A39, 36},             // HEADER_CH_MAKE_CHAR
    {0x0AEC, 2},              // client flag packet, taken by the session
    // Packets exchanged with the account server.
    {0x2905, 23},   // HA_LOGIN
    {0x2906, 98},   // AH_LOGON
    {0x2907, 98},   // AH_LOGON_ERROR
    {0x290C, 11},   // HA_LOGOUT
    {0x290D, 7},    // disconnect order
    {0x2932, 6},    // HA_USER_KEEP
    {0x2973, 7},    // disconnect order (extended)
    {0x297D, 82},
    {0x297F, 6},    // zone notice passed on to the account server
    {0x2980, 18},
    {0x2982, 14},
    {0x29B6, 151},  // AH_LOGON
    {0x29B8, 6},    // HA_USER_IN_ZONE
    {0x29B9, 10},   // limit information
    {0x29BA, 204},  // AH_LOGON
    {0x29C2, 10},
    {0x29D0, 100},  // AH_LOGON
    {0x29E6, 20},   // AH_USER_LIMIT
    {0x29EC, 6},
    {0x2A01, 7},
    {0x2A3A, 187},  // AH_LOGON
    {0x2A9D, 24},
    {0x2ACA, 161},  // AH_LOGON
    {0x2AD9, 102},
    {0x2ADC, 2},    // HA_LIVE_PING
    {0x2ADD, 2},
    {0x2ADE, 247},
    {0x2AE0, 207},  // AH_LOGON
    {0x2AE2, 68},
    {0x2F08, 6},    // AH_LOGON_REFUSE
    {0x2F1F, 82},   // AH_LOGON
    // Packets exchanged with zone servers, and the later duplicate row of
    // 0x0821, which loses to the first: 0x0821 stays 2 bytes.
    {0x0211, 6},
    {0x0821, 102},  // ... loses to the first row
    {0x2904, 6},
    {0x2908, 19},
    {0x290B, 7},              // ZH_USER_LEAVE
    {0x290E, 7},              // HZ_DISCONNECT
    {0x290F, 6},              // HZ_LOGOUT_ACK
    {0x2910, 6},              // ZH_USER_LOGOUT
    {0x2912, 10},
    {0x2913, 14},             // ZH_USER_KEEP
    {0x2914, 15},             // ZH_USER_ZONE
    {0x2915, 10},             // HZ_USER_ZONE_ACK
    {0x2974, 7},              // HZ_DISCONNECT_EX
    {0x297E, 6},
    {0x2981, 18},             // account notice passed on
    {0x2983, 14},             // account notice passed on
    {0x29B5, 54},             // HZ_LIMIT_INFO
    {0x29BB, 2},
    {0x29C0, 10},             // account notice passed on
    {0x29DA, 10},             // ZH_USER_KEEP
    {0x29E7, 6},              // HZ_CHARNAME_CHANGED
    {0x29EB, 6},
    {0x2A24, 8},              // HZ_ZONE_STATE
    {0x2A25, 10},             // ZH_USER_COUNT_LIMIT
    {0x2A33, 6},              // ZH_USER_COUNT
    {0x2A34, 11},             // ZH_USER_LEAVE_COUNT
    {0x2A35, 10},             // ZH_USER_LOGOUT_COUNT
    {0x2A3D, 12},             // ZH_AUTH
    {0x2A3E, 2},              // HZ_AUTH_OK
    {0x2A7F, 2},
    {0x2A84, 14},             // ZH_PLAYER_CHECK
    {0x2A85, 18},             // ZH_PLAYER_STAY
    {0x2A91, 2},              // zone keep-alive
    {0x2A92, 2},              // its answer
    {0x2A9C, 44},             // HZ_PLAYER_CHECK
    {0x2ABB, kLengthField, 25},  // HZ_PLAYER_INFO (length field, always 25)
};

namespace detail {

constexpr size_t CountDistinctIds() {
  size_t count = 0;
  for (size_t i = 0; i < std::size(kListedPacketLengths); ++i) {
    bool seen = false;
    for (size_t j = 0; j < i; ++j) seen = seen || kListedPacketLengths[j].id == kListedPacketLengths[i].id;
    if (!seen) ++count;
  }
  return count;
}

// The first row of every id, sorted by id for the table's binary search.
constexpr auto SortedFirstRows() {
  std::array<NPacketLengthRow, CountDistinctIds()> rows{};
  size_t count = 0;
  for (const NPacketLengthRow& row : kListedPacketLengths) {
    bool seen = false;
    for (size_t j = 0; j < count; ++j) seen = seen || rows[j].id == row.id;
    if (seen) continue;
    size_t at = count++;
    for (; at > 0 && rows[at - 1].id > row.id; --at) rows[at] = rows[at - 1];
    rows[at] = row;
  }
  return rows;
}

inline constexpr auto kSortedPacketLengths = SortedFirstRows();

}  // namespace detail

inline constexpr NPacketLengthTable kPacketLengths{detail::kSortedPacketLengths.data(),
                                                   detail::kSortedPacketLengths.size()};

// kPacketLengths.Lookup as a plain function, for framing that takes one.
inline NPacketLengthInfo LookupPacketLength(int32_t packet_id) {
  return kPacketLengths.Lookup(packet_id);
}

}  // namespace protocol
