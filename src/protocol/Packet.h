// Decoding and encoding whole packets of any struct of this library (see
// PacketTraits.h for the shape they share). Pure functions; safe from any
// thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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
