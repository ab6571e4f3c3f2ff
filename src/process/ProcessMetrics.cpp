/*
 * Keeps one process-wide set of metrics and turns it into exposition text. The counting functions
 * add to it as logins, account packets and client answers pass through the handlers. An answer
 * about a character edit becomes a command and result pair, joined into a single key when counted
 * and split again into two labels when written. Counting and writing share nothing but that one
 * object.
 */
#include "process/ProcessMetrics.h"

#include <string>

#include "framework/platform/Clock.h"

ProcessMetrics& GetProcessMetrics() {
  // Built on first use; the language makes that first call safe even when two threads race for it.
  static ProcessMetrics metrics;
  return metrics;
}

void CountAdmission(uint64_t enter_us) {
  ProcessMetrics& m = GetProcessMetrics();
  m.admissions.Add();
  // Unsigned subtraction: `enter_us` must come from the same clock and not lie ahead of it, or the
  // difference wraps to a huge time.
  m.enter_to_page_count.ObserveMicroseconds(platform::MonotonicMicroseconds() - enter_us);
}

void NoteAccountPacket() {
  GetProcessMetrics().account_last_packet_tick.store(platform::timeGetTime(),
                                                      std::memory_order_relaxed);
}

namespace {

void CountEdit(const char* command, const std::string& result) {
  // The writer splits the key at its first bar, so a command must not contain one.
  GetProcessMetrics().edits.Get(std::string(command) + "|" + result).Add();
}

}  // namespace

// Overload resolution prefers these functions to the header's empty template, so a packet type
// without its own overload compiles and counts nothing.
void CountClientAnswer(const protocol::HEADER_HC_ACCEPT_MAKECHAR& /*packet*/) {
  CountEdit("make", "accepted");
}
void CountClientAnswer(const protocol::HEADER_HC_REFUSE_MAKECHAR& packet) {
  // The prefix keeps a refusal distinct from "accepted": code 2 is counted under "make|refused_2".
  CountEdit("make", "refused_" + std::to_string(packet.code));
}
void CountClientAnswer(const protocol::HEADER_HC_DELETE_CHAR3_RESERVED& packet) {
  CountEdit("delete_reserve", std::to_string(packet.result));
}
void CountClientAnswer(const protocol::HEADER_HC_DELETE_CHAR3_CANCEL& packet) {
  CountEdit("delete_cancel", std::to_string(packet.result));
}
void CountClientAnswer(const protocol::HEADER_HC_DELETE_CHAR3& packet) {
  CountEdit("delete", std::to_string(packet.result));
}
void CountClientAnswer(const protocol::HEADER_HC_CHANGE_CHARNAME& packet) {
  CountEdit("rename", std::to_string(packet.result));
}
void CountClientAnswer(const protocol::HEADER_HC_CHANGE_CHARACTER_SLOT& packet) {
  CountEdit("slot_change", std::to_string(packet.result));
}
void CountClientAnswer(const protocol::HEADER_HC_ZONE_ADDRESS& /*packet*/) {
  GetProcessMetrics().handoffs.Add();
}

void WriteProcessMetrics(metrics::ExpositionWriter& out) {
  using Type = metrics::ExpositionWriter::Type;
  ProcessMetrics& m = GetProcessMetrics();
  out.Counter("hsvr_login_enters_total", "Enter requests received from game clients.",
              m.enters.Value());
  out.Counter("hsvr_login_admissions_total",
              "Logins admitted: the character list was read and the page count sent.",
              m.admissions.Value());
  out.Family("hsvr_login_refusals_total", Type::kCounter, "Logins refused, by reason.");
  // The index picks both counter and name, so kRefusalNames must follow the enum's order. Zero
  // counts are written too.
  for (size_t i = 0; i < ProcessMetrics::kRefusalKinds; ++i) {
    out.Sample("hsvr_login_refusals_total", m.refusals.Value(i),
               {{"reason", ProcessMetrics::kRefusalNames[i]}});
  }
  out.Family("hsvr_login_account_refusals_total", Type::kCounter,
             "Logins the account server refused, by the code it gave.");
  for (size_t code = 0; code < 256; ++code) {
    // Codes not yet seen are left out, which spares a scrape up to 256 empty series.
    if (const uint64_t value = m.account_codes.Value(code); value != 0) {
      out.Sample("hsvr_login_account_refusals_total", value, {{"code", std::to_string(code)}});
    }
  }
  out.Counter("hsvr_handoffs_total", "Characters handed to a zone server (zone address sent).",
              m.handoffs.Value());
  out.Family("hsvr_zone_arrivals_total", Type::kCounter,
             "Arrival checks of zone servers, by the answer given.");
  out.Sample("hsvr_zone_arrivals_total", m.arrivals_confirmed.Value(), {{"result", "confirmed"}});
  out.Sample("hsvr_zone_arrivals_total", m.arrivals_refused.Value(), {{"result", "refused"}});
  out.Family("hsvr_character_edits_total", Type::kCounter,
             "Character makes, deletes, renames and slot changes, by command and the result "
             "code answered to the client.");
  for (const auto& [key, counter] : m.edits.Entries()) {
    // For "make|refused_2" the bar is at 4, giving "make" and "refused_2"; a key without a bar
    // becomes the command with an empty result.
    const size_t bar = key.find('|');
    const std::string command = bar == std::string::npos ? key : key.substr(0, bar);
    const std::string result = bar == std::string::npos ? "" : key.substr(bar + 1);
    out.Sample("hsvr_character_edits_total", counter->Value(), {{"command", command}, {"result", result}});
  }
  out.Family("hsvr_login_enter_to_page_count_seconds", Type::kHistogram,
             "Time from a client's enter request to the page count of its admitted login.");
  out.HistogramSamples("hsvr_login_enter_to_page_count_seconds", m.enter_to_page_count.Read());
}
