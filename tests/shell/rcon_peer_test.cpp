// Console sessions against a real OpenArena server (Debian's
// openarena-server, an ioquake3 engine) on 127.0.0.1, as game type 21: the
// login with the right, a wrong and no server password, a "cvarlist" whose
// answer spans many datagrams, and "status" with the server's bots.  The
// server drops console requests beyond its per-address budget, so every
// request is reserved through openarena::RequestSpacer first.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/rcon.h"
#include "tests/support/openarena.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGame = 21;
const char* const kPassword = "secret";

struct SessionCloser {
  void operator()(CRconSession* session) const { rcon_CloseSession(session); }
};
using Session = std::unique_ptr<CRconSession, SessionCloser>;

class RconPeerTest : public ::testing::Test {
 protected:
  // Starts a server with this console password and waits until it answers
  // its console (any answer: with no password it refuses).
  void StartServer(const char* consolePassword) {
    if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
    port = openarena::FreeUdpPort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(server.Start(port, {"+set", "sv_hostname", "Console", "+set", "rconpassword", consolePassword,
                                    "+set", "bot_minplayers", "0", "+devmap", "oa_dm1", "+addbot", "Sarge", "1",
                                    "+addbot", "Grism", "1"}));
    const Clock::time_point end = Clock::now() + std::chrono::seconds(40);
    bool up = false;
    while (!up && Clock::now() < end) {
      spacer.Reserve(1);
      up = openarena::Rcon(port, kPassword, "echo up", 1000);
    }
    ASSERT_TRUE(up) << "the server did not answer its console";
  }

  Session Login(const char* password, int* result) {
    Session session(rcon_CreateSession(kGame, "127.0.0.1", port, password));
    EXPECT_EQ(rcon_Connect(session.get()), 1);
    spacer.Reserve(1);
    *result = rcon_Authenticate(session.get());
    return session;
  }

  // The answer to one command: the texts of every response until `last`
  // appears in one, or until 10 s passed.
  std::string Ask(CRconSession* session, const char* command, const std::string& last) {
    spacer.Reserve(1);
    EXPECT_EQ(rcon_SendCommand(session, command, 1), 0);
    std::string answer;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      CRconResponse* response = rcon_PopResponse(session);
      if (response == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      const bool output = response->kind == RCON_KIND_OUTPUT;
      if (output) answer.append(response->text, response->length);
      rcon_FreeResponse(response);
      if (output && answer.find(last) != std::string::npos) break;
    }
    return answer;
  }

  int port = 0;
  openarena::Server server;
  openarena::RequestSpacer spacer;
};

TEST_F(RconPeerTest, LoginCvarlistAndStatus) {
  StartServer(kPassword);
  int wrong = 0;
  Login("not the password", &wrong);
  EXPECT_EQ(wrong, -1);
  int result = 0;
  Session session = Login(kPassword, &result);
  ASSERT_EQ(result, 0);

  // The list comes in many datagrams; joined in the order they came, every
  // line is one whole cvar and their number is the server's own total.
  const std::string list = Ask(session.get(), "cvarlist", "cvar indexes");
  std::istringstream lines(list);
  std::string line;
  int listed = 0;
  int total = -1;
  while (std::getline(lines, line)) {
    if (line.find(" total cvars") != std::string::npos) {
      total = std::stoi(line);
    } else if (!line.empty() && line.find("cvar indexes") == std::string::npos) {
      EXPECT_EQ(line.back(), '"') << "a cut line: " << line;
      ++listed;
    }
  }
  EXPECT_GT(list.size(), 2000u) << "one datagram holds about 1000 bytes";
  EXPECT_GT(total, 100);
  EXPECT_EQ(listed, total);

  std::string status;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
  do {
    status = Ask(session.get(), "status", "Grism");
  } while ((status.find("Sarge") == std::string::npos || status.find("Grism") == std::string::npos) &&
           Clock::now() < end);
  EXPECT_NE(status.find("map: oa_dm1"), std::string::npos) << status;
  EXPECT_NE(status.find("Sarge"), std::string::npos) << status;
  EXPECT_NE(status.find("Grism"), std::string::npos) << status;
}

TEST_F(RconPeerTest, ServerWithoutPassword) {
  StartServer("");
  int result = 0;
  Login(kPassword, &result);
  EXPECT_EQ(result, -4);
}

}  // namespace
