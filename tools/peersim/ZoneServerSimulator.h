// A stand-in for one zone server, for tests and the run command: connects
// from its own loopback address to the character server's zone port,
// authenticates with ZH_AUTH, keeps the link alive with 0x2A91, records every
// packet the character server sends it (and the zone states it was told), and
// can be told to report counts, players leaving, logging out and staying, to
// send any packet (malformed ones too), to fall silent or to drop the link.
// It also listens on its own game address, where simulated game clients
// arrive and are checked with ZH_PLAYER_CHECK.
//
// Threads: the link thread "ZoneSimLink" reads the link and sends the
// keep-alives; the arrival thread "ZoneSimGame" serves arriving clients one
// at a time. Every public call is safe from any thread. Calls that wait
// (WaitFor, CheckPlayer) end at their deadline; none waits for ever.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/platform/Socket.h"
#include "framework/platform/Thread.h"
#include "protocol/FromZonePackets.h"
#include "protocol/Packet.h"
#include "protocol/PacketRoutes.h"
#include "protocol/ToZonePackets.h"

class ZoneServerSimulator {
 public:
  struct Options {
    uint32_t server_address = 0;  // the character server's zone-facing address
    uint16_t server_port = 0;
    int32_t zsid = 0;
    // Announced in ZH_AUTH and bound as the link's local address: the
    // character server accepts the link only when this is the zone row's
    // address (or second address) for the announced port.
    uint32_t own_address = 0;
    // Announced in ZH_AUTH (the packet's field is signed: 0x8000 and above
    // arrive as negative ports).
    uint16_t listen_port_announced = 0;
    // Where arriving game clients connect; address 0 means own_address,
    // port 0 any free port (see game_port()). Clients handed off by the
    // character server come to the zone row's address and port, that is
    // own_address and listen_port_announced.
    uint32_t game_listen_address = 0;
    uint16_t game_listen_port = 0;
    uint32_t keep_alive_ms = 5000;     // period of 0x2A91 on the link
    uint32_t arrival_check_ms = 5000;  // how long an arrival waits for HZ_PLAYER_CHECK
  };

  struct Received {
    uint16_t header;
    std::vector<uint8_t> bytes;  // the whole framed packet
  };

  // The character server's answer to one arrival check.
  struct PlayerCheck {
    bool accepted = false;
    std::string account_name;
    int32_t gid = 0;
    int32_t slot = 0;
    bool zone_not_reported = false;
    // An HZ_PLAYER_INFO for the account arrived after the question and
    // before the answer, as it does for an accepted player.
    bool info_first = false;
    std::optional<protocol::HZ_PLAYER_INFO> info;
  };

  // The message a simulated game client sends the game port, private to the
  // simulators (no real client or zone server speaks it): 16 bytes, little
  // endian: kArrivalMagic, AID, GID, authentication code. The simulator asks
  // the character server with ZH_PLAYER_CHECK and answers one byte, 1 when
  // the player was accepted and 0 when refused, then closes. When the
  // character server gives no answer in time (or the link is down) it closes
  // without answering.
  static constexpr uint32_t kArrivalMagic = 0x5252415Au;  // "ZARR" on the wire
  static constexpr size_t kArrivalSize = 16;

  ZoneServerSimulator() = default;
  ~ZoneServerSimulator();
  ZoneServerSimulator(const ZoneServerSimulator&) = delete;
  ZoneServerSimulator& operator=(const ZoneServerSimulator&) = delete;

  // Listens on the game address, connects from own_address to the server,
  // sends ZH_AUTH and starts serving. False (nothing left running) when the
  // game port cannot be bound or the connection fails; *error (optional)
  // then holds the cause. REQUIRES: not started, or stopped since.
  bool Start(const Options& options, int* error = nullptr);
  // Closes the link and the game listener and ends both threads.
  void Stop();

  uint16_t game_port() const { return game_port_.load(); }
  bool IsLinkConnected() const { return link_.load() != platform::kInvalidSocket; }
  // True once HZ_AUTH_OK arrived on the current link.
  bool IsAuthenticated() const { return authenticated_.load(); }

  // Everything the character server sent so far, in order (from index `first` on).
  std::vector<Received> GetReceived(size_t first = 0);
  size_t CountReceived(uint16_t header);
  // Waits until at least `count` packets with this id arrived; false at the deadline.
  bool WaitFor(uint16_t header, uint32_t timeout_ms, size_t count = 1);
  // The last HZ_ZONE_STATE received for each zone server id.
  std::map<int32_t, protocol::HZ_ZONE_STATE> GetZoneStates();
  std::optional<protocol::HZ_ZONE_STATE> GetZoneState(int32_t zsid);

  // Sends bytes on the link as they are; false without a link.
  bool SendRaw(const std::vector<uint8_t>& bytes);
  template <class P>
  bool Send(const P& packet) {
    const std::vector<uint8_t> bytes = protocol::EncodePacket(packet);
    return !bytes.empty() && SendRaw(bytes);
  }

  bool ReportCountAndLimit(uint32_t count, uint32_t limit);
  bool ReportCount(uint32_t count);
  // ZH_USER_LEAVE, or ZH_USER_LEAVE_COUNT when a count is given.
  bool Leave(uint32_t aid, uint8_t kind, std::optional<int32_t> count = std::nullopt);
  // ZH_USER_LOGOUT, or ZH_USER_LOGOUT_COUNT when a count is given.
  bool Logout(uint32_t aid, std::optional<int32_t> count = std::nullopt);
  bool UserZone(uint32_t aid, uint32_t value, int32_t zsid);
  // ZH_USER_KEEP in its 14-byte form (0x2913), or the 10-byte form (0x29DA).
  bool Keep(uint32_t aid, bool short_form = false);
  bool Stay(uint32_t aid, int32_t gid, uint32_t auth_code, uint32_t count);
  // Sends ZH_PLAYER_CHECK and waits for the HZ_PLAYER_CHECK about this
  // account; nothing when the link is down or no answer came in timeout_ms.
  // Checks of the same account at once from several threads may take each
  // other's answers.
  std::optional<PlayerCheck> CheckPlayer(uint32_t aid, int32_t gid, uint32_t auth_code,
                                         uint32_t timeout_ms);

  // Stops the keep-alives (the link is otherwise served as before).
  void SetSilent(bool silent) { silent_.store(silent); }
  // Closes the link abortively (the peer sees a reset) and returns once the
  // link thread closed it. Arriving clients get no answer from then on,
  // until Stop and Start.
  void DropLink();

  // A simulated game client's side of an arrival: connects to the zone
  // simulator's game port, sends the private arrival message and reads the
  // answer. True accepted, false refused; nothing when the connection
  // failed or no answer came in timeout_ms. Safe from any thread.
  static std::optional<bool> Arrive(uint32_t address, uint16_t port, uint32_t aid, int32_t gid,
                                    uint32_t auth_code, uint32_t timeout_ms);
  // The private arrival message.
  static std::vector<uint8_t> EncodeArrival(uint32_t aid, int32_t gid, uint32_t auth_code);

  // One line naming a packet sent to zone servers and its fields; unknown
  // ids and malformed packets are shown in hex.
  static std::string Describe(const uint8_t* packet, size_t length);

 private:
  using Routes = protocol::PacketRoutes<ZoneServerSimulator>;
  // What a recorded packet changes, one route a packet; served under mutex_.
  static const Routes& GetRoutes();

  int ServeLink();
  int ServeArrivals();
  void ServeArrival(platform::SocketHandle client);
  // Records the packet and serves it by its route, under mutex_.
  void Record(const uint8_t* packet, int32_t length);
  void OnZoneState(const protocol::HZ_ZONE_STATE& state);
  void OnAuthOk(const protocol::HZ_AUTH_OK& ok);

  Options options_;
  platform::Thread link_thread_;
  platform::Thread arrival_thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<bool> authenticated_{false};
  std::atomic<platform::SocketHandle> link_{platform::kInvalidSocket};
  std::atomic<platform::SocketHandle> game_listener_{platform::kInvalidSocket};
  std::atomic<uint16_t> game_port_{0};

  std::mutex mutex_;
  // Notified under mutex_ for every packet recorded and when the link closes.
  std::condition_variable arrived_;
  bool link_open_ = false;                            // guarded by mutex_
  std::vector<Received> received_;                    // guarded by mutex_
  std::map<int32_t, protocol::HZ_ZONE_STATE> zones_;  // guarded by mutex_
  std::mutex send_mutex_;                             // one writer on the link at a time
};
