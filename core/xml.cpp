/*
 * Reads XML in two separate ways. xml_LoadFile and xml_ParseBuffer build a tree: Parser walks the
 * buffer once, ends strings in it with zero bytes and hangs nodes on them, so the document has to
 * keep the buffer as long as its nodes. xml_FlattenToPaths works on a copy, cuts it into tokens
 * with xml_ReadTag and lets Flattener turn them into parallel lists of dotted paths and values.
 * The tree keeps names as written and refuses deep nesting, while the paths carry lower-case
 * element names and have no depth limit.
 */
#include "core/xml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/fileutil.h"
#include "core/strutil.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

std::atomic<int> g_politeSleepMs{1};

void PoliteSleep() {
  // Relaxed order is enough because the number stands alone; no other data is published with it.
  const int ms = g_politeSleepMs.load(std::memory_order_relaxed);
  if (ms > 0) Sleep(static_cast<uint32_t>(ms));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares `count` bytes ignoring ASCII case; the caller guarantees both
// ranges hold that many bytes.
bool EqualNoCase(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

const char kCDataOpen[] = "[CDATA[";  // after "<!"

// One pass over the buffer; names and values are ended by zero bytes written
// into it, so every node points into the buffer and nothing is copied.
class Parser {
 public:
  Parser(char* buffer, int length, int keepLineEnds, CXmlDocument* document)
      : m_buf(buffer), m_len(length), m_keepLineEnds(keepLineEnds != 0), m_doc(document) {}

  // false when the document nests deeper than XML_MAX_DEPTH.
  bool Run() {
    int i = 0;
    while (i < m_len && !m_tooDeep) {
      // CDATA is tested first because a '<' or a quote inside it is plain text and must not reach
      // the markup states.
      if (m_inCData)
        i = CDataChar(i);
      else if (m_tagStart < 0)
        i = OutsideChar(i);
      else
        i = MarkupChar(i);
    }
    return !m_tooDeep;
  }

 private:
  struct AttributeMark {
    int name;
    int value;  // -1 while no value was met
  };

  int SkipBlanks(int i) const {
    while (i < m_len && IsBlank(m_buf[i])) ++i;
    return i;
  }

  void StartText(int i) {
    // The flag is cleared at each '<', so the first character after a tag sets the value. In
    // "<a>x<b/>y</a>" the value of a is first "x" and then "y": a later run replaces an earlier
    // one, even if it is blank.
    if (m_textStarted) return;
    if (!m_open.empty()) m_open.back()->value = m_buf + i;
    m_textStarted = true;
  }

  void TextChar(int i) {
    char& c = m_buf[i];
    // Characters are replaced one for one, so offsets and pointers into the buffer stay valid.
    if (c == '\t' || (!m_keepLineEnds && (c == '\r' || c == '\n'))) c = ' ';
    StartText(i);
  }

  int CDataChar(int i) {
    // The length test keeps the two look-ahead reads inside the text. m_textStarted stays set, so
    // characters between "]]>" and the next '<' do not move the value, which ends at the zero
    // written here.
    if (m_buf[i] == ']' && i + 2 < m_len && m_buf[i + 1] == ']' && m_buf[i + 2] == '>') {
      m_buf[i] = 0;
      m_inCData = false;
      return i + 3;
    }
    TextChar(i);
    return i + 1;
  }

  int OutsideChar(int i) {
    if (m_buf[i] != '<') {
      TextChar(i);
      return i + 1;
    }
    m_buf[i] = 0;
    m_marks.clear();
    m_textStarted = m_skip = m_empty = false;
    const int next = i + 1;
    if (next < m_len && m_buf[next] == '!') {
      // sizeof counts the closing zero, hence the - 1. With '<' at 10, the seven characters of
      // "[CDATA[" start at 12 and the text at 19.
      const int cdataText = i + 2 + static_cast<int>(sizeof(kCDataOpen) - 1);
      if (m_len - next >= 8 && EqualNoCase(m_buf + i + 2, kCDataOpen, sizeof(kCDataOpen) - 1)) {
        StartText(cdataText);
        m_inCData = true;
        return cdataText;
      }
      // Declarations and comments are scanned up to their '>' like a tag, but EndTag makes no node
      // of them.
      m_skip = true;
    } else if (next < m_len && m_buf[next] == '?') {
      m_skip = true;
    }
    m_tagStart = next;
    return next;
  }

  int MarkupChar(int i) {
    const char c = m_buf[i];
    // Between double quotes a blank, '=' or '>' belongs to the value, so nothing is cut there. A
    // single quote does not switch the state.
    if (c == '"') {
      m_inQuotes = !m_inQuotes;
      return i + 1;
    }
    if (m_inQuotes) return i + 1;
    if (c == '>') {
      EndTag(i);
      return i + 1;
    }
    if (IsBlank(c)) {
      // The zero ends the name or value before the blank. What follows decides: '=' belongs to the
      // current attribute, '>' ends the tag, and anything else starts a new attribute. In <a b="1"
      // c="2">, with '<' at 0, marks are made at 3 and 9.
      m_buf[i] = 0;
      const int next = SkipBlanks(i + 1);
      if (next < m_len && m_buf[next] == '=') return ValueAfterEquals(next);
      if (next < m_len && m_buf[next] != '>') m_marks.push_back({next, -1});
      return next;
    }
    if (c == '=') return ValueAfterEquals(i);
    return i + 1;
  }

  // The character after the blanks is not consumed here: a quote there must
  // still enter the quoted state, a '>' must still end the tag.
  int ValueAfterEquals(int equals) {
    m_buf[equals] = 0;
    const int next = SkipBlanks(equals + 1);
    // The start of a value is recorded once. In an unquoted k=x=y the second '=' leaves the start
    // at x and was just overwritten with zero, so the value is "x".
    if (next < m_len && !m_marks.empty() && m_marks.back().value < 0) m_marks.back().value = next;
    return next;
  }

  void EndTag(int i) {
    m_buf[i] = 0;
    // Comparing with m_tagStart keeps a one-character name from being cut away. The '/' is
    // overwritten so that "<b/>" gives the name "b".
    if (i - 1 > m_tagStart && (IsBlank(m_buf[i - 1]) || m_buf[i - 1] == '/')) {
      if (m_buf[i - 1] == '/') m_empty = true;
      m_buf[i - 1] = 0;
    }
    const char* text = m_buf + m_tagStart;
    const bool endTag = text[0] == '/' && text[1] != 0;
    if (!m_skip) {
      if (endTag) {
        // Names are not compared: an end tag closes the innermost open element, and one that comes
        // with nothing open is ignored.
        if (!m_open.empty()) m_open.pop_back();
      } else {
        CreateElement(m_buf + m_tagStart);
      }
    }
    m_tagStart = -1;
    m_marks.clear();
  }

  void CreateElement(char* name) {
    // With 256 elements open a further one is refused, even an empty one; the flag makes Run stop
    // and return false.
    if (static_cast<int>(m_open.size()) >= XML_MAX_DEPTH) {
      m_tooDeep = true;
      return;
    }
    CXmlNode* node = new CXmlNode;
    node->name = name;
    if (m_open.empty())
      m_doc->nodes.push_back(node);
    else
      m_open.back()->children.push_back(node);
    // An empty element is not put on the stack, so the text after it goes to its parent.
    if (!m_empty) m_open.push_back(node);
    for (const AttributeMark& mark : m_marks) {
      // Skips marks that never got a value, whose -1 lies below the name's offset. One of these is
      // the mark made for the '/' in <a b="1" />.
      if (mark.value <= mark.name) continue;
      CXmlNode* attribute = new CXmlNode;
      attribute->name = m_buf + mark.name;
      attribute->value = StripDoubleQuotes(m_buf + mark.value);
      node->children.push_back(attribute);
    }
  }

  static char* StripDoubleQuotes(char* value) {
    if (*value == '"') ++value;
    const size_t length = std::strlen(value);
    if (length > 0 && value[length - 1] == '"') value[length - 1] = 0;
    return value;
  }

  char* m_buf;
  int m_len;
  bool m_keepLineEnds;
  CXmlDocument* m_doc;
  std::vector<CXmlNode*> m_open;
  std::vector<AttributeMark> m_marks;
  int m_tagStart = -1;  // -1 outside markup
  bool m_skip = false;
  bool m_empty = false;
  bool m_inQuotes = false;
  bool m_inCData = false;
  bool m_textStarted = false;
  bool m_tooDeep = false;
};

void ReplaceAll(std::string& text, const char* from, const char* to) {
  const size_t fromLength = std::strlen(from);
  const size_t toLength = std::strlen(to);
  size_t position = 0;
  while ((position = text.find(from, position, fromLength)) != std::string::npos) {
    text.replace(position, fromLength, to, toLength);
    // Going on behind the replacement keeps it from being searched again; otherwise turning "&"
    // into "&amp;" would never end.
    position += toLength;
  }
}

// The four Latin-1 letters that older files carry as character references.
struct LatinReference {
  const char* reference;
  const char* letter;
};
// The references are matched exactly, so "&#xe9;" with a small e stays as it is. Each letter is a
// single Latin-1 byte, not a UTF-8 sequence.
const LatinReference kLatinReferences[] = {
    {"&#xE3;", "\xE3"}, {"&#xE9;", "\xE9"}, {"&#xED;", "\xED"}, {"&#xF4;", "\xF4"}};

void DecodeLatinReferences(std::string& text) {
  for (const LatinReference& r : kLatinReferences) ReplaceAll(text, r.reference, r.letter);
}

// Where char is signed, bytes from 128 up are negative; without the cast the Latin-1 letters would
// count as control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 32; }

void TrimSpaces(std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t length = std::strlen(prefix);
  return text.size() >= length && EqualNoCase(text.data(), prefix, length);
}

void StripOneQuote(std::string& value) {
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.erase(0, 1);
  if (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.pop_back();
}

// A quoted value ends at its closing quote, so blanks inside it do not start
// another attribute.  Returns where the search for the next blank goes on.
size_t ReadAttributeValue(const std::string& text, size_t start, std::string* value) {
  const size_t n = text.size();
  if (n - start <= 1) {
    *value = text.substr(start);
    return std::string::npos;
  }
  const char quote = text[start];
  // In a b="1 2" c="3" the value starts at 4 and its closing quote is at 8. The result keeps the
  // opening quote, which StripOneQuote removes later, and the search goes on at 9. A quote after a
  // backslash does not end the value.
  size_t end = start + 1;
  while (end < n && !(text[end] == quote && text[end - 1] != '\\')) ++end;
  if (end >= n) {
    *value = text.substr(start);
    return std::string::npos;
  }
  *value = text.substr(start, end - start);
  return end + 1;
}

void ReadAttributes(CXmlTag* tag) {
  const std::string& text = tag->text;
  const size_t n = text.size();
  size_t blank = text.find(' ');
  while (blank != std::string::npos && blank < n) {
    size_t nameStart = blank;
    while (nameStart < n && text[nameStart] == ' ') ++nameStart;
    if (nameStart >= n) break;
    size_t nameEnd = nameStart;
    while (nameEnd < n && text[nameEnd] != '=' && text[nameEnd] != ' ') ++nameEnd;
    size_t equals = nameEnd;
    while (equals < n && text[equals] == ' ') ++equals;
    tag->attributeNames.push_back(text.substr(nameStart, nameEnd - nameStart));
    if (equals >= n || text[equals] != '=') {
      // The empty value keeps both lists the same length, as OpenElement reads them with one
      // index.
      tag->attributeValues.emplace_back();
      blank = nameEnd;
      continue;
    }
    size_t valueStart = equals + 1;
    while (valueStart < n && text[valueStart] == ' ') ++valueStart;
    std::string value;
    const size_t resume = ReadAttributeValue(text, valueStart, &value);
    StripOneQuote(value);
    tag->attributeValues.push_back(value);
    blank = resume == std::string::npos ? resume : text.find(' ', resume);
  }
}

CXmlTag* ReadTextToken(const char* start, const char* first, const char* end) {
  CXmlTag* tag = xml_NewTag();
  const char* p = first;
  for (; p < end && *p != '<'; ++p)
    if (!IsControl(*p)) tag->text.push_back(*p);
  TrimSpaces(tag->text);
  tag->kind = 2;
  // Counted from start, not first, so the control characters that xml_ReadTag skipped are included
  // and the caller lands on the '<' or the end.
  tag->length = static_cast<int>(p - start);
  return tag;
}

void ClassifyTagText(CXmlTag* tag) {
  std::string& text = tag->text;
  if (!text.empty() && text.back() == '/') {
    tag->empty = 1;
    while (!text.empty() && text.back() == '/') text.pop_back();
  }
  if (!text.empty() && text.front() == '/') {
    tag->endTag = 1;
    text.erase(0, std::min(text.find_first_not_of('/'), text.size()));
  }
  // <?xml version="1.0"?> becomes an element "xml" marked empty, so Flattener closes it at once
  // and the elements after it are not nested below it.
  if (!text.empty() && text.front() == '?' && text.back() == '?') {
    text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    tag->empty = 1;
  }
  if (!text.empty() && text.front() == '!') {
    // Kind 2 makes Flattener treat the token as text. A comment counts as empty text;
    // "![CDATA[a]]" loses its eight leading characters and the closing brackets, which leaves "a".
    tag->kind = 2;
    if (text.compare(0, 3, "!--") == 0) {
      text.clear();
    } else if (StartsWithNoCase(text, "![CDATA[")) {
      text.erase(0, 8);
      while (!text.empty() && text.back() == ']') text.pop_back();
    }
    return;
  }
  tag->kind = 1;
  // The attributes are taken from the same string, so they have to be read before it is cut down
  // to the name.
  ReadAttributes(tag);
  // erase throws for a position past the end, so npos from a tag without a blank is limited to the
  // size.
  text.erase(std::min(text.find(' '), text.size()));
  str_ToLower(text);
}

CXmlTag* ReadMarkupToken(const char* start, const char* open, const char* end) {
  CXmlTag* tag = xml_NewTag();
  std::string& text = tag->text;
  const char* p = open + 1;
  for (; p < end; ++p) {
    const char c = *p;
    // Markup inside a CDATA section does not end it; only "]>" does.
    if (c == '>' && !(StartsWithNoCase(text, "![CDATA[") && text.back() != ']')) {
      ++p;
      break;
    }
    if (c == '\t')
      text.push_back(' ');
    else if (!IsControl(c))
      text.push_back(c);
  }
  tag->length = static_cast<int>(p - start);
  TrimSpaces(text);
  ClassifyTagText(tag);
  return tag;
}

// Keeps the names of the open elements on a stack and writes one pair per event. For <a
// b="1"><c>x</c></a> the pairs are a = "", a.b = "1", a.c = "x", then !a.c and !a with empty
// values.
class Flattener {
 public:
  Flattener(std::vector<std::string>* paths, std::vector<std::string>* values)
      : m_paths(paths), m_values(values) {}

  void Token(const CXmlTag& tag) {
    if (tag.kind == 1 && !tag.endTag) OpenElement(tag);
    if (tag.kind == 1 && (tag.endTag || tag.empty)) CloseElement(tag);
    if (tag.kind == 2) Text(tag);
    // Set last, because CloseElement above still needs the state of the token before this one.
    m_previousWasStart = tag.kind == 1 && !tag.endTag && !tag.empty;
    m_previousName = tag.text;
  }

 private:
  std::string Path() const {
    std::string path;
    for (size_t i = 0; i < m_stack.size(); ++i) {
      if (i) path.push_back('.');
      path += m_stack[i];
    }
    return path;
  }

  void Add(const std::string& path, std::string value) {
    DecodeLatinReferences(value);
    m_paths->push_back(path);
    m_values->push_back(std::move(value));
  }

  void OpenElement(const CXmlTag& tag) {
    m_stack.push_back(tag.text);
    if (tag.attributeNames.empty()) return;
    const std::string path = Path();
    Add(path, std::string());
    for (size_t i = 0; i < tag.attributeNames.size(); ++i)
      Add(path + "." + tag.attributeNames[i], tag.attributeValues[i]);
  }

  void CloseElement(const CXmlTag& tag) {
    if (m_stack.empty()) return;
    const std::string path = Path();
    // "<a></a>" has no text token, so its empty entry is made here; "<a/>" without attributes
    // leaves just "!a".
    if (tag.endTag && m_previousWasStart && m_previousName == tag.text) Add(path, std::string());
    Add("!" + path, std::string());
    // An end tag that does not name the innermost element has written its "!" entry by now but
    // leaves the stack unchanged.
    if (m_stack.back() == tag.text) m_stack.pop_back();
  }

  void Text(const CXmlTag& tag) {
    const std::string path = Path();
    // Indentation between tags arrives here as empty text. It is dropped when the last entry is
    // already this path or its end, and otherwise adds an empty entry for the enclosing element.
    if (tag.text.empty() && !m_paths->empty() &&
        (m_paths->back() == path || m_paths->back() == "!" + path))
      return;
    Add(path, tag.text);
  }

  std::vector<std::string>* m_paths;
  std::vector<std::string>* m_values;
  std::vector<std::string> m_stack;
  bool m_previousWasStart = false;
  std::string m_previousName;
};

// Without recursion: a frame per level would let a deep tree overflow the
// stack.  Each node's children are taken out before it is deleted, so its
// own destructor finds nothing left to free.
void DeleteNodes(std::vector<CXmlNode*>& nodes) {
  // The swap leaves the caller's vector empty, so no deleted pointer remains in it.
  std::vector<CXmlNode*> pending;
  pending.swap(nodes);
  while (!pending.empty()) {
    CXmlNode* node = pending.back();
    pending.pop_back();
    pending.insert(pending.end(), node->children.begin(), node->children.end());
    node->children.clear();
    delete node;
  }
}

void SetError(int* error, int code) {
  if (error) *error = code;
}

}  // namespace

CXmlNode::~CXmlNode() { DeleteNodes(children); }

CXmlDocument::~CXmlDocument() {
  DeleteNodes(nodes);
  // Names and values of the nodes point into this buffer, so neither may be used after the
  // document is deleted. After a failed parse it is still null, which free accepts.
  std::free(buffer);
}

int xml_SetPoliteSleep(int milliseconds) { return g_politeSleepMs.exchange(milliseconds); }

const char* xml_ErrorText(int error) {
  switch (error) {
    case XML_OK: return "no error";
    case XML_ERROR_READ: return "the file could not be read";
    case XML_ERROR_MEMORY: return "not enough memory";
    // The number is spelled out here and has to follow XML_MAX_DEPTH.
    case XML_ERROR_TOO_DEEP: return "elements are nested more than 256 levels deep";
    default: return "unknown error";
  }
}

CXmlDocument* xml_ParseBuffer(char* text, int length, int keepLineEnds, int* error) {
  // The code of the next possible failure is stored before the step that can fail, so the plain
  // returns below already carry the right reason.
  SetError(error, XML_ERROR_READ);
  if (!text || length <= 0) return nullptr;
  CXmlDocument* document = new (std::nothrow) CXmlDocument;
  SetError(error, XML_ERROR_MEMORY);
  if (!document) return nullptr;
  // A value that runs to the end of the text must still be terminated.
  text[length] = 0;
  bool parsed = false;
  try {
    parsed = Parser(text, length, keepLineEnds, document).Run();
  } catch (const std::bad_alloc&) {
    delete document;  // the buffer is not yet the document's
    return nullptr;
  }
  if (!parsed) {
    SetError(error, XML_ERROR_TOO_DEEP);
    // The document's buffer is still null, so this frees the nodes but not the caller's text,
    // which has been edited by now.
    delete document;
    return nullptr;
  }
  SetError(error, XML_OK);
  document->buffer = text;
  return document;
}

namespace {

// Reads no more than fstat measured; a file that shrank meanwhile gives what is there.
char* ReadWholeFile(int fd, long long size, long long* total) {
  char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
  if (!buffer) return nullptr;
  *total = 0;
  int pieces = 0;
  while (*total < size) {
    const size_t want = static_cast<size_t>(std::min<long long>(8192, size - *total));
    const ssize_t got = read(fd, buffer + *total, want);
    if (got < 0 && errno == EINTR) continue;
    // An error other than EINTR ends the loop like the end of the file, and the bytes read so far
    // are returned.
    if (got <= 0) break;
    *total += got;
    // In full pieces of 8192 bytes, 1 MiB takes 128 reads and pauses 14 times.
    if (++pieces % 9 == 0) PoliteSleep();
  }
  buffer[*total] = 0;
  return buffer;
}

}  // namespace

CXmlDocument* xml_LoadFile(const char* path, int keepLineEnds, int* error) {
  SetError(error, XML_ERROR_READ);
  if (!path) return nullptr;
  const int fd = path_OpenRegularFile(path_ToNative(path));
  if (fd < 0) return nullptr;
  struct stat st {};
  const long long size = fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
  // Parser counts in int and the buffer needs one byte more than the file, so sizes from INT_MAX
  // up are refused; the error stays XML_ERROR_READ.
  if (size <= 0 || size >= INT_MAX) {
    close(fd);
    return nullptr;
  }
  long long total = 0;
  char* buffer = ReadWholeFile(fd, size, &total);
  close(fd);
  if (!buffer) {
    SetError(error, XML_ERROR_MEMORY);
    return nullptr;
  }
  if (total == 0) {
    std::free(buffer);
    return nullptr;
  }
  CXmlDocument* document = xml_ParseBuffer(buffer, static_cast<int>(total), keepLineEnds, error);
  if (!document) std::free(buffer);
  return document;
}

CXmlNode* xml_FindTopNode(CXmlDocument* document, const char* name) {
  if (!document || !name) return nullptr;
  for (CXmlNode* node : document->nodes)
    if (str_Equal(node->name, name, 0)) return node;
  return nullptr;
}

// Made for loops: with *position at -1 the search starts at the first child, and a hit stores its
// index so that the next call goes on behind it. A null name matches any child, and attributes are
// found as well, being children too. Without a match *position is unchanged.
CXmlNode* xml_FindChild(CXmlNode* node, const char* name, int* position) {
  if (!node) return nullptr;
  const int first = (position && *position >= 0) ? *position + 1 : 0;
  for (size_t i = static_cast<size_t>(first); i < node->children.size(); ++i) {
    CXmlNode* child = node->children[i];
    if (name && !str_Equal(child->name, name, 0)) continue;
    if (position) *position = static_cast<int>(i);
    return child;
  }
  return nullptr;
}

int xml_Escape(std::string* text) {
  if (!text) return 0;
  // The ampersand goes first so that the references made below stay as they are.
  ReplaceAll(*text, "&", "&amp;");
  ReplaceAll(*text, "<", "&lt;");
  ReplaceAll(*text, ">", "&gt;");
  ReplaceAll(*text, "'", "&apos;");
  ReplaceAll(*text, "\"", "&quot;");
  for (const LatinReference& r : kLatinReferences) ReplaceAll(*text, r.letter, r.reference);
  return 1;
}

int xml_Unescape(std::string* text) {
  if (!text) return 0;
  ReplaceAll(*text, "&lt;", "<");
  ReplaceAll(*text, "&gt;", ">");
  ReplaceAll(*text, "&amp;", "&");
  ReplaceAll(*text, "&apos;", "'");
  ReplaceAll(*text, "&quot;", "\"");
  DecodeLatinReferences(*text);
  return 1;
}

CXmlTag* xml_NewTag() { return new CXmlTag; }

// The caller owns the tag. Null is also the answer when nothing but control characters is left; a
// returned tag has a length of at least 1, so a loop over the text moves forward.
CXmlTag* xml_ReadTag(const char* start, const char* end) {
  if (!start || !end || start >= end) return nullptr;
  const char* p = start;
  while (p < end && IsControl(*p)) ++p;
  if (p == end) return nullptr;
  if (*p != '<') return ReadTextToken(start, p, end);
  return ReadMarkupToken(start, p, end);
}

void xml_FlattenToPaths(const char* text, int length, std::vector<std::string>* paths,
                        std::vector<std::string>* values) {
  if (!text || length <= 0 || !paths || !values) return;
  std::vector<char> buffer(static_cast<size_t>(length) + 2, 0);
  std::memcpy(buffer.data(), text, static_cast<size_t>(length));
  const char* end = buffer.data() + length;
  // Whatever precedes the first '<', such as a byte order mark, is skipped, and text without a '<'
  // adds nothing. Results are appended; the lists are not cleared.
  const char* p = static_cast<const char*>(std::memchr(buffer.data(), '<', static_cast<size_t>(length)));
  if (!p) return;
  Flattener flattener(paths, values);
  int tokens = 0;
  while (p < end) {
    std::unique_ptr<CXmlTag> tag(xml_ReadTag(p, end));
    if (!tag || tag->length <= 0) break;
    flattener.Token(*tag);
    p += tag->length;
    // With the default pause, 300 tokens sleep 100 times, at least 0.1 seconds in all.
    if (++tokens % 3 == 0) PoliteSleep();
  }
}
