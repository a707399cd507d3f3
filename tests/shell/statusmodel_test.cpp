// The status pane's model: entries per owner with their expiry on an
// injected clock, the progress line, the drawing rules on a recording
// canvas, and writers on other threads.
#include "shell/statusmodel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/recordingcanvas.h"

namespace {

const int kJobA = 1;
const int kJobB = 2;
// An owner is only an address that tells writers apart. kFixedOwner holds the bare value 1 and
// points at no object, so the model may compare owners but must not read through them.
const void* const A = &kJobA;
const void* const B = &kJobB;
const void* const kFixedOwner = reinterpret_cast<const void*>(1);

// Time moves only when a test calls Advance, so expiry can be checked to the millisecond without
// waiting.
class FakeClock {
 public:
  // The returned function holds a pointer to this clock, so the clock must outlive the model. The
  // tests declare it first for that reason.
  CStatusModel::MillisecondClock Source() {
    return [this] { return m_now.load(); };
  }
  void Advance(int64_t ms) { m_now += ms; }

 private:
  // Atomic because writer threads may read the time through the model while the test's own thread
  // advances it.
  std::atomic<int64_t> m_now{1000000};
};

// Records what the loader was asked for and makes a fresh icon for every id
// below 100 (the ones "on disk").
struct FakeIcons {
  CStatusModel::IconLoader Loader() {
    return [this](int id) -> HICON {
      loads.push_back(id);
      return id < 100 ? icon_Create(16, 16, nullptr) : nullptr;
    };
  }
  // A plain vector without a lock: it relies on the loader being called from one thread, the one
  // that calls ResolveIcons.
  std::vector<int> loads;
};

std::string Shown(const CStatusModel& model) {
  const CStatusSnapshot shot = model.Snapshot();
  return shot.hasEntry ? shot.text : "<none>";
}

// ---- entries -----------------------------------------------------------------

struct Write {
  const char* text;
  int seconds;
  const void* owner;
};

struct OwnerCase {
  const char* name;
  std::vector<Write> writes;
  int entries;
  const char* shown;
};

// The model shows the entry that was added last, not the one written last. For the writes A, B, A2
// the third changes the first entry in place, so two entries remain and "B" is still on top. A
// null owner never matches an earlier entry, which is why two such writes make two entries.
TEST(StatusModel, EntriesPerOwner) {
  const OwnerCase cases[] = {
      {"second write of an owner replaces its text", {{"Refreshing", -1, A}, {"Complete", 2, A}}, 1, "Complete"},
      {"null owners add an entry each", {{"Welcome", 5, nullptr}, {"Hello", 5, nullptr}}, 2, "Hello"},
      {"a reused entry keeps its place below a newer one",
       {{"Job A", -1, A}, {"General", 5, nullptr}, {"Job A again", -1, A}},
       2,
       "General"},
      {"owners are told apart", {{"A", -1, A}, {"B", -1, B}, {"A2", -1, A}}, 2, "B"},
      {"the fixed owner 1 is one more owner", {{"x", -1, kFixedOwner}, {"y", -1, kFixedOwner}}, 1, "y"},
      {"a null text is empty", {{nullptr, 2, A}}, 1, ""},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.name);
    CStatusModel model;
    for (const Write& w : c.writes) model.SetEntry(w.text, w.seconds, 6, STATUS_DEFAULT_COLOUR, 0, w.owner);
    EXPECT_EQ(model.Snapshot().entryCount, c.entries);
    EXPECT_EQ(Shown(model), c.shown);
  }
}

// Each step advances the clock from where the step before left it. "finished" lives 2 s: it is
// there at 1999 ms and gone at 2000. "welcome" lives 5 s: it is there at 2000 + 2999 = 4999 ms and
// gone at 5000. An entry thus goes as soon as its full time has passed, and Expire returns TRUE
// only in a step that removes something.
TEST(StatusModel, EntriesExpireOnTheClock) {
  FakeClock clock;
  CStatusModel model(clock.Source());
  model.SetEntry("forever (0)", 0, 6, STATUS_DEFAULT_COLOUR, 0, A);
  model.SetEntry("forever (-1)", -1, 6, STATUS_DEFAULT_COLOUR, 0, B);
  model.SetEntry("welcome", 5, 2, STATUS_DEFAULT_COLOUR, 0, nullptr);
  model.SetEntry("finished", 2, 6, STATUS_DEFAULT_COLOUR, 0, nullptr);

  struct Step {
    int64_t advanceMs;
    BOOL anyWent;
    int entries;
    const char* shown;
  };
  const Step steps[] = {
      {0, FALSE, 4, "finished"},
      {1999, FALSE, 4, "finished"},  // shown for its whole display time
      {1, TRUE, 3, "welcome"},       // 2 s: gone, the older entry shows again
      {2999, FALSE, 3, "welcome"},
      {1, TRUE, 2, "forever (-1)"},
      {3600 * 1000, FALSE, 2, "forever (-1)"},  // 0 and -1 never expire
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.shown);
    clock.Advance(step.advanceMs);
    EXPECT_EQ(model.Expire(), step.anyWent);
    EXPECT_EQ(model.Snapshot().entryCount, step.entries);
    EXPECT_EQ(Shown(model), step.shown);
  }

  // The owner writes again: its entry (not a new one) takes the new time.
  model.SetEntry("Complete", 2, 6, STATUS_DEFAULT_COLOUR, 0, B);
  // Still two: the endless entry of B was rewritten in place and now has a deadline 2 s from this
  // write.
  EXPECT_EQ(model.Snapshot().entryCount, 2);
  clock.Advance(2000);
  EXPECT_TRUE(model.Expire());
  EXPECT_EQ(Shown(model), "forever (0)");
  // Once expired, the owner's next write appends a fresh entry.
  model.SetEntry("Again", -1, 6, STATUS_DEFAULT_COLOUR, 0, B);
  // Two again, the endless one of A and the new one of B, which now counts as the newest.
  EXPECT_EQ(model.Snapshot().entryCount, 2);
  EXPECT_EQ(Shown(model), "Again");
}

TEST(StatusModel, OlderJobEntryWaitsBehindANewerGeneralOne) {
  FakeClock clock;
  CStatusModel model(clock.Source());
  model.SetEntry("Refreshing", -1, 6, 0xFFC0C0, 0, A);
  model.SetEntry("Generating HTML", 2, 6, STATUS_DEFAULT_COLOUR, 0, nullptr);
  // This replaces the endless time of A's entry with 2 s from now but leaves it below the general
  // entry. Both deadlines fall on the same millisecond, so the text is never shown.
  model.SetEntry("Finished refreshing", 2, 6, STATUS_DEFAULT_COLOUR, 0, A);
  EXPECT_EQ(Shown(model), "Generating HTML");
  clock.Advance(2000);
  // Both went at the same tick: the job's update had its 2 s behind the other.
  EXPECT_TRUE(model.Expire());
  EXPECT_EQ(Shown(model), "<none>");
}

// SetEntry stores an icon id and ResolveIcons does the loading, which keeps icon work off the
// writers' threads. ResolveIcons returns TRUE when it has loaded an icon, as for 34, and FALSE
// when the id is unchanged or the loader gives null.
TEST(StatusModel, IconsAreLoadedOnTheWindowThreadAndReplaced) {
  FakeIcons icons;
  CStatusModel model;
  model.SetIconLoader(icons.Loader());
  model.SetEntry("Stopped", 2, 9, 0xC0C0FF, 34, A);
  EXPECT_FALSE(model.Snapshot().hasIcon);  // a writer only records the id
  EXPECT_TRUE(model.ResolveIcons());
  EXPECT_TRUE(model.Snapshot().hasIcon);
  EXPECT_EQ(model.Snapshot().colour, 0xC0C0FFu);

  model.SetEntry("Stopped", 2, 9, 0xC0C0FF, 34, A);  // same icon stays loaded
  EXPECT_FALSE(model.ResolveIcons());
  model.SetEntry("Missing", 2, 9, 0xC0C0FF, 250, A);  // no file: no icon
  EXPECT_FALSE(model.ResolveIcons());
  // The icon of 34 must not linger when its successor cannot be loaded.
  EXPECT_FALSE(model.Snapshot().hasIcon);
  model.SetEntry("Back", 2, 9, 0xC0C0FF, 7, A);
  model.ResolveIcons();
  model.SetEntry("None", 2, 9, 0xC0C0FF, 0, A);
  model.ResolveIcons();
  EXPECT_FALSE(model.Snapshot().hasIcon);
  // 34 was written twice but loaded once, and id 0 stands for no icon, so the loader is not asked
  // for it.
  EXPECT_EQ(icons.loads, (std::vector<int>{34, 250, 7}));
  // The replaced icons were destroyed; a leak checker sees any that was not.
}

// ---- progress ----------------------------------------------------------------

TEST(StatusModel, FilledWidthNeverDividesByZero) {
  struct Case {
    int position, total, filled;
  };
  // The width is position * 180 / total, rounded down and held between 0 and 180: 1 of 10 gives
  // 18, 1 of 1000 gives 0.18 and so 0, and 11 of 10 stays at 180. A total of zero or less gives 0.
  // For 2000000000 of 2100000000 the product is 360000000000, which needs 64 bits; the result is
  // 171.4, cut to 171.
  const Case cases[] = {
      {0, 0, 0},       {5, 0, 0},           {5, -3, 0},        {-1, 10, 0},     {0, 10, 0},
      {1, 10, 18},     {5, 10, 90},         {10, 10, 180},     {11, 10, 180},   {1, 3, 60},
      {2, 3, 120},     {1, 1000, 0},        {2147483647, 2147483647, 180},
      {2000000000, 2100000000, 171},  // position * 180 overflows an int
  };
  for (const Case& c : cases) {
    EXPECT_EQ(status_FilledWidth(c.position, c.total), c.filled) << c.position << " of " << c.total;
  }
}

TEST(StatusModel, ProgressLine) {
  CStatusModel model;
  model.SetProgressPos(3, "ignored");  // no progress line yet: nothing
  EXPECT_FALSE(model.Snapshot().hasProgress);

  // Setting a text creates the progress line, unlike setting a position, but leaves its bar
  // hidden.
  model.SetProgressText("1 minute, 5 seconds until refresh");
  CStatusSnapshot shot = model.Snapshot();
  ASSERT_TRUE(shot.hasProgress);
  EXPECT_FALSE(shot.progress.visible);
  EXPECT_EQ(shot.progress.text, "1 minute, 5 seconds until refresh");

  model.ShowProgress(TRUE, 12, nullptr);
  model.SetProgressPos(4, "Refreshing server 4 of 12");
  // Null means "leave the text" in SetProgressPos and SetProgressText, but "no text" in
  // ShowProgress.
  model.SetProgressPos(5, nullptr);  // keeps the text
  model.SetProgressText(nullptr);    // keeps it too
  shot = model.Snapshot();
  EXPECT_TRUE(shot.progress.visible);
  EXPECT_EQ(shot.progress.total, 12);
  EXPECT_EQ(shot.progress.position, 5);
  EXPECT_EQ(shot.progress.text, "Refreshing server 4 of 12");
  EXPECT_EQ(shot.progress.textColour, STATUS_DEFAULT_COLOUR);

  model.ShowProgress(FALSE, 0, nullptr);  // a null text empties it
  shot = model.Snapshot();
  EXPECT_FALSE(shot.progress.visible);
  EXPECT_EQ(shot.progress.text, "");
}

// ---- painting ----------------------------------------------------------------

constexpr int kWidth = 600;
// A 16 pixel icon in this height gets (22 - 16) / 2 = 3 pixels above and below, so it spans 3 to
// 19.
constexpr int kHeight = 22;
constexpr COLORREF kLeft = RGB(10, 20, 30);
constexpr COLORREF kRight = RGB(200, 210, 220);

std::vector<CRecordingCanvas::Call> Texts(const CRecordingCanvas& canvas) {
  return canvas.CallsOf(CRecordingCanvas::kText);
}

TEST(StatusModelPaint, GradientEntryTextAndIcon) {
  FakeIcons icons;
  CStatusModel model;
  model.SetIconLoader(icons.Loader());
  CRecordingCanvas empty;
  model.Paint(empty, kWidth, kHeight, kLeft, kRight);
  const auto fills = empty.CallsOf(CRecordingCanvas::kFill);
  // The progress bar test counts on this number too: it drops the first kWidth fills to reach
  // those of the bar.
  ASSERT_EQ(fills.size(), static_cast<size_t>(kWidth));  // one column at a time
  EXPECT_EQ(fills.front().colour, kLeft);
  EXPECT_EQ(fills.front().rect, (RECT{0, 0, 1, kHeight}));
  EXPECT_TRUE(Texts(empty).empty());

  struct Case {
    const char* name;
    COLORREF colour;
    int iconId;
    COLORREF drawn;
    int textLeft;
  };
  // Without an icon the text starts at 16. An icon takes 8 to 24 and another 8 pixels of space
  // follow, so the text moves to 32. All cases share one model and one owner, so the last one also
  // checks that the icon of 34 and its indent are gone once id 200 fails to load.
  const Case cases[] = {
      {"white for -1, no icon", STATUS_DEFAULT_COLOUR, 0, RGB(255, 255, 255), 16},
      {"own colour and icon", 0xC0C0FF, 34, 0xC0C0FF, 32},
      {"missing icon file: no icon", 0xFFC0C0, 200, 0xFFC0C0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.SetEntry("Stopped", 2, 6, c.colour, c.iconId, A);
    // Has to come before Paint: after SetEntry alone the model has only the icon's id and nothing
    // to draw.
    model.ResolveIcons();
    CRecordingCanvas canvas;
    model.Paint(canvas, kWidth, kHeight, kLeft, kRight);
    const auto texts = Texts(canvas);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Stopped");
    EXPECT_EQ(texts[0].colour, c.drawn);
    EXPECT_EQ(texts[0].font, status_EntryFont());
    EXPECT_EQ(texts[0].rect.left, c.textLeft);
    EXPECT_GE(texts[0].rect.top, 1);
    const auto drawnIcons = canvas.CallsOf(CRecordingCanvas::kIcon);
    if (c.iconId == 34) {
      ASSERT_EQ(drawnIcons.size(), 1u);
      EXPECT_EQ(drawnIcons[0].rect, (RECT{8, (kHeight - 16) / 2, 24, (kHeight - 16) / 2 + 16}));
    } else {
      EXPECT_TRUE(drawnIcons.empty());
    }
  }
}

// At 6 pixels a character the text would be 1200 wide in a pane of 300, so it has to be cut, and
// the dots must fit within the pane as well.
TEST(StatusModelPaint, LongEntryEndsInAnEllipsis) {
  CStatusModel model;
  model.SetEntry(std::string(200, 'x').c_str(), -1, 6, STATUS_DEFAULT_COLOUR, 0, nullptr);
  CRecordingCanvas canvas;
  model.Paint(canvas, 300, kHeight, kLeft, kRight);
  const auto texts = Texts(canvas);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_LE(texts[0].rect.right, 300);
  EXPECT_EQ(texts[0].text.substr(texts[0].text.size() - 3), "...");
}

TEST(StatusModelPaint, ProgressBarAndText) {
  const int barLeft = kWidth - STATUS_BAR_WIDTH - STATUS_BAR_RIGHT_GAP;
  const int barTop = (kHeight - STATUS_BAR_HEIGHT) / 2;
  const int barBottom = barTop + STATUS_BAR_HEIGHT;
  struct Fill {
    RECT rect;
    COLORREF colour;
  };
  struct Case {
    const char* name;
    BOOL visible;
    int total, position;
    const char* text;
    std::vector<Fill> fills;  // after the gradient
    int textLeft;             // -1: no text
  };
  // The recording canvas measures 6 pixels a byte: 25 bytes, 150 pixels.
  const char* refreshing = "Refreshing server 3 of 12";
  // Position 3 of 12 fills 3 * 180 / 12 = 45 pixels. Only parts with some width are drawn, so an
  // empty or a full bar is a single fill. The text of 150 pixels sits (180 - 150) / 2 = 15 into
  // the bar, at 600 - 180 - 4 + 15 = 431; with the bar hidden it ends 4 pixels from the right edge
  // and starts at 600 - 150 - 4 = 446.
  const Case cases[] = {
      {"total 0 shows an empty bar",
       TRUE, 0, 3, "", {{{barLeft, barTop, barLeft + 180, barBottom}, STATUS_BAR_EMPTY}}, -1},
      {"part done, text centred over the bar",
       TRUE, 12, 3, refreshing,
       {{{barLeft, barTop, barLeft + 45, barBottom}, STATUS_BAR_FILL},
        {{barLeft + 45, barTop, barLeft + 180, barBottom}, STATUS_BAR_EMPTY}},
       kWidth - 180 + 15 - 4},
      {"past the end is full",
       TRUE, 12, 40, "", {{{barLeft, barTop, barLeft + 180, barBottom}, STATUS_BAR_FILL}}, -1},
      {"hidden bar: the text is right-aligned", FALSE, 12, 3, refreshing, {}, kWidth - 150 - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStatusModel model;
    model.ShowProgress(c.visible, c.total, c.text);
    // The order matters: a position set before ShowProgress has made the line would be dropped.
    // The null keeps the case's text.
    model.SetProgressPos(c.position, nullptr);
    CRecordingCanvas canvas;
    model.Paint(canvas, kWidth, kHeight, kLeft, kRight);
    auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
    // The gradient is painted first, one fill for each column; what is left belongs to the bar.
    fills.erase(fills.begin(), fills.begin() + kWidth);
    ASSERT_EQ(fills.size(), c.fills.size());
    for (size_t i = 0; i < fills.size(); ++i) {
      EXPECT_EQ(fills[i].rect, c.fills[i].rect) << i;
      EXPECT_EQ(fills[i].colour, c.fills[i].colour) << i;
    }
    const auto texts = Texts(canvas);
    // An empty text must cause no text call at all, not a call with an empty string.
    if (c.textLeft < 0) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, c.text);
    EXPECT_EQ(texts[0].font, status_ProgressFont());
    EXPECT_EQ(texts[0].colour, RGB(255, 255, 255));
    EXPECT_EQ(texts[0].rect.left, c.textLeft);
    EXPECT_LE(texts[0].rect.right, kWidth);
  }
}

TEST(StatusModelPaint, TinyPaneStillPaints) {
  CStatusModel model;
  model.SetEntry("Welcome to Sorvenix!", 5, 2, STATUS_DEFAULT_COLOUR, 0, nullptr);
  model.ShowProgress(TRUE, 0, "x");
  CRecordingCanvas canvas;
  model.Paint(canvas, 0, -5, kLeft, kRight);  // a pane not laid out yet
  const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  ASSERT_FALSE(fills.empty());
  // Width 0 and height -5 are both raised to 1, so the gradient still has one column. The visible
  // bar with total 0 goes through the same Paint call.
  EXPECT_EQ(fills.front().rect, (RECT{0, 0, 1, 1}));
}

// ---- threads -----------------------------------------------------------------

// Job threads write while the window thread expires, resolves icons and
// paints; run under the sanitizers this shows any unguarded access.
TEST(StatusModel, WritersOnOtherThreads) {
  FakeClock clock;
  FakeIcons icons;
  CStatusModel model(clock.Source());
  model.SetIconLoader(icons.Loader());
  std::atomic<int> running{4};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&model, &running, t] {
      // Values 16 to 19, one owner for each thread, used as mere addresses.
      const void* owner = reinterpret_cast<const void*>(static_cast<uintptr_t>(t + 16));
      for (int i = 0; i < 2000; ++i) {
        // The time runs through -1, 0 and 1, so entries switch between endless and one second. The
        // icon id changes with every write (34, 1, 2, 3), and all of these load, so icons are
        // replaced all the while.
        model.SetEntry("Refreshing", i % 3 - 1, 6, STATUS_DEFAULT_COLOUR, i % 4 == 0 ? 34 : i % 4, owner);
        // A null owner adds an entry each time, 8000 over the four threads; Expire clears them
        // away in the loop below while more arrive.
        model.SetEntry("general", 1, 6, STATUS_DEFAULT_COLOUR, 0, nullptr);
        // The total runs from 0 to 4, so Paint also meets a zero total here.
        model.ShowProgress(TRUE, i % 5, "Refreshing server");
        model.SetProgressPos(i, nullptr);
        model.SetProgressText("tick");
      }
      --running;
    });
  }
  while (running.load() > 0) {
    clock.Advance(500);
    model.Expire();
    model.ResolveIcons();
    // A new canvas for each round keeps the list of recorded calls from growing.
    CRecordingCanvas canvas;
    model.Paint(canvas, 200, kHeight, kLeft, kRight);
  }
  // A std::thread must be joined before it is destroyed, and the writers use model and running by
  // reference, so both must outlive them.
  for (auto& writer : writers) writer.join();
  // Every job kept at most one entry of its own.
  clock.Advance(10000);
  model.Expire();
  // The general entries are long past their one second by now. The last write of each thread has i
  // = 1999, and 1999 % 3 - 1 = 0 never expires, so one entry for each of the four owners may stay.
  EXPECT_LE(model.Snapshot().entryCount, 4);
}

}  // namespace
