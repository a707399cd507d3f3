#include "shell/settingsfile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "core/fileutil.h"
#include "core/xml.h"
#include "platform/filewriter.h"
#include "platform/paths.h"

namespace {

constexpr const char* kSettingsFile = "Settings.xml";
constexpr const char* kSettingsBackup = "Settings.backup";
// A settings file is read whole; anything this large is not ours.
constexpr off_t kMaxSettingsFileSize = 256 * 1024 * 1024;
// mkstemp's six characters.
constexpr size_t kTempSuffix = 6;

std::string InFolder(const std::string& folder, const char* name) { return path_ToNative(path_Join(folder, name)); }

bool ReadWhole(const std::string& path, std::string* bytes) {
  const int fd = path_OpenRegularFile(path, false);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && st.st_size <= kMaxSettingsFileSize;
  bytes->clear();
  char piece[65536];
  while (ok) {
    const ssize_t n = read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes->append(piece, static_cast<size_t>(n));
    ok = bytes->size() <= static_cast<size_t>(kMaxSettingsFileSize);
  }
  close(fd);
  return ok;
}

// Settings files hold encoded passwords: copies are private to the user and
// replace the target in one step, so a crash never leaves half a file.  A
// followed link's target is replaced in its own folder.
bool CopySettingsFile(const std::string& from, const std::string& to) {
  std::string bytes;
  return ReadWhole(from, &bytes) && filewriter_Replace(to, bytes, 0600) == 0;
}

bool HasTempSuffix(const std::string& name, size_t at) {
  if (name.size() != at + kTempSuffix) return false;
  for (size_t i = at; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool EndsWith(const std::string& text, const char* tail) {
  const size_t length = std::strlen(tail);
  return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// The names our writers give their temporary files in the settings folder:
// "SETT" and ".Settings." with mkstemp's six characters (older saves and
// backup copies), and ".<file>.<six>" for the XML files and the backup.
bool IsOurTempName(const std::string& name) {
  if (name.compare(0, 4, "SETT") == 0 && HasTempSuffix(name, 4)) return true;
  if (name.compare(0, 10, ".Settings.") == 0 && HasTempSuffix(name, 10)) return true;
  if (name.size() <= kTempSuffix + 2 || name[0] != '.' || name[name.size() - kTempSuffix - 1] != '.') return false;
  const std::string file = name.substr(1, name.size() - kTempSuffix - 2);
  return HasTempSuffix(name, name.size() - kTempSuffix) && (EndsWith(file, ".xml") || EndsWith(file, ".backup"));
}

void RemoveStaleTempFiles(const std::string& folder) {
  filewriter_RemoveLeftovers(folder, [](const char* name) { return IsOurTempName(name); });
}

enum class EntryKind { kMissing, kRegular, kUnusable };

struct Entry {
  EntryKind kind = EntryKind::kMissing;
  std::string path;    // the file to read and write: the entry, or a followed link's target
  const char* reason = "";
};

// What stands at the path, without opening it.
Entry Inspect(const std::string& path) {
  Entry entry;
  entry.path = path;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      entry.kind = EntryKind::kUnusable;
      entry.reason = "it cannot be examined";
    }
    return entry;
  }
  if (S_ISREG(st.st_mode)) {
    entry.kind = EntryKind::kRegular;
    return entry;
  }
  entry.kind = EntryKind::kUnusable;
  entry.reason = "it is not a regular file";
  if (!S_ISLNK(st.st_mode)) return entry;
  entry.reason = "it is a link to something other than a regular file of yours";
  char target[PATH_MAX];
  if (!realpath(path.c_str(), target) || stat(target, &st) != 0) return entry;
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return entry;
  entry.kind = EntryKind::kRegular;
  entry.path = target;
  return entry;
}


// Renames the entry (whatever it is, unopened) to a name that did not exist;
// the name, or empty when it could not be moved.
std::string MoveAside(const std::string& path) {
  const std::string base = path + ".damaged-" + util_LocalTimeText("%Y%m%d-%H%M%S");
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    // File systems without the flag: a hard link never replaces a name either.
    if (errno != EINVAL || link(path.c_str(), aside.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return std::string();
    }
    unlink(path.c_str());
    return aside;
  }
  return std::string();
}

std::string Problem(const std::string& settings, const char* reason, const std::string& aside) {
  const std::string text = "The settings file " + settings + " could not be read: " + reason + ".";
  return text + (aside.empty() ? " It could not be moved aside." : " It was kept as " + aside + ".");
}

}  // namespace

int app_IsSettingsFileSound(const std::string& path) {
  std::string bytes;
  if (!ReadWhole(path, &bytes) || bytes.empty()) return 0;
  // The reader forgives a missing end, so a file cut short by a crash
  // would pass it: the root element must be closed as the store writes it.
  size_t end = bytes.size();
  while (end > 0 && (std::isspace(static_cast<unsigned char>(bytes[end - 1])) || bytes[end - 1] == '\0')) --end;
  const std::string closing = "</sorvenix-data>";
  if (end < closing.size() || strncasecmp(bytes.c_str() + end - closing.size(), closing.c_str(), closing.size()) != 0)
    return 0;
  std::unique_ptr<CXmlDocument> document(xml_LoadFile(path.c_str(), 0));
  return document && xml_FindTopNode(document.get(), "sorvenix-data") ? 1 : 0;
}

CSettingsFileCheck app_PrepareSettingsFile(const std::string& configFolder) {
  RemoveStaleTempFiles(path_ToNative(configFolder));
  const std::string settings = InFolder(configFolder, kSettingsFile);
  const std::string backup = InFolder(configFolder, kSettingsBackup);
  Entry entry = Inspect(settings);
  CSettingsFileCheck check;
  check.path = entry.path;
  std::string aside;
  if (entry.kind == EntryKind::kUnusable) {
    // The entry itself goes (a link, not its target); the store then writes
    // a plain file in its place.
    check.path = settings;
    aside = MoveAside(settings);
    check.message = Problem(settings, entry.reason, aside);
  } else if (entry.kind == EntryKind::kRegular && !app_IsSettingsFileSound(entry.path)) {
    aside = MoveAside(entry.path);
    check.message = Problem(entry.path, "it is damaged or incomplete", aside);
  }
  if (!check.message.empty() && aside.empty()) {
    // Whatever is there stays as it is: nothing is restored or saved over it.
    check.path.clear();
    check.message += " The default settings are used and not saved.";
    return check;
  }
  // A damaged Settings.xml never replaces a good backup; the backup replaces
  // it instead, so the saver never writes defaults over both.
  if (check.message.empty() && entry.kind == EntryKind::kRegular) {
    CopySettingsFile(check.path, backup);
    return check;
  }
  const bool restored = app_IsSettingsFileSound(backup) && CopySettingsFile(backup, check.path);
  if (!check.message.empty())
    check.message += restored ? " The settings were taken from " + backup + "." : " The default settings are used.";
  return check;
}
