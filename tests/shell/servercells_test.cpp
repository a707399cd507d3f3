// The server list's cells: texts and sort values per column, the order of
// rows (a strict weak ordering in every column), row colours and icons, and
// the cells the list draws itself.
#include "shell/servercells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "controls/gfxglyphs.h"
#include "core/colorcode.h"
#include "core/neighbours/display.h"
#include "core/records.h"
#include "core/strutil.h"
#include "filters/watches.h"
#include "platform/fontmatch.h"
#include "platform/recordingcanvas.h"
#include "query/querylimits.h"
#include "shell/frameglobals.h"
#include "tests/support/fontconfigleaks.h"

namespace {

CServerRecord* NewServer(const char* key, int game = 1) {
  CServerRecord* server = srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, 0xE0000001, 0, game);
  server->gameType.store(game);
  return server;
}

std::string CellText(int column, CServerRecord* server, double* value = nullptr) {
  std::string text;
  double v = -2;
  list_GetServerCellText(column, server, &text, &v);
  if (value) *value = v;
  return text;
}

class ServerCellsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    g_queryLimits.pingServers.store(0);
    g_includeBotsInPlayerCount.store(0);
    g_excludeReservedSlots.store(0);
    g_textColorInactiveServerOverride.store(0);
    g_textColorFullServerOverride.store(0);
  }
};

TEST_F(ServerCellsTest, CellTextAndValueTable) {
  g_excludeReservedSlots.store(0);
  CServerRecord* s = NewServer("10.0.0.2:27960", 4);
  srv_SetName(s, "^1Red^7Base");
  srv_SetMap(s, "q3dm17");
  srv_SetText(s, SRV_TEXT_VERSION, "1.32");
  s->currentPlayers.store(7);
  s->maxPlayers.store(16);
  s->bots.store(2);
  s->reservedSlots.store(2);
  s->passwordFlag.store(1);
  s->bitRate.store(128);
  s->maxRank.store(7);
  s->answerCount.store(1);
  s->ping.store(40);
  s->responseTime.store(55);
  s->averageResponseTime.store(-1);
  struct Row {
    int column;
    const char* text;
    double value;
  };
  const Row rows[] = {
      {0, "Server requires a password", 1},
      {1, "", 0},
      {3, "", 0},
      {5, "q3dm17", -1},
      {6, "5/16", 5.16},
      {7, "10.0.0.2:27960", -1},
      {8, "", 40},
      {10, "", 55},
      {11, "", 999},
      {15, "1.32", -1},
      {16, "128", 128},
      {19, "7-Jedi Master", 7},
      {21, "2", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.column);
    double value = 0;
    EXPECT_EQ(CellText(row.column, s, &value), row.text);
    EXPECT_DOUBLE_EQ(value, row.value);
  }
  EXPECT_EQ(list_GetServerCellText(22, s, nullptr, nullptr), 0);
  EXPECT_EQ(list_GetServerCellText(0, nullptr, nullptr, nullptr), 0);
}

TEST_F(ServerCellsTest, UsersPingsAndRanksFollowTheSettings) {
  CServerRecord* s = NewServer("10.0.0.3:27960", 1);
  s->currentPlayers.store(1);
  s->bots.store(3);
  s->maxPlayers.store(8);
  s->reservedSlots.store(2);
  g_includeBotsInPlayerCount.store(0);
  g_excludeReservedSlots.store(0);
  EXPECT_EQ(CellText(6, s), "0/8");  // never below 0
  g_includeBotsInPlayerCount.store(1);
  g_excludeReservedSlots.store(1);
  EXPECT_EQ(CellText(6, s), "1/6");
  // An unanswered server with a known ping sorts after every answered one.
  s->ping.store(250);
  double value = 0;
  CellText(8, s, &value);
  EXPECT_DOUBLE_EQ(value, 999.25);
  // No ping: with pinging off the response time stands in, with it on 999.
  s->ping.store(-1);
  s->responseTime.store(80);
  CellText(8, s, &value);
  EXPECT_DOUBLE_EQ(value, 80);
  g_queryLimits.pingServers.store(1);
  CellText(8, s, &value);
  EXPECT_DOUBLE_EQ(value, 999);
  // Max Rank of other games: no text, still its number.
  s->maxRank.store(3);
  EXPECT_EQ(CellText(19, s, &value), "");
  EXPECT_DOUBLE_EQ(value, 3);
  EXPECT_STREQ(list_RankName(0), "0-Unitiated");
  EXPECT_STREQ(list_RankName(9), "0-Unitiated");
}

TEST_F(ServerCellsTest, AddressShowsHostNameStreamPathAndAnOtherGamePort) {
  struct Case {
    int game;
    const char* host;
    const char* join;
    const char* website;
    const char* expected;
  } cases[] = {
      {1, "", "", "", "10.1.2.3:27960"},
      {1, "arena.example", "", "", "arena.example:27960"},
      {1, "", "27961", "", "10.1.2.3:27960/27961"},
      {1, "", "27960", "", "10.1.2.3:27960"},
      {1, "", "0", "", "10.1.2.3:27960"},
      {18, "", "", "live", "10.1.2.3:27960/live"},
  };
  for (const Case& c : cases) {
    CServerRecord* s = NewServer("10.1.2.3:27960", c.game);
    srv_SetText(s, SRV_TEXT_HOSTNAME, c.host);
    srv_SetText(s, SRV_TEXT_JOINPORT, c.join);
    srv_SetText(s, SRV_TEXT_WEBSITE, c.website);
    EXPECT_EQ(CellText(7, s), c.expected);
  }
}

TEST(WatchDescriptionTest, ConditionsAreJoinedInOrder) {
  EXPECT_EQ(list_WatchDescription(nullptr), "Watching server for specified criteria");
  struct Case {
    CServerWatchCriteria criteria;
    const char* expected;
  } cases[] = {
      {{1, 4, -1, -1, 0}, "Watching server until: the current map changes, there are at least 4 players"},
      {{0, 1, -1, 1, 0}, "Watching server until: there is at least 1 player, there is at least 1 free slot"},
      {{0, -1, 3, 2, 5},
       "Watching server until: the number of players drops below 3, there are at least 2 free slots, any of 5 maps "
       "are being played"},
  };
  for (const Case& c : cases) EXPECT_EQ(list_WatchDescription(&c.criteria), c.expected);
}

// ---- sorting --------------------------------------------------------------------------

TEST_F(ServerCellsTest, ComparatorTable) {
  struct Case {
    int column;
    std::function<void(CServerRecord*)> first;
    std::function<void(CServerRecord*)> second;
    int ascending;
    int expected;
  };
  auto address = [](const char* ip) {
    return [ip](CServerRecord* s) { srv_SetText(s, SRV_TEXT_IPTEXT, ip); };
  };
  auto name = [](const char* text) { return [text](CServerRecord* s) { srv_SetName(s, text); }; };
  auto bots = [](int n) { return [n](CServerRecord* s) { s->bots.store(n); }; };
  const Case cases[] = {
      {7, address("10.0.0.2"), address("10.0.0.10"), 1, -1},
      {7, address("10.0.0.10"), address("10.0.0.2"), 1, 1},
      {7, address("200.0.0.1"), address("10.0.0.1"), 1, 1},  // octets are unsigned
      {7, address("10.0.0.2"), address("10.0.0.10"), 0, 1},
      {4, name("the-Arena"), name("The Arena"), 1, 0},  // blanks and punctuation skipped
      {4, name("Arena"), name("Arena 2"), 1, -1},      // a text sorts before its extensions
      {5, [](CServerRecord* s) { srv_SetMap(s, "Q3DM1"); }, [](CServerRecord* s) { srv_SetMap(s, "q3dm2"); }, 1,
       -1},
      {21, bots(2), bots(10), 1, -1},
      {21, bots(3), bots(3), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    CServerRecord* a = NewServer("10.0.0.1:1");
    CServerRecord* b = NewServer("10.0.0.1:1");
    c.first(a);
    c.second(b);
    EXPECT_EQ(list_CompareServers(a, b, c.column, c.ascending), c.expected);
  }
  // Same address: the port decides.
  CServerRecord* low = NewServer("10.0.0.5:27960");
  CServerRecord* high = NewServer("10.0.0.5:27961");
  EXPECT_EQ(list_CompareServers(low, high, 7, 1), -1);
}

// Name keys are compared as plain bytes once normalised; the order is the
// one str_CompareAlnum gives (which takes the second text first).
TEST_F(ServerCellsTest, NameOrderIsTheAlnumOrder) {
  const char* texts[] = {"Arena", "arena 2", "the-Arena", "The Arena", "[A]b", "ab", "Zz", "", "9", "10"};
  for (const char* x : texts) {
    for (const char* y : texts) {
      CServerRecord* a = NewServer("10.0.0.1:1");
      CServerRecord* b = NewServer("10.0.0.1:1");
      srv_SetName(a, x);
      srv_SetName(b, y);
      const int expected = str_CompareAlnum(y, x);
      EXPECT_EQ(list_CompareServers(a, b, 4, 1), expected < 0 ? -1 : expected > 0 ? 1 : 0) << x << " / " << y;
    }
  }
}

// Every column orders a mixed set of servers consistently: irreflexive,
// antisymmetric and transitive, numbers before texts in a column that
// mixes them, ties kept in their order by the stable sort.
TEST_F(ServerCellsTest, EveryColumnIsAStrictWeakOrdering) {
  std::vector<CServerRecord*> servers;
  const char* names[] = {"alpha", "Alpha", "^2beta", "", "zeta 9", "Zeta-9", "10", "9"};
  for (int i = 0; i < 8; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "10.0.%d.%d:%d", i % 3, 7 - i, 27960 + i % 2);
    CServerRecord* s = NewServer(key, i % 2 ? 13 : 4);
    srv_SetName(s, names[i]);
    srv_SetMap(s, names[7 - i]);
    s->ping.store(i % 3 == 0 ? -1 : 30 * i);
    s->responseTime.store(i % 4 == 0 ? -1 : 20 * i);  // -1: a Ping cell without a number
    s->answerCount.store(i % 2);
    s->bots.store(i % 3);
    servers.push_back(s);
  }
  for (int column = 0; column < 22; ++column) {
    for (int ascending = 0; ascending < 2; ++ascending) {
      SCOPED_TRACE(column);
      std::vector<CServerSortKey> keys;
      for (CServerRecord* s : servers) keys.push_back(list_ServerSortKey(s, column));
      auto cmp = [&](size_t x, size_t y) { return list_CompareSortKeys(keys[x], keys[y], column, ascending); };
      for (size_t a = 0; a < keys.size(); ++a) {
        EXPECT_EQ(cmp(a, a), 0);
        for (size_t b = 0; b < keys.size(); ++b) {
          EXPECT_EQ(cmp(a, b), -cmp(b, a));
          for (size_t c = 0; c < keys.size(); ++c) {
            if (cmp(a, b) < 0 && cmp(b, c) < 0) {
              EXPECT_LT(cmp(a, c), 0);
            }
            if (cmp(a, b) == 0 && cmp(b, c) == 0) {
              EXPECT_EQ(cmp(a, c), 0);
            }
          }
        }
      }
    }
  }
  // Ping column with pinging off: rows without a number come last ascending.
  std::vector<CServerRecord*> sorted = servers;
  list_SortServers(sorted, 8, 1);
  EXPECT_EQ(list_ServerSortKey(sorted.back(), 8).kind, 2);
  EXPECT_EQ(list_ServerSortKey(sorted.front(), 8).kind, 1);
  // Equal rows keep their order.
  std::vector<CServerRecord*> same = {servers[0], servers[3], servers[6]};
  for (CServerRecord* s : same) s->bitRate.store(5);
  std::vector<CServerRecord*> stable = same;
  list_SortServers(stable, 16, 0);
  EXPECT_EQ(stable, same);
}

// ---- rows and drawing -----------------------------------------------------------------

TEST_F(ServerCellsTest, RowColoursIconsAndCallback) {
  CServerRecord* s = NewServer("10.0.0.9:27960", 13);
  s->textColor.store(0x112233);
  s->passwordFlag.store(1);
  s->watchStatus.store(2);
  s->bots.store(1);
  g_serverCellIcons = CServerCellIcons{0, 1, 2, 3, 4};
  g_textColorInactiveServerOverride.store(1);
  g_textColorInactiveServer.store(0x7F7F7F);
  CListItemRecord* record = list_NewItemRecord();
  ASSERT_EQ(list_FillServerRow(s, -1, record), 1);
  EXPECT_EQ(record->textColorUsed, 1);
  EXPECT_EQ(record->textColor, 0x7F7F7Fu);  // not answered: the inactive colour wins
  EXPECT_EQ(record->bkColorUsed, 0);
  EXPECT_EQ(record->sharedIcon[0], 1);
  EXPECT_EQ(record->sharedIcon[1], 2);
  EXPECT_EQ(record->sharedIcon[3], 0);
  EXPECT_EQ(record->sharedIcon[21], 4);
  EXPECT_STREQ(record->text[1], "Watching server for specified criteria");
  EXPECT_EQ(record->drawFunc, &list_ServerCellDrawFunc);
  EXPECT_EQ(record->callbackContext, s);
  list_FreeItemRecord(record);
  g_serverCellIcons = CServerCellIcons{};
  EXPECT_EQ(list_FillServerRow(nullptr, -1, nullptr), 0);
}

TEST_F(ServerCellsTest, PingBarWidthAndColourFollowTheThresholds) {
  CServerRecord* s = NewServer("10.0.0.9:27960", 1);
  struct Case {
    int ping;
    COLORREF colour;
  } cases[] = {{100, 0x3FFF3F}, {200, 0x7FFFFF}, {300, 0x9393FF}, {2000, 0x1F1FFF}};
  for (const Case& c : cases) {
    s->ping.store(c.ping);
    CRecordingCanvas canvas;
    RECT cell{0, 0, 44, 17};
    EXPECT_EQ(list_DrawServerCell(&canvas, 8, cell, s, 1), 1);
    bool found = false;
    for (const auto& call : canvas.Calls())
      if (call.kind == CRecordingCanvas::kFill && call.colour == c.colour) {
        found = true;
        const int inner = 44 - 4;
        EXPECT_EQ(call.rect.right - call.rect.left, std::min(c.ping, 375 + 64) * inner / (375 + 64));
      }
    EXPECT_TRUE(found) << c.ping;
  }
  // Unknown: an empty cell, still drawn by the list's callback.
  s->ping.store(-1);
  s->responseTime.store(-1);
  CRecordingCanvas canvas;
  EXPECT_EQ(list_DrawServerCell(&canvas, 8, RECT{0, 0, 44, 17}, s, 1), 1);
  EXPECT_TRUE(canvas.Calls().empty());
  EXPECT_EQ(list_DrawServerCell(&canvas, 5, RECT{0, 0, 44, 17}, s, 1), 0);
}

TEST_F(ServerCellsTest, PingNumbersAreDrawnInTheListsArialAndTheFontIsPutBack) {
  CServerRecord* s = NewServer("10.0.0.9:27960", 1);
  s->ping.store(100);
  list_CreatePingBarFont();
  std::string family;
  ASSERT_EQ(font_MatchFamily("Arial", &family), 1);
  const FontDesc made = list_PingBarFont();
  EXPECT_EQ(made.face, family) << "the family fontconfig stands in for Arial";
  EXPECT_EQ(made.height, 12);
  EXPECT_EQ(made.weight, 400);

  CRecordingCanvas canvas;
  const FontDesc before{"Before", 9, 700};
  canvas.SelectFont(before);
  EXPECT_EQ(list_DrawServerCell(&canvas, 8, RECT{0, 0, 44, 17}, s, 1), 1);
  const auto texts = canvas.CallsOf(CRecordingCanvas::kText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "100");
  EXPECT_EQ(texts[0].font, made);
  EXPECT_EQ(canvas.GetFont(), before);

  list_DestroyPingBarFont();
  EXPECT_EQ(list_PingBarFont(), (FontDesc{"Arial", 12, 400}));
}

TEST_F(ServerCellsTest, FullServerIsDrawnInItsColourOnlyWithTheOverride) {
  CServerRecord* s = NewServer("10.0.0.9:27960", 1);
  g_textColorFullServer.store(0x0000FF);
  struct Case {
    int players, maximum, override;
    bool coloured;
  } cases[] = {{8, 8, 1, true}, {8, 8, 0, false}, {0, 0, 1, false}, {3, 8, 1, false}};
  for (const Case& c : cases) {
    s->currentPlayers.store(c.players);
    s->maxPlayers.store(c.maximum);
    g_textColorFullServerOverride.store(c.override);
    CRecordingCanvas canvas;
    canvas.SetTextColor(0);
    list_DrawServerCell(&canvas, 6, RECT{0, 0, 46, 17}, s, 1);
    bool coloured = false;
    for (const auto& call : canvas.Calls())
      if (call.kind == CRecordingCanvas::kText && call.colour == 0x0000FF) coloured = true;
    EXPECT_EQ(coloured, c.coloured);
  }
}

// A game drawn in a font: one text per visible character, in its colour.
TEST_F(ServerCellsTest, ColouredNameDrawsEachCharacterInItsColour) {
  CServerRecord* s = NewServer("10.0.0.9:28000", 69);
  srv_SetName(s, "^#\x05" "A^#\x01" "B");
  g_displayServerNamesInColor.store(1);
  CRecordingCanvas canvas;
  EXPECT_EQ(list_DrawServerCell(&canvas, 4, RECT{0, 0, 200, 17}, s, 0), 1);
  std::vector<std::string> texts;
  std::vector<COLORREF> colours;
  for (const auto& call : canvas.CallsOf(CRecordingCanvas::kText)) {
    texts.push_back(call.text);
    colours.push_back(call.colour);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_NE(colours[0], colours[1]);
  g_displayServerNamesInColor.store(0);
  CRecordingCanvas plain;
  EXPECT_EQ(list_DrawServerCell(&plain, 4, RECT{0, 0, 200, 17}, s, 0), 0);
}

// A game with a glyph set: one glyph per visible character, tinted in its
// colour, the codes not drawn.
TEST_F(ServerCellsTest, GlyphGameNameDrawsTintedGlyphs) {
  std::vector<HICON> glyphs;
  const std::vector<uint32_t> opaque(9 * 18, 0xFFFFFFFFu);
  for (int c = 0; c < 256; ++c) glyphs.push_back(icon_Create(9, 18, opaque.data()));
  gfx_InstallGlyphSet(GAME_GLYPHS_E, glyphs);
  CServerRecord* s = NewServer("10.0.0.10:27960", 21);
  srv_SetName(s, "^1A^2B");
  g_displayServerNamesInColor.store(1);
  CRecordingCanvas canvas;
  EXPECT_EQ(list_DrawServerCell(&canvas, 4, RECT{0, 0, 200, 17}, s, 0), 1);
  EXPECT_TRUE(canvas.CallsOf(CRecordingCanvas::kText).empty());
  const auto icons = canvas.CallsOf(CRecordingCanvas::kIcon);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[1].rect.left - icons[0].rect.left, 9);
  g_displayServerNamesInColor.store(0);
  gfx_FreeGlyphSets();
}

}  // namespace
