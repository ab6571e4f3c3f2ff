// The protocol handlers' metrics: logins from the enter request to the page
// count, refusals by reason, hand-offs to zone servers and their arrival
// checks, and the character edits by command and the result code answered.
// Updated on the process-manager thread (relaxed atomics); read by a scrape.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/core/NMetrics.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/ClientDeletePackets.h"
#include "protocol/ClientMakePackets.h"
#include "protocol/ClientSelectPackets.h"

struct ProcessMetrics {
  enum Refusal : size_t {
    kAccountServer,   // the account server refused (its code: account_codes)
    kWorldFull,       // the world user limit was reached
    kPermission,      // the address is not on the permission list
    kSecondPassword,  // a request came before the second password was passed
    kDatabase,        // the character list could not be read
    kDeadline,        // no enter request, or no account answer, in time
    kRefusalKinds
  };
  static constexpr const char* kRefusalNames[kRefusalKinds] = {
      "account_server", "world_full", "permission", "second_password", "database", "deadline"};

  metrics::Counter enters;      // enter requests
  metrics::Counter admissions;  // page counts sent after an admission
  metrics::CounterSet<kRefusalKinds> refusals;
  metrics::CounterSet<256> account_codes;  // the account server's refusal codes
  metrics::Counter handoffs;               // zone addresses sent
  metrics::Counter arrivals_confirmed;     // arrival checks answered accepted
  metrics::Counter arrivals_refused;       // arrival checks answered refused
  metrics::Histogram enter_to_page_count;
  metrics::Counter account_link_connects;  // the account protocol came up
  std::atomic<uint32_t> account_last_packet_tick{0};  // tick of the account server's last packet
  // Keyed "<command>|<result>"; written as two labels.
  metrics::CounterFamily edits;
};
ProcessMetrics& GetProcessMetrics();

// Counts a refusal; one line at each place that refuses.
inline void CountRefusal(ProcessMetrics::Refusal reason) {
  GetProcessMetrics().refusals.Add(reason);
}

// An admitted login's page count went out; `enter_us` is when its enter
// request came (MonotonicMicroseconds).
void CountAdmission(uint64_t enter_us);
// A packet of the account server arrived.
void NoteAccountPacket();

// Counts what a client answer says about its command (called by the client
// handler for every packet it sends; only the answers below count).
template <class P>
void CountClientAnswer(const P& /*packet*/) {}
void CountClientAnswer(const protocol::HEADER_HC_ACCEPT_MAKECHAR& packet);
void CountClientAnswer(const protocol::HEADER_HC_REFUSE_MAKECHAR& packet);
void CountClientAnswer(const protocol::HEADER_HC_DELETE_CHAR3_RESERVED& packet);
void CountClientAnswer(const protocol::HEADER_HC_DELETE_CHAR3_CANCEL& packet);
void CountClientAnswer(const protocol::HEADER_HC_DELETE_CHAR3& packet);
void CountClientAnswer(const protocol::HEADER_HC_CHANGE_CHARNAME& packet);
void CountClientAnswer(const protocol::HEADER_HC_CHANGE_CHARACTER_SLOT& packet);
void CountClientAnswer(const protocol::HEADER_HC_ZONE_ADDRESS& packet);

void WriteProcessMetrics(metrics::ExpositionWriter& out);
