// The glyph generator: the same bytes on every run, and glyphs that keep
// to what drawing expects of their set.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "glyphgen.h"
#include "png.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// Every file below the folder by its relative path, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // Relative keys let trees below two different temporary folders compare equal.
    files[fs::relative(entry.path(), folder).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// Runs the real program in a child process and returns its exit code. A failed fork, a failed wait
// and a child ended by a signal give -1, so none of them passes for success.
int RunGenerator(const std::string& resources, const std::string& install) {
  const pid_t child = fork();
  if (child == 0) {
    execl(SV_GLYPHGEN_BINARY, SV_GLYPHGEN_BINARY, SV_GLYPH_SKELETONS, resources.c_str(), install.c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the child without running the exit handlers or
    // flushing the buffers it inherited from the test process; the 127 then fails the caller's
    // comparison with 0.
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<GlyphStrokes> Skeletons() {
  std::vector<GlyphStrokes> skeletons;
  std::string error;
  // EXPECT is used because ASSERT needs a function returning void. After a failed read the test is
  // marked failed but goes on with whatever was parsed.
  EXPECT_TRUE(glyphgen_ReadSkeletons(SV_GLYPH_SKELETONS, &skeletons, &error)) << error;
  return skeletons;
}

TEST(Glyphgen, WritesTheSameBytesOnEveryRun) {
  TempDir first;
  TempDir second;
  // Neither output folder exists yet; the generator has to create them.
  ASSERT_EQ(RunGenerator(first.File("res"), first.File("install")), 0);
  ASSERT_EQ(RunGenerator(second.File("res"), second.File("install")), 0);
  const auto a = FilesBelow(first.Path());
  const auto b = FilesBelow(second.Path());
  EXPECT_EQ(a.size(), 31u) << "28 bitmap resources and 3 install files";
  // Comparing inside EXPECT_TRUE prints just this message on a mismatch, not the binary contents
  // of both maps.
  EXPECT_TRUE(a == b) << "two runs differ";
  // And the build's own copies are those bytes too.
  const auto built = FilesBelow(SV_GLYPH_RESOURCE_DIR "/glyphs");
  // at() throws when the build holds a file that the fresh run did not write, which also fails the
  // test.
  for (const auto& [name, bytes] : built) EXPECT_EQ(a.at("res/glyphs/" + name), bytes) << name;
  EXPECT_EQ(a.at("install/Graphics/Game Icons/Font-MOHAA.png"),
            FilesBelow(SV_GLYPH_INSTALL_DIR "/Graphics/Game Icons").at("Font-MOHAA.png"));
}

TEST(Glyphgen, RefusesADesignItCannotRead) {
  TempDir dir;
  std::vector<GlyphStrokes> skeletons;
  std::string error;
  // The code 41 and the point 0,6 parse, but 2,x has no number after its comma. As it stands on
  // the first line, the error must name bad.txt:1.
  dir.Write("bad.txt", "41 0,6 2,x\n");
  EXPECT_FALSE(glyphgen_ReadSkeletons(dir.File("bad.txt"), &skeletons, &error));
  EXPECT_NE(error.find("bad.txt:1"), std::string::npos) << error;
  EXPECT_FALSE(glyphgen_ReadSkeletons(dir.File("missing.txt"), &skeletons, &error));
}

// The number of columns up to and including the rightmost one with ink, 0 for an empty cell. At
// width 12, pixel 20 lies in column 8 and so counts as 9.
int InkColumns(const std::vector<uint32_t>& cell, int width) {
  int columns = 0;
  for (size_t i = 0; i < cell.size(); ++i)
    if ((cell[i] >> 24) != 0) columns = std::max(columns, static_cast<int>(i % width) + 1);
  return columns;
}

// Set J's glyphs keep to their left 9 columns, so game 92, which moves 9
// pixels a glyph, never draws one over another; the tinted sets are white
// silhouettes, which tinting colours; the masked sets know no partial
// transparency.
TEST(Glyphgen, GlyphsKeepToTheirSet) {
  const std::vector<GlyphStrokes> skeletons = Skeletons();
  for (int s = GAME_GLYPHS_A; s <= GAME_GLYPHS_J; ++s) {
    const GlyphSetInfo* set = gfx_GlyphSetInfo(static_cast<GameGlyphSet>(s));
    const GlyphFace* face = glyphgen_Face(set->letter);
    ASSERT_NE(face, nullptr) << set->letter;
    // All 256 codes are drawn, so the symbols for control characters and the alternate colours
    // from 0x80 up are checked too.
    for (int c = 0; c < 256; ++c) {
      const std::vector<uint32_t> cell = glyphgen_RenderGlyph(*set, *face, skeletons, c);
      ASSERT_EQ(cell.size(), static_cast<size_t>(set->cellWidth * set->cellHeight));
      if (set->set == GAME_GLYPHS_J) {
        EXPECT_LE(InkColumns(cell, set->cellWidth), 9) << "set J glyph " << c;
      }
      for (uint32_t pixel : cell) {
        const uint32_t alpha = pixel >> 24;
        // Masked cells are opaque throughout, so ink is told from background by colour there and
        // by alpha elsewhere.
        const bool ink = set->masked ? pixel != 0xFF0000FFu : alpha != 0;
        if (set->masked) {
          EXPECT_EQ(alpha, 255u) << set->letter << " glyph " << c;
        }
        // Background pixels are left out because they are 0, which is black. A partly covered edge
        // pixel must still be pure white, with only its alpha lowered.
        if (set->tinted && ink) {
          EXPECT_EQ(pixel & 0xFFFFFF, 0xFFFFFFu) << set->letter << " glyph " << c;
        }
      }
    }
  }
}

// A face of its own per set: the same character differs between any two
// sets of one cell size, and every printable character has ink.
TEST(Glyphgen, EverySetHasAFaceOfItsOwn) {
  const std::vector<GlyphStrokes> skeletons = Skeletons();
  // Only cells of equal size are compared, as a difference in size alone would prove nothing about
  // the faces.
  std::map<std::pair<int, int>, std::vector<std::vector<uint32_t>>> bySize;
  for (int s = GAME_GLYPHS_A; s <= GAME_GLYPHS_J; ++s) {
    const GlyphSetInfo* set = gfx_GlyphSetInfo(static_cast<GameGlyphSet>(s));
    const GlyphFace* face = glyphgen_Face(set->letter);
    // The range starts after the space, which needs no ink.
    for (int c = '!'; c <= '~'; ++c) {
      const std::vector<uint32_t> cell = glyphgen_RenderGlyph(*set, *face, skeletons, c);
      bool ink = false;
      for (uint32_t pixel : cell) ink = ink || (set->masked ? pixel != 0xFF0000FFu : (pixel >> 24) != 0);
      EXPECT_TRUE(ink) << set->letter << " '" << static_cast<char>(c) << "'";
    }
    bySize[{set->cellWidth, set->cellHeight}].push_back(glyphgen_RenderGlyph(*set, *face, skeletons, 'R'));
  }
  for (const auto& [size, cells] : bySize) {
    for (size_t i = 0; i < cells.size(); ++i) {
      // Starting at i + 1 compares each pair once and no cell with itself.
      for (size_t j = i + 1; j < cells.size(); ++j) EXPECT_NE(cells[i], cells[j]) << size.first << "x" << size.second;
    }
  }
}

TEST(Glyphgen, PngBytesFollowThePixels) {
  const std::vector<uint32_t> pixels = {0xFF102030u, 0x00000000u};
  const std::vector<unsigned char> rgba = png_Encode(2, 1, pixels, true);
  const std::vector<unsigned char> rgb = png_Encode(2, 1, pixels, false);
  // 33 bytes are the 8-byte signature and the whole IHDR chunk of 25, so the indexes used below
  // are in range.
  ASSERT_GT(rgba.size(), 33u);
  EXPECT_EQ(std::string(rgba.begin() + 1, rgba.begin() + 4), "PNG");
  // The colour type is byte 25: 8 bytes of signature, 4 of length, 4 of chunk type, 8 of width and
  // height, then the bit depth at 24.
  EXPECT_EQ(rgba[25], 6) << "colour type RGBA";
  EXPECT_EQ(rgb[25], 2) << "colour type RGB";
  EXPECT_EQ(rgba, png_Encode(2, 1, pixels, true));
  // One step in the blue channel must be enough to change the file.
  EXPECT_NE(rgba, png_Encode(2, 1, {0xFF102031u, 0}, true));
}

}  // namespace
