// Decoding and encoding whole packets of any struct of this library (see
// PacketTraits.h for the shape they share). Pure functions; safe from any
// thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/network/NPacketEncoder.h"
#include "protocol/FieldCodec.h"
#include "protocol/PacketLengths.h"
#include "protocol/PacketReader.h"
#include "protocol/PacketTraits.h"
#include "protocol/PacketWriter.h"

namespace protocol {

// Whether P's lengths are the rows of the packet-length table: a fixed row
// of each id's length, or a variable row of its smallest length. A struct
// that says kInLengthTable = false has an id with no row.
template <class P>
constexpr bool AgreesWithLengthTable() {
  if constexpr (requires { P::kInLengthTable; }) {
    if constexpr (!P::kInLengthTable) {
      return kPacketLengths.Lookup(P::kId).kind == NPacketLengthInfo::kUnknown;
    }
  }
  if constexpr (VariablePacket<P>) {
    const NPacketLengthInfo info = kPacketLengths.Lookup(P::kId);
    return info.kind == NPacketLengthInfo::kVariable && info.minimum == P::kMinLength;
  } else if constexpr (MultiIdPacket<P>) {
    for (const IdLength& entry : P::kIds) {
      const NPacketLengthInfo info = kPacketLengths.Lookup(entry.id);
      if (info.kind != NPacketLengthInfo::kFixed || info.minimum != entry.length) return false;
    }
    return true;
  } else {
    const NPacketLengthInfo info = kPacketLengths.Lookup(P::kId);
    return info.kind == NPacketLengthInfo::kFixed && info.minimum == P::kLength;
  }
}

// Decodes the framed packet data[0, length) into `out`. False, leaving `out`
// unchanged, when the id is not one P accepts, when `length` is not the
// id's fixed length, when a variable packet's length field is not `length`
// or lies outside [kMinLength, 5120], or when Decode rejects the body.
template <class P>
bool DecodePacket(const uint8_t* data, size_t length, P& out) {
  static_assert(AgreesWithLengthTable<P>(), "the struct's length is not its row's");
  if (data == nullptr || length < 2) return false;
  const uint16_t id = static_cast<uint16_t>(data[0] | (data[1] << 8));
  if constexpr (VariablePacket<P>) {
    if (id != P::kId || length < kVariableHeaderSize) return false;
    const size_t field = static_cast<size_t>(data[2] | (data[3] << 8));
    if (field != length || field < static_cast<size_t>(P::kMinLength) ||
        field > static_cast<size_t>(kMaxVariableLength)) {
      return false;
    }
  } else {
    const int32_t fixed = FixedLengthFor<P>(id);
    if (fixed == 0 || static_cast<size_t>(fixed) != length) return false;
  }
  PacketReader reader(data, length);
  P decoded;
  if (!decoded.Decode(reader) || !reader.Ok()) return false;
  out = std::move(decoded);
  return true;
}

// Encodes `packet` into buffer[0, capacity); returns its length, or 0 when it
// does not fit, when a multi-id struct carries an id it does not accept, or
// when a variable packet would exceed 5120 bytes. Bytes past the returned
// length are untouched; on 0 the buffer may hold a partial packet.
template <class P>
size_t EncodeInto(const P& packet, uint8_t* buffer, size_t capacity) {
  static_assert(AgreesWithLengthTable<P>(), "the struct's length is not its row's");
  if constexpr (!VariablePacket<P>) {
    if (!Accepts<P>(IdOf(packet))) return 0;
  }
  PacketWriter writer(buffer, capacity);
  packet.Encode(writer);
  if (!writer.Ok()) return 0;
  if constexpr (!VariablePacket<P>) {
    // Our own encoders always write exactly the fixed length.
    if (writer.Size() != static_cast<size_t>(FixedLengthFor<P>(IdOf(packet)))) return 0;
  }
  return writer.Size();
}

// The length EncodeInto gives `packet`, or 0 when it cannot be encoded: a
// multi-id struct with an id it does not accept, a variable packet longer
// than 5120 bytes. (A variable packet without Fields would be sized by
// writing it; every one has them.)
template <class P>
size_t EncodedLength(const P& packet) {
  if constexpr (!VariablePacket<P>) {
    return static_cast<size_t>(FixedLengthFor<P>(IdOf(packet)));
  } else {
    static_assert(HasFields<P, FieldSizer>, "a variable packet is sized from its Fields");
    FieldSizer sizer;
    sizer(const_cast<P&>(packet));  // Fields serves reading and writing; the sizer only reads
    const size_t length = kVariableHeaderSize + sizer.Size();
    return length <= static_cast<size_t>(kMaxVariableLength) ? length : 0;
  }
}

// Several parts sent as one chunk, back to back: packet structs, encoded as
// EncodeInto encodes them, and byte arrays (an account-id prefix), copied.
// The bytes are those of the parts sent one by one; as one chunk they leave
// in one send. Holds references: valid while the parts live.
template <class... Parts>
class OneChunk {
 public:
  explicit OneChunk(const Parts&... parts) : parts_(parts...) {}
  const std::tuple<const Parts&...>& parts() const { return parts_; }

 private:
  std::tuple<const Parts&...> parts_;
};

// The chunk's length, or 0 when one of its packets cannot be encoded.
template <class... Parts>
size_t EncodedLength(const OneChunk<Parts...>& chunk) {
  size_t total = 0;
  bool ok = true;
  const auto add = [&]<class T>(const T& part) {
    size_t length = 0;
    if constexpr (kIsByteArray<T>) {
      length = PlainSize<T>();
    } else {
      length = EncodedLength(part);
      ok = ok && length != 0;
    }
    total += length;
  };
  std::apply([&](const auto&... parts) { (add(parts), ...); }, chunk.parts());
  return ok ? total : 0;
}

// Encodes the chunk into buffer[0, capacity); its length, or 0 when a part
// does not fit or cannot be encoded (EncodeInto of each packet).
template <class... Parts>
size_t EncodeInto(const OneChunk<Parts...>& chunk, uint8_t* buffer, size_t capacity) {
  size_t used = 0;
  bool ok = true;
  const auto put = [&]<class T>(const T& part) {
    if (!ok) return;
    size_t length = 0;
    if constexpr (kIsByteArray<T>) {
      length = PlainSize<T>();
      if (length > capacity - used) {
        ok = false;
        return;
      }
      std::memcpy(buffer + used, std::data(part), length);
    } else {
      length = EncodeInto(part, buffer + used, capacity - used);
      ok = length != 0;
    }
    used += length;
  };
  std::apply([&](const auto&... parts) { (put(parts), ...); }, chunk.parts());
  return ok ? used : 0;
}

// `packet` (or a OneChunk) as a stream writes it straight into its send queue
// (NStreamObject::Send): its encoded length reserved, then EncodeInto there.
// Valid while `packet` lives.
template <class P>
NPacketEncoder InPlace(const P& packet) {
  return NPacketEncoder(static_cast<int32_t>(EncodedLength(packet)), &packet,
                        [](const void* object, uint8_t* span, int32_t capacity) {
                          return static_cast<int32_t>(EncodeInto(*static_cast<const P*>(object),
                                                                 span, static_cast<size_t>(capacity)));
                        });
}

// The encoded packet, or an empty vector when it cannot be encoded (see
// EncodeInto).
template <class P>
std::vector<uint8_t> EncodePacket(const P& packet) {
  size_t capacity = static_cast<size_t>(kMaxVariableLength);
  if constexpr (!VariablePacket<P>) {
    capacity = static_cast<size_t>(FixedLengthFor<P>(IdOf(packet)));
  }
  std::vector<uint8_t> bytes(capacity);
  bytes.resize(capacity == 0 ? 0 : EncodeInto(packet, bytes.data(), bytes.size()));
  return bytes;
}

// A fixed-length packet with a single id, encoded on the stack.
template <class P>
requires(!VariablePacket<P> &&
         !MultiIdPacket<P>) std::array<uint8_t, P::kLength> EncodeFixed(const P& packet) {
  static_assert(AgreesWithLengthTable<P>(), "the struct's length is not its row's");
  std::array<uint8_t, P::kLength> bytes{};
  PacketWriter writer(bytes.data(), bytes.size());
  packet.Encode(writer);
  return bytes;
}

}  // namespace protocol
