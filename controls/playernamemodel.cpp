/*
 * Edits a player name whose colour codes are bytes of the text but do not count as characters. The
 * name is kept as raw bytes; positions, caret and selection count visible characters, and Tokenize
 * translates between the two by cutting the text into codes and characters. Typing, pasting and
 * deleting save the undo text through DeleteSelection, change the bytes and end in Refresh, which
 * removes useless codes, measures again and redraws. Free functions hold the rules for reading,
 * writing and cleaning codes; the model adds the state and reaches window and clipboard through
 * interfaces that may be null.
 */
#include "controls/playernamemodel.h"

#include <algorithm>

#include "controls/gfxnames.h"
#include "core/colorcode.h"
#include "core/colorcode_edit.h"
#include "core/game.h"
#include "core/strutil.h"
#include "platform/syscolors.h"
#include "platform/vkeys.h"

namespace {

// How a game writes its colour codes. Hash and named codes can be read but not written, so
// inserted text gets no code of its own there.
enum class Family { kNone, kCaret, kControlBytes, kDollar, kHash, kNamed };

enum class Kind {
  kVisible,
  kColour,  // sets the colour named by its key
  kKeep,    // a code that names no colour of its own: kept as it is
  kSame,    // byte 17 of the control bytes: the colour in effect
};

struct Token {
  int start;
  int length;
  Kind kind;
  int key;
};

// A code cut short by the end of the name: it always ends the text.
constexpr int kTruncatedKey = -3;
// "^c" codes carry their three colour bytes in the key.
constexpr int kRgbKeyFlag = 0x1000000;

// Goes from colour index to byte. Indexes 0, 6 and 7 share a byte and 17 is the same-colour code,
// so IndexOfKey searches only the first five entries.
const BYTE kControlCodeBytes[8] = {8, 11, 12, 14, 16, 17, 8, 8};

Family FamilyOf(DWORD gameType) {
  switch (game_GetNameScheme(gameType)) {
    case GAME_NAMES_QUAKE3:
    case GAME_NAMES_ENEMY_TERRITORY:
    case GAME_NAMES_QUAKE4: return Family::kCaret;
    case GAME_NAMES_CONTROL_BYTES: return Family::kControlBytes;
    case GAME_NAMES_DOLLAR: return Family::kDollar;
    case GAME_NAMES_HASH: return Family::kHash;
    case GAME_NAMES_NAMED_COLOURS: return Family::kNamed;
    default: return Family::kNone;
  }
}

// The character that stands for index 0: index 5 is '5' with one base and '%' with the other.
int CaretBase(DWORD gameType) { return game_HasFact(gameType, GAME_FACT_CODES_FROM_SPACE) ? ' ' : '0'; }

// "^+", "^-" and the icon codes of the Quake 4 scheme name no colour.
bool HasRelativeCodes(DWORD gameType) { return game_GetNameScheme(gameType) == GAME_NAMES_QUAKE4; }

// Reads 0 past the end, so callers can fetch the bytes of a cut-off code before they test its
// length.
BYTE ByteAt(const std::string& text, int i) {
  return i < static_cast<int>(text.size()) ? static_cast<BYTE>(text[static_cast<size_t>(i)]) : 0;
}

Token CaretToken(DWORD gameType, const std::string& text, int pos, int length) {
  Token t{pos, length, Kind::kColour, kTruncatedKey};
  if (length < 2) return t;
  const BYTE c = ByteAt(text, pos + 1);
  if (c == 'c' && game_HasFact(gameType, GAME_FACT_NAME_RGB_CODES)) {
    // Colour bytes 10 20 30 (hex) give the key 0x1102030. The flag keeps such keys apart from
    // one-byte keys, even when the first colour byte is 0.
    t.key = kRgbKeyFlag | (ByteAt(text, pos + 2) << 16) | (ByteAt(text, pos + 3) << 8) | ByteAt(text, pos + 4);
    if (length < 5) t.key = kTruncatedKey;
    return t;
  }
  if (HasRelativeCodes(gameType) && (c == '+' || c == '-' || c == 'i' || c == 'I')) {
    t.kind = Kind::kKeep;
    return t;
  }
  t.key = c;
  return t;
}

// The key is the byte that names the colour: the control byte itself, the third byte of a named
// code, the second of a dollar or hash code.
Token CodeToken(DWORD gameType, const std::string& text, int pos, int length) {
  switch (FamilyOf(gameType)) {
    case Family::kCaret:
      return CaretToken(gameType, text, pos, length);
    case Family::kControlBytes: {
      const BYTE b = ByteAt(text, pos);
      return Token{pos, length, b == 17 ? Kind::kSame : Kind::kColour, b};
    }
    case Family::kNamed:
      return Token{pos, length, Kind::kColour, length == 3 ? ByteAt(text, pos + 2) : kTruncatedKey};
    default:
      return Token{pos, length, Kind::kColour, length == 2 ? ByteAt(text, pos + 1) : kTruncatedKey};
  }
}

// Cuts the text into adjoining tokens that cover it from start to end: "^1ab" in a caret game
// gives a 2-byte code and two characters. The loop relies on a character being at least 1 byte
// long.
std::vector<Token> Tokenize(DWORD gameType, const std::string& text) {
  std::vector<Token> tokens;
  const char* data = text.data();
  const int length = static_cast<int>(text.size());
  int pos = 0;
  while (pos < length) {
    const int code = colorcode_CodeLengthAt(gameType, data, length, pos);
    if (code > 0) {
      tokens.push_back(CodeToken(gameType, text, pos, code));
      pos += code;
      continue;
    }
    const int size = colorcode_CharLengthAt(gameType, data, length, pos);
    tokens.push_back(Token{pos, size, Kind::kVisible, 0});
    pos += size;
  }
  return tokens;
}

bool IsColourCode(const Token& t) { return t.kind == Kind::kColour || t.kind == Kind::kSame; }

int DefaultKey(DWORD gameType) { return playername_KeyOfIndex(gameType, PLAYERNAME_DEFAULT_COLOUR); }

// The key in effect after the token (kKeep and kSame leave it).
int Apply(const Token& t, int current) { return t.kind == Kind::kColour ? t.key : current; }

// Turns a key back into an index for GetColorAt. Colours given as RGB bytes have no index and
// yield -1, as does a truncated caret key: -3 has the flag bit set too.
int IndexOfKey(DWORD gameType, int key) {
  switch (FamilyOf(gameType)) {
    case Family::kCaret:
      if (key & kRgbKeyFlag) return -1;
      return std::max(0, key - CaretBase(gameType));
    case Family::kControlBytes:
      for (int i = 0; i < 5; ++i) {
        if (kControlCodeBytes[i] == key) return i;
      }
      return PLAYERNAME_DEFAULT_COLOUR;
    case Family::kDollar:
    case Family::kHash:
      return std::max(0, key - '0');
    default:
      return std::max(0, key);
  }
}

std::string Substr(const std::string& text, const Token& t) {
  return text.substr(static_cast<size_t>(t.start), static_cast<size_t>(t.length));
}

}  // namespace

int playername_KeyOfIndex(DWORD gameType, int index) {
  index = std::max(0, index);
  switch (FamilyOf(gameType)) {
    case Family::kCaret: return std::min(CaretBase(gameType) + index, 255);
    case Family::kControlBytes: return index < 8 ? kControlCodeBytes[index] : kControlCodeBytes[0];
    case Family::kDollar:
    case Family::kHash: return std::min('0' + index, 255);
    default: return std::min(index, 255);
  }
}

std::string playername_CodeOfKey(DWORD gameType, int key) {
  // Must come before the flag test, because the negative truncated key also has that bit set and
  // would be written as an RGB code.
  if (key < 0) return {};
  switch (FamilyOf(gameType)) {
    case Family::kCaret:
      if (key & kRgbKeyFlag)
        return std::string{'^', 'c', static_cast<char>((key >> 16) & 0xFF), static_cast<char>((key >> 8) & 0xFF),
                           static_cast<char>(key & 0xFF)};
      return std::string{'^', static_cast<char>(key)};
    case Family::kControlBytes: return std::string(1, static_cast<char>(key));
    case Family::kDollar: return std::string{'$', static_cast<char>(key)};
    default: return {};
  }
}

int playername_WritesCodes(DWORD gameType) {
  const Family family = FamilyOf(gameType);
  return (family == Family::kCaret || family == Family::kControlBytes || family == Family::kDollar) ? 1 : 0;
}

// Returns one key per visible character: with caret codes "^1ab^2c" gives '1', '1', '2'.
// Characters before the first code get the default key.
std::vector<int> playername_ColourKeys(DWORD gameType, const std::string& text) {
  std::vector<int> keys;
  int current = DefaultKey(gameType);
  for (const Token& t : Tokenize(gameType, text)) {
    if (t.kind == Kind::kVisible)
      keys.push_back(current);
    else
      current = Apply(t, current);
  }
  return keys;
}

// A code is dropped when it repeats the colour last written, ends the text,
// or is directly followed by another colour code; everything else is
// copied.  Codes are copied as they were written, so a code the game reads
// differently from its index (a '^' before a control character) keeps its
// meaning.  A code that names no colour of its own (the Quake 4 scheme's
// "^+") is never dropped, keeps the code before it and makes the next one
// count as new.
std::string playername_RemoveRedundantCodes(DWORD gameType, const std::string& text) {
  // With caret codes "^1a^1b^2^3c^4" becomes "^1ab^3c": the second ^1 repeats, ^2 is overruled by
  // ^3 and ^4 colours nothing.
  if (!colorcode_UsesCodes(gameType) || FamilyOf(gameType) == Family::kNone) return text;
  const std::vector<Token> tokens = Tokenize(gameType, text);
  std::string out;
  out.reserve(text.size());
  bool haveLast = false;
  int last = 0;
  int current = DefaultKey(gameType);
  const size_t count = tokens.size();
  for (size_t i = 0; i < count; ++i) {
    const Token& t = tokens[i];
    if (t.kind == Kind::kVisible || t.kind == Kind::kKeep) {
      out += Substr(text, t);
      if (t.kind == Kind::kKeep) haveLast = false;
      continue;
    }
    // A same-colour code stands for the colour in effect, even when the code that set it was
    // dropped; it is therefore written out as that colour's own code.
    const int key = t.kind == Kind::kSame ? current : t.key;
    current = key;
    const bool endsText = i + 1 == count;
    const bool beforeCode = !endsText && IsColourCode(tokens[i + 1]);
    if ((haveLast && key == last) || endsText || beforeCode) continue;
    out += t.kind == Kind::kSame ? playername_CodeOfKey(gameType, key) : Substr(text, t);
    last = key;
    haveLast = true;
  }
  return out;
}

std::string playername_Insert(DWORD gameType, const std::string& text, int position, const std::string& piece,
                              int insertColour, int wrap) {
  // The insertion point is after the position-th visible character and
  // before the codes of the next one, so the piece meets the colour of the
  // character before it.
  int current = DefaultKey(gameType);
  int effect = current;
  size_t at = 0;
  int visible = 0;
  // Position 0 inserts before any leading code, with the default colour in effect; a position past
  // the end inserts after the last character.
  if (position > 0) {
    for (const Token& t : Tokenize(gameType, text)) {
      current = Apply(t, current);
      if (t.kind != Kind::kVisible) continue;
      effect = current;
      at = static_cast<size_t>(t.start + t.length);
      if (++visible == position) break;
    }
  }
  const int wanted = playername_KeyOfIndex(gameType, insertColour);
  std::string inserted = piece;
  // Codes are added only when the wanted colour is not already in effect. Inserting X in colour 2
  // at position 1 of "^1ab" with wrap gives "^1a^2X^1b"; without the closing code b would change
  // colour. A closing code at the end of the text is dropped again by RemoveRedundantCodes.
  if (playername_WritesCodes(gameType) && wanted != effect) {
    const bool atEnd = at == text.size();
    inserted = playername_CodeOfKey(gameType, wanted) + piece;
    if (wrap || atEnd) inserted += playername_CodeOfKey(gameType, effect);
  }
  std::string result = text;
  result.insert(at, inserted);
  return result;
}

void CPlayerNameModel::Initialize(const char* text, DWORD gameType) {
  SetSelection(-1, -1);
  if (text) m_text = text;
  SetGameType(gameType);
  UpdateCaretPos();
}

void CPlayerNameModel::SetText(const char* text) {
  m_widths.clear();
  SetSelection(-1, -1);
  if (text) m_text = text;
  Refresh();
}

int CPlayerNameModel::GetText(char* buffer, int size) const { return str_CopyN(buffer, m_text.c_str(), size, 0); }

void CPlayerNameModel::SetGameType(DWORD gameType) {
  m_gameType = gameType;
  Refresh();
}

void CPlayerNameModel::SetMatchMask(int ignoredAtStart, int ignoredAtEnd, int matchEntireName) {
  m_maskStart = ignoredAtStart;
  m_maskEnd = ignoredAtEnd;
  m_matchEntire = matchEntireName;
  Redraw();
}

// Two ends in either order mark the characters between them: 5 and 2 mark 2, 3 and 4. The pair 0,
// -1 selects everything and -1, -1 nothing. The map has one entry per visible character.
void CPlayerNameModel::SetSelection(int a, int b) {
  std::fill(m_selectionMap.begin(), m_selectionMap.end(), 0);
  const int visible = GetVisibleLength();
  m_selectionMap.resize(static_cast<size_t>(visible), 0);
  if (a == 0 && b == -1) {
    m_selStart = 0;
    m_selEnd = visible;
    std::fill(m_selectionMap.begin(), m_selectionMap.end(), 1);
    return;
  }
  m_selStart = std::min(a, b);
  m_selEnd = std::max(a, b);
  if (a == -1 && b == -1) return;
  for (int i = std::max(0, m_selStart); i < std::min(m_selEnd, visible); ++i) m_selectionMap[static_cast<size_t>(i)] = 1;
}

BOOL CPlayerNameModel::HasSelection() const {
  return std::find(m_selectionMap.begin(), m_selectionMap.end(), 1) != m_selectionMap.end();
}

// Codes are copied only in front of a selected character. With b and c of "^1ab^2c" selected the
// result is "b^2c": the colour b has from further left is not part of it.
void CPlayerNameModel::GetSelectedText(std::string& text) const {
  text.clear();
  std::string codes;
  int visible = 0;
  for (const Token& t : Tokenize(m_gameType, m_text)) {
    if (t.kind != Kind::kVisible) {
      codes += Substr(m_text, t);
      continue;
    }
    const bool selected = visible < static_cast<int>(m_selectionMap.size()) && m_selectionMap[static_cast<size_t>(visible)];
    if (selected) text += codes + Substr(m_text, t);
    codes.clear();
    ++visible;
  }
}

// Saves the text for undo and drops the redo text even when nothing is selected, so an edit calls
// it first, before it touches m_text. It returns 1 only when there was a selection to remove; the
// caret then stands where the selection began, and the caller must still call Refresh.
int CPlayerNameModel::DeleteSelection() {
  m_undoText = m_text;
  m_undoAvailable = 1;
  m_redoText.clear();
  m_redoAvailable = 0;
  if (m_text.empty() || !HasSelection()) return 0;
  const auto first = std::find(m_selectionMap.begin(), m_selectionMap.end(), 1);
  const auto last = std::find(m_selectionMap.rbegin(), m_selectionMap.rend(), 1);
  const int start = static_cast<int>(first - m_selectionMap.begin());
  // For the map 0 1 1 0 start is 1 and end is 3, so 2 characters go.
  const int end = static_cast<int>(m_selectionMap.rend() - last);  // one past the last marked
  SetSelection(-1, -1);
  colorcode_DeleteVisible(m_gameType, m_text, start, end - start);
  MeasureCharacters();
  m_caret = start;
  return 1;
}

int CPlayerNameModel::GetVisibleLength() const {
  return colorcode_CountVisible(m_gameType, m_text.data(), static_cast<int>(m_text.size()));
}

// n counts visible characters from 1. 0 or less gives the default colour, and a number past the
// end gives the colour of the last code.
int CPlayerNameModel::GetColorAt(int n) const {
  int colour = PLAYERNAME_DEFAULT_COLOUR;
  if (n <= 0) return colour;
  int visible = 0;
  for (const Token& t : Tokenize(m_gameType, m_text)) {
    if (t.kind == Kind::kColour)
      colour = IndexOfKey(m_gameType, t.key);
    else if (t.kind == Kind::kVisible && ++visible == n)
      break;
  }
  return colour;
}

int CPlayerNameModel::CharFromPoint(int x) const {
  x -= m_leftMargin;
  const int visible = static_cast<int>(m_widths.size()) - 1;
  int left = 0;
  for (int i = 1; i <= visible; ++i) {
    const int width = m_widths[static_cast<size_t>(i)];
    // The caret goes to the nearer edge of the character hit. With two characters 10 wide, x = 4
    // after the margin gives 0, x = 6 gives 1, and x = 25 gives the end.
    if (left + width > x) return x < left + width / 2 ? i - 1 : i;
    left += width;
  }
  return GetVisibleLength();
}

void CPlayerNameModel::MeasureCharacters() {
  const int visible = GetVisibleLength();
  // Entry i is the width of the i-th character, counted from 1; entry 0 stays 0. Without a view or
  // canvas they are all 0, but the size is still right.
  m_widths.assign(static_cast<size_t>(visible) + 1, 0);
  m_selectionMap.resize(static_cast<size_t>(visible), 0);
  if (!m_view) return;
  m_view->WithMeasureCanvas([this, visible](ICanvas* canvas) {
    if (!canvas) return;
    const std::vector<int> widths = gfx_MeasurePieces(m_gameType, canvas, m_text.c_str());
    const int n = std::min(visible, static_cast<int>(widths.size()));
    for (int i = 0; i < n; ++i) m_widths[static_cast<size_t>(i) + 1] = widths[static_cast<size_t>(i)];
  });
}

void CPlayerNameModel::UpdateCaretPos() {
  // Callers may set the caret one step too far, such as Left at position 0; it is brought back
  // into range here.
  m_caret = std::clamp(m_caret, 0, GetVisibleLength());
  int x = m_leftMargin;
  for (int i = 1; i <= m_caret && i < static_cast<int>(m_widths.size()); ++i) x += m_widths[static_cast<size_t>(i)];
  m_caretX = x;
}

void CPlayerNameModel::InsertText(int position, const std::string& text, int wrap) {
  m_text = playername_Insert(m_gameType, m_text, position, text, m_insertColour, wrap);
}

void CPlayerNameModel::RemoveRedundantCodes() { m_text = playername_RemoveRedundantCodes(m_gameType, m_text); }

// Order matters: cleaning changes the bytes, measuring needs the cleaned text, and the caret's x
// is summed from the new widths. The caret is switched on so that it shows at once after an edit.
void CPlayerNameModel::Refresh() {
  RemoveRedundantCodes();
  MeasureCharacters();
  UpdateCaretPos();
  m_caretShown = true;
  Redraw();
}

void CPlayerNameModel::Redraw() {
  if (m_view) m_view->Redraw();
}

void CPlayerNameModel::InsertColorCode(int index) {
  m_insertColour = std::max(0, index);
  if (!HasSelection() || !playername_WritesCodes(m_gameType)) return;
  // Looked up before the selection is deleted, while the caret still fits the text. restore is the
  // colour that must hold after the recoloured part; codes inside the selection move it on.
  const std::vector<int> keys = playername_ColourKeys(m_gameType, m_text);
  int restore = DefaultKey(m_gameType);
  if (m_caret > 0 && !keys.empty()) restore = keys[static_cast<size_t>(std::min<int>(m_caret, static_cast<int>(keys.size())) - 1)];
  std::string selected;
  GetSelectedText(selected);
  DeleteSelection();
  std::string plain;
  for (const Token& t : Tokenize(m_gameType, selected)) {
    if (t.kind == Kind::kVisible)
      plain += Substr(selected, t);
    else
      restore = Apply(t, restore);
  }
  // Recolouring b of "^1abc" with index 2 deletes b, then inserts "b^1" after a in colour 2,
  // giving "^1a^2b^1c". wrap is 0 because the piece already ends in the restoring code.
  InsertText(m_caret, plain + playername_CodeOfKey(m_gameType, restore), 0);
  m_anchor = m_caret;
  Refresh();
}

void CPlayerNameModel::SetCaret(int position) {
  m_caret = position;
  UpdateCaretPos();
}

int CPlayerNameModel::GetCharWidth(int i) const {
  return i >= 1 && i < static_cast<int>(m_widths.size()) ? m_widths[static_cast<size_t>(i)] : 0;
}

void CPlayerNameModel::DeleteVisibleAt(int position) { colorcode_DeleteVisible(m_gameType, m_text, position, 1); }

void CPlayerNameModel::SelectFromAnchor() { SetSelection(m_anchor, m_caret); }

BOOL CPlayerNameModel::OnKeyDown(int virtualKey, bool shift) {
  const int previous = m_caret;
  switch (virtualKey) {
    case VK_HOME: m_caret = 0; break;
    case VK_END: m_caret = GetVisibleLength(); break;
    case VK_LEFT: m_caret = m_caret - 1; break;
    case VK_RIGHT: m_caret = m_caret + 1; break;
    case VK_DELETE: OnEditDelete(); return TRUE;
    default: return FALSE;
  }
  UpdateCaretPos();
  if (shift) {
    // A negative anchor counts as unset; the selection then starts where the caret was before this
    // key.
    if (m_anchor < 0) m_anchor = previous;
    SelectFromAnchor();
  } else {
    SetSelection(-1, -1);
    m_anchor = m_caret;
  }
  m_caretShown = true;
  Redraw();
  return TRUE;
}

BOOL CPlayerNameModel::OnChar(int code) {
  // Codes 1 to 26 are Ctrl with a letter: 1 is Ctrl+A, 26 is Ctrl+Z. Control codes without a case
  // are swallowed, while Tab is left to the caller.
  switch (code) {
    case 1: OnEditSelectAll(); return TRUE;
    case 3: OnEditCopy(); return TRUE;
    case 22: OnEditPaste(); return TRUE;
    case 24: OnEditCut(); return TRUE;
    case 25: OnEditRedo(); return TRUE;
    case 26: OnEditUndo(); return TRUE;
    case VK_TAB: return FALSE;
    case VK_BACK:
      if (!m_text.empty() && m_caret > 0) {
        // Called for its undo snapshot as well; on 0 the one character before the caret is
        // removed.
        if (!DeleteSelection()) {
          --m_caret;
          DeleteVisibleAt(m_caret);
        }
        m_anchor = m_caret;
        Refresh();
      }
      return TRUE;
    default:
      if (code >= 32 && code <= 255) TypeCharacter(std::string(1, static_cast<char>(code)));
      return TRUE;
  }
}

BOOL CPlayerNameModel::TypeCharacter(const std::string& bytes) {
  if (bytes.empty()) return FALSE;
  // Tried on a copy first: a '^' typed before a letter would turn both into
  // a code, and the clean-up would then remove them from the name.
  std::string trial = m_text;
  int at = m_caret;
  if (!trial.empty() && HasSelection()) {
    const auto first = std::find(m_selectionMap.begin(), m_selectionMap.end(), 1);
    const auto last = std::find(m_selectionMap.rbegin(), m_selectionMap.rend(), 1);
    at = static_cast<int>(first - m_selectionMap.begin());
    colorcode_DeleteVisible(m_gameType, trial, at, static_cast<int>(m_selectionMap.rend() - last) - at);
  }
  const int before = colorcode_CountVisible(m_gameType, trial.data(), static_cast<int>(trial.size()));
  const std::string typed = playername_Insert(m_gameType, trial, at, bytes, m_insertColour, 1);
  // With caret codes, typing '^' before the 1 of "a1" would give "a^1" with 1 visible character
  // instead of 3, so the key is refused and neither the name nor the undo text changes.
  if (colorcode_CountVisible(m_gameType, typed.data(), static_cast<int>(typed.size())) != before + 1) return FALSE;
  DeleteSelection();
  InsertText(m_caret, bytes, 1);
  ++m_caret;
  m_anchor = m_caret;
  Refresh();
  return TRUE;
}

void CPlayerNameModel::OnEditUndo() {
  // One step is kept. The current text moves to the redo slot, so undo and redo can alternate
  // until the next edit clears redo.
  if (!m_undoAvailable) return;
  m_redoText = m_text;
  m_redoAvailable = 1;
  m_text = m_undoText;
  m_undoText.clear();
  m_undoAvailable = 0;
  Refresh();
}

void CPlayerNameModel::OnEditRedo() {
  if (!m_redoAvailable) return;
  m_undoText = m_text;
  m_undoAvailable = 1;
  m_text = m_redoText;
  m_redoText.clear();
  m_redoAvailable = 0;
  Refresh();
}

void CPlayerNameModel::OnEditCopy() {
  if (!HasSelection() || !m_clipboard) return;
  std::string text;
  GetSelectedText(text);
  m_clipboard->SetClipboardText(text);
}

void CPlayerNameModel::OnEditCut() {
  if (!HasSelection()) return;
  OnEditCopy();
  DeleteSelection();
  Refresh();
}

void CPlayerNameModel::OnEditPaste() {
  std::string text;
  // Everything is tested and read before DeleteSelection, so a failed read changes neither the
  // name nor the undo text.
  if (!m_clipboard || !m_clipboard->HasClipboardText() || !m_clipboard->GetClipboardText(&text)) return;
  DeleteSelection();
  InsertText(m_caret, text, 1);
  m_anchor = m_caret;
  Refresh();
}

void CPlayerNameModel::OnEditDelete() {
  // Leaves the undo text alone, which DeleteSelection would overwrite with an empty name.
  if (m_text.empty()) return;
  if (!DeleteSelection()) DeleteVisibleAt(m_caret);
  Refresh();
}

void CPlayerNameModel::OnEditSelectAll() {
  SetSelection(0, -1);
  Redraw();
}

BOOL CPlayerNameModel::CanPaste() const { return m_clipboard && m_clipboard->HasClipboardText(); }

void CPlayerNameModel::OnLButtonDown(int x) {
  SetSelection(-1, -1);
  m_caret = CharFromPoint(x);
  m_anchor = m_caret;
  UpdateCaretPos();
  m_caretShown = true;
  Redraw();
}

void CPlayerNameModel::OnMouseMove(int x, bool leftDown) {
  if (!leftDown) return;
  const int hit = CharFromPoint(x);
  if (hit == m_caret) return;
  if (m_anchor < 0) m_anchor = m_caret;
  SetSelection(m_anchor, hit);
  m_caret = hit;
  UpdateCaretPos();
  Redraw();
}

void CPlayerNameModel::OnTimer() {
  m_caretShown = !m_caretShown;
  Redraw();
}

void CPlayerNameModel::Paint(ICanvas& canvas, const RECT& client, bool focused) const {
  canvas.FillRect(client, PLAYERNAME_BACKGROUND);
  if (focused) {
    const RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    canvas.Frame(inner, GetSysColor(COLOR_WINDOW));
  }
  CColoredName* name = colorcode_ParseName(m_gameType, m_text.c_str());
  // The canvas gets its old text colour back after drawing, and the parsed name has to be freed
  // here.
  const COLORREF previous = canvas.SetTextColor(0xFFFFFF);
  const int maskStart = m_matchEntire == 1 ? -1 : m_maskStart;
  const int maskEnd = m_matchEntire == 1 ? -1 : m_maskEnd;
  gfx_DrawColoredName(&canvas, &client, name, 0, 0, 0, 0, m_leftMargin, m_selStart, m_selEnd, maskStart, maskEnd);
  canvas.SetTextColor(previous);
  colorcode_FreeName(name);
  if (!focused || !m_caretShown) return;
  int height = gfx_GetNameTextHeight(m_gameType);
  // A negative or oversized height falls back to the full client height. A caret 14 high in a
  // client 20 high starts 3 below the top.
  if (height < 0 || height > client.Height()) height = client.Height();
  const int top = client.top + (client.Height() - height) / 2;
  canvas.Line(m_caretX, top, m_caretX, top + height, color_Invert(PLAYERNAME_BACKGROUND));
}
