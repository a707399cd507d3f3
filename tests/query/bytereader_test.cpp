#include "query/bytereader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/support/bytebuilder.h"

namespace {

TEST(ByteReaderTest, IntegersAreLittleEndianAndStopAtTheEnd) {
  const Bytes b = ByteBuilder().hex("01 02 03 04 05 06 07 08 09").bytes();
  auto copy = ExactCopy(b, b.size());
  ByteReader r(copy.get(), static_cast<int>(b.size()));
  uint8_t a;
  uint16_t w;
  uint32_t d;
  ASSERT_TRUE(r.u8(a));
  EXPECT_EQ(a, 0x01);
  ASSERT_TRUE(r.u16(w));
  EXPECT_EQ(w, 0x0302);
  ASSERT_TRUE(r.u32(d));
  EXPECT_EQ(d, 0x07060504u);
  // two bytes left: a 32-bit read fails and leaves the position alone
  EXPECT_FALSE(r.u32(d));
  EXPECT_EQ(r.pos(), 7);
  ASSERT_TRUE(r.u16be(w));
  EXPECT_EQ(w, 0x0809);
  EXPECT_TRUE(r.atEnd());
  EXPECT_FALSE(r.u8(a));
  int8_t s;
  EXPECT_FALSE(r.s8(s));
}

TEST(ByteReaderTest, SignedWideAndFloatValues) {
  const Bytes b = ByteBuilder().u16(0xFFFE).u32(0xFFFFFFFF).u32(0x11223344).u32(0x55667788).f32(2.5f)
                      .u32be(0x01020304).bytes();
  ByteReader r(b.data(), static_cast<int>(b.size()));
  int16_t s16;
  int32_t s32;
  uint64_t u64;
  float f;
  uint32_t be;
  ASSERT_TRUE(r.s16(s16));
  EXPECT_EQ(s16, -2);
  ASSERT_TRUE(r.s32(s32));
  EXPECT_EQ(s32, -1);
  ASSERT_TRUE(r.u64(u64));
  EXPECT_EQ(u64, 0x5566778811223344ull);
  ASSERT_TRUE(r.f32(f));
  EXPECT_FLOAT_EQ(f, 2.5f);
  ASSERT_TRUE(r.u32be(be));
  EXPECT_EQ(be, 0x01020304u);
}

TEST(ByteReaderTest, NullOrNegativeLengthReadsAsEmpty) {
  ByteReader a(nullptr, 10);
  ByteReader b("abc", -1);
  uint8_t v;
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(b.size(), 0);
  EXPECT_FALSE(a.u8(v));
  EXPECT_EQ(a.at(0), -1);
  EXPECT_FALSE(b.peek(v));
  std::string s;
  EXPECT_FALSE(a.cstr(s));
  EXPECT_EQ(a.until("\\", s), -1);
  EXPECT_FALSE(a.prefixed(0, s));
}

TEST(ByteReaderTest, SeekSkipPeekAndAt) {
  const Bytes b = ByteBuilder().text("abcdef").bytes();
  ByteReader r(b.data(), 6);
  EXPECT_TRUE(r.seek(6));
  EXPECT_FALSE(r.seek(7));
  EXPECT_FALSE(r.seek(-1));
  EXPECT_EQ(r.pos(), 6);
  r.seek(2);
  EXPECT_FALSE(r.skip(5));
  EXPECT_FALSE(r.skip(-1));
  EXPECT_TRUE(r.skip(4));
  r.seek(2);
  uint8_t v;
  ASSERT_TRUE(r.peek(v, -2));
  EXPECT_EQ(v, 'a');
  EXPECT_FALSE(r.peek(v, -3));
  EXPECT_FALSE(r.peek(v, 4));
  EXPECT_EQ(r.at(5), 'f');
  EXPECT_EQ(r.at(6), -1);
  EXPECT_EQ(r.at(-1), -1);
  EXPECT_EQ(r.remaining(), 4);
}

TEST(ByteReaderTest, CStringsTerminatedCutAndLimited) {
  const Bytes b = ByteBuilder().cstr("map").cstr("longer name").text("cut").bytes();
  auto copy = ExactCopy(b, b.size());
  ByteReader r(copy.get(), static_cast<int>(b.size()));
  std::string s;
  ASSERT_TRUE(r.cstr(s));
  EXPECT_EQ(s, "map");
  ASSERT_TRUE(r.cstr(s, 6));  // kept 6, passed over the rest
  EXPECT_EQ(s, "longer");
  EXPECT_FALSE(r.cstr(s));  // no terminator before the end
  EXPECT_EQ(s, "cut");
  EXPECT_TRUE(r.atEnd());
}

TEST(ByteReaderTest, UntilRestsOnTheStop) {
  const Bytes b = ByteBuilder().text("key\\value\nrest").bytes();
  ByteReader r(b.data(), static_cast<int>(b.size()));
  std::string s;
  EXPECT_EQ(r.until("\\\n", s), '\\');
  EXPECT_EQ(s, "key");
  EXPECT_EQ(r.pos(), 3);
  r.skip(1);
  EXPECT_EQ(r.until("\\\n", s, 2), '\n');
  EXPECT_EQ(s, "va");
  r.skip(1);
  EXPECT_EQ(r.until("\\\n", s), -1);
  EXPECT_EQ(s, "rest");
  EXPECT_TRUE(r.atEnd());
}

TEST(ByteReaderTest, PrefixedStringsUseTheSharedEncodings) {
  struct Case {
    int encoding;
    Bytes input;
    std::string text;
    int used;
  } const cases[] = {
      {0, ByteBuilder().u8(3).text("abcX").bytes(), "abc", 4},
      {1, ByteBuilder().u8(0x82).text("a.b.").bytes(), "ab", 5},
      {2, ByteBuilder().u8(4).u8(0x01).text("abc").bytes(), "abc", 5},
      {4, ByteBuilder().u8(4).text("abc").bytes(), "abc", 4},
      {5, ByteBuilder().u16(3).text("xyz!").bytes(), "xyz", 5},
      // a prefix that promises more than arrived stops at the end
      {0, ByteBuilder().u8(200).text("ab").bytes(), "ab", 3},
  };
  for (const Case& c : cases) {
    auto copy = ExactCopy(c.input, c.input.size());
    ByteReader r(copy.get(), static_cast<int>(c.input.size()));
    std::string s;
    ASSERT_TRUE(r.prefixed(c.encoding, s)) << c.encoding;
    EXPECT_EQ(s, c.text) << c.encoding;
    EXPECT_EQ(r.pos(), c.used) << c.encoding;
  }
  const Bytes b = ByteBuilder().u8(5).text("abcde").bytes();
  ByteReader r(b.data(), static_cast<int>(b.size()));
  std::string s;
  EXPECT_FALSE(r.prefixed(9, s));
  EXPECT_EQ(r.pos(), 0);
  ASSERT_TRUE(r.prefixed(0, s, 2));
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(r.pos(), 6);
}

TEST(ByteReaderTest, LookAheadStaysInside) {
  const Bytes b = ByteBuilder().text("xxStatusResponse\n").bytes();
  auto copy = ExactCopy(b, b.size());
  ByteReader r(copy.get(), static_cast<int>(b.size()));
  EXPECT_TRUE(r.startsWith("statusresponse", false, 2));
  EXPECT_FALSE(r.startsWith("statusresponse", true, 2));
  EXPECT_FALSE(r.startsWith("Response\nX", true, 10));  // would pass the end
  EXPECT_FALSE(r.startsWith("x", true, -1));
  EXPECT_EQ(r.find('\n', 0), 16);
  EXPECT_EQ(r.find('\n', 17), -1);
  EXPECT_EQ(r.findText("RESPONSE", 0, false), 8);
  EXPECT_EQ(r.findText("Response\n!", 0), -1);
  EXPECT_EQ(r.textAt(2, 6), "Status");
  EXPECT_EQ(r.textAt(14, 100), "se\n");
  EXPECT_EQ(r.textAt(40, 2), "");
  ByteReader sub = r.sub(8, 100);
  EXPECT_EQ(sub.size(), 9);
  EXPECT_EQ(sub.at(0), 'R');
  EXPECT_EQ(r.remainingFrom(16), 1);
  EXPECT_EQ(r.dataAt(18), nullptr);
}

// An offset beyond the end leaves a negative room, which must not pass for a
// large unsigned one; nor may an offset or count near INT_MAX wrap around.
TEST(ByteReaderTest, OffsetsPastTheEndAndHugeCountsReadNothing) {
  const Bytes b = ByteBuilder().hex("00 5d ac 81").bytes();
  auto copy = ExactCopy(b, b.size());
  ByteReader r(copy.get(), static_cast<int>(b.size()));
  for (int offset : {4, 5, 9, 1000, INT_MAX}) {
    EXPECT_FALSE(r.startsWith("splitnum", true, offset)) << offset;
    uint8_t byte;
    EXPECT_FALSE(r.peek(byte, offset)) << offset;
  }
  r.seek(2);
  uint8_t byte;
  EXPECT_FALSE(r.peek(byte, INT_MAX));
  EXPECT_FALSE(r.startsWith("x", true, INT_MAX));
  EXPECT_EQ(r.textAt(2, INT_MAX), "\xac\x81");
  EXPECT_EQ(r.sub(3, INT_MAX).size(), 1);
}

}  // namespace
