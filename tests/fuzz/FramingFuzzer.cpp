// Feeds arbitrary byte streams, cut at arbitrary points, through both framing
// steps: the stream's cutting of received bytes into whole packets (as the
// network worker does) and the session handler's second check and dispatch.
// Traps when a step reads outside its bytes or the two steps disagree.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/network/CAccountClientPacketLengthMgr.h"
#include "framework/network/CUserServerPacketLengthMgr.h"
#include "framework/network/CZoneServerPacketLengthMgr.h"
#include "framework/network/NClientStreamOperationPacketLength.h"
#include "framework/network/NLinearPacketQueue.h"
#include "framework/network/NPacketHandler.h"
#include "framework/network/NServerStreamOperationPacketLength.h"
#include "protocol/PacketLengths.h"

namespace {

constexpr int32_t kBufferSize = 40960;

class CheckingHandler : public NPacketHandler {
 public:
  CheckingHandler(FramingRules rules, const NPacketLengthMgr& lengths)
      : rules_(rules), lengths_(lengths) {}
  int32_t GetOwnerID() override { return 1; }
  int32_t ProcessPackets() override { return ProcessPacketsWith(rules_, lengths_); }
  bool disconnected = false;

 protected:
  void Dispatch(int32_t packet_id, int32_t size, const uint8_t* packet) override {
    // The handler may only hand on what the stream framed: a known id whose
    // length agrees with the table.
    if (size < 2 || size > NPacketLengthTable::kMaxVariableLength) __builtin_trap();
    if ((packet[0] | (packet[1] << 8)) != packet_id) __builtin_trap();
    const NPacketLengthInfo info = lengths_.Lookup(packet_id);
    if (info.kind == NPacketLengthInfo::kUnknown) __builtin_trap();
    volatile uint8_t last = packet[size - 1];  // must be readable
    (void)last;
  }
  void RequestDisconnect(const char*, int32_t) override { disconnected = true; }

 private:
  const FramingRules rules_;
  const NPacketLengthMgr& lengths_;
};

struct Managers {
  Managers() {
    CUserServerPacketLengthMgr::CreateInstance(protocol::kPacketLengths);
    CZoneServerPacketLengthMgr::CreateInstance(protocol::kPacketLengths);
    CAccountClientPacketLengthMgr::CreateInstance(protocol::kPacketLengths);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Managers managers;
  static NServerStreamOperationPacketLength<CUserServerPacketLengthMgr> user;
  static NServerStreamOperationPacketLength<CZoneServerPacketLengthMgr> zone;
  static NClientStreamOperationPacketLength account;
  if (size < 2) return 0;

  // First byte: which peer; second: seed of the cut points.
  const int peer = data[0] % 3;
  uint32_t seed = data[1] | 1u;
  data += 2;
  size -= 2;
  const NStreamOperationPacketLength& framing =
      peer == 0 ? static_cast<const NStreamOperationPacketLength&>(user)
                : peer == 1 ? static_cast<const NStreamOperationPacketLength&>(zone) : account;
  const NPacketHandler::FramingRules rules = peer == 0   ? NPacketHandler::kUserRules
                                             : peer == 1 ? NPacketHandler::kZoneRules
                                                         : NPacketHandler::kAccountRules;
  const NPacketLengthMgr& lengths =
      peer == 0 ? static_cast<const NPacketLengthMgr&>(*InstanceCUserServerPacketLengthMgr())
      : peer == 1 ? static_cast<const NPacketLengthMgr&>(*InstanceCZoneServerPacketLengthMgr())
                  : *InstanceCAccountClientPacketLengthMgr();

  NLinearPacketQueue queue(20480);
  CheckingHandler handler(rules, lengths);
  handler.SetRecvQueue(&queue);
  std::vector<uint8_t> buffer(kBufferSize);
  int32_t fill = 0;
  size_t offset = 0;
  while (offset < size) {
    // Receive a piece of pseudo-random length into the room left.
    seed = seed * 1103515245u + 12345u;
    size_t piece = 1 + (seed >> 16) % 700;
    piece = std::min({piece, size - offset, static_cast<size_t>(kBufferSize - fill)});
    if (piece == 0) __builtin_trap();  // framing must never stall with a full buffer
    std::memcpy(buffer.data() + fill, data + offset, piece);
    fill += static_cast<int32_t>(piece);
    offset += piece;
    for (;;) {
      const int32_t n = framing.GetPacketLength(buffer.data(), fill);
      if (n < 0) return 0;  // the connection closes
      if (n == 0) break;
      if (n < 2 || n > fill || n > NPacketLengthTable::kMaxVariableLength) __builtin_trap();
      if (!queue.Push(buffer.data(), n)) {
        // Receive queue full: the connection would close; drain and stop.
        while (handler.ProcessPackets() == NPacketHandler::kLimitReached) {
        }
        return 0;
      }
      std::memmove(buffer.data(), buffer.data() + n, static_cast<size_t>(fill - n));
      fill -= n;
    }
    while (handler.ProcessPackets() == NPacketHandler::kLimitReached) {
    }
    // Whatever the stream framed, the handler must accept in full.
    if (handler.disconnected || queue.Used() != 0) __builtin_trap();
  }
  return 0;
}
