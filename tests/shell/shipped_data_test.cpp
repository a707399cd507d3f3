// The data files shipped with the program, read through the program's own
// loaders: the string table with the language file, the game-type names,
// the game icons the generator draws, and the generator's reproducibility.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/columns.h"
#include "core/game.h"
#include "core/gametypes.h"
#include "core/language.h"
#include "core/namechars.h"
#include "platform/icon.h"
#include "platform/wx/imaging.h"
#include "shell/gameicons_wx.h"
#include "shell/treestartup.h"
#include "shell/stringtable.h"
#include "tests/support/tempdir.h"

namespace {

// Loads the real data files through the program's own loaders and compares samples with known
// texts, names and pixels. The resource folder supplies the strings, language file and game types,
// while the shipped folder supplies the drawn icons. The loaders fill process-wide tables, so each
// test loads what it needs and releases it before the next. The last test runs the icon generator
// itself and compares whole folders.
const std::string kResources = SV_SOURCE_RESOURCES;
const std::string kShipped = SV_SHIPPED_DIR;

class ShippedDataTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves a test early, so the string loader and the language data never
  // carry over into the next test.
  void TearDown() override {
    lang_SetStringLoader(nullptr);
    lang_Shutdown();
  }
};

TEST_F(ShippedDataTest, StringIdsGiveTheLanguageFilesTexts) {
  ASSERT_GT(app_LoadStringTable(kResources + "/strings/strings.tsv"), 0);
  ASSERT_EQ(lang_LoadFile((kResources + "/Data/Languages/lang-en.xml").c_str()), 1);
  // Joins the two halves of a lookup: the string table turns an id into a key, and the language
  // file turns that key into a caption.
  lang_SetStringLoader([](unsigned id) { return app_StringKey(id); });
  // For example, 0x10000 | 415 is 65951, and its low 16 bits are 415 again, the Cancel button.
  const struct {
    unsigned id;
    const char* key;
    int found;
    const char* caption;
  } cases[] = {
      {414, "global.buttons.save", 1, "Save"},
      {0x10000 | 415, "global.buttons.cancel", 1, "Cancel"},  // the low 16 bits name it
      {416, "global.labels.layout_name", 1, "Layout name:"},
      {421, "settings.panel_layout_manage", 1, "Manage Layouts"},
      {33339, "search_server_results.window", 1, "Search Results"},
      {999, "", 0, "<unchanged>"},  // an id without a string
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(app_StringKey(c.id), c.key);
    // Preset so that a failed lookup can be seen to leave the caller's text alone, as id 999 must.
    std::string caption = "<unchanged>";
    EXPECT_EQ(lang_GetCaptionById(c.id, &caption), c.found);
    EXPECT_EQ(caption, c.caption);
  }
  std::string title, description;
  ASSERT_EQ(lang_GetTitleById(417, &title, &description), 1);
  EXPECT_EQ(title, "Save the layout");
  EXPECT_FALSE(description.empty());

  // The column titles come from the file: a changed text shows.
  std::string column;
  util_GetServerColumnTitle(0, SRV_COLUMN_GAME_TYPE, &column);
  EXPECT_EQ(column, "Game Type");
  TempDir dir;
  dir.Write("lang.xml",
            "<?xml version=\"1.0\"?><sorvenix-data><language_data><section id=\"server_list\"><group id=\"columns\">"
            "<item id=\"name\" caption=\"Host\"/></group></section></language_data></sorvenix-data>");
  // Loading replaces the earlier language data and does not merge with it. The string table stays,
  // so id 414 still has a key, but the one-item file has no caption for it.
  ASSERT_EQ(lang_LoadFile(dir.File("lang.xml").c_str()), 1);
  util_GetServerColumnTitle(0, SRV_COLUMN_NAME, &column);
  EXPECT_EQ(column, "Host");
  util_GetServerColumnTitle(0, SRV_COLUMN_MAP, &column);  // a key the file lacks: the built-in title
  EXPECT_EQ(column, "Map");
  std::string caption = "<unchanged>";
  EXPECT_EQ(lang_GetCaptionById(414, &caption), 0);  // its key is missing from this file
  EXPECT_EQ(caption, "<unchanged>");
}

TEST_F(ShippedDataTest, GameTypeCodesHaveTheirNames) {
  game_Initialize((kResources + "/Data").c_str());
  ASSERT_GT(g_gameTypeNames.entries.size(), 100u);
  // Codes are text and belong to one game: "4" is Capture the Flag in Quake 3 but Campaign in
  // Enemy Territory. A lookup by code alone could not work.
  const struct {
    const char* game;
    const char* code;
    const char* name;
  } cases[] = {
      {"Quake3", "4", "Capture the Flag"},
      {"Quake3", "0", "Free For All"},
      {"OpenArena", "8", "Elimination"},
      {"OpenArena", "12", "Domination"},
      {"HalfLife", "cstrike", "Counter-Strike"},
      {"HalfLife2", "tf", "Team Fortress 2"},
      {"UnrealTournament2004", "xCTFGame", "Capture the Flag"},
      {"UnrealTournament2004", "ONSOnslaughtGame", "Onslaught"},
      {"Battlefield1942", "conquest", "Conquest"},
      {"Battlefield2", "gpm_cq", "Conquest"},
      {"CallOfDuty", "sd", "Search and Destroy"},
      {"CallOfDuty4", "war", "Team Deathmatch"},
      {"Doom3", "Team DM", "Team Deathmatch"},
      {"WolfensteinEnemyTerritory", "4", "Campaign"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.game) + " " + c.code);
    const DWORD id = game_IdFromCompactName(c.game);
    ASSERT_NE(id, 0u);
    std::string name;
    ASSERT_EQ(game_LookupGameTypeName(id, c.code, "", &name), 1);
    EXPECT_EQ(name, c.name);
  }
  std::string name = "unchanged";
  EXPECT_EQ(game_LookupGameTypeName(game_IdFromCompactName("Quake3"), "99", "", &name), 0);
  game_FreeGameTypes();
}

TEST_F(ShippedDataTest, EveryGameHasItsIconsAtBothSizes) {
  game_SetIconLoader(gfx_GetIconLoader());
  // Empties the icon table first, so that the icons found below come from this load.
  game_ClearIcons();
  // A game that its key does not name (7) cannot be given a file.
  int named = 0;
  for (DWORD id = 1; id <= GAME_MAX_ID; ++id) {
    std::string key;
    game_GetCompactName(id, &key);
    // Adds 1 when the id survives the trip to its compact name and back. Icon files are found by
    // that name, so only these games can have one.
    named += game_IdFromCompactName(key.c_str()) == id;
  }
  EXPECT_EQ(named, static_cast<int>(GAME_MAX_ID) - 1);
  // The loader counts games, not files: a game with both sizes adds one to the result.
  EXPECT_EQ(game_LoadIcons((kShipped + "/Graphics/Game Icons").c_str()), named);
  for (DWORD id = 1; id <= GAME_MAX_ID; ++id) {
    SCOPED_TRACE(id);
    std::string key;
    game_GetCompactName(id, &key);
    // Skips the game left out of the count above, which would otherwise fail the null check.
    if (game_IdFromCompactName(key.c_str()) != id) continue;
    for (int size : {16, 32}) {
      HICON icon = game_GetIcon(id, size);
      ASSERT_NE(icon, nullptr);
      SIZE extent;
      ASSERT_TRUE(icon_GetSize(icon, &extent));
      EXPECT_EQ(extent.cx, size);
    }
  }
  game_FreeIcons();
  game_SetIconLoader(nullptr);
}

// The tree's strip: five default images, then cell g + 4 for game g; a
// game its key does not name (7) and each cell's last column stay masked.
TEST_F(ShippedDataTest, TheGameStripHasACellPerGame) {
  ASSERT_TRUE(imlib_Startup());
  HIMAGE strip = imlib_LoadFile((kShipped + "/Graphics/Game Icons/Game Icons-Small.bmp").c_str());
  ASSERT_NE(strip, nullptr);
  const IMAGEINFO* info = imlib_GetInfo(strip);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->biHeight, TREE_IMAGE_HEIGHT);
  // The cells are still read after the strip is released, so slicing must give each icon its own
  // pixels.
  std::vector<HICON> cells = tree_SliceStrip(imlib_GetPixels(strip), info->biWidth, info->biHeight, 0x00FFFF00);
  imlib_Release(strip);
  // Cells 0 to 4 are the defaults and game 1 starts at cell 5, so the last game sits at
  // GAME_MAX_ID + 4 and the total is one more.
  ASSERT_EQ(cells.size(), GAME_MAX_ID + 5);
  // A pixel is opaque when the top byte of its ARGB value, the alpha, is not zero. A cell without
  // an image counts as masked too.
  auto opaque = [&](size_t cell, int x, int y) {
    const CIconImage* image = icon_Image(cells[cell]);
    return image && (image->argb[static_cast<size_t>(y) * image->width + x] >> 24) != 0;
  };
  // Samples both ends of the defaults, game 21 at cell 25 and the last game, so a strip shifted by
  // a cell or cut short is likely to show.
  for (size_t cell : {size_t{0}, size_t{4}, size_t{21 + 4}, size_t{GAME_MAX_ID + 4}}) {
    SCOPED_TRACE(cell);
    EXPECT_TRUE(opaque(cell, 8, 8));
    EXPECT_FALSE(opaque(cell, TREE_IMAGE_WIDTH - 1, 8));
  }
  // Game 7 lies in cell 7 + 4 = 11, and every pixel of it is checked.
  for (int y = 0; y < TREE_IMAGE_HEIGHT; ++y)
    for (int x = 0; x < TREE_IMAGE_WIDTH; ++x) EXPECT_FALSE(opaque(7 + 4, x, y));
  for (HICON cell : cells) DestroyIcon(cell);
}

// Gives one line per regular file, with its path relative to the folder and a hash of its bytes,
// so that two folders in different places can be compared as text. The hash is only meant for
// comparison within one run and must not be stored as an expected value.
std::string Listing(const std::string& folder) {
  std::ostringstream listing;
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    lines.push_back(std::filesystem::relative(entry.path(), folder).string() + " " +
                    std::to_string(std::hash<std::string>{}(bytes.str())));
  }
  // Directory iteration has no specified order, so without sorting equal folders could give
  // different listings.
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines) listing << line << "\n";
  return listing.str();
}

TEST_F(ShippedDataTest, TheGeneratorWritesTheSameBytesEveryRun) {
  TempDir first, second;
  for (const TempDir* dir : {&first, &second}) {
    // The single quotes keep a path with spaces as one shell argument.
    const std::string command = std::string("'") + SV_ICONGEN + "' '" + dir->Path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  const std::string listing = Listing(first.Path());
  // Two runs that wrote nothing would also compare equal, so an empty listing has to fail first.
  EXPECT_FALSE(listing.empty());
  EXPECT_EQ(listing, Listing(second.Path()));
  // The build drew the same icons.
  EXPECT_EQ(Listing(first.Path() + "/Graphics"), Listing(kShipped + "/Graphics"));
}

}  // namespace
