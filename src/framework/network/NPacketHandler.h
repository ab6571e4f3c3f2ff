// A session's packet handler: takes whole packets out of the receive queue of
// the session's stream, checks them against the peer's length rules and hands
// each to the session's protocol handler, a bounded number per call. One per
// session object, reused with it. ProcessPackets runs on the session's
// processing thread (the process manager); the queue's own lock makes reading
// it safe while a network worker fills it.
#pragma once

#include <cstdint>

#include "framework/network/NLinearPacketQueue.h"
#include "framework/network/NPacketLengthMgr.h"

class NPacketHandler {
 public:
  // The limits and close reasons of one kind of peer.
  struct FramingRules {
    int32_t packets_per_call;
    int32_t unknown_id_reason;
    int32_t out_of_range_reason;
  };
  static constexpr FramingRules kUserRules{1, 87, 80};
  static constexpr FramingRules kZoneRules{100, 91, 84};
  static constexpr FramingRules kAccountRules{500, 106, 99};

  // ProcessPackets results.
  static constexpr int32_t kIdle = 0;            // no complete packet waiting
  static constexpr int32_t kLimitReached = 1;    // stopped after the per-call limit
  static constexpr int32_t kDisconnecting = -1;  // asked the session to disconnect

  NPacketHandler() = default;
  virtual ~NPacketHandler() = default;
  NPacketHandler(const NPacketHandler&) = delete;
  NPacketHandler& operator=(const NPacketHandler&) = delete;

  // Object id of the owning session (the receiver of MSG_STREAM_CLOSED); 0 when none.
  virtual int32_t GetOwnerID() = 0;
  // Handles the waiting packets; see the results above. The base handles none.
  virtual int32_t ProcessPackets() { return kIdle; }
  // The owning session's connection ended.
  virtual void OnDisconnect(const char* /*source*/, int32_t /*reason*/) {}
  // Called by the stream on a network worker, under the stream's lock, after
  // it queued one or more whole packets: a session that steps only when it has
  // work learns of them here. Must not call back into the stream.
  virtual void OnPacketsQueued() {}
  // Called by the stream's Open: the queue this handler reads from now on.
  virtual void SetRecvQueue(NLinearPacketQueue* queue) { recv_queue_ = queue; }

  NLinearPacketQueue* GetRecvQueue() const { return recv_queue_; }

 protected:
  // The cutting loop the subclasses' ProcessPackets run: frames each waiting
  // packet with `lengths`, hands it to Dispatch in place, consumes it; stops
  // at the limit, and before a packet while IsHolding. An unknown id or a variable length out of range asks for a
  // disconnect with the rule's reason and leaves the packet in the queue.
  int32_t ProcessPacketsWith(const FramingRules& rules, const NPacketLengthMgr& lengths);

  // True while the protocol handler waits for an answer of its own (a
  // password check running elsewhere): the loop stops before the next
  // packet, which stays queued until the owner steps the session again.
  virtual bool IsHolding() { return false; }
  // One whole packet (`size` bytes including its 2-byte id) for the protocol handler.
  virtual void Dispatch(int32_t packet_id, int32_t size, const uint8_t* packet) = 0;
  // Asks the owning session to close the connection at its next step.
  virtual void RequestDisconnect(const char* source, int32_t reason) = 0;

 private:
  NLinearPacketQueue* recv_queue_ = nullptr;
};
