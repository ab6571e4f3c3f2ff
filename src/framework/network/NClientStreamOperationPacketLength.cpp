/*
 * Finds where an account-server packet ends by giving the inherited Frame() a lookup into the
 * account length manager. The verdict becomes the packet's length, 0 while more bytes are needed,
 * or -1, after logging, when the bytes cannot be framed.
 */
#include "framework/network/NClientStreamOperationPacketLength.h"

#include "framework/core/NLogWriter.h"
#include "framework/core/StartupResult.h"
#include "framework/network/CAccountClientPacketLengthMgr.h"

namespace {

NPacketLengthInfo LookupAccountPacket(int32_t packet_id) {
  const CAccountClientPacketLengthMgr* mgr = InstanceCAccountClientPacketLengthMgr();
  return mgr != nullptr ? mgr->Lookup(packet_id) : NPacketLengthInfo{};
}

}  // namespace

int32_t NClientStreamOperationPacketLength::GetPacketLength(const uint8_t* bytes,
                                                            int32_t available) const {
  const Framing framing = Frame(bytes, available, &LookupAccountPacket);
  switch (framing.verdict) {
    case Verdict::kComplete:
      // Only complete packets are recorded, so a packet arriving in pieces is not entered on each
      // attempt and the offending one appears only in its own log line.
      history_.Add(framing.packet_id, framing.length);
      return framing.length;
    case Verdict::kNeedMore:
      return 0;
    case Verdict::kUnknownId:
    case Verdict::kBadLength:
      break;
  }
  if (NLogWriter* log = GetCriticalLogWriter()) {
    log->Write(SourceFileName(__FILE__), __LINE__, "[ASVR] unknown packet received header(%d)",
               framing.packet_id);
    log->Write(SourceFileName(__FILE__), __LINE__, "[ASVR] history:%s", history_.Format().c_str());
  }
  // Returned even when there is no critical log to write to.
  return -1;
}
