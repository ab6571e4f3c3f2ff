#include "Client/Account/CAccountClient.h"

#include <cstdio>
#include <memory>

#include "Client/Account/lcCAccountClientLivePing.h"
#include "Client/ClientMessageCodes.h"
#include "framework/core/MessageCodes.h"
#include "framework/core/NMessageMgr.h"
#include "framework/core/StartupResult.h"
#include "framework/network/CAccountClientPacketLengthMgr.h"
#include "framework/network/NDataTransferMgr.h"
#include "framework/network/NIPAddr.h"
#include "framework/network/NStreamObject.h"
#include "framework/network/NStreamObjectMgr.h"
#include "framework/platform/Clock.h"
#include "process/ProcessMetrics.h"
#include "protocol/AccountPackets.h"
#include "protocol/Packet.h"
#include "protocol/PacketLengths.h"
#include "shell/log/CCriticalErrorLog.h"
#include "shell/log/NOutputTextMgr.h"

namespace {

// The format must take a string, a string and an int, in that order: name, address, port. Longer
// text is cut to 511 characters, and the result is printed through "%s" so that a percent sign in
// it is not read as a format again.
void LinkLog(const char* format, const CClient& link) {
  char text[512];
  std::snprintf(text, sizeof text, format, link.GetName().c_str(),
                NIPAddr(link.GetAddress()).ToString(), static_cast<int>(link.GetPort()));
  if (NOutputTextMgr* notices = InstanceNOutputTextMgr()) notices->Print("%s", text);
  if (CCriticalErrorLog* log = InstanceCCriticalErrorLog()) {
    log->WriteAlways(SourceFileName(__FILE__), __LINE__, "[acc connection] %s", text);
  }
}

}  // namespace

bool lcCAccountClientLivePing::Run(CAccountClient& link) {
  const uint32_t now = platform::timeGetTime();
  if (now - link.packet_handler().GetLastReceiveTime() > kSilenceLimitMs) {
    link.AddDisconnectReqCnt(CAccountClient::kSourceText, kSilenceReason);
    return true;
  }
  if (now - link.GetLastSendTime() > kPeriodMs) {
    const protocol::HA_LIVE_PING ping;
    link.Send(protocol::InPlace(ping));
  }
  DelayDueTime(kPeriodMs);
  return false;
}

CAccountClient::CAccountClient(int32_t manager_id, uint32_t address, int32_t port)
    : CClient("AccountClient", address, port),
      manager_id_(manager_id),
      step_(kSourceText, kCloseReason, kReleaseDelayMs),
      last_send_(platform::timeGetTime()) {
  InstanceNMessageMgr()->Register(GetObjectID(), this);
  if (!CAccountClientPacketLengthMgr::CreateInstance(protocol::kPacketLengths)) return;
  owns_length_mgr_ = true;
  if (NStreamObjectMgr* streams = InstanceNStreamObjectMgr()) {
    stream_ = streams->Allocate(kQueueCapacity, kQueueCapacity);
  }
  packet_handler_.Bind(this, address);
  if (stream_ == nullptr) return;
  OpenStream();
  SetAccountLink(this);
  ok_ = true;
}

CAccountClient::~CAccountClient() {
  if (GetAccountLink() == this) SetAccountLink(nullptr);
  if (stream_ != nullptr) {
    stream_->CloseLocked(kSourceText, kCloseReason);
    if (NStreamObjectMgr* streams = InstanceNStreamObjectMgr()) streams->Free(stream_);
  }
  if (owns_length_mgr_) CAccountClientPacketLengthMgr::DestroyInstance();
  InstanceNMessageMgr()->Unregister(GetObjectID(), this);
}

void CAccountClient::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

void CAccountClient::OpenStream() {
  if (stream_ != nullptr) stream_->Open(&packet_handler_, &lengths_);
}

bool CAccountClient::Send(const void* bytes, int32_t length) {
  return Send(NPacketEncoder::Copy(bytes, length));
}

bool CAccountClient::Send(const NPacketEncoder& packet) {
  if (step_.Get() != Active || stream_ == nullptr) return false;
  last_send_ = platform::timeGetTime();
  return stream_->Send(packet);
}

// Only records the request; the closing itself is left to a later step_.Step. The reason is logged
// in the place where LinkLog passes a line number.
void CAccountClient::AddDisconnectReqCnt(const char* source, int32_t reason) {
  step_.RequestDisconnect();
  if (CCriticalErrorLog* log = InstanceCCriticalErrorLog()) {
    log->WriteAlways(source, reason, "CAccountClient::AddDisconnectReqCnt");
  }
}

void CAccountClient::OnConnected(platform::SocketHandle socket) {
  // Forgotten before the first receive is issued: framing runs on a network
  // worker from then on.
  lengths_.ClearHistory();
  if (stream_ == nullptr || !stream_->Attach(socket)) {
    platform::Socket::Close(socket);
    InstanceNMessageMgr()->Send(manager_id_, MSG_CLIENT_RECONNECT, GetObjectID(), 0);
    return;
  }
  step_.Start();
  connected_.store(true, std::memory_order_relaxed);
  last_send_ = platform::timeGetTime();
  scheduler_.AddTask(std::make_shared<lcCAccountClientLivePing>());
  LinkLog("[%s] connect complete %s(%d)", *this);
  GetProcessMetrics().account_link_connects.Add();
  packet_handler_.process().OnConnect();
  packet_handler_.SetLastReceiveTime(platform::timeGetTime());
}

// Close messages and the keep-alive come before the step, so a disconnect that either requests is
// already counted when Step runs in the same pass.
void CAccountClient::Process() {
  std::string source;
  int32_t reason = 0;
  if (step_.TakeCloseMessage(queue_, &source, &reason)) AddDisconnectReqCnt(source.c_str(), reason);
  scheduler_.RunDueTask(*this);
  step_.Step(stream_, *this);
}

void CAccountClient::StepActive() { packet_handler_.ProcessPackets(); }

// Removes the keep-alive of the closing connection. OnConnected adds a new one each time, so they
// would otherwise pile up across reconnects.
void CAccountClient::OnCloseRequested() { scheduler_.Clear(); }

void CAccountClient::OnDrainLimit(int32_t pending) {
  if (CCriticalErrorLog* log = InstanceCCriticalErrorLog()) {
    log->WriteAlways(kSourceText, 331, "IOCP에 위임된 작업이 마무리 되지 않았다(%d)", pending);
  }
}

void CAccountClient::OnReleased() {
  packet_handler_.process().OnDisconnect(kSourceText, kReleasedReason);
  connected_.store(false, std::memory_order_relaxed);
  LinkLog("[%s] disconnected %s(%d)", *this);
  InstanceNMessageMgr()->Send(manager_id_, MSG_CLIENT_RECONNECT, GetObjectID(), 0);
}
