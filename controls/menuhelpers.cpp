/*
 * Finds menu entries by id or text and sorts them by text. The algorithms see a menu only through
 * two abstract interfaces, and a local adapter implements both on a wxMenu. Each wxMenu overload
 * checks for null, builds the adapter on the stack and passes the work to the interface overload.
 * Sorting and case-blind searching share one comparison, which decodes UTF-8 and folds one code
 * point at a time.
 */
#include "controls/menuhelpers.h"

#include <utility>
#include <cwctype>

#include <wx/menu.h>

#include "platform/wx/wxstring.h"

namespace {

// One code point from UTF-8; a byte that does not start a well-formed
// sequence stands for itself, so any byte string has an order.
char32_t NextCodePoint(const std::string& s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  int extra = 0;
  char32_t cp = c;
  // 0xC0 and 0xC1 could only start overlong forms and are left out. For "é", bytes C3 A9, the lead
  // gives 3 and the next byte makes it (3 << 6) | 0x29 = 0xE9.
  if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
  // A sequence cut off by the end counts as a single byte. Each path moves i on by at least 1, so
  // the caller's loop ends.
  if (extra == 0 || i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return c;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char t = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((t & 0xC0) != 0x80) {
      ++i;
      return c;
    }
    cp = (cp << 6) | (t & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

char32_t FoldCase(char32_t c) {
  // ASCII is folded without the locale; only the rest depends on towlower.
  if (c >= U'A' && c <= U'Z') return c + (U'a' - U'A');
  if (c < 0x80) return c;
  return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
}

// Sorts before in the requested direction.
bool Better(const std::string& candidate, const std::string& best, int ascending) {
  const int order = menu_CompareNoCase(candidate, best);
  return ascending ? order < 0 : order > 0;
}

class CWxMenuItems : public IMenuItems, public IControlList {
 public:
  explicit CWxMenuItems(wxMenu* menu) : m_menu(menu) {}

  int GetItemCount() const override { return static_cast<int>(m_menu->GetMenuItemCount()); }
  int GetItemId(int position) const override {
    const wxMenuItem* item = At(position);
    // wx gives separators an id of their own, so they are turned into the 0 that the sort tests
    // for.
    if (!item || item->IsSeparator()) return 0;
    return item->GetId();
  }
  std::string GetItemText(int position) const override {
    const wxMenuItem* item = At(position);
    if (!item) return std::string();
    return wx_ToBytes(item->GetItemLabel().Left(MENU_MAX_TEXT));
  }
  void ExchangeItems(int first, int second) override {
    if (first == second) return;
    if (first > second) std::swap(first, second);
    wxMenuItem* low = At(first);
    wxMenuItem* high = At(second);
    if (!low || !high) return;
    // Remove detaches an item without deleting it. Taking the higher one out first keeps the lower
    // position valid, and filling the lower slot first makes the second index right again:
    // exchanging 1 and 3 in A B C D goes through A C and A D C to A D C B.
    m_menu->Remove(high);
    m_menu->Remove(low);
    m_menu->Insert(static_cast<size_t>(first), high);
    m_menu->Insert(static_cast<size_t>(second), low);
  }

  int GetControlCount() const override { return GetItemCount(); }
  std::string GetCaption(int index) const override { return GetItemText(index); }
  void MoveControl(int from, int to) override {
    wxMenuItem* item = At(from);
    // Checked against the count before the removal; the last position then means appending.
    if (!item || to < 0 || to >= GetItemCount()) return;
    m_menu->Remove(item);
    m_menu->Insert(static_cast<size_t>(to), item);
  }

 private:
  wxMenuItem* At(int position) const {
    if (position < 0 || position >= GetItemCount()) return nullptr;
    return m_menu->FindItemByPosition(static_cast<size_t>(position));
  }

  wxMenu* m_menu;
};

}  // namespace

int menu_CompareNoCase(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t x = FoldCase(NextCodePoint(a, i));
    const char32_t y = FoldCase(NextCodePoint(b, j));
    if (x != y) return x < y ? -1 : 1;
  }
  // All shared characters are equal, so the shorter text sorts first: "Open" comes before "Open
  // file".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

int menu_FindItemById(const IMenuItems* menu, int id) {
  if (!menu) return -1;
  const int count = menu->GetItemCount();
  for (int p = 0; p < count; ++p)
    if (menu->GetItemId(p) == id) return p;
  return -1;
}

int menu_FindItemByText(const IMenuItems* menu, const char* text, int ignoreCase) {
  if (!menu || !text) return -1;
  const std::string sought(text);
  const int count = menu->GetItemCount();
  for (int p = 0; p < count; ++p) {
    const std::string itemText = menu->GetItemText(p);
    if (ignoreCase ? menu_CompareNoCase(itemText, sought) == 0 : itemText == sought) return p;
  }
  return -1;
}

void menu_SortItems(IMenuItems* menu, int first, int ascending) {
  if (!menu) return;
  const int count = menu->GetItemCount();
  for (int p = first < 0 ? 0 : first; p < count; ++p) {
    int best = p;
    std::string bestText = menu->GetItemText(p);
    for (int q = p + 1; q < count; ++q) {
      std::string text = menu->GetItemText(q);
      // Only a strictly better text replaces the best one, so the first of several equal texts is
      // chosen.
      if (Better(text, bestText, ascending)) {
        best = q;
        bestText = std::move(text);
      }
    }
    if (best == p) continue;
    // Separators never move: they divide the menu into groups.
    if (menu->GetItemId(p) == 0 || menu->GetItemId(best) == 0) continue;
    menu->ExchangeItems(p, best);
  }
}

void menu_SortControls(IControlList* controls, int first, int ascending) {
  if (!controls) return;
  const int count = controls->GetControlCount();
  for (int i = first < 0 ? 0 : first; i + 1 < count; ++i) {
    int best = i + 1;
    std::string bestCaption = controls->GetCaption(best);
    for (int j = i + 2; j < count; ++j) {
      std::string caption = controls->GetCaption(j);
      if (Better(caption, bestCaption, ascending)) {
        best = j;
        bestCaption = std::move(caption);
      }
    }
    // The strict test leaves equal captions where they are. Captions c, a, b ascending: a moves
    // from 1 to 0, giving a, c, b, and then b moves from 2 to 1.
    if (Better(bestCaption, controls->GetCaption(i), ascending)) controls->MoveControl(best, i);
  }
}

int menu_FindItemById(wxMenu* menu, int id) {
  if (!menu) return -1;
  // The adapter borrows the menu for this call and owns nothing.
  CWxMenuItems items(menu);
  return menu_FindItemById(static_cast<const IMenuItems*>(&items), id);
}

int menu_FindItemByText(wxMenu* menu, const char* text, int ignoreCase) {
  if (!menu || !text) return -1;
  CWxMenuItems items(menu);
  // Item texts come back as UTF-8; bring a text in the games' code page there too.
  const std::string sought = wx_ToBytes(wx_FromBytes(text));
  return menu_FindItemByText(static_cast<const IMenuItems*>(&items), sought.c_str(), ignoreCase);
}

void menu_SortItems(wxMenu* menu, int first, int ascending) {
  if (!menu) return;
  CWxMenuItems items(menu);
  menu_SortItems(static_cast<IMenuItems*>(&items), first, ascending);
}

void menu_SortControls(wxMenu* menu, int first, int ascending) {
  if (!menu) return;
  CWxMenuItems items(menu);
  menu_SortControls(static_cast<IControlList*>(&items), first, ascending);
}
