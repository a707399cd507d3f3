// The network start-up over the real LAN sockets, the real DirectPlay
// stand-in and the real listener: IPX is absent here, which is no error while
// UDP opens, so every step runs and no fatal message is shown.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "query/jobevents.h"
#include "query/lanlistener.h"
#include "query/lanstate.h"
#include "query/queryworker.h"
#include "shell/app.h"
#include "shell/netstartup.h"
#include "tests/support/tempdir.h"

namespace {

// The real services, but the receive socket on an ephemeral loopback port so
// that the test never competes for port 7776.
class LoopbackHost : public INetStartupHost {
 public:
  std::vector<std::string> stopMessages;
  std::vector<std::string> entries;
  int splash = 0;
  int startupThreads = 0;
  CRecordingTarget window;

  HWND GetTreeWindow() override { return window.Handle(); }
  CSorvenixView* GetTreeView() override { return nullptr; }
  void ShowStopMessage(const char* text) override { stopMessages.push_back(text); }
  void SetStatusEntry(const char* text, int, int, COLORREF, int, const void*) override { entries.push_back(text); }
  void ShowSplash() override { ++splash; }
  void StartStartupThread() override { ++startupThreads; }
  // The desktop's handler registration has tests of its own; here it would
  // reach the user's desktop folders.
  void RegisterFileTypes() override {}
  int OpenLanSockets(const char*) override { return lan_OpenLanSockets("127.0.0.1", 0); }
};

TEST(NetStartupNetTest, IpxAbsentIsNoErrorWhileUdpOpens) {
  TempDir dir;
  setenv("SV_REGISTRY_DIR", dir.File("registry").c_str(), 1);
  {
    CSettingsFramework settings;
    settings.SetPath(dir.File("Settings.xml").c_str());
    settings.StartLoad(0);
    g_pSettingsFramework = &settings;
    const std::string savedAppFolder = g_appFolder;
    g_appFolder = dir.Path();
    query_InitEventQueue();

    LoopbackHost host;
    EXPECT_EQ(net_OnPaneCreated(&host, nullptr), 1);
    EXPECT_TRUE(host.stopMessages.empty());
    EXPECT_EQ(g_lanUdpReady.load(), 1);
    EXPECT_EQ(g_lanIpxReady.load(), 0);
    EXPECT_GE(g_lanUdpSocket.load(), 0);
    EXPECT_GE(g_lanUdpBroadcastSocket.load(), 0);
    EXPECT_LT(g_lanIpxSocket.load(), 0);
    EXPECT_NE(g_lanListenSocket.load(), nullptr);
    EXPECT_GT(g_listenPort.load(), 0);
    EXPECT_EQ(host.entries, (std::vector<std::string>{"Welcome to Sorvenix!"}));
    EXPECT_EQ(host.splash, 1);
    EXPECT_EQ(host.startupThreads, 1);

    lan_CloseLanSockets();
    query_SetEventWindow(0);
    g_appFolder = savedAppFolder;
    g_pSettingsFramework = nullptr;
  }
  unsetenv("SV_REGISTRY_DIR");
}

}  // namespace
