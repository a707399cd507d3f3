/*
 * Helpers for files, command lines and Base64 text that report failure through their return value,
 * as -1, 0, null or an empty string, or by quietly doing nothing. Paths given by callers are
 * converted to native form before they reach the system calls. No state is kept between calls, so
 * they can be used in any order. Deleting a file is the longest path: it finds the trash folder,
 * reserves a name there with a description of the item, and only then moves the item.
 */
#include "core/fileutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/paths.h"

namespace {

// Size of the buffer that util_CreateTempFile hands out. Folder paths and command lines are read
// up to one character less.
constexpr size_t kPathBuffer = 1024;

std::string nativePath(const char* systemPath) { return path_ToNative(systemPath); }

int openForReading(const char* path) { return path ? path_OpenRegularFile(nativePath(path)) : -1; }

// mkstemp takes the name only when nobody else holds it, so a name that an
// attacker predicted (or another instance took) is never reused.
std::string makeTempFile(const std::string& folder, const char* prefix) {
  std::string pattern = folder;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += prefix ? prefix : "";
  pattern += "XXXXXX";
  // Replaces the six X in place, so pattern then holds the real name. The empty file stays on disk
  // for the caller to use and remove.
  int fd = mkstemp(pattern.data());
  if (fd < 0) return std::string();
  close(fd);
  return pattern;
}

}  // namespace

long long util_GetFileSize(const char* path) {
  int fd = openForReading(path);
  if (fd < 0) return -1;
  struct stat st {};
  long long size = fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
  close(fd);
  return size;
}

int util_GetFileChecksum(const char* path, uint32_t* sum, long long startOffset) {
  if (!path || !sum) return 0;
  *sum = 0;
  int fd = openForReading(path);
  if (fd < 0) return 0;
  if (startOffset > 0 && lseek(fd, static_cast<off_t>(startOffset), SEEK_SET) < 0) {
    close(fd);
    return 1;
  }
  uint32_t total = 0;
  unsigned char piece[4096];
  for (;;) {
    ssize_t n = read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Unsigned, so a large sum wraps modulo 2^32. The bytes 1, 2 and 250 give 253 in whatever
    // order they stand.
    for (ssize_t i = 0; i < n; ++i) total += piece[i];
  }
  close(fd);
  *sum = total;
  return 1;
}

char* util_CreateTempFile(const char* prefix) {
  const char* env = std::getenv("TMPDIR");
  std::string path = makeTempFile(env && *env ? env : "/tmp", prefix);
  if (path.empty()) return nullptr;
  // The caller gets a buffer of fixed size, so a name that does not fit with its terminator is
  // refused and the file just created is removed again.
  if (path.size() >= kPathBuffer) {
    unlink(path.c_str());
    return nullptr;
  }
  // Belongs to the caller, who must release it with free.
  char* buffer = static_cast<char*>(std::calloc(kPathBuffer, 1));
  if (!buffer) {
    unlink(path.c_str());
    return nullptr;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return buffer;
}

std::string util_CreateTempFileIn(const std::string& folder, const char* prefix) {
  // makeTempFile would turn an empty folder into "/", the root.
  if (folder.empty()) return std::string();
  return makeTempFile(path_ToNative(folder), prefix);
}

// The first folder is created from the fourth character on, which passes
// over a drive ("C:\"); a path without a drive, as every native path here,
// starts right after its first character so that the top folder of "/a/b/"
// or of a short relative name is created too.
void util_CreateFolderPath(const char* path) {
  if (!path) return;
  std::string text(path, strnlen(path, kPathBuffer - 1));
  bool hasDrive = text.size() >= 2 && text[1] == ':' &&
                  ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
  for (size_t i = hasDrive ? 3 : 1; i < text.size(); ++i) {
    // A folder is made at each separator, so the last part is created only when a separator
    // follows it: "/a/b/c" creates "/a" and "/a/b". The full path of a file can therefore be
    // passed to prepare its folder.
    if (text[i] != '\\' && text[i] != '/') continue;
    // The result is ignored because the upper folders usually exist already, which makes the call
    // fail harmlessly.
    mkdir(path_ToNative(text.substr(0, i)).c_str(), 0777);
  }
}

namespace {

// Only absolute values count, since a relative one would depend on the current folder. With
// neither variable usable the result is empty and nothing gets deleted.
std::string trashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/Trash";
  return std::string();
}

std::string percentEncode(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes above 127 give two proper hex digits: a blank becomes "%20" and the
  // byte C3 becomes "%C3".
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 std::strchr("/-_.~", c) != nullptr;
    // strchr also finds the terminator of its string, so a zero byte would pass as plain without
    // the second test.
    if (plain && c != 0) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string deletionDate() { return util_LocalTimeText("%Y-%m-%dT%H:%M:%S"); }

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes; the loop goes on from where it stopped.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reserves a name in Trash/info by creating its .trashinfo exclusively, as
// the XDG trash rules ask, so two deletions of equal names never collide.
std::string reserveTrashName(const std::string& trash, const std::string& base, const std::string& info) {
  for (int n = 1; n < 10000; ++n) {
    // For "a.txt" the names tried are "a.txt", "a.txt.2", "a.txt.3" and so on.
    std::string name = n == 1 ? base : base + "." + std::to_string(n);
    std::string infoPath = trash + "/info/" + name + ".trashinfo";
    int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Only a taken name is worth another try; other errors, such as a missing folder, would meet
      // the next name too.
      if (errno == EEXIST) continue;
      return std::string();
    }
    bool ok = writeAll(fd, info);
    close(fd);
    if (ok) return name;
    // A partly written description is removed, which also gives the name back.
    unlink(infoPath.c_str());
    return std::string();
  }
  return std::string();
}

}  // namespace

// Only a move within the user's own trash is done; an item on another file
// system (where rename fails) stays where it is, as the deletion is silent.
void util_DeleteToRecycleBin(const char* path) {
  if (!path || !*path || std::strlen(path) > 260) return;
  std::error_code error;
  std::filesystem::path target = std::filesystem::absolute(path_ToNative(path), error);
  if (error) return;
  target = target.lexically_normal();
  // A trailing slash leaves the file name empty, so "/a/b/" becomes "/a/b" here. The root has no
  // name even then and is turned away below.
  if (!target.has_filename()) target = target.parent_path();
  struct stat st {};
  // lstat looks at a symbolic link itself, so the link is moved and not what it points to.
  if (lstat(target.c_str(), &st) != 0 || target.filename().empty()) return;

  std::string trash = trashFolder();
  if (trash.empty()) return;
  // the trash holds the user's deleted files: private to the user
  std::filesystem::create_directories(std::filesystem::path(trash).parent_path(), error);
  // Results are not looked at: the folders may exist already, and if one could not be made,
  // reserving the name or moving the item fails.
  mkdir(trash.c_str(), 0700);
  mkdir((trash + "/files").c_str(), 0700);
  mkdir((trash + "/info").c_str(), 0700);

  std::string info = "[Trash Info]\nPath=" + percentEncode(target.string()) + "\nDeletionDate=" + deletionDate() + "\n";
  std::string name = reserveTrashName(trash, target.filename().string(), info);
  if (name.empty()) return;
  // Runs after the name is reserved, as rename would replace a file of the same name. If the move
  // fails, the description goes too, or the trash would list an item it does not hold.
  if (rename(target.c_str(), (trash + "/files/" + name).c_str()) != 0)
    unlink((trash + "/info/" + name + ".trashinfo").c_str());
}

int util_GetMyDocumentsFolder(std::string* out) {
  std::string folder = path_DocumentsFolder();
  if (folder.empty()) return 0;
  if (out) *out = folder;
  return 1;
}

namespace {

struct Token {
  size_t offset;
  std::string text;
};

// Blanks inside double quotes do not split; the quotes stay in the token.
std::vector<Token> splitCommandLine(const std::string& line, size_t start) {
  std::vector<Token> tokens;
  size_t i = start;
  while (i < line.size() && tokens.size() < 256) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    size_t begin = i;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      // In -name "My Server" -x the blank between the quotes does not split, which gives three
      // tokens. Offsets count from the start of the whole line, also when the search began further
      // on.
      if (line[i] == '"') quoted = !quoted;
      else if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
    }
    tokens.push_back({begin, line.substr(begin, i - begin)});
  }
  return tokens;
}

bool equalNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folds only A to Z, so the result does not depend on the locale.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

int util_FindSwitch(const char* commandLine, const char* sw, char* output, int outputSize, int* position) {
  if (!commandLine || !sw || !*sw) return 0;
  std::string line(commandLine, strnlen(commandLine, kPathBuffer - 1));
  // Read here as the place to start and written below as the offset of the switch found, so a
  // caller looking for the next one must first move it past that offset.
  size_t start = position && *position > 0 ? static_cast<size_t>(*position) : 0;
  std::vector<Token> tokens = splitCommandLine(line, start);
  int found = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!equalNoCase(tokens[i].text, sw)) continue;
    found = 1;
    if (position) *position = static_cast<int>(tokens[i].offset);
    // A following token that starts with '-' is taken as the next switch, so "-a -b" finds "-a"
    // and leaves output alone. The search ends only once a value is copied; until then a later
    // match moves the position on.
    if (i + 1 < tokens.size() && tokens[i + 1].text[0] != '-' && output && outputSize > 0) {
      // Cut to leave room for the terminator; quotes around the value are copied with it.
      size_t n = std::min(tokens[i + 1].text.size(), static_cast<size_t>(outputSize - 1));
      std::memcpy(output, tokens[i + 1].text.data(), n);
      output[n] = 0;
      break;
    }
  }
  return found;
}

int util_HasSwitch(const char* commandLine, const char* sw) {
  return util_FindSwitch(commandLine, sw, nullptr, 0, nullptr);
}

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

int util_Base64Encode(const BYTE* bytes, int count, char* output, int* size) {
  if (!bytes || count <= 0 || !size) return 0;
  // Asked without a buffer, it only reports a size: 4 bytes give 12, although 8 characters are
  // needed. The second call takes that size as the capacity.
  if (!output) {
    // generous on purpose: callers size their buffers by it
    *size = (count + 2) / 3 * 6;
    return 0;
  }
  int capacity = *size;
  int written = 0;
  auto put = [&](char c) {
    // Characters beyond the capacity are dropped. No terminator is written, so the caller has to
    // go by the returned count.
    if (written < capacity) output[written++] = c;
  };
  for (int i = 0; i < count; i += 3) {
    int left = count - i;
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (left > 2) group |= bytes[i + 2];
    put(kBase64[(group >> 18) & 63]);
    put(kBase64[(group >> 12) & 63]);
    // Missing bytes of the last group show as '=': the two bytes of "Ma" give "TWE=".
    put(left > 1 ? kBase64[(group >> 6) & 63] : '=');
    put(left > 2 ? kBase64[group & 63] : '=');
  }
  return written;
}

int util_Base64Decode(const char* text, BYTE* output, int capacity) {
  if (!text) return 0;
  // An upper bound for the caller's buffer: 8 characters give 8, while they decode to at most 6
  // bytes.
  if (!output || capacity <= 0) return static_cast<int>(std::strlen(text) * 3 / 4 + 2);
  int written = 0;
  auto put = [&](uint32_t b) {
    if (written < capacity) output[written++] = static_cast<BYTE>(b);
  };
  uint32_t group = 0;
  int have = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r' || *p == '\n') continue;
    int v = base64Value(*p);
    // The padding '=' has no value either, so decoding ends there as it does at any other foreign
    // character, and what was read so far is kept.
    if (v < 0) break;
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++have == 4) {
      put(group >> 16);
      put(group >> 8);
      put(group);
      group = 0;
      have = 0;
    }
  }
  // Two characters left over carry 12 bits, whose upper 8 are one byte; three carry 18 bits and
  // give two. For "TWE=" the shifts by 10 and 2 give "M" and "a". A single character holds too few
  // bits and is dropped.
  if (have == 2) {
    put(group >> 4);
  } else if (have == 3) {
    put(group >> 10);
    put(group >> 2);
  }
  return written;
}

std::string util_LocalTimeText(const char* format) {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[64];
  // strftime gives 0 when the text and its terminator exceed the 64 bytes, and the buffer's
  // content is then undefined.
  if (strftime(text, sizeof text, format, &local) == 0) return std::string();
  return text;
}
