/*
 * A serve thread accepts one link at a time, gathers its bytes in a buffer, cuts whole packets
 * from it and hands each to the route for its id after recording it. Login answers come from the
 * account table and the ranges, which other threads may change under mutex_. Every send goes
 * through SendRaw under send_mutex_, the lock that also covers taking and closing the link. Start
 * must succeed before a link can be served, and Stop, which the destructor also calls, ends the
 * thread before the listener is closed.
 */
#include "tools/peersim/AccountServerSimulator.h"

#include <algorithm>

#include "protocol/PacketLengths.h"
#include "framework/network/NStreamOperationPacketLength.h"
#include "framework/platform/Clock.h"
#include "protocol/Packet.h"

namespace {

// The fields every login answer carries, from the account's settings.
void FillLogon(uint32_t aid, const AccountServerSimulator::Account& account,
               protocol::AccountLogonFields& fields) {
  fields.aid = aid;
  protocol::PacketWriter(reinterpret_cast<uint8_t*>(fields.account_name), sizeof fields.account_name)
      .FixedText(account.name.c_str(), sizeof fields.account_name);
  protocol::PacketWriter(fields.birth_block.data(), fields.birth_block.size())
      .FixedText(account.birth_date.c_str(), fields.birth_block.size());
  // The block holds either the text or the number. Without a text only its first four bytes are
  // written here.
  protocol::PacketWriter block(fields.account_block.data(), fields.account_block.size());
  if (account.account_text.empty()) {
    block.U32(account.account_block);
  } else {
    block.FixedText(account.account_text.c_str(), fields.account_block.size());
  }
  fields.error_code = account.error_code;
}

}  // namespace

AccountServerSimulator::~AccountServerSimulator() { Stop(); }

bool AccountServerSimulator::Start(uint32_t address, uint16_t port) {
  int error = 0;
  const platform::SocketHandle listener = platform::Socket::Listen(address, port, 8, &error);
  if (listener == platform::kInvalidSocket) return false;
  // The port is read back from the socket, because with port 0 the system picks one and callers
  // learn it from port().
  port_ = platform::Socket::LocalPort(listener);
  // The listener and the cleared stop flag must be in place before the thread starts, since Serve
  // reads both at once.
  listener_.store(listener);
  stop_.store(false);
  return thread_.Start("AccountSim", [this] { return Serve(); });
}

// The flag goes first, so that the woken accept and the ended receive loop both find it set. The
// listener is closed only after the thread has ended, so Accept never runs on a closed descriptor.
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
  // Ranges are kept in the order they were added. Where two overlap, OnLogin takes the earlier
  // one.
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
  // DropLink and the end of a link in Serve take the same lock, so the descriptor cannot be closed
  // in the middle of a send, and packets from two threads do not interleave.
  std::lock_guard<std::mutex> lock(send_mutex_);
  const platform::SocketHandle link = link_.load();
  return link != platform::kInvalidSocket && platform::Socket::SendAll(link, bytes.data(), bytes.size());
}

bool AccountServerSimulator::SendDisconnectOrder(uint32_t aid, uint8_t reason, bool extended) {
  protocol::AH_Disconnect order;
  // The second id is the extended order.
  order.id = extended ? protocol::AH_Disconnect::kExtendedId : protocol::AH_Disconnect::kId;
  order.aid = aid;
  order.reason = reason;
  return SendRaw(protocol::EncodePacket(order));
}

bool AccountServerSimulator::SendLimitInfo(uint32_t aid) {
  protocol::AH_LimitInfo_29B9 info;
  info.aid = aid;
  return SendRaw(protocol::EncodePacket(info));
}

void AccountServerSimulator::DropLink() {
  // From here on nothing sends on the link. The serve thread, its only reader,
  // sees it taken after its current receive wait and closes it, so the
  // descriptor is never closed (and reused) under its read.
  std::lock_guard<std::mutex> lock(send_mutex_);
  link_.store(platform::kInvalidSocket);
}

std::vector<uint8_t> AccountServerSimulator::BuildLogon(uint16_t header, uint32_t aid,
                                                        const Account& account) {
  if (protocol::Accepts<protocol::AH_LOGON>(header)) {
    protocol::AH_LOGON logon;
    FillLogon(aid, account, logon);
    // One struct serves several ids, so the requested one is put in before encoding.
    logon.id = header;
    return protocol::EncodePacket(logon);
  }
  if (header == protocol::AH_LOGON_ERROR::kId) {
    protocol::AH_LOGON_ERROR error;
    FillLogon(aid, account, error);
    return protocol::EncodePacket(error);
  }
  if (header == protocol::AH_LOGON_REFUSE::kId) {
    protocol::AH_LOGON_REFUSE refusal;
    refusal.aid = aid;
    return protocol::EncodePacket(refusal);
  }
  return {};
}

int AccountServerSimulator::Serve() {
  std::vector<uint8_t> buffer;
  while (!stop_.load()) {
    int error = 0;
    uint32_t peer = 0;
    const platform::SocketHandle link =
        platform::Socket::Accept(listener_.load(), &peer, nullptr, &error);
    if (link == platform::kInvalidSocket) {
      // A failed accept during Stop ends the thread. Any other failure pauses briefly, so a
      // lasting error does not spin the loop.
      if (stop_.load()) break;
      platform::SleepMs(10);
      continue;
    }
    accepts_.fetch_add(1);
    link_.store(link);
    // Half a packet left by the previous link must not be put in front of the new link's bytes.
    buffer.clear();
    uint8_t chunk[4096];
    while (!stop_.load() && link_.load() == link) {
      // The 50 ms wait bounds how long a quiet link takes to notice Stop or DropLink.
      const long got = platform::Socket::Receive(link, chunk, sizeof chunk, 50);
      if (got == platform::Socket::kReceiveTimedOut) continue;
      if (got <= 0) break;
      buffer.insert(buffer.end(), chunk, chunk + got);
      // One receive may bring several packets or only part of one. Whole ones are served in turn,
      // and a remainder stays in the buffer for the next receive.
      for (;;) {
        const auto framing = NStreamOperationPacketLength::Frame(
            buffer.data(), static_cast<int32_t>(buffer.size()), &protocol::LookupPacketLength);
        if (framing.verdict == NStreamOperationPacketLength::Verdict::kNeedMore) break;
        if (framing.verdict != NStreamOperationPacketLength::Verdict::kComplete) {
          buffer.clear();  // garbage from the link: drop it and carry on
          break;
        }
        HandlePacket(buffer.data(), framing.length);
        buffer.erase(buffer.begin(), buffer.begin() + framing.length);
      }
    }
    // This thread alone closes the link: abortively when DropLink took it.
    std::lock_guard<std::mutex> lock(send_mutex_);
    platform::SocketHandle expected = link;
    // The exchange succeeds only if link_ still holds this link, so DropLink did not take it. The
    // lock is held until the descriptor is closed, which keeps SendRaw off it.
    if (link_.compare_exchange_strong(expected, platform::kInvalidSocket)) {
      platform::Socket::Close(link);
    } else {
      platform::Socket::CloseAbortive(link);
    }
  }
  return 0;
}

const AccountServerSimulator::Routes& AccountServerSimulator::GetRoutes() {
  static const Routes routes = [] {
    Routes r;
    r.On<&AccountServerSimulator::OnLogin>();
    r.On<&AccountServerSimulator::OnLivePing>();
    return r;
  }();
  return routes;
}

void AccountServerSimulator::HandlePacket(const uint8_t* packet, int32_t length) {
  const size_t size = static_cast<size_t>(length);
  const uint16_t header = protocol::PacketReader(packet, size).U16();
  {
    // The packet is recorded before it is answered, so a caller that has seen the answer also
    // finds the request. The lock ends here because OnLogin takes mutex_ again, and a std::mutex
    // cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back({header, std::vector<uint8_t>(packet, packet + length)});
  }
  // Any other packet, or one that is not its struct, is only recorded.
  if (!silent_.load()) GetRoutes().Serve(*this, packet, length);
}

void AccountServerSimulator::OnLivePing(const protocol::HA_LIVE_PING& /*ping*/) {
  // Answered, so the link sees the server alive; the link ignores the answer.
  SendRaw(protocol::EncodePacket(protocol::AH_Ignored_2ADD{}));
}

// An account's own entry wins over the ranges, and an id found in neither is refused. The settings
// are copied under the lock, so the send happens without holding mutex_.
void AccountServerSimulator::OnLogin(const protocol::HA_LOGIN& login) {
  Account account;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = accounts_.find(login.aid);
    known = it != accounts_.end();
    if (known) account = it->second;
    for (size_t i = 0; i < ranges_.size() && !known; ++i) {
      // Both ends belong to the range: first 100 and last 200 cover 100 and 200 themselves.
      known = login.aid >= ranges_[i].first && login.aid <= ranges_[i].last;
      if (known) account = ranges_[i].account;
    }
  }
  if (!known) {
    account.answer = Account::Answer::kLogonRefuse;
  }
  switch (account.answer) {
    case Account::Answer::kAdmit:
    case Account::Answer::kRefuse:
      // Admitting and refusing take the same path. The account's logon_header and error_code make
      // the difference on the wire.
      SendRaw(BuildLogon(account.logon_header, login.aid, account));
      break;
    case Account::Answer::kLogonError:
      SendRaw(BuildLogon(protocol::AH_LOGON_ERROR::kId, login.aid, account));
      break;
    case Account::Answer::kLogonRefuse:
      SendRaw(BuildLogon(protocol::AH_LOGON_REFUSE::kId, login.aid, account));
      break;
    case Account::Answer::kIgnore:
      break;
  }
}
