#include "framework/network/NWireBytes.h"
#include "tools/peersim/GameClientSimulator.h"

#include <cstdio>

namespace {

using wire::U16;
using wire::U32;

std::string Text(const uint8_t* p, size_t width) {
  size_t length = 0;
  while (length < width && p[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(p), length);
}

constexpr size_t kRecordSize = 155;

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

GameClientSimulator::Login GameClientSimulator::LoginAndList(uint32_t address, uint16_t port,
                                                             uint32_t aid, uint32_t timeout_ms) {
  Login login;
  int error = 0;
  Close();
  socket_ = platform::Socket::Connect(address, port, &error);
  if (socket_ == platform::kInvalidSocket) return login;
  login.connected = true;
  uint8_t enter[17] = {0x65, 0x00};
  for (int i = 0; i < 4; ++i) enter[2 + i] = static_cast<uint8_t>(aid >> (8 * i));
  platform::Socket::SendAll(socket_, enter, sizeof enter);

  // The account-id prefix, then either the slot information or a refusal.
  const std::vector<uint8_t> prefix = Read(4, timeout_ms);
  const std::vector<uint8_t> head = Read(2, timeout_ms);
  if (prefix.size() < 4 || head.size() < 2) return login;
  if (U16(head.data()) == 0x006C || U16(head.data()) == 0x0081) {
    const std::vector<uint8_t> code = Read(1, timeout_ms);
    if (!code.empty()) login.refusal_code = code[0];
    return login;
  }
  const std::vector<uint8_t> slots = Read(27, timeout_ms);
  const std::vector<uint8_t> pages = Read(6, timeout_ms);
  if (slots.size() < 27 || pages.size() < 6) return login;
  for (int i = 0; i < 5; ++i) login.slots[i] = slots[2 + static_cast<size_t>(i)];
  login.admitted = true;
  login.page_count = U32(pages.data() + 2);

  // Ask for pages until one holds fewer than three records (an end mark
  // follows a full last page), or the page count is used up.
  for (uint32_t page = 0; page < login.page_count; ++page) {
    const uint8_t next[2] = {0xA1, 0x09};
    platform::Socket::SendAll(socket_, next, sizeof next);
    const std::vector<uint8_t> page_head = Read(4, timeout_ms);
    if (page_head.size() < 4) break;
    const size_t length = U16(page_head.data() + 2);
    const std::vector<uint8_t> body = Read(length - 4, timeout_ms);
    const size_t records = body.size() / kRecordSize;
    login.page_sizes.push_back(records);
    for (size_t r = 0; r < records; ++r) {
      const uint8_t* record = body.data() + r * kRecordSize;
      login.characters.push_back(Character{U32(record), Text(record + 88, 24), U16(record + 64),
                                           record[118], Text(record + 122, 16),
                                           static_cast<int32_t>(U32(record + 138))});
    }
    if (records < 3) break;  // the last page
    // A full page may be the last one: then an empty page (the end mark)
    // follows at once, before any further request.
    const std::vector<uint8_t> mark = Read(4, 300);
    if (mark.size() == 4) {
      login.page_sizes.push_back(0);
      break;
    }
  }

  // A ping comes back unchanged.
  const uint8_t ping[6] = {0x87, 0x01, enter[2], enter[3], enter[4], enter[5]};
  platform::Socket::SendAll(socket_, ping, sizeof ping);
  const std::vector<uint8_t> echo = Read(sizeof ping, timeout_ms);
  login.ping_answered = echo == std::vector<uint8_t>(ping, ping + sizeof ping);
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
