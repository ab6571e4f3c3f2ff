#include "Server/UserServer/CUserSessionObject.h"

#include <cstring>

#include "Server/CSessionIdentityKeyGenerator.h"
#include "framework/platform/Clock.h"
#include "process/ProcessMetrics.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/Packet.h"

CUserSessionObject::CUserSessionObject()
    : CSessionObject("UserSessionObject", kSourceText, kCloseReason, kReleaseDelayMs) {}

void CUserSessionObject::Reset() {
  stream_ = nullptr;
  flag_0aec_ = false;
}

void CUserSessionObject::Init(NStreamObject* stream, uint32_t peer_address) {
  flag_0aec_ = false;
  connection_serial_ = InstanceCSessionIdentityKeyGenerator().Next();
  StartUse(stream, peer_address);
  packet_handler_.Unbind();
  packet_handler_.Bind(this);
  scheduler_.Clear();
  deadline_ = 0;
  deadline_kind_ = kDelayedClose;
  // The handler's third connect: now bound, so it may send and disconnect.
  packet_handler_.process().OnConnect();
}

void CUserSessionObject::SetDeadline(uint32_t tick, int32_t kind) {
  // A close once scheduled only ever comes sooner: whatever the peer sends
  // next (another refused request, an enter request with its answer
  // deadline) must not postpone it.
  if (deadline_kind_ == kDelayedClose && deadline_ != 0) {
    if (kind != kDelayedClose || tick == 0 || static_cast<int32_t>(tick - deadline_) >= 0) return;
  }
  deadline_ = tick;
  deadline_kind_ = kind;
  deadline_counted_ = false;
  Wake();  // its step time changes
}

bool CUserSessionObject::NextActiveTick(uint32_t* at) const {
  uint32_t task = 0;
  const bool has_task = scheduler_.NextDueTime(&task);
  // The deadline passes one tick after its value (see StepActive).
  return EarlierTick(has_task, task, deadline_ != 0, deadline_ + 1, at);
}

void CUserSessionObject::RefuseEnter(uint32_t account_id, uint8_t reason) {
  if (GetState() == lcProcessStep::Active) {
    const auto prefix = protocol::AccountIdPrefix(account_id);
    Send(prefix.data(), static_cast<int32_t>(prefix.size()));
    protocol::HEADER_HC_REFUSE_ENTER refusal;
    refusal.code = reason;
    Send(protocol::InPlace(refusal));
  }
  SetDeadline(platform::timeGetTime() + kRefusalDelayMs, kDelayedClose);
}

void CUserSessionObject::StepActive() {
  packet_handler_.ProcessPackets();
  const uint32_t now = platform::timeGetTime();
  // The deadline stays set: every later step asks again, which is harmless.
  if (deadline_ != 0 && static_cast<int32_t>(now - deadline_) > 0) {
    if (!deadline_counted_ && (deadline_kind_ == kLoginDeadline || deadline_kind_ == kAnswerDeadline)) {
      deadline_counted_ = true;
      CountRefusal(ProcessMetrics::kDeadline);
    }
    // A login the account server never answered is refused, so the client
    // can tell its player, and closes with the refusal's delay.
    if (deadline_kind_ == kAnswerDeadline) {
      packet_handler_.process().RefuseUnansweredLogin();
      return;
    }
    AddDisconnectReqCnt(kSourceText, kDeadlineReason);
  }
}

void CUserSessionObject::OnReleased() {
  packet_handler_.OnDisconnect(kSourceText, kReleasedReason);
  // Detached (key 0, address 0) until the next Init: an account answer that
  // comes for the connection that ended no longer finds it served.
  packet_handler_.Unbind();
}
