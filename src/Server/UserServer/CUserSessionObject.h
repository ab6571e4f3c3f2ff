// One game client's connection: the stream object, the step state machine,
// the login and answer deadlines and delayed closes, and the packet handler with its
// CUserProcess. Pooled by CUserSessionObjectMgr and reused; never deleted
// while the server runs. Everything runs on the process-manager thread except
// PushMessage (any thread).
#pragma once

#include <cstdint>

#include "Server/CSessionObject.h"
#include "Server/UserServer/CUserSessionObjectPacketHandler.h"
#include "framework/core/NScheduler.h"
#include "process/CUserSessionLink.h"

class CUserSessionObject : public CSessionObject, public CUserSessionLink {
 public:
  static constexpr const char* kSourceText = "CUserSessionObject";
  static constexpr int32_t kDeadlineReason = 145;
  static constexpr int32_t kCloseReason = 287;
  static constexpr int32_t kReleasedReason = 311;
  static constexpr uint32_t kReleaseDelayMs = 3000;
  static constexpr uint32_t kLoginDeadlineMs = 10000;
  static constexpr uint32_t kRefusalDelayMs = 5000;

  CUserSessionObject();
  ~CUserSessionObject() override = default;

  // Forgets the stream and the 0x0AEC flag (the pool calls it on hand-out).
  void Reset() override;

  // Binds the session to a freshly opened stream object and starts it.
  void Init(NStreamObject* stream, uint32_t peer_address);

  bool Send(const void* bytes, int32_t length) override { return CSessionObject::Send(bytes, length); }
  bool Send(const NPacketEncoder& packet) override { return CSessionObject::Send(packet); }
  void SetDeadline(uint32_t tick, int32_t kind) override;
  int32_t GetDeadlineKind() const override { return deadline_kind_; }
  void RefuseEnter(uint32_t account_id, uint8_t reason) override;
  void Resume() override { Wake(); }

  uint32_t GetDeadline() const { return deadline_; }
  int32_t GetConnectionSerial() const { return connection_serial_; }
  bool GetFlag0AEC() const { return flag_0aec_; }
  void SetFlag0AEC() { flag_0aec_ = true; }
  CUserSessionObjectPacketHandler& packet_handler() { return packet_handler_; }

 protected:
  void RunScheduler() override { scheduler_.RunDueTask(*this); }
  bool NextActiveTick(uint32_t* at) const override;
  void StepActive() override;
  void OnReleased() override;

 private:
  CUserSessionObjectPacketHandler packet_handler_{*this};
  NScheduler<CUserSessionObject> scheduler_;
  uint32_t deadline_ = 0;
  int32_t deadline_kind_ = kDelayedClose;
  bool deadline_counted_ = false;  // a login deadline that passed was counted
  bool flag_0aec_ = false;
  int32_t connection_serial_ = 0;
};
