/*
 * Maps a resource kind and id to a relative path in a table, and puts a root folder before it to
 * give a file path. One mutex guards both the table and the root; res_Path takes it twice in turn
 * through its two helpers, so it must not hold the lock itself.
 */
#include "platform/resources.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;
std::map<std::pair<ResourceKind, int>, std::string> g_table = {
    {{ResourceKind::kCursor, IDC_NODROP}, "cursors/nodrop.png"},
};
std::string g_root;

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return ".";
  // readlink writes no ending zero, so the string is built from the returned length.
  std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

void res_Register(ResourceKind kind, int id, const char* relativePath) {
  std::lock_guard lock(g_lock);
  if (!relativePath) {
    g_table.erase({kind, id});
    return;
  }
  g_table[{kind, id}] = relativePath;
}

std::string res_RelativePath(ResourceKind kind, int id) {
  std::lock_guard lock(g_lock);
  auto it = g_table.find({kind, id});
  return it == g_table.end() ? std::string() : it->second;
}

void res_SetRoot(const std::string& folder) {
  std::lock_guard lock(g_lock);
  g_root = folder;
}

std::string res_Root() {
  {
    std::lock_guard lock(g_lock);
    if (!g_root.empty()) return g_root;
  }
  const char* env = std::getenv("SV_RESOURCE_DIR");
  if (env && *env) return env;
  // With the program at /opt/app/viewer this gives /opt/app/resources.
  return ProgramFolder() + "/resources";
}

std::string res_Path(ResourceKind kind, int id) {
  const std::string relative = res_RelativePath(kind, id);
  if (relative.empty()) return {};
  return res_Root() + "/" + relative;
}
