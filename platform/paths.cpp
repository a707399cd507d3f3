#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Several names can match without regard to case ("readme" and "README");
// the smallest in byte order wins so the answer does not depend on the order
// in which the file system lists them.
bool FindCaseless(const std::string& folder, const std::string& name, std::string* found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
    if (!any || *found > entry->d_name) *found = entry->d_name;
    any = true;
  }
  closedir(dir);
  return any;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return std::string();
}

std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string();
}

// The command is a constant: nothing from the user or the data reaches the shell.
std::string XdgDocumentsFolder() {
  FILE* pipe = popen("xdg-user-dir DOCUMENTS 2>/dev/null", "r");
  if (!pipe) return std::string();
  char line[4096];
  std::string output;
  if (fgets(line, sizeof(line), pipe)) output = line;
  while (fgets(line, sizeof(line), pipe)) {
  }
  const int status = pclose(pipe);
  if (status != 0) return std::string();
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  // Only an absolute path is an answer; anything else is noise from a broken tool.
  if (output.empty() || output[0] != '/') return std::string();
  return output;
}

}  // namespace

std::string path_ToNative(const std::string& systemPath) {
  std::string slashed = systemPath;
  for (char& c : slashed)
    if (c == '\\') c = '/';

  const std::vector<std::string> parts = SplitComponents(slashed);
  std::string result;
  bool searching = true;  // once a component is missing, nothing below it can exist
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += '/';
    const std::string& part = parts[i];
    if (!searching || part.empty() || part == "." || part == "..") {
      result += part;
      continue;
    }
    if (EntryExists(result + part)) {
      result += part;
      continue;
    }
    std::string found;
    if (FindCaseless(result, part, &found)) {
      result += found;
    } else {
      result += part;
      searching = false;
    }
  }
  return result;
}

std::string path_Join(const std::string& folder, const std::string& relative) {
  if (folder.empty()) return relative;
  size_t folderEnd = folder.size();
  while (folderEnd > 0 && (folder[folderEnd - 1] == '/' || folder[folderEnd - 1] == '\\')) --folderEnd;
  size_t relStart = 0;
  while (relStart < relative.size() && (relative[relStart] == '/' || relative[relStart] == '\\')) ++relStart;
  return folder.substr(0, folderEnd) + "/" + relative.substr(relStart);
}

std::string path_DocumentsFolder() {
  std::string folder = NonEmptyEnv("SV_DOCUMENTS_DIR");
  if (!folder.empty()) return folder;
  folder = XdgDocumentsFolder();
  if (!folder.empty()) return folder;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/Documents";
}

std::string path_ConfigFolder() {
  // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
  const std::string xdg = NonEmptyEnv("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg[0] == '/') return path_Join(xdg, "sorvenix");
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : path_Join(home, ".config/sorvenix");
}

bool path_Exists(const std::string& nativePath) {
  struct stat st {};
  return !nativePath.empty() && stat(nativePath.c_str(), &st) == 0;
}

bool path_IsDirectory(const std::string& nativePath) {
  struct stat st {};
  return !nativePath.empty() && stat(nativePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is
// cleared again, since it means nothing for the regular file that remains.
int path_OpenRegularFile(const std::string& nativePath, bool followLinks) {
  const int fd = open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}
