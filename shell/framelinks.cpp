/*
 * Builds the addresses and folder paths behind the frame's help and download commands and starts
 * the desktop's opener on a target. The builders only return text; app_OpenWithDesktop is the one
 * function here that starts a process, and it blocks until its short-lived shell has ended.
 */
#include "shell/framelinks.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "core/settings.h"
#include "platform/paths.h"

extern char** environ;

namespace {

struct CMakerPage {
  UINT command;
  const char* id;
  const char* address;
};

const CMakerPage kMakerPages[] = {
    {32823, "Homepage", "https://www.sorvenix.net/"},
    {32822, "OnlineHelp", "https://www.sorvenix.net/help/"},
    {33084, "Forums", "https://www.sorvenix.net/forums/"},
    {33085, "FilterDownloads", "https://www.sorvenix.net/downloads/filters/"},
    {33086, "MapshotDownloads", "https://www.sorvenix.net/downloads/mapshots/"},
    {33087, "UpdateDownloads", "https://www.sorvenix.net/downloads/"},
    {33226, "ThemeDownloads", "https://www.sorvenix.net/downloads/themes/"},
    {33032, "SkinDownloads", "https://www.sorvenix.net/downloads/skins/"},
    {33195, "MoreDownloads", "https://www.sorvenix.net/downloads/more/"},
};

}  // namespace

std::string frame_MakerPageUrl(UINT command, CSettingsFramework* settings) {
  for (const CMakerPage& page : kMakerPages) {
    if (page.command != command) continue;
    std::string address = page.address;
    // The default serves twice: address already holds it when there is no store, and the store
    // gets it as the fallback for an id without a value.
    if (settings) settings->GetString("Settings\\Links", page.id, &address, page.address, 0);
    return address;
  }
  return std::string();
}

std::string frame_QuickStartUrl(const std::string& appFolder) {
  std::string folder;
  for (char c : appFolder) {
    if (c == ' ') folder += "%20";
    else folder += c;
  }
  while (!folder.empty() && folder.front() == '/') folder.erase(folder.begin());
  return "file:///" + folder + "/Help/quick-start-guide.html";
}

std::string frame_FiltersFolder(const std::string& appFolder) {
  return path_ToNative(path_Join(appFolder, "Filters")) + "/";
}

// The opener runs in the background of a shell that ends at once, so the
// window thread waits only for that shell; the target travels as "$1",
// never as shell text.
int app_OpenWithDesktop(const std::string& target) {
  if (target.empty()) return -1;
  // argv needs writable char pointers, so each word lives in a local string that outlasts the
  // spawn call. After "-c" and the script, the next word becomes "$0" and the target "$1".
  std::string shell = "sh";
  std::string option = "-c";
  std::string script = "xdg-open \"$1\" >/dev/null 2>&1 </dev/null &";
  std::string name = "sv-open";
  std::string argument = target;
  char* argv[] = {shell.data(), option.data(), script.data(), name.data(), argument.data(), nullptr};
  pid_t child = 0;
  // posix_spawnp returns the error number itself, so any value but 0 is a failure. Passing environ
  // on gives the opener the session's variables.
  if (posix_spawnp(&child, "sh", nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // A signal can interrupt the wait; trying again collects the shell, which would otherwise stay
    // behind as a zombie.
    if (errno != EINTR) return -1;
  }
  // This is the shell's status. A command put in the background counts as 0, so the result says
  // nothing about how the opener itself fared.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}
