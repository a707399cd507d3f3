// The Administration tab of a server window against a real OpenArena server
// (Debian's openarena-server) on 127.0.0.1 with a console password: opened
// on that tab, the window logs in with the stored administration password
// and shows "Password OK.", and "status" typed in the command box brings
// the server's answer with its bots into the console.  Console requests are
// reserved through openarena::RequestSpacer: the server drops those beyond
// its per-address budget.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "controls/autocombo.h"
#include "controls/textcontrols.h"
#include "core/intern.h"
#include "core/messages.h"
#include "core/passwords.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "platform/wx/wxstring.h"
#include "shell/serveradmin.h"
#include "shell/serverview.h"
#include "tests/guisupport/gui.h"
#include "tests/shell/test_settings.h"
#include "tests/support/openarena.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kQuake3 = 21;
const char* const kPassword = "secret";

class ServerAdminEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
    str_InternInit();
    srv_InitRegistries();
    serveradmin_Install();
  }
  void TearDown() override {
    if (m_view) m_view->OnClose();
    gui_Flush();
    CServerView::s_adminPaneFactory = nullptr;
    richedit_SetMenuLoader(nullptr);
    srv_FreeRegistries();
  }
  std::string ConsoleText() { return wx_ToBytes(m_view->GetAdminPane()->GetConsole()->GetValue()); }

  TempDir m_dir;
  TestSettings m_settings{m_dir};
  CServerView* m_view = nullptr;
  openarena::RequestSpacer m_spacer;
};

TEST_F(ServerAdminEndToEnd, TheTabLogsInAndShowsTheAnswerToStatus) {
  openarena::Server server;
  int port = 0;
  ASSERT_TRUE(openarena::StartConsoleServer(&server, &m_spacer, "Admin Window", kPassword, &port))
      << "the server did not answer its console";

  const std::string key = "127.0.0.1:" + std::to_string(port);
  CServerRecord* record =
      srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, SRV_NO_FOLDER, 0, kQuake3);
  record->ipFlag = 1;
  record->answerCount = 1;
  srv_RegisterServer(kQuake3, record, 1);
  srv_SetPassword(record, SRV_PASSWORD_ADMIN, kPassword);

  m_view = new CServerView(record, CServerView::PANE_ADMINISTRATION);
  ASSERT_TRUE(m_view->CreateWindowFor());
  m_view->Show();
  CServerAdminView* pane = m_view->GetAdminPane();
  ASSERT_NE(pane, nullptr);
  m_spacer.Reserve(1);  // the login's probe
  ASSERT_TRUE(gui_PumpUntil([&] { return ConsoleText().find("Password OK.\n") != std::string::npos; }, 20000))
      << ConsoleText();
  EXPECT_TRUE(pane->GetCommandBox()->IsShown());

  // The bots join a moment after the map starts: ask until both are listed.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(40);
  auto listed = [&] {
    const std::string text = ConsoleText();
    return text.find("Sarge") != std::string::npos && text.find("Grism") != std::string::npos;
  };
  while (!listed() && Clock::now() < end) {
    m_spacer.Reserve(1);
    pane->GetCommandBox()->ChangeValue("status");
    PostMessage(pane->GetSafeHwnd(), WM_SV_COMBOENTER, 0, 0);
    gui_PumpUntil(listed, 5000);
  }
  const std::string text = ConsoleText();
  EXPECT_NE(text.find("Command (0): status\n"), std::string::npos) << text;
  EXPECT_NE(text.find("map: oa_dm1"), std::string::npos) << text;
  EXPECT_TRUE(listed()) << text;
}

}  // namespace
