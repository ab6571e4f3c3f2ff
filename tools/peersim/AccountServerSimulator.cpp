#include "tools/peersim/AccountServerSimulator.h"

#include <algorithm>
#include <cstring>

#include "framework/network/NPacketLengthTable.h"
#include "framework/network/NWireBytes.h"
#include "framework/network/NStreamOperationPacketLength.h"
#include "framework/platform/Clock.h"

namespace {

using wire::U32;

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) { wire::PutU16(b.data() + at, v); }
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { wire::PutU32(b.data() + at, v); }


int32_t FixedLength(uint16_t header) {
  const NPacketLengthInfo info = NPacketLengthTable::Lookup(header);
  return info.kind == NPacketLengthInfo::kFixed ? info.minimum : 0;
}

}  // namespace

AccountServerSimulator::~AccountServerSimulator() { Stop(); }

bool AccountServerSimulator::Start(uint32_t address, uint16_t port) {
  int error = 0;
  const platform::SocketHandle listener = platform::Socket::Listen(address, port, 8, &error);
  if (listener == platform::kInvalidSocket) return false;
  port_ = platform::Socket::LocalPort(listener);
  listener_.store(listener);
  stop_.store(false);
  return thread_.Start("AccountSim", [this] { return Serve(); });
}

void AccountServerSimulator::Stop() {
  stop_.store(true);
  platform::Socket::WakeAccept(listener_.load());
  DropLink();
  thread_.WaitForEnd(platform::kInfinite);
  thread_.Close();
  platform::Socket::Close(listener_.exchange(platform::kInvalidSocket));
}

void AccountServerSimulator::SetAccount(uint32_t aid, const Account& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  accounts_[aid] = account;
}

void AccountServerSimulator::SetAccountRange(uint32_t first, uint32_t last,
                                             const Account& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  ranges_.push_back(AccountRange{first, last, account});
}

std::vector<AccountServerSimulator::Received> AccountServerSimulator::GetReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

size_t AccountServerSimulator::CountReceived(uint16_t header) {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(received_.begin(), received_.end(),
                                           [header](const Received& r) { return r.header == header; }));
}

bool AccountServerSimulator::SendRaw(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(send_mutex_);
  const platform::SocketHandle link = link_.load();
  return link != platform::kInvalidSocket && platform::Socket::SendAll(link, bytes.data(), bytes.size());
}

bool AccountServerSimulator::SendDisconnectOrder(uint32_t aid, uint8_t reason, bool extended) {
  std::vector<uint8_t> order(7, 0);
  PutU16(order, 0, extended ? 0x2973 : 0x290D);
  PutU32(order, 2, aid);
  order[6] = reason;
  return SendRaw(order);
}

bool AccountServerSimulator::SendLimitInfo(uint32_t aid) {
  std::vector<uint8_t> info(10, 0);
  PutU16(info, 0, 0x29B9);
  PutU32(info, 2, aid);
  return SendRaw(info);
}

void AccountServerSimulator::DropLink() {
  std::lock_guard<std::mutex> lock(send_mutex_);
  platform::Socket::CloseAbortive(link_.exchange(platform::kInvalidSocket));
}

std::vector<uint8_t> AccountServerSimulator::BuildLogon(uint16_t header, uint32_t aid,
                                                        const Account& account) {
  const int32_t length = std::max(FixedLength(header), 2);
  std::vector<uint8_t> logon(static_cast<size_t>(length), 0);
  PutU16(logon, 0, header);
  // Fields are written only where the variant has room for them.
  auto put_text = [&](size_t at, const std::string& text, size_t width) {
    for (size_t i = 0; i < std::min(text.size(), width - 1) && at + i < logon.size(); ++i) {
      logon[at + i] = static_cast<uint8_t>(text[i]);
    }
  };
  if (logon.size() >= 6) PutU32(logon, 2, aid);
  put_text(6, account.name, 24);
  put_text(30, account.birth_date, 24);
  if (logon.size() >= 58) PutU32(logon, 54, account.account_block);
  if (logon.size() > 94) logon[94] = account.error_code;
  return logon;
}

int AccountServerSimulator::Serve() {
  std::vector<uint8_t> buffer;
  while (!stop_.load()) {
    int error = 0;
    uint32_t peer = 0;
    const platform::SocketHandle link =
        platform::Socket::Accept(listener_.load(), &peer, nullptr, &error);
    if (link == platform::kInvalidSocket) {
      if (stop_.load()) break;
      platform::SleepMs(10);
      continue;
    }
    accepts_.fetch_add(1);
    link_.store(link);
    buffer.clear();
    uint8_t chunk[4096];
    while (!stop_.load() && link_.load() == link) {
      const long got = platform::Socket::Receive(link, chunk, sizeof chunk, 50);
      if (got == platform::Socket::kReceiveTimedOut) continue;
      if (got <= 0) break;
      buffer.insert(buffer.end(), chunk, chunk + got);
      for (;;) {
        const auto framing = NStreamOperationPacketLength::Frame(
            buffer.data(), static_cast<int32_t>(buffer.size()), &NPacketLengthTable::Lookup);
        if (framing.verdict == NStreamOperationPacketLength::Verdict::kNeedMore) break;
        if (framing.verdict != NStreamOperationPacketLength::Verdict::kComplete) {
          buffer.clear();  // garbage from the link: drop it and carry on
          break;
        }
        HandlePacket(buffer.data(), framing.length);
        buffer.erase(buffer.begin(), buffer.begin() + framing.length);
      }
    }
    std::lock_guard<std::mutex> lock(send_mutex_);
    platform::SocketHandle expected = link;
    if (link_.compare_exchange_strong(expected, platform::kInvalidSocket)) {
      platform::Socket::Close(link);
    }
  }
  return 0;
}

void AccountServerSimulator::HandlePacket(const uint8_t* packet, int32_t length) {
  const uint16_t header = static_cast<uint16_t>(packet[0] | (packet[1] << 8));
  Account account;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back({header, std::vector<uint8_t>(packet, packet + length)});
    if (header == 0x2905) {
      const uint32_t aid = U32(packet + 2);
      const auto it = accounts_.find(aid);
      known = it != accounts_.end();
      if (known) account = it->second;
      for (size_t i = 0; i < ranges_.size() && !known; ++i) {
        known = aid >= ranges_[i].first && aid <= ranges_[i].last;
        if (known) account = ranges_[i].account;
      }
    }
  }
  if (silent_.load()) return;
  if (header == 0x2ADC) {  // HA_LIVE_PING: answer, so the link sees the server alive
    SendRaw({0xDD, 0x2A});
    return;
  }
  if (header != 0x2905) return;
  const uint32_t aid = U32(packet + 2);
  if (!known) {
    account.answer = Account::Answer::kLogonRefuse;
  }
  switch (account.answer) {
    case Account::Answer::kAdmit:
    case Account::Answer::kRefuse:
      SendRaw(BuildLogon(account.logon_header, aid, account));
      break;
    case Account::Answer::kLogonError:
      SendRaw(BuildLogon(0x2907, aid, account));
      break;
    case Account::Answer::kLogonRefuse:
      SendRaw(BuildLogon(0x2F08, aid, account));
      break;
    case Account::Answer::kIgnore:
      break;
  }
}
