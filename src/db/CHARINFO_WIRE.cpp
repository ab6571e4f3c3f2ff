#include "db/CHARINFO_WIRE.h"

#include <cstring>

namespace {

// Where a field lies in the record. Named for the fields that are also read
// back from a received record, so both directions share one layout.
struct Field {
  size_t offset;
  size_t width;
};
constexpr Field kGid{0, 4};
constexpr Field kJob{64, 2};
constexpr Field kName{88, 24};
constexpr Field kSlot{118, 1};
constexpr Field kLastMap{122, 16};
constexpr Field kDeleteSecondsLeft{138, 4};

// Writes the low `width` bytes of `value`, least significant first.
void Put(uint8_t* bytes, size_t offset, size_t width, int64_t value) {
  const uint64_t bits = static_cast<uint64_t>(value);
  for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

int64_t GetSigned(const uint8_t* bytes, size_t offset, size_t width) {
  uint64_t bits = 0;
  for (size_t i = 0; i < width; ++i) bits |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
  const uint64_t sign = uint64_t{1} << (8 * width - 1);
  return static_cast<int64_t>((bits ^ sign) - sign);
}

void Put(uint8_t* bytes, Field field, int64_t value) {
  Put(bytes, field.offset, field.width, value);
}

int64_t GetSigned(const uint8_t* bytes, Field field) {
  return GetSigned(bytes, field.offset, field.width);
}

// Copies the text up to its terminator, at most the field's width; the rest stays zero.
void PutText(uint8_t* bytes, Field field, const char* text, size_t buffer_size) {
  const size_t length = strnlen(text, buffer_size < field.width ? buffer_size : field.width);
  std::memcpy(bytes + field.offset, text, length);
}

std::string GetText(const uint8_t* bytes, Field field) {
  const char* text = reinterpret_cast<const char*>(bytes + field.offset);
  return std::string(text, strnlen(text, field.width));
}

}  // namespace

CHARINFO_WIRE CHARINFO_WIRE::Build(const CHARINFO& info, int64_t now,
                                   int32_t delete_delay_seconds) {
  CHARINFO_WIRE wire;
  uint8_t* b = wire.bytes_.data();
  Put(b, kGid, info.GID);
  Put(b, 4, 8, info.column6);
  Put(b, 12, 4, info.column25);
  Put(b, 16, 8, info.column26);
  Put(b, 24, 4, info.column30);
  Put(b, 28, 4, info.column31);
  Put(b, 32, 4, info.column32);
  Put(b, 36, 4, info.column36);
  Put(b, 48, 2, info.column7);
  Put(b, 50, 4, info.hp);
  Put(b, 54, 4, info.maxHp);
  Put(b, 58, 2, info.sp);
  Put(b, 60, 2, info.maxSp);
  Put(b, 62, 2, info.column24);
  Put(b, kJob, info.job);
  Put(b, 66, 2, info.makeChoice2);
  Put(b, 68, 2, info.column49);
  Put(b, 70, 2, info.column38);
  Put(b, 72, 2, info.column4);
  Put(b, 74, 2, info.column5);
  Put(b, 76, 2, info.column39);
  Put(b, 78, 2, info.column44);
  Put(b, 80, 2, info.column42);
  Put(b, 82, 2, info.column43);
  Put(b, 84, 2, info.makeChoice1);
  Put(b, 86, 2, info.column41);
  PutText(b, kName, info.name, sizeof info.name);
  Put(b, 112, 1, info.attr1);
  Put(b, 113, 1, info.attr2);
  Put(b, 114, 1, info.attr3);
  Put(b, 115, 1, info.attr4);
  Put(b, 116, 1, info.attr5);
  Put(b, 117, 1, info.attr6);
  Put(b, kSlot, info.slot);
  PutText(b, kLastMap, info.lastMap, sizeof info.lastMap);
  Put(b, 142, 4, info.column46);
  Put(b, 146, 4, info.column47);
  Put(b, 150, 4, info.column48);
  Put(b, 154, 1, info.makeFlag);

  // Maxima grow by attr3 and attr4 percent, the attributes read back as the
  // unsigned bytes just written. 64-bit products, so a large maximum cannot overflow.
  const int64_t max_hp = info.maxHp + int64_t{info.maxHp} * b[114] / 100;
  const int64_t max_sp = info.maxSp + int64_t{info.maxSp} * b[115] / 100;
  Put(b, 54, 4, max_hp);
  Put(b, 60, 2, max_sp);
  if (GetSigned(b, 58, 2) > GetSigned(b, 60, 2)) Put(b, 58, 2, GetSigned(b, 60, 2));
  if (GetSigned(b, 50, 4) > GetSigned(b, 54, 4)) Put(b, 50, 4, GetSigned(b, 54, 4));

  int64_t seconds_left = 0;
  if (info.deleteReserveTime != 0) {
    seconds_left = int64_t{info.deleteReserveTime} + delete_delay_seconds - now;
    if (seconds_left < 1) seconds_left = 1;
  }
  Put(b, kDeleteSecondsLeft, seconds_left);
  return wire;
}

CHARINFO_WIRE CHARINFO_WIRE::FromBytes(const uint8_t* bytes) {
  CHARINFO_WIRE wire;
  std::memcpy(wire.bytes_.data(), bytes, kSize);
  return wire;
}

int32_t CHARINFO_WIRE::GID() const {
  return static_cast<int32_t>(GetSigned(bytes_.data(), kGid));
}

std::string CHARINFO_WIRE::name() const { return GetText(bytes_.data(), kName); }

int32_t CHARINFO_WIRE::job() const { return static_cast<int32_t>(GetSigned(bytes_.data(), kJob)); }

// A single byte, read unsigned like the other one-byte fields.
int32_t CHARINFO_WIRE::slot() const { return bytes_[kSlot.offset]; }

std::string CHARINFO_WIRE::lastMap() const { return GetText(bytes_.data(), kLastMap); }

int32_t CHARINFO_WIRE::deleteSecondsLeft() const {
  return static_cast<int32_t>(GetSigned(bytes_.data(), kDeleteSecondsLeft));
}
