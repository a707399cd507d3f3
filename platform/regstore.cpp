#include "platform/regstore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "platform/filewriter.h"
#include "platform/paths.h"

// Hive file format (text, one record a line, every field percent-escaped so
// that any byte of a name or a value survives a round trip):
//
//   SVREG 1
//   K :<key path>
//   V :<value name> <type> :<data>
//   END
//
// A value belongs to the K line above it.  The END line tells a complete file
// from a cut-off one; a file without it is not parsed and never overwritten.

namespace {

constexpr const char* kHeader = "SVREG 1";
constexpr const char* kTrailer = "END";
// A hive larger than this is not ours: refuse it rather than read it all.
constexpr off_t kMaxHiveBytes = 64 * 1024 * 1024;

struct Key {
  std::string name;  // the full path as first written
  std::vector<std::pair<std::string, RegValue>> values;
};

// Keys by their lower-cased path; every key above a key is present too.
using Hive = std::map<std::string, Key>;

// Serialises the threads of this process; the flock serialises processes.
std::shared_mutex g_storeLock;

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Windows has no empty key names: doubled, leading and trailing backslashes
// add nothing, so "Software\\App\\\\Misc" and "Software\\App\\Misc" are one key.
std::string NormalizeKeyPath(const std::string& keyPath) {
  std::string out;
  size_t start = 0;
  while (start <= keyPath.size()) {
    size_t end = keyPath.find('\\', start);
    if (end == std::string::npos) end = keyPath.size();
    if (end > start) {
      if (!out.empty()) out += '\\';
      out.append(keyPath, start, end - start);
    }
    start = end + 1;
  }
  return out;
}

const char* HiveFileBase(RegHive hive) {
  switch (hive) {
    case HKEY_CURRENT_USER: return "current_user";
    case HKEY_LOCAL_MACHINE: return "local_machine";
    case HKEY_CLASSES_ROOT: return "classes_root";
  }
  return nullptr;
}

std::string StoreFolder() {
  const char* overrideDir = std::getenv("SV_REGISTRY_DIR");
  if (overrideDir && *overrideDir) return overrideDir;
  const std::string config = path_ConfigFolder();
  return config.empty() ? std::string() : config + "/registry";
}

bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return path_IsDirectory(folder);
}

// ---- encoding ----

void AppendEscaped(std::string* out, const BYTE* data, size_t length) {
  static const char kHex[] = "0123456789ABCDEF";
  out->push_back(':');
  for (size_t i = 0; i < length; ++i) {
    const BYTE b = data[i];
    if (b > 0x20 && b < 0x7F && b != '%') {
      out->push_back(static_cast<char>(b));
    } else {
      out->push_back('%');
      out->push_back(kHex[b >> 4]);
      out->push_back(kHex[b & 0x0F]);
    }
  }
}

void AppendEscaped(std::string* out, const std::string& text) {
  AppendEscaped(out, reinterpret_cast<const BYTE*>(text.data()), text.size());
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& field, std::vector<BYTE>* out) {
  out->clear();
  if (field.empty() || field[0] != ':') return false;
  for (size_t i = 1; i < field.size(); ++i) {
    const BYTE b = static_cast<BYTE>(field[i]);
    if (b == '%') {
      if (i + 2 >= field.size()) return false;
      const int hi = HexDigit(field[i + 1]);
      const int lo = HexDigit(field[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out->push_back(static_cast<BYTE>(hi * 16 + lo));
      i += 2;
    } else if (b > 0x20 && b < 0x7F) {
      out->push_back(b);
    } else {
      return false;
    }
  }
  return true;
}

bool UnescapeText(const std::string& field, std::string* out) {
  std::vector<BYTE> bytes;
  if (!Unescape(field, &bytes)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

bool ParseType(const std::string& field, DWORD* type) {
  if (field.empty() || field.size() > 10) return false;
  uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  *type = static_cast<DWORD>(value);
  return true;
}

std::string Serialize(const Hive& hive) {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& [lower, key] : hive) {
    out += "K ";
    AppendEscaped(&out, key.name);
    out += '\n';
    for (const auto& [name, value] : key.values) {
      out += "V ";
      AppendEscaped(&out, name);
      out += ' ' + std::to_string(value.type) + ' ';
      AppendEscaped(&out, value.data.data(), value.data.size());
      out += '\n';
    }
  }
  out += std::string(kTrailer) + "\n";
  return out;
}

Key& EnsureKey(Hive& hive, const std::string& keyPath);

bool Parse(const std::string& text, Hive* hive) {
  hive->clear();
  if (text.empty()) return true;  // a hive that was never written
  Key* current = nullptr;
  bool header = false, trailer = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;  // every line ends with a newline
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (trailer) return false;
    if (!header) {
      if (line != kHeader) return false;
      header = true;
      continue;
    }
    if (line == kTrailer) {
      trailer = true;
      continue;
    }
    const std::vector<std::string> fields = SplitFields(line);
    if (fields[0] == "K" && fields.size() == 2) {
      std::string name;
      if (!UnescapeText(fields[1], &name)) return false;
      current = &EnsureKey(*hive, NormalizeKeyPath(name));
    } else if (fields[0] == "V" && fields.size() == 4 && current) {
      std::string name;
      RegValue value;
      if (!UnescapeText(fields[1], &name) || !ParseType(fields[2], &value.type) ||
          !Unescape(fields[3], &value.data))
        return false;
      current->values.emplace_back(std::move(name), std::move(value));
    } else {
      return false;
    }
  }
  return header && trailer;
}

// ---- hive access ----

Key* FindKey(Hive& hive, const std::string& keyPath) {
  auto it = hive.find(Lower(keyPath));
  return it == hive.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, RegValue>>::iterator FindValue(Key& key, const std::string& name) {
  const std::string lower = Lower(name);
  for (auto it = key.values.begin(); it != key.values.end(); ++it)
    if (Lower(it->first) == lower) return it;
  return key.values.end();
}

// Creates the key and every key above it; a key that exists keeps the case
// it was first written with, and new keys below it take that case too.
Key& EnsureKey(Hive& hive, const std::string& keyPath) {
  Key* key = &hive[std::string()];
  if (keyPath.empty()) return *key;
  size_t pos = 0;
  std::string written;
  while (true) {
    const size_t sep = keyPath.find('\\', pos);
    const std::string component = keyPath.substr(pos, sep == std::string::npos ? std::string::npos : sep - pos);
    const std::string prefix = keyPath.substr(0, sep);
    Key& k = hive[Lower(prefix)];
    if (k.name.empty()) k.name = written.empty() ? component : written + "\\" + component;
    written = k.name;
    key = &k;
    if (sep == std::string::npos) break;
    pos = sep + 1;
  }
  return *key;
}

enum class LoadResult { Ok, Missing, Failed };

LoadResult ReadHiveFile(const std::string& file, Hive* hive) {
  hive->clear();
  const int fd = path_OpenRegularFile(file);
  if (fd < 0) return errno == ENOENT ? LoadResult::Missing : LoadResult::Failed;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size > kMaxHiveBytes) {
    close(fd);
    return LoadResult::Failed;
  }
  std::string text;
  text.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got != text.size()) return LoadResult::Failed;
  return Parse(text, hive) ? LoadResult::Ok : LoadResult::Failed;
}

// Hives hold what the programs keep of the user's accounts: for the user alone.
bool WriteHiveFile(const std::string& file, const Hive& hive) {
  return filewriter_Replace(file, Serialize(hive), 0600) == 0;
}

class FileLock {
 public:
  FileLock(const std::string& path, int operation, bool create) {
    // flock works on a descriptor opened for reading, so a reader needs no write access.
    // O_NONBLOCK: a FIFO in the lock file's place must not block the open.
    m_fd = open(path.c_str(), O_CLOEXEC | O_NONBLOCK | (create ? O_RDWR | O_CREAT : O_RDONLY), 0600);
    if (m_fd < 0) return;
    int rc;
    do {
      rc = flock(m_fd, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~FileLock() {
    if (m_fd >= 0) close(m_fd);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

struct HivePaths {
  std::string folder, file, lock;
};

bool GetHivePaths(RegHive hive, HivePaths* paths) {
  const char* base = HiveFileBase(hive);
  paths->folder = StoreFolder();
  if (!base || paths->folder.empty()) return false;
  paths->file = paths->folder + "/" + base + ".hive";
  paths->lock = paths->folder + "/" + base + ".lock";
  return true;
}

// A hive that cannot be read or parsed reads as empty.
Hive LoadForReading(RegHive hive) {
  Hive loaded;
  HivePaths paths;
  if (!GetHivePaths(hive, &paths)) return loaded;
  std::shared_lock inProcess(g_storeLock);
  // Writers rename whole files into place, so even without the lock (a folder
  // we may not write to) a reader sees one complete version.
  FileLock lock(paths.lock, LOCK_SH, false);
  if (ReadHiveFile(paths.file, &loaded) != LoadResult::Ok) loaded.clear();
  return loaded;
}

// Runs change on the current hive under both locks; change returns false when
// it changed nothing, and then nothing is written.
bool Modify(RegHive hive, const std::function<bool(Hive&)>& change) {
  HivePaths paths;
  if (!GetHivePaths(hive, &paths)) return false;
  std::unique_lock inProcess(g_storeLock);
  if (!MakeFolders(paths.folder)) return false;
  FileLock lock(paths.lock, LOCK_EX, true);
  if (!lock.Held()) return false;
  Hive current;
  // Never replace a file we could not understand: that would lose its data.
  if (ReadHiveFile(paths.file, &current) == LoadResult::Failed) return false;
  if (!change(current)) return true;
  return WriteHiveFile(paths.file, current);
}

// ---- the deletion of values that are not there ----
//
// The settings store deletes the legacy copy of every value it reads, the
// list's painting among its readers, and nearly always there is none.  That
// answer comes from the hive as last parsed while its file is still the one
// parsed: writers rename a new file over the old, so the same inode, size
// and times mean the same content.  No lock, folder or parse is needed then.

struct ParsedHive {
  struct stat identity {};
  Hive hive;
};

std::mutex g_parsedLock;
std::map<std::string, ParsedHive> g_parsed;  // by hive file
constexpr size_t kParsedFilesKept = 8;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// True only when the hive surely holds no such value (no file, or a parsed
// file without it); false sends the caller the authoritative way.
bool SurelyAbsent(RegHive hive, const std::string& keyPath, const std::string& name) {
  HivePaths paths;
  if (!GetHivePaths(hive, &paths)) return false;
  // Taken before the read: a file replaced in between leaves newer content
  // under the older identity, which the next look replaces.
  struct stat now {};
  if (stat(paths.file.c_str(), &now) != 0) return errno == ENOENT;
  std::lock_guard<std::mutex> guard(g_parsedLock);
  auto found = g_parsed.find(paths.file);
  if (found == g_parsed.end() || !SameFile(found->second.identity, now)) {
    if (found != g_parsed.end()) g_parsed.erase(found);
    ParsedHive parsed;
    if (ReadHiveFile(paths.file, &parsed.hive) != LoadResult::Ok) return false;
    parsed.identity = now;
    if (g_parsed.size() >= kParsedFilesKept) g_parsed.clear();
    found = g_parsed.emplace(paths.file, std::move(parsed)).first;
  }
  Key* key = FindKey(found->second.hive, keyPath);
  return !key || FindValue(*key, name) == key->values.end();
}

}  // namespace

bool regstore_KeyExists(RegHive hive, const std::string& keyPath) {
  const std::string path = NormalizeKeyPath(keyPath);
  if (path.empty()) return true;
  Hive loaded = LoadForReading(hive);
  return FindKey(loaded, path) != nullptr;
}

bool regstore_CreateKey(RegHive hive, const std::string& keyPath) {
  const std::string path = NormalizeKeyPath(keyPath);
  if (path.empty()) return HiveFileBase(hive) != nullptr;
  return Modify(hive, [&](Hive& h) {
    if (FindKey(h, path)) return false;
    EnsureKey(h, path);
    return true;
  });
}

bool regstore_ReadValue(RegHive hive, const std::string& keyPath, const std::string& name, RegValue* out) {
  if (!out) return false;
  Hive loaded = LoadForReading(hive);
  Key* key = FindKey(loaded, NormalizeKeyPath(keyPath));
  if (!key) return false;
  auto it = FindValue(*key, name);
  if (it == key->values.end()) return false;
  *out = it->second;
  return true;
}

bool regstore_WriteValue(RegHive hive, const std::string& keyPath, const std::string& name, const RegValue& value) {
  const std::string path = NormalizeKeyPath(keyPath);
  return Modify(hive, [&](Hive& h) {
    Key& key = EnsureKey(h, path);
    auto it = FindValue(key, name);
    if (it == key.values.end())
      key.values.emplace_back(name, value);
    else
      it->second = value;
    return true;
  });
}

bool regstore_DeleteValue(RegHive hive, const std::string& keyPath, const std::string& name) {
  const std::string path = NormalizeKeyPath(keyPath);
  if (SurelyAbsent(hive, path, name)) return true;
  return Modify(hive, [&](Hive& h) {
    Key* key = FindKey(h, path);
    if (!key) return false;
    auto it = FindValue(*key, name);
    if (it == key->values.end()) return false;
    key->values.erase(it);
    return true;
  });
}

bool regstore_DeleteKey(RegHive hive, const std::string& keyPath) {
  const std::string path = NormalizeKeyPath(keyPath);
  if (path.empty()) return false;  // the hive itself cannot be deleted
  const std::string lower = Lower(path);
  return Modify(hive, [&](Hive& h) {
    bool changed = false;
    for (auto it = h.begin(); it != h.end();) {
      const bool below = it->first.size() > lower.size() && it->first.compare(0, lower.size(), lower) == 0 &&
                         it->first[lower.size()] == '\\';
      if (it->first == lower || below) {
        it = h.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
    return changed;
  });
}

std::vector<std::string> regstore_EnumSubkeys(RegHive hive, const std::string& keyPath) {
  std::vector<std::string> names;
  const std::string path = NormalizeKeyPath(keyPath);
  const std::string prefix = path.empty() ? std::string() : Lower(path) + "\\";
  Hive loaded = LoadForReading(hive);
  for (const auto& [lower, key] : loaded) {
    if (lower.compare(0, prefix.size(), prefix) != 0 || lower.size() == prefix.size()) continue;
    if (lower.find('\\', prefix.size()) != std::string::npos) continue;
    names.push_back(key.name.substr(prefix.size()));
  }
  return names;
}

std::vector<std::string> regstore_EnumValueNames(RegHive hive, const std::string& keyPath) {
  std::vector<std::string> names;
  Hive loaded = LoadForReading(hive);
  if (Key* key = FindKey(loaded, NormalizeKeyPath(keyPath)))
    for (const auto& value : key->values) names.push_back(value.first);
  return names;
}
