/*
 * Turns RTF bytes into runs of UTF-8 text that carry bold and italic flags. One parser object
 * walks the buffer a character at a time: braces save and restore the current style, a backslash
 * leads to the control handlers, and other bytes are text. Whatever is visible ends in one
 * function, which drops it inside a skipped group or adds it to the runs. The parser keeps only a
 * pointer to the input, so the buffer must outlive the parse.
 */
#include "filters/rtfreader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Groups deeper than this are read as text of the deepest one: a hostile
// file cannot make the state stack grow without bound.
constexpr size_t kMaxDepth = 64;

// The whole of what a brace saves and restores. Because skip is part of it, groups nested in a
// skipped group inherit the skip, and it ends when the group that set it closes.
struct CStyle {
  int bold = 0;
  int italic = 0;
  int skip = 0;  // inside a destination that shows nothing
};

// The characters 0x80 to 0x9F of the Windows Latin code page; 0 where it
// has none.  The rest of the upper half is Latin-1.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Zero, surrogate halves and codes past 0x10FFFF become U+FFFD, so the output stays valid UTF-8
// and never holds a zero byte. Example: 0xE9 takes the two-byte form, 0xC0 | 3 and 0x80 | 0x29,
// giving C3 A9.
void AppendUtf8(std::string* out, uint32_t code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

uint32_t FromCodePage(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80] ? kCp1252High[byte - 0x80] : 0xFFFD;
  return byte;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Asked only for the first control word after a brace; the same word later in a group reaches
// Apply, which ignores it.
bool IsDestination(const std::string& word) {
  static const char* const kDestinations[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header",
                                              "footer", "listtable", "listoverridetable", "generator"};
  for (const char* destination : kDestinations) {
    if (word == destination) return true;
  }
  return false;
}

class CRtfParser {
 public:
  CRtfParser(const char* data, size_t length) : m_data(data), m_length(length) {}

  // Moves the runs out, so a parser object serves one call.
  std::vector<CRtfRun> Run() {
    while (m_at < m_length && !m_ended) Step();
    return std::move(m_runs);
  }

 private:
  void Step() {
    const char c = m_data[m_at++];
    if (c == '{') {
      // The current style stays in force inside the new group; only a copy goes on the stack for
      // the closing brace.
      m_stack.push_back(m_style);
      if (m_stack.size() > kMaxDepth) m_stack.pop_back();
      m_groupStart = true;
      return;
    }
    if (c == '}') {
      if (m_stack.empty()) {
        m_ended = true;
        return;
      }
      m_style = m_stack.back();
      m_stack.pop_back();
      // The document's own group closed: what follows is no text of it.
      m_ended = m_stack.empty();
      return;
    }
    // The flag lives for exactly one character after the brace, so it is read and cleared before
    // that character is handled. Even a line end uses it up.
    const bool groupStart = m_groupStart;
    m_groupStart = false;
    if (c == '\\') {
      ControlWord(groupStart);
      return;
    }
    // Line ends in the file are no text.
    if (c == '\r' || c == '\n') return;
    Emit(static_cast<unsigned char>(c));
  }

  void ControlWord(bool groupStart) {
    if (m_at >= m_length) return;
    const char first = m_data[m_at];
    if (!std::isalpha(static_cast<unsigned char>(first))) {
      ++m_at;
      ControlSymbol(first, groupStart);
      return;
    }
    std::string word;
    while (m_at < m_length && std::isalpha(static_cast<unsigned char>(m_data[m_at])) && word.size() < 32)
      word.push_back(m_data[m_at++]);
    std::string digits;
    if (m_at < m_length && m_data[m_at] == '-') digits.push_back(m_data[m_at++]);
    while (m_at < m_length && std::isdigit(static_cast<unsigned char>(m_data[m_at])) && digits.size() < 11)
      digits.push_back(m_data[m_at++]);
    // One space after a control word only ends the word and is no text; a second space would be
    // shown.
    if (m_at < m_length && m_data[m_at] == ' ') ++m_at;
    const bool hasValue = !digits.empty() && digits != "-";
    // A word without a number counts as 1, which makes \b switch bold on just as \b1 does, while
    // \b0 switches it off.
    const long value = hasValue ? std::strtol(digits.c_str(), nullptr, 10) : 1;
    if (groupStart && IsDestination(word)) {
      m_style.skip = 1;
      return;
    }
    Apply(word, value);
  }

  void ControlSymbol(char symbol, bool groupStart) {
    switch (symbol) {
      case '\\':
      case '{':
      case '}':
        Emit(static_cast<unsigned char>(symbol));
        break;
      case '~':
        Emit(' ');
        break;
      case '*':
        // The skip covers the rest of the group, so the word that follows \* needs no lookup.
        if (groupStart) m_style.skip = 1;
        break;
      case '\'':
        HexByte();
        break;
      case '\r':
      case '\n':
        Text("\n");
        break;
      default:
        break;  // \- \_ \: and the like show nothing of their own
    }
  }

  void HexByte() {
    // A code cut off by the end of the buffer consumes what is left, which ends the main loop.
    if (m_at + 2 > m_length) {
      m_at = m_length;
      return;
    }
    const int high = HexValue(m_data[m_at]);
    const int low = HexValue(m_data[m_at + 1]);
    // Both characters are consumed before the check, so an invalid pair vanishes instead of
    // showing up as text.
    m_at += 2;
    if (high < 0 || low < 0) return;
    Emit(static_cast<unsigned char>(high * 16 + low));
  }

  void Apply(const std::string& word, long value) {
    if (word == "par" || word == "line") {
      Text("\n");
    } else if (word == "tab") {
      Text("\t");
    } else if (word == "b") {
      m_style.bold = value != 0 ? 1 : 0;
    } else if (word == "i") {
      m_style.italic = value != 0 ? 1 : 0;
    } else if (word == "plain") {
      m_style.bold = 0;
      m_style.italic = 0;
    } else if (word == "u") {
      std::string text;
      AppendUtf8(&text, static_cast<uint32_t>(value < 0 ? value + 65536 : value));
      Text(text);
      SkipFallback();
    }
  }

  // The one character a reader that knows \u leaves out.
  void SkipFallback() {
    if (m_at >= m_length) return;
    // A fallback written as \'hh is four characters long. Other backslashes and braces are left in
    // place, since swallowing one would upset the group nesting or lose a control word.
    if (m_data[m_at] == '\\' && m_at + 1 < m_length && m_data[m_at + 1] == '\'') {
      m_at = std::min(m_length, m_at + 4);
    } else if (m_data[m_at] != '\\' && m_data[m_at] != '{' && m_data[m_at] != '}') {
      ++m_at;
    }
  }

  void Emit(unsigned char byte) {
    std::string text;
    AppendUtf8(&text, FromCodePage(byte));
    Text(text);
  }

  void Text(const std::string& text) {
    if (m_style.skip) return;
    // A new run starts only when the style differs from the last run's, so style changes with no
    // text between them leave no empty runs.
    if (m_runs.empty() || m_runs.back().bold != m_style.bold || m_runs.back().italic != m_style.italic) {
      CRtfRun run;
      run.bold = m_style.bold;
      run.italic = m_style.italic;
      m_runs.push_back(run);
    }
    m_runs.back().text += text;
  }

  const char* m_data;
  size_t m_length;
  size_t m_at = 0;
  bool m_ended = false;
  bool m_groupStart = false;
  CStyle m_style;
  // Styles of the enclosing groups, outermost first.
  std::vector<CStyle> m_stack;
  std::vector<CRtfRun> m_runs;
};

}  // namespace

std::vector<CRtfRun> rtf_Read(const char* data, size_t length) {
  if (!data) return {};
  return CRtfParser(data, length).Run();
}

std::string rtf_PlainText(const std::vector<CRtfRun>& runs) {
  std::string text;
  for (const CRtfRun& run : runs) text += run.text;
  return text;
}
