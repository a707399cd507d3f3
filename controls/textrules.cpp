/*
 * Translates XAML-like header markup into label markup in a single forward pass, and holds the
 * link test and the rich text size rule. CMarkupTranslator alternates between runs of text and
 * tags: text is decoded, collapsed and escaped, while a tag writes its opening markup and pushes
 * the matching closing markup on a stack. A closing tag must name the element on top of that
 * stack, and the stack must be empty at the end. Bad structure fails the whole translation,
 * whereas an attribute value that cannot be used is just left out.
 */
#include "controls/textrules.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// These four characters are the only whitespace of the markup; a non-breaking space, for one, is
// kept as text.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Appends one code point as one to four bytes. Zero, surrogates and values above 0x10FFFF append
// nothing, which also covers the maximum that strtoul returns on overflow. For example 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, unsigned long code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The text with the XML entities of the source read.  An '&' that starts no
// known entity stands for itself.
std::string DecodeEntities(std::string_view text) {
  static const std::pair<const char*, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t semicolon = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
    // The limit of 10 stops a stray '&' from pairing with a distant semicolon. The longest code
    // point still fits: in "&#x10FFFF;" the semicolon is 9 places after the '&'.
    if (semicolon == std::string_view::npos || semicolon - i > 10) {
      out += text[i++];
      continue;
    }
    const std::string name(text.substr(i + 1, semicolon - i - 1));
    bool known = false;
    for (const auto& entity : kNamed) {
      if (name == entity.first) {
        out += entity.second;
        known = true;
      }
    }
    if (!known && name.size() > 1 && name[0] == '#') {
      char* end = nullptr;
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const unsigned long code = std::strtoul(name.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
      // The number must fill the name up to the semicolon, so "&#12z;" stays as literal text.
      if (end && *end == 0) {
        AppendUtf8(out, code);
        // A reference to a code point that AppendUtf8 refuses still counts as read, so it
        // disappears from the text.
        known = true;
      }
    }
    if (!known) {
      out += text[i++];
      continue;
    }
    i = semicolon + 1;
  }
  return out;
}

// Text for the label: the markup's own characters escaped, and the
// ampersand doubled because the label reads a single one as a mnemonic.
std::string EscapeForLabel(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Turns each run of blanks into one space, also at the ends, so that words on either side of a tag
// stay apart. "a \n b" gives "a b", and a text of two spaces gives one. A text of blanks that
// holds a line break is taken as layout and gives nothing.
std::string CollapseBlanks(const std::string& text) {
  if (text.find_first_not_of(" \t\r\n") == std::string::npos && text.find('\n') != std::string::npos) return {};
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  if (blank) out += ' ';
  return out;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "#RGB", "#RRGGBB", "#AARRGGBB" (the alpha is dropped) or a colour name.
std::string ColourValue(const std::string& value) {
  if (!value.empty() && value[0] == '#') {
    const std::string digits = value.substr(1);
    for (char c : digits) {
      if (!IsHexDigit(c)) return {};
    }
    if (digits.size() == 3) return std::string{'#', digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() == 6) return "#" + digits;
    if (digits.size() == 8) return "#" + digits.substr(2);
    return {};
  }
  if (value.empty() || value.size() > 32) return {};
  for (char c : value) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return {};
  }
  return Lower(value);
}

// Maps the many weight names onto the few written to the label; an unknown name or a number gives
// an empty string, which drops the attribute.
std::string WeightValue(const std::string& value) {
  const std::string v = Lower(value);
  if (v == "bold" || v == "semibold" || v == "demibold") return "bold";
  if (v == "extrabold" || v == "ultrabold") return "ultrabold";
  if (v == "black" || v == "heavy" || v == "extrablack" || v == "ultrablack") return "heavy";
  if (v == "light" || v == "thin" || v == "extralight" || v == "ultralight") return "light";
  if (v == "normal" || v == "regular" || v == "medium") return "normal";
  return {};
}

// Pixels at 96 per inch to 1024ths of a point.
std::string SizeValue(const std::string& value) {
  char* end = nullptr;
  const double pixels = std::strtod(value.c_str(), &end);
  // The whole value must be a number, so "16px" is refused. The negated comparison also refuses
  // NaN, which a plain "pixels <= 0" would let through.
  if (!end || *end != 0 || !(pixels > 0) || pixels > 1000) return {};
  // 16 pixels are 12 points, written as 12288.
  return std::to_string(static_cast<long>(std::lround(pixels * 72.0 / 96.0 * 1024.0)));
}

struct Attribute {
  std::string name;  // lower case
  std::string value;
};

// Builds the attribute list of a span, with a leading space before each entry, or an empty string
// when nothing usable was found. Underline and strikethrough are reported through the flags
// because Open writes them as elements of their own.
std::string SpanAttributes(const std::vector<Attribute>& attributes, bool* underline, bool* strike) {
  std::string out;
  auto add = [&out](const char* name, const std::string& value) {
    if (!value.empty()) out += std::string(" ") + name + "=\"" + EscapeForLabel(value) + "\"";
  };
  for (const Attribute& a : attributes) {
    if (a.name == "foreground") {
      add("foreground", ColourValue(a.value));
    } else if (a.name == "background") {
      add("background", ColourValue(a.value));
    } else if (a.name == "fontweight") {
      add("weight", WeightValue(a.value));
    } else if (a.name == "fontstyle") {
      const std::string v = Lower(a.value);
      add("style", v == "italic" || v == "oblique" ? std::string("italic") : (v == "normal" ? v : std::string()));
    } else if (a.name == "fontsize") {
      add("size", SizeValue(a.value));
    } else if (a.name == "fontfamily") {
      add("face", a.value);
    } else if (a.name == "textdecorations") {
      const std::string v = Lower(a.value);
      // Searched for rather than compared, because one value may list both decorations, as in
      // "Underline, Strikethrough".
      if (v.find("underline") != std::string::npos) *underline = true;
      if (v.find("strikethrough") != std::string::npos) *strike = true;
    }
  }
  return out;
}

// An element that is still open, with the markup that has to be written when its closing tag
// arrives.
struct Element {
  std::string name;  // lower case
  std::string close;
};

// Reads the source once from front to back. It holds only a view, so the markup must outlive the
// translator, and an object serves a single run.
class CMarkupTranslator {
 public:
  explicit CMarkupTranslator(std::string_view source) : m_source(source) {}

  bool Run(std::string* out) {
    // Each turn moves m_pos forward: Text starts on a character other than '<', and Tag steps over
    // its '<' first. This is what ends the loop.
    while (m_pos < m_source.size()) {
      if (m_source[m_pos] != '<') {
        Text();
        continue;
      }
      if (!Tag()) return false;
    }
    // An element left open makes the markup malformed. The caller's string is written only on
    // success.
    if (!m_open.empty()) return false;
    *out = std::move(m_out);
    return true;
  }

 private:
  void Text() {
    const size_t next = m_source.find('<', m_pos);
    const size_t end = next == std::string_view::npos ? m_source.size() : next;
    // The order matters. Decoding comes first so that a blank written as an entity collapses too,
    // and escaping comes last so that a decoded '<' cannot start a tag. "a &amp; b" thus ends as
    // "a &amp;&amp; b".
    m_out += EscapeForLabel(CollapseBlanks(DecodeEntities(m_source.substr(m_pos, end - m_pos))));
    m_pos = end;
  }

  bool SkipPast(std::string_view terminator) {
    const size_t end = m_source.find(terminator, m_pos);
    if (end == std::string_view::npos) return false;
    m_pos = end + terminator.size();
    return true;
  }

  std::string Name() {
    const size_t start = m_pos;
    while (m_pos < m_source.size()) {
      const char c = m_source[m_pos];
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != ':' && c != '_' && c != '-') break;
      ++m_pos;
    }
    return Lower(m_source.substr(start, m_pos - start));
  }

  void SkipBlanks() {
    while (m_pos < m_source.size() && IsBlank(m_source[m_pos])) ++m_pos;
  }

  bool Tag() {
    ++m_pos;  // '<'
    // Comments are tested before other declarations, since a '>' inside a comment must not end it.
    if (m_source.substr(m_pos, 3) == "!--") return SkipPast("-->");
    if (m_pos < m_source.size() && (m_source[m_pos] == '?' || m_source[m_pos] == '!')) return SkipPast(">");
    if (m_pos < m_source.size() && m_source[m_pos] == '/') {
      ++m_pos;
      const std::string name = Name();
      SkipBlanks();
      if (m_pos >= m_source.size() || m_source[m_pos] != '>') return false;
      ++m_pos;
      // Elements must close in reverse order of opening. Names are in lower case on both sides, so
      // "</bold>" closes "<Bold>".
      if (m_open.empty() || m_open.back().name != name) return false;
      m_out += m_open.back().close;
      m_open.pop_back();
      return true;
    }
    const std::string name = Name();
    if (name.empty()) return false;
    std::vector<Attribute> attributes;
    bool selfClosing = false;
    if (!Attributes(&attributes, &selfClosing)) return false;
    Open(name, attributes, selfClosing);
    return true;
  }

  // Reads name="value" pairs up to the end of the tag and leaves m_pos behind it. Either quote is
  // accepted, but a missing value, a value without quotes or the end of the source fails.
  bool Attributes(std::vector<Attribute>* attributes, bool* selfClosing) {
    for (;;) {
      SkipBlanks();
      if (m_pos >= m_source.size()) return false;
      if (m_source[m_pos] == '>') {
        ++m_pos;
        return true;
      }
      if (m_source.substr(m_pos, 2) == "/>") {
        m_pos += 2;
        *selfClosing = true;
        return true;
      }
      const std::string name = Name();
      SkipBlanks();
      if (name.empty() || m_pos >= m_source.size() || m_source[m_pos] != '=') return false;
      ++m_pos;
      SkipBlanks();
      if (m_pos >= m_source.size() || (m_source[m_pos] != '"' && m_source[m_pos] != '\'')) return false;
      const char quote = m_source[m_pos++];
      const size_t end = m_source.find(quote, m_pos);
      if (end == std::string_view::npos) return false;
      // The value is decoded but its blanks are not collapsed.
      attributes->push_back({name, DecodeEntities(m_source.substr(m_pos, end - m_pos))});
      m_pos = end + 1;
    }
  }

  // Openings are appended and closings put in front, which keeps the nesting right. Bold with
  // FontSize 16 and an underline opens as <b><span size="12288"><u> and closes as </u></span></b>.
  // An element that gives no markup is still pushed, so its closing tag is matched.
  void Open(const std::string& name, const std::vector<Attribute>& attributes, bool selfClosing) {
    bool underline = false;
    bool strike = false;
    const std::string spanAttributes = SpanAttributes(attributes, &underline, &strike);
    std::string open;
    std::string close;
    if (name == "bold") {
      open = "<b>", close = "</b>";
    } else if (name == "italic") {
      open = "<i>", close = "</i>";
    } else if (name == "underline") {
      open = "<u>", close = "</u>";
    } else if (name == "linebreak") {
      open = "\n";
    } else if (name == "hyperlink") {
      open = "<span foreground=\"#0000FF\"><u>", close = "</u></span>";
    }
    if (!spanAttributes.empty()) {
      open += "<span" + spanAttributes + ">";
      close = "</span>" + close;
    }
    if (underline) open += "<u>", close = "</u>" + close;
    if (strike) open += "<s>", close = "</s>" + close;
    for (const Attribute& a : attributes) {
      // The Text attribute goes inside the styled markup, ahead of the element's children.
      if (a.name == "text") open += EscapeForLabel(a.value);
    }
    m_out += open;
    if (selfClosing)
      m_out += close;
    else
      m_open.push_back({name, close});
  }

  std::string_view m_source;
  size_t m_pos = 0;
  std::string m_out;
  std::vector<Element> m_open;
};

}  // namespace

int markup_ToLabelMarkup(const char* markup, std::string* out) {
  // Cleared before the checks, so a failure leaves an empty text instead of an older result.
  if (out) out->clear();
  if (!markup || !out) return -1;
  CMarkupTranslator translator(markup);
  return translator.Run(out) ? 0 : -1;
}

int url_IsWebLink(const char* url) {
  if (!url) return 0;
  const std::string lower = Lower(url);
  size_t rest = 0;
  if (lower.rfind("http://", 0) == 0)
    rest = 7;
  else if (lower.rfind("https://", 0) == 0)
    rest = 8;
  else
    return 0;
  if (lower.size() <= rest) return 0;
  // One refused character rejects the whole URL; bytes from 0x80 up pass, so UTF-8 text in a URL
  // is accepted.
  for (unsigned char c : lower) {
    if (c <= ' ' || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '`') return 0;
  }
  return 1;
}

// The product is made in 64 bits, so a large size cannot overflow before the division. A negative
// size stays negative, or becomes 0 for none but 0 itself.
int richedit_SizeToTwips(int size) {
  // 14.4 exactly, in integers: a double product such as 12 x 14.4 may land a
  // hair below or above the whole number.
  return static_cast<int>(static_cast<long long>(size) * 144 / 10);
}
