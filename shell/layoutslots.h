#pragma once
// The named layouts: 75 slots, each free or holding a name (an empty name
// counts as a name), kept in the settings under "Settings\Frame\Layouts\<n>"
// ("Name", "WindowPos", "CurrentTheme", "CustomPathname", "IniFile") with the
// arrangement itself in "FrameLayout-<n>.xml" of the settings folder.  Free
// of the window toolkit: the frame supplies what is captured and applied
// through ILayoutHost.  Window thread only.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "platform/types.h"
#include "shell/framelayout.h"

constexpr int FRAME_LAYOUT_SLOTS = 75;

// "Settings\Frame\Layouts\<slot>".
std::string frame_LayoutGroup(int slot);
// "FrameLayout-<slot>.xml" of the settings folder, native.
std::string frame_NamedLayoutPath(const std::string& configFolder, int slot);

// What the frame captures and applies for a named layout.
class ILayoutHost {
 public:
  virtual ~ILayoutHost() = default;
  virtual CFrameLayout CaptureLayout() = 0;
  virtual WINDOWPLACEMENT CapturePlacement() = 0;
  // Applies the theme named by g_currentTheme, g_themeCustomPathname and
  // g_themeIniFile.
  virtual void ApplySavedTheme() = 0;
  virtual void ApplyPlacement(const WINDOWPLACEMENT& placement, int maximize) = 0;
  // Makes every pane present, then applies the arrangement with its panes.
  virtual void ApplyLayout(const CFrameLayout& layout) = 0;
};

// Why a save did not happen.
enum { LAYOUT_SAVE_FAILED = -1, LAYOUT_SAVE_FULL = -2 };

// A row of the manage-layouts dialog: its text and its slot (item data).
struct CLayoutRow {
  std::string text;
  int slot = -1;
};

class CLayoutSlots {
 public:
  CLayoutSlots() : m_names(FRAME_LAYOUT_SLOTS) {}

  // Every slot takes the "Name" of its group when it exists.
  void Read(CSettingsFramework* settings);
  int GetSlotCount() const { return FRAME_LAYOUT_SLOTS; }
  // Null for a free slot or an index outside the slots.
  const std::string* GetName(int slot) const;
  int FirstFree() const;

  // Saves the current arrangement under the name in the first free slot:
  // the slot, or LAYOUT_SAVE_FULL (every slot named) or LAYOUT_SAVE_FAILED
  // (the file could not be written: the slot stays free and the old file,
  // if any, stays).  The file is written through a temporary file and a
  // rename; only then are the name, placement and theme stored.
  int SaveNew(const std::string& name, CSettingsFramework* settings, const std::string& configFolder,
              ILayoutHost* host);
  // Applies the slot's theme and placement, then its file when it can be
  // read.  0 when the file was applied, 1 when only the theme and the
  // placement were (the file is missing or unreadable), -1 for a slot
  // outside the slots or without a settings store.
  int Load(int slot, CSettingsFramework* settings, const std::string& configFolder, ILayoutHost* host);
  // The manager's OK: renames rows whose text changed (exact comparison)
  // and deletes every named slot that no row names any more, with its
  // settings and its file.  Rows with a slot outside the slots are ignored.
  void ApplyManagerRows(const std::vector<CLayoutRow>& rows, CSettingsFramework* settings,
                        const std::string& configFolder);

  // The Load menu: (command 1726 + slot, name) for each named slot, sorted
  // by name without regard to case (stable).
  std::vector<std::pair<UINT, std::string>> MenuItems() const;

 private:
  std::vector<std::optional<std::string>> m_names;
};
