#pragma once
// A small reader of rich text (RTF) for the filter editor's help pane:
// groups, \par and \line (line breaks), \b and \i (with their 0 forms),
// \plain, \tab, \'hh (a byte of the Windows Latin code page), \uN with its
// fallback character skipped, and the escaped \\ \{ \}.  Every other
// control word is skipped; groups that are destinations (\fonttbl,
// \colortbl, \stylesheet, \info, \pict and every \* group) are skipped
// whole.  The text comes out in UTF-8.  Bounded by the length given; an
// unbalanced group ends the text.  No state: any thread.
#include <cstddef>
#include <string>
#include <vector>

// A stretch of text in one style.
struct CRtfRun {
  std::string text;  // UTF-8; "\n" for a break, "\t" for a tab
  int bold = 0;
  int italic = 0;
};

// The runs of the document, neighbours of the same style merged.
std::vector<CRtfRun> rtf_Read(const char* data, size_t length);
// The plain text of the runs.
std::string rtf_PlainText(const std::vector<CRtfRun>& runs);
