/*
 * Parses INI text held in memory into sections of key/value pairs and answers lookups that ignore
 * case. Parse decodes the bytes, cuts the text into lines and passes each to AddLine, which files
 * keys under the section m_current selects. Sections and keys keep their text order, and searches
 * run from the front, so the first of several equal keys wins.
 */
#include "core/inifile.h"

#include <strings.h>

#include <cstdint>

#include "core/packtext.h"

namespace {

// U+20AC takes the three-byte branch and becomes E2 82 AC. Surrogates aren't checked here;
// ini_Utf16LeToUtf8 replaces unpaired ones beforehand.
void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | c >> 6));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | c >> 12));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | c >> 18));
    out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool LooksUtf16Le(const unsigned char* bytes, size_t size) {
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return true;
  // Without a mark, a zero second byte decides: "[" stored as 5B 00 counts as UTF-16.
  return size >= 2 && bytes[0] != 0 && bytes[1] == 0;
}

// The text as UTF-8 or as its own single bytes, without a byte-order mark.
std::string Decode(const char* data, size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (LooksUtf16Le(bytes, size)) {
    const size_t skip = bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
    return ini_Utf16LeToUtf8(data + skip, size - skip);
  }
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return std::string(data + 3, size - 3);
  return std::string(data, size);
}

// Removes one surrounding pair only. AddLine strips the value first, so blanks inside the quotes
// survive; a lone quote character is kept.
std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::string ini_Utf16LeToUtf8(const char* data, size_t size) {
  std::string out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  // An odd last byte is ignored.
  for (size_t i = 0; i + 1 < size; i += 2) {
    uint32_t c = bytes[i] | static_cast<uint32_t>(bytes[i + 1]) << 8;
    const bool high = c >= 0xD800 && c < 0xDC00;
    // Zero stands for a missing next unit; it is outside the low surrogate range, so a high
    // surrogate at the end becomes U+FFFD.
    uint32_t next = i + 3 < size ? (bytes[i + 2] | static_cast<uint32_t>(bytes[i + 3]) << 8) : 0;
    if (high && next >= 0xDC00 && next < 0xE000) {
      // D83D DE00 gives 10000 + F400 + 200 = 1F600, all in hex.
      c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(&out, c);
  }
  return out;
}

// Old sections are dropped before the checks, so a refused text leaves the object empty. The size
// limit applies to the raw bytes, before decoding.
int CIniFile::Parse(const char* data, size_t size) {
  m_sections.clear();
  m_current = -1;
  if (!data || size > INI_MAX_TEXT_BYTES) return -1;
  const std::string text = Decode(data, size);
  for (size_t start = 0; start < text.size();) {
    // A CR LF pair yields an extra empty line, which AddLine skips.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    AddLine(text.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}

void CIniFile::AddLine(const std::string& raw) {
  const std::string line = pack_Strip(raw);
  if (line.empty() || line[0] == ';') return;
  if (line[0] == '[') {
    const size_t close = line.find(']');
    // Without a closing bracket the rest of the line is the name. For "[Ab]" the bracket is at 3,
    // so two characters are taken.
    const std::string name = pack_Strip(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    // A section named again goes on the first one.
    m_current = FindSection(name.c_str());
    if (m_current < 0) {
      m_sections.push_back(Section{name, {}});
      m_current = static_cast<int>(m_sections.size()) - 1;
    }
    return;
  }
  const size_t equals = line.find('=');
  // Keys ahead of the first section header are dropped. The first "=" splits the line, so "a=b=c"
  // stores "b=c" under "a".
  if (m_current < 0 || equals == std::string::npos) return;
  m_sections[static_cast<size_t>(m_current)].keys.push_back(Key{pack_Strip(line.substr(0, equals)), Unquote(pack_Strip(line.substr(equals + 1)))});
}

int CIniFile::FindSection(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < m_sections.size(); ++i)
    if (strcasecmp(m_sections[i].name.c_str(), name) == 0) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> CIniFile::SectionNames(size_t maxChars) const {
  std::vector<std::string> names;
  size_t used = 0;
  for (const Section& section : m_sections) {
    // Each name costs its length plus one: "ab" and "cdef" just fit in 8. The list ends at the
    // first name that doesn't fit, even if a later one would.
    if (used + section.name.size() + 1 > maxChars) break;
    used += section.name.size() + 1;
    names.push_back(section.name);
  }
  return names;
}

// A key present with an empty value returns that empty value, not the fallback. The limit counts
// bytes and cuts the fallback too.
std::string CIniFile::GetString(const char* section, const char* key, const char* fallback, size_t maxChars) const {
  const int found = FindSection(section);
  std::string value = fallback ? fallback : "";
  if (found >= 0 && key) {
    for (const Key& k : m_sections[static_cast<size_t>(found)].keys) {
      if (strcasecmp(k.name.c_str(), key) != 0) continue;
      value = k.value;
      break;
    }
  }
  if (value.size() > maxChars) value.resize(maxChars);
  return value;
}
