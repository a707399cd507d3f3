// The rich-text reader of the help pane: styles, breaks, escapes, skipped
// destinations and words, hostile input, and the shipped help files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "filters/filtereditormodel.h"
#include "filters/filterrule.h"
#include "filters/rtfreader.h"

namespace {

std::vector<CRtfRun> Read(const std::string& text) { return rtf_Read(text.data(), text.size()); }

TEST(RtfReader, PlainTextOfControlWordsAndEscapes) {
  struct Case {
    const char* rtf;
    const char* text;
  } cases[] = {
      {"{\\rtf1 Hello\\par World}", "Hello\nWorld"},
      {"{\\rtf1 a\\tab b\\line c}", "a\tb\nc"},
      {"{\\rtf1 a\r\nb}", "ab"},                                   // file line ends are no text
      {"{\\rtf1 \\\\ \\{ \\}}", "\\ { }"},
      {"{\\rtf1 caf\\'e9 \\'80}", "caf\xC3\xA9 \xE2\x82\xAC"},    // code page bytes to UTF-8
      {"{\\rtf1 x\\'4}", "x"},                                     // a cut hex escape
      {"{\\rtf1 \\u8364?x}", "\xE2\x82\xAC" "x"},                   // \u with its fallback skipped
      {"{\\rtf1 \\u-4064 ?}", "\xEF\x80\xA0"},
      {"{\\rtf1{\\fonttbl{\\f0 Verdana;}}{\\colortbl;\\red0;}\\f0\\fs20 Text}", "Text"},
      {"{\\rtf1{\\*\\generator Writer;}{\\info{\\title T}}Body}", "Body"},
      {"{\\rtf1\\qc\\sa200\\unknownword123 x}", "x"},              // other words skipped
      {"{\\rtf1 a\\~b\\-c}", "a bc"},
      {"{\\rtf1 a}trailing", "a"},                                 // nothing after the document
      {"{\\rtf1 a{b", "ab"},                                       // unbalanced groups end with the data
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(rtf_PlainText(Read(c.rtf)), c.text) << c.rtf;
}

TEST(RtfReader, BoldAndItalicFollowGroupsAndOffWords) {
  const std::vector<CRtfRun> runs = Read("{\\rtf1 a{\\b b{\\i c}d}\\i e\\i0 f\\b g\\plain h\\b1 i\\b0 j}");
  struct Expected {
    const char* text;
    int bold;
    int italic;
  } expected[] = {{"a", 0, 0}, {"b", 1, 0}, {"c", 1, 1}, {"d", 1, 0}, {"e", 0, 1},
                  {"f", 0, 0}, {"g", 1, 0}, {"h", 0, 0}, {"i", 1, 0}, {"j", 0, 0}};
  ASSERT_EQ(runs.size(), std::size(expected));
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].text, expected[i].text) << i;
    EXPECT_EQ(runs[i].bold, expected[i].bold) << i;
    EXPECT_EQ(runs[i].italic, expected[i].italic) << i;
  }
}

TEST(RtfReader, DeepNestingAndLongWordsStayBounded) {
  std::string deep = "{\\rtf1 ";
  for (int i = 0; i < 10000; ++i) deep += "{\\b ";
  deep += "x";
  const std::vector<CRtfRun> runs = Read(deep);
  EXPECT_EQ(rtf_PlainText(runs), "x");
  const std::string word = "{\\rtf1 \\" + std::string(5000, 'a') + "99999999999999999999 y}";
  EXPECT_EQ(rtf_PlainText(Read(word)), std::string(5000 - 32, 'a') + "99999999999999999999 y");
  // Only the given length is read.
  const std::string text = "{\\rtf1 abc}";
  EXPECT_EQ(rtf_PlainText(rtf_Read(text.data(), 9)), "ab");
  EXPECT_TRUE(rtf_Read(nullptr, 10).empty());
}

// Each shipped help file reads as a title in bold naming its function, text,
// and an example rule that the rule reader takes.
TEST(RtfReader, ShippedHelpFiles) {
  const struct {
    int code;
    const char* title;
  } files[] = {{FILTER_FUNC_RULE, "string Rule(string)"},
               {FILTER_FUNC_FIND, "int Find(string, searchstring, [nStart])"},
               {FILTER_FUNC_LEFT, "string Left(string, nLength)"},
               {FILTER_FUNC_MID, "string Mid(string, nStart, [nLength])"},
               {FILTER_FUNC_RIGHT, "string Right(string, nLength)"}};
  for (const auto& file : files) {
    const std::string path = std::string(SV_HELP_DIR) + "/Helptext/Functions/" + filtereditor_HelpFileName(file.code);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string rtf = bytes.str();
    const std::vector<CRtfRun> runs = rtf_Read(rtf.data(), rtf.size());
    ASSERT_FALSE(runs.empty()) << path;
    EXPECT_EQ(runs[0].bold, 1) << path;
    EXPECT_EQ(runs[0].text, file.title) << path;
    const std::string text = rtf_PlainText(runs);
    EXPECT_EQ(text.find("Verdana"), std::string::npos) << path;  // the font table shows nothing
    const size_t example = text.rfind("\tif ");
    ASSERT_NE(example, std::string::npos) << path;
    const std::string rule = text.substr(example + 1, text.find('\n', example) - example - 1);
    CFilterRule* parsed = filter_ParseRule(rule.c_str());
    ASSERT_NE(parsed, nullptr) << rule;
    ASSERT_NE(parsed->left, nullptr);
    EXPECT_EQ(parsed->left->type, file.code) << rule;
    filter_FreeRule(parsed);
  }
}

}  // namespace
