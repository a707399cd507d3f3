#pragma once
// The rules of the "Watch server..." dialog without its window: the choices
// of the four criteria items, the map-name items and their ids, when
// "Watch" is enabled, and the watch that "Watch" adds.
#include <functional>
#include <string>
#include <vector>

// The criteria items of the grid.
enum WatchDialogItem {
  WATCH_ITEM_MIN_PLAYERS = 1,
  WATCH_ITEM_PLAYERS_BELOW = 2,
  WATCH_ITEM_MIN_FREE_SLOTS = 3,
  WATCH_ITEM_MAP_CHANGE = 4,
};
// The map-name items take ids from here; the empty last one always has it.
constexpr int WATCH_MAP_ITEM_FIRST_ID = 32;
constexpr int WATCH_CHOICE_DISABLED = -1;
constexpr int WATCH_CHOICE_COUNT_MAX = 64;
// Images of the grid's list: a chosen value, ".disabled", the delete button.
constexpr int WATCH_IMAGE_CHOSEN = 0;
constexpr int WATCH_IMAGE_DISABLED = 1;
constexpr int WATCH_IMAGE_DELETE = 2;

struct CWatchChoice {
  std::string key;  // the language key of the title; empty: the value as text
  int value = WATCH_CHOICE_DISABLED;
};
// The language key of a criteria item.
const char* watchdlg_ItemKey(int item);
// Items 1 to 3: ".disabled" (-1), then 0..64 (item 2 from 64 down).  Item 4:
// ".disabled", then each ".0" .. ".64" for which hasKey says the language
// file has the key.
std::vector<CWatchChoice> watchdlg_Choices(int item, const std::function<int(const std::string&)>& hasKey);
// Image of a criteria item's value.
inline int watchdlg_ValueImage(int value) {
  return value == WATCH_CHOICE_DISABLED ? WATCH_IMAGE_DISABLED : WATCH_IMAGE_CHOSEN;
}

// Text trimmed of spaces and tabs at both ends.
std::string watchdlg_Trim(const std::string& text);

// The map-name items in grid order.
class CWatchMapItems {
 public:
  struct Item {
    int id = WATCH_MAP_ITEM_FIRST_ID;
    std::string text;
  };
  CWatchMapItems();
  const std::vector<Item>& Items() const { return m_items; }
  // The text of an item changed.  Text entered into the empty item 32 moves
  // it to the next id (it gets the delete button) and a new empty item 32
  // follows at the end: returns that item's new id then, else 0.  An item
  // whose text is erased stays.
  int SetText(int id, const std::string& text);
  // The delete button: items above 32 only; 1 when removed.
  int Remove(int id);
  // Trimmed, non-empty texts in grid order.
  std::vector<std::string> MapNames() const;

 private:
  std::vector<Item> m_items;
  int m_nextId = WATCH_MAP_ITEM_FIRST_ID + 1;
};

struct CWatchRequest {
  int flags = 0;
  int minPlayers = -1;
  int playersBelow = -1;
  int minFreeSlots = -1;
  int action = 0;
  std::vector<std::string> mapNames;
};
// values: the chosen values of items 1 to 4 in that order; comboSelection:
// the action combo's entry.
CWatchRequest watchdlg_BuildRequest(const int values[4], const CWatchMapItems& maps, int comboSelection);
// "Watch" is enabled when a map item holds a name or an item has a choice.
int watchdlg_CanWatch(const int values[4], const CWatchMapItems& maps);
