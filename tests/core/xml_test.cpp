/*
 * Pins down the three ways of reading XML: a tree built by xml_ParseBuffer or xml_LoadFile, single
 * tokens from xml_ReadTag, and lists of paths and values from xml_FlattenToPaths. The parser is
 * lenient, so many cases fix what broken markup yields rather than that it is refused. A parsed
 * document owns the buffer it was given, while a failed parse leaves it with the caller, and the
 * tests free memory by that rule. Later tests cover limits: nesting depth, unusual files, and
 * input cut at each length.
 */
#include "core/xml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

// Sets the parser's polite sleep to 0 for the length of each test. The setting is global and its
// setter returns the old value, which is put back afterwards so that other tests in the process
// see it unchanged.
class XmlTest : public ::testing::Test {
 protected:
  void SetUp() override { m_previousSleep = xml_SetPoliteSleep(0); }
  void TearDown() override { xml_SetPoliteSleep(m_previousSleep); }

 private:
  int m_previousSleep = 1;
};

// The parser edits its buffer in place and the document takes it over.
std::unique_ptr<CXmlDocument> Parse(const std::string& text, int keepLineEnds = 0) {
  // The buffer has one byte more than the text for the terminating zero, and the length passed on
  // leaves that byte out. It comes from malloc because the failure path releases it with free.
  char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  CXmlDocument* document = xml_ParseBuffer(buffer, static_cast<int>(text.size()), keepLineEnds);
  // No document means that nobody took the buffer, so it is still ours. After a success, freeing
  // it here would leave the nodes pointing into released memory.
  if (!document) std::free(buffer);
  return std::unique_ptr<CXmlDocument>(document);
}

// Keeps three cases apart that would look alike in a plain comparison: no node at all, a node
// without a value, and a node whose value is an empty string.
std::string ValueOf(const CXmlNode* node) {
  if (!node) return "<no node>";
  return node->value ? node->value : "<null>";
}

// "name=value" for each child in order, the tree's shape in one line.
std::string Children(const CXmlNode* node) {
  std::string out;
  for (const CXmlNode* child : node->children) {
    if (!out.empty()) out += ' ';
    out += std::string(child->name) + "=" + ValueOf(child);
  }
  return out;
}

TEST_F(XmlTest, ParsesElementsAttributesAndTexts) {
  // The rows fix some rules that are easy to miss. Attributes become child nodes, ahead of the
  // elements. Of several texts in an element the last one stays: "one", then "three", gives
  // "three". Tab, CR and LF each turn into one space, so "b\r\nc" gets two. References such as
  // "&lt;" are left as they are, and an empty CDATA section gives an empty value where "<a></a>"
  // gives none.
  struct Case {
    const char* xml;
    const char* top;       // name of the only top-level node
    const char* value;     // its value ("<null>" when none)
    const char* children;  // its children
  } cases[] = {
      {"<a x=\"1\" y = \"2\"/>", "a", "<null>", "x=1 y=2"},
      {"<a>one<b>two</b>three</a>", "a", "three", "b=two"},
      {"<v><![CDATA[1 < 2]]></v>", "v", "1 < 2", ""},
      {"<v><![cdata[<b>&amp;</b>]]></v>", "v", "<b>&amp;</b>", ""},
      {"<t>a\tb\r\nc</t>", "t", "a b  c", ""},
      {"<a>x<!-- note -->y</a>", "a", "y", ""},
      {"<a t=\"x>y\" s='q'>v</a>", "a", "v", "t=x>y s='q'"},
      {"<a></a>", "a", "<null>", ""},
      {"<a x=\"\"/>", "a", "<null>", "x="},
      {"<a><b>t</x><c/></a>", "a", "<null>", "b=t c=<null>"},
      {"<a\n\tx=\"1\"\n/>", "a", "<null>", "x=1"},
      {"<a x=1 y=\"two words\">&lt;</a>", "a", "&lt;", "x=1 y=two words"},
      {"<?xml version=\"1.0\"?>\r\n<!DOCTYPE sorvenix-data>\r\n<root id=\"r\"> </root>", "root", " ", "id=r"},
      {"</stray>text<a>in</a>after", "a", "in", ""},
      {"<a><![CDATA[]]></a>", "a", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto document = Parse(c.xml);
    ASSERT_NE(document, nullptr);
    // The declaration, the DOCTYPE, stray end tags and text outside the root leave no node, so
    // each sample has exactly one at the top.
    ASSERT_EQ(document->nodes.size(), 1u);
    const CXmlNode* top = document->nodes[0];
    EXPECT_STREQ(top->name, c.top);
    EXPECT_EQ(ValueOf(top), c.value);
    EXPECT_EQ(Children(top), c.children);
  }
}

TEST_F(XmlTest, KeepLineEndsFlagKeepsCrAndLf) {
  // The flag spares CR and LF only; the tab still becomes a space.
  auto document = Parse("<t>a\tb\r\nc</t>", 1);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(ValueOf(document->nodes[0]), "a b\r\nc");
}

TEST_F(XmlTest, RejectsOnlyMissingText) {
  EXPECT_EQ(xml_ParseBuffer(nullptr, 5, 0), nullptr);
  // The array is on the stack, which works only because a refused buffer isn't taken over or
  // freed.
  char empty[1] = {0};
  EXPECT_EQ(xml_ParseBuffer(empty, 0, 0), nullptr);
  // Text without a tag isn't an error: the result is a document with no nodes, so callers must
  // check for a missing root as well as for null.
  auto document = Parse("no markup at all");
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->nodes.empty());
}

TEST_F(XmlTest, LookupsIgnoreAsciiCase) {
  auto document = Parse("<Root><item id=\"7\"/><other/><ITEM id=\"8\">x</ITEM></Root><second/>");
  ASSERT_NE(document, nullptr);
  CXmlNode* root = xml_FindTopNode(document.get(), "root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(xml_FindTopNode(document.get(), "SECOND"), document->nodes[1]);
  EXPECT_EQ(xml_FindTopNode(document.get(), "missing"), nullptr);
  EXPECT_EQ(xml_FindTopNode(nullptr, "root"), nullptr);
  EXPECT_EQ(xml_FindTopNode(document.get(), nullptr), nullptr);

  // The position holds the index of the last match, and the search goes on behind it, so -1 starts
  // at the first child. Here it goes from -1 to 0, skips "other" and stops at 2; the final miss
  // leaves it at 2.
  int position = -1;
  std::vector<std::string> ids;
  while (CXmlNode* item = xml_FindChild(root, "Item", &position))
    ids.push_back(ValueOf(xml_FindChild(item, "ID", nullptr)));
  EXPECT_EQ(ids, (std::vector<std::string>{"7", "8"}));
  EXPECT_EQ(position, 2);

  // A null name matches whichever child comes next: after index 0 that is "other" at 1.
  position = 0;
  EXPECT_STREQ(xml_FindChild(root, nullptr, &position)->name, "other");
  EXPECT_EQ(position, 1);
  EXPECT_EQ(xml_FindChild(nullptr, "item", nullptr), nullptr);
}

TEST_F(XmlTest, LoadFileReadsWholeFilesAndRejectsMissingOrEmpty) {
  TempDir dir;
  std::string big = "<?xml version=\"1.0\"?>\r\n<sorvenix-data>\r\n";
  for (int i = 0; i < 4000; ++i) big += "\t<setting id=\"s" + std::to_string(i) + "\"><value>v</value></setting>\r\n";
  big += "\t<last>end</last>\r\n</sorvenix-data>\r\n";
  // Keeps the sample above 80 KiB, so that a reader working in small pieces has to join many of
  // them.
  ASSERT_GT(big.size(), 10u * 8192u);
  dir.Write("big.xml", big);
  dir.Write("empty.xml", "");

  std::unique_ptr<CXmlDocument> document(xml_LoadFile(dir.File("big.xml").c_str(), 0));
  ASSERT_NE(document, nullptr);
  CXmlNode* root = xml_FindTopNode(document.get(), "sorvenix-data");
  ASSERT_NE(root, nullptr);
  // The 4000 settings and the one "last" element. The line ends and tabs between them add no
  // children.
  EXPECT_EQ(root->children.size(), 4001u);
  EXPECT_EQ(ValueOf(xml_FindChild(root, "last", nullptr)), "end");

  EXPECT_EQ(xml_LoadFile(dir.File("empty.xml").c_str(), 0), nullptr);
  EXPECT_EQ(xml_LoadFile(dir.File("missing.xml").c_str(), 0), nullptr);
  EXPECT_EQ(xml_LoadFile(nullptr, 0), nullptr);
}

// Nesting is bounded: a document from outside (the catalogue comes over
// plain HTTP) must not crash whoever frees or walks its tree.
TEST_F(XmlTest, RefusesDocumentsNestedTooDeep) {
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    text += "x";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  // The limit itself is still accepted and one level more is not. The million levels show that
  // parsing gives up early instead of going down with the input.
  struct Case {
    int depth;
    int error;
  } const cases[] = {{XML_MAX_DEPTH, XML_OK}, {XML_MAX_DEPTH + 1, XML_ERROR_TOO_DEEP}, {1000000, XML_ERROR_TOO_DEEP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const std::string text = nested(c.depth);
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(buffer, text.data(), text.size() + 1);
    // Starts at -1 so that the comparison below shows whether the parser has set a result, on
    // success as well as on failure.
    int error = -1;
    std::unique_ptr<CXmlDocument> document(xml_ParseBuffer(buffer, static_cast<int>(text.size()), 0, &error));
    if (!document) std::free(buffer);
    EXPECT_EQ(error, c.error) << xml_ErrorText(error);
    EXPECT_EQ(document != nullptr, c.error == XML_OK);
  }
  // The same through a file, and the reason has words for the user.
  TempDir dir;
  dir.Write("deep.xml", nested(1000000));
  int error = -1;
  EXPECT_EQ(xml_LoadFile(dir.File("deep.xml").c_str(), 0, &error), nullptr);
  EXPECT_EQ(error, XML_ERROR_TOO_DEEP);
  // The message must contain the figure 256, so a change to its wording or to the limit has to be
  // made here too.
  EXPECT_NE(std::string(xml_ErrorText(error)).find("256"), std::string::npos);
}

// A tree deeper than any document may be (built by hand) is still freed
// without one stack frame per level.
TEST_F(XmlTest, FreesADeepTreeWithoutRecursion) {
  auto* document = new CXmlDocument;
  // All the nodes share this one static name, which works only because deleting a node leaves its
  // name alone; in a parsed tree the names lie in the document's buffer.
  static char name[] = "a";
  CXmlNode* parent = new CXmlNode;
  parent->name = name;
  document->nodes.push_back(parent);
  for (int i = 0; i < 1000000; ++i) {
    CXmlNode* child = new CXmlNode;
    child->name = name;
    parent->children.push_back(child);
    // With a second child on each level the tree isn't a plain chain, so a destructor that only
    // followed the first child would leave these behind.
    parent->children.push_back(new CXmlNode);  // a sibling on every level
    parent = child;
  }
  // There is nothing to compare afterwards: the test passes when this returns, and one call per
  // level would run out of stack at this depth.
  delete document;
}

// A FIFO, a folder or a device in a data file's place is refused at once
// instead of blocking the reader (a FIFO has no writer).
TEST_F(XmlTest, LoadFileReadsOnlyRegularFiles) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo.xml").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.File("folder.xml").c_str(), 0700), 0);
  dir.Write("real.xml", "<a>1</a>");
  ASSERT_EQ(symlink(dir.File("real.xml").c_str(), dir.File("link.xml").c_str()), 0);
  for (const char* name : {"fifo.xml", "folder.xml"}) {
    int error = -1;
    EXPECT_EQ(xml_LoadFile(dir.File(name).c_str(), 0, &error), nullptr) << name;
    EXPECT_EQ(error, XML_ERROR_READ) << name;
  }
  // /dev/zero never reports an end, so reading it until the end of the file would not finish.
  EXPECT_EQ(xml_LoadFile("/dev/zero", 0), nullptr);
  // A link is judged by what it points to, so a data file may be a symbolic link to a regular
  // file.
  std::unique_ptr<CXmlDocument> linked(xml_LoadFile(dir.File("link.xml").c_str(), 0));
  EXPECT_NE(linked, nullptr);
}

TEST_F(XmlTest, EscapeAndUnescape) {
  // In the third row four of the bytes become references with upper-case digits, while E8 passes
  // through unchanged. The fourth row shows that one call undoes one level only: "&amp;lt;" goes
  // back to "&lt;" and not on to "<".
  struct Case {
    const char* plain;
    const char* escaped;
  } cases[] = {
      {"a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
      {"it's > 1", "it&apos;s &gt; 1"},
      {"\xE3\xE9\xED\xF4 \xE8", "&#xE3;&#xE9;&#xED;&#xF4; \xE8"},
      {"&lt; stays text", "&amp;lt; stays text"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    std::string text = c.plain;
    EXPECT_EQ(xml_Escape(&text), 1);
    EXPECT_EQ(text, c.escaped);
    EXPECT_EQ(xml_Unescape(&text), 1);
    EXPECT_EQ(text, c.plain);
  }
  // Settings keep string values escaped twice; two unescapes undo that.
  std::string twice = "x & <y>";
  xml_Escape(&twice);
  xml_Escape(&twice);
  // The second pass escapes only the ampersands of the first: "<" becomes "&lt;", then "&amp;lt;".
  EXPECT_EQ(twice, "x &amp;amp; &amp;lt;y&amp;gt;");
  xml_Unescape(&twice);
  xml_Unescape(&twice);
  EXPECT_EQ(twice, "x & <y>");

  // Lower-case hexadecimal is not a reference of ours.
  std::string lower = "&#xe9;";
  xml_Unescape(&lower);
  EXPECT_EQ(lower, "&#xe9;");
  EXPECT_EQ(xml_Escape(nullptr), 0);
  EXPECT_EQ(xml_Unescape(nullptr), 0);
}

TEST_F(XmlTest, ReadTagTokens) {
  // Kind 1 is a tag, kind 2 is text, a comment, CDATA or a "<!" declaration. Tag names come out in
  // lower case. The length counts the input used, not the text returned: "\r\n  hello\tworld \n"
  // takes 17 bytes though only the ten letters remain. A tag cut off before its ">" is still
  // returned, with the bytes there were.
  struct Case {
    const char* input;
    int kind;
    int endTag;
    int empty;
    const char* text;
    const char* attributes;  // "name=value" joined by '|'
    int length;
  } cases[] = {
      {"<a x=\"1\" y='2'>rest", 1, 0, 0, "a", "x=1|y=2", 15},
      {"</Theme_Data>", 1, 1, 0, "theme_data", "", 13},
      {"<br/>", 1, 0, 1, "br", "", 5},
      {"<Img src=\"a b.png\" />", 1, 0, 1, "img", "src=a b.png", 21},
      {"<?xml version=\"1.0\"?>\r\n", 1, 0, 1, "xml", "version=1.0", 21},
      {"<!-- a comment -->", 2, 0, 0, "", "", 18},
      {"<![CDATA[a>b<c]]>", 2, 0, 0, "a>b<c", "", 17},
      {"<!DOCTYPE sorvenix-data>", 2, 0, 0, "!DOCTYPE sorvenix-data", "", 24},
      {"\r\n  hello\tworld \n<a>", 2, 0, 0, "helloworld", "", 17},
      {"<a\tflag x = \"a b\">", 1, 0, 0, "a", "flag=|x=a b", 18},
      {"<a x=\"1\"", 1, 0, 0, "a", "x=1", 8},
      {"<a\r\n>", 1, 0, 0, "a", "", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const char* end = c.input + std::strlen(c.input);
    std::unique_ptr<CXmlTag> tag(xml_ReadTag(c.input, end));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->kind, c.kind);
    EXPECT_EQ(tag->endTag, c.endTag);
    EXPECT_EQ(tag->empty, c.empty);
    EXPECT_EQ(tag->text, c.text);
    // The loop below indexes both lists with one counter, so a difference in size has to end the
    // test first.
    ASSERT_EQ(tag->attributeNames.size(), tag->attributeValues.size());
    std::string attributes;
    for (size_t i = 0; i < tag->attributeNames.size(); ++i)
      attributes += (i ? "|" : "") + tag->attributeNames[i] + "=" + tag->attributeValues[i];
    EXPECT_EQ(attributes, c.attributes);
    EXPECT_EQ(tag->length, c.length);
  }
  const char blanks[] = "\r\n\t";
  // Line ends and tabs alone make no token, and neither does an empty range. Callers use the null
  // as their sign to stop.
  EXPECT_EQ(xml_ReadTag(blanks, blanks + 3), nullptr);
  EXPECT_EQ(xml_ReadTag(blanks, blanks), nullptr);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Joins the two parallel lists into pairs, so that one comparison checks paths, values and order.
// A difference in length is reported, and the loop then stops at the shorter list.
Pairs Flatten(const std::string& text) {
  std::vector<std::string> paths, values;
  xml_FlattenToPaths(text.data(), static_cast<int>(text.size()), &paths, &values);
  EXPECT_EQ(paths.size(), values.size());
  Pairs pairs;
  for (size_t i = 0; i < paths.size() && i < values.size(); ++i) pairs.emplace_back(paths[i], values[i]);
  return pairs;
}

TEST_F(XmlTest, FlattensThemeFile) {
  const std::string theme =
      "<?xml version=\"1.0\"?>\r\n<!DOCTYPE sorvenix-data>\r\n<sorvenix-data>\r\n\t<theme_data>\r\n"
      "\t\t<ini_file>x</ini_file>\r\n\t</theme_data>\r\n</sorvenix-data>\r\n";
  // A path joins the open elements with dots, an attribute adds its own name, and "!" marks an
  // end. The two outer elements hold only white space before their first child, so they appear
  // only when they end.
  const Pairs expected = {
      {"xml", ""},
      {"xml.version", "1.0"},
      {"!xml", ""},
      {"", "!DOCTYPE sorvenix-data"},
      {"sorvenix-data.theme_data.ini_file", "x"},
      {"!sorvenix-data.theme_data.ini_file", ""},
      {"!sorvenix-data.theme_data", ""},
      {"!sorvenix-data", ""},
  };
  EXPECT_EQ(Flatten(theme), expected);
}

TEST_F(XmlTest, FlattensAttributesEmptyElementsAndReferences) {
  // "<b></b>" gives an entry and an end, "<b/>" without attributes only the end. "&#xE9;" is
  // decoded but "&amp;" is not. An end tag that doesn't match, as in "<a><b>1</c></a>", reports
  // the open path without closing it, so "!a.b" comes twice.
  struct Case {
    const char* xml;
    Pairs expected;
  } cases[] = {
      {"<a><img src=\"p.png\" w='2'/></a>",
       {{"a.img", ""}, {"a.img.src", "p.png"}, {"a.img.w", "2"}, {"!a.img", ""}, {"!a", ""}}},
      {"<a><b></b></a>", {{"a.b", ""}, {"!a.b", ""}, {"!a", ""}}},
      {"<a><b/></a>", {{"!a.b", ""}, {"!a", ""}}},
      {"<a>caf&#xE9; &amp; bar</a>", {{"a", "caf\xE9 &amp; bar"}, {"!a", ""}}},
      {"<a><b>1</B></a>", {{"a.b", "1"}, {"!a.b", ""}, {"!a", ""}}},
      {"<a><b>1</c></a>", {{"a.b", "1"}, {"!a.b", ""}, {"!a.b", ""}}},
      {"<a><!-- c --></a>", {{"a", ""}, {"!a", ""}}},
      {"</a>text", {{"", "text"}}},
      {"no markup", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(Flatten(c.xml), c.expected);
  }
  // A length of 0, a null text and a missing output list each add nothing, not even to the list
  // that was given.
  std::vector<std::string> paths, values;
  xml_FlattenToPaths("<a/>", 0, &paths, &values);
  xml_FlattenToPaths(nullptr, 4, &paths, &values);
  xml_FlattenToPaths("<a/>", 4, nullptr, &values);
  EXPECT_TRUE(paths.empty());
  EXPECT_TRUE(values.empty());
}

// Every sample cut at every length, each cut in a heap block of exactly its
// size: the address sanitizer reports any read past the end.
TEST_F(XmlTest, TruncatedInputsAreReadWithinBounds) {
  const char* samples[] = {
      "<?xml version=\"1.0\"?>\r\n<!DOCTYPE sorvenix-data>\r\n<sorvenix-data><a x=\"1\" y = '2'/></sorvenix-data>",
      "<v><![CDATA[1 < 2 ]] ]> ]]></v><w><![CDATA[]]></w>",
      "<a>one<b>two</b>three<!-- c -- > --></a>",
      "<a t=\"x>y\" s = \"q\" flag\t z=>\r\n</a ><  b =  \"q\"  /  >",
      "<!x><![CDATA[<!><![CDATA[",
      "<a x=\"say \\\"hi\\\"\" y=\"&#xE9;\">&#xE3;</a>",
  };
  for (const char* sample : samples) {
    const size_t size = std::strlen(sample);
    for (size_t cut = 0; cut <= size; ++cut) {
      SCOPED_TRACE(std::string(sample, cut));
      char* withZero = static_cast<char*>(std::malloc(cut + 1));
      std::memcpy(withZero, sample, cut);
      withZero[cut] = 0;
      // The parser changes its buffer, so each of the two modes needs a fresh copy of the cut.
      for (int keep = 0; keep <= 1; ++keep) {
        char* copy = static_cast<char*>(std::malloc(cut + 1));
        std::memcpy(copy, withZero, cut + 1);
        CXmlDocument* document = xml_ParseBuffer(copy, static_cast<int>(cut), keep);
        if (document)
          delete document;
        else
          std::free(copy);
      }
      std::free(withZero);

      // The token reader and the flattener are given an end, not a terminator.
      char* exact = static_cast<char*>(std::malloc(cut ? cut : 1));
      std::memcpy(exact, sample, cut);
      for (const char* p = exact; p < exact + cut;) {
        std::unique_ptr<CXmlTag> tag(xml_ReadTag(p, exact + cut));
        // Without this check a token of length 0 would keep the loop at the same place for ever.
        if (!tag || tag->length <= 0) break;
        ASSERT_LE(static_cast<size_t>(tag->length), static_cast<size_t>(exact + cut - p));
        p += tag->length;
      }
      std::vector<std::string> paths, values;
      xml_FlattenToPaths(exact, static_cast<int>(cut), &paths, &values);
      std::free(exact);
    }
  }
}

}  // namespace
