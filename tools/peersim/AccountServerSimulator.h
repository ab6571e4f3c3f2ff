// A stand-in for the account server, for tests, the run command and the
// benchmarks: listens on an address, takes one character-server link at a
// time, answers HA_LOGIN from a table of accounts and each HA_LIVE_PING with
// its answer, records what the link sends, and can be told to send orders
// and notices, to fall silent or to drop the link. Its own thread serves the
// link; every public call is safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/platform/Socket.h"
#include "framework/platform/Thread.h"
#include "protocol/AccountPackets.h"
#include "protocol/PacketRoutes.h"

class AccountServerSimulator {
 public:
  // How the simulator answers one account's HA_LOGIN.
  struct Account {
    enum class Answer { kAdmit, kRefuse, kLogonError, kLogonRefuse, kIgnore };
    Answer answer = Answer::kAdmit;
    // The AH_LOGON variant (admit or refuse); by default 0x2AE0.
    uint16_t logon_header = protocol::AH_LOGON::kAdmitWithRateId;
    uint8_t error_code = 0;          // offset 94 for refusals and AH_LOGON_ERROR
    std::string name = "account";
    std::string birth_date = "900101";  // YYMMDD
    uint32_t account_block = 0;         // first 4 bytes of the 40-byte block
    // When not empty, the 40-byte block holds this text instead, zero-padded
    // (at most 39 characters): the text that proves a deletion.
    std::string account_text;
  };

  struct Received {
    uint16_t header;
    std::vector<uint8_t> bytes;
  };

  AccountServerSimulator() = default;
  ~AccountServerSimulator();
  AccountServerSimulator(const AccountServerSimulator&) = delete;
  AccountServerSimulator& operator=(const AccountServerSimulator&) = delete;

  // Listens on address:port (port 0: any) and starts serving. False when the
  // port cannot be bound.
  bool Start(uint32_t address, uint16_t port);
  void Stop();
  uint16_t port() const { return port_; }

  void SetAccount(uint32_t aid, const Account& account);
  // Answers every account id in [first, last] that has no entry of its own
  // as `account` says (for benchmarks that log thousands of accounts in).
  void SetAccountRange(uint32_t first, uint32_t last, const Account& account);

  bool IsLinkConnected() const { return link_ != platform::kInvalidSocket; }
  int32_t GetAcceptCount() const { return accepts_.load(); }
  // Everything the character server sent so far, in order.
  std::vector<Received> GetReceived();
  size_t CountReceived(uint16_t header);

  // Sends raw bytes on the current link; false without a link.
  bool SendRaw(const std::vector<uint8_t>& bytes);
  bool SendDisconnectOrder(uint32_t aid, uint8_t reason, bool extended);
  bool SendLimitInfo(uint32_t aid);
  // Stop answering anything (and sending nothing) until told otherwise.
  void SetSilent(bool silent) { silent_.store(silent); }
  // Closes the current link abortively (the simulator keeps listening): at
  // once nothing is sent on it any more; its serve thread closes it within one
  // receive wait (50 ms).
  void DropLink();

  // Builds the login answer `header` for the account (for tests of the
  // parser): any AH_LOGON id, AH_LOGON_ERROR or AH_LOGON_REFUSE; empty for
  // any other id.
  static std::vector<uint8_t> BuildLogon(uint16_t header, uint32_t aid, const Account& account);

 private:
  using Routes = protocol::PacketRoutes<AccountServerSimulator>;
  // What the simulator answers, one route a packet; the link's thread serves them.
  static const Routes& GetRoutes();

  int Serve();
  // Records the packet and, unless silent, serves it by its route.
  void HandlePacket(const uint8_t* packet, int32_t length);
  void OnLogin(const protocol::HA_LOGIN& login);
  void OnLivePing(const protocol::HA_LIVE_PING& ping);

  platform::Thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<int32_t> accepts_{0};
  std::atomic<platform::SocketHandle> listener_{platform::kInvalidSocket};
  std::atomic<platform::SocketHandle> link_{platform::kInvalidSocket};
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::map<uint32_t, Account> accounts_;  // guarded by mutex_
  struct AccountRange {
    uint32_t first;
    uint32_t last;
    Account account;
  };
  std::vector<AccountRange> ranges_;      // guarded by mutex_
  std::vector<Received> received_;        // guarded by mutex_
  std::mutex send_mutex_;                 // one writer on the link at a time
};
