/*
 * Checks the customize logic with plain values, without opening a window. Free functions turn
 * commands into pages, shortcut tables into text and back, and keys into labels; CCustomizeModel
 * then answers for categories, toolbars and key assignments. The frame's accelerator table is the
 * common reference: it feeds the round trip, starts the model and is what a reset must restore.
 * Changing a default key can therefore break the expectations on specific keys here.
 */
#include "shell/customizemodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/vkeys.h"
#include "shell/commandids.h"

namespace {

TEST(CustomizeModel, CommandsOpenTheirPages) {
  const struct {
    UINT command;
    int page;
  } cases[] = {{ID_CUSTOMIZE, CUSTOMIZE_TOOLBARS},
               {ID_CUSTOMIZE_TOOLBARS, CUSTOMIZE_TOOLBARS},
               {ID_CUSTOMIZE_MENUS, CUSTOMIZE_COMMANDS},
               {ID_CUSTOMIZE_KEYBOARD, CUSTOMIZE_KEYBOARD},
               {ID_REFRESH_ALL, -1}};
  // The command is streamed out because the loop would otherwise hide which row failed; -1 means
  // the command opens no page.
  for (const auto& c : cases) EXPECT_EQ(customize_PageOfCommand(c.command), c.page) << c.command;
}

TEST(CustomizeModel, ShortcutsRoundTripAndDamagedEntriesAreSkipped) {
  std::vector<CAccelSpec> table;
  ASSERT_EQ(customize_ParseShortcuts(customize_FormatShortcuts(frame_Accelerators()), &table), 0);
  // The loop indexes both tables with the same i, so a size mismatch has to stop the test here.
  ASSERT_EQ(table.size(), frame_Accelerators().size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].modifiers, frame_Accelerators()[i].modifiers);
    EXPECT_EQ(table[i].virtualKey, frame_Accelerators()[i].virtualKey);
    EXPECT_EQ(table[i].command, frame_Accelerators()[i].command);
  }
  // Only "2+88=57635" is whole: no key, modifiers out of range, a number
  // with trailing bytes, a missing part, a key beyond a byte.
  ASSERT_EQ(customize_ParseShortcuts("0+0=1;9+65=2;2+88=57635;1+65x=3;+70=4;2+300=5;2+70", &table), 0);
  // The table still held the full default list before this parse, so a single row also shows that
  // a successful parse replaces the contents instead of appending.
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].command, 57635u);
  // Nothing usable leaves the table as it was.
  EXPECT_EQ(customize_ParseShortcuts("", &table), -1);
  EXPECT_EQ(customize_ParseShortcuts("junk;;", &table), -1);
  EXPECT_EQ(table.size(), 1u);
}

// Function keys are consecutive codes, so VK_F1 + 4 is F5. A key without a name falls back to its
// code in hex: VK_OEM_1 is 0xBA, giving "#BA".
TEST(CustomizeModel, KeyTexts) {
  const struct {
    int modifiers, key;
    const char* text;
  } cases[] = {{ACCEL_CTRL | ACCEL_SHIFT, VK_F1 + 4, "Ctrl+Shift+F5"},
               {ACCEL_ALT, VK_BACK, "Alt+Backspace"},
               {ACCEL_CTRL, 'X', "Ctrl+X"},
               {ACCEL_NONE, VK_F1 + 23, "F24"},
               {ACCEL_SHIFT, VK_OEM_1, "Shift+#BA"}};
  for (const auto& c : cases) EXPECT_EQ(customize_KeyText(c.modifiers, c.key), c.text);
}

TEST(CustomizeModel, CategoriesFollowTheMenuBar) {
  const std::vector<std::string> categories = CCustomizeModel::Categories();
  // Keeps end() - 3 valid and leaves at least one menu ahead of the three fixed entries.
  ASSERT_GE(categories.size(), 4u);
  EXPECT_EQ(categories.front(), "File");
  EXPECT_EQ(std::vector<std::string>(categories.end() - 3, categories.end()),
            (std::vector<std::string>{"All Commands", "Built-in Menus", "New Menu"}));
  const auto file = CCustomizeModel::CommandsOf("File");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.front().command, ID_IMPORT);
  EXPECT_EQ(file.front().text, "Import Servers");
  // A sub-menu's commands belong to their top menu.
  const auto view = CCustomizeModel::CommandsOf("View");
  EXPECT_TRUE(std::any_of(view.begin(), view.end(), [](const auto& c) { return c.command == ID_LAYOUT_SAVE; }));
  // All Commands: each once, sorted by name.
  const auto all = CCustomizeModel::CommandsOf("All Commands");
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.text < b.text; }));
  // Every pair is compared because the list is ordered by text, so a repeated command need not sit
  // next to its twin.
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i].command, all[j].command);
  // One entry per top menu: the three fixed categories are not menus.
  EXPECT_EQ(CCustomizeModel::CommandsOf("Built-in Menus").size(), categories.size() - 3);
  EXPECT_EQ(CCustomizeModel::CommandsOf("nothing").size(), 0u);
}

TEST(CustomizeModel, AKeyRunsOneCommandAndResetBringsTheTableBack) {
  CCustomizeModel model({{"Standard", 1, true}, {"Filters", 2, false}}, frame_Accelerators());
  // The argument is a position, not the bar's own number: 1 reaches "Filters", whose number is 2.
  model.SetToolbarVisible(1, true);
  model.SetToolbarVisible(5, false);  // no such bar
  EXPECT_TRUE(model.Toolbars()[1].visible);

  // Ctrl+F belongs to Search: it moves to Refresh All, which keeps F5.
  EXPECT_EQ(model.Assign(ID_REFRESH_ALL, ACCEL_CTRL, 'F'), static_cast<long>(ID_SEARCH));
  EXPECT_EQ(model.CommandOfKey(ACCEL_CTRL, 'F'), ID_REFRESH_ALL);
  EXPECT_EQ(model.KeysOf(ID_REFRESH_ALL), (std::vector<std::string>{"F5", "Ctrl+F"}));
  EXPECT_TRUE(model.KeysOf(ID_SEARCH).empty());
  // Assign returns the command that lost the key, 0 when none did, and -1 when the key is refused.
  EXPECT_EQ(model.Assign(ID_REFRESH_ALL, ACCEL_CTRL, 'F'), 0);  // again: nothing else changes
  EXPECT_EQ(model.Assign(ID_STOP, ACCEL_SHIFT, 'Q'), -1);      // typing needs plain letters
  EXPECT_EQ(model.Assign(ID_STOP, ACCEL_NONE, '7'), -1);
  EXPECT_EQ(model.Assign(ID_STOP, ACCEL_NONE, 0), -1);
  // The same letter refused with Shift is accepted with Alt.
  EXPECT_EQ(model.Assign(ID_STOP, ACCEL_ALT, 'Q'), 0);

  EXPECT_EQ(model.Remove(ID_REFRESH_ALL, ACCEL_NONE, VK_F1 + 4), 0);
  EXPECT_EQ(model.Remove(ID_REFRESH_ALL, ACCEL_NONE, VK_F1 + 4), -1);
  EXPECT_EQ(model.CommandOfKey(ACCEL_NONE, VK_F1 + 4), 0u);

  model.ResetShortcuts();
  // Comparing the formatted text covers order as well as content, after a moved, an added and a
  // removed key.
  EXPECT_EQ(customize_FormatShortcuts(model.Shortcuts()), customize_FormatShortcuts(frame_Accelerators()));
}

}  // namespace
