// An account's life across the account tables: the pending logins
// (CUserAuthenticate), the user list (CUserList), the keep times
// (CUserVerify), the character passwords verified since the start (owned
// here) and the second password's passed set (CSecondPasswdMgr). Every way
// an account leaves goes through Leave, which changes all of them together
// and tells the account server at most once. One process-wide instance;
// process-manager thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/ClientRef.h"

class CAccountRegistry {
 public:
  // Why an account leaves, which says who asked.
  enum class LeaveReason : uint8_t {
    // Its client's connection ended while entered and handing no character
    // to a zone server.
    kConnectionEnded,
    // The account server admitted it but its character list could not be read.
    kUnreadableList,
    // The account server ordered it out.
    kDisconnectOrder,
    // Its zone server reports it logged out of the world (leave kind 0).
    kZoneLogout,
    // Its zone server reports it left otherwise (a leave kind but 0 and 1).
    kZoneLeft,
    // Its zone server sends it back to character select (ZH_USER_LOGOUT).
    kBackToSelect,
    // Its keep time ran out without renewal: no connection and no zone
    // server answers for it any more.
    kKeepTimeRanOut,
  };

  // What a leave took out of the tables.
  struct Departure {
    // False when the account lives on with another connection than the one
    // that asked: then nothing changed.
    bool left = false;
    std::optional<PendingLogin> pending;  // taken by a disconnect order only
    std::optional<UserRecord> record;     // the account's record as it was removed
    // The client to tell: the pending login's, else the record's; empty when
    // neither named one.
    ClientRef client() const;
  };

  CAccountRegistry() = default;
  CAccountRegistry(const CAccountRegistry&) = delete;
  CAccountRegistry& operator=(const CAccountRegistry&) = delete;

  // The enter request of `login`'s client: the account's pending login until
  // the account server answers (a later request of the account replaces it).
  void RequestLogin(uint32_t aid, const PendingLogin& login);
  // The account server admitted the account: `record` becomes its user
  // record, marked passed when the account came back passed from a zone
  // server (the mark is used up), and its keep time starts. Answers the
  // record it replaced: a duplicate login, whose connection is to be told.
  std::optional<UserRecord> Admit(UserRecord record);
  // The account's character `gid` in `slot` goes to zone server `zsid`; the
  // record keeps the client's address for the zone's arrival check. False
  // when the account has no record.
  bool HandOff(uint32_t aid, int32_t gid, int32_t slot, int32_t zsid, uint32_t client_address);

  // Ends the account for `reason`. `asking` is the client connection that
  // asked (kConnectionEnded, kUnreadableList): when the account's record
  // names another connection, that connection's account is left alone.
  // Per reason:
  //   kConnectionEnded, kUnreadableList: record and keep time removed,
  //     verified passwords and the passed mark forgotten, HA_LOGOUT reason 4;
  //   kDisconnectOrder: the pending login taken as well, nothing sent (the
  //     account server asked);
  //   kZoneLogout: as a connection's end but HA_LOGOUT reason 0;
  //   kZoneLeft, kKeepTimeRanOut: as kZoneLogout with nothing sent;
  //   kBackToSelect: record and keep time removed, the verified passwords
  //     kept, the account marked passed for its next login, nothing sent.
  Departure Leave(uint32_t aid, LeaveReason reason, const ClientRef& asking = ClientRef());

  // The connection `client` ended without ending the account (a character
  // went to a zone server): a record that still names it names no
  // connection from now on.
  void Detach(uint32_t aid, const ClientRef& client);
  // Forgets the account's unanswered login when `client` registered it: a
  // late admission then finds no entry and ends at the account server.
  void ForgetLogin(uint32_t aid, const ClientRef& client);

  // The account's character in `slot` passed its password; later selections
  // of it skip the password until the account leaves or the server restarts.
  void Verify(uint32_t aid, int32_t slot);
  bool IsVerified(uint32_t aid, int32_t slot) const;
  // Tests that reuse an account id start without its verified slots.
  void ForgetVerifiedForTest(uint32_t aid) { verified_.erase(aid); }

 private:
  std::map<uint32_t, std::set<int32_t>> verified_;  // account -> slots
};

// The process-wide registry.
CAccountRegistry& GetAccountRegistry();
