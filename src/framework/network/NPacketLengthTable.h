// The packet-length table of the game protocol: for each 16-bit packet id its
// fixed length, or -1 with a minimum for a packet that carries its total
// length at offset 2. Built once during static initialisation from three
// row lists; an id listed twice keeps its first row. Read-only afterwards and
// read without locking from any thread.
#pragma once

#include <cstdint>

// Answer of a length look-up.
struct NPacketLengthInfo {
  static constexpr int32_t kUnknown = -1;
  static constexpr int32_t kVariable = 0;
  static constexpr int32_t kFixed = 1;

  int32_t kind = kUnknown;
  int32_t minimum = 0;
  int32_t maximum = 0;
};

class NPacketLengthTable {
 public:
  // Largest total length of a variable-length packet.
  static constexpr int32_t kMaxVariableLength = 5120;

  // Fixed: minimum = maximum = the length. Variable: the row's minimum and
  // 5120. Unknown id: kind kUnknown, 0, 0.
  static NPacketLengthInfo Lookup(int32_t packet_id);

  // Number of distinct ids held (for tests and diagnostics).
  static int32_t GetRowCount();
};
