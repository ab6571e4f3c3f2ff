// Every packet struct of this library in one type list, for code (tests,
// dispatch tables) that iterates them.
#pragma once

#include <tuple>
#include <utility>

#include "protocol/AccountPackets.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/ClientDeletePackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientMakePackets.h"
#include "protocol/ClientSecondPasswordPackets.h"
#include "protocol/ClientSelectPackets.h"
#include "protocol/FromZonePackets.h"
#include "protocol/Packet.h"
#include "protocol/ToZonePackets.h"

namespace protocol {

using ClientPackets = std::tuple<
    // login and character list
    HEADER_CH_ENTER, HEADER_HC_REFUSE_ENTER, HEADER_HC_REFUSE_NOTICE, HEADER_HC_SLOT_INFO,
    HEADER_HC_CHARLIST_PAGES, HEADER_CH_CHARLIST_NEXT, HEADER_HC_CHARLIST_PAGE, HEADER_CH_PING,
    HEADER_HC_CHARINFO_UPDATE, HEADER_CH_SessionFlag_0AEC,
    // making
    HEADER_CH_MAKE_CHAR, HEADER_HC_ACCEPT_MAKECHAR, HEADER_HC_REFUSE_MAKECHAR,
    // deleting
    HEADER_CH_DELETE_CHAR3_RESERVED, HEADER_HC_DELETE_CHAR3_RESERVED, HEADER_CH_DELETE_CHAR3,
    HEADER_CH_DELETE_CHAR3_EXT, HEADER_HC_DELETE_CHAR3, HEADER_CH_DELETE_CHAR3_CANCEL,
    HEADER_HC_DELETE_CHAR3_CANCEL,
    // selecting
    HEADER_CH_SELECT_CHAR, HEADER_HC_REFUSE_SELECTCHAR, HEADER_HC_ZONE_ADDRESS,
    HEADER_HC_ACCESSIBLE_MAPNAME, PACKET_CH_SELECT_ACCESSIBLE_MAPNAME,
    // second password
    HEADER_HC_SECOND_PASSWD_STATE, HEADER_CH_SECOND_PASSWD_ACK, HEADER_CH_MAKE_SECOND_PASSWD,
    HEADER_HC_MAKE_SECOND_PASSWD, HEADER_CH_DELETE_SECOND_PASSWD, HEADER_HC_DELETE_SECOND_PASSWD,
    HEADER_CH_EDIT_SECOND_PASSWD, HEADER_HC_EDIT_SECOND_PASSWD,
    HEADER_CH_NOT_AVAILABLE_SECOND_PASSWD, HEADER_HC_NOT_AVAILABLE_SECOND_PASSWD,
    HEADER_CH_AVAILABLE_SECOND_PASSWD, HEADER_HC_AVAILABLE_SECOND_PASSWD,
    // rename, slot change, character password
    HEADER_CH_CHANGE_CHARNAME, HEADER_HC_CHANGE_CHARNAME, HEADER_CH_CHANGE_CHARACTER_SLOT,
    HEADER_HC_CHANGE_CHARACTER_SLOT, HEADER_CH_CHARACTER_PASSWORD, HEADER_HC_CHARACTER_PASSWORD>;

using AccountPackets = std::tuple<
    // sent
    HA_LOGIN, HA_LOGOUT, HA_USER_KEEP, HA_USER_IN_ZONE, HA_ZoneNotice_297F, HA_LIVE_PING,
    // received
    AH_LOGON, AH_LOGON_ERROR, AH_LOGON_REFUSE, AH_Disconnect, AH_LimitInfo_29B9, AH_ZoneNotice_2980,
    AH_ZoneNotice_2982, AH_ZoneNotice_29C2, AH_USER_LIMIT, AH_Unexpected_29EC, AH_Ignored_297D,
    AH_Ignored_2A01, AH_Ignored_2A9D, AH_Ignored_2AD9, AH_Ignored_2ADD, AH_Ignored_2ADE,
    AH_Ignored_2AE2>;

using ZonePackets = std::tuple<
    // received
    ZH_AUTH, ZH_USER_COUNT_LIMIT, ZH_USER_COUNT, ZH_USER_ZONE, ZH_USER_KEEP, ZH_USER_LEAVE,
    ZH_USER_LEAVE_COUNT, ZH_USER_LOGOUT, ZH_USER_LOGOUT_COUNT, ZH_PLAYER_CHECK, ZH_PLAYER_STAY,
    ZH_AccountNotice_297E, ZH_LivePing_2A91, ZH_Ignored_0211, ZH_Ignored_2904, ZH_Ignored_2908,
    ZH_Ignored_2912, ZH_Ignored_29BB, ZH_Ignored_29EB, ZH_Ignored_2A7F,
    // sent
    HZ_ZONE_STATE, HZ_AUTH_OK, HZ_LOGOUT_ACK, HZ_LivePingAck_2A92, HZ_CHARNAME_CHANGED,
    HZ_USER_ZONE_ACK, HZ_PLAYER_INFO, HZ_PLAYER_CHECK, HZ_DISCONNECT, HZ_DISCONNECT_EX,
    HZ_AccountNotice_2981, HZ_AccountNotice_2983, HZ_AccountNotice_29C0, HZ_LIMIT_INFO,
    HZ_UserLimitBlock_0000>;

using AllPackets = decltype(std::tuple_cat(
    std::declval<ClientPackets>(), std::declval<AccountPackets>(), std::declval<ZonePackets>()));

// Runs at compile time, so a packet whose length disagrees with the table stops the build. The
// null pointer carries only the tuple's type: the lambda deduces P... from it and never
// dereferences it, so no packet is constructed, not even those holding a std::string or
// std::vector. The fold joins one AgreesWithLengthTable<P>() per listed type with &&, so a single
// false fails the whole assertion, and the message does not say which packet caused it. Only types
// reachable through AllPackets are checked here; a new struct must be added to ClientPackets,
// AccountPackets or ZonePackets, or this assertion passes without looking at it.
static_assert([]<class... P>(std::tuple<P...>*) { return (AgreesWithLengthTable<P>() && ...); }(
                  static_cast<AllPackets*>(nullptr)),
              "a struct's length is not its row's in the packet-length table");

}  // namespace protocol
