/*
 * Checks the MD5 code against known digests, and checks that the way the input is cut up has no
 * effect on the result. Test bytes go through init, a run of updates and final, and the 16 result
 * bytes are compared as lower-case hex text. The digest of the 1000-byte pattern appears in both
 * the length table and the piece test, which ties the two together.
 */
#include "core/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Hex(const uint8_t digest[16]) {
  std::string out;
  char two[3];
  for (int i = 0; i < 16; ++i) {
    // Two digits and the terminator fill the buffer exactly. The zero padding keeps a byte such as
    // 10 as "0a", so the text has 32 characters.
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    out += two;
  }
  return out;
}

// Feeds the bytes in pieces of the given sizes, repeated until all are in.
std::string Digest(const std::vector<uint8_t>& bytes, const std::vector<int>& pieces) {
  MD5Context context;
  md5_Init(&context);
  size_t pos = 0;
  // Empty input makes no update call. Otherwise the list needs a size above zero: an empty list
  // divides by zero, and zeros alone leave pos where it is.
  for (size_t i = 0; pos < bytes.size(); ++i) {
    size_t n = std::min(bytes.size() - pos, static_cast<size_t>(pieces[i % pieces.size()]));
    md5_Update(&context, bytes.data() + pos, static_cast<int>(n));
    pos += n;
  }
  uint8_t digest[16];
  md5_Final(&context, digest);
  return Hex(digest);
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// (i * 7) mod 251: no period of 64, so a block mixed up would show
std::vector<uint8_t> Pattern(int length) {
  std::vector<uint8_t> out(static_cast<size_t>(length));
  // Byte 0 is 0 and byte 64 is 448 mod 251 = 197, so neighbouring blocks differ.
  for (int i = 0; i < length; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7) % 251);
  return out;
}

}  // namespace

TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Digest(Bytes(c.text), {1 << 20}), c.digest) << '"' << c.text << '"';
}

// Lengths around the padding boundaries (56 and 64 bytes modulo 64).
TEST(Md5, LengthsAroundBlockBoundaries) {
  // 55 bytes, the 0x80 byte and the 8-byte length make exactly 64; 56 bytes need a second block.
  // 119 and 120 repeat this one block later.
  struct Case {
    int length;
    const char* digest;
  };
  const Case cases[] = {
      {55, "a3c81137436036ad8b477da25301a150"},  {56, "64c7901679c62fee89dae9fdc90f6cdc"},
      {57, "de3640741df50a25ebfbf7bfad1df856"},  {63, "ca2a2c51613f550d77bfa700fa71b2f3"},
      {64, "c1e181645d10867b9810b9ab454f39fd"},  {65, "8ce7034cd47c2e5766f920d9f6cd25b2"},
      {119, "bbee0fa54927be9cec551823419525d6"}, {120, "bec94d18929378fdb98c26a97f1dba72"},
      {128, "3eba58a155f6aa0ef467626f0e78d53b"}, {1000, "4b2f37fc49a134b17c7275fd04a1b7ac"},
  };
  for (const auto& c : cases) EXPECT_EQ(Digest(Pattern(c.length), {1 << 20}), c.digest) << c.length;
}

TEST(Md5, PiecesGiveTheSameDigest) {
  const std::vector<uint8_t> text = Pattern(1000);
  const std::string whole = "4b2f37fc49a134b17c7275fd04a1b7ac";
  // 1 then 63 fills a block exactly, and 65 runs one byte past the next.
  const std::vector<std::vector<int>> pieceSizes = {{1}, {63}, {65}, {1, 63, 65}, {64}, {65, 1, 63}};
  for (const auto& pieces : pieceSizes) EXPECT_EQ(Digest(text, pieces), whole) << "first piece " << pieces[0];
}

TEST(Md5, LengthBelowOneAddsNothing) {
  MD5Context context;
  md5_Init(&context);
  const uint8_t abc[] = {'a', 'b', 'c'};
  md5_Update(&context, abc, 0);
  // A negative length must not turn into a huge unsigned one; the expected digest is that of "abc"
  // alone.
  md5_Update(&context, abc, -5);
  md5_Update(&context, abc, 3);
  uint8_t digest[16];
  md5_Final(&context, digest);
  EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");
}
