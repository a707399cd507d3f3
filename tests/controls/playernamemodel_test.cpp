// The player-name editor's model, driven without a window: the recording
// canvas measures 7 pixels per byte in the (bold) name font.
#include "controls/playernamemodel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "controls/gfxglyphs.h"
#include "core/colorcode.h"
#include "core/colorcode_edit.h"
#include "platform/recordingcanvas.h"
#include "platform/syscolors.h"
#include "platform/vkeys.h"

namespace {

// Stands in for the window. The model borrows the canvas only during the callback, and a test can
// replace it to get other character widths.
class CFakeView : public IPlayerNameView {
 public:
  void WithMeasureCanvas(const std::function<void(ICanvas*)>& fn) override { fn(&canvas); }
  void Redraw() override { ++redraws; }
  // The 6 is the width per byte; the bold name font adds one more, which gives the 7 pixels used
  // in the positions below.
  CRecordingCanvas canvas{1000, 1000, 6};
  int redraws = 0;
};

class CFakeClipboard : public IPlayerNameClipboard {
 public:
  BOOL HasClipboardText() override { return hasText; }
  BOOL GetClipboardText(std::string* out) override {
    // Fails without touching the output, so a caller must look at the result before using the
    // text.
    if (!hasText) return FALSE;
    *out = text;
    return TRUE;
  }
  BOOL SetClipboardText(const std::string& value) override {
    text = value;
    hasText = TRUE;
    return TRUE;
  }
  std::string text;
  BOOL hasText = FALSE;
};

class PlayerNameModelTest : public testing::Test {
 protected:
  void SetUp() override {
    // View and clipboard are attached before Initialize, as loading a name may already need the
    // canvas to measure it.
    model.SetView(&view);
    model.SetClipboard(&clipboard);
  }
  void Start(DWORD gameType, const std::string& text) { model.Initialize(text.c_str(), gameType); }
  void Type(const std::string& text) {
    // The cast keeps bytes from 0x80 up positive; a signed char would be extended to a negative
    // key code.
    for (char c : text) model.OnChar(static_cast<BYTE>(c));
  }
  void Key(int vk, bool shift = false) { model.OnKeyDown(vk, shift); }

  CFakeView view;
  CFakeClipboard clipboard;
  // Declared last and so destroyed first, while the view and the clipboard it points to still
  // exist.
  CPlayerNameModel model;
};

// Ctrl with a letter arrives as a control character numbered by the alphabet: A is 1, C is 3 and Z
// is 26.
constexpr int kCtrlA = 1, kCtrlC = 3, kCtrlV = 22, kCtrlX = 24, kCtrlY = 25, kCtrlZ = 26;

TEST_F(PlayerNameModelTest, ColourInsertionOverASelectionWrapsIt) {
  Start(21, "abcdef");
  model.SetSelection(0, 3);
  model.SetCaret(3);
  model.InsertColorCode(1);
  // The selection 0 to 3 gets ^1 in front, and ^7 keeps "def" in its old colour. The caret goes to
  // the start of the selection, and the selection is dropped.
  EXPECT_EQ(model.GetText(), "^1abc^7def");
  EXPECT_EQ(model.GetCaret(), 0);
  EXPECT_FALSE(model.HasSelection());
  EXPECT_EQ(model.GetColorAt(1), 1);
  // Positions count visible characters, so 4 is 'e', past the restoring ^7.
  EXPECT_EQ(model.GetColorAt(4), 7);
}

TEST_F(PlayerNameModelTest, TypingInAColourWrapsAndExtendsTheRun) {
  Start(21, "ab");
  model.SetCaret(1);
  model.InsertColorCode(1);
  EXPECT_EQ(model.GetText(), "ab") << "without a selection only the typing colour changes";
  Type("x");
  // The new character brings two codes: its own, and one for 'b', which would otherwise turn to
  // colour 1 too.
  EXPECT_EQ(model.GetText(), "a^1x^7b");
  EXPECT_EQ(model.GetCaret(), 2);
  Type("y");
  // The caret stands inside the run, where colour 1 is already in effect, so 'y' needs no code of
  // its own.
  EXPECT_EQ(model.GetText(), "a^1xy^7b");
  // Typed at the end the closing code would end the text: the clean-up drops it.
  Key(VK_END);
  Type("z");
  EXPECT_EQ(model.GetText(), "a^1xy^7b^1z");
}

TEST_F(PlayerNameModelTest, DeletingACharacterTakesTheCodeBeforeIt) {
  Start(21, "a^1x^7b");
  // Position 1 lies between 'a' and 'x'. Delete takes ^1 together with 'x', while ^7 belongs to
  // 'b' and stays.
  model.SetCaret(1);
  Key(VK_DELETE);
  EXPECT_EQ(model.GetText(), "a^7b");
  EXPECT_EQ(model.GetCaret(), 1);
  model.SetCaret(2);
  // Backspace follows the same rule from the other side: it removes 'b' and the ^7 in front of it.
  model.OnChar(VK_BACK);
  EXPECT_EQ(model.GetText(), "a");
  EXPECT_EQ(model.GetCaret(), 1);
}

TEST_F(PlayerNameModelTest, CaretKeysAtTheEdges) {
  Start(21, "^1abc");
  model.SetSelection(0, 2);
  model.SetCaret(0);
  model.OnChar(VK_BACK);
  EXPECT_EQ(model.GetText(), "^1abc") << "Backspace at 0 does nothing, even with a selection";
  EXPECT_TRUE(model.HasSelection());
  // The caret cannot go further left, but the key still drops the selection.
  Key(VK_LEFT);
  EXPECT_EQ(model.GetCaret(), 0);
  EXPECT_FALSE(model.HasSelection());
  Key(VK_END);
  Key(VK_RIGHT);
  EXPECT_EQ(model.GetCaret(), 3);
  // The anchor stays at 3 while the caret walks to 1. The selection is reported with the smaller
  // end first, whichever way it was made.
  Key(VK_LEFT, true);
  Key(VK_LEFT, true);
  EXPECT_EQ(model.GetSelStart(), 1);
  EXPECT_EQ(model.GetSelEnd(), 3);
  std::string selected;
  model.GetSelectedText(selected);
  EXPECT_EQ(selected, "bc");
  Key(VK_HOME);
  EXPECT_EQ(model.GetCaret(), 0);
  EXPECT_EQ(model.GetAnchor(), 0);
  EXPECT_FALSE(model.HasSelection());
  // FALSE tells the caller that the key was not used, so it can be passed on.
  EXPECT_EQ(model.OnKeyDown(VK_RETURN, false), FALSE) << "Enter belongs to the dialog";
  EXPECT_EQ(model.OnChar(VK_TAB), FALSE) << "Tab belongs to the dialog";
}

TEST_F(PlayerNameModelTest, CopyAndPasteCarryTheCodes) {
  Start(21, "x^1ab^2cd");
  // The visible characters are x, a, b, c, d, so 1 to 3 covers 'a' and 'b'. The ^2 belongs to 'c'
  // and is left out until the range reaches 4.
  model.SetSelection(1, 3);  // 'a' and 'b'... and the code before 'a'
  model.OnChar(kCtrlC);
  EXPECT_EQ(clipboard.text, "^1ab");
  model.SetSelection(1, 4);
  model.OnChar(kCtrlC);
  EXPECT_EQ(clipboard.text, "^1ab^2c") << "codes before and between the selected characters";
  // Clears the selection so that the paste goes in at the end and replaces nothing.
  model.SetSelection(-1, -1);
  Key(VK_END);
  model.OnChar(kCtrlV);
  EXPECT_EQ(model.GetText(), "x^1ab^2cd^1ab^2c");
  EXPECT_EQ(model.GetCaret(), 5) << "the caret stays before the pasted text";
  // Cut removes what it copied.
  model.SetSelection(0, 1);
  model.OnChar(kCtrlX);
  EXPECT_EQ(clipboard.text, "x");
  // Only 'x' goes, and ^1 becomes the first code of the name because it belongs to the 'a' that is
  // still there.
  EXPECT_EQ(model.GetText(), "^1ab^2cd^1ab^2c");
}

TEST_F(PlayerNameModelTest, PasteNeedsClipboardText) {
  Start(21, "ab");
  EXPECT_FALSE(model.CanPaste());
  model.OnEditPaste();
  EXPECT_EQ(model.GetText(), "ab");
  model.SetClipboard(nullptr);
  model.SetSelection(0, -1);
  model.OnEditCopy();  // no clipboard: nothing happens
  model.OnEditPaste();
  EXPECT_EQ(model.GetText(), "ab");
}

TEST_F(PlayerNameModelTest, OneLevelOfUndoAndRedo) {
  Start(21, "ab");
  Key(VK_END);
  Type("c");
  EXPECT_EQ(model.GetText(), "abc");
  EXPECT_TRUE(model.CanUndo());
  model.OnChar(kCtrlZ);
  EXPECT_EQ(model.GetText(), "ab");
  EXPECT_FALSE(model.CanUndo());
  // A second Ctrl+Z finds nothing to undo. It must not act as a redo, which would bring back the
  // 'c'.
  model.OnChar(kCtrlZ);
  EXPECT_EQ(model.GetText(), "ab");
  model.OnChar(kCtrlY);
  EXPECT_EQ(model.GetText(), "abc");
  EXPECT_FALSE(model.CanRedo());
  // Redo fills the single undo level again, so the two can be used in turn.
  EXPECT_TRUE(model.CanUndo());
}

TEST_F(PlayerNameModelTest, SelectAllThenDeleteEmptiesTheName) {
  Start(21, "^1ab^2c");
  model.OnChar(kCtrlA);
  EXPECT_EQ(model.GetSelStart(), 0);
  // Three visible characters are selected. Deleting them takes the codes along, so nothing is left
  // that could colour later text.
  EXPECT_EQ(model.GetSelEnd(), 3);
  Key(VK_DELETE);
  EXPECT_EQ(model.GetText(), "");
  EXPECT_EQ(model.GetCaret(), 0);
}

TEST_F(PlayerNameModelTest, TypedIntroducerThatWouldSwallowACharacterIsRefused) {
  Start(21, "ab");
  model.SetCaret(1);
  // In game 21 a '^' in front of 'b' would form the code "^b" and hide the letter. At the end it
  // would be a code without its second half, so it is refused there too.
  Type("^");
  EXPECT_EQ(model.GetText(), "ab");
  Key(VK_END);
  Type("^");
  EXPECT_EQ(model.GetText(), "ab");
  Start(69, "ab");
  model.SetCaret(1);
  Type("^");
  EXPECT_EQ(model.GetText(), "a^b") << "a '^' alone is a character in 69";
  // The caret now stands between '^' and 'b'. In game 69 a code is "^#" followed by an index byte,
  // so this '#' would use up the 'b'.
  Type("#");
  EXPECT_EQ(model.GetText(), "a^b") << "'^#' would make the 'b' an index";
}

TEST_F(PlayerNameModelTest, WidthTableAndSelectionGrowWithTheText) {
  // Wider than a signed byte can hold.
  view.canvas = CRecordingCanvas(1000, 1000, 300);
  Start(13, "ab");
  EXPECT_EQ(model.GetCharWidth(1), 301);
  // A point belongs to the nearest gap between characters. Half of 301 is 150.5, so 149 gives
  // position 0 and 151 gives 1; 700 lies past both characters and gives the last position, 2.
  EXPECT_EQ(model.CharFromPoint(6 + 149), 0);
  EXPECT_EQ(model.CharFromPoint(6 + 151), 1);
  EXPECT_EQ(model.CharFromPoint(6 + 700), 2);
  Key(VK_END);
  // The 6-pixel margin plus two widths of 301.
  EXPECT_EQ(model.GetCaretX(), 6 + 602);

  // Long enough to show that neither the table of widths nor the selection has a small fixed size.
  const std::string longName(700, 'n');
  model.SetText(longName.c_str());
  EXPECT_EQ(model.GetVisibleLength(), 700);
  model.SetSelection(600, 650);
  std::string selected;
  model.GetSelectedText(selected);
  EXPECT_EQ(selected, std::string(50, 'n'));
  Key(VK_END);
  EXPECT_EQ(model.GetCaret(), 700);
  model.OnChar(VK_BACK);
  EXPECT_EQ(model.GetText().size(), 699u);
  model.OnChar(kCtrlA);
  // Backspace removes the whole selection here because the caret is not at 0, where the key would
  // do nothing.
  model.OnChar(VK_BACK);
  EXPECT_EQ(model.GetText(), "");
}

TEST_F(PlayerNameModelTest, MouseSelectsFromTheAnchor) {
  Start(13, "abcdef");  // 7 pixels per character after the 6-pixel margin
  // The point lies 9 pixels into the text, nearer to 7 than to 14, which gives position 1. The
  // drag below reaches 33 pixels, nearer to 35 than to 28, which gives 5.
  model.OnLButtonDown(6 + 7 + 2);
  EXPECT_EQ(model.GetCaret(), 1);
  model.OnMouseMove(6 + 28 + 5, true);
  EXPECT_EQ(model.GetCaret(), 5);
  EXPECT_EQ(model.GetSelStart(), 1);
  EXPECT_EQ(model.GetSelEnd(), 5);
  model.OnMouseMove(6, false);
  EXPECT_EQ(model.GetCaret(), 5) << "moving without the button changes nothing";
}

TEST_F(PlayerNameModelTest, Utf8NamesEditWholeCharacters) {
  Start(13, "a\xC3\xA9");
  // Three bytes but two characters, since C3 A9 is one. Caret and selection count characters, so
  // editing cannot split a sequence.
  EXPECT_EQ(model.GetVisibleLength(), 2);
  Key(VK_END);
  // The whole three-byte sequence is passed in one call and moves the caret by one, from 2 to 3.
  EXPECT_TRUE(model.TypeCharacter("\xE2\x82\xAC"));
  EXPECT_EQ(model.GetCaret(), 3);
  model.OnChar(VK_BACK);
  model.OnChar(VK_BACK);
  EXPECT_EQ(model.GetText(), "a");
}

// Game 21 draws its names with glyph set E: 9 pixels a glyph, and the caret
// placed by measuring stands right after the last glyph drawn.
TEST_F(PlayerNameModelTest, PaintsBackgroundNameAndContrastingCaret) {
  std::vector<HICON> glyphs;
  const std::vector<uint32_t> opaque(9 * 18, 0xFFFFFFFFu);
  // One opaque 9 by 18 icon for each byte value, so whatever character is drawn has a glyph of
  // known size.
  for (int c = 0; c < 256; ++c) glyphs.push_back(icon_Create(9, 18, opaque.data()));
  // Installed before the name is loaded, because the glyph widths decide where the caret stands.
  gfx_InstallGlyphSet(GAME_GLYPHS_E, glyphs);
  Start(21, "^1ab");
  Key(VK_END);
  CRecordingCanvas canvas;
  const RECT client{0, 0, 120, 30};
  model.Paint(canvas, client, true);
  const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills[0].colour, PLAYERNAME_BACKGROUND);
  const auto frames = canvas.CallsOf(CRecordingCanvas::kFrame);
  ASSERT_EQ(frames.size(), 1u);
  // The focus frame lies one pixel inside the client area on each side: 120 by 30 becomes 1, 1 to
  // 119, 29.
  EXPECT_EQ(frames[0].rect, (RECT{1, 1, 119, 29}));
  EXPECT_EQ(frames[0].colour, GetSysColor(COLOR_WINDOW));
  const auto glyphCalls = canvas.CallsOf(CRecordingCanvas::kIcon);
  ASSERT_EQ(glyphCalls.size(), 2u);
  // The left edge is the margin of 6. The top comes from centring, (30 - 18) / 2 = 6, and the
  // second glyph follows at 6 + 9 = 15.
  EXPECT_EQ(glyphCalls[0].rect, (RECT{6, 6, 15, 24}));
  EXPECT_EQ(glyphCalls[1].rect.left, 15);
  const auto lines = canvas.CallsOf(CRecordingCanvas::kLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rect, (RECT{6 + 18, 6, 6 + 18, 24}));  // 18 pixels high, centred
  EXPECT_EQ(lines[0].colour, color_Invert(PLAYERNAME_BACKGROUND));

  model.OnTimer();  // blink off
  CRecordingCanvas blinked;
  model.Paint(blinked, client, true);
  EXPECT_TRUE(blinked.CallsOf(CRecordingCanvas::kLine).empty());
  CRecordingCanvas unfocused;
  // Switches the caret back on, so its absence in the next painting is due to the missing focus
  // and not to the blinking.
  model.OnTimer();
  model.Paint(unfocused, client, false);
  EXPECT_TRUE(unfocused.CallsOf(CRecordingCanvas::kLine).empty());
  EXPECT_TRUE(unfocused.CallsOf(CRecordingCanvas::kFrame).empty());
  // Glyph sets are installed outside the model, so they would outlast this test and change the
  // widths that later ones expect.
  gfx_FreeGlyphSets();
}

TEST_F(PlayerNameModelTest, SearchMaskTintsUnlessTheWholeNameMatches) {
  Start(13, "abcdef");
  model.SetMatchMask(1, 2, 0);
  CRecordingCanvas canvas;
  model.Paint(canvas, RECT{0, 0, 100, 20}, false);
  // One fill for the background and three for the tint. With 1 as the last argument of
  // SetMatchMask only the background remains.
  EXPECT_EQ(canvas.CallsOf(CRecordingCanvas::kFill).size(), 1u + 3u);
  model.SetMatchMask(1, 2, 1);
  CRecordingCanvas whole;
  model.Paint(whole, RECT{0, 0, 100, 20}, false);
  EXPECT_EQ(whole.CallsOf(CRecordingCanvas::kFill).size(), 1u);
}

// ---- each code syntax ----

struct SyntaxCase {
  // Shared by two tables: one uses caret as the place to type, the other as the end of a selection
  // from 0, where typed stays empty.
  DWORD gameType;
  std::string text;
  int caret;
  int colour;
  std::string typed;
  std::string expected;
};

TEST_F(PlayerNameModelTest, TypingInEachSyntax) {
  // In the last row 'b' already has its own code ^c123, so 'x' needs no restoring code after it.
  // Where a game has no code to write, or the colour asked for is already in effect, the plain
  // character is all that appears.
  const SyntaxCase cases[] = {
      {21, "ab", 1, 1, "x", "a^1x^7b"},
      {61, "ab", 1, 1, "x", "a^!x^'b"},  // codes count from ' '
      {61, "ab", 1, 7, "x", "axb"},
      {38, "ab", 1, 1, "x", "a\x0Bx\x08" "b"},
      {38, "ab", 1, 0, "x", "axb"},      // 0 and 7 are both byte 8
      {38, "ab", 1, 9, "x", "axb"},      // out of the table: byte 8
      {74, "ab", 1, 3, "x", "a$3x$7b"},
      {76, "ab", 1, 3, "x", "axb"},      // '#' codes are never written
      {69, "ab", 1, 3, "x", "axb"},
      {13, "ab", 1, 3, "x", "axb"},
      {91, "a^c123b", 1, 2, "x", "a^2x^c123b"},
  };
  for (const SyntaxCase& c : cases) {
    Start(c.gameType, c.text);
    model.SetCaret(c.caret);
    // Without a selection this writes nothing yet; the code appears when the next call types the
    // character.
    model.InsertColorCode(c.colour);
    Type(c.typed);
    EXPECT_EQ(model.GetText(), c.expected) << "game " << c.gameType << " text " << c.text;
  }
}

TEST_F(PlayerNameModelTest, ColourInsertionInEachSyntax) {
  // A restoring code is written only if a character follows the selection that has no code itself.
  // "def" needs one, the fully selected "a^b" does not, and in the last row 'b' keeps its own ^4.
  const SyntaxCase cases[] = {
      {21, "abcdef", 3, 2, "", "^2abc^7def"},
      {38, "abcdef", 3, 1, "", "\x0B" "abc\x08" "def"},
      {74, "abcdef", 3, 4, "", "$4abc$7def"},
      {74, "a^b", 3, 4, "", "$4a^b"},    // '^' is a character here; nothing follows the restore code
      {76, "abc", 3, 4, "", "abc"},
      {21, "^3abc", 3, 3, "", "^3abc"},  // already that colour
      {21, "^3a^4bc", 1, 5, "", "^5a^4bc"},
  };
  for (const SyntaxCase& c : cases) {
    Start(c.gameType, c.text);
    model.SetSelection(0, c.caret);
    model.SetCaret(c.caret);
    model.InsertColorCode(c.colour);
    EXPECT_EQ(model.GetText(), c.expected) << "game " << c.gameType << " text " << c.text;
  }
}

TEST(PlayerNameCleanUp, DropsOnlyCodesThatChangeNothing) {
  // A code goes for one of three reasons: it repeats the colour in effect, as in "^1a^1b"; another
  // code replaces it before a character appears, as in "^1^2a"; or nothing follows it, as in
  // "ab^1". In the row with 0x0C and 0x0E two reasons meet: 0x0C is replaced at once and the
  // second 0x0E repeats the first.
  const struct {
    DWORD gameType;
    std::string text;
    std::string expected;
  } cases[] = {
      {21, "^1a^1b", "^1ab"},
      {21, "^1^2a", "^2a"},
      {21, "ab^1", "ab"},
      {21, "ab^", "ab"},
      {21, "^7ab", "^7ab"},             // the first code is always written
      {21, "^!a^0b", "^!a^0b"},         // '!' is below '0' but still its own colour
      {61, "^ a^!b", "^ a^!b"},
      {38, "\x0B" "a\x11" "b", "\x0B" "ab"},   // 17 is the colour in effect
      {38, "\x11" "a", "\x08" "a"},
      {38, "\x0B\x11" "a", "\x0B" "a"},
      {38, "a\x0C\x0E" "b\x0E" "c", "a\x0E" "bc"},
      {74, "$1a$1b^", "$1ab^"},          // a '^' is a character in 74
      {74, "a$", "a"},
      {76, "#1a#1b#2", "#1ab"},
      {69, "^#\x05" "a^#\x05" "b^#", "^#\x05" "ab"},
      {91, "^c123a^c123b^c124c", "^c123ab^c124c"},
      {91, "^1a^+^1b", "^1a^+^1b"},      // a relative code keeps the codes around it
      {91, "^1^+a", "^1^+a"},
      {13, "^1^1a", "^1^1a"},             // no codes in this game
      {16, "^1a^", "^1a^"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(playername_RemoveRedundantCodes(c.gameType, c.text), c.expected) << "game " << c.gameType << " " << c.text;
  }
}

// ---- randomised checks ----

std::string VisibleChars(DWORD gameType, const std::string& text) {
  std::string out;
  const int length = static_cast<int>(text.size());
  int pos = 0;
  while (pos < length) {
    // Codes are tried first, since their bytes would otherwise be taken for characters. A length
    // of 0 means that a character starts here.
    const int code = colorcode_CodeLengthAt(gameType, text.data(), length, pos);
    if (code) {
      pos += code;
      continue;
    }
    const int size = colorcode_CharLengthAt(gameType, text.data(), length, pos);
    out.append(text, static_cast<size_t>(pos), static_cast<size_t>(size));
    pos += size;
  }
  return out;
}

// Builds names from up to 11 parts, about half of them letters and half codes, so that repeated,
// adjacent and trailing codes turn up often. An empty name is possible too.
std::string RandomCodedName(std::mt19937& rng, DWORD gameType) {
  static const char kCodeChars[] = "0123456789!+-ci^ ";
  static const char kControlBytes[] = {8, 11, 12, 14, 16, 17};
  std::string text;
  const int parts = static_cast<int>(rng() % 12);
  for (int i = 0; i < parts; ++i) {
    if (rng() % 2) {
      text += static_cast<char>('a' + rng() % 5);
      continue;
    }
    if (gameType == 38) {
      text += kControlBytes[rng() % 6];
    } else if (gameType == 74 || gameType == 76) {
      text += gameType == 74 ? '$' : '#';
      // The size less one leaves out the terminator of the literal.
      text += kCodeChars[rng() % (sizeof(kCodeChars) - 1)];
    } else if (gameType == 69) {
      text += "^#";
      // Index bytes run from 1 to 4. A zero byte would end the name early where it is passed on as
      // a C string.
      text += static_cast<char>(1 + rng() % 4);
    } else {
      text += '^';
      text += kCodeChars[rng() % (sizeof(kCodeChars) - 1)];
      // A 'c' code needs three more characters, so "123" is added to make it complete.
      if (text.back() == 'c') text += "123";
    }
  }
  return text;
}

// What the lists draw: each decoded character with its colour.
std::vector<std::pair<BYTE, COLORREF>> Drawn(DWORD gameType, const std::string& text) {
  std::vector<std::pair<BYTE, COLORREF>> cells;
  // The parsed name belongs to this function; its cells are copied out before it is freed.
  CColoredName* name = colorcode_ParseName(gameType, text.c_str());
  for (const CColoredCell& cell : name->cells) cells.emplace_back(cell.character, cell.colour);
  colorcode_FreeName(name);
  return cells;
}

TEST(PlayerNameCleanUp, NeverChangesTheColourOfAVisibleCharacter) {
  // The generator gives the same sequence for the same seed on each platform, so a failing name
  // can be produced again.
  std::mt19937 rng(20240611);
  for (DWORD gameType : {21u, 61u, 91u, 111u, 38u, 74u, 76u, 69u}) {
    for (int round = 0; round < 2000; ++round) {
      const std::string text = RandomCodedName(rng, gameType);
      const std::string cleaned = playername_RemoveRedundantCodes(gameType, text);
      // The characters must agree before the colours are worth comparing, as there is one colour
      // key for each of them.
      ASSERT_EQ(VisibleChars(gameType, cleaned), VisibleChars(gameType, text)) << "game " << gameType << " " << text;
      ASSERT_EQ(playername_ColourKeys(gameType, cleaned), playername_ColourKeys(gameType, text))
          << "game " << gameType << " " << text << " -> " << cleaned;
      // A second pass must find nothing. Otherwise removing one code could leave another one
      // redundant, and the text would change again at the next edit.
      ASSERT_EQ(playername_RemoveRedundantCodes(gameType, cleaned), cleaned) << "clean-up is idempotent";
      // The decoder that draws names agrees for the games whose codes all
      // name absolute colours.
      if (gameType == 21 || gameType == 61 || gameType == 74 || gameType == 76 || gameType == 69) {
        ASSERT_EQ(Drawn(gameType, cleaned), Drawn(gameType, text)) << "game " << gameType << " " << text;
      }
    }
  }
}

// The reference: one entry per visible character, with the colour it was
// given itself (-1: the colour of the character before it).  Colour codes
// belong to the character after them, so deleting a character forgets its
// own colour, and the clean-up forgets an own colour equal to the inherited
// one.
struct RefChar {
  char c;
  int own;
};

// Does the same edits on plain characters with colours, without any code syntax, so an error in
// handling the codes cannot appear on both sides. It is simple rather than quick.
class CReference {
 public:
  explicit CReference(int defaultKey) : m_default(defaultKey) {}
  // The last own colour up to and including i wins. With own values 1, -1, 7 the colours are 1, 1,
  // 7, and before the first own colour the default applies.
  int ColourAt(size_t i) const {
    int colour = m_default;
    for (size_t k = 0; k <= i; ++k) {
      if (m_chars[k].own >= 0) colour = m_chars[k].own;
    }
    return colour;
  }
  int ColourBefore(size_t p) const { return p == 0 ? m_default : ColourAt(p - 1); }
  void Type(size_t p, char c, int key) {
    // The character at p may inherit its colour, and after the insertion it would inherit from the
    // new one. Its present colour is fixed first: typing colour 1 between two characters of colour
    // 7 gives 7, 1, 7.
    if (p < m_chars.size() && m_chars[p].own < 0) m_chars[p].own = ColourAt(p);
    m_chars.insert(m_chars.begin() + static_cast<long>(p), RefChar{c, key});
    Normalise();
  }
  // Nothing is fixed here, in contrast to typing: characters that inherited from an erased one
  // take the colour of what now stands before them. The caller keeps from + count within the size.
  void Erase(size_t from, size_t count) {
    m_chars.erase(m_chars.begin() + static_cast<long>(from), m_chars.begin() + static_cast<long>(from + count));
    Normalise();
  }
  void Recolour(size_t from, size_t to, int key) {
    // Must come before the loop, because ColourAt reads the very entries that the loop overwrites.
    if (to < m_chars.size() && m_chars[to].own < 0) m_chars[to].own = ColourAt(to);
    // Only the first character gets the colour itself; the others inherit it, just as one code in
    // the text covers the whole run.
    for (size_t k = from; k < to; ++k) m_chars[k].own = k == from ? key : -1;
    Normalise();
  }
  std::string Chars() const {
    std::string s;
    for (const RefChar& r : m_chars) s += r.c;
    return s;
  }
  std::vector<int> Keys() const {
    std::vector<int> keys;
    for (size_t i = 0; i < m_chars.size(); ++i) keys.push_back(ColourAt(i));
    return keys;
  }
  size_t Size() const { return m_chars.size(); }

 private:
  void Normalise() {
    // Starts at 1 because the first character keeps its own colour even if it equals the default.
    // Clearing an equal colour changes no result of ColourAt, but it matters later: once the
    // character before it is erased, the forgotten colour does not come back.
    for (size_t i = 1; i < m_chars.size(); ++i) {
      if (m_chars[i].own >= 0 && m_chars[i].own == ColourAt(i - 1)) m_chars[i].own = -1;
    }
  }
  int m_default;
  std::vector<RefChar> m_chars;
};

TEST_F(PlayerNameModelTest, RandomEditsMatchTheReference) {
  std::mt19937 rng(77);
  for (DWORD gameType : {21u, 38u, 74u}) {
    const int colours = gameType == 38 ? 5 : 10;  // 38's index 5 is "no change"
    Start(gameType, "");
    CReference reference(playername_KeyOfIndex(gameType, PLAYERNAME_DEFAULT_COLOUR));
    for (int step = 0; step < 3000; ++step) {
      const size_t size = reference.Size();
      const int op = static_cast<int>(rng() % 10);
      std::string what;
      // An empty name can only be typed into; the other branches take a remainder by size, which
      // must not be 0.
      if (op < 5 || size == 0) {
        // One more than the size, so typing at the very end is covered too.
        const size_t p = rng() % (size + 1);
        const int colour = static_cast<int>(rng() % colours);
        const char c = static_cast<char>('a' + rng() % 26);
        // A selection left from an earlier step would be recoloured by InsertColorCode instead of
        // the typing colour being set.
        model.SetSelection(-1, -1);
        model.SetCaret(static_cast<int>(p));
        model.InsertColorCode(colour);
        model.TypeCharacter(std::string(1, c));
        reference.Type(p, c, playername_KeyOfIndex(gameType, colour));
        what = "type";
      } else if (op < 7) {
        const size_t from = rng() % size;
        // From one character up to all that remain, so from + count never passes the end.
        const size_t count = 1 + rng() % (size - from);
        model.SetSelection(static_cast<int>(from), static_cast<int>(from + count));
        Key(VK_DELETE);
        reference.Erase(from, count);
        what = "delete";
      } else if (op < 8) {
        // Starts at 1, since Backspace at 0 does nothing and the reference would have no character
        // to erase.
        const size_t p = 1 + rng() % size;
        model.SetSelection(-1, -1);
        model.SetCaret(static_cast<int>(p));
        model.OnChar(VK_BACK);
        reference.Erase(p - 1, 1);
        what = "backspace";
      } else {
        const size_t from = rng() % size;
        const size_t to = from + 1 + rng() % (size - from);
        const int colour = static_cast<int>(rng() % colours);
        model.SetSelection(static_cast<int>(from), static_cast<int>(to));
        // The caret may stand at either end of the selection, and the result must be the same.
        model.SetCaret(static_cast<int>(rng() % 2 ? from : to));
        model.InsertColorCode(colour);
        reference.Recolour(from, to, playername_KeyOfIndex(gameType, colour));
        what = "colour";
      }
      const std::string& text = model.GetText();
      // The codes are left out for this comparison, so a lost or extra character shows up here and
      // not as a puzzling difference in colours.
      ASSERT_EQ(VisibleChars(gameType, text), reference.Chars()) << "game " << gameType << " step " << step << " " << what;
      ASSERT_EQ(playername_ColourKeys(gameType, text), reference.Keys())
          << "game " << gameType << " step " << step << " " << what << " text " << text;
      // The edits themselves must leave no redundant code behind, so cleaning the text once more
      // has to return it unchanged.
      ASSERT_EQ(playername_RemoveRedundantCodes(gameType, text), text) << "the text is always clean";
    }
  }
}

}  // namespace
