// The filter editor's window-free decisions: the blank before an inserted
// token, the function under the caret, the logic text and back, the paths
// of Save As and the plan of a save.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "core/game.h"
#include "filters/filtereditormodel.h"
#include "filters/filterrule.h"
#include "filters/serverfilter.h"
#include "tests/support/tempdir.h"

namespace {

struct FilterDeleter {
  void operator()(CServerFilter* filter) const { filter_FreeFilter(filter); }
};
using FilterPtr = std::unique_ptr<CServerFilter, FilterDeleter>;

std::string GameFolder(DWORD game) {
  std::string name;
  game_GetName(game, &name);
  return name;
}

TEST(FilterEditorInsert, BlankOnlyAfterAWordCharacter) {
  struct Case {
    const char* text;
    size_t at;
    const char* expected;
  } cases[] = {
      {"", 0, "[$server_map]"},            // start of an empty text
      {"if x", 0, "[$server_map]"},        // start of a text
      {"if ", 3, "[$server_map]"},         // after a blank
      {"if\r", 3, "[$server_map]"},        // after CR
      {"if\n", 3, "[$server_map]"},        // after LF
      {"if", 2, " [$server_map]"},         // right after "if"
      {"if [$server_ping]", 17, " [$server_map]"},
      {"if abc", 4, " [$server_map]"},     // a selection inside a word
  };
  for (const Case& c : cases)
    EXPECT_EQ(filtereditor_InsertionAt(c.text, c.at, "[$server_map]"), c.expected) << c.text << " @" << c.at;
}

TEST(FilterEditorInsert, EveryMenuCommandInsertsATokenTheReaderKnows) {
  std::set<UINT> seen;
  for (const CFilterInsertCommand& entry : filtereditor_InsertCommands()) {
    EXPECT_TRUE(seen.insert(entry.command).second) << entry.command;
    const std::string text = filtereditor_InsertText(entry.command);
    ASSERT_FALSE(text.empty()) << entry.text;
    if (entry.literal) continue;
    // A function template reads back as its function.
    EXPECT_EQ(filter_ParseToken(text.c_str(), nullptr, 0, nullptr, nullptr), entry.code) << text;
  }
  EXPECT_EQ(seen.size(), 38u);
  EXPECT_EQ(filtereditor_InsertText(33108), "[$server_map]");
  EXPECT_EQ(filtereditor_InsertText(33173), "and if");
  EXPECT_EQ(filtereditor_InsertText(33119), "left(\"source\", 1)");
  EXPECT_EQ(filtereditor_InsertText(33356), "[$server_free_public_slots]");
  EXPECT_EQ(filtereditor_InsertText(FILTEREDITOR_SAVE), "");
  // Variables: every one reads back as a variable (the PunkBuster one has no command).
  for (const CFilterInsertCommand& entry : filtereditor_InsertCommands()) {
    if (!entry.literal || entry.literal[0] != '[') continue;
    EXPECT_TRUE(filter_IsVariableCode(filter_ParseToken(entry.literal, nullptr, 0, nullptr, nullptr))) << entry.literal;
  }
}

TEST(FilterEditorHelp, FunctionUnderTheCaret) {
  const std::string rule = "if left([$server_name], 3) == \"abc\"";
  struct Case {
    std::string line;
    size_t caret;
    int code;
  } cases[] = {
      {rule, 12, FILTER_FUNC_LEFT},                   // inside the call
      {rule, rule.size(), FILTER_FUNC_LEFT},          // at the line end, the call behind
      {rule, 3, FILTER_FUNC_LEFT},                    // on the name's first letter
      {rule, 2, 0},                                   // before the name
      {"if [$server_ping] < 100", 10, 0},             // no function on the line
      {"if LEFT(x", 9, FILTER_FUNC_LEFT},             // any case
      {"if x == left(", 13, 0},                       // a name at the line end
      {"if mid(right([$server_map], 3), 0, 1)", 30, FILTER_FUNC_RIGHT},  // the nearest one
      {"if mid(right([$server_map], 3), 0, 1)", 5, FILTER_FUNC_MID},
      {"if find(rule(\"a\"), \"b\")", 20, FILTER_FUNC_RULE},
      {"if find(a, b)", 8, FILTER_FUNC_FIND},
  };
  for (const Case& c : cases) EXPECT_EQ(filtereditor_HelpCode(c.line, c.caret), c.code) << c.line << " @" << c.caret;
  EXPECT_STREQ(filtereditor_HelpFileName(FILTER_FUNC_MID), "function-mid.rtf");
  EXPECT_EQ(filtereditor_HelpFileName(0), nullptr);
  EXPECT_EQ(filtereditor_HelpFilePath("/opt/sv", FILTER_FUNC_RULE), "/opt/sv/Help/Helptext/Functions/function-rule.rtf");
  EXPECT_EQ(filtereditor_HelpFilePath("/opt/sv", 0), "");
}

TEST(FilterEditorText, LinesSplitAtEveryBreak) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\rb", {"a", "b"}},       {"a\nb", {"a", "b"}},     {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}}, {"a\r\r\nb", {"a", "", "b"}}, {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(filtereditor_SplitLines(c.text), c.lines) << c.text;
}

TEST(FilterEditorText, ApplyKeepsRuleLinesDropsOthersAndBuildsTheSet) {
  FilterPtr filter(filter_NewFilter());
  filtereditor_ApplyRulesText(filter.get(), "if [$server_ping] < 100\r\nnonsense here\rand if left([$server_name] 3) == "
                                            "\"abc\"\nif [$server_foo] == 1\n");
  ASSERT_EQ(filter->rules.size(), 2u);
  EXPECT_EQ(filtereditor_RulesText(filter.get()),
            "if [$server_ping] < 100\nand if left([$server_name], 3) == \"abc\"\n");
  EXPECT_EQ(filter->variableSet.size(), 2u);
  // Applying again replaces the rules.
  filtereditor_ApplyRulesText(filter.get(), "if [$server_map] == \"q3dm17\"");
  ASSERT_EQ(filter->rules.size(), 1u);
  EXPECT_EQ(filter->variableSet.size(), 1u);
  filtereditor_ApplyRulesText(filter.get(), "");
  EXPECT_TRUE(filter->rules.empty());
  EXPECT_TRUE(filter->variableSet.empty());
  EXPECT_EQ(filtereditor_RulesText(filter.get()), "if ");
}

TEST(FilterEditorSaveAs, ProposedPaths) {
  const std::string q3 = GameFolder(GAME_QUAKE3);
  struct Case {
    const char* current;
    DWORD game;
    const char* folder;
    std::string expected;
  } cases[] = {
      {"", 0, "", "/opt/sv/Filters/Game/newfilter.svf"},
      {"", 0, "Pings", "/opt/sv/Filters/Game/Pings/newfilter.svf"},
      {"", 18, "Pings", "/opt/sv/Filters/Music/newfilter.svf"},
      {"", GAME_QUAKE3, "", "/opt/sv/Filters/Game/" + q3 + "/newfilter.svf"},
      {"", GAME_QUAKE3, "Pings\\Fast", "/opt/sv/Filters/Game/" + q3 + "/Pings/Fast/newfilter.svf"},
      {"/opt/sv/Filters/Game/x.svf", GAME_QUAKE3, "Pings", "/opt/sv/Filters/Game/x.svf"},
      {"/opt/sv/Filters/Game/x.svf/", 0, "", "/opt/sv/Filters/Game/x.svf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(filtereditor_ProposedPath("/opt/sv/", c.current, c.game, c.folder), c.expected) << c.game << c.folder;
}

TEST(FilterEditorSaveAs, GameFolderKeepsTrailingDots) {
  for (DWORD game = 1; game <= GAME_MAX_ID; ++game) {
    std::string name;
    game_GetName(game, &name);
    const std::string folder = filtereditor_GameFolderName(game);
    EXPECT_EQ(folder.find_first_of(":/\\|*?\"<>"), std::string::npos) << name;
    if (!name.empty() && name.back() == '.') {
      EXPECT_EQ(folder.back(), '.') << name;
    }
  }
}

TEST(FilterEditorSaveAs, ChosenPathGivesChangeAndDirectory) {
  const std::string q3 = GameFolder(GAME_QUAKE3);
  const std::string base = "/opt/sv/Filters/Game/" + q3 + "/";
  struct Case {
    DWORD game;
    std::string old;
    std::string chosen;
    int changed;
    int known;
    const char* directory;
  } cases[] = {
      {GAME_QUAKE3, base + "a.svf", base + "a.svf", 0, 1, ""},
      {GAME_QUAKE3, base + "a.svf", base + "A.SVF", 0, 1, ""},  // letter case is no change
      {GAME_QUAKE3, base + "a.svf", base + "Pings/Fast/a.svf", 1, 1, "Pings\\Fast"},
      {GAME_QUAKE3, "", "/OPT/SV/filters/game/" + q3 + "/Pings/b.svf", 1, 1, "Pings"},  // prefix any case
      {GAME_QUAKE3, "", "/opt/sv/Filters/Game/c.svf", 1, 0, ""},  // another game's folder
      {GAME_QUAKE3, "", "/home/me/d.svf", 1, 0, ""},              // outside the install folder
      {0, "", "/opt/sv/Filters/Game/Mine/e.svf", 1, 1, "Mine"},
      {0, "", "/opt/sv/Filters/Game/e.svf", 1, 1, ""},
      {18, "", "/opt/sv/Filters/Music/Rock/f.svf", 1, 1, "Rock"},
      {18, "", "/opt/sv/Filters/Game/f.svf", 1, 0, ""},
      {0, "", "/opt", 1, 0, ""},  // not longer than the install folder
  };
  for (const Case& c : cases) {
    const CFilterSaveAsResult result = filtereditor_TakeChosenPath("/opt/sv", c.game, c.old, c.chosen);
    EXPECT_EQ(result.path, c.chosen) << c.chosen;
    EXPECT_EQ(result.pathChanged, c.changed) << c.chosen;
    EXPECT_EQ(result.directoryKnown, c.known) << c.chosen;
    EXPECT_EQ(result.directory, c.directory) << c.chosen;
  }
}

TEST(FilterEditorSave, PlanOfEverySourceAndFlag) {
  struct Case {
    int hasSource, position, pathChanged, sameFolder;
    int postRemoved, pushRemoved, replaceAt, announce;
  } cases[] = {
      // Saved in place: the new filter takes the slot and the row.
      {1, 4, 0, 1, 0, 1, 4, FILTERSAVE_REPLACED},
      // Moved to another folder or game by the properties: old row out, new row.
      {1, 4, 0, 0, 1, 1, 4, FILTERSAVE_ADDED},
      // A new name in the same folder: the old one stays listed, the new one
      // is appended and shown in the old row.
      {1, 4, 1, 1, 0, 0, -1, FILTERSAVE_REPLACED},
      // The same name in another folder: old row out, new row; the old file
      // and its filter stay until the next reload.
      {1, 4, 1, 0, 1, 0, -1, FILTERSAVE_ADDED},
      // A source never listed (a new filter) is appended and never put on
      // the removed-filters list by the editor.
      {1, -1, 1, 1, 0, 0, -1, FILTERSAVE_REPLACED},
      {1, -1, 0, 0, 1, 0, -1, FILTERSAVE_ADDED},
      {1, -1, 0, 1, 0, 0, -1, FILTERSAVE_REPLACED},
      // No source: appended and added.
      {0, -1, 1, 1, 0, 0, -1, FILTERSAVE_ADDED},
  };
  for (const Case& c : cases) {
    const CFilterSavePlan plan = filtereditor_PlanSave(c.hasSource, c.position, c.pathChanged, c.sameFolder);
    const std::string label = std::to_string(c.hasSource) + std::to_string(c.position) +
                              std::to_string(c.pathChanged) + std::to_string(c.sameFolder);
    EXPECT_EQ(plan.postRemoved, c.postRemoved) << label;
    EXPECT_EQ(plan.pushRemoved, c.pushRemoved) << label;
    EXPECT_EQ(plan.replaceAt, c.replaceAt) << label;
    EXPECT_EQ(plan.announce, c.announce) << label;
    EXPECT_EQ(plan.sameFolder, c.hasSource ? c.sameFolder : 0) << label;
  }
}

TEST(FilterEditorSave, SameFolderIsGameAndDirectoryWithCase) {
  FilterPtr copy(filter_NewFilter());
  copy->gameType = GAME_QUAKE3;
  filter_SetText(copy->directory, "Pings\\Fast");
  EXPECT_EQ(filtereditor_SameFolder(GAME_QUAKE3, "Pings\\Fast", copy.get()), 1);
  EXPECT_EQ(filtereditor_SameFolder(GAME_QUAKE3, "pings\\fast", copy.get()), 0);
  EXPECT_EQ(filtereditor_SameFolder(0, "Pings\\Fast", copy.get()), 0);
  EXPECT_EQ(filtereditor_SameFolder(GAME_QUAKE3, "Pings\\Fast", nullptr), 0);
}

}  // namespace
