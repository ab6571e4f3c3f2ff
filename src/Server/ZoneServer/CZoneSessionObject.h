// One zone server's connection: the stream object, the step state machine and
// the packet handler with its CZoneSvrProcess, plus the zone server id the
// peer authenticated with on this connection. A connection that has not
// authenticated within kAuthDeadlineMs is closed, and only authenticated
// sessions receive broadcasts. Pooled by CZoneSessionObjectMgr and reused.
// Process-manager thread only, except PushMessage (any thread).
#pragma once

#include <cstdint>

#include "Server/CSessionObject.h"
#include "Server/ZoneServer/CZoneSessionObjectPacketHandler.h"
#include "framework/core/NScheduler.h"
#include "process/CZoneSessionLink.h"

class CZoneSessionObject : public CSessionObject, public CZoneSessionLink {
 public:
  static constexpr const char* kSourceText = "CZoneSessionObject";
  static constexpr int32_t kCloseReason = 199;
  static constexpr uint32_t kReleaseDelayMs = 10000;
  // A peer must authenticate this soon after it connected, like a client's login.
  static constexpr uint32_t kAuthDeadlineMs = 10000;
  static constexpr int32_t kAuthDeadlineReason = 145;
  static constexpr int32_t kSupersededReason = 146;

  CZoneSessionObject();
  ~CZoneSessionObject() override = default;

  void Reset() override { stream_ = nullptr; }

  // Binds the session to a freshly opened stream object and starts it.
  void Init(NStreamObject* stream, uint32_t peer_address);

  bool Send(const void* bytes, int32_t length) override { return CSessionObject::Send(bytes, length); }
  bool Send(const NPacketEncoder& packet) override { return CSessionObject::Send(packet); }
  void AddDisconnectReqCnt(const char* source, int32_t reason) override {
    CSessionObject::AddDisconnectReqCnt(source, reason);
  }

  // The zone server id the peer authenticated with on this connection.
  void SetAuthenticated(int32_t zsid) override {
    authenticated_zsid_ = zsid;
    authenticated_ = true;
  }
  bool IsAuthenticated() const override { return authenticated_; }
  int32_t GetAuthenticatedZSID() const override { return authenticated_zsid_; }
  void Supersede() override {
    authenticated_ = false;
    AddDisconnectReqCnt(kSourceText, kSupersededReason);
  }
  CZoneSessionObjectPacketHandler& packet_handler() { return packet_handler_; }

 protected:
  void RunScheduler() override { scheduler_.RunDueTask(*this); }
  bool NextActiveTick(uint32_t* at) const override;
  void StepActive() override;
  // The zone server is reported disconnected when this connection held it.
  void OnSocketClosed() override { packet_handler_.process().OnSessionClosed(); }

 private:
  CZoneSessionObjectPacketHandler packet_handler_{*this};
  NScheduler<CZoneSessionObject> scheduler_;
  int32_t authenticated_zsid_ = 0;
  bool authenticated_ = false;
  uint32_t connected_at_ = 0;  // tick of Init
};
