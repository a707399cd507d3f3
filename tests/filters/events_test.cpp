/*
 * Runs an events manager against real XML files in a temporary folder and against fake sound
 * outputs. Small helpers build the markup as strings, the fixture writes them as the default and
 * the user file, and Make loads both sets into a new manager. The tests then look entries up by
 * trigger number, flatten their actions to text for comparison, or compare the saved file byte by
 * byte. The last tests fire events while sounds play. They share the process-wide sound output,
 * which is set before sound_Initialize and cleared after sound_Shutdown because it points at a
 * local object.
 */
#include "filters/events.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <thread>

#include "platform/filewriter.h"
#include "platform/sound.h"
#include "tests/support/latchedsound.h"
#include "tests/support/tempdir.h"

namespace {

// Creates the parent folders first, since fopen does not. A failed ASSERT_NE returns from this
// helper alone, so the calling test goes on after recording the failure.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Two frames of 8-bit mono silence at 8,000 Hz.
std::string TinyWave() {
  // The explicit length is needed because the literal holds zero bytes: without it the string
  // would end after "RIFF" and the 0x26. The sizes agree with it, as 0x26 is 38, which is 46 less
  // the 8 bytes of the RIFF header. Silence in unsigned 8-bit samples is 0x80, not 0.
  return std::string("RIFF\x26\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0"
                     "data\x02\0\0\0\x80\x80",
                     46);
}

// The texts go in unescaped, so a caller can put nested action markup in and also a raw ampersand.
std::string Event(const std::string& trigger, const std::string& description, const std::string& actions) {
  return "<event trigger=\"" + trigger + "\"><description>" + description + "</description><actions>" + actions +
         "</actions></event>";
}

std::string Action(const std::string& type, const std::string& data) {
  return "<action><type>" + type + "</type><data>" + data + "</data></action>";
}

std::string EventsFile(const std::string& events) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE sorvenix-data>\n<sorvenix-data><events>" + events +
         "</events></sorvenix-data>\n";
}

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_install = m_dir.File("install");
    m_defaultFolder = m_install + "/Configuration Files/Default";
    std::filesystem::create_directories(m_defaultFolder);
    m_userFile = m_dir.File("config/Events.xml");
  }
  void WriteDefault(const std::string& text) { WriteFile(m_defaultFolder + "/Events.xml", text); }
  void WriteUser(const std::string& text) { WriteFile(m_userFile, text); }
  // Reads the files as they stand at the call, so a test writes them first. Both paths must be set
  // before the two loads. The results of Load are dropped, because a missing file is a normal case
  // here.
  std::unique_ptr<CEventsManager> Make() {
    auto events = std::make_unique<CEventsManager>();
    events->SetInstallFolder(m_install.c_str());
    events->SetFilePath(m_userFile.c_str());
    events->Load(EVENTS_DEFAULT_SET);
    events->Load(EVENTS_USER_SET);
    return events;
  }
  // Gives one "type:data" string per action in list order, such as "1:a.wav" for a PLAY_SOUND
  // action. The entry must not be null.
  static std::vector<std::string> Data(CEventEntry* entry) {
    std::vector<std::string> data;
    for (const CEventAction& a : entry->CopyActions()) data.push_back(std::to_string(a.GetType()) + ":" + a.Data());
    return data;
  }

  TempDir m_dir;
  std::string m_install, m_defaultFolder, m_userFile;
};

// Names match in any letter case but only as a whole: one extra letter gives 0, as does null.
TEST_F(EventsTest, NamesOfTriggersAndActions) {
  EXPECT_EQ(event_TriggerFromName("found_lanserver"), 600);
  EXPECT_EQ(event_TriggerFromName("APPLICATION_STARTUP"), 1);
  EXPECT_EQ(event_TriggerFromName("APPLICATION_STARTUPX"), 0);
  EXPECT_EQ(event_TriggerFromName(nullptr), 0);
  // The string is filled beforehand to show that a number without a name leaves it untouched
  // instead of clearing it.
  std::string name = "kept";
  event_TriggerToName(7, &name);
  EXPECT_EQ(name, "kept");
  event_TriggerToName(202, &name);
  EXPECT_EQ(name, "SERVER_CONNECT_ERROR_FULLSERVER");
  EXPECT_EQ(event_ActionTypeFromName("play_sound"), 1);
  EXPECT_EQ(event_ActionTypeFromName("RUN_PROGRAM"), 0);
}

TEST_F(EventsTest, LoadMergesTriggersAndKeepsUnknownOnes) {
  WriteUser(EventsFile(Event("REFRESH_COMPLETED", "first", Action("PLAY_SOUND", "a.wav")) +
                       Event("refresh_completed", "second", Action("PLAY_SOUND", "b.wav")) +
                       Event("NO_SUCH_TRIGGER", "odd", Action("RUN_PROGRAM", "x.exe")) +
                       Event("PING_STARTED", "ping", Action("PLAY_SOUND", "[$application_startin]\\Sounds\\p.wav"))));
  auto events = Make();
  // The two spellings of the trigger end up in one entry: the actions are appended in file order,
  // while the later description replaces the earlier one.
  CEventEntry* refresh = events->FindEvent(401, EVENTS_USER_SET);
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(Data(refresh), (std::vector<std::string>{"1:a.wav", "1:b.wav"}));
  std::string description;
  refresh->GetDescription(&description);
  EXPECT_EQ(description, "second");
  // An unknown trigger is kept under number 0, and its unknown action type becomes 0 with the data
  // intact, giving "0:x.exe".
  CEventEntry* unknown = events->FindEvent(0, EVENTS_USER_SET);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(Data(unknown), (std::vector<std::string>{"0:x.exe"}));
  EXPECT_EQ(Data(events->FindEvent(500, EVENTS_USER_SET)),
            (std::vector<std::string>{"1:" + m_install + "\\Sounds\\p.wav"}));
  // A set holds one entry per trigger, so adding 401 a second time is refused with null rather
  // than handing back the existing entry.
  EXPECT_EQ(events->AddEvent(401, "again", EVENTS_USER_SET), nullptr);
  EXPECT_EQ(events->InsertEvent(nullptr, EVENTS_USER_SET), 0);
}

TEST_F(EventsTest, UserFileFallsBackToTheDefaultFile) {
  const std::string defaults = EventsFile(Event("APPLICATION_STARTUP", "hello", Action("PLAY_SOUND", "d1.wav") +
                                                                                    Action("PLAY_SOUND", "d2.wav")));
  struct Case {
    const char* what;
    const char* user;  // null: no user file
    bool withDefault;
    // A user file that parses but lists no events counts as the user's choice and yields 0
    // entries. A missing or unparsable one takes over the single default entry.
    int userEntries;
  } cases[] = {
      {"missing user file", nullptr, true, 1},
      {"user file that does not parse", "", true, 1},
      {"user file without events", "<sorvenix-data><events></events></sorvenix-data>", true, 0},
      {"neither file", nullptr, false, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(m_userFile);
    std::filesystem::remove(m_defaultFolder + "/Events.xml");
    // This tests the pointer, not the text, so the "" case does write a file, one of zero bytes.
    if (c.user) WriteUser(c.user);
    if (c.withDefault) WriteDefault(defaults);
    auto events = Make();
    EXPECT_EQ(events->GetEntryCount(EVENTS_USER_SET), c.userEntries) << c.what;
    std::string data;
    // The default set answers whatever the user file holds. With two PLAY_SOUND actions on the
    // trigger, the later one, d2.wav, is returned.
    EXPECT_EQ(events->GetDefaultActionData(1, EVENT_ACTION_PLAY_SOUND, &data), c.withDefault ? 1 : 0) << c.what;
    if (c.withDefault) {
      EXPECT_EQ(data, "d2.wav") << c.what;
    }
  }
}

TEST_F(EventsTest, SaveWritesTheGoldenBytes) {
  auto events = Make();
  CEventEntry* startup = events->AddEvent(1, "Start <fanfare> & more", EVENTS_USER_SET);
  startup->AddAction(EVENT_ACTION_PLAY_SOUND, "/snd/R&B <live>.wav");
  // A type without a name is written as an empty element, which reads back as type 0, so the
  // action survives the round trip.
  startup->AddAction(EVENT_ACTION_NONE, "odd");
  // Entries without actions are left out of the file, so the expected text goes from trigger 1
  // straight to 999, whose missing name gives an empty attribute.
  events->AddEvent(2, "no actions", EVENTS_USER_SET);
  events->AddEvent(999, "unknown", EVENTS_USER_SET)->AddAction(EVENT_ACTION_PLAY_SOUND, "u.wav");
  ASSERT_EQ(events->Save(), 0);
  const std::string expected =
      "<?xml version=\"1.0\"?>\r\n<!DOCTYPE sorvenix-data>\r\n<sorvenix-data>\r\n\t<events>\r\n"
      "\t\t<event trigger=\"APPLICATION_STARTUP\">\r\n"
      "\t\t\t<description>Start &lt;fanfare&gt; &amp; more</description>\r\n\t\t\t<actions>\r\n"
      "\t\t\t\t<action>\r\n\t\t\t\t\t<type>PLAY_SOUND</type>\r\n"
      "\t\t\t\t\t<data>/snd/R&amp;B &lt;live&gt;.wav</data>\r\n\t\t\t\t</action>\r\n"
      "\t\t\t\t<action>\r\n\t\t\t\t\t<type></type>\r\n\t\t\t\t\t<data>odd</data>\r\n\t\t\t\t</action>\r\n"
      "\t\t\t</actions>\r\n\t\t</event>\r\n"
      "\t\t<event trigger=\"\">\r\n\t\t\t<description>unknown</description>\r\n\t\t\t<actions>\r\n"
      "\t\t\t\t<action>\r\n\t\t\t\t\t<type>PLAY_SOUND</type>\r\n\t\t\t\t\t<data>u.wav</data>\r\n"
      "\t\t\t\t</action>\r\n\t\t\t</actions>\r\n\t\t</event>\r\n"
      "\t</events>\r\n</sorvenix-data>\r\n";
  EXPECT_EQ(m_dir.Read("config/Events.xml"), expected);

  // Read back: escapes undone, the entry without actions gone.
  auto again = Make();
  EXPECT_EQ(Data(again->FindEvent(1, EVENTS_USER_SET)), (std::vector<std::string>{"1:/snd/R&B <live>.wav", "0:odd"}));
  std::string description;
  again->FindEvent(1, EVENTS_USER_SET)->GetDescription(&description);
  EXPECT_EQ(description, "Start <fanfare> & more");
  EXPECT_EQ(again->FindEvent(2, EVENTS_USER_SET), nullptr);
}

TEST_F(EventsTest, RawAmpersandOfAnOlderFileReadsAsWritten) {
  // One ampersand is followed by a space and the other by a letter with no closing semicolon, so
  // neither forms an entity.
  WriteUser(EventsFile(Event("PING_COMPLETED", "Rock & Roll", Action("PLAY_SOUND", "/snd/R&B.wav"))));
  auto events = Make();
  CEventEntry* entry = events->FindEvent(501, EVENTS_USER_SET);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Data(entry), (std::vector<std::string>{"1:/snd/R&B.wav"}));
}

// Answers 1 for the rename step alone, so the writer gets through its earlier steps before the
// save fails.
int FailRename(FileWriterStep step, const char*) { return step == FILEWRITER_RENAME; }

TEST_F(EventsTest, FailedSaveKeepsTheOldFile) {
  WriteUser(EventsFile(Event("PING_COMPLETED", "old", Action("PLAY_SOUND", "old.wav"))));
  const std::string old = m_dir.Read("config/Events.xml");
  auto events = Make();
  events->FindEvent(501, EVENTS_USER_SET)->AddAction(EVENT_ACTION_PLAY_SOUND, "new.wav");
  filewriter_SetHook(FailRename);
  // An EXPECT lets the test go on to clear the hook, which is global and would otherwise make
  // later saves fail too.
  EXPECT_EQ(events->Save(), -1);
  filewriter_SetHook(nullptr);
  EXPECT_EQ(m_dir.Read("config/Events.xml"), old);
  // One entry in the folder means the failed save left no temporary file beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.File("config")), {}), 1);

  // A folder that is gone (permissions would not stop root) fails too.
  std::filesystem::remove_all(m_dir.File("config"));
  EXPECT_EQ(events->Save(), -1);
}

// An output that returns at once, counting what it played.
class CountingOutput : public ISoundOutput {
 public:
  int Play(const CWaveData&) override {
    ++played;
    return 1;
  }
  // Atomic because the test thread reads it while sounds are being played.
  std::atomic<int> played{0};
};

// Eight threads fire the event while this thread takes its actions away from the end, so firing
// has to cope with a list that shrinks under it.
TEST_F(EventsTest, FireEventFromManyThreadsWhileActionsAreRemoved) {
  WriteFile(m_dir.File("s.wav"), TinyWave());
  CountingOutput output;
  sound_SetOutput(&output);
  sound_Initialize(0);
  auto events = Make();
  CEventEntry* entry = events->AddEvent(400, "refresh", EVENTS_USER_SET);
  for (int i = 0; i < 2000; ++i) entry->AddAction(EVENT_ACTION_PLAY_SOUND, m_dir.File("s.wav").c_str());
  std::atomic<bool> stop{false};
  std::vector<std::thread> firing;
  for (int t = 0; t < 8; ++t)
    firing.emplace_back([&] {
      while (!stop.load()) events->FireEvent(400);
    });
  // Removal starts once a sound has played, so a busy machine that schedules
  // the firing threads late still runs both sides at once.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (output.played.load() == 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  while (entry->GetActionCount() > 0) entry->RemoveAction(entry->GetActionCount() - 1);
  // The threads use stop and events by reference, so they are joined before the sound shuts down
  // and before those locals go out of scope.
  stop = true;
  for (std::thread& t : firing) t.join();
  sound_Shutdown();
  sound_SetOutput(nullptr);
  // Also catches the case where the 60 second wait ran out without a sound, when the removal would
  // have met no playing at all.
  EXPECT_GT(output.played.load(), 0);
}

}  // namespace

namespace {

TEST_F(EventsTest, FireEventReturnsWhileItsSoundsPlay) {
  const std::string wave = TinyWave();
  WriteFile(m_dir.File("a.wav"), wave);
  WriteFile(m_dir.File("b.wav"), wave);
  LatchedOutput output;
  sound_SetOutput(&output);
  sound_Initialize(0);
  auto events = Make();
  CEventEntry* entry = events->AddEvent(401, "done", EVENTS_USER_SET);
  entry->AddAction(EVENT_ACTION_PLAY_SOUND, m_dir.File("a.wav").c_str());
  entry->AddAction(EVENT_ACTION_PLAY_SOUND, m_dir.File("a.wav").c_str());  // the same file: once
  entry->AddAction(EVENT_ACTION_PLAY_SOUND, m_dir.File("b.wav").c_str());
  events->FireEvent(401);  // returns although the output holds both sounds
  // Three actions over two distinct files give two starts. Waiting for both makes sure the second
  // FireEvent meets sounds that are still held.
  ASSERT_TRUE(output.WaitStarted(2));
  events->FireEvent(401);  // still playing: nothing restarts
  // The held sounds are released before the shutdown, and the count is read after it, so a late
  // third start would show.
  output.Open();
  sound_Shutdown();
  sound_SetOutput(nullptr);
  EXPECT_EQ(output.Started(), 2);
}

}  // namespace
