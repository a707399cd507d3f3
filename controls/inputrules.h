#pragma once
// The decisions of the small input controls, free of any window: which
// message a key or paste of CEditEx posts and whether the edit still gets the
// character, what CAutoCompleteComboBox completes, which item CColorComboEx
// finds or falls back to and how it draws an item, and how CCustomItemSpin
// reads and bounds its number.  The wx controls only route events here.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/types.h"
#include "platform/vkeys.h"

// Character codes the edit reacts to (virtual keys come from platform/vkeys.h).
constexpr int CHAR_TAB = 0x09;
constexpr int CHAR_RETURN = 0x0D;
constexpr int CHAR_ESCAPE = 0x1B;

constexpr int EDITEX_MAX_BLOCKED = 256;

// What a typed character does: the message posted to the notify window (0 for
// none) and whether the character then reaches the edit.
struct EditCharAction {
  UINT message;
  int typed;
};

class CEditExRules {
 public:
  void SetTabAccepts(int flag) { m_tabAccepts = flag; }
  int GetTabAccepts() const { return m_tabAccepts; }
  void SetOwnPaste(int flag) { m_ownPaste = flag; }
  int GetOwnPaste() const { return m_ownPaste; }
  // 0 once 256 codes are stored.
  int AddBlockedChar(int code);
  int IsBlocked(int code) const;

  // 1 when the edit swallows the key press itself (Escape, Enter, and Tab
  // while Tab accepts): the control's own handling of those keys never runs.
  int ConsumesKeyDown(int virtualKey) const;
  EditCharAction OnChar(int code) const;
  // The message a paste posts (0: the edit pastes as usual); a posted paste is
  // not performed by the edit.
  UINT OnPaste() const;
  UINT OnKillFocus() const;

 private:
  int m_blockedCount = 0;
  int m_blocked[EDITEX_MAX_BLOCKED] = {};
  int m_tabAccepts = 1;
  int m_ownPaste = 0;
};

// Completion flag of CAutoCompleteComboBox: Backspace and Delete clear it so
// the user can remove a completed tail, any other key sets it again.
class CAutoCompleteRules {
 public:
  void OnKeyDown(int virtualKey) {
    m_complete = (virtualKey == VK_BACK || virtualKey == VK_DELETE) ? 0 : 1;
  }
  int IsCompleting() const { return m_complete; }
  static int IsEnter(int virtualKey) { return virtualKey == VK_RETURN ? 1 : 0; }

 private:
  int m_complete = 1;
};

struct AutoCompletion {
  int item;             // -1: nothing to complete
  std::wstring shown;   // the typed text followed by the rest of the item
  int selectionStart;   // the appended part is selected from here to the end
};

// Index of the first item that begins with the typed text, letters compared
// without regard to case; -1 when none or when the text is empty.
int autocomplete_FindItem(const std::vector<std::wstring>& items, const std::wstring& typed);
// The typed part keeps the user's letter case; only the tail comes from the item.
AutoCompletion autocomplete_Complete(const std::vector<std::wstring>& items, const std::wstring& typed);

// Item data of the "More..." entry of CColorComboEx.
constexpr intptr_t COLORCOMBO_MORE = -1;
constexpr COLORREF COLORCOMBO_FRAME = RGB(64, 64, 64);
constexpr COLORREF COLORCOMBO_DIALOG_START = RGB(255, 255, 255);

// Index of the first item whose data equals the colour, -1 when none.
int colorcombo_FindColor(const std::vector<intptr_t>& data, COLORREF colour);
int colorcombo_IsMoreEntry(const std::vector<intptr_t>& data, int index, int moreEnabled);
// Where the selection goes when the colour dialog is cancelled on the entry
// at `more`: the colour after it when there is one, else the colour before
// it, else it stays.
int colorcombo_SelectionAfterCancel(const std::vector<intptr_t>& data, int more);

// Paints one item: the item rectangle less 2 pixels on each side filled with
// the colour (the "More..." entry white with its text in black, centred), a
// focus frame on that inner rectangle when selected, and the whole item
// framed in dark grey.  GTK cannot invert, so the focus frame is drawn in the
// colour opposite to the fill.
void colorcombo_DrawItem(ICanvas* canvas, const RECT& item, intptr_t data, int moreEnabled, int selected);

// The spin number item: bounds are 16-bit like the spin button's range.
constexpr int SPIN_DEFAULT_LOWER = 0;
constexpr int SPIN_DEFAULT_UPPER = 100;
// The upper bound is applied first, then the lower one, so when the bounds
// cross the lower bound wins.
int spin_Clamp(long long value, int lower, int upper);
// Typed text read as a decimal integer (leading blanks, a sign, digits; 0 when
// there is no number), then bounded.
int spin_ParseText(const char* text, int lower, int upper);
int spin_Step(int value, int delta, int lower, int upper);
