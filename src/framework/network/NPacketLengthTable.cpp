#include "framework/network/NPacketLengthTable.h"

#include <map>

namespace {

struct Row {
  int32_t length;   // >= 0 fixed length; -1 variable
  int32_t minimum;  // variable: smallest total length; fixed: the length
};

constexpr int32_t kVar = -1;

using Table = std::map<int32_t, Row>;

// Insertion never overwrites: the first row of an id wins.
void Insert(Table& table, int32_t id, int32_t length, int32_t minimum = -2) {
  table.emplace(id, Row{length, length == kVar ? minimum : length});
}

// Packets exchanged with game clients.
void AddClientRows(Table& t) {
  Insert(t, 0x0065, 17);       // HEADER_CH_ENTER
  Insert(t, 0x0066, 3);        // HEADER_CH_SELECT_CHAR
  Insert(t, 0x006C, 3);        // HEADER_HC_REFUSE_ENTER
  Insert(t, 0x006D, 157);      // HEADER_HC_ACCEPT_MAKECHAR
  Insert(t, 0x006E, 3);        // HEADER_HC_REFUSE_MAKECHAR
  Insert(t, 0x0071, 28);       // HEADER_HC_ZONE_ADDRESS
  Insert(t, 0x0081, 3);        // HEADER_HC_REFUSE_NOTICE
  Insert(t, 0x0187, 6);        // HEADER_CH_PING (also sent back)
  Insert(t, 0x023B, 36);       // HEADER_CH_CHARACTER_PASSWORD
  Insert(t, 0x023E, 8);        // HEADER_HC_CHARACTER_PASSWORD
  Insert(t, 0x02CA, 3);        // HEADER_HC_REFUSE_SELECTCHAR
  Insert(t, 0x0821, 2);        // first row of 0x0821 ...
  Insert(t, 0x0827, 6);        // HEADER_CH_DELETE_CHAR3_RESERVED
  Insert(t, 0x0828, 14);       // HEADER_HC_DELETE_CHAR3_RESERVED
  Insert(t, 0x0829, 12);       // HEADER_CH_DELETE_CHAR3
  Insert(t, 0x082A, 10);       // HEADER_HC_DELETE_CHAR3
  Insert(t, 0x082B, 6);        // HEADER_CH_DELETE_CHAR3_CANCEL
  Insert(t, 0x082C, 10);       // HEADER_HC_DELETE_CHAR3_CANCEL
  Insert(t, 0x082D, kVar, 29);  // HEADER_HC_SLOT_INFO (length field, always 29)
  Insert(t, 0x0840, kVar, 4);  // HEADER_HC_ACCESSIBLE_MAPNAME: 4 + 20 per map
  Insert(t, 0x0841, 4);        // PACKET_CH_SELECT_ACCESSIBLE_MAPNAME
  Insert(t, 0x08B8, 10);       // HEADER_CH_SECOND_PASSWD_ACK
  Insert(t, 0x08B9, 12);       // HEADER_HC_SECOND_PASSWD_STATE
  Insert(t, 0x08BA, 10);       // HEADER_CH_MAKE_SECOND_PASSWD
  Insert(t, 0x08BB, 8);        // HEADER_HC_MAKE_SECOND_PASSWD
  Insert(t, 0x08BC, 10);       // HEADER_CH_DELETE_SECOND_PASSWD
  Insert(t, 0x08BD, 8);        // HEADER_HC_DELETE_SECOND_PASSWD
  Insert(t, 0x08BE, 14);       // HEADER_CH_EDIT_SECOND_PASSWD
  Insert(t, 0x08BF, 8);        // HEADER_HC_EDIT_SECOND_PASSWD
  Insert(t, 0x08C3, 10);       // HEADER_CH_NOT_AVAILABLE_SECOND_PASSWD
  Insert(t, 0x08C4, 8);        // HEADER_HC_NOT_AVAILABLE_SECOND_PASSWD
  Insert(t, 0x08C5, 6);        // HEADER_CH_AVAILABLE_SECOND_PASSWD
  Insert(t, 0x08C6, 4);        // HEADER_HC_AVAILABLE_SECOND_PASSWD
  Insert(t, 0x08D4, 8);        // HEADER_CH_CHANGE_CHARACTER_SLOT
  Insert(t, 0x08D5, kVar, 8);  // HEADER_HC_CHANGE_CHARACTER_SLOT (length field, always 8)
  Insert(t, 0x08E3, 157);      // HEADER_HC_CHARINFO_UPDATE
  Insert(t, 0x08FC, 30);       // HEADER_CH_CHANGE_CHARNAME
  Insert(t, 0x08FD, 6);        // HEADER_HC_CHANGE_CHARNAME
  Insert(t, 0x098F, kVar, 8);  // HEADER_CH_DELETE_CHAR3_EXT: 8 + text
  Insert(t, 0x099D, kVar, 4);  // HEADER_HC_CHARLIST_PAGE: 4 + 155 per character
  Insert(t, 0x09A0, 6);        // HEADER_HC_CHARLIST_PAGES
  Insert(t, 0x09A1, 2);        // HEADER_CH_CHARLIST_NEXT
  Insert(t, 0x0A39, 36);       // HEADER_CH_MAKE_CHAR
  Insert(t, 0x0AEC, 2);        // client flag packet, taken by the session
}

// Packets exchanged with the account server.
void AddAccountRows(Table& t) {
  Insert(t, 0x2905, 23);   // HA_LOGIN
  Insert(t, 0x2906, 98);   // AH_LOGON
  Insert(t, 0x2907, 98);   // AH_LOGON_ERROR
  Insert(t, 0x290C, 11);   // HA_LOGOUT
  Insert(t, 0x290D, 7);    // disconnect order
  Insert(t, 0x2932, 6);    // HA_USER_KEEP
  Insert(t, 0x2973, 7);    // disconnect order (extended)
  Insert(t, 0x297D, 82);
  Insert(t, 0x297F, 6);    // zone notice passed on to the account server
  Insert(t, 0x2980, 18);
  Insert(t, 0x2982, 14);
  Insert(t, 0x29B6, 151);  // AH_LOGON
  Insert(t, 0x29B8, 6);    // HA_USER_IN_ZONE
  Insert(t, 0x29B9, 10);   // limit information
  Insert(t, 0x29BA, 204);  // AH_LOGON
  Insert(t, 0x29C2, 10);
  Insert(t, 0x29D0, 100);  // AH_LOGON
  Insert(t, 0x29E6, 20);   // AH_USER_LIMIT
  Insert(t, 0x29EC, 6);
  Insert(t, 0x2A01, 7);
  Insert(t, 0x2A3A, 187);  // AH_LOGON
  Insert(t, 0x2A9D, 24);
  Insert(t, 0x2ACA, 161);  // AH_LOGON
  Insert(t, 0x2AD9, 102);
  Insert(t, 0x2ADC, 2);    // HA_LIVE_PING
  Insert(t, 0x2ADD, 2);
  Insert(t, 0x2ADE, 247);
  Insert(t, 0x2AE0, 207);  // AH_LOGON
  Insert(t, 0x2AE2, 68);
  Insert(t, 0x2F08, 6);    // AH_LOGON_REFUSE
  Insert(t, 0x2F1F, 82);   // AH_LOGON
}

// Packets exchanged with zone servers, and the later duplicate row of 0x0821.
void AddZoneRows(Table& t) {
  Insert(t, 0x0211, 6);
  Insert(t, 0x0821, 102);       // ... loses to the first row: 0x0821 stays 2 bytes
  Insert(t, 0x2904, 6);
  Insert(t, 0x2908, 19);
  Insert(t, 0x290B, 7);         // ZH_USER_LEAVE
  Insert(t, 0x290E, 7);         // HZ_DISCONNECT
  Insert(t, 0x290F, 6);         // HZ_LOGOUT_ACK
  Insert(t, 0x2910, 6);         // ZH_USER_LOGOUT
  Insert(t, 0x2912, 10);
  Insert(t, 0x2913, 14);        // ZH_USER_KEEP
  Insert(t, 0x2914, 15);        // ZH_USER_ZONE
  Insert(t, 0x2915, 10);        // HZ_USER_ZONE_ACK
  Insert(t, 0x2974, 7);         // HZ_DISCONNECT_EX
  Insert(t, 0x297E, 6);
  Insert(t, 0x2981, 18);        // account notice passed on
  Insert(t, 0x2983, 14);        // account notice passed on
  Insert(t, 0x29B5, 54);        // HZ_LIMIT_INFO
  Insert(t, 0x29BB, 2);
  Insert(t, 0x29C0, 10);        // account notice passed on
  Insert(t, 0x29DA, 10);        // ZH_USER_KEEP
  Insert(t, 0x29E7, 6);         // HZ_CHARNAME_CHANGED
  Insert(t, 0x29EB, 6);
  Insert(t, 0x2A24, 8);         // HZ_ZONE_STATE
  Insert(t, 0x2A25, 10);        // ZH_USER_COUNT_LIMIT
  Insert(t, 0x2A33, 6);         // ZH_USER_COUNT
  Insert(t, 0x2A34, 11);        // ZH_USER_LEAVE_COUNT
  Insert(t, 0x2A35, 10);        // ZH_USER_LOGOUT_COUNT
  Insert(t, 0x2A3D, 12);        // ZH_AUTH
  Insert(t, 0x2A3E, 2);         // HZ_AUTH_OK
  Insert(t, 0x2A7F, 2);
  Insert(t, 0x2A84, 14);        // ZH_PLAYER_CHECK
  Insert(t, 0x2A85, 18);        // ZH_PLAYER_STAY
  Insert(t, 0x2A91, 2);         // zone keep-alive
  Insert(t, 0x2A92, 2);         // its answer
  Insert(t, 0x2A9C, 44);        // HZ_PLAYER_CHECK
  Insert(t, 0x2ABB, kVar, 25);  // HZ_PLAYER_INFO (length field, always 25)
}

const Table& GetTable() {
  static const Table table = [] {
    Table t;
    AddClientRows(t);
    AddAccountRows(t);
    AddZoneRows(t);
    return t;
  }();
  return table;
}

// Built during static initialisation, before any thread can look up a length.
[[maybe_unused]] const Table& g_table_built_early = GetTable();

}  // namespace

NPacketLengthInfo NPacketLengthTable::Lookup(int32_t packet_id) {
  const Table& table = GetTable();
  const auto it = table.find(packet_id);
  if (it == table.end() || it->second.length < -1) return NPacketLengthInfo{};
  if (it->second.length == kVar) {
    return NPacketLengthInfo{NPacketLengthInfo::kVariable, it->second.minimum, kMaxVariableLength};
  }
  return NPacketLengthInfo{NPacketLengthInfo::kFixed, it->second.length, it->second.length};
}

int32_t NPacketLengthTable::GetRowCount() { return static_cast<int32_t>(GetTable().size()); }
