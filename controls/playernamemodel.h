#pragma once
// The player-name editor's text model: a name as the game writes it, colour
// codes included, edited by visible characters.  The caret, the selection,
// deletion and insertion count visible characters; codes move with the
// character after them and are rewritten so that every character keeps its
// colour.  One level of undo and redo.  The window (controls/playernameedit)
// only forwards input, supplies a canvas to measure on and paints Paint().
//
// Codes by game (see core/colorcode_edit.h for where codes start):
// - '^' pairs (colour = the byte after '^' minus '0', minus ' ' for 61);
//   for 91, 111 and 125 "^c" with three digits names its colour itself, and
//   for 91 and 125 "^+", "^-" and "^i" change no colour of their own;
// - 38: the bytes 8, 11, 12, 14, 16 (colours 0 to 4) and 17 (the colour in
//   effect), written from an index through 8, 11, 12, 14, 16, 17, 8, 8;
// - 74: '$' pairs (the byte minus '0');
// - 69 ("^#" and an index) and 76 ('#' pairs): recognised and kept, never
//   written by the editor;
// - every other game: no codes.
// Insertion and colour insertion write codes only for the first three.
// The colour before any code is 7.
#include <functional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/types.h"

// What the model needs of its window.
class IPlayerNameView {
 public:
  virtual ~IPlayerNameView() = default;
  // Calls fn with a canvas to measure on (the editor's own device context),
  // or with null when there is none.
  virtual void WithMeasureCanvas(const std::function<void(ICanvas*)>& fn) = 0;
  virtual void Redraw() = 0;
};

// The clipboard as the model uses it: bytes in, bytes out.
class IPlayerNameClipboard {
 public:
  virtual ~IPlayerNameClipboard() = default;
  // FALSE when it holds no text or cannot be opened.
  virtual BOOL HasClipboardText() = 0;
  virtual BOOL GetClipboardText(std::string* text) = 0;
  virtual BOOL SetClipboardText(const std::string& text) = 0;
};

constexpr int PLAYERNAME_LEFT_MARGIN = 6;
constexpr COLORREF PLAYERNAME_BACKGROUND = RGB(64, 64, 64);
constexpr int PLAYERNAME_DEFAULT_COLOUR = 7;

class CPlayerNameModel {
 public:
  CPlayerNameModel() = default;
  // Either may be null; they must outlive the model or be reset first.
  void SetView(IPlayerNameView* view) { m_view = view; }
  void SetClipboard(IPlayerNameClipboard* clipboard) { m_clipboard = clipboard; }

  // Clears the selection, sets the text (null keeps it) and the game type.
  void Initialize(const char* text, DWORD gameType);
  // Clears the selection, sets the text (null keeps it), refreshes; undo
  // and redo stay.
  void SetText(const char* text);
  const std::string& GetText() const { return m_text; }
  // Copies the raw text, cut to the buffer; returns what str_CopyN returns.
  int GetText(char* buffer, int size) const;
  void SetGameType(DWORD gameType);
  DWORD GetGameType() const { return m_gameType; }
  void SetMatchMask(int ignoredAtStart, int ignoredAtEnd, int matchEntireName);
  void InsertColorCode(int index);
  int GetInsertionColour() const { return m_insertColour; }

  // (-1, -1) clears; (0, -1) selects everything; otherwise min..max-1.
  void SetSelection(int a, int b);
  BOOL HasSelection() const;
  // The selected characters with the codes before and between them.
  void GetSelectedText(std::string& text) const;
  // Also makes the current text the undo text (always).  1 when something
  // was deleted.
  int DeleteSelection();
  int GetVisibleLength() const;
  // The colour index in effect for visible character n (1-based); 7 for 0
  // and before any code; -1 for a colour written as "^c" digits.
  int GetColorAt(int n) const;
  int CharFromPoint(int x) const;
  void MeasureCharacters();
  void UpdateCaretPos();
  void InsertText(int position, const std::string& text, int wrap);
  void RemoveRedundantCodes();
  // Clean-up, measure, caret update, redraw.
  void Refresh();
  void Redraw();

  // Keys.  TRUE when the key was consumed.
  BOOL OnKeyDown(int virtualKey, bool shift);
  // A character code as the keyboard gives it (Ctrl+letter is 1 to 26);
  // codes of 32 and above are typed as that byte.
  BOOL OnChar(int code);
  // Types one visible character given as its bytes.  A character that would
  // join the following bytes into a code is refused (FALSE).
  BOOL TypeCharacter(const std::string& bytes);

  // Commands of the context menu.
  void OnEditUndo();
  void OnEditRedo();
  void OnEditCut();
  void OnEditCopy();
  void OnEditPaste();
  void OnEditDelete();
  void OnEditSelectAll();
  BOOL CanUndo() const { return m_undoAvailable; }
  BOOL CanRedo() const { return m_redoAvailable; }
  BOOL CanPaste() const;

  // Mouse, x in client coordinates.
  void OnLButtonDown(int x);
  void OnMouseMove(int x, bool leftDown);
  // The caret blink.
  void OnTimer();

  // Draws the whole editor into the client rectangle.
  void Paint(ICanvas& canvas, const RECT& client, bool focused) const;

  int GetCaret() const { return m_caret; }
  void SetCaret(int position);
  int GetCaretX() const { return m_caretX; }
  int GetAnchor() const { return m_anchor; }
  int GetSelStart() const { return m_selStart; }
  int GetSelEnd() const { return m_selEnd; }
  bool IsCaretShown() const { return m_caretShown; }
  // Width of visible character i (1-based); 0 outside.
  int GetCharWidth(int i) const;

 private:
  void DeleteVisibleAt(int position);
  void SelectFromAnchor();

  std::string m_text;
  int m_caret = 0;
  int m_caretX = PLAYERNAME_LEFT_MARGIN;
  DWORD m_gameType = 13;
  // Both grow with the text: entry i of the widths is visible character i
  // (entry 0 is 0); the map has one entry per visible position.
  std::vector<int> m_widths;
  std::vector<BYTE> m_selectionMap;
  int m_leftMargin = PLAYERNAME_LEFT_MARGIN;
  int m_anchor = -1;
  std::string m_redoText;
  std::string m_undoText;
  int m_redoAvailable = 0;
  int m_undoAvailable = 0;
  int m_insertColour = PLAYERNAME_DEFAULT_COLOUR;
  int m_maskStart = 0;
  int m_maskEnd = 0;
  int m_matchEntire = 1;
  int m_selStart = -1;
  int m_selEnd = -1;
  bool m_caretShown = true;
  IPlayerNameView* m_view = nullptr;
  IPlayerNameClipboard* m_clipboard = nullptr;
};

// The code syntax of the editor as free functions, so tests and the
// window can reach it without a model.
//
// Colour keys: what a code sets, compared by clean-up and insertion.
// Two codes with equal keys give their characters the same colour.
int playername_KeyOfIndex(DWORD gameType, int index);
// The code bytes that set the key; empty for the games that write none.
std::string playername_CodeOfKey(DWORD gameType, int key);
// 1 for the games whose insertions write codes (the '^', 38 and '$' games).
int playername_WritesCodes(DWORD gameType);
// The colour key in effect at every visible character (entry i for visible
// character i + 1).
std::vector<int> playername_ColourKeys(DWORD gameType, const std::string& text);
// The text's clean-up (see CPlayerNameModel::RemoveRedundantCodes).
std::string playername_RemoveRedundantCodes(DWORD gameType, const std::string& text);
// The text with the piece inserted at a visible position, wrapped in codes
// when the insertion colour differs from the colour in effect there.
std::string playername_Insert(DWORD gameType, const std::string& text, int position, const std::string& piece,
                              int insertColour, int wrap);
