// The history store: History.xml written and read, the log, the saver.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/game.h"
#include "filters/history.h"
#include "platform/filewriter.h"
#include "platform/winmsg.h"
#include "tests/support/tempdir.h"

namespace {

// A clock the test moves: the saver's pauses wait for the test's Tick, so
// after Tick returns the saver has taken exactly that many steps.
class StepClock : public CHistoryClock {
 public:
  explicit StepClock(time_t start) : m_now(start) {}
  // Whole seconds only: ten ticks of 100 ms are needed before the time moves on by one.
  time_t Now() override {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_now + m_millis / 1000;
  }
  // The requested length is ignored. The saver sleeps here until Tick grants a step or Wake ends
  // the waiting, and m_waiting tells Tick that it has arrived.
  void Pause(int) override {
    std::unique_lock<std::mutex> hold(m_lock);
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait(hold, [this] { return m_awake || m_grants > 0; });
    // A grant is used up by one pause, so a single Tick cannot let the saver run two steps.
    if (m_grants > 0) --m_grants;
    --m_waiting;
    m_changed.notify_all();
  }
  void Wake() override {
    std::lock_guard<std::mutex> hold(m_lock);
    // Stays set, so later pauses return at once and a store being destroyed can stop its saver
    // without further ticks.
    m_awake = true;
    m_changed.notify_all();
  }
  // Lets the saver take `steps` steps of 100 ms each; returns when it waits
  // for the next.
  void Tick(int steps = 1) {
    for (int i = 0; i < steps; ++i) {
      std::unique_lock<std::mutex> hold(m_lock);
      // Waits until the saver is parked with no grant left over; otherwise this step could be
      // mixed up with the one before. Without a saver thread on this clock the call would block
      // for good.
      m_changed.wait(hold, [this] { return m_waiting == 1 && m_grants == 0; });
      // The time moves before the grant, so the released step already sees the new time.
      m_millis += HISTORY_SAVER_TICK_MS;
      m_grants = 1;
      m_changed.notify_all();
      // A used grant plus a saver waiting again means that the step is finished, and the test may
      // look at files and store without a race.
      m_changed.wait(hold, [this] { return m_grants == 0 && m_waiting == 1; });
    }
  }
  // Moves the time on, then lets the saver take one step.
  void Advance(int seconds) {
    {
      // The lock is held for this block only, because Tick takes the same mutex and would
      // otherwise deadlock.
      std::lock_guard<std::mutex> hold(m_lock);
      m_now += seconds;
    }
    Tick();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  // Seconds from the start value and from Advance; the 100 ms steps are kept apart in m_millis and
  // added in Now.
  time_t m_now;
  long long m_millis = 0;
  int m_waiting = 0;
  int m_grants = 0;
  bool m_awake = false;
};

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime find out itself whether daylight saving applies, which the Berlin cases need.
  // The fields count from 1900 and from month 0, so June 2026 is 126 and 5.
  t.tm_isdst = -1;
  return mktime(&t);
}

// Changing TZ alone is not enough: tzset makes the C library take the new value over for localtime
// and mktime.
void SetZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

bool Exists(const std::string& path) {
  struct stat st = {};
  return stat(path.c_str(), &st) == 0;
}

// A file that is missing or cannot be opened reads as an empty text, so Occurrences then gives 0
// and the test fails on the count.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search goes on one character after a hit, so overlapping hits count too: "aa" occurs twice
  // in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

const time_t kNoon = 1781524800;  // 15 June 2026 12:00:00 UTC, a Monday

class HistoryStoreTest : public ::testing::Test {
 protected:
  // In UTC kNoon is 12:00 local time, and the C locale keeps the day and month names of the log
  // lines in English.
  void SetUp() override {
    SetZone("UTC");
    std::setlocale(LC_TIME, "C");
  }
  void TearDown() override {
    // The hook is process-wide. Removing it here keeps a test that stopped early from failing the
    // writes of the next one.
    filewriter_SetHook(nullptr);
    SetZone("UTC");
  }
  std::string HistoryFile() const { return dir.File("History.xml"); }
  // A loaded store over `text` (written as History.xml first unless empty).
  std::unique_ptr<CHistoryFramework> Loaded(StepClock* clock, const std::string& text) {
    // An empty text leaves a file from before in place. The tests that read back what they saved
    // use this to load the same History.xml again.
    if (!text.empty()) dir.Write("History.xml", text);
    // The store keeps the address of the clock, so a test must declare the clock first to have it
    // outlive the store.
    auto store = std::make_unique<CHistoryFramework>(clock);
    store->SetPath(HistoryFile().c_str());
    store->Load(0);
    return store;
  }
  TempDir dir;
};

// Both arguments are whole lines that bring their own tabs and line ends; an empty string adds no
// line.
std::string Document(const std::string& settings, const std::string& dates) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE sorvenix-data>\n<sorvenix-data>\n\t<history>\n\t\t<settings>\n" +
         settings + "\t\t</settings>\n" + dates + "\t</history>\n</sorvenix-data>\n";
}

// ---- the writer -------------------------------------------------------------------

TEST_F(HistoryStoreTest, WritesEveryLineOfTheFileAsTheFormatFixesIt) {
  StepClock clock(kNoon);
  CHistoryFramework store(&clock);
  store.SetLogFile(1, "/logs/a&b<c.log");
  store.AddActionFilter(HISTORY_FRIEND_LOGON);
  store.AddActionFilter(99);  // no name: left out
  store.SetDaysToKeep(3, 0);
  // Two days back plus a minute is 13 June 12:01, inside the three days to keep.
  store.AddItem(kNoon - 86400 * 2 + 60, HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr);
  auto connect = store.AddItem(kNoon - 3600, HISTORY_SERVER_CONNECT, GAME_QUAKE3, "<&>", "10.0.0.1", 27960, nullptr);
  store.SetDuration(connect, 3725, 0);
  // The literal is split because a hex escape takes as many hex digits as follow, and the letter A
  // would become part of it. The three bytes 80, FF and 41 give gP9B in base64.
  auto logon = store.AddItem(kNoon - 1800, HISTORY_FRIEND_LOGON, GAME_QUAKE3, "\x80\xff" "A", "h", 27961, "Bob");
  // Has game 0. The expected text below shows the friend's name for this item and no server_data,
  // although a server name was passed.
  store.AddItem(kNoon - 1, HISTORY_FRIEND_LOGOFF, 0, "Srv", "h", 1, "<&>");
  store.AddItem(kNoon, HISTORY_SERVER_DISCONNECT, GAME_QUAKE3, "Srv", "h", 2, nullptr);
  store.AddItem(kNoon, HISTORY_APPLICATION_SHUTDOWN, 0, nullptr, nullptr, 0, nullptr);
  // Exactly three days old, which is one moment too old: an item has to be newer than the limit.
  store.AddItem(kNoon - 86400 * 3, HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr);  // not kept
  store.SetDuration(logon, 0x100000005LL, 0);                                                      // low bits: 5

  // The newest day comes first, days without items such as the 14th are left out, and positions
  // count from 0 within a day. A duration of 0 writes no duration line. In paths & and < are
  // escaped, while names are in base64 and need no escaping.
  EXPECT_EQ(history_FileText(&store, kNoon),
            "<?xml version=\"1.0\"?>\n"
            "<!DOCTYPE sorvenix-data>\n"
            "<sorvenix-data>\n"
            "\t<history>\n"
            "\t\t<settings>\n"
            "\t\t\t<days_to_keep_history>3</days_to_keep_history>\n"
            "\t\t\t<logfile_pathname>/logs/a&amp;b&lt;c.log</logfile_pathname>\n"
            "\t\t\t<logfile_enabled>TRUE</logfile_enabled>\n"
            "\t\t\t<toolbar_history_filters>TRUE</toolbar_history_filters>\n"
            "\t\t\t<action_filters>\n"
            "\t\t\t\t<action>FRIEND_LOGON</action>\n"
            "\t\t\t</action_filters>\n"
            "\t\t</settings>\n"
            "\t\t<history_date year=\"2026\" month=\"6\" day=\"15\" item_count=\"5\">\n"
            "\t\t\t<history_item hour=\"11\" minute=\"0\" second=\"0\" position=\"0\">\n"
            "\t\t\t\t<action>SERVER_CONNECT</action>\n"
            "\t\t\t\t<duration_seconds>3725</duration_seconds>\n"
            "\t\t\t\t<server_data>\n"
            "\t\t\t\t\t<game>QUAKE3</game>\n"
            "\t\t\t\t\t<ip_address>10.0.0.1</ip_address>\n"
            "\t\t\t\t\t<query_port>27960</query_port>\n"
            "\t\t\t\t\t<name encoding=\"base64\">PCY+</name>\n"
            "\t\t\t\t</server_data>\n"
            "\t\t\t</history_item>\n"
            "\t\t\t<history_item hour=\"11\" minute=\"30\" second=\"0\" position=\"1\">\n"
            "\t\t\t\t<action>FRIEND_LOGON</action>\n"
            "\t\t\t\t<duration_seconds>5</duration_seconds>\n"
            "\t\t\t\t<friend_data>\n"
            "\t\t\t\t\t<name encoding=\"base64\">Qm9i</name>\n"
            "\t\t\t\t</friend_data>\n"
            "\t\t\t\t<server_data>\n"
            "\t\t\t\t\t<game>QUAKE3</game>\n"
            "\t\t\t\t\t<ip_address>h</ip_address>\n"
            "\t\t\t\t\t<query_port>27961</query_port>\n"
            "\t\t\t\t\t<name encoding=\"base64\">gP9B</name>\n"
            "\t\t\t\t</server_data>\n"
            "\t\t\t</history_item>\n"
            "\t\t\t<history_item hour=\"11\" minute=\"59\" second=\"59\" position=\"2\">\n"
            "\t\t\t\t<action>FRIEND_LOGOFF</action>\n"
            "\t\t\t\t<friend_data>\n"
            "\t\t\t\t\t<name encoding=\"base64\">PCY+</name>\n"
            "\t\t\t\t</friend_data>\n"
            "\t\t\t</history_item>\n"
            "\t\t\t<history_item hour=\"12\" minute=\"0\" second=\"0\" position=\"3\">\n"
            "\t\t\t\t<action>SERVER_DISCONNECT</action>\n"
            "\t\t\t\t<server_data>\n"
            "\t\t\t\t\t<game>QUAKE3</game>\n"
            "\t\t\t\t\t<ip_address>h</ip_address>\n"
            "\t\t\t\t\t<query_port>2</query_port>\n"
            "\t\t\t\t\t<name encoding=\"base64\">U3J2</name>\n"
            "\t\t\t\t</server_data>\n"
            "\t\t\t</history_item>\n"
            "\t\t\t<history_item hour=\"12\" minute=\"0\" second=\"0\" position=\"4\">\n"
            "\t\t\t\t<action>APPLICATION_SHUTDOWN</action>\n"
            "\t\t\t</history_item>\n"
            "\t\t</history_date>\n"
            "\t\t<history_date year=\"2026\" month=\"6\" day=\"13\" item_count=\"1\">\n"
            "\t\t\t<history_item hour=\"12\" minute=\"1\" second=\"0\" position=\"0\">\n"
            "\t\t\t\t<action>APPLICATION_STARTUP</action>\n"
            "\t\t\t</history_item>\n"
            "\t\t</history_date>\n"
            "\t</history>\n"
            "</sorvenix-data>\n");
}

TEST_F(HistoryStoreTest, WithoutFiltersOrLogTheSettingsBlockHasNoFilterLines) {
  StepClock clock(kNoon);
  CHistoryFramework store(&clock);
  store.SetToolbarFilters(0);
  // With 0 days to keep, even an item of this very second is not newer than the limit, so no date
  // block is written. An empty log path still writes its element.
  store.SetDaysToKeep(0, 0);
  store.AddItem(kNoon, HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(history_FileText(&store, kNoon),
            Document("\t\t\t<days_to_keep_history>0</days_to_keep_history>\n"
                     "\t\t\t<logfile_pathname></logfile_pathname>\n"
                     "\t\t\t<logfile_enabled>FALSE</logfile_enabled>\n"
                     "\t\t\t<toolbar_history_filters>FALSE</toolbar_history_filters>\n",
                     ""));
}

TEST_F(HistoryStoreTest, WhatIsWrittenReadsBackTheSame) {
  StepClock clock(kNoon);
  {
    // The block destroys this store before the second one loads the same file.
    auto store = Loaded(&clock, "");
    store->SetLogFile(1, "/logs/a&b<c.log");
    store->AddActionFilter(HISTORY_SERVER_CONNECT);
    store->SetToolbarFilters(0);
    auto connect =
        store->AddItem(kNoon - 60, HISTORY_SERVER_CONNECT, GAME_QUAKE3, "<b>&\x80\xfe", "host.example", 27960, nullptr);
    store->SetDuration(connect, 90061, 0);
    store->AddItem(kNoon, HISTORY_FRIEND_LOGON, GAME_QUAKE3, "Srv", "1.2.3.4", 27961, "^1<Bob>&\xe9");
    ASSERT_EQ(history_SaveFile(store.get()), 0);
  }
  auto again = Loaded(&clock, "");
  EXPECT_EQ(again->GetLogFilePath(), "/logs/a&b<c.log");
  EXPECT_EQ(again->IsLogFileEnabled(), 1);
  EXPECT_EQ(again->GetToolbarFilters(), 0);
  EXPECT_EQ(again->GetActionFilters(), std::vector<uint16_t>{HISTORY_SERVER_CONNECT});
  std::vector<HistoryItemHandle> items;
  // The last argument 0 asks for the items regardless of the action filters. CountItemsOfDay at
  // the end does apply them, so it counts 1 of the 2.
  again->GetItemsOfDay(2026, 6, 15, &items, 0);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->GetTime(), kNoon - 60);
  EXPECT_EQ(items[0]->GetType(), HISTORY_SERVER_CONNECT);
  EXPECT_EQ(items[0]->GetDuration(), 90061);
  EXPECT_EQ(items[0]->GetGameType(), GAME_QUAKE3);
  EXPECT_EQ(items[0]->GetServerName(), "<b>&\x80\xfe");
  EXPECT_EQ(items[0]->GetIpAddress(), "host.example");
  EXPECT_EQ(items[0]->GetQueryPort(), 27960);
  EXPECT_EQ(items[1]->GetFriendName(), "^1<Bob>&\xe9");
  EXPECT_EQ(items[1]->GetType(), HISTORY_FRIEND_LOGON);
  EXPECT_EQ(again->CountItemsOfDay(2026, 6, 15), 1);  // the connect type is filtered
}

// ---- the reader -------------------------------------------------------------------

struct DateCase {
  const char* name;
  const char* date;  // attributes of history_date
  const char* time;  // attributes of history_item
  int year, month, day, hour, minute, second;  // year 0: skipped
};

TEST_F(HistoryStoreTest, DatesAndTimesAreClampedOrSkippedAsTheyRead) {
  // Values that are too large are cut to the last valid one: month 13 becomes 12, day 40 of May
  // becomes 31, and 30:75:99 becomes 23:59:59. A month or day of 0, or the year 1800, drops the
  // item instead.
  const DateCase cases[] = {
      {"plain", "year=\"2026\" month=\"6\" day=\"14\"", "hour=\"8\" minute=\"9\" second=\"10\"", 2026, 6, 14, 8, 9,
       10},
      {"month 13", "year=\"2025\" month=\"13\" day=\"2\"", "hour=\"1\" minute=\"2\" second=\"3\"", 2025, 12, 2, 1, 2,
       3},
      {"day 40", "year=\"2026\" month=\"5\" day=\"40\"", "hour=\"1\" minute=\"0\" second=\"0\"", 2026, 5, 31, 1, 0,
       0},
      {"hour 30", "year=\"2026\" month=\"6\" day=\"1\"", "hour=\"30\" minute=\"75\" second=\"99\"", 2026, 6, 1, 23,
       59, 59},
      {"year 1800", "year=\"1800\" month=\"6\" day=\"1\"", "hour=\"1\" minute=\"0\" second=\"0\"", 0, 0, 0, 0, 0, 0},
      {"month 0", "year=\"2026\" month=\"0\" day=\"1\"", "hour=\"1\" minute=\"0\" second=\"0\"", 0, 0, 0, 0, 0, 0},
      {"day 0", "year=\"2026\" month=\"6\" day=\"0\"", "hour=\"1\" minute=\"0\" second=\"0\"", 0, 0, 0, 0, 0, 0},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.name);
    StepClock clock(kNoon);
    // The long limit keeps age out of the test: the month 13 case lands on 2 December 2025, 195
    // days before the clock's time and beyond the default of 90.
    auto store = Loaded(&clock, Document("\t\t\t<days_to_keep_history>1000</days_to_keep_history>\n",
                                         std::string("\t\t<history_date ") + c.date + ">\n\t\t\t<history_item " +
                                             c.time + ">\n\t\t\t\t<action>APPLICATION_STARTUP</action>\n" +
                                             "\t\t\t</history_item>\n\t\t</history_date>\n"));
    // Searching the whole text shows that a skipped item is gone altogether and has not landed on
    // some other day.
    const std::string text = history_FileText(store.get(), kNoon);
    if (c.year == 0) {
      EXPECT_EQ(Occurrences(text, "<history_item"), 0u);
      continue;
    }
    std::vector<HistoryItemHandle> items;
    store->GetItemsOfDay(c.year, c.month, c.day, &items, 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->GetTime(), LocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
  }
}

// Writes neither item_count nor position, so the tests built on it also show that the reader
// manages without them.
std::string OneItemDay(int year, int month, int day, const std::string& body) {
  return "\t\t<history_date year=\"" + std::to_string(year) + "\" month=\"" + std::to_string(month) + "\" day=\"" +
         std::to_string(day) + "\">\n\t\t\t<history_item hour=\"10\" minute=\"0\" second=\"0\">\n" + body +
         "\t\t\t</history_item>\n\t\t</history_date>\n";
}

TEST_F(HistoryStoreTest, OnlyItemsNewerThanTheDaysToKeepAreRead) {
  const std::string action = "\t\t\t\t<action>APPLICATION_STARTUP</action>\n";
  // Seen from noon on the 15th the two items, both at 10:00, are 26 and 74 hours old. A limit of 2
  // days, 48 hours, lies between them and keeps one.
  const std::string dates = OneItemDay(2026, 6, 14, action) + OneItemDay(2026, 6, 12, action);
  struct {
    const char* settings;
    int kept;
  } cases[] = {
      {"", 2},  // 90 by default
      {"\t\t\t<days_to_keep_history>2</days_to_keep_history>\n", 1},
      {"\t\t\t<days_to_keep_history>0</days_to_keep_history>\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    StepClock clock(kNoon);
    auto store = Loaded(&clock, Document(c.settings, dates));
    EXPECT_EQ(store->CountItemsOfDay(2026, 6, 14) + store->CountItemsOfDay(2026, 6, 12), c.kept);
    // A file whose items are all too old still counts as loaded.
    EXPECT_TRUE(store->IsLoaded());
  }
}

TEST_F(HistoryStoreTest, SettingsAndItemsReadAsTheFileHoldsThem) {
  StepClock clock(kNoon);
  auto store = Loaded(
      &clock,
      Document("\t\t\t<logfile_pathname>/tmp/x.log</logfile_pathname>\n"
               "\t\t\t<logfile_enabled>FALSE</logfile_enabled>\n"
               "\t\t\t<toolbar_history_filters>false</toolbar_history_filters>\n"
               "\t\t\t<action_filters>\n\t\t\t\t<action>NO_SUCH</action>\n\t\t\t\t<action>friend_logoff</action>\n"
               "\t\t\t</action_filters>\n",
               OneItemDay(2026, 6, 14, "\t\t\t\t<action>NO_SUCH</action>\n") +
                   OneItemDay(2026, 6, 13, "\t\t\t\t<duration_seconds>5</duration_seconds>\n") +
                   OneItemDay(2026, 6, 12,
                              "\t\t\t\t<action>SERVER_CONNECT</action>\n\t\t\t\t<server_data>\n"
                              "\t\t\t\t\t<game>NOGAME</game>\n\t\t\t\t\t<query_port>70000</query_port>\n"
                              "\t\t\t\t\t<ip_address>123456789012345678901234567890</ip_address>\n"
                              "\t\t\t\t</server_data>\n")));
  EXPECT_EQ(store->IsLogFileEnabled(), 0);
  // The file names a path, but with the log switched off it is not taken over, and the next save
  // writes it empty, as the last check shows.
  EXPECT_EQ(store->GetLogFilePath(), "");
  EXPECT_EQ(store->GetToolbarFilters(), 0);
  // The unknown name is dropped from the filters, and the lower-case one is recognised.
  EXPECT_EQ(store->GetActionFilters(), std::vector<uint16_t>{HISTORY_FRIEND_LOGOFF});
  std::vector<HistoryItemHandle> unknown, noAction, noGame;
  store->GetItemsOfDay(2026, 6, 14, &unknown, 0);
  store->GetItemsOfDay(2026, 6, 13, &noAction, 0);
  store->GetItemsOfDay(2026, 6, 12, &noGame, 0);
  ASSERT_EQ(unknown.size(), 1u);
  // An action with an unknown name keeps its item, with type 0, while an item without an action
  // element is not read at all.
  EXPECT_EQ(unknown[0]->GetType(), 0);
  EXPECT_TRUE(noAction.empty());
  ASSERT_EQ(noGame.size(), 1u);
  EXPECT_EQ(noGame[0]->GetGameType(), 0);
  // The port is cut to 16 bits: 70000 becomes 4464.
  EXPECT_EQ(noGame[0]->GetQueryPort(), 70000 & 0xFFFF);
  // Of the 30 characters in the file 23 are kept, one fewer than SetServer keeps when it is called
  // directly.
  EXPECT_EQ(noGame[0]->GetIpAddress(), "12345678901234567890123");
  EXPECT_NE(history_FileText(store.get(), kNoon).find("<logfile_pathname></logfile_pathname>"), std::string::npos);
}

TEST_F(HistoryStoreTest, AMissingOrBrokenFileGivesAnEmptyHistoryWithTheDefaults) {
  // In order: no file at all, a document that breaks off inside the settings, and text without
  // XML. Each one ends as a loaded store with default settings.
  for (const char* text : {"", "<sorvenix-data><history><settings>", "not xml at all"}) {
    StepClock clock(kNoon);
    auto store = Loaded(&clock, text);
    EXPECT_TRUE(store->IsLoaded());
    EXPECT_EQ(store->GetDaysToKeep(), HISTORY_DEFAULT_DAYS_TO_KEEP);
    EXPECT_EQ(store->GetToolbarFilters(), 1);
  }
}

// ---- the log ----------------------------------------------------------------------

TEST_F(HistoryStoreTest, LogLinesNameTheTypeAndTellWhatHappened) {
  struct {
    int type;
    const char* friendName;
    const char* line;
  } cases[] = {
      {HISTORY_APPLICATION_STARTUP, nullptr, "Mon Jun 15 12:00:00 2026\tAPPLICATION_STARTUP\t\n"},
      {HISTORY_APPLICATION_SHUTDOWN, nullptr, "Mon Jun 15 12:00:00 2026\tAPPLICATION_SHUTDOWN\t\n"},
      {HISTORY_SERVER_CONNECT, nullptr,
       "Mon Jun 15 12:00:00 2026\tSERVER_CONNECT\tyou are playing on \"My Srv\" (QUAKE3:1.2.3.4:27960)\n"},
      {HISTORY_SERVER_DISCONNECT, nullptr,
       "Mon Jun 15 12:00:00 2026\tSERVER_DISCONNECT\tyou are no longer playing on \"My Srv\" "
       "(QUAKE3:1.2.3.4:27960)\n"},
      {HISTORY_FRIEND_LOGON, "Bob",
       "Mon Jun 15 12:00:00 2026\tFRIEND_LOGON\t\"Bob\" is playing on \"My Srv\" (QUAKE3:1.2.3.4:27960)\n"},
      {HISTORY_FRIEND_LOGOFF, "Bob",
       "Mon Jun 15 12:00:00 2026\tFRIEND_LOGOFF\t\"Bob\" no longer playing on \"My Srv\" (QUAKE3:1.2.3.4:27960)\n"},
      {7, nullptr, "Mon Jun 15 12:00:00 2026\t\t\n"},
  };
  StepClock clock(kNoon);
  CHistoryFramework store(&clock);
  store.SetLogFile(1, dir.File("history.log").c_str());
  std::string all;
  // Adding an item appends its line to the log straight away, so the file must hold the lines in
  // the order of the table. The unknown type 7 gives an empty name but still a line.
  for (const auto& c : cases) {
    auto item = store.AddItem(kNoon, c.type, GAME_QUAKE3, "My Srv", "1.2.3.4", 27960, c.friendName);
    EXPECT_EQ(history_LogLine(*item), c.line);
    all += c.line;
  }
  EXPECT_EQ(ReadFile(dir.File("history.log")), all);
}

TEST_F(HistoryStoreTest, NoLogLineIsWrittenWhenTheLogIsOffOrCannotBeOpened) {
  StepClock clock(kNoon);
  CHistoryFramework store(&clock);
  store.SetLogFile(0, dir.File("off.log").c_str());
  store.AddItem(kNoon, HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr);
  EXPECT_FALSE(Exists(dir.File("off.log")));
  // The folder does not exist, so the log cannot be opened. The item must be added even so.
  store.SetLogFile(1, dir.File("no/such/folder.log").c_str());
  EXPECT_NE(store.AddItem(kNoon, HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

// ---- items, messages, held items ----------------------------------------------------

TEST_F(HistoryStoreTest, ListenersHearOfNewDaysItemsAndResets) {
  StepClock clock(kNoon);
  CHistoryFramework store(&clock);
  CRecordingTarget window;
  store.AddListener(window.Handle());
  store.AddListener(window.Handle());  // once only
  auto first = store.AddItem(kNoon, HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr);
  auto second = store.AddItem(kNoon, HISTORY_FRIEND_LOGON, GAME_QUAKE3, "S", "h", 1, "Bob");
  // The last argument decides whether the windows are told: this change posts a message, the next
  // one with 0 does not.
  store.SetDuration(second, 30, 1);
  store.SetDuration(second, 31, 0);
  store.SetDaysToKeep(5, 1);
  store.Clear(1);
  // Six messages: the new day, its two items, one duration change, and a reset each for the days
  // to keep and the clear. A window registered twice would get more and fail the comparison.
  ASSERT_TRUE(window.WaitForCount(6));
  const std::vector<std::pair<UINT, LPARAM>> expected = {
      {WM_SV_HISTORYDAYADDED, 0},
      {WM_SV_HISTORYITEM, first->GetId()},
      {WM_SV_HISTORYITEM, second->GetId()},
      {WM_SV_HISTORYITEM, second->GetId()},
      {WM_SV_HISTORYRESET, 0},
      {WM_SV_HISTORYRESET, 0},
  };
  std::vector<std::pair<UINT, LPARAM>> got;
  for (const auto& m : window.Messages()) {
    EXPECT_EQ(m.wParam, 0u);
    got.emplace_back(m.message, m.lParam);
  }
  EXPECT_EQ(got, expected);
  EXPECT_NE(first->GetId(), second->GetId());
}

TEST_F(HistoryStoreTest, ClearingKeepsHeldItemsAliveAndForgetsTheirIds) {
  StepClock clock(kNoon);
  CHistoryFramework store(&clock);
  CRecordingTarget window;
  auto item = store.AddItem(kNoon, HISTORY_FRIEND_LOGON, GAME_QUAKE3, "Srv", "host", 27960, "Bob");
  const int id = item->GetId();
  ASSERT_EQ(store.FindItem(id), item);
  store.Clear(1);
  // Registered after the clear, so the reset message is not recorded and an empty list at the end
  // speaks for SetDuration alone.
  store.AddListener(window.Handle());
  EXPECT_EQ(store.FindItem(id), nullptr);
  EXPECT_EQ(store.CountItemsOfDay(2026, 6, 15), 0);
  // The held item is still whole; setting its duration tells no window.
  store.SetDuration(item, 12, 1);
  EXPECT_EQ(item->GetDuration(), 12);
  EXPECT_EQ(item->GetServerName(), "Srv");
  EXPECT_TRUE(window.Messages().empty());
}

TEST_F(HistoryStoreTest, ItemTextsAreCopiedIntoBuffersWithinTheirSize) {
  CSvHistoryItem item(7);
  // A new item starts at local midnight on 1 January 1972 until a time is set.
  EXPECT_EQ(item.GetTime(), LocalTime(1972, 1, 1, 0, 0, 0));
  item.SetServer(GAME_QUAKE3, "Server", "123456789012345678901234567890", 5);
  // The address is cut to 24 characters.
  EXPECT_EQ(item.GetIpAddress(), "123456789012345678901234");
  char buffer[4] = "xyz";
  // The size includes the terminating zero, so a buffer of 4 takes three characters. With size 0,
  // as in the next call, nothing is written.
  item.CopyServerName(buffer, 4);
  EXPECT_STREQ(buffer, "Ser");
  item.GetIpAddress(buffer, 0);
  EXPECT_STREQ(buffer, "Ser");
  item.SetServer(1, nullptr, nullptr, 6);  // null keeps the texts
  EXPECT_EQ(item.GetServerName(), "Server");
  item.SetType(99);
  // Type 99 has no name, and the buffer keeps its old text instead of being emptied.
  item.GetTypeName(buffer, 4);
  EXPECT_STREQ(buffer, "Ser");
  item.SetType(HISTORY_SERVER_CONNECT);
  char name[32];
  item.GetTypeName(name, 32);
  EXPECT_STREQ(name, "SERVER_CONNECT");
}

TEST_F(HistoryStoreTest, TypeNamesMapBothWaysWithoutRegardToCase) {
  EXPECT_EQ(history_EventTypeFromName("friend_LOGOFF"), HISTORY_FRIEND_LOGOFF);
  EXPECT_EQ(history_EventTypeFromName("APPLICATION_STARTUP"), HISTORY_APPLICATION_STARTUP);
  // The start of a name is not enough; the whole name has to match.
  EXPECT_EQ(history_EventTypeFromName("SERVER"), 0);
  EXPECT_EQ(history_EventTypeFromName(nullptr), 0);
  std::string name = "kept";
  // An unknown type returns 0 and leaves the caller's string as it was, so the result must be
  // checked before the string is used.
  EXPECT_EQ(history_EventTypeToName(3, &name), 0);
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(history_EventTypeToName(HISTORY_SERVER_DISCONNECT, &name), 1);
  EXPECT_EQ(name, "SERVER_DISCONNECT");
}

// ---- the saver --------------------------------------------------------------------

TEST_F(HistoryStoreTest, TheFirstChangeIsWrittenThreeHundredSecondsLaterNotPostponedByOthers) {
  StepClock clock(kNoon);
  auto store = Loaded(&clock, "");
  clock.Tick();
  store->AddItem(0, HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr);
  // This step lets the saver notice the change, and the delay runs from here.
  clock.Tick();
  clock.Advance(200);
  store->AddItem(0, HISTORY_APPLICATION_SHUTDOWN, 0, nullptr, nullptr, 0, nullptr);
  // Now 300 seconds have gone by, and that is not yet enough; the write comes with the next
  // second. Had the second item restarted the delay, just 100 seconds would have counted and the
  // file would be missing below.
  clock.Advance(100);
  EXPECT_FALSE(Exists(HistoryFile()));
  clock.Advance(1);
  ASSERT_TRUE(Exists(HistoryFile()));
  EXPECT_EQ(Occurrences(ReadFile(HistoryFile()), "<history_item"), 2u);
}

TEST_F(HistoryStoreTest, ANewFilePathIsWrittenAtOnceAndTheOldFileStays) {
  StepClock clock(kNoon);
  auto store = Loaded(&clock, "old contents");
  store->SetFilePath(dir.File("New.xml").c_str());
  // One step and no waiting time: a new path skips the 300 seconds. GetPath gives the new path
  // once the write is done.
  clock.Tick();
  EXPECT_TRUE(Exists(dir.File("New.xml")));
  EXPECT_EQ(store->GetPath(), dir.File("New.xml"));
  EXPECT_EQ(ReadFile(HistoryFile()), "old contents");
}

TEST_F(HistoryStoreTest, PendingChangesAreWrittenAtStop) {
  StepClock clock(kNoon);
  auto store = Loaded(&clock, "");
  clock.Tick();
  store->AddItem(0, HISTORY_APPLICATION_SHUTDOWN, 0, nullptr, nullptr, 0, nullptr);
  // No time has passed since the change, so it is the destructor that writes the file.
  store.reset();
  EXPECT_EQ(Occurrences(ReadFile(HistoryFile()), "APPLICATION_SHUTDOWN"), 1u);
}

TEST_F(HistoryStoreTest, NothingIsWrittenBeforeTheLoad) {
  StepClock clock(kNoon);
  auto store = std::make_unique<CHistoryFramework>(&clock);
  store->SetPath(HistoryFile().c_str());
  store->AddItem(0, HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr);
  store->SetFilePath(dir.File("New.xml").c_str());
  // Far beyond the delay, and still no write: before the load, saving could replace a file whose
  // items have not been read yet. The saver already runs at this point, or Advance would not
  // return.
  clock.Advance(1000);
  store.reset();
  EXPECT_FALSE(Exists(HistoryFile()));
  EXPECT_FALSE(Exists(dir.File("New.xml")));
}

TEST_F(HistoryStoreTest, ItemsAddedBeforeTheLoadStayFirstInTheirDay) {
  dir.Write("History.xml", Document("", OneItemDay(2026, 6, 15, "\t\t\t\t<action>APPLICATION_STARTUP</action>\n")));
  StepClock clock(kNoon);
  CHistoryFramework store(&clock);
  store.SetPath(HistoryFile().c_str());
  auto early = store.AddItem(kNoon, HISTORY_SERVER_CONNECT, 0, nullptr, nullptr, 0, nullptr);
  store.Load(0);
  std::vector<HistoryItemHandle> items;
  store.GetItemsOfDay(2026, 6, 15, &items, 0);
  ASSERT_EQ(items.size(), 2u);
  // The early item is from 12:00 and the one in the file from 10:00, so a day keeps the order of
  // adding and is not sorted by time.
  EXPECT_EQ(items[0], early);
  EXPECT_EQ(items[1]->GetTime(), LocalTime(2026, 6, 15, 10, 0, 0));
}

// ---- daylight saving ----------------------------------------------------------------

TEST_F(HistoryStoreTest, EveryDayIsWrittenOnceAcrossDaylightSavingChanges) {
  // Set before the table is built, because LocalTime works out the times in the current zone.
  SetZone("Europe/Berlin");
  struct {
    const char* name;
    int month, firstDay, lastDay;
    time_t now;
  } cases[] = {
      {"the night after the spring change", 3, 26, 30, LocalTime(2026, 3, 30, 0, 30, 0)},
      {"the evening of the autumn change", 10, 22, 25, LocalTime(2026, 10, 25, 23, 30, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file of the case before, because loading with an empty text would read it.
    unlink(HistoryFile().c_str());
    StepClock clock(c.now);
    std::string text;
    {
      auto store = Loaded(&clock, "");
      for (int day = c.firstDay; day <= c.lastDay; ++day)
        store->AddItem(LocalTime(2026, c.month, day, 0, 10, 0), HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0,
                       nullptr);
      ASSERT_EQ(history_SaveFile(store.get()), 0);
      text = ReadFile(HistoryFile());
    }
    for (int day = c.firstDay; day <= c.lastDay; ++day)
      EXPECT_EQ(Occurrences(text, " day=\"" + std::to_string(day) + "\""), 1u) << day;
    auto again = Loaded(&clock, "");
    for (int day = c.firstDay; day <= c.lastDay; ++day) EXPECT_EQ(again->CountItemsOfDay(2026, c.month, day), 1);
  }
}

// ---- failed writes ------------------------------------------------------------------

TEST_F(HistoryStoreTest, AWriteIntoAMissingFolderStaysPendingUntilTheFolderExists) {
  StepClock clock(kNoon);
  const std::string folder = dir.File("later");
  const std::string path = folder + "/History.xml";
  auto store = std::make_unique<CHistoryFramework>(&clock);
  store->SetPath(path.c_str());
  store->Load(0);
  clock.Tick();
  store->AddItem(0, HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr);
  clock.Tick();
  // One second past the delay, so the saver tries to write and finds no folder.
  clock.Advance(301);  // the write fails
  EXPECT_FALSE(Exists(path));
  store->AddItem(0, HISTORY_FRIEND_LOGON, GAME_QUAKE3, "S", "h", 1, "Bob");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // The failed write has lost nothing: the stop writes the first item together with the one added
  // after the failure.
  store.reset();
  const std::string text = ReadFile(path);
  EXPECT_EQ(Occurrences(text, "APPLICATION_STARTUP"), 1u);
  EXPECT_EQ(Occurrences(text, "FRIEND_LOGON"), 1u);
}

// The hook is a plain function without room for data of its own, so the step that should fail is
// passed through this global.
FileWriterStep g_failingStep;
int FailStep(FileWriterStep step, const char*) { return step == g_failingStep ? 1 : 0; }

TEST_F(HistoryStoreTest, AFailedReplaceLeavesTheOldFileAndTheChangesPending) {
  // The failure is placed at creating, writing and renaming in turn. Whichever step breaks, the
  // old contents must still be there.
  for (FileWriterStep step : {FILEWRITER_CREATE, FILEWRITER_WRITE, FILEWRITER_RENAME}) {
    SCOPED_TRACE(static_cast<int>(step));
    dir.Write("History.xml", "old contents");
    StepClock clock(kNoon);
    auto store = std::make_unique<CHistoryFramework>(&clock);
    store->SetPath(HistoryFile().c_str());
    store->Load(0);
    store->AddItem(0, HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr);
    g_failingStep = step;
    filewriter_SetHook(FailStep);
    clock.Tick();
    clock.Advance(301);
    EXPECT_EQ(ReadFile(HistoryFile()), "old contents");
    // The hook has to go before the store does, or the write at stop would fail as well.
    filewriter_SetHook(nullptr);
    store.reset();  // the stop writes what is still pending
    EXPECT_EQ(Occurrences(ReadFile(HistoryFile()), "APPLICATION_STARTUP"), 1u);
    unlink(HistoryFile().c_str());
  }
}

TEST_F(HistoryStoreTest, APathChangeStaysPendingUntilAWriteSucceeds) {
  StepClock clock(kNoon);
  auto store = Loaded(&clock, "old contents");
  const std::string folder = dir.File("moved");
  store->SetFilePath((folder + "/History.xml").c_str());
  clock.Tick();  // fails: no folder
  // The store changes over to the new path after a successful write, so for now it still names the
  // old file.
  EXPECT_EQ(store->GetPath(), HistoryFile());
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  clock.Tick();  // a failed write waits the full delay
  EXPECT_FALSE(Exists(folder + "/History.xml"));
  // The full delay has passed since the failure and the folder exists by now, so this attempt
  // succeeds without another change to the store.
  clock.Advance(301);
  EXPECT_TRUE(Exists(folder + "/History.xml"));
  EXPECT_EQ(store->GetPath(), folder + "/History.xml");
  EXPECT_EQ(ReadFile(HistoryFile()), "old contents");
}

}  // namespace
