/*
 * Plays one game client over a single blocking connection: it logs in, lists characters, then
 * sends further requests one at a time and turns each answer into a small result struct.
 * LoginAndList comes first, since it opens socket_ and stores the account id, authentication code
 * and keypad seed that later requests use. Requests share one pattern: encode a packet, send it,
 * read the 16-bit id, then let ReadPacket fetch the rest of the type that id names. Answers are
 * matched to requests purely by their order in the stream, so a packet left unread would be taken
 * for the answer to the next request. The Describe functions only format results as text.
 */
#include "tools/peersim/GameClientSimulator.h"

#include <cstdio>
#include <tuple>
#include <utility>

#include "db/CHARINFO_WIRE.h"
#include "protocol/CharacterPasswordCipher.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/ClientDeletePackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientMakePackets.h"
#include "protocol/ClientSelectPackets.h"
#include "protocol/Packet.h"
#include "protocol/SecondPasswordKeypad.h"
#include "tools/peersim/ZoneServerSimulator.h"

namespace {

// Every packet starts with its 16-bit id.
constexpr size_t kIdSize = sizeof(uint16_t);
// Taken from the array type that AccountIdPrefix returns, so the size follows the encoder. The
// call stands inside decltype and is never executed.
constexpr size_t kPrefixSize = std::tuple_size_v<decltype(protocol::AccountIdPrefix(0))>;
// How long a full page waits for the end mark that may follow it.
constexpr uint32_t kEndMarkWaitMs = 300;

// The page packets carry records as raw byte arrays that are handed to CHARINFO_WIRE::FromBytes by
// pointer alone, without a size, so the two layouts have to agree at compile time.
static_assert(protocol::kCharInfoWireSize == CHARINFO_WIRE::kSize,
              "pages carry the records CHARINFO_WIRE lays out");

}  // namespace

// Resetting the handle matters as much as closing it: the request methods test socket_ against
// kInvalidSocket to decide whether there is a connection to use.
void GameClientSimulator::Close() {
  platform::Socket::Close(socket_);
  socket_ = platform::kInvalidSocket;
}

// Closes the connection even when the send fails, so the result is kept before Close() runs.
// Without a connection nothing is sent and the result is false.
bool GameClientSimulator::SendAndClose(const std::vector<uint8_t>& bytes) {
  if (socket_ == platform::kInvalidSocket) return false;
  const bool sent = platform::Socket::SendAll(socket_, bytes.data(), bytes.size());
  Close();
  return sent;
}

// Collects up to `count` bytes across as many receives as it takes, since a stream may deliver a
// packet in pieces. A timeout, a close or an error ends the loop, and the caller recognises that
// by a result shorter than `count`. The timeout applies to each receive, not to the whole read, so
// data arriving in small pieces can keep the call going for longer than timeout_ms.
std::vector<uint8_t> GameClientSimulator::Read(size_t count, uint32_t timeout_ms) {
  std::vector<uint8_t> bytes(count);
  size_t got = 0;
  while (got < count) {
    // Each receive asks only for what is still missing, so bytes of the following packet stay in
    // the socket for the next read.
    const long n = platform::Socket::Receive(socket_, bytes.data() + got, count - got, timeout_ms);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // Drops the zero-filled tail, leaving only bytes that really arrived.
  bytes.resize(got);
  return bytes;
}

// Completes and decodes one packet of type P. `bytes` holds what the caller has already taken from
// the stream: the two id bytes when it had to look at the id first, or nothing when the packet
// type is known in advance. Returns false when the length field cannot be read or the decoding
// fails.
template <class P>
bool GameClientSimulator::ReadPacket(std::vector<uint8_t> bytes, P& out, uint32_t timeout_ms) {
  // Tops the buffer up to a total length rather than reading a fixed amount, so the same code
  // serves both an empty start and one with the id already read. With 2 bytes in hand and a
  // 10-byte packet it reads 8 more.
  const auto read_up_to = [&](size_t length) {
    if (bytes.size() >= length) return;
    const std::vector<uint8_t> more = Read(length - bytes.size(), timeout_ms);
    bytes.insert(bytes.end(), more.begin(), more.end());
  };
  size_t length = 0;
  // A variable packet announces its total length right after its id, so the header has to be read
  // before the size of the rest is known. A fixed packet takes its size from the type.
  if constexpr (protocol::VariablePacket<P>) {
    read_up_to(protocol::kVariableHeaderSize);
    protocol::PacketReader header(bytes.data(), bytes.size());
    header.Skip(kIdSize);
    // This length counts the header too, which is why it can be passed to read_up_to as a total.
    length = header.U16();
    if (!header.Ok()) return false;
  } else {
    length = P::kLength;
  }
  read_up_to(length);
  return protocol::DecodePacket(bytes.data(), bytes.size(), out);
}

// Runs the login in the order the server sends its parts: prefix, refusal or slot information,
// page count, pages, second-password state, and finally a ping. Each early return hands back what
// was learned so far, so `connected` without `admitted` means a refusal or a missing answer. With
// `pages` false it stops after the page count and leaves the connection open.
GameClientSimulator::Login GameClientSimulator::LoginAndList(uint32_t address, uint16_t port,
                                                             uint32_t aid, uint32_t timeout_ms,
                                                             bool pages) {
  Login login;
  int error = 0;
  // A simulator can be reused for another login; the previous connection has to go before socket_
  // is overwritten, or its handle would be lost.
  Close();
  socket_ = platform::Socket::Connect(address, port, &error);
  if (socket_ == platform::kInvalidSocket) return login;
  login.connected = true;
  protocol::HEADER_CH_ENTER enter;
  enter.aid = aid;
  // Kept beyond this call: the second-password requests send aid_, and Arrive presents both values
  // to the zone server.
  aid_ = enter.aid;
  auth_code_ = enter.auth_code;
  const auto enter_bytes = protocol::EncodeFixed(enter);
  // The result of the send is not looked at; a broken connection shows up as a short read just
  // below.
  platform::Socket::SendAll(socket_, enter_bytes.data(), enter_bytes.size());

  // The account-id prefix, then either a refusal or the slot information.
  const std::vector<uint8_t> prefix = Read(kPrefixSize, timeout_ms);
  std::vector<uint8_t> head = Read(kIdSize, timeout_ms);
  if (prefix.size() < kPrefixSize || head.size() < kIdSize) return login;
  // Looks at the id without using up `head`, because ReadPacket needs those two bytes as the start
  // of the packet.
  const uint16_t id = protocol::PacketReader(head.data(), head.size()).U16();
  // Serves both refusal packets, which share a `code` field. The code is stored only when the
  // whole packet was read; otherwise refusal_code keeps its initial value.
  const auto refused = [&](auto refusal) {
    if (ReadPacket(std::move(head), refusal, timeout_ms)) login.refusal_code = refusal.code;
    return login;
  };
  if (id == protocol::HEADER_HC_REFUSE_ENTER::kId) return refused(protocol::HEADER_HC_REFUSE_ENTER{});
  if (id == protocol::HEADER_HC_REFUSE_NOTICE::kId) {
    return refused(protocol::HEADER_HC_REFUSE_NOTICE{});
  }
  protocol::HEADER_HC_SLOT_INFO slots;
  protocol::HEADER_HC_CHARLIST_PAGES page_count;
  // The slot packet continues from the id already read, while the page count starts from an empty
  // buffer. `||` keeps the second read from starting when the first one failed.
  if (!ReadPacket(std::move(head), slots, timeout_ms) || !ReadPacket({}, page_count, timeout_ms)) {
    return login;
  }
  login.slots[0] = slots.normal_slots;
  login.slots[1] = slots.premium_slots;
  login.slots[2] = slots.bill_slots;
  login.slots[3] = slots.producible_slots;
  login.slots[4] = slots.normal_slots_again;
  // Set only once both packets were read, so an admitted login has valid slots and a valid page
  // count.
  login.admitted = true;
  login.page_count = page_count.pages;
  if (!pages) return login;

  // Ask for pages until one holds fewer than three records (an end mark
  // follows a full last page), or the page count is used up.
  const auto next = protocol::EncodeFixed(protocol::HEADER_CH_CHARLIST_NEXT{});
  // True only when the end of the list was seen, through a short page or an end mark. A timeout or
  // a used-up page count leaves it false, and then no second-password state is expected.
  bool complete = false;
  // One request per page, at most page_count of them. With three records to a page, four
  // characters arrive as a page of 3, no end mark, then a page of 1 that ends the loop. Three
  // characters arrive as a page of 3 followed by the end mark, and page_sizes becomes 3, 0. A page
  // count of 0 asks for nothing.
  for (uint32_t asked = 0; asked < login.page_count && !complete; ++asked) {
    platform::Socket::SendAll(socket_, next.data(), next.size());
    protocol::HEADER_HC_CHARLIST_PAGE page;
    if (!ReadPacket({}, page, timeout_ms)) break;
    login.page_sizes.push_back(page.records.size());
    for (const protocol::CharInfoWireBytes& bytes : page.records) {
      const CHARINFO_WIRE record = CHARINFO_WIRE::FromBytes(bytes.data());
      login.characters.push_back(Character{static_cast<uint32_t>(record.GID()), record.name(),
                                           record.job(), record.slot(), record.lastMap(),
                                           record.deleteSecondsLeft()});
    }
    complete = page.records.size() < protocol::HEADER_HC_CHARLIST_PAGE::kRecordsPerPage;
    if (complete) break;
    // A full page may be the last one: then an empty page (the end mark)
    // follows at once, before any further request.
    protocol::HEADER_HC_CHARLIST_PAGE mark;
    // Uses the short wait instead of timeout_ms, since silence is the normal case here: it means
    // that more pages remain. A wait that ends before any byte arrives takes nothing from the
    // stream, so the next request can go out as usual.
    if (ReadPacket({}, mark, kEndMarkWaitMs)) {
      login.page_sizes.push_back(mark.records.size());
      complete = true;
    }
  }
  // The second-password state follows a complete list.
  seed_ = 0;
  // The seed was cleared just above, so one from an earlier login cannot be used on this
  // connection if the state does not arrive.
  protocol::HEADER_HC_SECOND_PASSWD_STATE state;
  // When it was read, the seed goes both into the result for the caller and into seed_, from which
  // KeysFor encodes the next code.
  if (complete && ReadPacket({}, state, timeout_ms)) {
    login.second_password_state = state.state;
    login.second_password_seed = state.seed;
    seed_ = state.seed;
  }

  // A ping comes back unchanged.
  protocol::HEADER_CH_PING ping;
  // The ping is sent even after an incomplete list. Since the next packet in the stream is taken
  // as its echo, anything else still waiting there makes ping_answered false.
  ping.aid = aid;
  const auto ping_bytes = protocol::EncodeFixed(ping);
  platform::Socket::SendAll(socket_, ping_bytes.data(), ping_bytes.size());
  protocol::HEADER_CH_PING echo;
  // The whole packet has to match, not just its id: an echo with another account id does not count
  // as answered.
  login.ping_answered = ReadPacket({}, echo, timeout_ms) && echo == ping;
  return login;
}

// Gives one line for a failed login, and otherwise a summary followed by one line per character.
// The text grows in a string because the number of characters is not bounded, while `line` holds
// one formatted row at a time and snprintf cuts off what does not fit.
std::string GameClientSimulator::Describe(uint32_t aid, const Login& login) {
  char line[256];
  std::string text;
  if (!login.connected) return "account " + std::to_string(aid) + ": cannot connect\n";
  if (!login.admitted) {
    std::snprintf(line, sizeof line, "account %u: refused, code %d\n", aid, login.refusal_code);
    return line;
  }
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

// Returns the server's result code, or nullopt when there is no connection or no readable answer.
// `renamed` is filled only when the result is kDone and the record that follows could be read, so
// a caller can have kDone and still find `renamed` unchanged.
std::optional<int32_t> GameClientSimulator::Rename(uint32_t gid, const std::string& name,
                                                   std::optional<Character>* renamed,
                                                   uint32_t timeout_ms) {
  if (socket_ == platform::kInvalidSocket) return std::nullopt;
  protocol::HEADER_CH_CHANGE_CHARNAME request;
  request.gid = static_cast<int32_t>(gid);
  // Cuts a name that is too long to the field size less one and always ends it with a zero. The
  // "%s" keeps a percent sign in the name from being taken as a format.
  std::snprintf(request.new_name, sizeof request.new_name, "%s", name.c_str());
  const auto bytes = protocol::EncodeFixed(request);
  platform::Socket::SendAll(socket_, bytes.data(), bytes.size());
  protocol::HEADER_HC_CHANGE_CHARNAME answer;
  // When the read of the id comes up short, ReadPacket receives what there is and tries to read
  // the remainder, so a slow answer can take more than one timeout.
  if (!ReadPacket(Read(kIdSize, timeout_ms), answer, timeout_ms)) return std::nullopt;
  if (answer.result == protocol::HEADER_HC_CHANGE_CHARNAME::kDone && renamed != nullptr) {
    protocol::HEADER_HC_CHARINFO_UPDATE update;
    if (ReadPacket(Read(kIdSize, timeout_ms), update, timeout_ms)) {
      const CHARINFO_WIRE record = CHARINFO_WIRE::FromBytes(update.record.data());
      *renamed = Character{static_cast<uint32_t>(record.GID()), record.name(), record.job(),
                           record.slot(), record.lastMap(), record.deleteSecondsLeft()};
    }
  }
  return answer.result;
}

// Returns the server's result code, or nullopt when there is no connection or no readable answer.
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
  if (!ReadPacket(Read(kIdSize, timeout_ms), answer, timeout_ms)) return std::nullopt;
  // A successful move is followed by a page count. It is read only to take it out of the stream,
  // so that the next request finds its own answer first; the result stands whether or not it
  // arrives.
  if (answer.result == protocol::HEADER_HC_CHANGE_CHARACTER_SLOT::kDone) {
    protocol::HEADER_HC_CHARLIST_PAGES pages;
    ReadPacket(Read(kIdSize, timeout_ms), pages, timeout_ms);
  }
  return answer.result;
}

// Sends one creation request and sorts the answer by id into accepted, refused, or refused because
// of the second password. `answer` is set only after the packet was read in full, so a timeout, a
// broken packet or any other id all come back with the initial answer.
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

  std::vector<uint8_t> head = Read(kIdSize, timeout_ms);
  if (head.size() < kIdSize) return make;
  const uint16_t id = protocol::PacketReader(head.data(), head.size()).U16();
  if (id == protocol::HEADER_HC_ACCEPT_MAKECHAR::kId) {
    protocol::HEADER_HC_ACCEPT_MAKECHAR accept;
    if (!ReadPacket(std::move(head), accept, timeout_ms)) return make;
    const CHARINFO_WIRE record = CHARINFO_WIRE::FromBytes(accept.record.data());
    make.answer = Make::Answer::kAccepted;
    make.character = Character{static_cast<uint32_t>(record.GID()), record.name(), record.job(),
                               record.slot(), record.lastMap(), record.deleteSecondsLeft()};
  } else if (id == protocol::HEADER_HC_REFUSE_MAKECHAR::kId) {
    protocol::HEADER_HC_REFUSE_MAKECHAR refusal;
    if (!ReadPacket(std::move(head), refusal, timeout_ms)) return make;
    make.answer = Make::Answer::kRefused;
    make.code = refusal.code;
  } else if (id == protocol::HEADER_HC_REFUSE_ENTER::kId) {
    protocol::HEADER_HC_REFUSE_ENTER refusal;
    if (!ReadPacket(std::move(head), refusal, timeout_ms)) return make;
    make.answer = Make::Answer::kRefusedEnter;
    make.code = refusal.code;
  }
  return make;
}

std::string GameClientSimulator::DescribeMake(uint32_t aid, const Make& make) {
  char line[256];
  // `line` holds nothing before the switch, so each answer has to format it; a new Answer value
  // needs its own case here.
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

// Shared by the reserve, cancel and delete requests. The answer's id decides which field supplies
// `result`, so read `result` together with answer_id: the same number means different things in
// different packets. An answer_id of 0 means that no usable answer came.
GameClientSimulator::Deletion GameClientSimulator::SendDeletion(const std::vector<uint8_t>& request,
                                                                uint32_t timeout_ms) {
  Deletion deletion;
  if (socket_ == platform::kInvalidSocket) return deletion;
  platform::Socket::SendAll(socket_, request.data(), request.size());
  // Loops because a page count may precede the answer. For a deletion that reloads the list, the
  // first pass sets pages_resent and continues, and the second reads the answer. Each pass waits
  // up to the full timeout again.
  for (;;) {
    std::vector<uint8_t> head = Read(kIdSize, timeout_ms);
    if (head.size() < kIdSize) return deletion;
    const uint16_t id = protocol::PacketReader(head.data(), head.size()).U16();
    if (id == protocol::HEADER_HC_CHARLIST_PAGES::kId) {
      // A deletion reloads the list: the page count comes before the answer.
      protocol::HEADER_HC_CHARLIST_PAGES pages;
      if (!ReadPacket(std::move(head), pages, timeout_ms)) return deletion;
      deletion.pages_resent = true;
      continue;
    }
    if (id == protocol::HEADER_HC_DELETE_CHAR3_RESERVED::kId) {
      protocol::HEADER_HC_DELETE_CHAR3_RESERVED answer;
      if (!ReadPacket(std::move(head), answer, timeout_ms)) return deletion;
      deletion.result = answer.result;
      deletion.seconds_left = answer.seconds_until_deletion;
    } else if (id == protocol::HEADER_HC_DELETE_CHAR3::kId) {
      protocol::HEADER_HC_DELETE_CHAR3 answer;
      if (!ReadPacket(std::move(head), answer, timeout_ms)) return deletion;
      deletion.result = answer.result;
    } else if (id == protocol::HEADER_HC_DELETE_CHAR3_CANCEL::kId) {
      protocol::HEADER_HC_DELETE_CHAR3_CANCEL answer;
      if (!ReadPacket(std::move(head), answer, timeout_ms)) return deletion;
      deletion.result = answer.result;
    } else if (id == protocol::HEADER_HC_REFUSE_ENTER::kId) {
      protocol::HEADER_HC_REFUSE_ENTER refusal;
      if (!ReadPacket(std::move(head), refusal, timeout_ms)) return deletion;
      deletion.result = refusal.code;
    } else {
      return deletion;  // not an answer to a deletion
    }
    // Reached only after a packet was read completely, so a failed read keeps answer_id at its
    // initial value, though pages_resent may already be set.
    deletion.answer_id = id;
    return deletion;
  }
}

GameClientSimulator::Deletion GameClientSimulator::ReserveDeletion(uint32_t gid,
                                                                   uint32_t timeout_ms) {
  protocol::HEADER_CH_DELETE_CHAR3_RESERVED request;
  request.gid = static_cast<int32_t>(gid);
  return SendDeletion(protocol::EncodePacket(request), timeout_ms);
}

GameClientSimulator::Deletion GameClientSimulator::CancelDeletion(uint32_t gid,
                                                                  uint32_t timeout_ms) {
  protocol::HEADER_CH_DELETE_CHAR3_CANCEL request;
  request.gid = static_cast<int32_t>(gid);
  return SendDeletion(protocol::EncodePacket(request), timeout_ms);
}

// Proves the deletion with a code of fixed width. The loop stops at the shorter of the two sizes:
// extra characters are dropped, and a short code leaves the remaining bytes of the field as the
// packet initialised them.
GameClientSimulator::Deletion GameClientSimulator::DeleteWithCode(uint32_t gid,
                                                                  const std::string& code,
                                                                  uint32_t timeout_ms) {
  protocol::HEADER_CH_DELETE_CHAR3 request;
  request.gid = static_cast<int32_t>(gid);
  for (size_t i = 0; i < request.code.size() && i < code.size(); ++i) {
    request.code[i] = static_cast<uint8_t>(code[i]);
  }
  return SendDeletion(protocol::EncodePacket(request), timeout_ms);
}

// Proves the deletion with a text instead of a code. This uses a different request packet, but the
// answer goes through the same SendDeletion.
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
  // Three forms: no answer has no number to show, a reservation adds the seconds until the
  // deletion, and the others show their code and whether the list was reloaded.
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

// Sends a selection request and sorts the answer by id. Selecting a slot, choosing a map and
// entering the character password all come through here, because the server may answer each with a
// zone address, a map list, a refusal or a password state. `answer` keeps its initial value when
// nothing usable was read.
GameClientSimulator::Selection GameClientSimulator::SendSelection(
    const std::vector<uint8_t>& request, uint32_t timeout_ms) {
  Selection selection;
  if (socket_ == platform::kInvalidSocket) return selection;
  platform::Socket::SendAll(socket_, request.data(), request.size());
  std::vector<uint8_t> head = Read(kIdSize, timeout_ms);
  if (head.size() < kIdSize) return selection;
  const uint16_t id = protocol::PacketReader(head.data(), head.size()).U16();
  if (id == protocol::HEADER_HC_ZONE_ADDRESS::kId) {
    protocol::HEADER_HC_ZONE_ADDRESS address;
    if (!ReadPacket(std::move(head), address, timeout_ms)) return selection;
    selection.answer = Selection::Answer::kZoneAddress;
    selection.gid = static_cast<uint32_t>(address.gid);
    selection.map = address.map_name;
    selection.zone_address = address.zone_address;
    selection.zone_port = address.zone_port;
  } else if (id == protocol::HEADER_HC_ACCESSIBLE_MAPNAME::kId) {
    protocol::HEADER_HC_ACCESSIBLE_MAPNAME list;
    if (!ReadPacket(std::move(head), list, timeout_ms)) return selection;
    selection.answer = Selection::Answer::kAccessibleMaps;
    for (const protocol::AccessibleMapEntry& entry : list.entries) {
      // A name of 16 characters fills its field without a terminator.
      const char* end = entry.map_name;
      while (end < entry.map_name + sizeof entry.map_name && *end != '\0') ++end;
      // The string is built from the two pointers rather than from a C string, so a name filling
      // its field is not read past its end.
      selection.maps.push_back({entry.reachability, std::string(entry.map_name, end)});
    }
  } else if (id == protocol::HEADER_HC_REFUSE_SELECTCHAR::kId) {
    protocol::HEADER_HC_REFUSE_SELECTCHAR refusal;
    if (!ReadPacket(std::move(head), refusal, timeout_ms)) return selection;
    selection.answer = Selection::Answer::kRefusedSelect;
    selection.code = refusal.code;
  } else if (id == protocol::HEADER_HC_REFUSE_ENTER::kId) {
    protocol::HEADER_HC_REFUSE_ENTER refusal;
    if (!ReadPacket(std::move(head), refusal, timeout_ms)) return selection;
    selection.answer = Selection::Answer::kRefusedEnter;
    selection.code = refusal.code;
  } else if (id == protocol::HEADER_HC_CHARACTER_PASSWORD::kId) {
    protocol::HEADER_HC_CHARACTER_PASSWORD state;
    if (!ReadPacket(std::move(head), state, timeout_ms)) return selection;
    // Only these two states ask for something and lead to another exchange. The others are the
    // outcome of a password already sent, and are reported as a refusal with the state as its
    // code.
    if (state.state == protocol::HEADER_HC_CHARACTER_PASSWORD::kEnterPassword ||
        state.state == protocol::HEADER_HC_CHARACTER_PASSWORD::kSetPassword) {
      return AnswerPasswordPrompt(state, timeout_ms);
    }
    selection.answer = Selection::Answer::kPasswordRefused;
    selection.code = state.state;
  }
  return selection;
}

// Answers a password prompt with character_password_, first setting it when the server asks for a
// new one, then entering it. The enter request goes out through SendSelection, so its answer
// becomes the answer to the original selection, and the caller of Select sees a single call.
GameClientSimulator::Selection GameClientSimulator::AnswerPasswordPrompt(
    const protocol::HEADER_HC_CHARACTER_PASSWORD& prompt, uint32_t timeout_ms) {
  using State = protocol::HEADER_HC_CHARACTER_PASSWORD;
  using Request = protocol::HEADER_CH_CHARACTER_PASSWORD;
  const protocol::Crypton cipher(protocol::kDefaultCharacterPasswordKey.data(),
                                 protocol::kDefaultCharacterPasswordKey.size());
  // Prepared in advance for the one early exit, where setting the password fails.
  Selection refused;
  refused.password_asked = true;
  refused.answer = Selection::Answer::kPasswordRefused;
  if (prompt.state == State::kSetPassword) {
    Request set;
    set.request_type = Request::kSet;
    // The missing old password is sent as value 0 enciphered with seed 0, unlike the new password,
    // which uses the seed from the prompt.
    set.first = protocol::EncipherPasswordValue(cipher, 0, 0);  // no old password
    set.second = protocol::EncipherPasswordValue(cipher, character_password_, prompt.seed);
    const std::vector<uint8_t> bytes = protocol::EncodePacket(set);
    platform::Socket::SendAll(socket_, bytes.data(), bytes.size());
    State answer;
    // Anything but kPasswordSet ends the selection here, because entering a password that was not
    // stored would be pointless. When no answer was read, the code is the state that the packet
    // object started with.
    if (!ReadPacket(Read(kIdSize, timeout_ms), answer, timeout_ms) ||
        answer.state != State::kPasswordSet) {
      refused.code = answer.state;
      return refused;
    }
  }
  // Reached both after setting a password and directly for an enter prompt. Both ways use the
  // prompt's seed, also when a set request has already used it.
  Request enter;
  enter.request_type = Request::kEnter;
  enter.first = protocol::EncipherPasswordValue(cipher, character_password_, prompt.seed);
  enter.second = protocol::EncipherPasswordValue(cipher, 0, prompt.seed);
  Selection selection = SendSelection(protocol::EncodePacket(enter), timeout_ms);
  // Set after the call, because SendSelection returns a fresh Selection that knows nothing of the
  // prompt that led to it.
  selection.password_asked = true;
  return selection;
}

GameClientSimulator::Selection GameClientSimulator::Select(uint8_t slot, uint32_t timeout_ms) {
  protocol::HEADER_CH_SELECT_CHAR request;
  request.slot = slot;
  return SendSelection(protocol::EncodePacket(request), timeout_ms);
}

// The follow-up to a kAccessibleMaps answer: names the slot again and the chosen map by index, and
// can itself end in any of the selection answers.
GameClientSimulator::Selection GameClientSimulator::ChooseAccessibleMap(uint8_t slot,
                                                                        uint8_t index,
                                                                        uint32_t timeout_ms) {
  protocol::PACKET_CH_SELECT_ACCESSIBLE_MAPNAME request;
  request.slot = slot;
  request.index = index;
  return SendSelection(protocol::EncodePacket(request), timeout_ms);
}

// Presents the selected character to the zone server named in the selection. Gives nullopt when
// the selection holds no zone address, as there is nowhere to arrive. The authentication code is
// the one from LoginAndList unless the caller passes another, which allows an arrival with a code
// that differs from the login's.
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
      text = line;
      // Appended to a string, since a list of maps may outgrow `line`. A reachability other than 0
      // is shown in brackets after the name, for example "name(2)".
      for (const AccessibleMap& map : selection.maps) {
        text += " " + map.name + (map.reachability == 0 ? "" : "(" + std::to_string(map.reachability) + ")");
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
      break;
  }
  std::snprintf(line, sizeof line, "account %u, slot %u: no answer (connection closed)\n", aid,
                slot);
  return line;
}

// Turns a code into key positions on the keypad that seed_ describes, so the result is only good
// for the seed the server offered last. A code that cannot be encoded gives default positions, and
// the request is still sent with them, leaving the verdict to the server.
protocol::KeyPositions GameClientSimulator::KeysFor(const std::string& code) const {
  return protocol::SecondPasswordKeypad::Encode(seed_, code).value_or(protocol::KeyPositions{});
}

// Sends one second-password request and reads its answer, keeping seed_ in step with the server.
// Callers have to encode their keys before calling, because the seed is cleared as soon as the
// request is out. Without a connection it returns before that, and the seed is kept.
GameClientSimulator::SecondPassword GameClientSimulator::SendSecondPassword(
    const std::vector<uint8_t>& request, uint32_t timeout_ms) {
  SecondPassword answer;
  if (socket_ == platform::kInvalidSocket) return answer;
  platform::Socket::SendAll(socket_, request.data(), request.size());
  // The request spent the seed; the answer may offer the next one.
  seed_ = 0;
  std::vector<uint8_t> head = Read(kIdSize, timeout_ms);
  if (head.size() < kIdSize) return answer;
  const uint16_t id = protocol::PacketReader(head.data(), head.size()).U16();
  // Serves the four answers that carry both a result and a new seed. The seed is stored in the
  // answer for the caller and in seed_ for the next KeysFor.
  const auto seed_answer = [&](auto packet) {
    if (!ReadPacket(std::move(head), packet, timeout_ms)) return false;
    answer.value = packet.result;
    answer.seed = seed_ = packet.seed;
    return true;
  };
  bool read = false;
  switch (id) {
    case protocol::HEADER_HC_SECOND_PASSWD_STATE::kId: {
      protocol::HEADER_HC_SECOND_PASSWD_STATE state;
      read = ReadPacket(std::move(head), state, timeout_ms);
      answer.value = state.state;
      answer.seed = seed_ = state.seed;
      break;
    }
    case protocol::HEADER_HC_MAKE_SECOND_PASSWD::kId:
      read = seed_answer(protocol::HEADER_HC_MAKE_SECOND_PASSWD{});
      break;
    case protocol::HEADER_HC_DELETE_SECOND_PASSWD::kId:
      read = seed_answer(protocol::HEADER_HC_DELETE_SECOND_PASSWD{});
      break;
    case protocol::HEADER_HC_EDIT_SECOND_PASSWD::kId:
      read = seed_answer(protocol::HEADER_HC_EDIT_SECOND_PASSWD{});
      break;
    case protocol::HEADER_HC_NOT_AVAILABLE_SECOND_PASSWD::kId:
      read = seed_answer(protocol::HEADER_HC_NOT_AVAILABLE_SECOND_PASSWD{});
      break;
    // This answer and the refusal below carry no seed, so seed_ stays 0 after them.
    case protocol::HEADER_HC_AVAILABLE_SECOND_PASSWD::kId: {
      protocol::HEADER_HC_AVAILABLE_SECOND_PASSWD available;
      read = ReadPacket(std::move(head), available, timeout_ms);
      answer.value = available.result;
      break;
    }
    case protocol::HEADER_HC_REFUSE_ENTER::kId: {
      protocol::HEADER_HC_REFUSE_ENTER refusal;
      read = ReadPacket(std::move(head), refusal, timeout_ms);
      answer.value = refusal.code;
      break;
    }
    default:
      break;
  }
  // Returns an empty answer rather than a partly filled one, so an answer_id of 0 reliably means
  // that nothing usable was read. Unknown ids end here too.
  if (!read) return SecondPassword{};
  answer.answer_id = id;
  // A code made or changed is followed by the state with a fresh seed.
  const bool followed = (id == protocol::HEADER_HC_MAKE_SECOND_PASSWD::kId ||
                         id == protocol::HEADER_HC_EDIT_SECOND_PASSWD::kId) &&
                        answer.value == protocol::HEADER_HC_MAKE_SECOND_PASSWD::kDone;
  protocol::HEADER_HC_SECOND_PASSWD_STATE state;
  // Reading the state here also keeps it out of the way of the next request. Its seed replaces the
  // one from the answer in seed_, while answer.seed keeps the earlier one.
  if (followed && ReadPacket({}, state, timeout_ms)) {
    answer.state_after = state.state;
    seed_ = state.seed;
  }
  return answer;
}

GameClientSimulator::SecondPassword GameClientSimulator::EnterSecondPassword(
    const std::string& code, uint32_t timeout_ms) {
  return EnterSecondPasswordKeys(KeysFor(code), timeout_ms);
}

// Takes key positions as they are, without the keypad encoding, so a caller can send positions
// that match no code.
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

// Both codes are encoded with the same seed, which works because the request is complete before
// SendSecondPassword clears it.
GameClientSimulator::SecondPassword GameClientSimulator::ChangeSecondPassword(
    const std::string& current, const std::string& next, uint32_t timeout_ms) {
  protocol::HEADER_CH_EDIT_SECOND_PASSWD request;
  request.aid = aid_;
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

// The one second-password request without a code, so it does not depend on seed_ at all.
GameClientSimulator::SecondPassword GameClientSimulator::SwitchOnSecondPassword(
    uint32_t timeout_ms) {
  protocol::HEADER_CH_AVAILABLE_SECOND_PASSWD request;
  request.aid = aid_;
  return SendSecondPassword(protocol::EncodePacket(request), timeout_ms);
}

// Brings the second password to a passed state by the step that the login's state calls for.
// `login` supplies only the state, while the keys come from seed_, so it has to be the latest
// login and no other second-password request may have come in between.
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
      return MakeSecondPassword(code, timeout_ms).value ==
             protocol::HEADER_HC_MAKE_SECOND_PASSWD::kDone;
    // Changes the code to itself, so the same code stays valid for later logins.
    case State::kStatus2:
      return ChangeSecondPassword(code, code, timeout_ms).value ==
             protocol::HEADER_HC_EDIT_SECOND_PASSWD::kDone;
    default:
      return false;
  }
}

// Waits for the server to end the connection, discarding whatever it still sends. Without a
// connection the answer is true at once. Each arriving piece of data starts the timeout afresh, so
// false means a silence of timeout_ms on an open connection. socket_ itself is not closed here.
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
    default: what = "result"; break;
  }
  // The "then state" form depends on state_after being negative unless SendSecondPassword read a
  // following state, which it does only after a code was made or changed.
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
