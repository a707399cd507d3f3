/*
 * Turns key codes, typed text, item data and numbers handed in by the caller into results that the
 * caller then acts on. Only CEditExRules has state here, its blocked codes and two flags; the
 * remaining functions depend on their arguments, apart from the locale used to fold letters.
 * Completion runs from autocomplete_Complete through the item search to a prefix test, and both
 * spin functions end in spin_Clamp. Painting a colour item is the one operation with an outside
 * effect, on the canvas it is given.
 */
#include "controls/inputrules.h"

#include <cctype>
#include <climits>
#include <cwctype>

#include "core/messages.h"

// Codes are not checked for duplicates, so adding one twice uses two of the slots.
int CEditExRules::AddBlockedChar(int code) {
  if (m_blockedCount >= EDITEX_MAX_BLOCKED) return 0;
  m_blocked[m_blockedCount++] = code;
  return 1;
}

int CEditExRules::IsBlocked(int code) const {
  for (int i = 0; i < m_blockedCount; ++i)
    if (m_blocked[i] == code) return 1;
  return 0;
}

int CEditExRules::ConsumesKeyDown(int virtualKey) const {
  if (virtualKey == VK_ESCAPE || virtualKey == VK_RETURN) return 1;
  return (virtualKey == VK_TAB && m_tabAccepts) ? 1 : 0;
}

// The message and the typed flag are independent: a blocked Enter gives the accept message with
// typed 0, while a blocked letter gives no message at all. Tab counts as an ordinary character
// when it does not accept.
EditCharAction CEditExRules::OnChar(int code) const {
  const int typed = IsBlocked(code) ? 0 : 1;
  // Escape and Enter are reported even when blocked: the owner must still
  // learn that editing ended.
  if (code == CHAR_ESCAPE) return {WM_SV_EDITCANCEL, typed};
  if (code == CHAR_RETURN || (code == CHAR_TAB && m_tabAccepts)) return {WM_SV_EDITACCEPT, typed};
  if (!typed) return {0, 0};
  return {WM_SV_EDITCHAR, 1};
}

UINT CEditExRules::OnPaste() const { return m_ownPaste ? WM_SV_EDITPASTE : 0; }

// The same message as Escape: leaving the edit cancels, and only Enter or an accepting Tab
// accepts.
UINT CEditExRules::OnKillFocus() const { return WM_SV_EDITCANCEL; }

namespace {

wchar_t FoldCase(wchar_t c) {
  // ASCII letters are folded by arithmetic so that their matching does not vary with the locale.
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + (L'a' - L'A'));
  if (c < 0x80) return c;
  // Beyond ASCII the user's locale decides (the toolkit sets it at start-up).
  return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

int BeginsWith(const std::wstring& item, const std::wstring& typed) {
  // Keeps item[i] in range below and guarantees that the substr in autocomplete_Complete starts
  // within the item.
  if (item.size() < typed.size()) return 0;
  for (size_t i = 0; i < typed.size(); ++i)
    if (FoldCase(item[i]) != FoldCase(typed[i])) return 0;
  return 1;
}

}  // namespace

int autocomplete_FindItem(const std::vector<std::wstring>& items, const std::wstring& typed) {
  // Every item begins with an empty text; completing one would put an item
  // into an edit the user just emptied.
  if (typed.empty()) return -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (BeginsWith(items[i], typed)) return static_cast<int>(i);
  return -1;
}

AutoCompletion autocomplete_Complete(const std::vector<std::wstring>& items, const std::wstring& typed) {
  AutoCompletion result{-1, typed, static_cast<int>(typed.size())};
  const int item = autocomplete_FindItem(items, typed);
  if (item < 0) return result;
  result.item = item;
  // Typing "be" with the item "Berlin" shows "berlin" with the selection starting at 2. An exact
  // match adds an empty tail.
  result.shown = typed + items[static_cast<size_t>(item)].substr(typed.size());
  return result;
}

int colorcombo_FindColor(const std::vector<intptr_t>& data, COLORREF colour) {
  for (size_t i = 0; i < data.size(); ++i)
    if (data[i] == static_cast<intptr_t>(colour)) return static_cast<int>(i);
  return -1;
}

int colorcombo_IsMoreEntry(const std::vector<intptr_t>& data, int index, int moreEnabled) {
  // With the entry disabled, an item holding COLORCOMBO_MORE is treated like any other colour.
  if (!moreEnabled || index < 0 || static_cast<size_t>(index) >= data.size()) return 0;
  return data[static_cast<size_t>(index)] == COLORCOMBO_MORE ? 1 : 0;
}

int colorcombo_SelectionAfterCancel(const std::vector<intptr_t>& data, int more) {
  auto isColour = [&data](int i) {
    return i >= 0 && static_cast<size_t>(i) < data.size() && data[static_cast<size_t>(i)] != COLORCOMBO_MORE;
  };
  int selection = more;
  if (isColour(more - 1)) selection = more - 1;
  // Tested last so that the following colour wins. With red, More, blue and more at 1 the result
  // is 2; with red, More it is 0.
  if (isColour(more + 1)) selection = more + 1;
  return selection;
}

void colorcombo_DrawItem(ICanvas* canvas, const RECT& item, intptr_t data, int moreEnabled, int selected) {
  if (!canvas) return;
  const RECT inner{item.left + 2, item.top + 2, item.right - 2, item.bottom - 2};
  const int more = (moreEnabled && data == COLORCOMBO_MORE) ? 1 : 0;
  // The mask keeps the 24 colour bits. Data of -1 while the entry is disabled therefore paints as
  // plain white without text.
  const COLORREF fill = more ? RGB(255, 255, 255) : (static_cast<COLORREF>(data) & 0xFFFFFF);
  canvas->FillRect(inner, fill);
  if (more) {
    const COLORREF old = canvas->SetTextColor(RGB(0, 0, 0));
    canvas->DrawText("More...", inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    canvas->SetTextColor(old);
  }
  if (selected) canvas->Frame(inner, color_Invert(fill));
  canvas->Frame(item, COLORCOMBO_FRAME);
}

// Takes a long long so that sums and parsed numbers beyond int arrive unwrapped. With lower 10 and
// upper 5, a value of 7 becomes 5 and then 10.
int spin_Clamp(long long value, int lower, int upper) {
  if (value > upper) value = upper;
  if (value < lower) value = lower;
  return static_cast<int>(value);
}

// Reading stops at the first character that is not a digit, so "12px" gives 12. A null text counts
// as 0, which bounds of 5 to 10 turn into 5.
int spin_ParseText(const char* text, int lower, int upper) {
  long long value = 0;
  if (text) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    int negative = 0;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    // Saturate instead of overflowing; the result is bounded below anyway.
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
      if (value <= INT_MAX) value = value * 10 + (*p - '0');
    if (negative) value = -value;
  }
  return spin_Clamp(value, lower, upper);
}

int spin_Step(int value, int delta, int lower, int upper) {
  // Widened before the addition, so a value near INT_MAX cannot overflow; 98 plus 5 within 0 to
  // 100 gives 100.
  return spin_Clamp(static_cast<long long>(value) + delta, lower, upper);
}
