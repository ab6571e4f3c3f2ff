// The 155-byte record of one character as the client receives it
// (little-endian, multi-byte values signed), built from a CHARINFO, and read
// back field by field by a peer that received one. A value type; Build and
// the readers are pure functions, safe on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/CHARINFO.h"

class CHARINFO_WIRE {
 public:
  static constexpr size_t kSize = 155;
  // Default deletion delay in seconds (CHARACTER_DELETE_DELAY_SECOND absent).
  static constexpr int32_t kDefaultDeleteDelaySeconds = 60;

  // The record of `info`: fields cut to their wire width, maxHp and maxSp
  // scaled by attr3 and attr4 (percent), hp and sp clamped to the scaled
  // maxima, and at offset 138 the seconds left until deletion is allowed
  // (0 when none is reserved, otherwise at least 1), counted from `now`
  // (seconds since 1970) with a delay of `delete_delay_seconds`.
  static CHARINFO_WIRE Build(const CHARINFO& info, int64_t now, int32_t delete_delay_seconds);

  // A record as received. REQUIRES: bytes points to kSize readable bytes.
  static CHARINFO_WIRE FromBytes(const uint8_t* bytes);

  // Fields as Build wrote them; texts end at their first zero byte or at
  // their wire width.
  int32_t GID() const;
  std::string name() const;
  int32_t job() const;
  int32_t slot() const;
  std::string lastMap() const;
  int32_t deleteSecondsLeft() const;

  const uint8_t* data() const { return bytes_.data(); }
  static constexpr size_t size() { return kSize; }

 private:
  std::array<uint8_t, kSize> bytes_{};
};

static_assert(sizeof(CHARINFO_WIRE) == CHARINFO_WIRE::kSize, "the record is sent as it lies");
