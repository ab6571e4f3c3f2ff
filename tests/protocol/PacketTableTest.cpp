// Every struct of the type list against the packet-length table, and the
// properties every struct must have whatever its fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "protocol/PacketLengths.h"
#include "protocol/AllPackets.h"
#include "protocol/Packet.h"

namespace {

using protocol::IdLength;
using Bytes = std::vector<uint8_t>;

// Calls f once for each type in Tuple, with the type as its only input: f takes no arguments, so
// callers pass a lambda with a template parameter. An ASSERT that fails inside such a lambda
// returns from that one call, and the walk goes on with the next struct.
template <class Tuple, class F>
void ForEachPacket(F&& f) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (f.template operator()<std::tuple_element_t<I, Tuple>>(), ...);
  }
  (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

// Every id P accepts, with its fixed length (-1 for a variable packet).
template <class P>
std::vector<IdLength> AcceptedIds() {
  // Tested first because a struct with several ids lists each of them with its own length in kIds,
  // while the other two branches build a single entry from kId.
  if constexpr (protocol::MultiIdPacket<P>) {
    return {P::kIds.begin(), P::kIds.end()};
  } else if constexpr (protocol::VariablePacket<P>) {
    return {{P::kId, -1}};
  } else {
    return {{P::kId, P::kLength}};
  }
}

// A struct opts out of the table by declaring kInLengthTable as false; one without the member
// counts as listed. The requires expression sends a missing member to the second branch instead of
// failing to compile.
template <class P>
constexpr bool InLengthTable() {
  if constexpr (requires { P::kInLengthTable; }) {
    return P::kInLengthTable;
  } else {
    return true;
  }
}

// Only a multi-id struct stores its id in a field. For any other struct the argument has no effect
// and the result is a plain default packet.
template <class P>
P WithId(uint16_t id) {
  P packet{};
  if constexpr (protocol::MultiIdPacket<P>) packet.id = id;
  return packet;
}

template <class P>
int32_t SmallestLength(const IdLength& accepted) {
  // AcceptedIds gives -1 as the length of a single-id variable packet, which would turn into a
  // huge value when cast to size_t, so the struct's own minimum is used.
  if constexpr (protocol::VariablePacket<P>) {
    return P::kMinLength;
  } else {
    return accepted.length;
  }
}

TEST(PacketTableTest, EveryStructsLengthsAgreeWithTheLengthTable) {
  ForEachPacket<protocol::AllPackets>([]<class P>() {
    SCOPED_TRACE(typeid(P).name());
    for (const IdLength& accepted : AcceptedIds<P>()) {
      const NPacketLengthInfo info = protocol::kPacketLengths.Lookup(accepted.id);
      SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << accepted.id);
      if constexpr (!InLengthTable<P>()) {
        EXPECT_EQ(info.kind, NPacketLengthInfo::kUnknown);
      } else if constexpr (protocol::VariablePacket<P>) {
        EXPECT_EQ(info.kind, NPacketLengthInfo::kVariable);
        EXPECT_EQ(info.minimum, P::kMinLength);
      } else {
        EXPECT_EQ(info.kind, NPacketLengthInfo::kFixed);
        EXPECT_EQ(info.minimum, accepted.length);
      }
    }
  });
}

TEST(PacketTableTest, ADefaultStructEncodesToItsLengthAndDecodesBack) {
  ForEachPacket<protocol::AllPackets>([]<class P>() {
    SCOPED_TRACE(typeid(P).name());
    for (const IdLength& accepted : AcceptedIds<P>()) {
      SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << accepted.id);
      const P original = WithId<P>(accepted.id);
      const Bytes bytes = protocol::EncodePacket(original);
      ASSERT_GE(bytes.size(), 2u);
      EXPECT_EQ(bytes[0] | (bytes[1] << 8), accepted.id);
      if constexpr (protocol::VariablePacket<P>) {
        ASSERT_GE(bytes.size(), static_cast<size_t>(P::kMinLength));
        // The length field in bytes 2 and 3 counts the whole packet, including the id and the
        // field itself.
        EXPECT_EQ(static_cast<size_t>(bytes[2] | (bytes[3] << 8)), bytes.size());
      } else {
        EXPECT_EQ(bytes.size(), static_cast<size_t>(accepted.length));
      }
      // Starts from an id other than the encoded one, so a multi-id struct compares equal only if
      // decoding sets the id. An accepted id of 0 needs 1 here, because 0 would already match.
      P decoded = WithId<P>(accepted.id == 0 ? 1 : 0);
      EXPECT_TRUE(protocol::DecodePacket(bytes.data(), bytes.size(), decoded));
      EXPECT_TRUE(decoded == original);
    }
  });
}

TEST(PacketTableTest, NoTwoStructsClaimTheSameId) {
  std::map<uint16_t, std::string> owners;
  ForEachPacket<protocol::AllPackets>([&]<class P>() {
    for (const IdLength& accepted : AcceptedIds<P>()) {
      // emplace keeps an existing entry, so on a clash it->second names the earlier claimant. An
      // id listed twice by the same struct fails as well.
      const auto [it, inserted] = owners.emplace(accepted.id, typeid(P).name());
      EXPECT_TRUE(inserted) << "0x" << std::hex << accepted.id << " claimed by " << it->second
                            << " and " << typeid(P).name();
    }
  });
}

// Every id a peer may send this server has a struct, so a handler never
// reads a received packet by hand.
TEST(PacketTableTest, EveryReceivedIdHasAStruct) {
  const uint16_t received[] = {
      // from game clients
      0x0065, 0x0066, 0x0187, 0x023B, 0x0827, 0x0829, 0x082B, 0x0841, 0x08B8, 0x08BA, 0x08BC,
      0x08BE, 0x08C3, 0x08C5, 0x08D4, 0x08FC, 0x098F, 0x09A1, 0x0A39, 0x0AEC,
      // from the account server
      0x2906, 0x2907, 0x290D, 0x2973, 0x297D, 0x2980, 0x2982, 0x29B6, 0x29B9, 0x29BA, 0x29C2,
      0x29D0, 0x29E6, 0x29EC, 0x2A01, 0x2A3A, 0x2A9D, 0x2ACA, 0x2AD9, 0x2ADD, 0x2ADE, 0x2AE0,
      0x2AE2, 0x2F08, 0x2F1F,
      // from zone servers
      0x0211, 0x2904, 0x2908, 0x290B, 0x2910, 0x2912, 0x2913, 0x2914, 0x297E, 0x29BB, 0x29DA,
      0x29EB, 0x2A25, 0x2A33, 0x2A34, 0x2A35, 0x2A3D, 0x2A7F, 0x2A84, 0x2A85, 0x2A91};
  for (uint16_t id : received) {
    bool found = false;
    ForEachPacket<protocol::AllPackets>(
        [&]<class P>() { found = found || protocol::Accepts<P>(id); });
    EXPECT_TRUE(found) << "no struct for 0x" << std::hex << id;
  }
}

// A body of distinct bytes, decoded, encoded and decoded again, must give
// the same struct: a Decode and Encode that disagree on the order or width
// of fields would move the bytes around.
TEST(PacketTableTest, DecodeAndEncodeAgreeOnEveryField) {
  ForEachPacket<protocol::AllPackets>([]<class P>() {
    SCOPED_TRACE(typeid(P).name());
    for (const IdLength& accepted : AcceptedIds<P>()) {
      SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << accepted.id);
      size_t length = static_cast<size_t>(SmallestLength<P>(accepted));
      if constexpr (std::is_same_v<P, protocol::HEADER_HC_CHARLIST_PAGE>) {
        length += protocol::kCharInfoWireSize;  // one whole record
      } else if constexpr (std::is_same_v<P, protocol::HEADER_HC_ACCESSIBLE_MAPNAME>) {
        length += 20;  // one whole entry
      } else if constexpr (std::is_same_v<P, protocol::HEADER_CH_DELETE_CHAR3_EXT>) {
        length += 5;  // some text
      }
      Bytes bytes(length);
      for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
      bytes[0] = static_cast<uint8_t>(accepted.id);
      bytes[1] = static_cast<uint8_t>(accepted.id >> 8);
      if constexpr (protocol::VariablePacket<P>) {
        bytes[2] = static_cast<uint8_t>(length);
        bytes[3] = static_cast<uint8_t>(length >> 8);
      }
      P first;
      ASSERT_TRUE(protocol::DecodePacket(bytes.data(), bytes.size(), first));
      const Bytes once = protocol::EncodePacket(first);
      ASSERT_EQ(once.size(), bytes.size());
      EXPECT_EQ(protocol::EncodedLength(first), once.size());
      P second;
      ASSERT_TRUE(protocol::DecodePacket(once.data(), once.size(), second));
      EXPECT_TRUE(first == second);
      EXPECT_EQ(protocol::EncodePacket(second), once);
    }
  });
}

TEST(PacketTableTest, EveryStructRefusesAnIdItDoesNotAccept) {
  ForEachPacket<protocol::AllPackets>([]<class P>() {
    SCOPED_TRACE(typeid(P).name());
    const IdLength accepted = AcceptedIds<P>().front();
    Bytes bytes = protocol::EncodePacket(WithId<P>(accepted.id));
    // Flipping one bit gives an id to refuse, for example 0x0187 becomes 0x4187. Length and body
    // stay as encoded, so the id is the only reason for a refusal. The assertion below stops the
    // check if the struct accepts the flipped id as well.
    const uint16_t other = static_cast<uint16_t>(accepted.id ^ 0x4000);
    ASSERT_FALSE(protocol::Accepts<P>(other));
    bytes[0] = static_cast<uint8_t>(other);
    bytes[1] = static_cast<uint8_t>(other >> 8);
    P packet;
    EXPECT_FALSE(protocol::DecodePacket(bytes.data(), bytes.size(), packet));
    protocol::PacketReader reader(bytes.data(), bytes.size());
    // Decode has to check the id by itself, because it can be called directly on a reader, without
    // DecodePacket around it.
    EXPECT_FALSE(packet.Decode(reader));
  });
}

}  // namespace
