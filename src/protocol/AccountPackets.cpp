#include "protocol/AccountPackets.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "protocol/FieldCodec.h"

namespace protocol {

namespace {

// The first bytes of a login answer, through the 32-bit rate type at 106,
// zero beyond the packet's end: the 82-byte 0x2F1F then reads as the common
// layout with its missing fields zero, and no byte past the packet is read.
constexpr size_t kImageSize = 110;
using Image = std::array<uint8_t, kImageSize>;

constexpr size_t kRateType16Offset = 98;   // 0x29D0, 0x2AE0
constexpr size_t kRateType32Offset = 106;  // 0x29B6

// Reads the rest of a `length`-byte packet whose id was read into an image.
bool ReadImage(PacketReader& r, uint16_t id, int32_t length, Image& image) {
  const size_t body = static_cast<size_t>(length) - 2;
  if (r.Remaining() < body) return false;
  const size_t kept = std::min(static_cast<size_t>(length), kImageSize);
  image.fill(0);
  image[0] = static_cast<uint8_t>(id);
  image[1] = static_cast<uint8_t>(id >> 8);
  r.Bytes(image.data() + 2, kept - 2);
  r.Skip(static_cast<size_t>(length) - kept);
  return r.Ok();
}

// Writes the first `length` bytes of an image, zero-padded to `length`.
void WriteImage(PacketWriter& w, const Image& image, int32_t length) {
  const size_t kept = std::min(static_cast<size_t>(length), kImageSize);
  w.Bytes(image.data(), kept);
  w.Zeros(static_cast<size_t>(length) - kept);
}

void ParseFields(const Image& image, AccountLogonFields& f) {
  PacketReader r(image.data(), image.size());
  r.Skip(2);
  FieldReader fields(r, image.size());
  f.Fields(fields);
}

// The image of the common fields: the id, then offsets 2 to 94.
void BuildFields(uint16_t id, const AccountLogonFields& f, Image& image) {
  image.fill(0);
  PacketWriter w(image.data(), image.size());
  w.U16(id);
  FieldWriter fields(w);
  fields(f);
}

uint32_t ReadU16At(const Image& image, size_t offset) {
  PacketReader r(image.data() + offset, 2);
  return r.U16();
}

uint32_t ReadU32At(const Image& image, size_t offset) {
  PacketReader r(image.data() + offset, 4);
  return r.U32();
}

}  // namespace

bool AH_LOGON::Decode(PacketReader& r) {
  const uint16_t got = r.U16();
  const int32_t length = FixedLengthFor<AH_LOGON>(got);
  if (!r.Ok() || length == 0) return false;
  Image image{};
  if (!ReadImage(r, got, length, image)) return false;
  id = got;
  ParseFields(image, *this);
  rate_type = 0;
  if (id == 0x29D0 || id == 0x2AE0) rate_type = ReadU16At(image, kRateType16Offset);
  if (id == 0x29B6) rate_type = ReadU32At(image, kRateType32Offset);
  return true;
}

void AH_LOGON::Encode(PacketWriter& w) const {
  const int32_t length = FixedLengthFor<AH_LOGON>(id);
  if (length == 0) return w.Fail();
  Image image{};
  BuildFields(id, *this, image);
  if (id == 0x29D0 || id == 0x2AE0) {
    PacketWriter tail(image.data() + kRateType16Offset, 2);
    tail.U16(static_cast<uint16_t>(rate_type));
  } else if (id == 0x29B6) {
    PacketWriter tail(image.data() + kRateType32Offset, 4);
    tail.U32(rate_type);
  }
  WriteImage(w, image, length);
}

}  // namespace protocol
