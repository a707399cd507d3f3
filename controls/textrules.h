#pragma once
// The rules of the text and link controls that need no window: the
// translation of the page headers' markup into the toolkit's label markup,
// and which links a link label may open.
//
// The markup is the XAML-like language of the page headers:
//   <TextBlock FontSize="16"><Bold>Network</Bold><LineBreak/>
//   <Run Foreground="#808080">Sockets and limits</Run></TextBlock>
// Bold, Italic, Underline and LineBreak become <b>, <i>, <u> and a line
// break; Hyperlink is drawn blue and underlined (it is not clickable); any
// other element (TextBlock, Run, Span, Border, ...) becomes a <span> with the
// attributes Foreground, Background, FontWeight, FontStyle, FontSize (pixels
// at 96 per inch), FontFamily and TextDecorations, or nothing when it has
// none of them; Run's Text attribute is its text.  Whitespace runs become
// one blank; whitespace that only lays out the markup (it holds a line
// break) is dropped.  The result is markup for wxControl::SetLabelMarkup,
// where '&' marks a mnemonic, so a literal ampersand comes out as
// "&amp;&amp;".
#include <string>

// 0 and the label markup, or -1 (and an empty text) when the markup is not
// well formed.  A null markup gives -1.
int markup_ToLabelMarkup(const char* markup, std::string* out);

// 1 when the link label may open the URL: an http or https URL without
// blanks, quotes or control characters.  Nothing else is ever opened (no
// files, no other schemes, no programs).
int url_IsWebLink(const char* url);

// The character height of rich text of the size, in twips: size x 14.4,
// truncated (12 gives 172, a point size of 8.6).
int richedit_SizeToTwips(int size);
