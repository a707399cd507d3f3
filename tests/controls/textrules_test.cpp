/*
 * Runs tables of input and expected output through two text rules that need no window. The first
 * turns XAML-like markup into label markup and returns 0, or returns -1 with an empty result when
 * the markup is malformed or null. The second decides whether a link may be opened, which holds
 * only for http and https addresses with something after the scheme and no blanks, quotes or line
 * breaks.
 */
#include "controls/textrules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sizes become 1024ths of a point: 16 pixels at 96 per inch are 12 points, and 12 * 1024 = 12288.
// An eight-digit colour loses its first pair, so #80102030 gives #102030. A literal ampersand
// comes out doubled because a label reads a single one as a mnemonic mark.
TEST(MarkupTranslation, Cases) {
  const struct {
    const char* markup;
    const char* expected;
  } cases[] = {
      {"plain", "plain"},
      {"<TextBlock>Network</TextBlock>", "Network"},
      {"<TextBlock><Bold>Net</Bold><LineBreak/><Italic>work</Italic></TextBlock>", "<b>Net</b>\n<i>work</i>"},
      {"<Underline>u</Underline>", "<u>u</u>"},
      {"<TextBlock FontSize='16' FontWeight='Bold'>Head</TextBlock>",
       "<span size=\"12288\" weight=\"bold\">Head</span>"},
      {"<Run Foreground='#F00' Background=\"#80102030\">c</Run>",
       "<span foreground=\"#FF0000\" background=\"#102030\">c</span>"},
      {"<Run Foreground='Red' FontStyle='Italic' FontFamily='Tahoma'>x</Run>",
       "<span foreground=\"red\" style=\"italic\" face=\"Tahoma\">x</span>"},
      {"<Run Foreground='url(x)' FontSize='-3' FontWeight='Wobbly'>x</Run>", "x"},  // unreadable values dropped
      {"<Run TextDecorations='Underline, Strikethrough'>d</Run>", "<u><s>d</s></u>"},
      {"<Hyperlink>site</Hyperlink>", "<span foreground=\"#0000FF\"><u>site</u></span>"},
      {"<Run Text='from &amp; to'/>", "from &amp;&amp; to"},
      {"Tom &amp; Jerry &lt;3 &#233;&#x41;", "Tom &amp;&amp; Jerry &lt;3 \xC3\xA9" "A"},
      {"a & b", "a &amp;&amp; b"},  // a stray ampersand is a character
      {"<TextBlock>\n  <Bold>a</Bold>\n  <Bold>b</Bold>\n</TextBlock>", "<b>a</b><b>b</b>"},
      {"<TextBlock>one   two\tthree</TextBlock>", "one two three"},
      {"<!-- note --><?xml version='1.0'?><Span>s</Span>", "s"},
      {"<Image Source='x.png'/>text", "text"},
      {"<Run Foreground='#00ff00'>\"q\"</Run>", "<span foreground=\"#00ff00\">&quot;q&quot;</span>"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(markup_ToLabelMarkup(c.markup, &out), 0) << c.markup;
    EXPECT_EQ(out, c.expected) << c.markup;
  }
}

TEST(MarkupTranslation, MalformedMarkupGivesNothing) {
  const char* cases[] = {"<Bold>open", "<Bold>x</Italic>", "</Bold>", "<Run Foreground=red>x</Run>",
                         "<Run Foreground='red>x</Run>", "<>", "<Bold", "<!-- open"};
  for (const char* markup : cases) {
    // Starts with old text to show that a failure clears the output and does not just leave it
    // alone.
    std::string out = "old";
    EXPECT_EQ(markup_ToLabelMarkup(markup, &out), -1) << markup;
    EXPECT_EQ(out, "") << markup;
  }
  std::string out;
  EXPECT_EQ(markup_ToLabelMarkup(nullptr, &out), -1);
}

TEST(LinkLabel, OpensOnlyWebLinks) {
  const struct {
    const char* url;
    int allowed;
  } cases[] = {
      {"http://example.org/", 1},
      {"HTTPS://example.org/a?b=c&d", 1},
      {"https://", 0},
      {"file:///etc/passwd", 0},
      {"/usr/bin/xterm", 0},
      {"javascript:alert(1)", 0},
      {"mailto:someone@example.org", 0},
      {"ftp://example.org/", 0},
      {"http://example.org/ --help", 0},
      {"http://example.org/\"x", 0},
      {"http://example.org/\n", 0},
      {" http://example.org/", 0},
      {"", 0},
      {nullptr, 0},
  };
  // A null pointer can't be streamed as text, so the failure message names it instead.
  for (const auto& c : cases) EXPECT_EQ(url_IsWebLink(c.url), c.allowed) << (c.url ? c.url : "(null)");
}

}  // namespace
