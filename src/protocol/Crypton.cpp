#include "protocol/Crypton.h"

#include <algorithm>

namespace protocol {
namespace {

using Words = std::array<uint32_t, 4>;

// The two 4-bit permutations the S-box is built from, and their inverses.
constexpr uint8_t kP0[16] = {15, 14, 10, 1, 11, 5, 8, 13, 9, 3, 2, 7, 0, 6, 4, 12};
constexpr uint8_t kP1[16] = {11, 10, 13, 7, 8, 14, 0, 5, 15, 6, 3, 4, 1, 9, 2, 12};
constexpr uint8_t kP0Inverse[16] = {12, 3, 10, 9, 14, 5, 13, 11, 6, 8, 2, 4, 15, 7, 1, 0};
constexpr uint8_t kP1Inverse[16] = {6, 12, 14, 10, 11, 7, 9, 3, 4, 13, 1, 0, 15, 2, 5, 8};
// Bit masks of the column permutation.
constexpr uint8_t kMask[4] = {0xfc, 0xf3, 0xcf, 0x3f};
// Key-schedule constants: 0xac rotated left by j in every byte, and the
// round constants 0xa54ff53a + r * 0x3c6ef372.
constexpr uint32_t kMaskConstant[4] = {0xacacacacu, 0x59595959u, 0xb2b2b2b2u, 0x65656565u};
constexpr uint32_t kRoundConstantBase = 0xa54ff53au;
constexpr uint32_t kRoundConstantStep = 0x3c6ef372u;

constexpr uint8_t Rotl8(uint8_t x, int n) {
  return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}
constexpr uint32_t Rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
// Rotates each byte of x left by n bits on its own.
constexpr uint32_t ByteRotl(uint32_t x, int n) {
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    result |= uint32_t{Rotl8(static_cast<uint8_t>(x >> (8 * i)), n)} << (8 * i);
  }
  return result;
}

constexpr int Bit(int value, int bit) { return (value >> bit) & 1; }

// The base S-box, an involution: nibbles through the permutations, a linear
// mixing of their bits, and back through the inverse permutations.
constexpr uint8_t BaseS(uint8_t x) {
  const int a = kP1[x >> 4];
  const int b = kP0[x & 15];
  const int u = ((Bit(a, 3) ^ Bit(a, 0) ^ Bit(b, 2)) << 3) | ((Bit(a, 2) ^ Bit(b, 0)) << 2) |
                ((Bit(a, 1) ^ Bit(b, 0) ^ Bit(b, 3)) << 1) | (Bit(a, 3) ^ Bit(b, 1));
  const int v = ((Bit(b, 3) ^ Bit(a, 1)) << 3) | ((Bit(b, 2) ^ Bit(b, 1) ^ Bit(a, 3)) << 2) |
                ((Bit(b, 2) ^ Bit(a, 0)) << 1) | (Bit(b, 0) ^ Bit(a, 1) ^ Bit(a, 2));
  return static_cast<uint8_t>((kP1Inverse[v] << 4) | kP0Inverse[u]);
}

// The four round S-boxes: S0 and S1 rotate the output, S2 and S3 (their
// inverses) rotate the input.
struct SBoxes {
  uint8_t box[4][256];
  SBoxes() {
    for (int x = 0; x < 256; ++x) {
      const auto byte = static_cast<uint8_t>(x);
      box[0][x] = Rotl8(BaseS(byte), 1);
      box[1][x] = Rotl8(BaseS(byte), 3);
      box[2][x] = BaseS(Rotl8(byte, 7));
      box[3][x] = BaseS(Rotl8(byte, 5));
    }
  }
};

const SBoxes& Boxes() {
  static const SBoxes boxes;  // built once; thread-safe initialisation
  return boxes;
}

// The 4x4 byte state: a[r][c] is byte c of word r.
struct State {
  uint8_t a[4][4];

  static State FromWords(const Words& words) {
    State s;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) s.a[r][c] = static_cast<uint8_t>(words[r] >> (8 * c));
    }
    return s;
  }
  Words ToWords() const {
    Words words{};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) words[r] |= uint32_t{a[r][c]} << (8 * c);
    }
    return words;
  }
  static State FromBytes(const uint8_t* bytes) {
    State s;
    for (int n = 0; n < 16; ++n) s.a[n / 4][n % 4] = bytes[n];
    return s;
  }
  Crypton::Block ToBytes() const {
    Crypton::Block bytes;
    for (int n = 0; n < 16; ++n) bytes[n] = a[n / 4][n % 4];
    return bytes;
  }
};

// `offset` is 0 for the odd-round transforms and 2 for the even-round ones.
State Gamma(const State& in, int offset) {
  const SBoxes& boxes = Boxes();
  State out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out.a[r][c] = boxes.box[(r + c + offset) % 4][in.a[r][c]];
  }
  return out;
}

State Pi(const State& in, int offset) {
  State out;
  for (int c = 0; c < 4; ++c) {
    for (int t = 0; t < 4; ++t) {
      uint8_t byte = 0;
      for (int r = 0; r < 4; ++r) byte ^= in.a[r][c] & kMask[(r + c + t + offset) % 4];
      out.a[t][c] = byte;
    }
  }
  return out;
}

State Tau(const State& in) {
  State out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out.a[r][c] = in.a[c][r];
  }
  return out;
}

State AddKey(const State& in, const Words& key) {
  Words words = in.ToWords();
  for (int r = 0; r < 4; ++r) words[r] ^= key[r];
  return State::FromWords(words);
}

constexpr int kOdd = 0;
constexpr int kEven = 2;
int RoundOffset(int round) { return round % 2 == 1 ? kOdd : kEven; }

// The output transformation (an involution): the even column permutation
// applied to the rows.
State PhiEven(const State& in) { return Tau(Pi(Tau(in), kEven)); }

}  // namespace

Crypton::Crypton(const uint8_t* key, size_t key_length) {
  uint8_t k[kMaxKeySize] = {};
  std::copy_n(key, std::min(key_length, kMaxKeySize), k);
  // Even key bytes make one state, odd bytes the other; each goes through
  // one keyless round, and the two are folded into each other.
  State u;
  State v;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      u.a[i][j] = k[8 * i + 2 * j];
      v.a[i][j] = k[8 * i + 2 * j + 1];
    }
  }
  const Words u_words = Tau(Pi(Gamma(u, kOdd), kOdd)).ToWords();
  const Words v_words = Tau(Pi(Gamma(v, kEven), kEven)).ToWords();
  const uint32_t fold_u = u_words[0] ^ u_words[1] ^ u_words[2] ^ u_words[3];
  const uint32_t fold_v = v_words[0] ^ v_words[1] ^ v_words[2] ^ v_words[3];
  uint32_t e[8];
  for (int i = 0; i < 4; ++i) {
    e[i] = u_words[i] ^ fold_v;
    e[4 + i] = v_words[i] ^ fold_u;
  }
  for (int r = 0; r <= kRounds; ++r) {
    const uint32_t constant = kRoundConstantBase + static_cast<uint32_t>(r) * kRoundConstantStep;
    uint32_t* half = r % 2 == 0 ? e : e + 4;
    for (int j = 0; j < 4; ++j) round_keys_[r][j] = half[j] ^ constant ^ kMaskConstant[j];
    const uint32_t old[4] = {half[0], half[1], half[2], half[3]};
    if (r % 2 == 0) {
      half[0] = Rotl32(old[1], 24);
      half[1] = Rotl32(old[2], 16);
      half[2] = ByteRotl(old[3], 6);
      half[3] = ByteRotl(old[0], 6);
    } else {
      half[0] = ByteRotl(old[3], 2);
      half[1] = ByteRotl(old[0], 2);
      half[2] = Rotl32(old[1], 8);
      half[3] = Rotl32(old[2], 16);
    }
  }
}

Crypton::Block Crypton::Encrypt(const Block& plain) const {
  State x = AddKey(State::FromBytes(plain.data()), round_keys_[0]);
  for (int r = 1; r <= kRounds; ++r) {
    const int offset = RoundOffset(r);
    x = AddKey(Tau(Pi(Gamma(x, offset), offset)), round_keys_[r]);
  }
  return PhiEven(x).ToBytes();
}

Crypton::Block Crypton::Decrypt(const Block& cipher) const {
  State x = PhiEven(State::FromBytes(cipher.data()));
  for (int r = kRounds; r >= 1; --r) {
    const int offset = RoundOffset(r);
    // The inverse of a round: the key, the transposition and the column
    // permutation undo themselves; the odd and even substitutions undo
    // each other.
    x = Gamma(Pi(Tau(AddKey(x, round_keys_[r])), offset), offset == kOdd ? kEven : kOdd);
  }
  return AddKey(x, round_keys_[0]).ToBytes();
}

}  // namespace protocol
