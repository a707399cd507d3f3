/*
 * Decodes length-prefixed strings out of binary buffers and supplies the checks, comparisons,
 * searches and in-place edits that work on plain byte text. The prefixed reader runs a cursor over
 * the input and fills a bounded output, then reports both how far it moved and how much it stored.
 * The remaining functions keep no state between calls; they share small ASCII-only helpers, so
 * bytes from 128 up pass through case changes untouched. Null pointers are answered with a neutral
 * result such as 0 or -1.
 */
#include "core/strutil.h"

#include <cstring>
#include <strings.h>

namespace {

// Plain range tests instead of toupper and tolower keep the result independent of the locale.
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The bytes of one prefixed string as the reply lays them out.  Every step
// checks `pos` against `end`, so a prefix that promises more than arrived
// never makes us read past what the caller gave.
struct PrefixedReader {
  const BYTE* input;
  // Also the result: once reading ends, it is the number of input bytes the string took.
  int pos;
  int end;
  char* out;
  int capacity;  // characters that fit, terminator excluded
  int stored;

  bool more() const { return pos < end; }
  void store(BYTE c) {
    // Characters beyond the capacity are dropped while the cursor still advances, so a small
    // output buffer shortens the text but not the reported byte count.
    if (stored < capacity) out[stored++] = static_cast<char>(c);
  }
  // Copies up to `count` characters of `width` bytes; only the first byte of
  // a wide character is kept (the replies carry Latin-1 in UTF-16LE).
  void copy(int count, int width) {
    for (int i = 0; i < count && more(); ++i) {
      store(input[pos]);
      pos += width;
      // A wide character cut off after its first byte would carry the cursor one past the end;
      // clamping keeps the returned count within the available bytes.
      if (pos > end) pos = end;
    }
  }
};

// The top bit selects two-byte characters and the low seven bits give the count: 0x85 means 5
// characters in 10 bytes, 0x05 means 5 in 5.
void prefixWidth(BYTE prefix, int* count, int* width) {
  if (prefix & 0x80) {
    *count = prefix & 0x7F;
    *width = 2;
  } else {
    *count = prefix;
    *width = 1;
  }
}

void readEncoding3(PrefixedReader& r) {
  int count, width;
  prefixWidth(r.input[r.pos++], &count, &width);
  if (r.more() && r.input[r.pos] < 8) {
    // The skip length includes its own byte and is not taken off the character count. With 3 at
    // position 1 the cursor goes to 4. A 0 moves nothing here and is then consumed by the control
    // byte test below.
    r.pos += r.input[r.pos];
    if (r.pos > r.end) r.pos = r.end;
  }
  if (r.more() && r.input[r.pos] < 32) {
    ++r.pos;
    if (count > 0) --count;
  }
  r.copy(count, width);
}

}  // namespace

int str_ReadPrefixedString(int encoding, const BYTE* input, int available, char* out, int* outSize) {
  if (!input || available <= 0 || !out || !outSize || *outSize <= 0) return -1;
  // An unknown encoding leaves the output and its size untouched, unlike a truncated encoding 5,
  // which empties both.
  if (encoding < 0 || encoding > 5) return 0;
  // One byte is held back for the terminator, so an output size of 1 gives capacity 0 and an empty
  // string.
  PrefixedReader r{input, 0, available, out, *outSize - 1, 0};
  int count, width;
  switch (encoding) {
    case 0:
      r.copy(input[r.pos++], 1);
      break;
    case 1:
      prefixWidth(input[r.pos++], &count, &width);
      r.copy(count, width);
      break;
    case 2:
      // The bytes 5, 2, "Test" give count 4 after the control byte, store "Test" and return 6.
      count = input[r.pos++];
      // a leading control byte is one of the counted characters, not text
      if (count > 0 && r.more() && input[r.pos] < 32) {
        ++r.pos;
        --count;
      }
      r.copy(count, 1);
      break;
    case 3:
      readEncoding3(r);
      break;
    case 4:
      // the length counts a terminator that the reply does not carry
      count = input[r.pos++];
      r.copy(count > 0 ? count - 1 : 0, 1);
      break;
    case 5:
      if (available < 2) {
        out[0] = 0;
        *outSize = 0;
        return -1;
      }
      // The length is little-endian: 0x2C 0x01 is 44 + 256 = 300 characters.
      count = input[0] | (input[1] << 8);
      r.pos = 2;
      r.copy(count, 1);
      break;
  }
  out[r.stored] = 0;
  *outSize = r.stored;
  return r.pos;
}

// Exactly one point is required, so "-1.5" passes while "15" and "1.2.3" do not.
int str_IsDecimal(const char* text) {
  if (!text || !*text) return 0;
  if (*text == '-') ++text;
  int points = 0;
  for (; *text; ++text) {
    if (*text == '.')
      ++points;
    else if (!isDigit(*text))
      return 0;
  }
  return points == 1 ? 1 : 0;
}

int str_IsInteger(const char* text) {
  if (!text) return 0;
  if (*text == '-') ++text;
  // Checked after the sign, so a lone "-" is rejected as well as an empty text.
  if (!*text) return 0;
  for (; *text; ++text)
    if (!isDigit(*text)) return 0;
  return 1;
}

void str_ToLower(char* text) {
  if (!text) return;
  for (; *text; ++text) *text = lowerAscii(*text);
}

void str_ToUpper(char* text) {
  if (!text) return;
  for (; *text; ++text) *text = upperAscii(*text);
}

void str_ToLower(std::string& text) {
  for (char& c : text) c = lowerAscii(c);
}

void str_ToUpper(std::string& text) {
  for (char& c : text) c = upperAscii(c);
}

int str_Equal(const char* a, const char* b, int caseSensitive) {
  if (!a || !b) return 0;
  if (caseSensitive) return std::strcmp(a, b) == 0 ? 1 : 0;
  for (; *a && *b; ++a, ++b)
    if (lowerAscii(*a) != lowerAscii(*b)) return 0;
  // The loop stops at the first terminator; the two bytes match here only when both texts ended
  // together.
  return *a == *b ? 1 : 0;
}

namespace {

// The gaps between the ranges are the digits and letters. Control characters and bytes from 128 up
// are not skipped and take part in the comparison.
bool isAlnumSkipped(unsigned char c) {
  return (c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 127);
}

const unsigned char* skipPunctuation(const unsigned char* p) {
  while (*p && isAlnumSkipped(*p)) ++p;
  return p;
}

}  // namespace

// 1 means the first text is the lower one: a smaller character, or (the end
// of a text counting as lower than any character) the shorter of two texts
// of which one extends the other.  The list callers pass (second, first), so
// their ascending order puts "Server" before "Server 2".  A plain "equal when
// either ends" rule would make "a" equal to both "ab" and "ac" while those
// differ, which breaks std::sort and friends.
int str_CompareAlnum(const char* a, const char* b) {
  if (!a || !b) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (;;) {
    p = skipPunctuation(p);
    q = skipPunctuation(q);
    if (!*p && !*q) return 0;
    if (!*p) return 1;
    if (!*q) return -1;
    // Setting bit 0x20 folds 'A' (0x41) to 'a' (0x61); digits already have that bit and keep their
    // value.
    unsigned char x = *p | 0x20;
    unsigned char y = *q | 0x20;
    if (x != y) return x < y ? 1 : -1;
    ++p;
    ++q;
  }
}

int str_Find(const char* text, const char* sought, int caseSensitive) {
  // An empty sought text counts as not found, where strstr would report a match at 0.
  if (!text || !sought || !*text || !*sought) return -1;
  if (caseSensitive) {
    const char* hit = std::strstr(text, sought);
    return hit ? static_cast<int>(hit - text) : -1;
  }
  size_t n = std::strlen(sought);
  for (const char* p = text; *p; ++p)
    if (strncasecmp(p, sought, n) == 0) return static_cast<int>(p - text);
  return -1;
}

// The buffer size includes the terminator: "Server" into 4 bytes becomes "Ser" and returns 3.
int str_CopyN(char* buffer, const char* source, int bufferSize, int lowerCase) {
  if (!buffer || !source || bufferSize <= 0) return 0;
  int n = 0;
  for (; n < bufferSize - 1 && source[n]; ++n) buffer[n] = lowerCase ? lowerAscii(source[n]) : source[n];
  buffer[n] = 0;
  return n;
}

int str_Utf8SequenceLength(const char* text, int length, int pos) {
  if (text == nullptr || pos < 0 || pos >= length) return 1;
  const BYTE lead = static_cast<BYTE>(text[pos]);
  int size = 1;
  // Leads 0xC0 and 0xC1 could only encode ASCII in an overlong form, and those above 0xF4 lie past
  // the last Unicode code point, so they count as single bytes.
  if (lead >= 0xC2 && lead <= 0xDF)
    size = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    size = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    size = 4;
  if (size == 1 || size > length - pos) return 1;
  for (int i = 1; i < size; ++i) {
    const BYTE b = static_cast<BYTE>(text[pos + i]);
    if (b < 0x80 || b > 0xBF) return 1;
  }
  return size;
}

int str_IsUtf8MultiByte(const char* text) {
  if (text == nullptr) return 0;
  const int length = static_cast<int>(strlen(text));
  int multiByte = 0;
  for (int pos = 0; pos < length;) {
    if (static_cast<BYTE>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const int size = str_Utf8SequenceLength(text, length, pos);
    // ASCII was handled above, so a length of 1 here means a malformed sequence. A lone Latin-1
    // 0xE9 asks for three bytes, does not get them and ends the test with 0.
    if (size == 1) return 0;
    multiByte = 1;
    pos += size;
  }
  return multiByte;
}

// The output size is in bytes but the result counts 16-bit units. No terminator is written after
// converted text, so the caller must go by the returned count.
int str_Utf8ToUtf16(BYTE* output, const char* utf8, int outputSize) {
  if (!output || !utf8 || outputSize < 2) return 0;
  output[0] = output[1] = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  int written = 0;
  while (*p && (written + 1) * 2 <= outputSize) {
    unsigned int c = *p;
    if ((c & 0xF0) == 0xE0) {
      // Testing the following bytes for zero keeps the pointer from stepping over the terminator;
      // a sequence cut short ends the conversion.
      if (!p[1] || !p[2]) break;
      c = ((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      p += 3;
    } else if ((c & 0xE0) == 0xC0) {
      if (!p[1]) break;
      c = ((c & 0x1F) << 6) | (p[1] & 0x3Fu);
      p += 2;
    } else {
      ++p;
    }
    // Low byte first: E2 82 AC becomes 0x20AC and is stored as AC 20.
    output[written * 2] = static_cast<BYTE>(c & 0xFF);
    output[written * 2 + 1] = static_cast<BYTE>(c >> 8);
    ++written;
  }
  return written;
}

namespace {

bool inRange(char c, int lowest, int highest) {
  // Without the unsigned cast, bytes from 128 up could be negative and miss a range such as 128 to
  // 255.
  int code = static_cast<unsigned char>(c);
  return code >= lowest && code <= highest;
}

}  // namespace

void str_TrimLeftRange(std::string& text, int lowest, int highest) {
  size_t n = 0;
  while (n < text.size() && inRange(text[n], lowest, highest)) ++n;
  text.erase(0, n);
}

void str_TrimRightRange(std::string& text, int lowest, int highest) {
  while (!text.empty() && inRange(text.back(), lowest, highest)) text.pop_back();
}

void str_TrimLeftChar(std::string& text, char c) {
  size_t n = 0;
  while (n < text.size() && text[n] == c) ++n;
  text.erase(0, n);
}

int str_TrimRightChar(std::string& text, char c) {
  while (!text.empty() && text.back() == c) text.pop_back();
  // The index of the last remaining character, or -1 when nothing is left.
  return static_cast<int>(text.size()) - 1;
}

void str_LimitRepeats(std::string& text, int limit) {
  std::string result;
  result.reserve(text.size());
  int run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Runs are measured in the source text, so dropped characters still count. With limit 2,
    // "aaaab" becomes "aab"; a limit of 0 or less still keeps one of each run.
    run = (i > 0 && text[i] == text[i - 1]) ? run + 1 : 1;
    if (run == 1 || run <= limit) result.push_back(text[i]);
  }
  text.swap(result);
}

int str_ReplaceChar(std::string& text, char c, char replacement) {
  for (char& x : text)
    if (x == c) x = replacement;
  // The length of the text, not the number of replacements.
  return static_cast<int>(text.size());
}

int util_IndexOfPointer(const std::vector<const void*>* array, const void* pointer) {
  // A null pointer is never found, even if the array holds one.
  if (!array || !pointer) return -1;
  for (size_t i = 0; i < array->size(); ++i)
    if ((*array)[i] == pointer) return static_cast<int>(i);
  return -1;
}

int util_IndexOfWord(const std::vector<uint16_t>& array, uint16_t value) {
  for (size_t i = 0; i < array.size(); ++i)
    if (array[i] == value) return static_cast<int>(i);
  return -1;
}

int util_IndexOfDword(const std::vector<uint32_t>& array, uint32_t value) {
  for (size_t i = 0; i < array.size(); ++i)
    if (array[i] == value) return static_cast<int>(i);
  return -1;
}

int util_IndexOfString(const std::vector<std::string>* array, const char* text, int caseSensitive) {
  if (!array || !text) return -1;
  for (size_t i = 0; i < array->size(); ++i)
    if (str_Equal((*array)[i].c_str(), text, caseSensitive)) return static_cast<int>(i);
  return -1;
}

int util_StringArraysEqual(const std::vector<std::string>* a, const std::vector<std::string>* b) {
  if (!a || !b) return 0;
  // Order and case both matter here, and two null arrays do not count as equal.
  return *a == *b ? 1 : 0;
}
