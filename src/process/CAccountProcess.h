// The account-server link's protocol handler: acts on every packet the account
// server sends (logon answers, disconnect orders, notices passed on to the
// zone servers) against the account tables. Lives inside the link's packet
// handler for the whole run; process-manager thread only.
#pragma once

#include <cstdint>

#include "shell/CAsyncProcess.h"
#include "shell/CProcess.h"

class CAccountLink;

class CAccountProcess : public CProcess, public CAsyncProcess {
 public:
  // Header ids of the account protocol.
  static constexpr uint16_t HA_LOGOUT = 0x290C;
  static constexpr uint16_t AH_LOGON_ERROR = 0x2907;
  static constexpr uint16_t AH_LOGON_REFUSE = 0x2F08;
  static constexpr uint16_t HZ_DISCONNECT = 0x290E;
  static constexpr uint16_t HZ_DISCONNECT_EX = 0x2974;
  static constexpr uint16_t HZ_LIMIT_INFO = 0x29B5;
  static constexpr uint8_t kRefuseNoticeSameAccount = 2;
  static constexpr uint8_t kRefuseNoticeTooYoung = 5;
  static constexpr uint32_t kRefusalCloseDelayMs = 5000;
  static constexpr int32_t kAdultAge = 18;

  CAccountProcess() = default;
  ~CAccountProcess() override = default;

  bool Disconnect(int32_t key, uint32_t delay_ms) override;
  bool Send(const void* packet, int32_t length, int32_t key, bool forced) override;
  bool OnConnect() override;
  void OnDisconnect(const char* source, int32_t line) override;
  bool ProcessPacket(int32_t key, const uint8_t* packet, uint16_t header, int32_t length) override;

  // AH_LOGON_REFUSE, which the link's packet handler hands over itself.
  void OnLogonRefuse(const uint8_t* packet, int32_t length);

  void SetLink(CAccountLink* link) { link_ = link; }
  // Set while the account server is connected; the client side reads it.
  bool IsAccountServerConnected() const { return connected_; }

  // Age for the adult-world check from the birth-date text (YYMMDD...) in
  // `current_year`; 0 for a text shorter than six characters.
  static int32_t AgeFromBirthDate(const uint8_t* text, int32_t max_length, int32_t current_year);

 private:
  void OnLogon(const uint8_t* packet, uint16_t header, int32_t length);
  void OnLogonError(const uint8_t* packet, uint16_t header, int32_t length);
  void OnDisconnectOrder(const uint8_t* packet, uint16_t header);
  void OnLimitInfo(const uint8_t* packet);
  void OnUserLimit(const uint8_t* packet);
  void PassToZoneServers(const uint8_t* packet, int32_t length, uint16_t new_header);
  void SendLogout(uint32_t aid, uint8_t reason);

  CAccountLink* link_ = nullptr;
  bool connected_ = false;
};
