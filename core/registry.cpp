/*
 * Reads and writes program settings in the registry, converting stored bytes to text, numbers or
 * raw data. Key paths are built from the current program name at each call, except for the
 * machine-wide read, which takes a full path. A read goes through one raw fetch and, for short
 * text, a size limit before conversion, so a missing or unusable value ends in the caller's
 * default, an empty result or zero. Nothing is cached between calls.
 */
#include "core/registry.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/regstore.h"

std::string g_regAppName = "Sorvenix";

namespace {

// Older versions read strings into a 256-byte buffer; a value that does not
// fit with room to spare counted as missing, and callers rely on that.
constexpr size_t kStringBufferBytes = 256;

// The first character is read at once, so subkey must not be null; callers test it beforehand.
// With a program name of App, both Servers and \Servers give Software\App\Servers.
std::string ReadKeyPath(const char* subkey) {
  std::string path = "Software\\" + g_regAppName;
  if (subkey[0] != '\\') path += '\\';
  return path + subkey;
}

std::string CreateKeyPath(const char* subkey) {
  std::string path = "Software\\" + g_regAppName;
  // Null or empty is accepted here, unlike in ReadKeyPath, and means the program's own key with no
  // trailing backslash.
  if (!subkey || !*subkey) return path;
  if (subkey[0] != '\\' && (g_regAppName.empty() || g_regAppName.back() != '\\')) path += '\\';
  return path + subkey;
}

bool ReadRaw(RegHive hive, const std::string& keyPath, const char* valueName, RegValue* value) {
  return valueName && regstore_ReadValue(hive, keyPath, valueName, value);
}

// The text ends at the first zero byte, so a value stored without its
// terminating zero reads the same as one stored with it.
std::string TextOf(const RegValue& value) {
  if (value.data.empty()) return std::string();
  const BYTE* data = value.data.data();
  const void* zero = std::memchr(data, 0, value.data.size());
  const size_t length = zero ? static_cast<size_t>(static_cast<const BYTE*>(zero) - data) : value.data.size();
  return std::string(reinterpret_cast<const char*>(data), length);
}

bool ReadBufferedString(RegHive hive, const std::string& keyPath, const char* valueName, std::string* text) {
  RegValue value;
  // The limit counts stored bytes, terminator included: 254 characters and a zero make 255 bytes
  // and pass, 255 characters and a zero make 256 and fail. On failure *text is left alone.
  if (!ReadRaw(hive, keyPath, valueName, &value) || value.data.size() >= kStringBufferBytes) return false;
  *text = TextOf(value);
  return true;
}

char* CopyText(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// "%d" semantics without its undefined behaviour on overflow: leading blanks,
// an optional sign, then at least one digit; a number outside int does not parse.
bool ParseDecimal(const std::string& text, int* result) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps a long run of digits from overflowing value. One past INT_MAX is let
    // through because -2147483648 needs it; a positive 2147483648 is refused by the range check
    // below.
    if (value > static_cast<long long>(INT_MAX) + 1) return false;
  }
  // Whatever follows the digits is ignored, so "12abc" gives 12, while "abc" or a lone "-" fails
  // here.
  if (digits == 0) return false;
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return false;
  *result = static_cast<int>(value);
  return true;
}

}  // namespace

void reg_SetAppName(const char* name) {
  if (name) g_regAppName = name;
}

// The default goes into *out before the key is tried, so the caller has usable text even when the
// result is 0.
int reg_ReadMachineString(const char* keyPath, const char* valueName, const char* defaultText, std::string* out) {
  if (!out) return 0;
  *out = defaultText ? defaultText : "";
  if (!keyPath) return 0;
  std::string text;
  if (!ReadBufferedString(HKEY_LOCAL_MACHINE, keyPath, valueName, &text)) return 0;
  *out = text;
  return 1;
}

// A stored empty string counts as found: it comes back as an allocated empty string, not as the
// default.
char* reg_ReadString(const char* subkey, const char* valueName, const char* defaultText) {
  std::string text;
  if (subkey && ReadBufferedString(HKEY_CURRENT_USER, ReadKeyPath(subkey), valueName, &text)) return CopyText(text);
  return defaultText ? CopyText(defaultText) : nullptr;
}

// Skips ReadBufferedString and so its size limit. On failure *out is left empty, with no default
// to fall back on.
int reg_ReadLongString(const char* subkey, const char* valueName, std::string* out) {
  if (!out) return 0;
  out->clear();
  RegValue value;
  if (!subkey || !ReadRaw(HKEY_CURRENT_USER, ReadKeyPath(subkey), valueName, &value)) return 0;
  *out = TextOf(value);
  return 1;
}

int reg_ReadIntString(const char* subkey, const char* valueName, int defaultValue) {
  std::string text;
  if (!subkey || !ReadBufferedString(HKEY_CURRENT_USER, ReadKeyPath(subkey), valueName, &text)) return defaultValue;
  int parsed = defaultValue;
  return ParseDecimal(text, &parsed) ? parsed : defaultValue;
}

int reg_ReadDword(const char* subkey, const char* valueName, int defaultValue) {
  RegValue value;
  if (!subkey || !ReadRaw(HKEY_CURRENT_USER, ReadKeyPath(subkey), valueName, &value)) return defaultValue;
  // A value shorter than a DWORD holds no number.
  if (value.data.size() < 4) return defaultValue;
  const BYTE* b = value.data.data();
  // The lowest byte comes first: 01 02 00 00 gives 1 + 2 * 256 = 513, and four FF bytes give -1.
  // Bytes past the fourth are ignored.
  const uint32_t number = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                          static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  return static_cast<int>(number);
}

int reg_ReadBinary(const char* subkey, const char* valueName, BYTE* buffer, int bufferSize) {
  if (!subkey || !buffer || bufferSize <= 0) return 0;
  RegValue value;
  if (!ReadRaw(HKEY_CURRENT_USER, ReadKeyPath(subkey), valueName, &value)) return 0;
  // All or nothing: a value larger than the buffer is refused, not cut, and the buffer stays
  // untouched.
  if (value.data.empty() || value.data.size() > static_cast<size_t>(bufferSize)) return 0;
  std::memcpy(buffer, value.data.data(), value.data.size());
  return static_cast<int>(value.data.size());
}

void reg_CreateKey(const char* subkey) { regstore_CreateKey(HKEY_CURRENT_USER, CreateKeyPath(subkey)); }

void reg_DeleteValue(const char* subkey, const char* valueName, int create) {
  // Runs before the null checks, so the key is created even when there is no value name to delete.
  if (create) reg_CreateKey(subkey);
  if (!subkey || !valueName) return;
  regstore_DeleteValue(HKEY_CURRENT_USER, ReadKeyPath(subkey), valueName);
}

void reg_WriteString(const char* subkey, const char* valueName, const char* text) {
  if (!valueName) return;
  RegValue value;
  value.type = REG_SZ;
  // Null text is stored as an empty string, a single zero byte. Text of 255 characters or more can
  // be written, but then needs reg_ReadLongString to be read back.
  if (text) value.data.assign(text, text + std::strlen(text));
  value.data.push_back(0);
  regstore_WriteValue(HKEY_CURRENT_USER, CreateKeyPath(subkey), valueName, value);
}
