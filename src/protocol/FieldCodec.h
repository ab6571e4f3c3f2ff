// The one reader, writer and sizer of packet fields. A packet struct lists
// its fields once, in wire order, in `template <class V> constexpr void
// Fields(V& v)`; Decode, Encode and the encoded length all follow from that
// list. Pure templates; safe from any thread.
//
// What Fields may say:
//   v(x)           an integer (8, 16 or 32 bits, little-endian), a float, a
//                  byte array or char array copied as it is, an array of
//                  such values, or a struct with its own Fields
//   v.Text(t)      a char array that always ends with a zero byte: Encode
//                  writes at most N - 1 characters, Decode forces the last
//                  byte to zero
//   v.Reserved(n)  n bytes this server neither reads nor sets: skipped by
//                  Decode, written as zeros by Encode
//   v.Each(items)  a variable packet's rest as whole items (a body that is
//                  not a whole number of them fails Decode)
//   v.Rest(bytes)  a variable packet's rest as bytes
// Fields are named by what they carry. Bytes the layout leaves unnamed are
// Reserved when this server never sets them, or a member named `unused`
// when a peer's bytes are kept as they arrived though the server does not
// read them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "protocol/PacketReader.h"
#include "protocol/PacketTraits.h"
#include "protocol/PacketWriter.h"

namespace protocol {

template <class T, class V>
concept HasFields = requires(T& t, V& v) { t.Fields(v); };

template <class T>
struct IsStdArray : std::false_type {};
template <class T, size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

// A field copied byte for byte: char and byte arrays, in either form.
template <class T>
constexpr bool kIsByteArray = [] {
  if constexpr (std::is_array_v<T>) {
    return sizeof(std::remove_extent_t<T>) == 1 && std::is_integral_v<std::remove_extent_t<T>>;
  } else if constexpr (IsStdArray<T>::value) {
    return sizeof(typename T::value_type) == 1 && std::is_integral_v<typename T::value_type>;
  } else {
    return false;
  }
}();

// The wire bytes of a field without Fields of its own. (A std::array of no
// elements still has a sizeof of 1.)
template <class T>
constexpr size_t PlainSize() {
  if constexpr (IsStdArray<T>::value) {
    return std::tuple_size_v<T> * PlainSize<typename T::value_type>();
  } else {
    return sizeof(T);
  }
}

template <class T>
constexpr size_t FieldSize();

// Counts the bytes of the fields, Each and Rest as many as they hold (none
// in a default value, so FieldSize below gives the fixed fields' bytes).
class FieldSizer {
 public:
  template <class T>
  constexpr void operator()(T& field) {
    if constexpr (HasFields<T, FieldSizer>) {
      field.Fields(*this);
    } else {
      size_ += PlainSize<T>();
    }
  }
  template <size_t N>
  constexpr void Text(char (&)[N]) {
    size_ += N;
  }
  constexpr void Reserved(size_t n) { size_ += n; }
  template <class T>
  constexpr void Each(std::vector<T>& items) {
    size_ += items.size() * FieldSize<T>();
  }
  constexpr void Rest(std::string& bytes) { size_ += bytes.size(); }

  constexpr size_t Size() const { return size_; }

 private:
  size_t size_ = 0;
};

// The bytes of T's fixed fields (a packet's without the id or a length
// field), or of a plain value.
template <class T>
constexpr size_t FieldSize() {
  T value{};
  FieldSizer sizer;
  sizer(value);
  return sizer.Size();
}

// Reads fields from a reader whose packet ends at offset `end`.
class FieldReader {
 public:
  FieldReader(PacketReader& reader, size_t end) : r_(reader), end_(end) {}

  template <class T>
  void operator()(T& field) {
    if constexpr (HasFields<T, FieldReader>) {
      field.Fields(*this);
    } else if constexpr (kIsByteArray<T>) {
      r_.Bytes(std::data(field), PlainSize<T>());
    } else if constexpr (IsStdArray<T>::value) {
      for (auto& element : field) (*this)(element);
    } else if constexpr (std::is_same_v<T, float>) {
      field = r_.F32();
    } else {
      static_assert(std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
      if constexpr (sizeof(T) == 1) field = static_cast<T>(r_.U8());
      if constexpr (sizeof(T) == 2) field = static_cast<T>(r_.U16());
      if constexpr (sizeof(T) == 4) field = static_cast<T>(r_.U32());
    }
  }
  template <size_t N>
  void Text(char (&text)[N]) {
    r_.Bytes(text, N);
    text[N - 1] = '\0';
  }
  void Reserved(size_t n) { r_.Skip(n); }
  template <class T>
  void Each(std::vector<T>& items) {
    constexpr size_t kItemSize = FieldSize<T>();
    static_assert(kItemSize > 0);
    const size_t left = Left();
    if (left % kItemSize != 0) return r_.Fail();
    items.assign(left / kItemSize, T{});
    for (T& item : items) (*this)(item);
  }
  void Rest(std::string& bytes) {
    bytes.assign(Left(), '\0');
    r_.Bytes(bytes.data(), bytes.size());
  }

 private:
  size_t Left() const { return end_ > r_.Offset() ? end_ - r_.Offset() : 0; }

  PacketReader& r_;
  size_t end_;
};

// Writes fields to a writer. Fields is one function for reading and
// writing, so it is called on a mutable object; this visitor only reads it.
class FieldWriter {
 public:
  explicit FieldWriter(PacketWriter& writer) : w_(writer) {}

  template <class T>
  void operator()(const T& field) {
    if constexpr (HasFields<T, FieldWriter>) {
      const_cast<T&>(field).Fields(*this);
    } else if constexpr (kIsByteArray<T>) {
      w_.Bytes(std::data(field), PlainSize<T>());
    } else if constexpr (IsStdArray<T>::value) {
      for (const auto& element : field) (*this)(element);
    } else if constexpr (std::is_same_v<T, float>) {
      w_.F32(field);
    } else {
      static_assert(std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
      if constexpr (sizeof(T) == 1) w_.U8(static_cast<uint8_t>(field));
      if constexpr (sizeof(T) == 2) w_.U16(static_cast<uint16_t>(field));
      if constexpr (sizeof(T) == 4) w_.U32(static_cast<uint32_t>(field));
    }
  }
  template <size_t N>
  void Text(const char (&text)[N]) {
    w_.FixedText(text, N);
  }
  void Reserved(size_t n) { w_.Zeros(n); }
  template <class T>
  void Each(const std::vector<T>& items) {
    for (const T& item : items) (*this)(item);
  }
  void Rest(const std::string& bytes) { w_.Bytes(bytes.data(), bytes.size()); }

 private:
  PacketWriter& w_;
};

// Whether P's fields fill its packet, P's field size being a constant.
template <class P>
constexpr bool FieldsFillPacketChecked() {
  constexpr size_t kFields = FieldSize<P>();
  if constexpr (VariablePacket<P>) {
    return kVariableHeaderSize + kFields == static_cast<size_t>(P::kMinLength);
  } else if constexpr (MultiIdPacket<P>) {
    for (const IdLength& entry : P::kIds) {
      if (2 + kFields > static_cast<size_t>(entry.length)) return false;
    }
    return true;
  } else {
    return 2 + kFields == static_cast<size_t>(P::kLength);
  }
}

// Whether FieldSize<P>() is a constant expression. It is not for a packet
// with a std::string or std::vector member where the standard library's
// containers are not constexpr for the compiler in use (libstdc++ 12 under
// clang 14); gcc 12, which builds the suite, evaluates every packet.
template <class P>
concept FieldSizeIsConstant = requires { typename std::integral_constant<size_t, FieldSize<P>()>; };

// Whether P's fields fill its packet: a fixed packet exactly, a variable
// packet its smallest length, a multi-id packet at most its shortest id.
// Only where the size cannot be evaluated at compile time (see above) is the
// answer left to the gcc build.
template <class P>
constexpr bool FieldsFillPacket() {
#if !defined(__clang__)
  static_assert(FieldSizeIsConstant<P>, "the packet's field size must be a constant expression");
#endif
  if constexpr (!FieldSizeIsConstant<P>) {
    return true;
  } else {
    return FieldsFillPacketChecked<P>();
  }
}

// Decodes a whole packet from its id on into `p`: the id (and the length
// field of a variable packet), then the fields. The bytes after the fields
// up to the packet's end (a longer variable packet, a multi-id packet's
// longer id) are skipped. False when short or malformed.
template <class P>
bool DecodeFields(P& p, PacketReader& r) {
  static_assert(FieldsFillPacket<P>(), "the fields do not fill the packet's length");
  const size_t start = r.Offset();
  size_t end = 0;
  if constexpr (VariablePacket<P>) {
    size_t body = 0;
    if (!ReadVariableHeader(r, P::kId, P::kMinLength, body)) return false;
    end = r.Offset() + body;
  } else if constexpr (MultiIdPacket<P>) {
    const uint16_t id = r.U16();
    const int32_t length = FixedLengthFor<P>(id);
    if (!r.Ok() || length == 0) return false;
    p.id = id;
    end = start + static_cast<size_t>(length);
  } else {
    if (!ReadId(r, P::kId)) return false;
    end = start + static_cast<size_t>(P::kLength);
  }
  FieldReader reader(r, end);
  p.Fields(reader);
  if (r.Ok() && r.Offset() < end) r.Skip(end - r.Offset());
  return r.Ok();
}

// Encodes `p` whole: the id (and a variable packet's length field), the
// fields, and zeros up to a multi-id packet's length for its id. A
// multi-id packet with an id it does not accept fails the writer.
template <class P>
void EncodeFields(const P& p, PacketWriter& w) {
  static_assert(FieldsFillPacket<P>(), "the fields do not fill the packet's length");
  const size_t start = w.Size();
  size_t length = 0;
  if constexpr (VariablePacket<P>) {
    BeginVariable(w, P::kId);
  } else if constexpr (MultiIdPacket<P>) {
    length = static_cast<size_t>(FixedLengthFor<P>(p.id));
    if (length == 0) return w.Fail();
    w.U16(p.id);
  } else {
    w.U16(P::kId);
  }
  FieldWriter writer(w);
  writer(p);
  if constexpr (VariablePacket<P>) {
    FinishVariable(w, start);
  } else if constexpr (MultiIdPacket<P>) {
    if (w.Ok() && w.Size() - start < length) w.Zeros(length - (w.Size() - start));
  }
}

}  // namespace protocol

// The members every packet struct with Fields has: Decode, Encode (see
// PacketTraits.h) and field-wise equality.
#define PROTOCOL_PACKET_CODEC(Type)                                                              \
  bool Decode(::protocol::PacketReader& r) { return ::protocol::DecodeFields(*this, r); }      \
  void Encode(::protocol::PacketWriter& w) const { ::protocol::EncodeFields(*this, w); }       \
  bool operator==(const Type&) const = default
