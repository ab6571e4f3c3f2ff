// The game client's protocol handler: the state of one client connection (the
// account, its loaded characters, the paging of the list) and the dispatch of
// its packets to the command families in process/user/ through
// ClientRoutes, which it hands the state they work on (Request, Selecting,
// List). One lives inside each client session's packet handler
// for the session object's whole life and serves the session's current
// connection; everything runs on the process-manager thread. A packet id no
// family serves closes the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "db/CHARINFO.h"
#include "process/CAsyncProcess.h"
#include "process/CProcess.h"
#include "process/CUserSessionLink.h"
#include "process/ProcessMetrics.h"
#include "protocol/Packet.h"

namespace protocol {
struct AH_LOGON;
struct AH_LOGON_ERROR;
}  // namespace protocol

class CUserProcess : public CProcess, public CAsyncProcess {
 public:
  static constexpr uint32_t kRefusalCloseDelayMs = 5000;

  CUserProcess() = default;
  ~CUserProcess() override = default;

  // Sets the close deadline of the bound session to now + delay (kind 0);
  // ignored unless `key` is the connection this handler serves.
  bool Disconnect(int32_t key, uint32_t delay_ms) override;
  // To the bound session, which sends only while active.
  bool Send(const void* packet, int32_t length, int32_t key, bool forced) override;
  // Connection start: resets the connection's state and, once a session is
  // bound, applies the permission-address check.
  bool OnConnect() override;
  // Connection end: logs the account out unless a character is being handed
  // to a zone server, and forgets the connection's unanswered login.
  void OnDisconnect(const char* source, int32_t line) override;

  bool ProcessPacket(int32_t key, const uint8_t* packet, uint16_t header, int32_t length) override;

  // What the account protocol asks of a client connection. Virtual so that
  // the account protocol can be tested against a recording stand-in.
  //
  // The account server's answer to this connection's login (`key` is the
  // connection serial the login was registered under; an answer for an
  // earlier connection of this handler is dropped): acceptance loads the
  // list and sends the slot information and the page count; a refusal passes
  // the account server's code on and closes 5 s later.
  virtual void OnAccountAnswer(int32_t key, const protocol::AH_LOGON& logon);
  virtual void OnAccountAnswer(int32_t key, const protocol::AH_LOGON_ERROR& error);
  // Sends HEADER_HC_REFUSE_NOTICE with `code`, preceded by the account id when
  // `account_id_prefix` is given.
  virtual void SendRefuseNotice(uint8_t code, const uint32_t* account_id_prefix);
  // The entered flag: the client's login was accepted on this connection.
  virtual void SetEntered(bool entered) { entered_ = entered; }
  bool IsEntered() const { return entered_; }
  // RefuseEnter on the bound session; false when no session is bound.
  virtual bool RefuseEnter(uint32_t account_id, uint8_t reason);
  // The refusal code of a login the account server did not answer in time
  // (the account link down, or a silent account server): the code the
  // account server's own logon refusal gives.
  static constexpr uint8_t kUnansweredLoginCode = 0;
  // The answer deadline passed: the login is forgotten (a late acceptance
  // then ends it at the account server) and the client is refused with
  // kUnansweredLoginCode, closing 5 s later like every refusal.
  void RefuseUnansweredLogin();

  // Reloads the list after a character was deleted from `deleted_slot`. When
  // some character sits at or above the producible limit, the others are
  // first given the slots 0, 1, 2... in their order. The client is sent the
  // page count again and asks for the pages anew. False when the load failed.
  bool ReloadCharInfo(int32_t deleted_slot);
  // Reloads the list after a rename and sends the renamed character's record
  // (HEADER_HC_CHARINFO_UPDATE). False when the character is not in the list.
  bool UpdateCharInfoFromGID(int32_t gid);

  // Set by the session's packet handler when it binds the session, cleared when it unbinds.
  void SetSession(CUserSessionLink* session) { session_ = session; }
  CUserSessionLink* GetSession() const { return session_; }

  // This character server's id in the server list, sent with every login
  // (start-up sets it once it knows it).
  static void SetOwnServerId(int32_t sid);

  // This server's id in the server list (0 until start-up set it).
  static int32_t GetOwnServerId();

  uint32_t GetAID() const { return aid_; }
  size_t GetCharacterCount() const { return list_.characters.size(); }
  int32_t GetConnectCountForTest() const { return connects_; }

  // What the command families (process/user/) work on, handed to them by
  // reference; the handler resets it as connections begin and end.
  //
  // This connection's enter request.
  struct EnterRequest {
    bool requested = false;
    // Its account, whose pending login the connection's end forgets when
    // no answer came.
    uint32_t aid = 0;
    uint64_t at_us = 0;  // when it came (metrics)
  };
  // Selecting a character and handing it to a zone server.
  struct Selection {
    bool selecting = false;
    // A character was handed to a zone server on this connection: from then
    // on its characters are frozen (ClientRoutes::Gate::kBeforeHandOff).
    bool handed_off = false;
    int32_t gid_handed_over = 0;
    // The character password asked at selection: the seed sent with the
    // prompt, the listed character awaiting it, and the wrong answers so far.
    uint32_t password_seed = 0;
    size_t password_index = SIZE_MAX;
    int wrong_passwords = 0;
  };
  // The account's loaded characters and the paging of the list.
  struct CharacterList {
    std::vector<CHARINFO> characters;
    int32_t pages_requested = 0;
    size_t next_index = 0;
    bool all_sent = false;
  };
  EnterRequest& Request() { return request_; }
  Selection& Selecting() { return selection_; }
  CharacterList& List() { return list_; }
  // The account server admitted `aid` on this connection: entered, nothing
  // handed over yet.
  void OnAdmitted(uint32_t aid);

  // Seconds a reserved deletion waits, for the records sent to the client.
  static int32_t DeleteDelaySeconds();
  // Pages of the character list a client may ask for.
  static int32_t PageCount();
  // Empties the list and loads it again from the database; false on failure.
  bool LoadCharacters();
  // The account-id prefix and HEADER_HC_REFUSE_ENTER with `code`; the
  // connection closes 5 s later.
  void SendRefuseEnter(uint32_t aid, uint8_t code);
  void SendPageCount();
  // The client asks for the pages from the first again.
  void ClearPaging();

  // Sends one packet (or a protocol::OneChunk of several) on this connection
  // while its session is active, encoded with its protocol definition
  // straight into the connection's send queue.
  template <class P>
  bool SendPacket(const P& packet);
  // HEADER_HC_REFUSE_ENTER with the second-password code, for a request the
  // second password must come before; the connection closes `close_after_ms`
  // later (not at all when empty).
  void RefuseForSecondPassword(std::optional<uint32_t> close_after_ms = kRefusalCloseDelayMs);
  // Ends the connection's requests: it reached a password limit, so every
  // packet it sends until it closes `close_after_ms` later is dropped unread.
  void StopServing(uint32_t close_after_ms);
  bool IsServing() const { return serving_; }

  // A password check of this connection's account, off the process-manager
  // thread (CPasswordCheck): `run` on a work thread, then `answer` here,
  // with `current` true when this handler still serves the connection that
  // asked (only then may it answer or change the connection's state; what
  // the check proved about the account, such as a wrong password, counts
  // either way). The account's connection holds its next packets meanwhile
  // and is stepped again after `answer`.
  void CheckPassword(std::function<void()> run, std::function<void(bool current)> answer);
  // True while the connection's account has a password check in flight.
  bool IsHolding() const;

 private:
  // A character's place in the list while the slots are renumbered.
  struct lcSortCharSlotData {
    int32_t slot;
    int32_t gid;
  };

  void SendAccountIdPrefix(uint32_t aid);

  CUserSessionLink* session_ = nullptr;
  int32_t connects_ = 0;
  // The connection's state; the process-manager thread alone touches it.
  bool entered_ = false;
  // Cleared by StopServing, set again by the next connection.
  bool serving_ = true;
  uint32_t aid_ = 0;
  EnterRequest request_;
  Selection selection_;
  CharacterList list_;
};

template <class P>
bool CUserProcess::SendPacket(const P& packet) {
  CountClientAnswer(packet);
  return session_ != nullptr && session_->Send(protocol::InPlace(packet));
}
