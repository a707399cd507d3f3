// The Administration tab's rules without a window: what each log-in outcome
// shows and in which colour, which prompt follows, the shutdown
// confirmation, the echo of a command and the history (kept once, 20 at
// most, password commands only for this run), and what the console shows of
// answers, log lines and refusals.  The console connection is a scripted
// fake; the settings store is a real one in a temporary folder.
#include "shell/serveradminmodel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/textrules.h"
#include "core/passwords.h"
#include "core/records.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "tests/shell/adminfakes.h"
#include "tests/shell/test_settings.h"

namespace {

// The four game types take different paths through the model. Quake 3 answers carry no id,
// Half-Life asks for log redirection after the log-in, Source shows a heading per answer id, and
// the last one can take its console port from the join port.
constexpr int kQuake3 = 21;
constexpr int kHalfLife = 13;
constexpr int kSource = 79;
constexpr int kMohaa = 41;

// Records pile up over the tests and table rows, and are freed together after the last test.
class FreeRecords : public testing::Environment {
 public:
  void TearDown() override { srv_FreeAll(); }
};
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecords);

// The model runs without a window here. RecordingOutput keeps each piece of text, its face and the
// prompts asked for, while FakeConsole returns scripted results and counts the calls, so a test
// compares plain strings and numbers.
class ServerAdminModel : public testing::Test {
 protected:
  CServerRecord* Server(int game, const char* key, int answered, const char* password) {
    CServerRecord* server = srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, 0, 0, game);
    server->ipFlag = 1;
    server->answerCount = answered;
    srv_SetPassword(server, SRV_PASSWORD_ADMIN, password);
    return server;
  }
  // A model logged in to a server of the game.
  void LogIn(int game) {
    model.SetGameType(game);
    model.SetServer(Server(game, "10.0.0.9:27015", 1, "secret"));
    model.Connect();
    ASSERT_EQ(model.IsLoginDone(), 1);
    output.pieces.clear();
    output.faces.clear();
    output.prompts.clear();
  }
  // Reads the store directly and not through the model, so it proves what was really saved. The
  // text "(absent)" tells a missing id from a stored empty string.
  std::string Stored(int id) {
    std::string text;
    if (!m_settings->GetString(ADMIN_HISTORY_GROUP, std::to_string(id).c_str(), &text, nullptr, 0)) return "(absent)";
    return text;
  }

  TempDir m_dir;
  TestSettings m_settings{m_dir};
  RecordingOutput output;
  FakeConsole console;
  // The model keeps working with the output, the console and the settings, so it is declared last:
  // it is built after them and destroyed before them.
  CServerAdminModel model{&output, &console, m_settings.get()};
};

struct LoginCase {
  const char* name;
  int game;
  int answered;
  const char* password;
  // This and the next three fields script the fake; the fields after them are the expected
  // outcome.
  int canCreate;
  int connectResult;
  int authResult;
  int redirectResult;
  // Each piece is written as its colour, a colon and the text. In this table R marks the failures
  // and W the normal progress.
  std::vector<std::string> pieces;
  // One letter for each prompt asked for: P for the password, C for a command. An empty string
  // means that the prompt was left alone.
  const char* prompts;
  // Tells that the log-in ran to its end, not that it succeeded: a wrong password also gives 1, a
  // failed connect gives 0.
  int loginDone;
};

// These pieces appear before the connection is tried, so a failed connect shows them too. Without
// a session only the first one appears.
const std::vector<std::string> kOpened = {"W:Initializing...", "W:\nServer ip=10.0.0.9, port=27015\n",
                                          "W:Local ip=127.0.0.1, UDP listening port=27999\n"};

std::vector<std::string> Opened(std::vector<std::string> more) {
  std::vector<std::string> all = kOpened;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

// Shown only after a successful connect. It is a single piece that contains a line break, so it
// must be compared as one string.
const std::string kAuthenticating = "W:Connected.\nAuthenticating...";

TEST_F(ServerAdminModel, EachLoginOutcomeShowsItsTextsColoursAndPrompt) {
  // The rows go through the points at which a log-in can stop: no answer yet, no password, no
  // session, no connection, then the result of the authentication. The first three ask for no
  // prompt. A refused log redirection is reported but does not undo the log-in, so that row still
  // ends with C.
  const LoginCase cases[] = {
      {"inactive server", kQuake3, 0, "secret", 1, 1, 0, 0, {"R:Server is not active!\n"}, "", 0},
      {"no password", kQuake3, 1, "", 1, 1, 0, 0,
       {"R:A password is required to administer this server, please enter it now.\n"}, "", 0},
      {"no session", kQuake3, 1, "secret", 0, 1, 0, 0, {"W:Initializing..."}, "", 0},
      {"connect failure", kSource, 1, "secret", 1, 0, 0, 0, Opened({"R:\nCould not connect to server."}), "P", 0},
      {"accepted, no log", kQuake3, 1, "secret", 1, 1, 0, 0, Opened({kAuthenticating, "W:Password OK.\n"}), "C", 1},
      {"accepted, log on", kHalfLife, 1, "secret", 1, 1, 0, 0,
       Opened({kAuthenticating, "W:Password OK.\n", "W:Console output redirection has been enabled.\n"}), "C", 1},
      {"accepted, log refused", kHalfLife, 1, "secret", 1, 1, 0, -2,
       Opened({kAuthenticating, "W:Password OK.\n", "R:Console output redirection could not be enabled.\n"}), "C", 1},
      {"not permitted", kQuake3, 1, "secret", 1, 1, -4, 0,
       Opened({kAuthenticating, "R:This server does not permit remote administration!\n"}), "P", 1},
      {"time-out", kHalfLife, 1, "secret", 1, 1, -2, 0,
       Opened({kAuthenticating, "R:Server timeout while authenticating.\n"}), "P", 1},
      {"wrong password", kQuake3, 1, "secret", 1, 1, -1, 0, Opened({kAuthenticating, "R:Invalid password!\n"}), "P", 1},
      {"probe not sent", kQuake3, 1, "secret", 1, 1, -3, 0,
       Opened({kAuthenticating, "R:An unknown error occurred while authenticating.\n"}), "P", 1},
  };
  // Each row has its own output, fake and model, so counts and texts cannot carry over from the
  // row before.
  for (const LoginCase& c : cases) {
    RecordingOutput out;
    FakeConsole fake;
    fake.canCreate = c.canCreate;
    fake.connectResult = c.connectResult;
    fake.authResult = c.authResult;
    fake.redirectResult = c.redirectResult;
    CServerAdminModel pane(&out, &fake, m_settings.get());
    pane.SetGameType(c.game);
    pane.SetServer(Server(c.game, "10.0.0.9:27015", c.answered, c.password));
    pane.Connect();
    EXPECT_EQ(out.pieces, c.pieces) << c.name;
    EXPECT_EQ(out.prompts, c.prompts) << c.name;
    EXPECT_EQ(pane.IsLoginDone(), c.loginDone) << c.name;
    // Nothing is stored about fonts here, so the default face and size are expected.
    for (const std::string& face : out.faces) EXPECT_EQ(face, "Arial/12") << c.name;
    // The early failures leave no session, hence the null check. The pane's window is registered
    // only after an accepted log-in: the wrong password row has loginDone 1 but authResult -1, and
    // expects 0.
    const HWND notify = pane.GetSession() ? pane.GetSession()->notifyWindow.load() : 0;
    EXPECT_EQ(notify, c.authResult == 0 && c.loginDone ? kPaneWindow : 0) << c.name;
    // Both conditions are needed, because rows that never reach the authentication also have an
    // authResult of 0.
    EXPECT_EQ(fake.redirects, c.game == kHalfLife && c.authResult == 0 && c.loginDone ? 1 : 0) << c.name;
  }
}

TEST_F(ServerAdminModel, ANewLoginClosesTheOldConnectionAndATabActivationNeedsNone) {
  model.SetGameType(kQuake3);
  model.SetServer(Server(kQuake3, "10.0.0.9:27960", 1, "secret"));
  model.OnTabActivate();
  ASSERT_NE(model.GetSession(), nullptr);
  model.OnTabActivate();  // connected: nothing
  EXPECT_EQ(console.created.size(), 1u);
  // Entering a password stores it in the record and logs in anew. The old connection is closed,
  // which gives one close and two creations in all.
  model.OnPasswordEntered("other");
  EXPECT_EQ(console.closed, 1);
  EXPECT_EQ(console.created.size(), 2u);
  std::string stored;
  srv_GetPassword(model.GetServer(), SRV_PASSWORD_ADMIN, &stored);
  EXPECT_EQ(stored, "other");
}

// The fake notes each connection as the game, a space and the address. For game 41 a numeric join
// port replaces the record's port, so 12300 becomes 12203. An empty join port or one like "12a"
// falls back to 12300, and Quake 3 ignores the join port altogether.
TEST_F(ServerAdminModel, TheConsolePortOfGamesThatListenAtTheConnectPort) {
  struct PortCase {
    int game;
    const char* joinPort;
    const char* expected;
  } cases[] = {
      {kMohaa, "12203", "41 10.0.0.9:12203"},
      {kMohaa, "", "41 10.0.0.9:12300"},
      {kMohaa, "12a", "41 10.0.0.9:12300"},
      {kQuake3, "12203", "21 10.0.0.9:12300"},
  };
  for (const PortCase& c : cases) {
    FakeConsole fake;
    RecordingOutput out;
    CServerAdminModel pane(&out, &fake, m_settings.get());
    CServerRecord* server = Server(c.game, "10.0.0.9:12300", 1, "secret");
    srv_SetText(server, SRV_TEXT_JOINPORT, c.joinPort);
    pane.SetGameType(c.game);
    pane.SetServer(server);
    pane.Connect();
    ASSERT_EQ(fake.created.size(), 1u);
    EXPECT_EQ(fake.created[0], c.expected) << c.game << " " << c.joinPort;
  }
}

// ---- commands -----------------------------------------------------------------------------

int g_boxes = 0;
// The message box hook is a free function that cannot reach the fixture, so its answer and what it
// saw pass through these globals. SetUp resets only the count, so a test that expects a box has to
// set the answer itself.
int g_answer = IDYES;
UINT g_flags = 0;
std::string g_boxText;
// Replaces the real message box, which would wait for a user. Caption and text are joined with a
// bar so that one comparison covers both.
int AnswerBox(HWND owner, const char* text, const char* caption, UINT flags) {
  ++g_boxes;
  g_flags = flags;
  g_boxText = std::string(caption) + "|" + text;
  EXPECT_EQ(owner, kPaneWindow);
  return g_answer;
}

// Starts each test logged in, with the output already cleared and message boxes answered by the
// hook.
class ServerAdminCommands : public ServerAdminModel {
 protected:
  void SetUp() override {
    LogIn(kQuake3);
    g_boxes = 0;
    app_SetMessageBoxHook(AnswerBox);
  }
  // The hook is global, so it is removed before other tests run.
  void TearDown() override { app_SetMessageBoxHook(nullptr); }
};

// The command is cleaned first and then compared as a whole, ignoring case. So " Exit\r\n" asks
// and sends "Exit" in the typed case, while "quitter" is sent without a question. Input of blanks
// and line ends only is dropped without a box.
TEST_F(ServerAdminCommands, ShutdownCommandsAreConfirmedFirst) {
  struct CommandCase {
    const char* typed;
    int answer;
    int boxes;
    const char* sent;  // null: nothing
  } cases[] = {
      {"exit", IDYES, 1, "exit"},      {"QUIT", IDYES, 1, "QUIT"},       {"quit ", IDYES, 1, "quit"},
      {" Exit\r\n", IDYES, 1, "Exit"}, {"quit", IDNO, 1, nullptr},       {"quitter", IDNO, 0, "quitter"},
      {"status\n", IDNO, 0, "status"}, {" \r\n\t ", IDYES, 0, nullptr},
  };
  for (const CommandCase& c : cases) {
    console.sent.clear();
    output.pieces.clear();
    g_boxes = 0;
    g_answer = c.answer;
    model.OnCommandEnter(c.typed);
    EXPECT_EQ(g_boxes, c.boxes) << c.typed;
    if (c.boxes) {
      EXPECT_EQ(g_boxText, std::string(ADMIN_SHUTDOWN_CAPTION) + "|" + ADMIN_SHUTDOWN_TEXT);
      // The second button is the default, so pressing Enter by habit answers No.
      EXPECT_EQ(g_flags, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    }
    if (c.sent) {
      EXPECT_EQ(console.sent, std::vector<std::string>{c.sent}) << c.typed;
    } else {
      EXPECT_TRUE(console.sent.empty()) << c.typed;
      // A refused or empty command is not echoed either.
      EXPECT_TRUE(output.pieces.empty()) << c.typed;
    }
  }
}

// The heading takes its number from the send result, 5 here, and both pieces use the stored colour
// and size. A font name of blanks counts as not set and gives Arial.
TEST_F(ServerAdminCommands, ASentCommandIsEchoedInTheCommandsStyle) {
  console.sendResult = 5;
  m_settings->SetDword(ADMIN_SETTINGS_GROUP, "TextColor_Commands", 0x00AA00);
  m_settings->SetString(ADMIN_SETTINGS_GROUP, "TextFont_Commands", "  ");
  m_settings->SetInt(ADMIN_SETTINGS_GROUP, "TextSize_Commands", 9);
  ASSERT_EQ(model.OnCommandEnter("status"), 1);
  EXPECT_EQ(output.pieces, (std::vector<std::string>{"00AA00b:\nCommand (5): ", "00AA00:status\n"}));
  EXPECT_EQ(output.faces, (std::vector<std::string>{"Arial/9", "Arial/9"}));
}

// A negative result means that the send failed, while 0 is a valid one. The echo and the history
// must therefore wait for the result of the send.
TEST_F(ServerAdminCommands, AFailedSendEchoesAndStoresNothing) {
  console.sendResult = -1;
  EXPECT_EQ(model.OnCommandEnter("status"), 0);
  EXPECT_TRUE(output.pieces.empty());
  EXPECT_TRUE(model.GetHistory().empty());
  EXPECT_EQ(Stored(0), "(absent)");
}

// Commands are compared without regard to case, and the first spelling stays. With "status" and
// twenty more there are 21, so the oldest goes and the stored ids move down: "say 1" is then at id
// 0 and "say 20" at id 19.
TEST_F(ServerAdminCommands, TheHistoryKeepsACommandOnceAndTheLast20) {
  model.LoadHistory();
  EXPECT_EQ(Stored(0), "(absent)") << "nothing is stored before the first command";
  model.OnCommandEnter("status");
  model.OnCommandEnter("STATUS");
  EXPECT_EQ(model.GetHistory(), std::vector<std::string>{"status"});
  // The output gets the same list that the model holds, which is what fills the pane's drop-down.
  EXPECT_EQ(output.history, model.GetHistory());
  EXPECT_EQ(Stored(0), "status");
  EXPECT_EQ(Stored(1), "(absent)");
  for (int i = 1; i <= 20; ++i) model.OnCommandEnter(("say " + std::to_string(i)).c_str());
  ASSERT_EQ(model.GetHistory().size(), 20u);
  EXPECT_EQ(model.GetHistory().front(), "say 1") << "the oldest, status, went out";
  EXPECT_EQ(Stored(0), "say 1");
  EXPECT_EQ(Stored(19), "say 20");
  EXPECT_EQ(Stored(20), "(absent)");

  // A new pane reads them back.
  RecordingOutput out;
  CServerAdminModel again(&out, &console, m_settings.get());
  again.LoadHistory();
  EXPECT_EQ(out.history, model.GetHistory());
}

// All five commands are in the list, but only two are stored. Their ids must follow each other
// without a gap, so "say password" gets id 1 and not its list position 4, because loading ends at
// the first missing id.
TEST_F(ServerAdminCommands, PasswordCommandsStayInTheListButAreNotStored) {
  for (const char* command : {"map oa_dm1", "rcon_password newpass", "G_PASSWORD x", "sv_Password", "say password"})
    model.OnCommandEnter(command);
  EXPECT_EQ(model.GetHistory().size(), 5u);
  EXPECT_EQ(Stored(0), "map oa_dm1");
  EXPECT_EQ(Stored(1), "say password");
  EXPECT_EQ(Stored(2), "(absent)");
}

// The first word decides, whatever its case and the blanks before it. "say password" only mentions
// the word as an argument and is therefore an ordinary command.
TEST(ServerAdminRules, PasswordCommandsAndCleanedText) {
  const struct {
    const char* command;
    int isPassword;
  } cases[] = {{"rcon_password x", 1}, {"g_password", 1}, {"  SV_PASSWORD  x", 1}, {"password", 1},
               {"say password", 0},   {"status", 0},     {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(admin_IsPasswordCommand(c.command), c.isPassword) << c.command;
  // Line breaks go, also from the middle, and blanks at both ends are trimmed, while the space
  // between the words stays. A null pointer gives an empty string.
  EXPECT_EQ(admin_CleanCommand(" \tsay\r\n hi \n"), "say hi");
  EXPECT_EQ(admin_CleanCommand(nullptr), "");
}

// Ids 0, 1 and 3 are stored. Reading ends at the missing 2, so "kick 1" is not loaded.
TEST(ServerAdminRules, HistoryLoadStopsAtTheFirstMissingId) {
  TempDir dir;
  TestSettings settings(dir);
  settings->SetString(ADMIN_HISTORY_GROUP, "0", "status");
  settings->SetString(ADMIN_HISTORY_GROUP, "1", "map oa_dm2");
  settings->SetString(ADMIN_HISTORY_GROUP, "3", "kick 1");
  RecordingOutput out;
  FakeConsole fake;
  CServerAdminModel pane(&out, &fake, settings.get());
  pane.LoadHistory();
  EXPECT_EQ(out.history, (std::vector<std::string>{"status", "map oa_dm2"}));
  EXPECT_FALSE(settings->Exists(ADMIN_HISTORY_GROUP, "2")) << "reading stores nothing";
}

// One size unit is 14.4 twips and the fraction is cut off, not rounded: 12 gives 172.8 and so 172,
// 9 gives 129.6 and so 129.
TEST(ServerAdminRules, RichTextSizesInTwips) {
  const int cases[][2] = {{12, 172}, {10, 144}, {8, 115}, {9, 129}, {1, 14}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(richedit_SizeToTwips(c[0]), c[1]) << c[0];
}

// ---- what arrives -------------------------------------------------------------------------

struct ArrivalCase {
  const char* name;
  int game;
  std::vector<std::pair<int, std::pair<int, const char*>>> responses;  // kind, id, text
  std::vector<std::string> pieces;
  const char* prompts;
};

TEST_F(ServerAdminModel, WhatArrivedIsShownPerKind) {
  // The colour of results is not stored and so keeps its default, while the console colour is set.
  // The log line row can thus show that log lines use a setting of their own.
  const std::string results = RecordingOutput::Hex(0xFF0000);
  m_settings->SetDword(ADMIN_SETTINGS_GROUP, "TextColor_Console", 0x404040);
  // A heading appears when the id differs from the last one shown, so ids 7, 7, 7, 8 give two
  // headings. An empty answer shows "Unknown command" without a heading and does not count as
  // shown, so the next answer with id 3 still gets one. Quake colour codes are removed. Of the
  // authentication answers only the one with id -1 shows anything, and it brings back the password
  // prompt.
  const ArrivalCase cases[] = {
      {"three Source packets of one command", kSource,
       {{RCON_KIND_OUTPUT, {7, "a"}}, {RCON_KIND_OUTPUT, {7, "b"}}, {RCON_KIND_OUTPUT, {7, "c"}},
        {RCON_KIND_OUTPUT, {8, "d"}}},
       {results + "b:Response (7): ", results + ":a", results + ":b", results + ":c", results + "b:Response (8): ",
        results + ":d"},
       ""},
      {"Quake answers have no id", kQuake3,
       {{RCON_KIND_OUTPUT, {0, "^1red^7 text\n"}}},
       {results + ":red text\n"},
       ""},
      {"an empty answer", kQuake3, {{RCON_KIND_OUTPUT, {0, ""}}}, {results + ":Unknown command"}, ""},
      {"an empty Half-Life answer has no heading", kHalfLife,
       {{RCON_KIND_OUTPUT, {3, ""}}, {RCON_KIND_OUTPUT, {3, "x"}}},
       {results + ":Unknown command", results + "b:Response (3): ", results + ":x"},
       ""},
      {"a log line", kHalfLife,
       {{RCON_KIND_LOG, {0, "L 01/01: kill\n"}}},
       {"404040b:Log: ", "404040:L 01/01: kill\n"},
       ""},
      {"a refused password", kSource,
       {{RCON_KIND_AUTH, {-1, ""}}, {RCON_KIND_AUTH, {0, ""}}, {RCON_KIND_CHALLENGE, {0, "123"}}},
       {results + ":Invalid Password!\n"},
       "P"},
  };
  for (const ArrivalCase& c : cases) {
    RecordingOutput out;
    FakeConsole fake;
    CServerAdminModel pane(&out, &fake, m_settings.get());
    pane.SetGameType(c.game);
    pane.SetServer(Server(c.game, "10.0.0.9:27015", 1, "secret"));
    pane.Connect();
    // Drops the log-in texts and prompt, so the row compares only what the answers produce.
    out.pieces.clear();
    out.prompts.clear();
    for (const auto& r : c.responses) fake.Queue(r.first, r.second.first, r.second.second);
    // One call must empty the whole queue, since several answers may be waiting by the time a
    // notification is handled.
    pane.OnRconReceived();
    EXPECT_EQ(out.pieces, c.pieces) << c.name;
    EXPECT_EQ(out.prompts, c.prompts) << c.name;
    // Every answer taken from the queue has to be freed, also those that show nothing.
    EXPECT_EQ(fake.freed, static_cast<int>(c.responses.size())) << c.name;
  }
}

TEST_F(ServerAdminModel, NothingIsShownBeforeTheLoginEnds) {
  model.SetGameType(kSource);
  model.SetServer(Server(kSource, "10.0.0.9:27015", 1, "secret"));
  console.connectResult = 0;  // the session stays, the login never ran
  model.Connect();
  ASSERT_NE(model.GetSession(), nullptr);
  ASSERT_EQ(model.IsLoginDone(), 0);
  output.pieces.clear();
  console.Queue(RCON_KIND_OUTPUT, 4, "early");
  // After a finished log-in this answer would show "Invalid Password!" and ask for the password.
  console.Queue(RCON_KIND_AUTH, -1, "");
  model.OnRconReceived();
  EXPECT_TRUE(output.pieces.empty());
  // The two answers are still taken and freed, so they cannot turn up later, after a log-in.
  EXPECT_EQ(console.freed, 2);
}

}  // namespace
