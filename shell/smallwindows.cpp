/*
 * Works out the placement, texts and line breaks of several small windows without drawing
 * anything. The parts are independent: splash and new-version dialog get rectangles computed from
 * the sizes passed in, tips are wrapped with a measuring function from the caller and remember
 * their answer in the settings, and the text output keeps styled runs whose joined text gives the
 * offsets for insertion.
 */
#include "shell/smallwindows.h"

#include <cstdio>

#include "core/settings.h"
#include "query/textoutput.h"

// ---- splash ------------------------------------------------------------------------------------

CSplashRect splash_Placement(const CSplashRect& main) {
  CSplashRect placed;
  // Centring goes by the picture's size, not by the size placed below. A main window smaller than
  // the picture would give a negative offset, so its own edge is used instead.
  placed.left = main.width > SPLASH_PICTURE_WIDTH - 1 ? main.left + (main.width - SPLASH_PICTURE_WIDTH) / 2 : main.left;
  placed.top = main.height > SPLASH_PICTURE_HEIGHT - 1 ? main.top + (main.height - SPLASH_PICTURE_HEIGHT) / 2 : main.top;
  placed.width = SPLASH_WIDTH;
  placed.height = SPLASH_HEIGHT;
  return placed;
}

// ---- the new-version dialog's face ----------------------------------------------------------

CNewVersionLayout update_NewVersionLayout(int width, int height, int captionBottom) {
  constexpr int kButtonWidth = 75, kButtonHeight = 26, kMargin = 12;
  CNewVersionLayout l;
  l.ruleLeft = 40;
  l.ruleRight = width - 20;
  l.ruleY = captionBottom + 16 + 22;
  // Everything down to the check box hangs from the caption. With captionBottom 30 the rule is at
  // 68, the description runs from 82 to 192, its frame ends at 196, the question starts at 204 and
  // the check box at 230.
  l.description = {39, l.ruleY + 14, width - 21, l.ruleY + 14 + 110};
  l.frame = {l.description.left - 4, l.description.top - 4, l.description.right + 4, l.description.bottom + 4};
  l.questionX = 40;
  l.questionY = l.frame.bottom + 8;
  l.checkBox = {40, l.questionY + 26, width - 20, l.questionY + 46};
  // The buttons are placed from the bottom right corner instead: at width 400, No spans 313 to 388
  // and Yes 230 to 305.
  l.no = {width - kMargin - kButtonWidth, height - kMargin - kButtonHeight, width - kMargin, height - kMargin};
  l.yes = {l.no.left - 8 - kButtonWidth, l.no.top, l.no.left - 8, l.no.bottom};
  return l;
}

// ---- tips --------------------------------------------------------------------------------------

const char* tip_Text(int id) {
  switch (id) {
    case TIP_LISTED:
      return "Want other Sorvenix users to see your game servers?\n\nSorvenix has game master servers, as well as a "
             "heartbeat program called SvUplink.  Now it's easy to make your game visible to other Sorvenix users.";
    case TIP_NO_LISTING:
      return "There are no public server listings for this game, so you may not find any servers.\n\nSupport is "
             "limited to servers added using SvUplink, the Sorvenix game masters, LAN servers, or manually entered "
             "servers.";
    case TIP_LINK_TEXT: return "Find out how to get your server listed in Sorvenix";
    case TIP_LINK_TARGET: return "https://www.sorvenix.net/uplink.html";
    default: return "";
  }
}

namespace {

// Reading and storing share this name, so an answer is found again only under the same pair: 3 and
// 7 give "Tips\Display\3-7".
std::string TipGroup(int id, int subId) {
  char group[48];
  std::snprintf(group, sizeof group, "Tips\\Display\\%d-%d", id, subId);
  return group;
}

// The longest start of text[from, end) that fits, at least one character.
size_t FittingCharacters(const std::string& text, size_t from, size_t end, int width,
                         const std::function<int(const std::string&)>& measure) {
  // The first character is taken unmeasured, so the wrapper moves forward even when the width is
  // too small for it.
  size_t count = 1;
  while (from + count < end && measure(text.substr(from, count + 1)) < width) ++count;
  return count;
}

}  // namespace

int tip_ShouldShow(CSettingsFramework* settings, int id, int subId) {
  if (settings == nullptr) return 1;
  return settings->GetBool(TipGroup(id, subId).c_str(), "Again", TRUE, 0) ? 1 : 0;
}

void tip_StoreAgain(CSettingsFramework* settings, int id, int subId, int again) {
  if (settings != nullptr) settings->SetBool(TipGroup(id, subId).c_str(), "Again", again ? 1 : 0);
}

std::vector<CTipLine> tip_WrapLines(const std::string& text, int width,
                                    const std::function<int(const std::string&)>& measure) {
  std::vector<CTipLine> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  while (start <= text.size() && lines.size() < TIP_MAX_LINES) {
    size_t paragraphEnd = text.find('\n', start);
    if (paragraphEnd == std::string::npos) paragraphEnd = text.size();
    if (start == paragraphEnd && start == text.size() && !lines.empty()) break;
    size_t end = start;
    // Whole words while the line stays narrower than the width.
    while (end < paragraphEnd) {
      // Searching from end + 1 steps over the space where the last accepted word stopped. If each
      // character measures 1 and the width is 6, "aa bb cc" accepts "aa", then "aa bb", and
      // refuses the whole; the line is {0, 5} and the next starts at 6.
      size_t next = text.find(' ', end + 1);
      if (next == std::string::npos || next > paragraphEnd) next = paragraphEnd;
      if (measure(text.substr(start, next - start)) >= width) break;
      end = next;
    }
    // Not even the first word fits, so it is cut between characters.
    if (end == start && start < paragraphEnd) end = start + FittingCharacters(text, start, paragraphEnd, width, measure);
    lines.push_back({static_cast<int>(start), static_cast<int>(end - start)});
    start = end;
    while (start < paragraphEnd && text[start] == ' ') ++start;
    // The line feed is skipped only once its paragraph is used up. An empty paragraph between two
    // line feeds gives a line of length 0, while a line feed at the very end adds none.
    if (start == paragraphEnd) {
      if (paragraphEnd == text.size()) break;
      start = paragraphEnd + 1;
    }
  }
  return lines;
}

// ---- text output -------------------------------------------------------------------------------

size_t CTextOutputBuffer::LineEnd(int lineIndex) const {
  const std::string text = Text();
  size_t start = 0;
  for (int line = 0; line < lineIndex; ++line) {
    const size_t feed = text.find('\n', start);
    if (feed == std::string::npos) return text.size();
    start = feed + 1;
  }
  size_t end = text.find('\n', start);
  if (end == std::string::npos) return text.size();
  if (end > start && text[end - 1] == '\r') --end;
  return end;
}

// Here position is the text offset where run i begins. An offset where a run ends puts the new run
// behind it without a split. Otherwise the run is divided: offset 4 in "abc", "def" gives "abc",
// "d", the new run, "ef".
void CTextOutputBuffer::InsertAt(size_t offset, const CTextRun& run) {
  size_t position = 0;
  for (size_t i = 0; i < m_runs.size(); ++i) {
    const size_t size = m_runs[i].text.size();
    if (offset <= position + size) {
      if (offset == position + size) {
        m_runs.insert(m_runs.begin() + static_cast<long>(i) + 1, run);
        return;
      }
      // Copying the whole run first gives the tail the same colour and style as the part before
      // the insertion.
      CTextRun tail = m_runs[i];
      tail.text = m_runs[i].text.substr(offset - position);
      m_runs[i].text.resize(offset - position);
      m_runs.insert(m_runs.begin() + static_cast<long>(i) + 1, run);
      m_runs.insert(m_runs.begin() + static_cast<long>(i) + 2, tail);
      return;
    }
    position += size;
  }
  m_runs.push_back(run);
}

void CTextOutputBuffer::Append(const CTextOutputLine& line) {
  CTextRun run{line.text, line.color, line.italic ? 1 : 0, line.bold ? 1 : 0};
  if (line.newLine == 1) run.text += "\r\n";
  // The offset counts characters over all runs joined, the same measure InsertAt walks by.
  const size_t offset = line.lineIndex == -1 ? Text().size() : LineEnd(line.lineIndex);
  InsertAt(offset, run);
}

std::string CTextOutputBuffer::Text() const {
  std::string text;
  for (const CTextRun& run : m_runs) text += run.text;
  return text;
}
