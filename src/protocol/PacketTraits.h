// What every packet struct of this library shares: the shape the templates
// of Packet.h rely on, the opaque 155-byte character record, and the small
// header helpers the structs' Decode/Encode use. Pure declarations and
// functions; safe from any thread.
//
// A packet struct P has
//   static constexpr uint16_t kId;                    its id (the first of several, see kIds)
//   static constexpr int32_t kLength;                 fixed packets: total length, or
//   static constexpr bool kVariable = true;           variable packets, with
//   static constexpr int32_t kMinLength;              the smallest total length;
//   static constexpr std::array<IdLength, N> kIds;    optional: every id it accepts with its
//                                                     length, and then a field `uint16_t id`;
//   template <class V> constexpr void Fields(V&);     its fields after the id (and a variable
//                                                     length), once, in wire order (FieldCodec.h)
//   bool Decode(PacketReader&);                       reads from the id on; false when short
//                                                     or malformed
//   void Encode(PacketWriter&) const;                 writes the id (and a variable length)
// Decode and Encode come from Fields (PROTOCOL_PACKET_CODEC); only the
// account server's login answer, whose ids place fields differently, writes
// its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/network/NPacketLengthTable.h"
#include "protocol/PacketReader.h"
#include "protocol/PacketWriter.h"

namespace protocol {

// One character as the client receives it; built by the character database
// layer, carried here as opaque bytes.
inline constexpr size_t kCharInfoWireSize = 155;
using CharInfoWireBytes = std::array<uint8_t, kCharInfoWireSize>;

// Largest total length of a variable-length packet.
inline constexpr int32_t kMaxVariableLength = NPacketLengthTable::kMaxVariableLength;
// Id and length field of a variable-length packet.
inline constexpr size_t kVariableHeaderSize = 4;

// One id a multi-id struct accepts, with that id's fixed length.
struct IdLength {
  uint16_t id;
  int32_t length;
};

template <class P>
concept VariablePacket = requires {
  requires P::kVariable;
};

template <class P>
concept MultiIdPacket = requires {
  P::kIds;
};

// The fixed length of id `id` for P, or 0 when P does not accept it as a
// fixed-length packet.
template <class P>
constexpr int32_t FixedLengthFor(uint16_t id) {
  if constexpr (VariablePacket<P>) {
    return 0;
  } else if constexpr (MultiIdPacket<P>) {
    for (const IdLength& entry : P::kIds) {
      if (entry.id == id) return entry.length;
    }
    return 0;
  } else {
    return id == P::kId ? P::kLength : 0;
  }
}

template <class P>
constexpr bool Accepts(uint16_t id) {
  if constexpr (VariablePacket<P>) {
    return id == P::kId;
  } else {
    return FixedLengthFor<P>(id) != 0;
  }
}

// The id an instance is encoded with.
template <class P>
constexpr uint16_t IdOf(const P& packet) {
  if constexpr (MultiIdPacket<P>) {
    return packet.id;
  } else {
    (void)packet;
    return P::kId;
  }
}

// Reads the id; true when it is `id`.
inline bool ReadId(PacketReader& r, uint16_t id) {
  const uint16_t got = r.U16();
  return r.Ok() && got == id;
}

// Reads the id and the length field of a variable packet; true when the id
// matches and the length is at least `min_length` and fits the bytes left.
// `body` is then the number of bytes after the length field.
inline bool ReadVariableHeader(PacketReader& r, uint16_t id, int32_t min_length, size_t& body) {
  if (!ReadId(r, id)) return false;
  const uint16_t length = r.U16();
  if (!r.Ok() || length < min_length || length < kVariableHeaderSize) return false;
  body = length - kVariableHeaderSize;
  return body <= r.Remaining();
}

// Starts a variable packet: the id and a length field filled by
// FinishVariable. Returns the packet's start offset in the writer.
inline size_t BeginVariable(PacketWriter& w, uint16_t id) {
  const size_t start = w.Size();
  w.U16(id);
  w.U16(0);
  return start;
}

// Fills the length field of the packet begun at `start`; a packet longer
// than a variable packet may be fails the writer.
inline void FinishVariable(PacketWriter& w, size_t start) {
  if (!w.Ok()) return;
  const size_t length = w.Size() - start;
  if (length > static_cast<size_t>(kMaxVariableLength)) {
    w.Fail();
    return;
  }
  w.PatchU16(start + 2, static_cast<uint16_t>(length));
}

}  // namespace protocol
