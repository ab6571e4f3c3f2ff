// The packet entry of a protocol handler, its second base. Called on the
// process-manager thread only, one packet at a time.
#pragma once

#include <cstdint>

class CAsyncProcess {
 public:
  virtual ~CAsyncProcess() = default;
  // `packet` addresses the whole packet including its 2-byte header; `length`
  // is its total length. True: handled or deliberately ignored; false: the
  // connection must be closed.
  virtual bool ProcessPacket(int32_t key, const uint8_t* packet, uint16_t header,
                             int32_t length) = 0;
};
