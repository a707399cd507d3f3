/*
 * Turns the dialog's settings into the offered choices, the list of map names and the finished
 * CWatchRequest. The chosen values travel as an array of four in item order, with -1 for a
 * disabled one, and CWatchMapItems keeps the names beside them. watchdlg_CanWatch and
 * watchdlg_BuildRequest apply the same tests, so the first returns 1 exactly when the second would
 * set a flag; a new condition must be added to both.
 */
#include "filters/watchdialogmodel.h"

#include <algorithm>

#include "filters/serverwatch.h"

namespace {

constexpr const char* kDisabled = ".disabled";

}  // namespace

const char* watchdlg_ItemKey(int item) {
  switch (item) {
    case WATCH_ITEM_MIN_PLAYERS: return "watch_server.criteria.players.players_minimum";
    case WATCH_ITEM_PLAYERS_BELOW: return "watch_server.criteria.players.players_maximum";
    case WATCH_ITEM_MIN_FREE_SLOTS: return "watch_server.criteria.players.players_freeslots";
    case WATCH_ITEM_MAP_CHANGE: return "watch_server.criteria.maps.mapchange";
    default: return "";
  }
}

std::vector<CWatchChoice> watchdlg_Choices(int item, const std::function<int(const std::string&)>& hasKey) {
  const std::string key = watchdlg_ItemKey(item);
  std::vector<CWatchChoice> choices{{key + kDisabled, WATCH_CHOICE_DISABLED}};
  for (int n = 0; n <= WATCH_CHOICE_COUNT_MAX; ++n) {
    if (item == WATCH_ITEM_MAP_CHANGE) {
      // The value is the number at the end of the key, so missing keys leave gaps in the values.
      // Without hasKey only the disabled choice remains.
      const std::string numbered = key + "." + std::to_string(n);
      if (hasKey && hasKey(numbered)) choices.push_back({numbered, n});
    } else {
      // For WATCH_ITEM_PLAYERS_BELOW n = 0 gives 64 and n = 64 gives 0.
      choices.push_back({std::string(), item == WATCH_ITEM_PLAYERS_BELOW ? WATCH_CHOICE_COUNT_MAX - n : n});
    }
  }
  return choices;
}

std::string watchdlg_Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  // The last position exists because the first was found: in "  abc " they are 2 and 4, so 3
  // characters are kept.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

CWatchMapItems::CWatchMapItems() : m_items{{WATCH_MAP_ITEM_FIRST_ID, std::string()}} {}

int CWatchMapItems::SetText(int id, const std::string& text) {
  auto item = std::find_if(m_items.begin(), m_items.end(), [id](const Item& each) { return each.id == id; });
  if (item == m_items.end()) return 0;
  item->text = text;
  // Blanks alone are not empty here, so they move the item too; MapNames leaves them out later.
  if (id != WATCH_MAP_ITEM_FIRST_ID || text.empty()) return 0;
  item->id = m_nextId++;
  // Read before push_back, which may reallocate the list and invalidate the iterator. The first
  // name gets 33, and since m_nextId only grows, a removed item's id is not given out again.
  const int moved = item->id;
  m_items.push_back({WATCH_MAP_ITEM_FIRST_ID, std::string()});
  return moved;
}

int CWatchMapItems::Remove(int id) {
  // Keeps the empty item in place; without it no further name could be entered.
  if (id <= WATCH_MAP_ITEM_FIRST_ID) return 0;
  auto item = std::find_if(m_items.begin(), m_items.end(), [id](const Item& each) { return each.id == id; });
  if (item == m_items.end()) return 0;
  m_items.erase(item);
  return 1;
}

std::vector<std::string> CWatchMapItems::MapNames() const {
  std::vector<std::string> names;
  for (const Item& item : m_items) {
    std::string name = watchdlg_Trim(item.text);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

CWatchRequest watchdlg_BuildRequest(const int values[4], const CWatchMapItems& maps, int comboSelection) {
  CWatchRequest request;
  request.mapNames = maps.MapNames();
  if (values[0] != WATCH_CHOICE_DISABLED) {
    request.flags |= WATCH_ENOUGH_PLAYERS;
    request.minPlayers = values[0];
  }
  if (values[1] != WATCH_CHOICE_DISABLED) {
    request.flags |= WATCH_FEWER_PLAYERS;
    request.playersBelow = values[1];
  }
  if (values[2] != WATCH_CHOICE_DISABLED) {
    request.flags |= WATCH_FREE_SLOTS;
    request.minFreeSlots = values[2];
  }
  if (values[3] != WATCH_CHOICE_DISABLED) request.flags |= WATCH_MAP_CHANGED;
  if (!request.mapNames.empty()) request.flags |= WATCH_MAP_IN_LIST;
  // Any selection but 1, such as -1 for none, means connect.
  request.action = comboSelection == 1 ? WATCH_ACTION_ALERT : WATCH_ACTION_CONNECT;
  return request;
}

int watchdlg_CanWatch(const int values[4], const CWatchMapItems& maps) {
  for (int i = 0; i < 4; ++i)
    if (values[i] != WATCH_CHOICE_DISABLED) return 1;
  return maps.MapNames().empty() ? 0 : 1;
}
