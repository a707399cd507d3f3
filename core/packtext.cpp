/*
 * Loads description files and folder listings and takes their text apart. Line reading goes
 * through the bounded file reader and then splits the loaded text in memory. The cutting,
 * stripping, splitting and number functions work on their arguments alone, share no state and can
 * be called in any order.
 */
#include "core/packtext.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/paths.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* SkipBlanks(const char* text) {
  while (*text && IsBlank(*text)) ++text;
  return text;
}

}  // namespace

int pack_ReadFileBounded(const char* path, long long maxBytes, std::string* out) {
  if (!path || !out) return -1;
  const int fd = path_OpenRegularFile(path_ToNative(path));
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    // When fdopen fails the descriptor is still open and has to be closed here; once it succeeds,
    // fclose closes both.
    if (fd >= 0) close(fd);
    return -1;
  }
  out->clear();
  char buffer[65536];
  size_t got = 0;
  bool tooLarge = false;
  // The size is checked after each append, so a file that grows while being read is stopped too,
  // at most one buffer past the limit.
  while (!tooLarge && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    out->append(buffer, got);
    tooLarge = static_cast<long long>(out->size()) > maxBytes;
  }
  // fread returns 0 both at the end and on an error, and only ferror, asked before fclose, tells
  // them apart.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return tooLarge || failed ? -1 : 0;
}

int pack_ReadLines(const char* path, std::vector<std::string>* lines) {
  std::string text;
  if (!lines || pack_ReadFileBounded(path, PACK_TEXT_MAX_BYTES, &text) != 0) return -1;
  lines->clear();
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without LF still counts: "a\nb" gives two lines, "a\n" gives one, and an empty
    // file none.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > PACK_LINE_MAX) line.resize(PACK_LINE_MAX);
    lines->push_back(line);
    start = end + 1;
  }
  return 0;
}

std::string pack_Cut(const std::string& text, size_t capacity) {
  if (capacity == 0) return std::string();
  return text.size() < capacity ? text : text.substr(0, capacity - 1);
}

std::string pack_Strip(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::vector<std::string> pack_SplitTabs(const std::string& line, size_t count) {
  std::vector<std::string> fields;
  // With count 2, "a\tb\tc" gives "a" and "b"; "a\t" gives "a" and an empty field.
  for (size_t start = 0; fields.size() < count;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

float pack_ReadVersion(const char* text) {
  if (!text) return 0.0f;
  const char* start = SkipBlanks(text);
  // from_chars accepts neither leading blanks nor a plus sign, so both are skipped first.
  if (*start == '+') ++start;
  float value = 0.0f;
  const auto result = std::from_chars(start, start + std::strlen(start), value);
  return result.ec == std::errc() ? value : 0.0f;
}

unsigned pack_ReadUnsigned(const char* text) {
  if (!text) return 0;
  const char* start = SkipBlanks(text);
  if (*start == '+') ++start;
  unsigned value = 0;
  const auto result = std::from_chars(start, start + std::strlen(start), value);
  return result.ec == std::errc() ? value : 0;
}

std::vector<std::string> pack_ListFolder(const std::string& nativeFolder, const char* pattern) {
  std::vector<std::string> names;
  DIR* dir = pattern ? opendir(nativeFolder.c_str()) : nullptr;
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    if (fnmatch(pattern, entry->d_name, FNM_CASEFOLD) != 0) continue;
    struct stat info;
    // stat follows links, so a link to a folder and a link without a target are left out as well.
    if (stat((nativeFolder + "/" + entry->d_name).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int order = strcasecmp(a.c_str(), b.c_str());
    // Names equal but for case fall back to byte order; otherwise their order would depend on how
    // readdir returned them.
    return order != 0 ? order < 0 : a < b;
  });
  return names;
}
