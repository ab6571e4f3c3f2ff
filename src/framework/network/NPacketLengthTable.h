// A packet-length table: for each 16-bit packet id its fixed length, or a
// minimum for a packet that carries its total length at offset 2. The table
// borrows rows its owner defines (the protocol library's compile-time data)
// and knows no packet of its own. Immutable; read without locking from any
// thread.
#pragma once

#include <cstddef>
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

// One id's row: a fixed length, or kVariable and the smallest total length.
struct NPacketLengthRow {
  static constexpr int32_t kVariable = -1;

  int32_t id = 0;
  int32_t length = 0;
  int32_t minimum = 0;  // variable rows only
};

class NPacketLengthTable {
 public:
  // Largest total length of a variable-length packet.
  static constexpr int32_t kMaxVariableLength = 5120;

  // REQUIRES: rows[0, count) sorted by id, each id once, alive as long as
  // the table.
  constexpr NPacketLengthTable(const NPacketLengthRow* rows, size_t count)
      : rows_(rows), count_(count) {}

  // Fixed: minimum = maximum = the length. Variable: the row's minimum and
  // 5120. Unknown id: kind kUnknown, 0, 0.
  constexpr NPacketLengthInfo Lookup(int32_t packet_id) const {
    size_t low = 0;
    size_t high = count_;
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if (rows_[middle].id < packet_id) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low == count_ || rows_[low].id != packet_id) return NPacketLengthInfo{};
    const NPacketLengthRow& row = rows_[low];
    if (row.length == NPacketLengthRow::kVariable) {
      return NPacketLengthInfo{NPacketLengthInfo::kVariable, row.minimum, kMaxVariableLength};
    }
    return NPacketLengthInfo{NPacketLengthInfo::kFixed, row.length, row.length};
  }

  // Number of distinct ids held (for tests and diagnostics).
  constexpr int32_t GetRowCount() const { return static_cast<int32_t>(count_); }

 private:
  const NPacketLengthRow* rows_;
  size_t count_;
};
