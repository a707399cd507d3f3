#pragma once
// A small INI reader of our own for the text resources of visual style
// libraries: sections and keys are matched without regard to ASCII case;
// the text may be ANSI (single bytes, kept as they are), UTF-8 with a
// byte-order mark, or UTF-16LE (with its mark, or recognised by the zero
// high bytes of its first character), which becomes UTF-8.
//
// "[name]" opens a section, "key=value" sets a key (blanks around both
// stripped, one pair of double quotes around the value removed), lines
// beginning with ';' are comments.  The first section of a name and the
// first key of a name in it win, as the system's profile reader does.
#include <cstddef>
#include <string>
#include <vector>

// Texts larger than this are refused.
constexpr size_t INI_MAX_TEXT_BYTES = 4u << 20;

class CIniFile {
 public:
  // 0, or -1 when the text is too large (the file is then empty).
  int Parse(const char* data, size_t size);
  // Section names in file order, each once; at most `maxChars` characters
  // of names in all, each name counted with its terminator.
  std::vector<std::string> SectionNames(size_t maxChars) const;
  // The key's value cut to maxChars characters; `fallback` when the
  // section or key is missing.
  std::string GetString(const char* section, const char* key, const char* fallback, size_t maxChars) const;

 private:
  struct Key {
    std::string name;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Key> keys;
  };
  int FindSection(const char* name) const;  // index, -1 for none
  void AddLine(const std::string& line);

  std::vector<Section> m_sections;
  int m_current = -1;  // the section that key lines go to
};

// UTF-16LE bytes as UTF-8 (unpaired surrogates become U+FFFD).
std::string ini_Utf16LeToUtf8(const char* data, size_t size);
