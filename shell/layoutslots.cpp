/*
 * Keeps the slot names in memory and carries them, with placement, theme and arrangement, between
 * the settings store, one layout file for each slot and the frame behind ILayoutHost. Call Read
 * first: the other methods decide by the names in memory whether a slot is free, not by the store.
 * Saving writes the file before the name, loading goes from theme to placement to file, and the
 * manager's rows are applied as renames followed by deletions.
 */
#include "shell/layoutslots.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "platform/paths.h"
#include "shell/app.h"
#include "shell/commandids.h"

namespace {

// What a deleted slot loses from its group. The list has to match the values that SaveNew writes,
// or a deletion leaves some behind.
constexpr const char* kLayoutValues[] = {"Name", "WindowPos", "CurrentTheme", "CustomPathname", "IniFile"};

bool Inside(int slot) { return slot >= 0 && slot < FRAME_LAYOUT_SLOTS; }

}  // namespace

std::string frame_LayoutGroup(int slot) {
  char group[64];
  std::snprintf(group, sizeof group, "Settings\\Frame\\Layouts\\%d", slot);
  return group;
}

std::string frame_NamedLayoutPath(const std::string& configFolder, int slot) {
  char name[48];
  std::snprintf(name, sizeof name, "FrameLayout-%d.xml", slot);
  return path_ToNative(path_Join(configFolder, name));
}

void CLayoutSlots::Read(CSettingsFramework* settings) {
  // Forgets earlier names first, so a second Read does not mix old and new ones, and a null store
  // leaves all slots free.
  m_names.assign(FRAME_LAYOUT_SLOTS, std::nullopt);
  if (!settings) return;
  for (int slot = 0; slot < FRAME_LAYOUT_SLOTS; ++slot) {
    const std::string group = frame_LayoutGroup(slot);
    if (!settings->Exists(group.c_str(), "Name")) continue;
    std::string name;
    settings->GetString(group.c_str(), "Name", &name, nullptr, 0);
    m_names[slot] = name;
  }
}

const std::string* CLayoutSlots::GetName(int slot) const {
  if (!Inside(slot) || !m_names[slot]) return nullptr;
  return &*m_names[slot];
}

int CLayoutSlots::FirstFree() const {
  for (int slot = 0; slot < FRAME_LAYOUT_SLOTS; ++slot)
    if (!m_names[slot]) return slot;
  return -1;
}

int CLayoutSlots::SaveNew(const std::string& name, CSettingsFramework* settings, const std::string& configFolder,
                          ILayoutHost* host) {
  const int slot = FirstFree();
  if (slot < 0) return LAYOUT_SAVE_FULL;
  if (!settings || !host) return LAYOUT_SAVE_FAILED;
  if (frame_WriteLayoutFile(frame_NamedLayoutPath(configFolder, slot), host->CaptureLayout()) != 0)
    return LAYOUT_SAVE_FAILED;
  const std::string group = frame_LayoutGroup(slot);
  // From here on the slot counts as taken, which is why the file has to be written before.
  m_names[slot] = name;
  settings->SetString(group.c_str(), "Name", name.c_str());
  const WINDOWPLACEMENT placement = host->CapturePlacement();
  settings->SaveWindowPlacement(group.c_str(), "WindowPos", &placement);
  settings->SetInt(group.c_str(), "CurrentTheme", g_currentTheme.load());
  settings->SetString(group.c_str(), "CustomPathname", g_themeCustomPathname.c_str());
  settings->SetString(group.c_str(), "IniFile", g_themeIniFile.c_str());
  return slot;
}

int CLayoutSlots::Load(int slot, CSettingsFramework* settings, const std::string& configFolder, ILayoutHost* host) {
  if (!Inside(slot) || !settings || !host) return -1;
  const std::string group = frame_LayoutGroup(slot);
  // The theme globals are overwritten before ApplySavedTheme because the host reads the theme from
  // them.
  g_currentTheme.store(settings->GetInt(group.c_str(), "CurrentTheme", 0, 1));
  settings->GetString(group.c_str(), "CustomPathname", &g_themeCustomPathname, "", 1);
  settings->GetString(group.c_str(), "IniFile", &g_themeIniFile, "", 1);
  host->ApplySavedTheme();
  WINDOWPLACEMENT placement;
  int maximize = 0;
  if (settings->RestoreWindowPlacement(group.c_str(), "WindowPos", &placement, &maximize))
    host->ApplyPlacement(placement, maximize);
  CFrameLayout layout;
  if (frame_ReadLayoutFile(frame_NamedLayoutPath(configFolder, slot), &layout) != 0) return 1;
  host->ApplyLayout(layout);
  return 0;
}

// The first pass renames and marks the slots that have a row, the second deletes named slots
// without a mark. With slots 0, 1 and 2 named and rows for 0 and 2, slot 1 is deleted; an empty
// list deletes them all.
void CLayoutSlots::ApplyManagerRows(const std::vector<CLayoutRow>& rows, CSettingsFramework* settings,
                                    const std::string& configFolder) {
  std::vector<bool> seen(FRAME_LAYOUT_SLOTS, false);
  for (const CLayoutRow& row : rows) {
    if (!Inside(row.slot)) continue;
    seen[row.slot] = true;
    std::optional<std::string>& name = m_names[row.slot];
    // A row cannot bring a free slot to life.
    if (!name || *name == row.text) continue;
    name = row.text;
    if (settings) settings->SetString(frame_LayoutGroup(row.slot).c_str(), "Name", row.text.c_str());
  }
  for (int slot = 0; slot < FRAME_LAYOUT_SLOTS; ++slot) {
    if (!m_names[slot] || seen[slot]) continue;
    m_names[slot].reset();
    const std::string group = frame_LayoutGroup(slot);
    if (settings)
      for (const char* value : kLayoutValues) settings->Delete(group.c_str(), value);
    unlink(frame_NamedLayoutPath(configFolder, slot).c_str());
  }
}

// The command carries the slot, so sorting does not lose it: "beta" in slot 0 and "Alpha" in slot
// 1 come out as Alpha with ID_LAYOUT_FIRST + 1, then beta with ID_LAYOUT_FIRST.
std::vector<std::pair<UINT, std::string>> CLayoutSlots::MenuItems() const {
  std::vector<std::pair<UINT, std::string>> items;
  for (int slot = 0; slot < FRAME_LAYOUT_SLOTS; ++slot)
    if (m_names[slot]) items.emplace_back(ID_LAYOUT_FIRST + static_cast<UINT>(slot), *m_names[slot]);
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return strcasecmp(a.second.c_str(), b.second.c_str()) < 0; });
  return items;
}
