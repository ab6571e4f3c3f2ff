// The account-server link's protocol handler: acts on every packet the account
// server sends (logon answers, disconnect orders, notices passed on to the
// zone servers) against the account tables. Lives inside the link's packet
// handler for the whole run; process-manager thread only.
#pragma once

#include <cstdint>

#include "process/CAsyncProcess.h"
#include "process/CProcess.h"
#include "protocol/AccountPackets.h"
#include "protocol/PacketRoutes.h"

class CAccountLink;

class CAccountProcess : public CProcess, public CAsyncProcess {
 public:
  static constexpr uint32_t kRefusalCloseDelayMs = 5000;
  static constexpr int32_t kAdultAge = 18;

  CAccountProcess() = default;
  ~CAccountProcess() override = default;

  bool Disconnect(int32_t key, uint32_t delay_ms) override;
  bool Send(const void* packet, int32_t length, int32_t key, bool forced) override;
  bool OnConnect() override;
  void OnDisconnect(const char* source, int32_t line) override;
  bool ProcessPacket(int32_t key, const uint8_t* packet, uint16_t header, int32_t length) override;

  // AH_LOGON_REFUSE, which the link's packet handler hands over itself
  // (outside the packet count); bytes that are not the packet are dropped.
  void OnLogonRefuse(const uint8_t* packet, int32_t length);

  void SetLink(CAccountLink* link) { link_ = link; }
  // Set while the account server is connected; the client side reads it.
  bool IsAccountServerConnected() const { return connected_; }

  // Age for the adult-world check from the birth-date text (YYMMDD...) in
  // `current_year`; 0 for a text shorter than six characters.
  static int32_t AgeFromBirthDate(const uint8_t* text, int32_t max_length, int32_t current_year);

 private:
  using Routes = protocol::PacketRoutes<CAccountProcess>;
  // The account protocol's routes, one line a packet; built on first use.
  static const Routes& GetRoutes();

  // The packets' handlers. Each decoded packet is served; only an id no
  // route serves, or bytes that are not its packet, close the link.
  void OnLogon(const protocol::AH_LOGON& logon);
  void OnLogonError(const protocol::AH_LOGON_ERROR& error);
  void OnLogonRefused(const protocol::AH_LOGON_REFUSE& refusal);
  void OnDisconnectOrder(const protocol::AH_Disconnect& order);
  void OnLimitInfo(const protocol::AH_LimitInfo_29B9& info);
  void OnValuesNotice(const protocol::AH_ZoneNotice_29C2& notice);
  void OnUserLimit(const protocol::AH_USER_LIMIT& limit);
  void OnUnexpected(const protocol::AH_Unexpected_29EC& packet);
  // The account server's notice passed on to every zone server as `To`.
  template <class To, class From>
  void PassOn(const From& notice);
  template <class P>
  void Ignore(const P& /*packet*/) {}
  void SendLogout(uint32_t aid, uint8_t reason);

  CAccountLink* link_ = nullptr;
  bool connected_ = false;
};
