// The wire record of a character: layout, narrowing, scaled maxima and
// clamps, and the seconds left until deletion.
#include "db/CHARINFO_WIRE.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Joins `width` bytes from `offset`, lowest byte first, and widens the result with its sign, so a
// narrowed negative number reads back as itself. Two bytes holding 0xFFFE show how: the sign bit
// is 0x8000, 0xFFFE ^ 0x8000 is 0x7FFE, and taking 0x8000 off gives -2. The width must be 1 to 8,
// since at 0 the shift for the sign bit would be negative.
int64_t Read(const CHARINFO_WIRE& wire, size_t offset, size_t width) {
  uint64_t bits = 0;
  for (size_t i = 0; i < width; ++i) bits |= uint64_t{wire.data()[offset + i]} << (8 * i);
  const uint64_t sign = uint64_t{1} << (8 * width - 1);
  return static_cast<int64_t>((bits ^ sign) - sign);
}

// Zeroes the whole struct, so a case sets just the fields it is about and Build never reads an
// uninitialised number or an unterminated string.
CHARINFO Blank() {
  CHARINFO info;
  std::memset(&info, 0, sizeof info);
  return info;
}

// The table's ranges and the two strings at 88 and 122 join without a gap up to byte 155, so each
// byte of the record is checked, including the zero bytes at 40 and 119. Widening a field moves
// every offset behind it.
TEST(CHARINFO_WIRETest, EveryFieldLandsAtItsOffsetCutToItsWidth) {
  CHARINFO info = Blank();
  info.GID = 0x11223344;
  std::strcpy(info.name, "abcdefghijklmnopqrstuvwxy");  // 25 characters: 24 are sent
  info.job = 0x10002;                                   // 2 bytes sent: 2
  info.column4 = -2;
  info.column5 = 0x7005;
  info.column6 = 0x0102030405060708;
  info.column7 = 0x12345;
  info.attr1 = 1;
  info.attr2 = 2;
  // With attr3 and attr4 at 0 the maxima go out unscaled, as 40 and 10, and hp 30 and sp 9 stay
  // below them, so neither scaling nor clamping blurs the layout check.
  info.attr3 = 0;
  info.attr4 = 0;
  info.attr5 = 0x105;  // 1 byte sent: 5
  info.attr6 = 6;
  info.hp = 30;
  info.maxHp = 40;
  info.sp = 9;
  info.maxSp = 10;
  std::strcpy(info.lastMap, "abcdefghijklmnopq");  // 17 characters: 16 are sent
  info.slot = 7;
  info.column24 = 24;
  info.column25 = 25;
  info.column26 = -26;
  info.column30 = 30;
  info.column31 = 31;
  info.column32 = 32;
  info.column36 = 36;
  info.makeChoice2 = 37;
  info.column38 = 38;
  info.column39 = 39;
  info.makeChoice1 = 40;
  info.column41 = 41;
  info.column42 = 42;
  info.column43 = 43;
  info.column44 = 44;
  info.column46 = 46;
  info.column47 = 47;
  info.column48 = 48;
  info.column49 = 49;
  info.makeFlag = 1;
  // Not sent: filling them must change nothing.
  info.AID = 999;
  info.lastX = info.lastY = info.deleteLock = 5;
  info.column27 = info.column28 = info.column29 = 5;
  info.restartX = info.restartY = 5;
  std::strcpy(info.restartMap, "nowhere");
  info.instanceZoneSID = 5;

  // deleteReserveTime is still 0, so the time 1000 and the delay 60 have no effect and offset 138
  // holds 0.
  const CHARINFO_WIRE wire = CHARINFO_WIRE::Build(info, 1000, 60);
  const struct {
    size_t offset, width;
    int64_t value;
  } fields[] = {
      {0, 4, 0x11223344}, {4, 8, 0x0102030405060708}, {12, 4, 25}, {16, 8, -26}, {24, 4, 30},
      {28, 4, 31},        {32, 4, 32},                {36, 4, 36}, {40, 8, 0},   {48, 2, 0x2345},
      {50, 4, 30},        {54, 4, 40},                {58, 2, 9},  {60, 2, 10},  {62, 2, 24},
      {64, 2, 2},         {66, 2, 37},                {68, 2, 49}, {70, 2, 38},  {72, 2, -2},
      {74, 2, 0x7005},    {76, 2, 39},                {78, 2, 44}, {80, 2, 42},  {82, 2, 43},
      {84, 2, 40},        {86, 2, 41},                {112, 1, 1}, {113, 1, 2},  {114, 1, 0},
      {115, 1, 0},        {116, 1, 5},                {117, 1, 6}, {118, 1, 7},  {119, 3, 0},
      {138, 4, 0},        {142, 4, 46},               {146, 4, 47}, {150, 4, 48}, {154, 1, 1},
  };
  for (const auto& field : fields) {
    EXPECT_EQ(Read(wire, field.offset, field.width), field.value) << "offset " << field.offset;
  }
  // The cut name fills all 24 bytes and leaves no room for a terminating zero, so the bytes are
  // compared by length, not as a C string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wire.data() + 88), 24),
            "abcdefghijklmnopqrstuvwx");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wire.data() + 122), 16),
            "abcdefghijklmnop");
  EXPECT_EQ(CHARINFO_WIRE::size(), 155u);

  // What a client reads back from the bytes (the simulators read records this way).
  const CHARINFO_WIRE read = CHARINFO_WIRE::FromBytes(wire.data());
  EXPECT_EQ(read.GID(), 0x11223344);
  EXPECT_EQ(read.name(), "abcdefghijklmnopqrstuvwx");
  EXPECT_EQ(read.job(), 2);
  EXPECT_EQ(read.slot(), 7);
  EXPECT_EQ(read.lastMap(), "abcdefghijklmnop");
  EXPECT_EQ(read.deleteSecondsLeft(), 0);
}

// A maximum grows by its attribute in percent: maxHp 400 with attr3 50 becomes 600. Points are
// held against the scaled maximum, so hp 500 passes although maxHp is 400, while hp 700 is cut to
// 600. attr4 does the same for sp: 20 with 50 becomes 30.
TEST(CHARINFO_WIRETest, MaximaAreScaledByAttributesAndPointsClampedToThem) {
  const struct {
    int32_t hp, max_hp, attr3, sp, max_sp, attr4;
    int64_t wire_hp, wire_max_hp, wire_sp, wire_max_sp;
  } cases[] = {
      {500, 400, 50, 10, 10, 0, 500, 600, 10, 10},
      {700, 400, 50, 10, 10, 0, 600, 600, 10, 10},
      {100, 400, 0, 30, 20, 50, 100, 400, 30, 30},
      {100, 400, 0, 31, 20, 50, 100, 400, 30, 30},
      // attr3 is read as the byte sent: 300 is 44.
      {1000, 100, 300, 0, 0, 0, 144, 144, 0, 0},
      // maxSp is scaled, then cut to 16 bits: 30000 * 1.5 = 45000 reads as -20536,
      // so every sp above it is clamped to that.
      {1, 1, 0, 100, 30000, 50, 1, 1, -20536, -20536},
  };
  for (const auto& c : cases) {
    CHARINFO info = Blank();
    info.hp = c.hp;
    info.maxHp = c.max_hp;
    info.attr3 = c.attr3;
    info.sp = c.sp;
    info.maxSp = c.max_sp;
    info.attr4 = c.attr4;
    const CHARINFO_WIRE wire = CHARINFO_WIRE::Build(info, 0, 60);
    EXPECT_EQ(Read(wire, 50, 4), c.wire_hp) << "hp " << c.hp;
    EXPECT_EQ(Read(wire, 54, 4), c.wire_max_hp) << "hp " << c.hp;
    EXPECT_EQ(Read(wire, 58, 2), c.wire_sp) << "sp " << c.sp;
    EXPECT_EQ(Read(wire, 60, 2), c.wire_max_sp) << "sp " << c.sp;
  }
}

// With a reservation the value is its time plus the delay minus now, but at least 1, which keeps 0
// free to mean that none exists. Reserved at now - 20 with a delay of 60 leaves 40; at now - 60
// the difference is 0 and 1 is sent.
TEST(CHARINFO_WIRETest, SecondsLeftUntilDeletionAreZeroOnlyWithoutReservation) {
  // Still fits a signed 32-bit integer, so the casts in the table lose nothing.
  const int64_t now = 1800000000;
  const struct {
    int32_t reserved;
    int32_t delay;
    int64_t seconds_left;
  } cases[] = {
      {0, 60, 0},                                   // none reserved
      {static_cast<int32_t>(now - 20), 60, 40},     // 40 s to go
      {static_cast<int32_t>(now - 60), 60, 1},      // due this second: still 1
      {static_cast<int32_t>(now - 86400), 60, 1},   // long passed
      {-1, 60, 1},                                  // unreadable time counts as reserved
      {static_cast<int32_t>(now), 86400, 86400},
  };
  for (const auto& c : cases) {
    CHARINFO info = Blank();
    info.deleteReserveTime = c.reserved;
    EXPECT_EQ(Read(CHARINFO_WIRE::Build(info, now, c.delay), 138, 4), c.seconds_left)
        << "reserved " << c.reserved;
  }
}

}  // namespace
