#pragma once
// The rules of three small windows, kept window-free so tests drive them:
// the splash window (placement and clicks), the tip window (which tips are
// still shown, their texts and the word wrap) and the text output window
// (the buffer that trace-route lines are appended to).  The wx windows
// mirror these.
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/windefs.h"

class CSettingsFramework;
struct CTextOutputLine;

// ---- splash ------------------------------------------------------------------------------------

struct CSplashRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
constexpr int SPLASH_WIDTH = 483;
constexpr int SPLASH_HEIGHT = 111;
constexpr int SPLASH_PICTURE_WIDTH = 480;
constexpr int SPLASH_PICTURE_HEIGHT = 108;
constexpr unsigned SPLASH_TIMER_MS = 3072;
constexpr unsigned SPLASH_REPEAT_MS = 512;
constexpr const char* SPLASH_VERSION_TEXT = "Version 4.92";  // string 129

// Centred on the main window (an empty rectangle when there is none); a main
// window narrower than 480 (lower than 108) keeps the splash at its left
// (top) edge.
CSplashRect splash_Placement(const CSplashRect& mainWindow);

// A press sets the flag; a release after a press ends the about splash (1);
// the start-up splash never ends by a click.
class CSplashClicks {
 public:
  explicit CSplashClicks(int aboutMode) : m_about(aboutMode) {}
  void OnButtonDown() { m_pressed = 1; }
  int OnButtonUp() const { return m_pressed && m_about ? 1 : 0; }

 private:
  int m_about;
  int m_pressed = 0;
};

// ---- the new-version dialog's face ----------------------------------------------------------

constexpr int UPDATE_NEWVERSION_WIDTH = 480;
constexpr int UPDATE_NEWVERSION_HEIGHT = 310;

// Where the new-version dialog draws and places things, in client
// coordinates: the header rule (the version ends at its right end, the
// release date starts at its left end, both just above it), the
// description text 39 pixels from the left and 21 from the right, the
// sunken frame round it, the question 8 pixels under the frame, the check
// box under the question and the Yes and No buttons at the lower right.
struct CNewVersionLayout {
  int ruleLeft = 0;
  int ruleRight = 0;
  int ruleY = 0;
  RECT description{};
  RECT frame{};
  int questionX = 0;
  int questionY = 0;
  RECT checkBox{};
  RECT yes{};
  RECT no{};
};
CNewVersionLayout update_NewVersionLayout(int width, int height, int captionBottom);

// ---- tips --------------------------------------------------------------------------------------

constexpr int TIP_LISTED = 215;     // after an automatic version check
constexpr int TIP_NO_LISTING = 198;  // the internet search of a game without a listing
constexpr int TIP_LINK_TEXT = 213;
constexpr int TIP_LINK_TARGET = 214;
constexpr int TIP_MAX_LINES = 32;
constexpr int TIP_LINE_HEIGHT = 16;

// The text of a tip's string (213, 214, 215, 198); empty for others.
const char* tip_Text(int id);
// "Again" of "Tips\Display\<id>-<subId>" (default 1).
int tip_ShouldShow(CSettingsFramework* settings, int id, int subId);
void tip_StoreAgain(CSettingsFramework* settings, int id, int subId, int again);

struct CTipLine {
  int start = 0;
  int length = 0;
};
// Word-wraps text at blanks so every line is narrower than width (measure
// gives a piece's width); a line feed always ends a line; a word wider than
// a line is broken between characters.  At most TIP_MAX_LINES lines.
std::vector<CTipLine> tip_WrapLines(const std::string& text, int width,
                                    const std::function<int(const std::string&)>& measure);

// ---- text output -------------------------------------------------------------------------------

// One run of text of one format.
struct CTextRun {
  std::string text;
  COLORREF color = 0;
  int italic = 0;
  int bold = 0;
};

// The text of the output window as runs; lines end in CR LF as the lines
// bring them.
class CTextOutputBuffer {
 public:
  // Appends the line at the end (index -1) or at the end of that line.
  void Append(const CTextOutputLine& line);
  std::string Text() const;
  const std::vector<CTextRun>& Runs() const { return m_runs; }
  // Where a line ends: the offset after its last character (before CR LF);
  // the end of the text for a line past the last.
  size_t LineEnd(int lineIndex) const;

 private:
  void InsertAt(size_t offset, const CTextRun& run);
  std::vector<CTextRun> m_runs;
};
