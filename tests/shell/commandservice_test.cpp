// The command service's rules: the start-up URLs, the host check, the
// command callback ("quit", URLs, everything else) and the hand-over from
// the service thread to the command window.
#include "shell/commandservice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/views.h"
#include "platform/dde.h"

namespace {

// Stands in for the main frame. Its window handle is that of a recording target, so whatever the
// code posts to the frame can be read back from target.
class FakeFrame : public CMainFrame {
 public:
  HWND FindServerWindow(const char*) override { return 0; }
  HWND GetHwnd() override { return target.Handle(); }
  CRecordingTarget target;
};

class FakeTree : public CSorvenixView {
 public:
  HWND GetHwnd() override { return target.Handle(); }
  CRecordingTarget target;
};

// One text and the action expected from it. When recognised is false no action is made, and the
// fields after it are not compared.
struct UrlCase {
  const char* text;
  int trimBlanks;
  bool recognised;
  int gameType;
  const char* address;
  int port;
  int showOnly;
};

// Game type 21 is "Quake3" in the catalogue.
const UrlCase kUrlCases[] = {
    {"sorvenix://1.2.3.4:27960/?game=Quake3&action=show", 1, true, 21, "1.2.3.4", 27960, 1},
    {"sorvenix://1.2.3.4:27960?game=quake3&action=SHOW", 1, true, 21, "1.2.3.4", 27960, 1},
    {"bf2://1.2.3.4:16567", 1, true, 89, "", 0, 0},
    {"bf1942://Host.Example.com:14567/?other=1", 1, true, 53, "host.example.com", 14567, 0},
    {"bf2142://10.0.0.1:29900/?action=show", 1, true, 104, "10.0.0.1", 29900, 1},
    {"cod2://10.0.0.1:28960/?action=connect", 1, true, 94, "10.0.0.1", 28960, 0},
    {"cod4://10.0.0.1:28960/?action=showme", 1, true, 115, "10.0.0.1", 28960, 0},
    {"sorvenix://1.2.3.4:27960/?game=nosuchgame", 1, true, 0, "1.2.3.4", 27960, 0},
    {"bf2://1.2.3.4:16567/?game=quake3", 1, true, 21, "1.2.3.4", 16567, 0},
    // Quotes, then blanks inside them, go; a blank before the quote stays.
    {"\"sorvenix://1.2.3.4:27960/?action=show\"", 1, true, 0, "1.2.3.4", 27960, 1},
    {"\"  sorvenix://1.2.3.4:27960/?action=show \t\"", 1, true, 0, "1.2.3.4", 27960, 1},
    {"  sorvenix://1.2.3.4:27960/?action=show", 1, true, 0, "1.2.3.4", 27960, 1},
    {"  sorvenix://1.2.3.4:27960/?action=show", 0, false, 0, "", 0, 0},
    {" \"sorvenix://1.2.3.4:27960/\"", 1, false, 0, "", 0, 0},
    // Every prefix is removed, wherever it stands.
    {"sorvenix://1.2.3.4:27960/?game=cod4://quake3", 1, true, 21, "1.2.3.4", 27960, 0},
    // Texts that name no scheme.
    {"quit", 1, false, 0, "", 0, 0},
    {"-resetgui", 1, false, 0, "", 0, 0},
    {"-resetgui sorvenix://1.2.3.4:27960/?", 1, false, 0, "", 0, 0},
    {"http://1.2.3.4:27960/?", 1, false, 0, "", 0, 0},
    {"bf2:/1.2.3.4:1/?", 1, false, 0, "", 0, 0},
    {"", 1, false, 0, "", 0, 0},
    // Addresses and ports that no server has open nothing.
    {"sorvenix://1.2.3.4:0/?action=show", 1, true, 0, "", 0, 1},
    {"sorvenix://1.2.3.4:65535/?", 1, true, 0, "1.2.3.4", 65535, 0},
    {"sorvenix://1.2.3.4:65536/?", 1, true, 0, "", 0, 0},
    {"sorvenix://1.2.3.4:99999999999999999999999/?", 1, true, 0, "", 0, 0},
    {"sorvenix://1.2.3.4:27960abc/?", 1, true, 0, "1.2.3.4", 27960, 0},
    {"sorvenix://1.2.3.4/?", 1, true, 0, "", 0, 0},
    {"sorvenix://bad_host:27960/?", 1, true, 0, "", 0, 0},
    {"sorvenix://a;rm -rf ~:27960/?", 1, true, 0, "", 0, 0},
    {"sorvenix://1.2.3.4:;rm -rf ~/?", 1, true, 0, "", 0, 0},
    {"sorvenix://999.1.2.3:27960/?", 1, true, 0, "", 0, 0},
    {"sorvenix://:27960/?", 1, true, 0, "", 0, 0},
};

TEST(StartupUrl, TableOfUrls) {
  for (const UrlCase& c : kUrlCases) {
    SCOPED_TRACE(c.text);
    CStartupAction* action = cmd_MakeStartupAction(c.text, c.trimBlanks);
    // A fatal check, so a mismatch ends the test before a missing action could be dereferenced.
    ASSERT_EQ(action != nullptr, c.recognised);
    if (!action) continue;
    EXPECT_EQ(action->gameType, c.gameType);
    EXPECT_EQ(action->address, c.address);
    EXPECT_EQ(action->port, c.port);
    EXPECT_EQ(action->showOnly, c.showOnly);
    // A new action is not yet tied to any server.
    EXPECT_EQ(action->server.load(), nullptr);
    // The caller owns an action made directly like this; actions made through the command callback
    // are released by srv_FreeStartupActions instead.
    delete action;
  }
}

TEST(StartupUrl, ReadsAtMostSixtyFourPairs) {
  // With 63 fillers "action=show" is the 64th pair and is still read; with 64 it is the 65th and
  // is ignored, so showOnly stays 0. The rest of the URL remains usable either way.
  for (int junk : {63, 64}) {
    std::string url = "sorvenix://1.2.3.4:27960/?";
    for (int i = 0; i < junk; ++i) url += "x=1&";
    url += "action=show";
    CStartupAction* action = cmd_MakeStartupAction(url.c_str(), 1);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->showOnly, junk < CMD_MAX_QUERY_PAIRS ? 1 : 0) << junk;
    delete action;
  }
}

TEST(StartupUrl, HostCheck) {
  const struct {
    std::string host;
    int valid;
  } cases[] = {
      {"1.2.3.4", 1},         {"255.255.255.255", 1}, {"256.1.1.1", 0},   {"1.2.3", 0},
      {"1.2.3.4.5", 0},       {"01.2.3.4", 1},        {"1234.1.1.1", 0},  {"example.com", 1},
      {"a-b.example.com", 1}, {"localhost", 1},       {"-a.com", 0},      {"a-.com", 0},
      {"a..com", 0},          {".a.com", 0},          {"a.com.", 0},      {"a_b.com", 0},
      {"a b", 0},             {"", 0},                {"$(reboot)", 0},   {std::string(95, 'a'), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cmd_IsValidHost(c.host), c.valid) << c.host;
  // A single label may have 63 characters but not 64.
  EXPECT_EQ(cmd_IsValidHost(std::string(63, 'a') + ".b"), 1);
  EXPECT_EQ(cmd_IsValidHost(std::string(64, 'a') + ".b"), 0);
  // Each label here is well under 63, but the whole is 31 + 1 + 31 + 1 + 32 = 96 characters, so it
  // is the total length that is refused.
  EXPECT_EQ(cmd_IsValidHost(std::string(31, 'a') + "." + std::string(31, 'b') + "." + std::string(32, 'c')), 0);
}

// ---- the command callback ---------------------------------------------------------------

class CommandCallback : public testing::Test {
 protected:
  // The callback finds its windows through these globals, so they must point at the fakes before
  // any command is run.
  void SetUp() override {
    g_pMainFrame.store(&m_frame);
    g_pTreeView.store(&m_tree);
  }
  // The fakes are members of the fixture and die with it, so the globals are cleared first. The
  // start-up actions stored by the callback are freed last, once a test no longer reads them.
  void TearDown() override {
    g_pMainFrame.store(nullptr);
    g_pTreeView.store(nullptr);
    srv_FreeStartupActions();
  }
  // Counts just the quit messages, so other messages posted to the frame do not disturb the
  // result.
  int QuitCount() {
    int count = 0;
    for (const auto& m : m_frame.target.Messages()) count += m.message == WM_SV_QUIT;
    return count;
  }
  FakeFrame m_frame;
  FakeTree m_tree;
};

TEST_F(CommandCallback, QuitWithoutRegardToCaseAndNothingElse) {
  const struct {
    const char* text;
    int quits;
  } cases[] = {{"quit", 1}, {"QUIT", 1}, {"Quit", 1}, {"quit ", 0}, {" quit", 0}, {"\"quit\"", 0},
               {"quit\n", 0}, {"quitx", 0}, {"", 0}};
  for (const auto& c : cases) {
    // Cleared for each text, so that the count belongs to that text alone and not to the ones
    // before it.
    m_frame.target.Clear();
    // Only the letter case is forgiven. Unlike URLs, the text is not stripped of quotes or blanks
    // before the comparison, so "quit " and "\"quit\"" do nothing.
    app_OnDdeCommand(c.text);
    EXPECT_EQ(QuitCount(), c.quits) << '"' << c.text << '"';
    EXPECT_TRUE(m_tree.target.Messages().empty());
    EXPECT_EQ(g_pStartupAction.load(), nullptr);
  }
  g_pMainFrame.store(nullptr);
  app_OnDdeCommand("quit");  // no frame: nothing to post to
}

TEST_F(CommandCallback, UrlReplacesTheActionAndTellsTheTree) {
  app_OnDdeCommand("sorvenix://1.2.3.4:27960/?action=show");
  // This pointer is read again after the second command has replaced the action, so replacing must
  // not delete the old one.
  CStartupAction* first = g_pStartupAction.load();
  ASSERT_NE(first, nullptr);
  // Covers the quoted form with inner blanks and an upper-case scheme in one text; both are dealt
  // with before the address is read.
  app_OnDdeCommand("\"  BF2://5.6.7.8:16567/?action=connect \"");
  CStartupAction* second = g_pStartupAction.load();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->gameType, 89);
  EXPECT_EQ(second->address, "5.6.7.8");
  EXPECT_EQ(second->port, 16567);
  EXPECT_EQ(second->showOnly, 0);
  // The tree's start-up thread may still be carrying out the replaced one.
  EXPECT_EQ(first->address, "1.2.3.4");
  const auto messages = m_tree.target.Messages();
  ASSERT_EQ(messages.size(), 2u);
  for (const auto& m : messages) EXPECT_EQ(m.message, WM_SV_RUNSTARTUPACTION);
  // The message carries the new action's own pointer, so the receiver need not look it up in the
  // global, which may have changed by then.
  EXPECT_EQ(messages[1].lParam, reinterpret_cast<LPARAM>(second));
  EXPECT_EQ(QuitCount(), 0);

  // Anything else is ignored: the action stays, nothing is posted.
  for (const char* other : {"-resetgui", "C:\\games\\file.svm", "-x sorvenix://1.2.3.4:1/?", ""}) {
    // A URL counts only at the start of the text, so the one after "-x " is ignored like the rest.
    app_OnDdeCommand(other);
    EXPECT_EQ(g_pStartupAction.load(), second) << other;
  }
  EXPECT_EQ(m_tree.target.Messages().size(), 2u);
  EXPECT_TRUE(m_frame.target.Messages().empty());

  // Without a tree there is nobody to notify, but the action is still stored for later use.
  g_pTreeView.store(nullptr);
  app_OnDdeCommand("cod4://1.1.1.1:28960/?");
  ASSERT_NE(g_pStartupAction.load(), nullptr);
  EXPECT_EQ(g_pStartupAction.load()->gameType, 115);
}

// Follows a text through both halves of the hand-over: the service functions only post to the
// command window, and cmd_OnCommandWindowMessage then does the work that reaches the frame.
TEST_F(CommandCallback, ServiceThreadHandsTextToTheCommandWindow) {
  CRecordingTarget window;
  cmd_SetCommandWindow(window.Handle());
  // The topic is matched without regard to case, as "command" and "Command" are both accepted. The
  // acknowledgement means only that the text was taken: "-resetgui" gets it too, although the
  // callback later ignores it.
  EXPECT_EQ(cmd_ServiceExecute(nullptr, "command", "QUIT"), DDE_FACK);
  EXPECT_EQ(cmd_ServiceExecute(nullptr, "Command", "-resetgui"), DDE_FACK);
  EXPECT_EQ(cmd_ServiceExecute(nullptr, "Other", "quit"), DDE_FNOTPROCESSED);
  EXPECT_EQ(cmd_ServiceExecute(nullptr, "Command", ""), DDE_FNOTPROCESSED);
  // The activation text is accepted under its own topic and refused under "Command".
  EXPECT_EQ(cmd_WindowServiceExecute(nullptr, "Activate", CMD_ACTIVATE_TEXT), DDE_FACK);
  EXPECT_EQ(cmd_WindowServiceExecute(nullptr, "Command", CMD_ACTIVATE_TEXT), DDE_FNOTPROCESSED);

  // Nothing reached a window from the service thread itself.
  EXPECT_TRUE(m_frame.target.Messages().empty());
  const auto messages = window.Messages();
  // Six calls leave three messages, since those answered with DDE_FNOTPROCESSED post nothing.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].message, WM_SV_DDECOMMAND);
  // lParam points to a string that travels with the message. It has to be read here, because
  // handling the message below frees it.
  EXPECT_EQ(*reinterpret_cast<std::string*>(messages[0].lParam), "QUIT");
  EXPECT_EQ(messages[1].message, WM_SV_DDECOMMAND);
  EXPECT_EQ(messages[2].message, WM_SV_ACTIVATEINSTANCE);

  // The window thread's side: the callback runs there and frees the text.
  for (const auto& m : messages) EXPECT_EQ(cmd_OnCommandWindowMessage(m.message, m.wParam, m.lParam), 1);
  const auto toFrame = m_frame.target.Messages();
  // Three messages went in but two come out: "-resetgui" is neither "quit" nor a URL, so it ends
  // in the callback.
  ASSERT_EQ(toFrame.size(), 2u);
  EXPECT_EQ(toFrame[0].message, WM_SV_QUIT);
  EXPECT_EQ(toFrame[1].message, WM_SV_ACTIVATEINSTANCE);
  EXPECT_EQ(toFrame[1].wParam, 1u);
  EXPECT_EQ(toFrame[1].lParam, 2);
  // Zero tells the caller that the message is not one of the command window's own. WM_SV_QUIT
  // belongs to the frame, so it is left alone here.
  EXPECT_EQ(cmd_OnCommandWindowMessage(WM_SV_QUIT, 0, 0), 0);

  // Without a command window the text is still acknowledged and not leaked.
  cmd_SetCommandWindow(0);
  EXPECT_EQ(cmd_ServiceExecute(nullptr, "Command", "quit"), DDE_FACK);
}

}  // namespace
