/*
 * Frames packets where they lie in the receive queue: nothing is consumed until a packet is whole
 * and dispatched, so a return for lack of bytes simply starts over at the same header on the next
 * call.
 */
#include "framework/network/NPacketHandler.h"

#include "framework/core/StartupResult.h"

int32_t NPacketHandler::ProcessPacketsWith(const FramingRules& rules,
                                           const NPacketLengthMgr& lengths) {
  if (recv_queue_ == nullptr) return kIdle;
  int32_t handled = 0;
  for (;;) {
    if (IsHolding()) return kIdle;
    const int32_t available = recv_queue_->Used();
    if (available < 2) return kIdle;
    const uint8_t* packet = recv_queue_->Peek(2);
    // Low byte first: 0x34 0x12 is id 0x1234.
    const int32_t packet_id = packet[0] | (packet[1] << 8);
    const NPacketLengthInfo info = lengths.Lookup(packet_id);
    int32_t size = 0;
    if (info.kind == NPacketLengthInfo::kFixed && info.minimum >= 2) {
      size = info.minimum;
    } else if (info.kind == NPacketLengthInfo::kVariable) {
      if (available < 4) return kIdle;
      packet = recv_queue_->Peek(4);
      // The length field follows the id and counts the whole packet, header included.
      size = packet[2] | (packet[3] << 8);
      if (size < info.minimum || size > info.maximum) {
        // The diagnostic line for this case belongs to a log the server never installs.
        RequestDisconnect(SourceFileName(__FILE__), rules.out_of_range_reason);
        return kDisconnecting;
      }
    } else {
      RequestDisconnect(SourceFileName(__FILE__), rules.unknown_id_reason);
      return kDisconnecting;
    }
    if (available < size) return kIdle;
    packet = recv_queue_->Peek(size);
    Dispatch(packet_id, size, packet);
    // Comes after Dispatch, since consuming frees the bytes behind packet for the writer to
    // overwrite.
    recv_queue_->Consume(size);
    if (++handled >= rules.packets_per_call) return kLimitReached;
  }
}
