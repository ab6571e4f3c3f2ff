/*
 * Plays one game client over a single blocking connection: a request method encodes a packet,
 * sends it, reads the framed answer and lets a route table turn it into a plain result struct.
 * LoginAndList comes first, because it opens socket_ and stores the account id and login code that
 * later requests use. It also stores seed_, which the second-password requests encode their codes
 * with and then replace. A lost connection or a timeout is not thrown but shows in the result, as
 * fields left at their defaults or an empty optional. The Describe functions only format such
 * results as text.
 */
#include "tools/peersim/GameClientSimulator.h"

#include <cstdio>
#include <tuple>
#include <utility>

#include "db/CHARINFO_WIRE.h"
#include "framework/network/NPacketLengthTable.h"
#include "protocol/CharacterPasswordCipher.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/ClientDeletePackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientMakePackets.h"
#include "protocol/ClientSelectPackets.h"
#include "protocol/Packet.h"
#include "protocol/PacketLengths.h"
#include "protocol/SecondPasswordKeypad.h"
#include "tools/peersim/ZoneServerSimulator.h"

namespace {

// Every packet starts with its 16-bit id.
constexpr size_t kIdSize = sizeof(uint16_t);
// The size comes from the type AccountIdPrefix returns, without calling it, so it follows any
// change of the prefix.
constexpr size_t kPrefixSize = std::tuple_size_v<decltype(protocol::AccountIdPrefix(0))>;
// How long a full page waits for the end mark that may follow it.
constexpr uint32_t kEndMarkWaitMs = 300;

// FromRecord gets a bare pointer without a length, so a difference between the two sizes could not
// be noticed at run time.
static_assert(protocol::kCharInfoWireSize == CHARINFO_WIRE::kSize,
              "pages carry the records CHARINFO_WIRE lays out");

using Client = GameClientSimulator;

// The values are passed by position, so their order here must match the order Character expects.
// The bytes must hold one whole record.
Client::Character FromRecord(const uint8_t* bytes) {
  const CHARINFO_WIRE record = CHARINFO_WIRE::FromBytes(bytes);
  return Client::Character{static_cast<uint32_t>(record.GID()), record.name(), record.job(),
                           record.slot(), record.lastMap(), record.deleteSecondsLeft()};
}

// The answers to the enter request, after the account-id prefix.
const protocol::PacketRoutes<Client::Login>& EnterAnswers() {
  using namespace protocol;
  // The table is built on the first call and shared afterwards. A handler's true means that the
  // packet was an expected answer, not that the server agreed, so a refusal returns true as well
  // and the caller has to look at `admitted`.
  static const PacketRoutes<Client::Login> routes = [] {
    PacketRoutes<Client::Login> r;
    r.On<HEADER_HC_REFUSE_ENTER>([](Client::Login& login, const HEADER_HC_REFUSE_ENTER& refusal) {
      login.refusal_code = refusal.code;
      return true;
    });
    r.On<HEADER_HC_REFUSE_NOTICE>([](Client::Login& login, const HEADER_HC_REFUSE_NOTICE& notice) {
      login.refusal_code = notice.code;
      return true;
    });
    // Admitted once the page count follows.
    r.On<HEADER_HC_SLOT_INFO>([](Client::Login& login, const HEADER_HC_SLOT_INFO& slots) {
      login.slots[0] = slots.normal_slots;
      login.slots[1] = slots.premium_slots;
      login.slots[2] = slots.bill_slots;
      login.slots[3] = slots.producible_slots;
      login.slots[4] = slots.normal_slots_again;
      // Provisional: LoginAndList sets it again according to whether the page count arrives.
      login.admitted = true;
      return true;
    });
    return r;
  }();
  return routes;
}

// Each handler sets `answer`. If none of them runs, it keeps the value the caller's Make started
// with, which is how a missing answer shows.
const protocol::PacketRoutes<Client::Make>& MakeAnswers() {
  using namespace protocol;
  static const PacketRoutes<Client::Make> routes = [] {
    PacketRoutes<Client::Make> r;
    r.On<HEADER_HC_ACCEPT_MAKECHAR>([](Client::Make& make, const HEADER_HC_ACCEPT_MAKECHAR& accept) {
      make.answer = Client::Make::Answer::kAccepted;
      make.character = FromRecord(accept.record.data());
      return true;
    });
    r.On<HEADER_HC_REFUSE_MAKECHAR>([](Client::Make& make, const HEADER_HC_REFUSE_MAKECHAR& refusal) {
      make.answer = Client::Make::Answer::kRefused;
      make.code = refusal.code;
      return true;
    });
    r.On<HEADER_HC_REFUSE_ENTER>([](Client::Make& make, const HEADER_HC_REFUSE_ENTER& refusal) {
      make.answer = Client::Make::Answer::kRefusedEnter;
      // Both refusals store their code in the same field, so `code` has a meaning only together
      // with `answer`.
      make.code = refusal.code;
      return true;
    });
    return r;
  }();
  return routes;
}

// A deletion answer that carries only its result.
template <class P>
bool ResultAnswer(Client::Deletion& deletion, const P& answer) {
  // A non-zero answer_id is what ends the reading loop in SendDeletion, so a handler for a final
  // answer must set it.
  deletion.answer_id = P::kId;
  deletion.result = answer.result;
  return true;
}

// The answers to a deletion request; the page count (the list reloaded) may
// come first.
const protocol::PacketRoutes<Client::Deletion>& DeletionAnswers() {
  using namespace protocol;
  using Deletion = Client::Deletion;
  static const PacketRoutes<Deletion> routes = [] {
    PacketRoutes<Deletion> r;
    r.On<HEADER_HC_CHARLIST_PAGES>([](Deletion& deletion, const HEADER_HC_CHARLIST_PAGES&) {
      // answer_id is left alone on purpose: at 0 it makes SendDeletion read on for the real
      // answer.
      deletion.pages_resent = true;
      return true;
    });
    r.On<HEADER_HC_DELETE_CHAR3_RESERVED>([](Deletion& deletion,
                                             const HEADER_HC_DELETE_CHAR3_RESERVED& answer) {
      deletion.answer_id = answer.kId;
      deletion.result = answer.result;
      deletion.seconds_left = answer.seconds_until_deletion;
      return true;
    });
    r.On<HEADER_HC_DELETE_CHAR3>(&ResultAnswer<HEADER_HC_DELETE_CHAR3>);
    r.On<HEADER_HC_DELETE_CHAR3_CANCEL>(&ResultAnswer<HEADER_HC_DELETE_CHAR3_CANCEL>);
    r.On<HEADER_HC_REFUSE_ENTER>([](Deletion& deletion, const HEADER_HC_REFUSE_ENTER& refusal) {
      deletion.answer_id = refusal.kId;
      // The refusal's code shares `result` with the deletion results, and answer_id tells which of
      // them it is.
      deletion.result = refusal.code;
      return true;
    });
    return r;
  }();
  return routes;
}

// A selection's answer, or the character-password prompt that comes instead.
struct SelectionReading {
  // The prompt is kept apart from the selection because it is a question to be answered, not an
  // outcome. SendSelection looks at it first.
  Client::Selection selection;
  std::optional<protocol::HEADER_HC_CHARACTER_PASSWORD> prompt;
};

const protocol::PacketRoutes<SelectionReading>& SelectionAnswers() {
  using namespace protocol;
  using Answer = Client::Selection::Answer;
  static const PacketRoutes<SelectionReading> routes = [] {
    PacketRoutes<SelectionReading> r;
    r.On<HEADER_HC_ZONE_ADDRESS>([](SelectionReading& reading, const HEADER_HC_ZONE_ADDRESS& address) {
      Client::Selection& selection = reading.selection;
      selection.answer = Answer::kZoneAddress;
      selection.gid = static_cast<uint32_t>(address.gid);
      selection.map = address.map_name;
      // The address is stored as it came, in network byte order, which is also how Arrive passes
      // it on and DescribeSelection takes it apart.
      selection.zone_address = address.zone_address;
      selection.zone_port = address.zone_port;
      return true;
    });
    r.On<HEADER_HC_ACCESSIBLE_MAPNAME>([](SelectionReading& reading,
                                          const HEADER_HC_ACCESSIBLE_MAPNAME& list) {
      // An earlier entry is never replaced: the names are appended in the order of the packet.
      reading.selection.answer = Answer::kAccessibleMaps;
      for (const AccessibleMapEntry& entry : list.entries) {
        // A name of 16 characters fills its field without a terminator.
        const char* end = entry.map_name;
        while (end < entry.map_name + sizeof entry.map_name && *end != '\0') ++end;
        reading.selection.maps.push_back({entry.reachability, std::string(entry.map_name, end)});
      }
      return true;
    });
    r.On<HEADER_HC_REFUSE_SELECTCHAR>([](SelectionReading& reading,
                                         const HEADER_HC_REFUSE_SELECTCHAR& refusal) {
      reading.selection.answer = Answer::kRefusedSelect;
      reading.selection.code = refusal.code;
      return true;
    });
    r.On<HEADER_HC_REFUSE_ENTER>([](SelectionReading& reading, const HEADER_HC_REFUSE_ENTER& refusal) {
      reading.selection.answer = Answer::kRefusedEnter;
      reading.selection.code = refusal.code;
      return true;
    });
    r.On<HEADER_HC_CHARACTER_PASSWORD>([](SelectionReading& reading,
                                          const HEADER_HC_CHARACTER_PASSWORD& state) {
      // These two states ask for a password, so they become a prompt and leave `answer` unset. Any
      // other state is taken as the final word, a refusal with the state as its code.
      if (state.state == HEADER_HC_CHARACTER_PASSWORD::kEnterPassword ||
          state.state == HEADER_HC_CHARACTER_PASSWORD::kSetPassword) {
        reading.prompt = state;
      } else {
        reading.selection.answer = Answer::kPasswordRefused;
        reading.selection.code = state.state;
      }
      return true;
    });
    return r;
  }();
  return routes;
}

// The answers of the second-password requests that offer a seed.
template <class P>
bool SeedAnswer(Client::SecondPassword& answer, const P& packet) {
  // The seed is passed on here and becomes seed_ in SendSecondPassword, where it serves the next
  // request.
  answer.answer_id = P::kId;
  answer.value = packet.result;
  answer.seed = packet.seed;
  return true;
}

const protocol::PacketRoutes<Client::SecondPassword>& SecondPasswordAnswers() {
  using namespace protocol;
  using SecondPassword = Client::SecondPassword;
  static const PacketRoutes<SecondPassword> routes = [] {
    PacketRoutes<SecondPassword> r;
    r.On<HEADER_HC_SECOND_PASSWD_STATE>([](SecondPassword& answer,
                                           const HEADER_HC_SECOND_PASSWD_STATE& state) {
      answer.answer_id = state.kId;
      answer.value = state.state;
      answer.seed = state.seed;
      return true;
    });
    r.On<HEADER_HC_MAKE_SECOND_PASSWD>(&SeedAnswer<HEADER_HC_MAKE_SECOND_PASSWD>);
    r.On<HEADER_HC_DELETE_SECOND_PASSWD>(&SeedAnswer<HEADER_HC_DELETE_SECOND_PASSWD>);
    r.On<HEADER_HC_EDIT_SECOND_PASSWD>(&SeedAnswer<HEADER_HC_EDIT_SECOND_PASSWD>);
    r.On<HEADER_HC_NOT_AVAILABLE_SECOND_PASSWD>(&SeedAnswer<HEADER_HC_NOT_AVAILABLE_SECOND_PASSWD>);
    // This answer offers no seed, so the field keeps its default.
    r.On<HEADER_HC_AVAILABLE_SECOND_PASSWD>([](SecondPassword& answer,
                                               const HEADER_HC_AVAILABLE_SECOND_PASSWD& available) {
      answer.answer_id = available.kId;
      answer.value = available.result;
      return true;
    });
    r.On<HEADER_HC_REFUSE_ENTER>([](SecondPassword& answer, const HEADER_HC_REFUSE_ENTER& refusal) {
      answer.answer_id = refusal.kId;
      // As with deletions, the refusal code shares the value field, and answer_id says how to read
      // it.
      answer.value = refusal.code;
      return true;
    });
    return r;
  }();
  return routes;
}

}  // namespace

void GameClientSimulator::Close() {
  platform::Socket::Close(socket_);
  // The request methods test for this value before they send, so a closed client returns at once
  // instead of using a dead descriptor.
  socket_ = platform::kInvalidSocket;
}

// Nothing is read back: the result says only whether the bytes could be sent, not what the server
// made of them. The connection is closed either way.
bool GameClientSimulator::SendAndClose(const std::vector<uint8_t>& bytes) {
  if (socket_ == platform::kInvalidSocket) return false;
  const bool sent = platform::Socket::SendAll(socket_, bytes.data(), bytes.size());
  Close();
  return sent;
}

// Returns fewer than `count` bytes when the connection ends or goes quiet, so callers must check
// the size. The timeout applies to each receive, not to the whole: with 1000 ms, ten bytes that
// arrive in two pieces may take almost two seconds.
std::vector<uint8_t> GameClientSimulator::Read(size_t count, uint32_t timeout_ms) {
  std::vector<uint8_t> bytes(count);
  size_t got = 0;
  while (got < count) {
    const long n = platform::Socket::Receive(socket_, bytes.data() + got, count - got, timeout_ms);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // Cuts off the part that was never filled, so the size tells how much arrived.
  bytes.resize(got);
  return bytes;
}

// Reads exactly one packet and not a byte more, because nothing is buffered between calls and the
// next packet has to stay in the socket. The id selects the length rule, and a variable packet
// then gives its own length. An empty result means that no whole packet of a known id came, and
// the bytes read up to then are not put back.
std::vector<uint8_t> GameClientSimulator::ReadFramed(uint32_t timeout_ms) {
  std::vector<uint8_t> bytes;
  // Grows `bytes` to the given total and reads only what is missing. For a variable packet of 60
  // bytes the totals are the id, then the variable header, then 60. A short read makes it false.
  const auto read_up_to = [&](size_t length) {
    if (bytes.size() >= length) return true;
    const std::vector<uint8_t> more = Read(length - bytes.size(), timeout_ms);
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes.size() == length;
  };
  if (!read_up_to(kIdSize)) return {};
  const NPacketLengthInfo row =
      protocol::LookupPacketLength(protocol::PacketReader(bytes.data(), bytes.size()).U16());
  // For a fixed packet the minimum is the whole length. For a variable one it is only the lower
  // bound checked below.
  size_t length = static_cast<size_t>(row.minimum);
  if (row.kind == NPacketLengthInfo::kVariable) {
    if (!read_up_to(protocol::kVariableHeaderSize)) return {};
    protocol::PacketReader header(bytes.data(), bytes.size());
    header.Skip(kIdSize);
    length = header.U16();
    // The length counts the whole packet, header included. It is checked before the rest is read,
    // so a wrong value neither sizes a huge buffer nor starts a long wait.
    if (length < static_cast<size_t>(row.minimum) || length > static_cast<size_t>(row.maximum)) {
      return {};
    }
  } else if (row.kind != NPacketLengthInfo::kFixed) {
    // Without a known kind there is no way to tell where this packet ends.
    return {};
  }
  return read_up_to(length) ? bytes : std::vector<uint8_t>{};
}

// Takes one packet from the connection and gives it to the handler for its id, which writes into
// `owner`. This suits requests that may get different kinds of answer, while ReadPacket is for
// places where only one kind can follow.
template <class Owner>
bool GameClientSimulator::ServeNext(const protocol::PacketRoutes<Owner>& routes, Owner& owner,
                                    uint32_t timeout_ms) {
  const std::vector<uint8_t> bytes = ReadFramed(timeout_ms);
  return routes.Serve(owner, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// False covers both no packet and a packet that does not decode as P. In the second case the
// packet is used up all the same, so it cannot be tried again as another type.
template <class P>
bool GameClientSimulator::ReadPacket(P& out, uint32_t timeout_ms) {
  const std::vector<uint8_t> bytes = ReadFramed(timeout_ms);
  return !bytes.empty() && protocol::DecodePacket(bytes.data(), bytes.size(), out);
}

// Walks through the login in the server's order and returns at the first step that fails, so the
// fields filled in show how far it got. With `pages` false it stops after the page count, without
// asking for the list, reading the second-password state or sending the ping.
GameClientSimulator::Login GameClientSimulator::LoginAndList(uint32_t address, uint16_t port,
                                                             uint32_t aid, uint32_t timeout_ms,
                                                             bool pages) {
  Login login;
  int error = 0;
  // Ends the connection of an earlier login, so one client object can log in repeatedly.
  Close();
  socket_ = platform::Socket::Connect(address, port, &error);
  if (socket_ == platform::kInvalidSocket) return login;
  login.connected = true;
  protocol::HEADER_CH_ENTER enter;
  enter.aid = aid;
  // Kept for later: the second-password requests carry the account id, and Arrive presents both
  // values to the zone server.
  aid_ = enter.aid;
  auth_code_ = enter.auth_code;
  const auto enter_bytes = protocol::EncodeFixed(enter);
  platform::Socket::SendAll(socket_, enter_bytes.data(), enter_bytes.size());

  // The account-id prefix, then either a refusal or the slot information.
  const std::vector<uint8_t> prefix = Read(kPrefixSize, timeout_ms);
  if (prefix.size() < kPrefixSize) return login;
  // Two checks are needed, because a refusal is served successfully too but leaves `admitted`
  // false.
  if (!ServeNext(EnterAnswers(), login, timeout_ms) || !login.admitted) return login;
  protocol::HEADER_HC_CHARLIST_PAGES page_count;
  // The slot information alone is not enough. Without a page count the login counts as not
  // admitted.
  login.admitted = ReadPacket(page_count, timeout_ms);
  if (!login.admitted) return login;
  login.page_count = page_count.pages;
  if (!pages) return login;

  // Ask for pages until one holds fewer than three records (an end mark
  // follows a full last page), or the page count is used up.
  const auto next = protocol::EncodeFixed(protocol::HEADER_CH_CHARLIST_NEXT{});
  bool complete = false;
  // With three records a page, four characters give page sizes 3 and 1, and the short page ends
  // the loop. Three characters give 3 and then 0, the end mark. If the requests run out after a
  // full page and no mark comes, `complete` stays false.
  for (uint32_t asked = 0; asked < login.page_count && !complete; ++asked) {
    platform::Socket::SendAll(socket_, next.data(), next.size());
    protocol::HEADER_HC_CHARLIST_PAGE page;
    if (!ReadPacket(page, timeout_ms)) break;
    login.page_sizes.push_back(page.records.size());
    for (const protocol::CharInfoWireBytes& bytes : page.records) {
      login.characters.push_back(FromRecord(bytes.data()));
    }
    complete = page.records.size() < protocol::HEADER_HC_CHARLIST_PAGE::kRecordsPerPage;
    if (complete) break;
    // A full page may be the last one: then an empty page (the end mark)
    // follows at once, before any further request.
    protocol::HEADER_HC_CHARLIST_PAGE mark;
    // Silence for this short wait means that the list goes on, so the loop asks for the next page.
    // The full timeout here would slow down every full page.
    if (ReadPacket(mark, kEndMarkWaitMs)) {
      login.page_sizes.push_back(mark.records.size());
      complete = true;
    }
  }
  // The second-password state follows a complete list.
  seed_ = 0;
  protocol::HEADER_HC_SECOND_PASSWD_STATE state;
  // Read only after a complete list, as otherwise the next packet need not be the state and the
  // call could consume something else or wait in vain.
  if (complete && ReadPacket(state, timeout_ms)) {
    login.second_password_state = state.state;
    login.second_password_seed = state.seed;
    seed_ = state.seed;
  }

  // A ping comes back unchanged.
  protocol::HEADER_CH_PING ping;
  ping.aid = aid;
  const auto ping_bytes = protocol::EncodeFixed(ping);
  platform::Socket::SendAll(socket_, ping_bytes.data(), ping_bytes.size());
  protocol::HEADER_CH_PING echo;
  // The whole packet is compared, so an answer with another account id does not count.
  login.ping_answered = ReadPacket(echo, timeout_ms) && echo == ping;
  return login;
}

// Produces one line for a failed login, or a summary followed by a line for each character. The
// text is built up in a string, because a list can be longer than the buffer, which holds one line
// at a time.
std::string GameClientSimulator::Describe(uint32_t aid, const Login& login) {
  char line[256];
  std::string text;
  if (!login.connected) return "account " + std::to_string(aid) + ": cannot connect\n";
  // The code is the server's only if it sent a refusal. When the login broke off without one, it
  // is the default.
  if (!login.admitted) {
    std::snprintf(line, sizeof line, "account %u: refused, code %d\n", aid, login.refusal_code);
    return line;
  }
  // Only the first four slot counts are printed. The fifth is available in the struct alone.
  std::snprintf(line, sizeof line,
                "account %u: admitted; slots normal %u premium %u bill %u producible %u; %u pages\n",
                aid, login.slots[0], login.slots[1], login.slots[2], login.slots[3], login.page_count);
  text += line;
  text += "  pages received (records each):";
  for (size_t records : login.page_sizes) {
    text += ' ';
    text += std::to_string(records);
  }
  text += "; second password state " + std::to_string(login.second_password_state);
  text += login.ping_answered ? "; ping answered\n" : "; ping NOT answered\n";
  for (const Character& c : login.characters) {
    std::snprintf(line, sizeof line, "  slot %d  %-24s job %-5d map %-15s deletion in %d s\n",
                  c.slot, c.name.c_str(), c.job, c.map.c_str(), c.seconds_left);
    text += line;
  }
  return text;
}

// An empty result means no connection or no readable answer. Otherwise the server's own result
// code is returned, so a refusal is a value too and the caller has to compare it with kDone.
std::optional<int32_t> GameClientSimulator::Rename(uint32_t gid, const std::string& name,
                                                   std::optional<Character>* renamed,
                                                   uint32_t timeout_ms) {
  if (socket_ == platform::kInvalidSocket) return std::nullopt;
  protocol::HEADER_CH_CHANGE_CHARNAME request;
  request.gid = static_cast<int32_t>(gid);
  // A name too long for the field is cut so that the terminating zero still fits.
  std::snprintf(request.new_name, sizeof request.new_name, "%s", name.c_str());
  const auto bytes = protocol::EncodeFixed(request);
  platform::Socket::SendAll(socket_, bytes.data(), bytes.size());
  protocol::HEADER_HC_CHANGE_CHARNAME answer;
  if (!ReadPacket(answer, timeout_ms)) return std::nullopt;
  if (answer.result == protocol::HEADER_HC_CHANGE_CHARNAME::kDone && renamed != nullptr) {
    protocol::HEADER_HC_CHARINFO_UPDATE update;
    // If the update does not arrive, *renamed stays as the caller left it, although the result
    // still reports success.
    if (ReadPacket(update, timeout_ms)) *renamed = FromRecord(update.record.data());
  }
  return answer.result;
}

// As in Rename, an empty result means that there was no answer, while a refusal comes back as its
// code.
std::optional<int32_t> GameClientSimulator::ChangeSlot(int16_t from, int16_t to,
                                                       int16_t slot_count, uint32_t timeout_ms) {
  if (socket_ == platform::kInvalidSocket) return std::nullopt;
  protocol::HEADER_CH_CHANGE_CHARACTER_SLOT request;
  request.from_slot = from;
  request.to_slot = to;
  request.slot_count = slot_count;
  const auto bytes = protocol::EncodeFixed(request);
  platform::Socket::SendAll(socket_, bytes.data(), bytes.size());
  protocol::HEADER_HC_CHANGE_CHARACTER_SLOT answer;
  if (!ReadPacket(answer, timeout_ms)) return std::nullopt;
  if (answer.result == protocol::HEADER_HC_CHANGE_CHARACTER_SLOT::kDone) {
    protocol::HEADER_HC_CHARLIST_PAGES pages;
    // A successful move is followed by a new page count. It is read and dropped, so that it is not
    // mistaken for the answer to the next request.
    ReadPacket(pages, timeout_ms);
  }
  return answer.result;
}

// Returns a Make whose `answer` tells the outcome. `character` is filled only on acceptance and
// `code` only on a refusal.
GameClientSimulator::Make GameClientSimulator::MakeCharacter(uint8_t slot, const std::string& name,
                                                             int32_t job, uint32_t timeout_ms) {
  Make make;
  if (socket_ == platform::kInvalidSocket) return make;
  protocol::HEADER_CH_MAKE_CHAR request;
  std::snprintf(request.name, sizeof request.name, "%s", name.c_str());
  request.slot = slot;
  request.make_choice2 = 1;
  request.job = job;
  const auto bytes = protocol::EncodeFixed(request);
  platform::Socket::SendAll(socket_, bytes.data(), bytes.size());
  // The return value is not needed: if nothing usable comes, `make` simply keeps its initial
  // answer.
  ServeNext(MakeAnswers(), make, timeout_ms);
  return make;
}

std::string GameClientSimulator::DescribeMake(uint32_t aid, const Make& make) {
  char line[256];
  // The two refusals differ in wording because the same number means different things in each.
  switch (make.answer) {
    case Make::Answer::kAccepted:
      std::snprintf(line, sizeof line, "account %u: made %s (character %u) in slot %d, job %d, map %s\n",
                    aid, make.character.name.c_str(), make.character.gid, make.character.slot,
                    make.character.job, make.character.map.c_str());
      break;
    case Make::Answer::kRefused:
      std::snprintf(line, sizeof line, "account %u: making refused, code %d\n", aid, make.code);
      break;
    case Make::Answer::kRefusedEnter:
      std::snprintf(line, sizeof line,
                    "account %u: making refused, second password not passed (code %d)\n", aid,
                    make.code);
      break;
    case Make::Answer::kNone:
      std::snprintf(line, sizeof line, "account %u: making got no answer (connection closed)\n",
                    aid);
      break;
  }
  return line;
}

// Shared by the deletion requests, which differ only in the packet they send. When the page count
// comes first, the first pass sets pages_resent and leaves answer_id at 0, and the second pass
// stores the real answer and ends the loop. Each pass waits with the full timeout. An answer_id
// still at 0 on return means that no answer came.
GameClientSimulator::Deletion GameClientSimulator::SendDeletion(const std::vector<uint8_t>& request,
                                                                uint32_t timeout_ms) {
  Deletion deletion;
  if (socket_ == platform::kInvalidSocket) return deletion;
  platform::Socket::SendAll(socket_, request.data(), request.size());
  // Until the answer, or anything that is not one (the page count may come first).
  while (deletion.answer_id == 0 && ServeNext(DeletionAnswers(), deletion, timeout_ms)) {
  }
  return deletion;
}

GameClientSimulator::Deletion GameClientSimulator::ReserveDeletion(uint32_t gid,
                                                                   uint32_t timeout_ms) {
  protocol::HEADER_CH_DELETE_CHAR3_RESERVED request;
  // Character ids are unsigned in this class and signed in the packet. The cast keeps the same 32
  // bits, and FromRecord casts back.
  request.gid = static_cast<int32_t>(gid);
  return SendDeletion(protocol::EncodePacket(request), timeout_ms);
}

GameClientSimulator::Deletion GameClientSimulator::CancelDeletion(uint32_t gid,
                                                                  uint32_t timeout_ms) {
  protocol::HEADER_CH_DELETE_CHAR3_CANCEL request;
  request.gid = static_cast<int32_t>(gid);
  return SendDeletion(protocol::EncodePacket(request), timeout_ms);
}

GameClientSimulator::Deletion GameClientSimulator::DeleteWithCode(uint32_t gid,
                                                                  const std::string& code,
                                                                  uint32_t timeout_ms) {
  protocol::HEADER_CH_DELETE_CHAR3 request;
  request.gid = static_cast<int32_t>(gid);
  // Stops at the shorter of the two: a longer code is cut to the field, and a shorter one leaves
  // the remaining bytes as the request initialised them.
  for (size_t i = 0; i < request.code.size() && i < code.size(); ++i) {
    request.code[i] = static_cast<uint8_t>(code[i]);
  }
  return SendDeletion(protocol::EncodePacket(request), timeout_ms);
}

// Proves the deletion with a text instead of a code, in a packet of its own. The answers are read
// in the same way.
GameClientSimulator::Deletion GameClientSimulator::DeleteWithText(uint32_t gid,
                                                                  const std::string& text,
                                                                  uint32_t timeout_ms) {
  protocol::HEADER_CH_DELETE_CHAR3_EXT request;
  request.gid = static_cast<int32_t>(gid);
  request.text = text;
  return SendDeletion(protocol::EncodePacket(request), timeout_ms);
}

std::string GameClientSimulator::DescribeDeletion(uint32_t aid, uint32_t gid,
                                                  const Deletion& deletion) {
  char line[256];
  const char* what = "no answer (connection closed)";
  switch (deletion.answer_id) {
    case protocol::HEADER_HC_DELETE_CHAR3_RESERVED::kId: what = "reservation answer"; break;
    case protocol::HEADER_HC_DELETE_CHAR3::kId: what = "deletion answer"; break;
    case protocol::HEADER_HC_DELETE_CHAR3_CANCEL::kId: what = "cancellation answer"; break;
    case protocol::HEADER_HC_REFUSE_ENTER::kId: what = "refused (second password not passed), code"; break;
    default: break;
  }
  // Three layouts: no answer has no number to show, a reservation adds the seconds left, and the
  // others add a note if the list was sent again.
  if (deletion.answer_id == 0) {
    std::snprintf(line, sizeof line, "account %u, character %u: %s\n", aid, gid, what);
  } else if (deletion.answer_id == protocol::HEADER_HC_DELETE_CHAR3_RESERVED::kId) {
    std::snprintf(line, sizeof line, "account %u, character %u: %s %d, deletion in %d s\n", aid,
                  gid, what, deletion.result, deletion.seconds_left);
  } else {
    std::snprintf(line, sizeof line, "account %u, character %u: %s %d%s\n", aid, gid, what,
                  deletion.result, deletion.pages_resent ? " (list reloaded)" : "");
  }
  return line;
}

// A password prompt is answered on the spot, and AnswerPasswordPrompt sends its own request
// through this method again. The two call each other until the server replies with something other
// than a prompt, so callers only see the final outcome. Without a usable reply the selection comes
// back with its initial answer.
GameClientSimulator::Selection GameClientSimulator::SendSelection(
    const std::vector<uint8_t>& request, uint32_t timeout_ms) {
  SelectionReading reading;
  if (socket_ == platform::kInvalidSocket) return reading.selection;
  platform::Socket::SendAll(socket_, request.data(), request.size());
  ServeNext(SelectionAnswers(), reading, timeout_ms);
  if (reading.prompt.has_value()) return AnswerPasswordPrompt(*reading.prompt, timeout_ms);
  return reading.selection;
}

// If the server wants a password set, this client's own is set first and then entered. If it wants
// one entered, only the second step runs. Both steps encipher with the seed of the same prompt.
GameClientSimulator::Selection GameClientSimulator::AnswerPasswordPrompt(
    const protocol::HEADER_HC_CHARACTER_PASSWORD& prompt, uint32_t timeout_ms) {
  using State = protocol::HEADER_HC_CHARACTER_PASSWORD;
  using Request = protocol::HEADER_CH_CHARACTER_PASSWORD;
  const protocol::Crypton cipher(protocol::kDefaultCharacterPasswordKey.data(),
                                 protocol::kDefaultCharacterPasswordKey.size());
  // Prepared in advance for the one early exit, when setting the password fails.
  Selection refused;
  refused.password_asked = true;
  refused.answer = Selection::Answer::kPasswordRefused;
  if (prompt.state == State::kSetPassword) {
    Request set;
    set.request_type = Request::kSet;
    // The empty old password is enciphered with seed 0, unlike the other values here, which use
    // the prompt's seed.
    set.first = protocol::EncipherPasswordValue(cipher, 0, 0);  // no old password
    set.second = protocol::EncipherPasswordValue(cipher, character_password_, prompt.seed);
    const std::vector<uint8_t> bytes = protocol::EncodePacket(set);
    platform::Socket::SendAll(socket_, bytes.data(), bytes.size());
    State answer;
    // No answer and a refusal both end here as a refused password. If no packet came, `code` is
    // just the default state.
    if (!ReadPacket(answer, timeout_ms) || answer.state != State::kPasswordSet) {
      refused.code = answer.state;
      return refused;
    }
  }
  Request enter;
  enter.request_type = Request::kEnter;
  enter.first = protocol::EncipherPasswordValue(cipher, character_password_, prompt.seed);
  enter.second = protocol::EncipherPasswordValue(cipher, 0, prompt.seed);
  // The reply to an entered password is of the same kinds as the reply to a selection, so it is
  // read by the same method.
  Selection selection = SendSelection(protocol::EncodePacket(enter), timeout_ms);
  // Set on the way out, because the inner call knows nothing of the prompt that led to it.
  selection.password_asked = true;
  return selection;
}

GameClientSimulator::Selection GameClientSimulator::Select(uint8_t slot, uint32_t timeout_ms) {
  protocol::HEADER_CH_SELECT_CHAR request;
  request.slot = slot;
  return SendSelection(protocol::EncodePacket(request), timeout_ms);
}

// Follows a selection that was answered with a list of maps. The reply is read as for Select, so
// it may again be an address, a refusal or a prompt.
GameClientSimulator::Selection GameClientSimulator::ChooseAccessibleMap(uint8_t slot,
                                                                        uint8_t index,
                                                                        uint32_t timeout_ms) {
  protocol::PACKET_CH_SELECT_ACCESSIBLE_MAPNAME request;
  request.slot = slot;
  request.index = index;
  return SendSelection(protocol::EncodePacket(request), timeout_ms);
}

// Goes to the zone server named in the selection and leaves this client's own connection
// untouched. It is empty when the selection gave no address. LoginAndList must have run before,
// since the account id and the default code come from there.
std::optional<bool> GameClientSimulator::Arrive(const Selection& selection, uint32_t timeout_ms,
                                                std::optional<uint32_t> auth_code) const {
  if (selection.answer != Selection::Answer::kZoneAddress) return std::nullopt;
  return ZoneServerSimulator::Arrive(selection.zone_address, selection.zone_port, aid_,
                                     static_cast<int32_t>(selection.gid),
                                     auth_code.value_or(auth_code_), timeout_ms);
}

std::string GameClientSimulator::DescribeSelection(uint32_t aid, uint8_t slot,
                                                   const Selection& selection) {
  char line[256];
  std::string text;
  switch (selection.answer) {
    case Selection::Answer::kZoneAddress: {
      const uint32_t a = selection.zone_address;  // network byte order in memory
      // The lowest byte is printed first, so on a little-endian machine 0x04030201 comes out as 1,
      // 2, 3, 4, the order in which the bytes lie in memory.
      std::snprintf(line, sizeof line,
                    "account %u, slot %u: character %u goes to %s on zone server %u.%u.%u.%u:%u\n",
                    aid, slot, selection.gid, selection.map.c_str(), a & 0xFF, (a >> 8) & 0xFF,
                    (a >> 16) & 0xFF, a >> 24, selection.zone_port);
      return line;
    }
    case Selection::Answer::kAccessibleMaps:
      std::snprintf(line, sizeof line,
                    "account %u, slot %u: the zone server cannot take the character; %zu maps "
                    "offered:",
                    aid, slot, selection.maps.size());
      // From here the text grows in a string, as the number of maps is not bounded by the line
      // buffer.
      text = line;
      for (const AccessibleMap& map : selection.maps) {
        text += ' ';
        text += map.name;
        // A zero is left out, so a map with the value 2 shows as its name followed by (2) and one
        // with 0 as its name alone.
        if (map.reachability != 0) {
          text += '(';
          text += std::to_string(map.reachability);
          text += ')';
        }
      }
      return text + "\n";
    case Selection::Answer::kRefusedSelect:
      std::snprintf(line, sizeof line, "account %u, slot %u: selection refused\n", aid, slot);
      return line;
    case Selection::Answer::kPasswordRefused:
      std::snprintf(line, sizeof line,
                    "account %u, slot %u: character password refused (state %d)\n", aid, slot,
                    selection.code);
      return line;
    case Selection::Answer::kRefusedEnter:
      std::snprintf(line, sizeof line,
                    "account %u, slot %u: selection refused, second password not passed (code %d)\n",
                    aid, slot, selection.code);
      return line;
    case Selection::Answer::kNone:
      // Falls through to the line after the switch, which reports that nothing came.
      break;
  }
  std::snprintf(line, sizeof line, "account %u, slot %u: no answer (connection closed)\n", aid,
                slot);
  return line;
}

// Turns a code into key positions under the current seed_, so it must run before the request is
// sent, as sending clears the seed. A code that cannot be encoded gives default positions, and the
// request still goes out.
protocol::KeyPositions GameClientSimulator::KeysFor(const std::string& code) const {
  return protocol::SecondPasswordKeypad::Encode(seed_, code).value_or(protocol::KeyPositions{});
}

// Shared by the second-password requests. It keeps seed_ in step with the server: one request uses
// it up, and the answer or the state that follows supplies the next. The keys in `request` must
// therefore be encoded before the call.
GameClientSimulator::SecondPassword GameClientSimulator::SendSecondPassword(
    const std::vector<uint8_t>& request, uint32_t timeout_ms) {
  SecondPassword answer;
  if (socket_ == platform::kInvalidSocket) return answer;
  platform::Socket::SendAll(socket_, request.data(), request.size());
  // The request spent the seed; the answer may offer the next one.
  seed_ = 0;
  // A fresh result is returned, so the caller sees answer_id 0, and seed_ stays cleared.
  if (!ServeNext(SecondPasswordAnswers(), answer, timeout_ms)) return SecondPassword{};
  seed_ = answer.seed;
  // A code made or changed is followed by the state with a fresh seed.
  const uint16_t id = answer.answer_id;
  // One constant is compared for both answers, so the code relies on making and changing reporting
  // success with the same value.
  const bool followed = (id == protocol::HEADER_HC_MAKE_SECOND_PASSWD::kId ||
                         id == protocol::HEADER_HC_EDIT_SECOND_PASSWD::kId) &&
                        answer.value == protocol::HEADER_HC_MAKE_SECOND_PASSWD::kDone;
  protocol::HEADER_HC_SECOND_PASSWD_STATE state;
  // If the state does not come, state_after keeps its default and seed_ stays the one from the
  // answer itself.
  if (followed && ReadPacket(state, timeout_ms)) {
    answer.state_after = state.state;
    seed_ = state.seed;
  }
  return answer;
}

GameClientSimulator::SecondPassword GameClientSimulator::EnterSecondPassword(
    const std::string& code, uint32_t timeout_ms) {
  return EnterSecondPasswordKeys(KeysFor(code), timeout_ms);
}

// Takes ready key positions and sends them as they are, without using seed_ or checking them.
// EnterSecondPassword is the same request with the encoding done first.
GameClientSimulator::SecondPassword GameClientSimulator::EnterSecondPasswordKeys(
    const protocol::KeyPositions& keys, uint32_t timeout_ms) {
  protocol::HEADER_CH_SECOND_PASSWD_ACK request;
  request.aid = aid_;
  request.keys = keys;
  return SendSecondPassword(protocol::EncodePacket(request), timeout_ms);
}

GameClientSimulator::SecondPassword GameClientSimulator::MakeSecondPassword(
    const std::string& code, uint32_t timeout_ms) {
  protocol::HEADER_CH_MAKE_SECOND_PASSWD request;
  request.aid = aid_;
  request.keys = KeysFor(code);
  return SendSecondPassword(protocol::EncodePacket(request), timeout_ms);
}

GameClientSimulator::SecondPassword GameClientSimulator::ChangeSecondPassword(
    const std::string& current, const std::string& next, uint32_t timeout_ms) {
  protocol::HEADER_CH_EDIT_SECOND_PASSWD request;
  request.aid = aid_;
  // Both codes are encoded with the same seed, which works because nothing is sent between the two
  // calls.
  request.current_keys = KeysFor(current);
  request.new_keys = KeysFor(next);
  return SendSecondPassword(protocol::EncodePacket(request), timeout_ms);
}

GameClientSimulator::SecondPassword GameClientSimulator::DeleteSecondPassword(
    const std::string& code, uint32_t timeout_ms) {
  protocol::HEADER_CH_DELETE_SECOND_PASSWD request;
  request.aid = aid_;
  request.keys = KeysFor(code);
  return SendSecondPassword(protocol::EncodePacket(request), timeout_ms);
}

GameClientSimulator::SecondPassword GameClientSimulator::SwitchOffSecondPassword(
    const std::string& code, uint32_t timeout_ms) {
  protocol::HEADER_CH_NOT_AVAILABLE_SECOND_PASSWD request;
  request.aid = aid_;
  request.keys = KeysFor(code);
  return SendSecondPassword(protocol::EncodePacket(request), timeout_ms);
}

// Carries no code, so the request does not depend on seed_. SendSecondPassword still replaces the
// seed afterwards, as for the others.
GameClientSimulator::SecondPassword GameClientSimulator::SwitchOnSecondPassword(
    uint32_t timeout_ms) {
  protocol::HEADER_CH_AVAILABLE_SECOND_PASSWD request;
  request.aid = aid_;
  return SendSecondPassword(protocol::EncodePacket(request), timeout_ms);
}

// Does whatever the state from the login calls for, so that the client can go on to its
// characters. Call it before any other second-password request, because the state in `login` is a
// snapshot and the seed belongs to it. True means that the step succeeded or none was needed.
bool GameClientSimulator::PassSecondPassword(const Login& login, const std::string& code,
                                             uint32_t timeout_ms) {
  using State = protocol::HEADER_HC_SECOND_PASSWD_STATE;
  switch (login.second_password_state) {
    case State::kPassed:
    case State::kNotUsed:
      return true;
    case State::kStatus1:
      return EnterSecondPassword(code, timeout_ms).value == State::kPassed;
    case State::kStatus0:
      // In this state the given code is made the account's code, and success there counts as
      // passed.
      return MakeSecondPassword(code, timeout_ms).value ==
             protocol::HEADER_HC_MAKE_SECOND_PASSWD::kDone;
    case State::kStatus2:
      // The same code is sent as the current and the new one, so the change goes through and the
      // caller's code stays valid.
      return ChangeSecondPassword(code, code, timeout_ms).value ==
             protocol::HEADER_HC_EDIT_SECOND_PASSWD::kDone;
    // Any other state, including one that was never received, cannot be passed from here.
    default:
      return false;
  }
}

// A client without a connection counts as closed. Data that still arrives is thrown away and the
// wait starts again, so the timeout limits the silence, not the total time. socket_ itself stays
// open until Close.
bool GameClientSimulator::WaitForClose(uint32_t timeout_ms) {
  if (socket_ == platform::kInvalidSocket) return true;
  uint8_t bytes[256];
  for (;;) {
    const long n = platform::Socket::Receive(socket_, bytes, sizeof bytes, timeout_ms);
    if (n == 0 || n == -1) return true;  // closed, or reset by the server
    if (n == platform::Socket::kReceiveTimedOut) return false;
  }
}

std::string GameClientSimulator::DescribeSecondPassword(uint32_t aid, const char* step,
                                                        const SecondPassword& answer) {
  char line[256];
  const char* what = "no answer (connection closed)";
  switch (answer.answer_id) {
    case protocol::HEADER_HC_SECOND_PASSWD_STATE::kId: what = "state"; break;
    case protocol::HEADER_HC_REFUSE_ENTER::kId: what = "refused, code"; break;
    case 0: break;
    // The remaining answers all carry a plain result, so one word serves for them.
    default: what = "result"; break;
  }
  if (answer.answer_id == 0) {
    std::snprintf(line, sizeof line, "account %u, second password %s: %s\n", aid, step, what);
  } else if (answer.state_after >= 0) {
    std::snprintf(line, sizeof line, "account %u, second password %s: %s %d, then state %d\n", aid,
                  step, what, answer.value, answer.state_after);
  } else {
    std::snprintf(line, sizeof line, "account %u, second password %s: %s %d\n", aid, step, what,
                  answer.value);
  }
  return line;
}
