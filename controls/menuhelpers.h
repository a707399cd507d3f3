#pragma once
// Finding and sorting the entries of menus and of command-bar pop-ups.  The
// algorithms work on two small interfaces so that they run without a
// display; the wxMenu overloads wrap a menu in them.  Texts are UTF-8.
#include <string>

class wxMenu;

// Item texts are read by position, at most this many characters.
constexpr int MENU_MAX_TEXT = 1024;

// A menu seen by position.  A separator has the id 0.
class IMenuItems {
 public:
  virtual ~IMenuItems() = default;
  virtual int GetItemCount() const = 0;
  virtual int GetItemId(int position) const = 0;
  virtual std::string GetItemText(int position) const = 0;
  // Exchanges the two entries in place; every other position stays.
  virtual void ExchangeItems(int first, int second) = 0;
};

// The controls of a command-bar pop-up, seen by index.
class IControlList {
 public:
  virtual ~IControlList() = default;
  virtual int GetControlCount() const = 0;
  virtual std::string GetCaption(int index) const = 0;
  // Takes the control out at `from` and puts it back at `to`; the controls
  // in between shift by one.
  virtual void MoveControl(int from, int to) = 0;
};

// <0, 0, >0 like strcmp, letters compared without regard to case, also beyond
// ASCII (by the user's locale); bytes that are not UTF-8 compare as Latin-1.
int menu_CompareNoCase(const std::string& a, const std::string& b);

// Position of the first item with the command id; -1 when none or no menu.
int menu_FindItemById(const IMenuItems* menu, int id);
// Position of the first item whose text equals the text, exactly or (ignoreCase
// 1) without regard to case; -1 when none or menu or text is null.
int menu_FindItemByText(const IMenuItems* menu, const char* text, int ignoreCase);
// A selection sort by text, without regard to case, from `first` to the end.
// Two entries are exchanged only when neither is a separator, so a separator
// stays where it is (and the entries around it may stay unsorted).
void menu_SortItems(IMenuItems* menu, int first, int ascending);
// From `first` on, the smallest (largest) caption of the controls after each
// index is moved there when it sorts before (after) the control at that index.
// Moving keeps equal captions in their order.
void menu_SortControls(IControlList* controls, int first, int ascending);

// The same on a wxMenu.  An exchanged or moved entry keeps its kind, sub-menu,
// bitmap and state: wx can only check entries created as check items, and the
// callers set the check marks after sorting.  For menu_SortControls every
// entry of the menu counts as a control, a separator with an empty caption.
int menu_FindItemById(wxMenu* menu, int id);
int menu_FindItemByText(wxMenu* menu, const char* text, int ignoreCase);
void menu_SortItems(wxMenu* menu, int first, int ascending);
void menu_SortControls(wxMenu* menu, int first, int ascending);
