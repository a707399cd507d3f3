// The two game icon tables (16 and 32 pixels), filled from the icon folder.
// The image format belongs to the window side, which installs a loader; the
// catalogue only matches files to games and owns the handles.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <string>

#include "core/game.h"
#include "platform/paths.h"

namespace {

// Filled once at start-up and then read by any thread without a lock, so
// every slot is an atomic.
std::atomic<HICON> g_gameIcons16[GAME_TABLE_SIZE];
std::atomic<HICON> g_gameIcons32[GAME_TABLE_SIZE];
std::atomic<IGameIconLoader*> g_iconLoader{nullptr};

constexpr char kIconExtension[] = ".ico";
constexpr size_t kIconExtensionLength = sizeof(kIconExtension) - 1;

// The folder is listed with the pattern "*.ico", which matches without
// regard to case as the file systems the icon packs were made on do.
bool HasIconExtension(const char* name) {
  const size_t length = std::strlen(name);
  return length >= kIconExtensionLength &&
         strcasecmp(name + length - kIconExtensionLength, kIconExtension) == 0;
}

// The file name up to its last "."; empty when the last "." is the first
// character (or there is none).
std::string GameKeyOfFile(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::string();
  return fileName.substr(0, dot);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A slot taken over by a later file of the same game (an alias such as
// MOHAA.ico beside the game key's file) frees the icon it held.
void StoreIcon(std::atomic<HICON>& slot, HICON icon, IGameIconLoader* loader) {
  HICON previous = slot.exchange(icon);
  if (previous != nullptr && previous != icon) loader->DestroyIcon(previous);
}

void ReleaseSlot(std::atomic<HICON>& slot, IGameIconLoader* loader) {
  HICON icon = slot.exchange(nullptr);
  if (icon != nullptr && loader != nullptr) loader->DestroyIcon(icon);
}

int TakeIconFile(const std::string& folder, const std::string& fileName, IGameIconLoader* loader) {
  const DWORD id = game_IdFromCompactName(GameKeyOfFile(fileName).c_str());
  if (id < 1 || id > GAME_MAX_ID) return 0;
  const std::string path = folder + "/" + fileName;
  if (HICON small = loader->LoadIcon(path, 16)) StoreIcon(g_gameIcons16[id], small, loader);
  if (HICON large = loader->LoadIcon(path, 32)) StoreIcon(g_gameIcons32[id], large, loader);
  return 1;
}

}  // namespace

void game_SetIconLoader(IGameIconLoader* loader) { g_iconLoader.store(loader); }

void game_ClearIcons() {
  for (int id = 0; id < GAME_TABLE_SIZE; ++id) {
    g_gameIcons16[id].store(nullptr);
    g_gameIcons32[id].store(nullptr);
  }
}

int game_LoadIcons(const char* folder) {
  if (folder == nullptr) return -1;
  IGameIconLoader* loader = g_iconLoader.load();
  if (loader == nullptr) return 0;
  std::string systemPath = folder;
  if (systemPath.empty() || systemPath.back() != '\\') systemPath += '\\';
  std::string nativeFolder = path_ToNative(systemPath);
  while (nativeFolder.size() > 1 && nativeFolder.back() == '/') nativeFolder.pop_back();
  DIR* dir = opendir(nativeFolder.empty() ? "." : nativeFolder.c_str());
  if (dir == nullptr) return 0;
  int taken = 0;
  while (const dirent* entry = readdir(dir)) {
    if (!HasIconExtension(entry->d_name)) continue;
    const std::string fileName = entry->d_name;
    if (IsDirectory(nativeFolder + "/" + fileName)) continue;
    taken += TakeIconFile(nativeFolder, fileName, loader);
  }
  closedir(dir);
  return taken;
}

void game_FreeIcons() {
  IGameIconLoader* loader = g_iconLoader.load();
  for (int id = 0; id < GAME_TABLE_SIZE; ++id) {
    ReleaseSlot(g_gameIcons16[id], loader);
    ReleaseSlot(g_gameIcons32[id], loader);
  }
}

HICON game_GetIcon(DWORD id, int size) {
  if (id < 1 || id > GAME_MAX_ID) return nullptr;
  return size == 32 ? g_gameIcons32[id].load() : g_gameIcons16[id].load();
}
