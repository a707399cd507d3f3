#include "filters/filterbrowsermodel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "core/settings.h"
#include "core/strutil.h"
#include "filters/filterapply.h"
#include "filters/filterfiles.h"
#include "filters/filterlist.h"
#include "filters/serverfilter.h"
#include "query/lanstate.h"

namespace {

constexpr const char* kAnyGameCaption = " Any Game";
constexpr const char* kStateRoot = "Settings\\Window\\FilterBrowser\\Games\\";
constexpr const char* kExpanded = "Expanded";
constexpr const char* kFirstRunFilter = "Active servers";
// "%0.5d\" in front of a folder key's path.
constexpr size_t kKeyGameDigits = 5;
constexpr size_t kKeyPathStart = kKeyGameDigits + 1;

std::string SystemForm(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const unsigned char a = static_cast<unsigned char>(text[i]);
    const unsigned char b = static_cast<unsigned char>(prefix[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
  }
  return true;
}

int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

std::string GameGroup(DWORD game) { return kStateRoot + std::to_string(game); }

bool IsGameActive(DWORD game) { return game < static_cast<DWORD>(GAME_TABLE_SIZE) && g_gameActive[game].load() != 0; }

void CollectRows(const std::vector<std::unique_ptr<CFilterBrowserRow>>& rows, std::vector<CFilterBrowserRow*>* out) {
  for (const auto& row : rows) {
    out->push_back(row.get());
    CollectRows(row->children, out);
  }
}

void CountChecks(const CFilterBrowserRow* row, int* total, int* checked) {
  for (const auto& child : row->children) {
    if (child->filter) {
      ++*total;
      if (child->checked) ++*checked;
    }
    CountChecks(child.get(), total, checked);
  }
}

}  // namespace

// ---- rules ----------------------------------------------------------------------------------

std::string filterbrowser_GroupCaption(DWORD game) {
  if (game == 0) return kAnyGameCaption;
  std::string name;
  game_GetName(game, &name);
  char id[8];
  std::snprintf(id, sizeof id, "%03u", static_cast<unsigned>(game % 1000));
  return name + "\\" + id;
}

DWORD filterbrowser_CaptionGame(const std::string& caption) {
  if (caption.size() < 4 || caption[caption.size() - 4] != '\\') return 0;
  DWORD game = 0;
  for (size_t i = caption.size() - 3; i < caption.size(); ++i) {
    if (caption[i] < '0' || caption[i] > '9') return 0;
    game = game * 10 + static_cast<DWORD>(caption[i] - '0');
  }
  return game;
}

std::string filterbrowser_CaptionText(const std::string& caption) {
  const size_t slash = caption.rfind('\\');
  return slash == std::string::npos ? caption : caption.substr(0, slash);
}

std::string filter_GameFolderName(DWORD game) {
  std::string name;
  game_GetName(game, &name);
  std::string folder;
  for (char c : name) {
    if (!std::strchr(":/\\|*?\"<>", c)) folder.push_back(c);
  }
  while (!folder.empty() && folder.back() == '.') folder.pop_back();
  return folder;
}

std::string filterbrowser_BaseFolder(const std::string& installFolder, int kind, DWORD game) {
  std::string base = SystemForm(installFolder);
  while (!base.empty() && base.back() == '\\') base.pop_back();
  if (kind == FILTERBROWSER_MUSIC) return base + "\\Filters\\Music\\";
  base += "\\Filters\\Game\\";
  if (game != 0) base += filter_GameFolderName(game) + "\\";
  return base;
}

std::string filterbrowser_FolderPath(const std::string& filterPath, const std::string& baseFolder) {
  const std::string path = SystemForm(filterPath);
  const std::string base = SystemForm(baseFolder);
  if (path.size() <= base.size() || !StartsWithNoCase(path, base)) return {};
  const std::string relative = path.substr(base.size());
  const size_t slash = relative.rfind('\\');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

bool filterbrowser_FolderStateKey(const std::string& key, std::string* group, DWORD* game, std::string* path) {
  if (key.size() < kKeyPathStart + 1) return false;
  *game = static_cast<DWORD>(std::strtoul(key.substr(0, kKeyGameDigits).c_str(), nullptr, 10));
  *path = key.substr(kKeyPathStart);
  std::string quoted = *path;
  str_ReplaceChar(quoted, '"', '\'');
  *group = GameGroup(*game) + "\\" + quoted;
  return true;
}

int check_Summary(int total, int checked) {
  if (total > 0 && checked == total) return CHECKSUMMARY_ALL;
  return checked > 0 ? CHECKSUMMARY_SOME : CHECKSUMMARY_NONE;
}

// ---- the model -------------------------------------------------------------------------------

CFilterBrowserModel::CFilterBrowserModel(int kind, std::string installFolder)
    : m_kind(kind), m_installFolder(std::move(installFolder)) {
  m_keys.emplace_back();
}

CFilterBrowserModel::~CFilterBrowserModel() = default;

bool CFilterBrowserModel::TakesFilter(const CServerFilter* filter) const {
  if (!filter) return false;
  if (m_kind == FILTERBROWSER_MUSIC) return filter->gameType == FILTER_MUSIC_GAMETYPE;
  if (filter->gameType == FILTER_MUSIC_GAMETYPE) return false;
  return filter->gameType == 0 || IsGameActive(static_cast<DWORD>(filter->gameType));
}

void CFilterBrowserModel::Fill(int kind, int firstRun, CSettingsFramework* settings) {
  m_kind = kind;
  m_keys.assign(1, std::string());
  m_top.clear();
  ClearContext();
  if (m_view) m_view->RowsReset();
  const int count = filter_GetCount();
  for (int position = 0; position < count; ++position) {
    CServerFilter* filter = filter_GetFilter(position);
    if (!filter) continue;
    if (firstRun && filter->gameType == 0 && str_Equal(filter->description, kFirstRunFilter, 0))
      filter_SaveActive(filter, 1);
    if (filter->gameType == 0 || IsGameActive(static_cast<DWORD>(filter->gameType))) AddFilterRow(filter, 0);
  }
  ApplyExpandStates(settings);
}

void CFilterBrowserModel::ApplyExpandStates(CSettingsFramework* settings) {
  if (!settings) return;
  for (const auto& top : m_top) {
    if (top->sort != FBROW_GROUP) continue;
    const std::string group = GameGroup(filterbrowser_CaptionGame(top->groupCaption));
    top->expanded = settings->GetBool(group.c_str(), kExpanded, 1, 1) ? 1 : 0;
    if (m_view) m_view->RowChanged(top.get());
  }
  for (size_t index = 1; index < m_keys.size(); ++index) {
    std::string group;
    std::string path;
    DWORD game = 0;
    if (!filterbrowser_FolderStateKey(m_keys[index], &group, &game, &path)) continue;
    // Older versions kept the state under the game's group with the path as
    // its id: it becomes the default of the new place and goes.
    const std::string oldGroup = GameGroup(game);
    const int older = settings->GetBool(oldGroup.c_str(), path.c_str(), 0, 0) ? 1 : 0;
    settings->Delete(oldGroup.c_str(), path.c_str());
    const int expanded = settings->GetBool(group.c_str(), kExpanded, older, 1) ? 1 : 0;
    if (CFilterBrowserRow* row = FindFolderRow(static_cast<int>(index))) {
      row->expanded = expanded;
      if (m_view) m_view->RowChanged(row);
    }
  }
}

std::vector<std::unique_ptr<CFilterBrowserRow>>& CFilterBrowserModel::ChildrenOf(CFilterBrowserRow* parent) {
  return parent ? parent->children : m_top;
}

CFilterBrowserRow* CFilterBrowserModel::Insert(CFilterBrowserRow* parent, std::unique_ptr<CFilterBrowserRow> row) {
  row->parent = parent;
  auto& siblings = ChildrenOf(parent);
  auto at = std::upper_bound(siblings.begin(), siblings.end(), row,
                             [](const auto& a, const auto& b) { return SortsBefore(a.get(), b.get()); });
  CFilterBrowserRow* added = siblings.insert(at, std::move(row))->get();
  if (m_view) m_view->RowAdded(added);
  return added;
}

CFilterBrowserRow* CFilterBrowserModel::GroupFor(DWORD game) {
  if (m_kind != FILTERBROWSER_GAME) return nullptr;
  const std::string caption = filterbrowser_GroupCaption(game);
  for (const auto& top : m_top) {
    if (top->sort == FBROW_GROUP && top->groupCaption == caption) return top.get();
  }
  auto group = std::make_unique<CFilterBrowserRow>();
  group->sort = FBROW_GROUP;
  group->text = caption;
  group->groupCaption = caption;
  group->expanded = 1;
  return Insert(nullptr, std::move(group));
}

int CFilterBrowserModel::FindKey(const std::string& key) const {
  return util_IndexOfString(&m_keys, key.c_str(), 0);
}

CFilterBrowserRow* CFilterBrowserModel::FindFolderRow(int keyIndex) const {
  if (keyIndex <= 0) return nullptr;
  for (CFilterBrowserRow* row : AllRows()) {
    if (row->sort == FBROW_FOLDER && row->keyIndex == keyIndex) return row;
  }
  return nullptr;
}

void CFilterBrowserModel::ClearBold() {
  for (CFilterBrowserRow* row : AllRows()) {
    if (!row->bold) continue;
    row->bold = 0;
    if (m_view) m_view->RowChanged(row);
  }
}

CFilterBrowserRow* CFilterBrowserModel::AddFilterRow(CServerFilter* filter, int select) {
  if (!TakesFilter(filter)) return nullptr;
  const DWORD game = static_cast<DWORD>(filter->gameType);
  const std::string caption = m_kind == FILTERBROWSER_GAME ? filterbrowser_GroupCaption(game) : std::string();
  CFilterBrowserRow* parent = GroupFor(game);
  const std::string folders = filterbrowser_FolderPath(filter->path, filterbrowser_BaseFolder(m_installFolder, m_kind, game));
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%05u\\", static_cast<unsigned>(game));
  std::string key = prefix;
  int createdKey = 0;
  for (size_t start = 0; !folders.empty() && start <= folders.size();) {
    size_t end = folders.find('\\', start);
    if (end == std::string::npos) end = folders.size();
    const std::string name = folders.substr(start, end - start);
    key += (start == 0 ? "" : "\\") + name;
    start = end + 1;
    if (name.empty()) continue;
    const int index = FindKey(key);
    if (CFilterBrowserRow* existing = index > 0 ? FindFolderRow(index) : nullptr) {
      parent = existing;
      continue;
    }
    m_keys.push_back(key);
    createdKey = static_cast<int>(m_keys.size() - 1);
    auto folder = std::make_unique<CFilterBrowserRow>();
    folder->sort = FBROW_FOLDER;
    folder->keyIndex = createdKey;
    folder->text = name;
    folder->groupCaption = caption;
    parent = Insert(parent, std::move(folder));
  }
  if (select) ClearBold();
  auto row = std::make_unique<CFilterBrowserRow>();
  row->sort = FBROW_FILTER;
  row->keyIndex = createdKey;
  row->text = filter->description;
  row->bold = select ? 1 : 0;
  row->groupCaption = caption;
  row->filter = filter;
  row->checked = filter->active ? 1 : 0;
  return Insert(parent, std::move(row));
}

CFilterBrowserRow* CFilterBrowserModel::ReplaceFilter(const CServerFilter* oldFilter, CServerFilter* newFilter) {
  CFilterBrowserRow* row = oldFilter ? FindFilterRow(oldFilter) : nullptr;
  if (!row || !newFilter) return AddFilterRow(newFilter, 1);
  ClearBold();
  row->filter = newFilter;
  row->text = newFilter->description;
  row->bold = 1;
  row->checked = newFilter->active ? 1 : 0;
  if (m_view) m_view->RowChanged(row);
  return row;
}

bool CFilterBrowserModel::RemoveFilter(const CServerFilter* filter) {
  CFilterBrowserRow* row = filter ? FindFilterRow(filter) : nullptr;
  if (!row) return false;
  if (m_contextFilter == filter) ClearContext();
  if (m_view) m_view->RowRemoving(row);
  auto& siblings = ChildrenOf(row->parent);
  siblings.erase(std::find_if(siblings.begin(), siblings.end(), [row](const auto& r) { return r.get() == row; }));
  return true;
}

void CFilterBrowserModel::SetChecked(CFilterBrowserRow* row, int checked) {
  if (!row || !row->filter) return;
  row->checked = checked ? 1 : 0;
  filter_SaveActive(row->filter, row->checked);
  if (m_view) m_view->RowChanged(row);
  // The folders above show whether anything below them is on.
  for (CFilterBrowserRow* up = row->parent; up && m_view; up = up->parent) m_view->RowChanged(up);
}

void CFilterBrowserModel::SetExpanded(CFilterBrowserRow* row, int expanded, CSettingsFramework* settings) {
  if (!row) return;
  row->expanded = expanded ? 1 : 0;
  if (!settings) return;
  if (row->sort == FBROW_GROUP) {
    settings->SetBool(GameGroup(filterbrowser_CaptionGame(row->groupCaption)).c_str(), kExpanded, row->expanded);
    return;
  }
  if (row->sort != FBROW_FOLDER || row->keyIndex <= 0 || row->keyIndex >= static_cast<int>(m_keys.size())) return;
  std::string group;
  std::string path;
  DWORD game = 0;
  if (filterbrowser_FolderStateKey(m_keys[row->keyIndex], &group, &game, &path))
    settings->SetBool(group.c_str(), kExpanded, row->expanded);
}

int CFilterBrowserModel::CheckSummary(const CFilterBrowserRow* row) {
  if (!row) return CHECKSUMMARY_NONE;
  int total = 0;
  int checked = 0;
  CountChecks(row, &total, &checked);
  return check_Summary(total, checked);
}

int CFilterBrowserModel::RowImage(const CFilterBrowserRow* row) {
  if (!row) return FBIMAGE_NONE;
  switch (row->sort) {
    case FBROW_GROUP: {
      const DWORD game = filterbrowser_CaptionGame(row->groupCaption);
      return game == 0 ? FBIMAGE_NONE : FBIMAGE_GAME_FIRST + static_cast<int>(game);
    }
    case FBROW_FOLDER: return CheckSummary(row) != CHECKSUMMARY_NONE ? FBIMAGE_FOLDER_ACTIVE : FBIMAGE_FOLDER;
    default: return FBIMAGE_FILTER;
  }
}

bool CFilterBrowserModel::SortsBefore(const CFilterBrowserRow* a, const CFilterBrowserRow* b) {
  const int order = CompareNoCase(a->text, b->text);
  if (order != 0) return order < 0;
  return a->text < b->text;
}

CFilterBrowserRow* CFilterBrowserModel::FindFilterRow(const CServerFilter* filter) const {
  for (CFilterBrowserRow* row : AllRows()) {
    if (row->sort == FBROW_FILTER && row->filter == filter) return row;
  }
  return nullptr;
}

std::vector<CFilterBrowserRow*> CFilterBrowserModel::AllRows() const {
  std::vector<CFilterBrowserRow*> rows;
  CollectRows(m_top, &rows);
  return rows;
}

// ---- the context menu ------------------------------------------------------------------------

void CFilterBrowserModel::ClearContext() {
  m_contextFilter = nullptr;
  m_contextGame = 0;
}

void CFilterBrowserModel::SetContextRow(const CFilterBrowserRow* row) {
  ClearContext();
  if (!row) return;
  if (row->sort == FBROW_GROUP) {
    m_contextGame = filterbrowser_CaptionGame(row->groupCaption);
    return;
  }
  if (row->filter) {
    m_contextFilter = row->filter;
    m_contextGame = static_cast<DWORD>(row->filter->gameType);
    return;
  }
  if (row->keyIndex > 0 && row->keyIndex < static_cast<int>(m_keys.size()))
    m_contextGame = static_cast<DWORD>(std::strtoul(m_keys[row->keyIndex].substr(0, kKeyGameDigits).c_str(), nullptr, 10));
}

BOOL CFilterBrowserModel::IsCommandEnabled(UINT command) const {
  switch (command) {
    case ID_FILTER_CREATE:
    case ID_FILTER_STOPFILTERING: return TRUE;
    case ID_FILTER_EDIT:
    case ID_FILTER_DELETE: return m_contextFilter ? TRUE : FALSE;
    default: return FALSE;
  }
}

BOOL CFilterBrowserModel::IsCommandChecked(UINT command) const {
  return command == ID_FILTER_STOPFILTERING && !filter_IsEnabled() ? TRUE : FALSE;
}
