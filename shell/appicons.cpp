/*
 * Turns icon numbers and resource ids into icon handles and keeps one handle per command. File
 * paths start from a folder behind its own lock, so app_SetIconFolder has to run before the icon
 * files are loaded. frame_AssignCommandIcons sends both icon tables through the loaders into a
 * CCommandImageManager, which owns the handles it takes and gives out copies.
 */
#include "shell/appicons.h"

#include <cstdio>

#include "core/fileutil.h"
#include "platform/paths.h"
#include "platform/wx/resources.h"
#include "shell/frametables.h"
#include "shell/gameicons_wx.h"

namespace {

std::mutex g_folderLock;
// Set once at start-up; read by the icon loader's thread too.
std::string g_iconFolder;

}  // namespace

std::string app_GetIconFolder() {
  std::lock_guard lock(g_folderLock);
  return g_iconFolder;
}

void app_SetIconFolder(const char* folder) {
  if (!folder) return;
  // Trimmed in a local copy before the lock is taken, so a reader gets the old folder or the
  // finished new one.
  std::string text = folder;
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  std::lock_guard lock(g_folderLock);
  g_iconFolder = text;
}

std::string app_IconFilePath(unsigned number) {
  char relative[64];
  std::snprintf(relative, sizeof relative, "Graphics\\Icons\\Application\\%u.ico", number);
  return path_ToNative(path_Join(app_GetIconFolder(), relative));
}

// Icon resources are ICO files like the icon files (their nearest picture
// is taken); other picture files go through the toolkit's resource loader.
HICON app_LoadResourceIcon(unsigned id, int width, int height) {
  // Only the low 16 bits name the resource: 0x10080 gives 128.
  const int resource = static_cast<int>(id & 0xFFFF);
  const std::string path = res_Path(ResourceKind::kIcon, resource);
  if (path.empty()) return nullptr;
  // The length test comes first because size() - 4 would wrap round on a shorter path. The
  // comparison is case-sensitive.
  const bool ico = path.size() > 4 && path.compare(path.size() - 4, 4, ".ico") == 0;
  return ico ? gfx_LoadIcoFile(path, width, height) : res_LoadIcon(resource, width, height);
}

namespace {

HICON LoadExistingIcoFile(const std::string& path, int width, int height) {
  if (util_GetFileSize(path.c_str()) == -1) return nullptr;
  return gfx_LoadIcoFile(path, width, height);
}

}  // namespace

HICON app_LoadIconFile(unsigned number, int width, int height) {
  return LoadExistingIcoFile(app_IconFilePath(number), width, height);
}

HICON app_LoadGlyphFile(unsigned number, int width, int height) {
  char relative[64];
  std::snprintf(relative, sizeof relative, "Graphics\\Icons\\Glyphs\\%u.ico", number);
  return LoadExistingIcoFile(path_ToNative(path_Join(app_GetIconFolder(), relative)), width, height);
}

void app_ApplyIconFile(unsigned number, UINT command, CCommandImageManager* images, int width, int height) {
  if (!images) return;
  if (HICON icon = app_LoadIconFile(number, width, height)) images->SetIcon(command, icon);
}

CCommandImageManager::~CCommandImageManager() { Clear(); }

void CCommandImageManager::SetIcon(UINT command, HICON icon) {
  if (!icon) return;
  std::lock_guard lock(m_lock);
  // A command without an icon gets a null slot here, so nothing is destroyed for it.
  HICON& slot = m_icons[command];
  if (slot) DestroyIcon(slot);
  slot = icon;
}

HICON CCommandImageManager::CopyCommandIcon(UINT command) const {
  std::lock_guard lock(m_lock);
  // The copy is made under the lock, since a concurrent SetIcon or Clear could otherwise destroy
  // the handle while it is being copied.
  auto found = m_icons.find(command);
  return found == m_icons.end() ? nullptr : CopyIcon(found->second);
}

int CCommandImageManager::Count() const {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_icons.size());
}

void CCommandImageManager::Clear() {
  std::lock_guard lock(m_lock);
  for (auto& entry : m_icons) DestroyIcon(entry.second);
  m_icons.clear();
}

int frame_AssignCommandIcons(CCommandImageManager* images) {
  if (!images) return 0;
  for (const CCommandIconRow& row : frame_CommandIcons())
    for (UINT command : row.commands) app_ApplyIconFile(row.number, command, images, 16, 16);
  // Resources come second, so a command in both tables ends with its resource icon if that loads;
  // a null one leaves the file's icon in place.
  for (const CResourceIconRow& row : frame_ResourceIcons())
    images->SetIcon(row.command, app_LoadResourceIcon(row.resource, 16, 16));
  return images->Count();
}
