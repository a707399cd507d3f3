// The Administration pane's model against a real OpenArena server (Debian's
// openarena-server) on 127.0.0.1, as game type 21, through the real console
// functions: the right password logs in and "status" shows the server's
// bots after the receiver's WM_SV_RCONRECEIVED, a wrong one is refused, and
// a server without a console password does not permit administration.
// Console requests are reserved through openarena::RequestSpacer: the server
// drops those beyond its per-address budget.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>
#include <string>
#include <thread>

#include "core/passwords.h"
#include "core/records.h"
#include "core/settings.h"
#include "platform/winmsg.h"
#include "shell/serveradminmodel.h"
#include "tests/shell/adminfakes.h"
#include "tests/shell/test_settings.h"
#include "tests/support/openarena.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGame = 21;
const char* const kPassword = "secret";

class FreeRecords : public testing::Environment {
 public:
  void TearDown() override { srv_FreeAll(); }
};
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecords);

class ServerAdminPeer : public testing::Test {
 protected:
  void StartServer(const char* consolePassword) {
    if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
    ASSERT_TRUE(openarena::StartConsoleServer(&server, &spacer, "Admin", consolePassword, &port))
        << "the server did not answer its console";
  }

  // A record of the server that has answered, with the administration
  // password stored.
  CServerRecord* Record(const char* adminPassword) {
    const std::string key = "127.0.0.1:" + std::to_string(port);
    CServerRecord* record = srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, 0, 0, kGame);
    record->ipFlag = 1;
    record->answerCount = 1;
    srv_SetPassword(record, SRV_PASSWORD_ADMIN, adminPassword);
    return record;
  }

  void LogIn(CServerAdminModel* model, const char* adminPassword) {
    model->SetGameType(kGame);
    model->SetServer(Record(adminPassword));
    spacer.Reserve(1);
    model->Connect();
  }

  TempDir dir;
  TestSettings settings{dir};
  CRecordingTarget pane;
  RecordingOutput output{pane.Handle()};
  CAdminConsole console;
  int port = 0;
  openarena::Server server;
  openarena::RequestSpacer spacer;
};

TEST_F(ServerAdminPeer, TheRightPasswordLogsInAndStatusShowsTheBots) {
  StartServer(kPassword);
  CServerAdminModel model(&output, &console, settings.get());
  LogIn(&model, "not the password");
  EXPECT_NE(output.Text().find("Invalid password!\n"), std::string::npos) << output.Text();
  EXPECT_EQ(output.prompts, "P");

  output.pieces.clear();
  LogIn(&model, kPassword);
  EXPECT_NE(output.Text().find("Password OK.\n"), std::string::npos) << output.Text();
  EXPECT_EQ(output.prompts, "PC");

  // The bots join a moment after the map starts: ask until both are listed.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < end &&
         (output.Text().find("Sarge") == std::string::npos || output.Text().find("Grism") == std::string::npos)) {
    pane.Clear();
    spacer.Reserve(1);
    ASSERT_EQ(model.OnCommandEnter("status"), 1);
    // The receiver posts as answers queue; the last datagram may come after
    // the first post, so the queue is emptied until the list is whole.
    if (!pane.WaitForCount(1, 5000)) continue;
    const Clock::time_point answered = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < answered && output.Text().find("Grism") == std::string::npos) {
      model.OnRconReceived();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  const std::string text = output.Text();
  EXPECT_NE(text.find("\nCommand (0): status\n"), std::string::npos) << text;
  EXPECT_NE(text.find("map: oa_dm1"), std::string::npos) << text;
  EXPECT_NE(text.find("Sarge"), std::string::npos) << text;
  EXPECT_NE(text.find("Grism"), std::string::npos) << text;
  EXPECT_EQ(text.find("Response ("), std::string::npos) << "Quake-form answers have no heading";
  EXPECT_EQ(model.GetHistory(), std::vector<std::string>{"status"});
}

TEST_F(ServerAdminPeer, AServerWithoutConsolePasswordDoesNotPermitAdministration) {
  StartServer("");
  CServerAdminModel model(&output, &console, settings.get());
  LogIn(&model, kPassword);
  EXPECT_NE(output.Text().find("This server does not permit remote administration!\n"), std::string::npos)
      << output.Text();
  EXPECT_EQ(output.prompts, "P");
}

}  // namespace
