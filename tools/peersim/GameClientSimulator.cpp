#include "tools/peersim/GameClientSimulator.h"

#include <cstdio>
#include <tuple>
#include <utility>

#include "db/CHARINFO_WIRE.h"
#include "protocol/ClientDeletePackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientMakePackets.h"
#include "protocol/Packet.h"

namespace {

// Every packet starts with its 16-bit id.
constexpr size_t kIdSize = sizeof(uint16_t);
constexpr size_t kPrefixSize = std::tuple_size_v<decltype(protocol::AccountIdPrefix(0))>;
// How long a full page waits for the end mark that may follow it.
constexpr uint32_t kEndMarkWaitMs = 300;

static_assert(protocol::kCharInfoWireSize == CHARINFO_WIRE::kSize,
              "pages carry the records CHARINFO_WIRE lays out");

}  // namespace

void GameClientSimulator::Close() {
  platform::Socket::Close(socket_);
  socket_ = platform::kInvalidSocket;
}

std::vector<uint8_t> GameClientSimulator::Read(size_t count, uint32_t timeout_ms) {
  std::vector<uint8_t> bytes(count);
  size_t got = 0;
  while (got < count) {
    const long n = platform::Socket::Receive(socket_, bytes.data() + got, count - got, timeout_ms);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

template <class P>
bool GameClientSimulator::ReadPacket(std::vector<uint8_t> bytes, P& out, uint32_t timeout_ms) {
  const auto read_up_to = [&](size_t length) {
    if (bytes.size() >= length) return;
    const std::vector<uint8_t> more = Read(length - bytes.size(), timeout_ms);
    bytes.insert(bytes.end(), more.begin(), more.end());
  };
  size_t length = 0;
  if constexpr (protocol::VariablePacket<P>) {
    read_up_to(protocol::kVariableHeaderSize);
    protocol::PacketReader header(bytes.data(), bytes.size());
    header.Skip(kIdSize);
    length = header.U16();
    if (!header.Ok()) return false;
  } else {
    length = P::kLength;
  }
  read_up_to(length);
  return protocol::DecodePacket(bytes.data(), bytes.size(), out);
}

GameClientSimulator::Login GameClientSimulator::LoginAndList(uint32_t address, uint16_t port,
                                                             uint32_t aid, uint32_t timeout_ms) {
  Login login;
  int error = 0;
  Close();
  socket_ = platform::Socket::Connect(address, port, &error);
  if (socket_ == platform::kInvalidSocket) return login;
  login.connected = true;
  protocol::HEADER_CH_ENTER enter;
  enter.aid = aid;
  const auto enter_bytes = protocol::EncodeFixed(enter);
  platform::Socket::SendAll(socket_, enter_bytes.data(), enter_bytes.size());

  // The account-id prefix, then either a refusal or the slot information.
  const std::vector<uint8_t> prefix = Read(kPrefixSize, timeout_ms);
  std::vector<uint8_t> head = Read(kIdSize, timeout_ms);
  if (prefix.size() < kPrefixSize || head.size() < kIdSize) return login;
  const uint16_t id = protocol::PacketReader(head.data(), head.size()).U16();
  const auto refused = [&](auto refusal) {
    if (ReadPacket(std::move(head), refusal, timeout_ms)) login.refusal_code = refusal.code;
    return login;
  };
  if (id == protocol::HEADER_HC_REFUSE_ENTER::kId) return refused(protocol::HEADER_HC_REFUSE_ENTER{});
  if (id == protocol::HEADER_HC_REFUSE_NOTICE::kId) {
    return refused(protocol::HEADER_HC_REFUSE_NOTICE{});
  }
  protocol::HEADER_HC_SLOT_INFO slots;
  protocol::HEADER_HC_CHARLIST_PAGES pages;
  if (!ReadPacket(std::move(head), slots, timeout_ms) || !ReadPacket({}, pages, timeout_ms)) {
    return login;
  }
  login.slots[0] = slots.normal_slots;
  login.slots[1] = slots.premium_slots;
  login.slots[2] = slots.bill_slots;
  login.slots[3] = slots.producible_slots;
  login.slots[4] = slots.normal_slots_again;
  login.admitted = true;
  login.page_count = pages.pages;

  // Ask for pages until one holds fewer than three records (an end mark
  // follows a full last page), or the page count is used up.
  const auto next = protocol::EncodeFixed(protocol::HEADER_CH_CHARLIST_NEXT{});
  for (uint32_t asked = 0; asked < login.page_count; ++asked) {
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
    if (page.records.size() < protocol::HEADER_HC_CHARLIST_PAGE::kRecordsPerPage) break;
    // A full page may be the last one: then an empty page (the end mark)
    // follows at once, before any further request.
    protocol::HEADER_HC_CHARLIST_PAGE mark;
    if (ReadPacket({}, mark, kEndMarkWaitMs)) {
      login.page_sizes.push_back(mark.records.size());
      break;
    }
  }

  // A ping comes back unchanged.
  protocol::HEADER_CH_PING ping;
  ping.aid = aid;
  const auto ping_bytes = protocol::EncodeFixed(ping);
  platform::Socket::SendAll(socket_, ping_bytes.data(), ping_bytes.size());
  protocol::HEADER_CH_PING echo;
  login.ping_answered = ReadPacket({}, echo, timeout_ms) && echo == ping;
  return login;
}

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
  text += login.ping_answered ? "; ping answered\n" : "; ping NOT answered\n";
  for (const Character& c : login.characters) {
    std::snprintf(line, sizeof line, "  slot %d  %-24s job %-5d map %-15s deletion in %d s\n",
                  c.slot, c.name.c_str(), c.job, c.map.c_str(), c.seconds_left);
    text += line;
  }
  return text;
}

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

GameClientSimulator::Deletion GameClientSimulator::SendDeletion(const std::vector<uint8_t>& request,
                                                                uint32_t timeout_ms) {
  Deletion deletion;
  if (socket_ == platform::kInvalidSocket) return deletion;
  platform::Socket::SendAll(socket_, request.data(), request.size());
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
