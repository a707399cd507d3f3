/*
 * Writes small ini files and hand-built bitmaps into a temporary folder and reads them back
 * through CSkinManagerExtResourceFile. One test takes an ini file's lines one by one until the
 * reads fail. The other calls Open for the folder alone and then loads images from it by name.
 */
#include "shell/skinresource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "tests/support/tempdir.h"

namespace {

void Put(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// A 2x2 bottom-up BMP of the given bit count (24 or 32); every pixel has
// the colour (0x30, 0x20, 0x10) and, at 32 bits, alpha 0x80 except the
// top-left pixel's 0xFF.
std::string Bitmap(int bits) {
  // A row is padded to a multiple of four bytes: at 24 bits, 6 becomes (6 + 3) / 4 * 4 = 8; at 32
  // bits, 8 stays 8.
  const int rowBytes = (2 * bits / 8 + 3) / 4 * 4;
  std::string bmp = "BM";
  Put(bmp, 54 + rowBytes * 2, 4);
  Put(bmp, 0, 4);
  Put(bmp, 54, 4);
  for (uint32_t v : {40u, 2u, 2u}) Put(bmp, v, 4);
  Put(bmp, 1, 2);
  Put(bmp, static_cast<uint32_t>(bits), 2);
  for (uint32_t v : {0u, static_cast<uint32_t>(rowBytes * 2), 2835u, 2835u, 0u, 0u}) Put(bmp, v, 4);
  for (int row = 0; row < 2; ++row) {
    std::string line;
    for (int x = 0; x < 2; ++x) {
      line += std::string("\x10\x20\x30", 3);
      // Rows are stored from the bottom up, so row 1 is the top one.
      if (bits == 32) line.push_back(static_cast<char>(row == 1 && x == 0 ? 0xFF : 0x80));
    }
    line.resize(static_cast<size_t>(rowBytes), '\0');
    bmp += line;
  }
  return bmp;
}

TEST(SkinResourceTest, ReadsTheIniFileToItsEnd) {
  TempDir dir;
  dir.Write("skin.ini", "[Global]\r\nName=x\r\n\r\nlast");
  CSkinManagerExtResourceFile file;
  // The name differs in case from the file on disk and must still be found, while IniFileName
  // gives back the spelling asked for.
  ASSERT_TRUE(file.Open(dir.Path().c_str(), "SKIN.INI"));
  EXPECT_EQ(file.IniFileName(), "SKIN.INI");
  std::string line;
  // A blank line reads as an empty string with a true result, so only the return value tells the
  // end. The last line counts although no line break follows it.
  for (const char* expected : {"[Global]", "Name=x", "", "last"}) {
    ASSERT_TRUE(file.ReadString(&line));
    EXPECT_EQ(line, expected);
  }
  EXPECT_FALSE(file.ReadString(&line));
  EXPECT_FALSE(file.ReadString(&line));
  EXPECT_FALSE(file.Open(dir.Path().c_str(), "missing.ini"));
  EXPECT_FALSE(file.ReadString(&line));
}

TEST(SkinResourceTest, LoadsImagesAndKeepsTheAlphaOfThirtyTwoBitBitmaps) {
  ASSERT_TRUE(imlib_Startup());
  TempDir dir;
  dir.Write("alpha.bmp", Bitmap(32));
  dir.Write("plain.bmp", Bitmap(24));
  dir.Write("broken.bmp", "BM and nothing else of a bitmap");
  mkdir(dir.File("folder.bmp").c_str(), 0755);
  CSkinManagerExtResourceFile file;
  // There is no such ini file, but LoadImage still needs the folder from this call.
  file.Open(dir.Path().c_str(), "none.ini");

  CSkinImage* alpha = file.LoadImage("Alpha.bmp");
  ASSERT_NE(alpha, nullptr);
  EXPECT_TRUE(alpha->IsAlphaBitmap());
  const unsigned char* plane = imlib_GetAlpha(alpha->Image());
  ASSERT_NE(plane, nullptr);
  // The plane runs from the top left: index 0 is the one opaque pixel, index 3 the bottom right.
  EXPECT_EQ(plane[0], 0xFF);
  EXPECT_EQ(plane[3], 0x80);
  EXPECT_EQ(imlib_GetPixels(alpha->Image())[0], 0x30);
  delete alpha;

  CSkinImage* plain = file.LoadImage("plain.bmp");
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->IsAlphaBitmap());
  delete plain;

  for (const char* name : {"missing.bmp", "folder.bmp", "broken.bmp"}) EXPECT_EQ(file.LoadImage(name), nullptr) << name;
}

}  // namespace
