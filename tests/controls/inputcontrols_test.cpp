// The decisions of the small input controls and the menu helpers, without a
// display: key tables of the edit, completion, the colour list, the spin
// number and sorting/finding on a menu model.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "controls/inputrules.h"
#include "controls/menuhelpers.h"
#include "core/messages.h"
#include "platform/recordingcanvas.h"

namespace {

// ---------------------------------------------------------------- CEditEx

TEST(EditExRules, KeyDownConsumesEscapeEnterAndAcceptedTab) {
  struct Case {
    int key;
    int tabAccepts;
    int consumed;
  };
  // Tab is the only key here whose result depends on the setting. Editing and cursor keys are not
  // consumed, so the edit control can still act on them.
  const Case cases[] = {
      {VK_ESCAPE, 1, 1}, {VK_ESCAPE, 0, 1}, {VK_RETURN, 1, 1}, {VK_RETURN, 0, 1},
      {VK_TAB, 1, 1},    {VK_TAB, 0, 0},    {'A', 1, 0},       {VK_BACK, 1, 0},
      {VK_DELETE, 1, 0}, {VK_LEFT, 1, 0},
  };
  for (const Case& c : cases) {
    CEditExRules rules;
    rules.SetTabAccepts(c.tabAccepts);
    EXPECT_EQ(rules.ConsumesKeyDown(c.key), c.consumed) << "key " << c.key << " tab " << c.tabAccepts;
  }
}

TEST(EditExRules, CharacterTable) {
  // message is what gets posted, with 0 for nothing; typed tells whether the character enters the
  // text. The two are independent, so a row may have one without the other.
  struct Case {
    int code;
    int tabAccepts;
    int blocked;  // the code is in the blocked list
    UINT message;
    int typed;
  };
  const Case cases[] = {
      {CHAR_ESCAPE, 1, 0, WM_SV_EDITCANCEL, 1},
      {CHAR_ESCAPE, 1, 1, WM_SV_EDITCANCEL, 0},  // a blocked Escape still ends editing
      {CHAR_RETURN, 1, 0, WM_SV_EDITACCEPT, 1},
      {CHAR_RETURN, 0, 1, WM_SV_EDITACCEPT, 0},
      {CHAR_TAB, 1, 0, WM_SV_EDITACCEPT, 1},
      {CHAR_TAB, 0, 0, WM_SV_EDITCHAR, 1},  // an unaccepted Tab is an ordinary character
      {CHAR_TAB, 0, 1, 0, 0},
      {'a', 1, 0, WM_SV_EDITCHAR, 1},
      {'a', 1, 1, 0, 0},
      {0x08, 1, 0, WM_SV_EDITCHAR, 1},  // Backspace arrives as a character too
      {0x16, 1, 0, WM_SV_EDITCHAR, 1},  // Ctrl+V before the paste itself
      {0x00E9, 1, 0, WM_SV_EDITCHAR, 1},
  };
  for (const Case& c : cases) {
    // New rules for each row, because blocked characters add up in the object and would leak into
    // later rows.
    CEditExRules rules;
    rules.SetTabAccepts(c.tabAccepts);
    if (c.blocked) rules.AddBlockedChar(c.code);
    // Every row also blocks a character it does not use, so the unblocked rows show that a filled
    // list affects only the codes in it.
    rules.AddBlockedChar('#');
    const EditCharAction action = rules.OnChar(c.code);
    EXPECT_EQ(action.message, c.message) << "code " << c.code;
    EXPECT_EQ(action.typed, c.typed) << "code " << c.code;
  }
}

TEST(EditExRules, PasteFocusAndBlockedListLimit) {
  CEditExRules rules;
  // 0 means there is nothing to post, and the control pastes by itself.
  EXPECT_EQ(rules.OnPaste(), 0u);
  rules.SetOwnPaste(1);
  EXPECT_EQ(rules.OnPaste(), WM_SV_EDITPASTE);
  EXPECT_EQ(rules.OnKillFocus(), WM_SV_EDITCANCEL);

  // Distinct codes fill the list to its last slot, and each addition reports success with 1.
  for (int i = 0; i < EDITEX_MAX_BLOCKED; ++i) EXPECT_EQ(rules.AddBlockedChar(1000 + i), 1);
  // A full list refuses the code and returns 0. The character then stays an ordinary one, as the
  // checks below show, so a caller that depends on the blocking has to look at the result.
  EXPECT_EQ(rules.AddBlockedChar('z'), 0);
  EXPECT_FALSE(rules.IsBlocked('z'));
  EXPECT_TRUE(rules.IsBlocked(1000 + EDITEX_MAX_BLOCKED - 1));
  EXPECT_EQ(rules.OnChar('z').message, WM_SV_EDITCHAR);
}

// ------------------------------------------------------- auto-completion

TEST(AutoComplete, CompletionTable) {
  const std::vector<std::wstring> items = {L"Connect", L"connection", L"Disconnect", L"status", L"say"};
  struct Case {
    const wchar_t* typed;
    int item;
    const wchar_t* shown;
    // Where the selected tail begins, which is also the length of the typed text. Without a match
    // it lies at the end of the text and nothing is selected.
    int selectionStart;
  };
  // "CONNECTI" has 8 letters and "Connect" only 7, so the first item cannot match. The second one
  // does and adds its own "on", giving "CONNECTIon" with the selection from 8.
  const Case cases[] = {
      {L"co", 0, L"connect", 2},  // typed case kept, tail from the item
      {L"CONNECTI", 1, L"CONNECTIon", 8},
      {L"Connect", 0, L"Connect", 7},
      {L"dis", 2, L"disconnect", 3},
      {L"s", 3, L"status", 1},  // the first match wins
      {L"sa", 4, L"say", 2},
      {L"x", -1, L"x", 1},
      {L"connectionless", -1, L"connectionless", 14},
      {L"", -1, L"", 0},  // an emptied edit stays empty
  };
  for (const Case& c : cases) {
    const AutoCompletion completion = autocomplete_Complete(items, c.typed);
    EXPECT_EQ(completion.item, c.item) << "typed " << c.typed;
    EXPECT_EQ(completion.shown, std::wstring(c.shown)) << "typed " << c.typed;
    EXPECT_EQ(completion.selectionStart, c.selectionStart) << "typed " << c.typed;
  }
  // An empty list gives -1, the same answer as a list without a match.
  EXPECT_EQ(autocomplete_FindItem({}, L"a"), -1);
}

TEST(AutoComplete, NonAsciiLettersFoldByLocale) {
  // How letters outside ASCII fold depends on LC_CTYPE, so the test needs a UTF-8 locale. A failed
  // setlocale() leaves the current one unchanged, and skipping therefore has nothing to restore.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  const std::vector<std::wstring> items = {L"\u00C4rger", L"\u00FCber"};
  EXPECT_EQ(autocomplete_FindItem(items, L"\u00E4r"), 0);
  // Both letters differ in case from the item, so the accented and the plain one must be folded
  // alike.
  EXPECT_EQ(autocomplete_FindItem(items, L"\u00DCB"), 1);
  // The locale belongs to the whole process; left changed, it could alter the results of later
  // tests. The expectations above do not end the test on failure, so this line is reached in
  // either case.
  std::setlocale(LC_CTYPE, "C");
}

TEST(AutoComplete, BackspaceAndDeleteStopTheNextCompletion) {
  struct Step {
    int key;
    int completing;
  };
  // One object goes through all the steps, and each row gives its state after the key. Only
  // Backspace and Delete switch completion off, and the next other key switches it on again, even
  // a cursor key such as Left.
  const Step steps[] = {{'C', 1}, {VK_BACK, 0}, {VK_BACK, 0}, {'O', 1}, {VK_DELETE, 0}, {VK_LEFT, 1}};
  CAutoCompleteRules rules;
  EXPECT_EQ(rules.IsCompleting(), 1);
  for (const Step& s : steps) {
    rules.OnKeyDown(s.key);
    EXPECT_EQ(rules.IsCompleting(), s.completing) << "key " << s.key;
  }
  EXPECT_EQ(CAutoCompleteRules::IsEnter(VK_RETURN), 1);
  EXPECT_EQ(CAutoCompleteRules::IsEnter(VK_TAB), 0);
}

// ------------------------------------------------------------ colour list

TEST(ColorCombo, FindColourAndMoreEntry) {
  // Green is stored twice, at 1 and 3, and the search must return the first.
  const std::vector<intptr_t> data = {RGB(255, 0, 0), RGB(0, 255, 0), COLORCOMBO_MORE, RGB(0, 255, 0)};
  EXPECT_EQ(colorcombo_FindColor(data, RGB(0, 255, 0)), 1);
  EXPECT_EQ(colorcombo_FindColor(data, RGB(0, 0, 255)), -1);
  // White is 0x00FFFFFF, never the all-ones data of the "More..." entry.
  EXPECT_EQ(colorcombo_FindColor(data, RGB(255, 255, 255)), -1);
  EXPECT_EQ(colorcombo_IsMoreEntry(data, 2, 1), 1);
  // The same entry with more colours switched off is no longer special, although its data is
  // unchanged.
  EXPECT_EQ(colorcombo_IsMoreEntry(data, 2, 0), 0);
  EXPECT_EQ(colorcombo_IsMoreEntry(data, 1, 1), 0);
  // Position 4 is one past the end, and -1 is what a list without a selection reports. Both must
  // give 0 without reading the data.
  EXPECT_EQ(colorcombo_IsMoreEntry(data, 4, 1), 0);
  EXPECT_EQ(colorcombo_IsMoreEntry(data, -1, 1), 0);
}

TEST(ColorCombo, SelectionAfterCancelledDialog) {
  const intptr_t red = RGB(255, 0, 0), blue = RGB(0, 0, 255), more = COLORCOMBO_MORE;
  struct Case {
    std::vector<intptr_t> data;
    int moreIndex;
    int selection;
  };
  // The entry after is tried first, then the one before, and another "More..." entry does not
  // count as a colour. In the last row position 2 is such an entry, so the selection goes from 1
  // back to 0.
  const Case cases[] = {
      {{red, blue, more}, 2, 1},  // last item: the colour before it
      {{more, red, blue}, 0, 1},  // first item: the colour after it
      {{red, more, blue}, 1, 2},  // both: the one after wins
      {{more}, 0, 0},             // nothing to move to
      {{more, more, red}, 1, 2},
      {{red, more, more}, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(colorcombo_SelectionAfterCancel(c.data, c.moreIndex), c.selection) << "more at " << c.moreIndex;
}

TEST(ColorCombo, ItemDrawing) {
  const RECT item{0, 20, 100, 38};
  // The item rectangle drawn in by 2 on each side: 0+2, 20+2, 100-2 and 38-2.
  const RECT inner{2, 22, 98, 36};

  CRecordingCanvas canvas;
  // The last two arguments are whether more colours are enabled and whether the item is selected.
  colorcombo_DrawItem(&canvas, item, RGB(10, 20, 30), 1, 0);
  auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  auto frames = canvas.CallsOf(CRecordingCanvas::kFrame);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect, inner);
  EXPECT_EQ(fills[0].colour, RGB(10, 20, 30));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].rect, item);
  EXPECT_EQ(frames[0].colour, RGB(64, 64, 64));
  EXPECT_TRUE(canvas.CallsOf(CRecordingCanvas::kText).empty());

  // The selected "More..." entry: white, its text in black and centred, a
  // focus frame on the inner rectangle, then the outer frame.
  canvas.Clear();
  // An unusual colour set beforehand, so that the check at the end can tell that drawing in black
  // puts the old text colour back.
  canvas.SetTextColor(RGB(1, 2, 3));
  colorcombo_DrawItem(&canvas, item, COLORCOMBO_MORE, 1, 1);
  fills = canvas.CallsOf(CRecordingCanvas::kFill);
  frames = canvas.CallsOf(CRecordingCanvas::kFrame);
  const auto texts = canvas.CallsOf(CRecordingCanvas::kText);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].colour, RGB(255, 255, 255));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "More...");
  EXPECT_EQ(texts[0].colour, RGB(0, 0, 0));
  const SIZE extent = canvas.GetTextExtent("More...");
  // The expected position is worked out from the canvas's own measure of the text, so it does not
  // depend on particular font metrics.
  EXPECT_EQ(texts[0].rect.left, inner.left + (inner.Width() - extent.cx) / 2);
  EXPECT_EQ(texts[0].rect.top, inner.top + (inner.Height() - extent.cy) / 2);
  ASSERT_EQ(frames.size(), 2u);
  // The order of the frames counts: the focus frame comes first on the inner rectangle, the outer
  // frame after it.
  EXPECT_EQ(frames[0].rect, inner);
  EXPECT_NE(frames[0].colour, RGB(255, 255, 255));  // visible on the white swatch
  EXPECT_EQ(frames[1].rect, item);
  EXPECT_EQ(canvas.GetTextColor(), RGB(1, 2, 3));

  // With more colours off the -1 entry is just a (white) swatch.
  canvas.Clear();
  colorcombo_DrawItem(&canvas, item, COLORCOMBO_MORE, 0, 0);
  EXPECT_TRUE(canvas.CallsOf(CRecordingCanvas::kText).empty());
  // A null canvas is allowed. There is no result to compare; the call only has to return.
  colorcombo_DrawItem(nullptr, item, 0, 1, 1);
}

// ---------------------------------------------------------- spin number

TEST(SpinItem, TypedTextTable) {
  struct Case {
    const char* text;
    int lower;
    int upper;
    int value;
  };
  // Leading blanks are skipped and reading stops at the first character that is no digit, so "
  // 17x" gives 17. Text without a number counts as 0 and is then bounded, which makes "abc" 5 in
  // the range 5 to 100. Numbers too long for an int end at the nearer bound and do not wrap
  // around.
  const Case cases[] = {
      {"42", 0, 100, 42},   {"250", 0, 100, 100},        {"abc", 0, 100, 0},
      {"abc", 5, 100, 5},   {"-3", 0, 100, 0},           {"-3", -10, 10, -3},
      {"  17x", 0, 100, 17}, {"+8", 0, 100, 8},          {"", 0, 100, 0},
      {nullptr, 0, 100, 0}, {"99999999999999999999", 0, 100, 100},
      {"-99999999999999999999", -50, 100, -50},
      {"7", 20, 10, 20},  // crossed bounds: the lower one is applied last
  };
  for (const Case& c : cases)
    EXPECT_EQ(spin_ParseText(c.text, c.lower, c.upper), c.value) << (c.text ? c.text : "(null)");
}

TEST(SpinItem, StepsStayInRange) {
  EXPECT_EQ(spin_Step(100, 1, 0, 100), 100);
  EXPECT_EQ(spin_Step(0, -1, 0, 100), 0);
  EXPECT_EQ(spin_Step(50, 1, 0, 100), 51);
  EXPECT_EQ(spin_Step(50, -10, 0, 100), 40);
  // The step beyond the upper bound is held there: 32768 comes back as 32767.
  EXPECT_EQ(spin_Step(32767, 1, -32768, 32767), 32767);
  // With crossed bounds the upper one cuts 5 to 3, then the lower one raises it to 10. The other
  // order would give 3.
  EXPECT_EQ(spin_Clamp(5, 10, 3), 10);
}

// --------------------------------------------------------------- menus

// A menu as a list of entries; exchanging rewrites both entries in place.
class CFakeMenu : public IMenuItems, public IControlList {
 public:
  struct Entry {
    int id;
    std::string text;
  };
  explicit CFakeMenu(std::vector<Entry> entries) : m_entries(std::move(entries)) {}

  int GetItemCount() const override { return static_cast<int>(m_entries.size()); }
  // Positions are not checked here or in the other accessors, so the helpers must stay within 0 to
  // count - 1.
  int GetItemId(int p) const override { return m_entries[static_cast<size_t>(p)].id; }
  std::string GetItemText(int p) const override { return m_entries[static_cast<size_t>(p)].text; }
  // Swaps whole entries, id and text together, and counts the calls, so a test can tell an
  // untouched menu from one that was changed and changed back.
  void ExchangeItems(int a, int b) override {
    std::swap(m_entries[static_cast<size_t>(a)], m_entries[static_cast<size_t>(b)]);
    ++exchanges;
  }
  int GetControlCount() const override { return GetItemCount(); }
  std::string GetCaption(int i) const override { return GetItemText(i); }
  // The target position refers to the list after the entry has been taken out. Moving 3 to 0 turns
  // a,b,c,d into d,a,b,c, and the others keep their order. The entry is copied first because
  // erase() destroys it.
  void MoveControl(int from, int to) override {
    Entry e = m_entries[static_cast<size_t>(from)];
    m_entries.erase(m_entries.begin() + from);
    m_entries.insert(m_entries.begin() + to, e);
    ++moves;
  }

  std::string Texts() const {
    std::string all;
    for (const Entry& e : m_entries) all += (all.empty() ? "" : ",") + e.text;
    return all;
  }
  std::string Ids() const {
    std::string all;
    for (const Entry& e : m_entries) all += (all.empty() ? "" : ",") + std::to_string(e.id);
    return all;
  }

  int exchanges = 0;
  int moves = 0;

 private:
  std::vector<Entry> m_entries;
};

TEST(MenuHelpers, FindById) {
  CFakeMenu menu({{10, "a"}, {0, ""}, {20, "b"}, {20, "c"}});
  // Id 20 occurs at 2 and 3, and the first position is the answer.
  EXPECT_EQ(menu_FindItemById(&menu, 20), 2);
  EXPECT_EQ(menu_FindItemById(&menu, 10), 0);
  EXPECT_EQ(menu_FindItemById(&menu, 30), -1);
  EXPECT_EQ(menu_FindItemById(static_cast<const IMenuItems*>(nullptr), 10), -1);
}

TEST(MenuHelpers, FindByText) {
  CFakeMenu menu({{1, "View"}, {2, "columns"}, {3, "Columns"}, {4, "\xC3\xA4rger"}});
  struct Case {
    const char* text;
    int ignoreCase;
    int position;
  };
  // Ignoring case, "Columns" already matches "columns" at 1 and never gets to the exact spelling
  // at 2. The whole text has to match, so "Column" finds nothing.
  const Case cases[] = {
      {"Columns", 0, 2}, {"Columns", 1, 1}, {"COLUMNS", 0, -1}, {"COLUMNS", 1, 1},
      {"view", 0, -1},   {"view", 1, 0},    {"Column", 1, -1},  {"\xC3\xA4rger", 0, 3},
      {"", 1, -1},       {nullptr, 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(menu_FindItemByText(&menu, c.text, c.ignoreCase), c.position) << (c.text ? c.text : "(null)");
  EXPECT_EQ(menu_FindItemByText(static_cast<const IMenuItems*>(nullptr), "View", 1), -1);
}

TEST(MenuHelpers, SortItemsTable) {
  struct Case {
    std::vector<CFakeMenu::Entry> entries;
    int first;
    int ascending;
    const char* texts;
  };
  // A start position behind the end, such as 5 with two entries, leaves the menu as it is. Case is
  // ignored and a shorter text comes before a longer one that begins with it, so "ALP" precedes
  // "Alpha".
  const Case cases[] = {
      {{{1, "b"}, {2, "A"}, {3, "c"}}, 0, 1, "A,b,c"},
      {{{1, "b"}, {2, "A"}, {3, "c"}}, 0, 0, "c,b,A"},
      {{{1, "Zed"}, {2, "b"}, {3, "A"}, {4, "c"}}, 1, 1, "Zed,A,b,c"},  // from position 1 on
      {{{1, "b"}, {2, "a"}}, 5, 1, "b,a"},
      {{{1, "beta"}, {2, "Alpha"}, {3, "alpha2"}, {4, "ALP"}}, 0, 1, "ALP,Alpha,alpha2,beta"},
      // A separator (id 0) is never exchanged, so it stays at its position.
      {{{1, "c"}, {2, "b"}, {0, ""}, {3, "a"}}, 0, 0, "c,b,,a"},
  };
  for (const Case& c : cases) {
    CFakeMenu menu(c.entries);
    menu_SortItems(static_cast<IMenuItems*>(&menu), c.first, c.ascending);
    EXPECT_EQ(menu.Texts(), c.texts);
  }
  // Ids travel with their texts.
  CFakeMenu menu({{501, "b"}, {502, "A"}, {503, "c"}});
  menu_SortItems(static_cast<IMenuItems*>(&menu), 0, 1);
  EXPECT_EQ(menu.Ids(), "502,501,503");
  menu_SortItems(static_cast<IMenuItems*>(nullptr), 0, 1);
}

TEST(MenuHelpers, SeparatorBlocksTheExchange) {
  // Ascending, the separator's empty text is the smallest: the first entry
  // would trade places with it, which never happens.
  CFakeMenu menu({{1, "b"}, {0, ""}, {2, "a"}});
  menu_SortItems(static_cast<IMenuItems*>(&menu), 0, 1);
  EXPECT_EQ(menu.Texts(), "b,,a");
  // The separator holds its place between "b" and "a", so these two do not trade places either,
  // although they are out of order.
  EXPECT_EQ(menu.exchanges, 0);
}

TEST(MenuHelpers, SortControlsMovesAndKeepsEqualCaptionsInOrder) {
  struct Case {
    std::vector<CFakeMenu::Entry> entries;
    int first;
    int ascending;
    // Compared by id, since captions that differ only in case count as equal and their order is
    // the point of the test.
    const char* ids;
  };
  // "Same", "same" and "SAME" have the ids 2, 4 and 5 and come out in that order in both
  // directions; only "a" and "x" change sides.
  const Case cases[] = {
      {{{1, "b"}, {2, "A"}, {3, "c"}}, 0, 1, "2,1,3"},
      {{{1, "b"}, {2, "A"}, {3, "c"}}, 0, 0, "3,1,2"},
      {{{1, "x"}, {2, "Same"}, {3, "a"}, {4, "same"}, {5, "SAME"}}, 0, 1, "3,2,4,5,1"},
      {{{1, "x"}, {2, "Same"}, {3, "a"}, {4, "same"}, {5, "SAME"}}, 0, 0, "1,2,4,5,3"},
      {{{9, "z"}, {1, "c"}, {2, "b"}, {3, "a"}}, 1, 1, "9,3,2,1"},
      {{{1, "only"}}, 0, 1, "1"},
  };
  for (const Case& c : cases) {
    CFakeMenu menu(c.entries);
    menu_SortControls(static_cast<IControlList*>(&menu), c.first, c.ascending);
    EXPECT_EQ(menu.Ids(), c.ids);
  }
  CFakeMenu sorted({{1, "a"}, {2, "b"}, {3, "c"}});
  menu_SortControls(static_cast<IControlList*>(&sorted), 0, 1);
  // A sorted list must cause no move at all, not merely end up in the same order.
  EXPECT_EQ(sorted.moves, 0);
  menu_SortControls(static_cast<IControlList*>(nullptr), 0, 1);
}

TEST(MenuHelpers, CompareNoCase) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // The single byte E9 and the UTF-8 pair C3 A9 both read as U+00E9 and so compare equal. That
  // code point is 233, above 122 for "z", which puts it behind the ASCII letters.
  const Case cases[] = {
      {"abc", "ABC", 0},  {"a", "B", -1},        {"B", "a", 1},    {"ab", "abc", -1},
      {"", "", 0},        {"", "a", -1},         {"Z", "[", 1},  // folded to lower case, Z sorts after [
      {"\xC3\xA9", "z", 1},                      // beyond ASCII by code point
      {"\xE9", "\xC3\xA9", 0},                   // a lone Latin-1 byte reads as its character
      {"\xC3", "\xC3\xA9", -1},                  // a cut sequence does not run past the end
  };
  for (const Case& c : cases) {
    const int order = menu_CompareNoCase(c.a, c.b);
    // Only the sign is part of the contract, so any positive or negative result is reduced to 1 or
    // -1 before comparing.
    EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " vs " << c.b;
  }
}

}  // namespace
