// The zone server's protocol handler: authentication against the zone
// server list, user counts and fullness, the players a zone server reports
// (zone, keep, leave, logout), the arrival and stay checks against the user
// records, and notices passed to the account server. One lives inside each
// zone session's packet handler and serves its current connection; everything
// runs on the process-manager thread. Until the peer has authenticated on
// this connection, every packet but the authentication and the keep-alive is
// ignored: it changes nothing and reaches no one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "db/CHARINFO.h"
#include "process/CAsyncProcess.h"
#include "process/CProcess.h"
#include "protocol/PacketRoutes.h"
#include "protocol/FromZonePackets.h"

class CZoneSessionLink;

class CZoneSvrProcess : public CProcess, public CAsyncProcess {
 public:
  CZoneSvrProcess() = default;
  ~CZoneSvrProcess() override = default;

  // Does nothing: zone sessions close only on their own requests.
  bool Disconnect(int32_t key, uint32_t delay_ms) override;
  // To the bound zone session, which sends only while active.
  bool Send(const void* packet, int32_t length, int32_t key, bool forced) override;
  // Logs the new connection and forgets the previous one's listen port.
  bool OnConnect() override;
  // Not called for zone sessions: their close runs OnSessionClosed.
  void OnDisconnect(const char* source, int32_t line) override;

  bool ProcessPacket(int32_t key, const uint8_t* packet, uint16_t header, int32_t length) override;

  // The bound session closed its socket: when it still holds the zone it
  // authenticated as, that zone server is marked not connected and every
  // other zone server is told. A peer that never authenticated, or whose zone
  // another connection took over since, changes nothing.
  void OnSessionClosed();

  void SetSession(CZoneSessionLink* session) { session_ = session; }

  // Where the arrival check reads the arriving character (`aid`'s character
  // `gid`, nothing when there is none): the game database unless another
  // source is set. An empty function restores the database.
  using CharacterSource = std::function<std::optional<CHARINFO>(uint32_t aid, int32_t gid)>;
  static void SetCharacterSource(CharacterSource source);
  // The listen port the peer announced when it authenticated (0 before).
  int32_t GetListenPort() const { return listen_port_; }

 private:
  // When a zone server's packet is served: at any time, or only once the
  // peer authenticated on this connection (before that it is ignored).
  enum class Gate { kAnyTime, kAuthenticated };
  using Routes = protocol::PacketRoutes<CZoneSvrProcess, Gate>;
  // The zone protocol's routes, one line a packet; built on first use.
  static const Routes& GetRoutes();

  // This zone: the ZSID the session authenticated as (0 before).
  int32_t ThisZone();
  // The packets' handlers; false closes the connection.
  bool OnAuth(const protocol::ZH_AUTH& auth);
  bool OnLivePing(const protocol::ZH_LivePing_2A91& ping);
  bool OnUserCountLimit(const protocol::ZH_USER_COUNT_LIMIT& report);
  bool OnUserCount(const protocol::ZH_USER_COUNT& report);
  bool OnUserZone(const protocol::ZH_USER_ZONE& report);
  bool OnAccountNotice(const protocol::ZH_AccountNotice_297E& notice);
  bool OnUserLeave(const protocol::ZH_USER_LEAVE& leave);
  bool OnUserLeaveCount(const protocol::ZH_USER_LEAVE_COUNT& leave);
  bool OnUserLogout(const protocol::ZH_USER_LOGOUT& logout);
  bool OnUserLogoutCount(const protocol::ZH_USER_LOGOUT_COUNT& logout);
  bool OnUserKeep(const protocol::ZH_USER_KEEP& keep);
  template <class P>
  bool Ignore(const P& /*packet*/) {
    return true;
  }
  // Stores a reported count; a change of fullness goes to every zone server.
  void UpdateCount(int32_t zsid, uint32_t count);
  // Whether the account was handed to this zone (its user record names
  // this zone). Reports that would change the state of an account this zone
  // does not host (leave, logout, keep) are ignored: a zone server must not
  // log out, unlock or keep alive another's players. The first ignored
  // report of a minute is logged with the count of those not logged.
  bool Hosts(uint32_t aid, const char* report);
  void OnLeave(uint32_t aid, uint8_t kind);
  void OnLogout(uint32_t aid);
  void OnPlayerCheck(const protocol::ZH_PLAYER_CHECK& check);
  void OnPlayerStay(const protocol::ZH_PLAYER_STAY& stay);
  template <class P>
  bool SendPacket(const P& packet);

  CZoneSessionLink* session_ = nullptr;
  int32_t listen_port_ = 0;
  // The ignored reports of this connection: when one was last logged, and
  // how many were not logged since.
  bool foreign_logged_ = false;
  uint32_t foreign_logged_at_ = 0;
  uint32_t foreign_unlogged_ = 0;
};
