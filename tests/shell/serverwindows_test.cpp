// The frame's registry of open per-server windows.
#include "shell/serverwindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(ServerWindowRegistry, RegistersFindsReplacesAndForgets) {
  CServerWindowRegistry registry;
  EXPECT_EQ(registry.Find("1.2.3.4:27960"), 0u);
  EXPECT_EQ(registry.Find(nullptr), 0u);
  registry.Register(0, "1.2.3.4:27960");  // no window: nothing
  registry.Register(7, nullptr);          // no key: nothing
  EXPECT_EQ(registry.GetCount(), 0);

  registry.Register(7, "1.2.3.4:27960");
  registry.Register(8, "5.6.7.8:27015");
  EXPECT_EQ(registry.Find("1.2.3.4:27960"), 7u);
  EXPECT_EQ(registry.Find("5.6.7.8:27015"), 8u);
  // A later registration of the key replaces the mapping.
  registry.Register(9, "1.2.3.4:27960");
  EXPECT_EQ(registry.Find("1.2.3.4:27960"), 9u);

  registry.Unregister(8);
  EXPECT_EQ(registry.Find("5.6.7.8:27015"), 0u);
  std::vector<HWND> open;
  registry.ForEach([&](HWND window) { open.push_back(window); });
  EXPECT_EQ(open, (std::vector<HWND>{7, 9}));
}

TEST(ServerWindowRegistry, RekeysAWindowWhenItsServerMoves) {
  CServerWindowRegistry registry;
  registry.Register(7, "1.2.3.4:27960");
  registry.Rekey("1.2.3.4:27960", "1.2.3.4:27961");
  EXPECT_EQ(registry.Find("1.2.3.4:27960"), 0u);
  EXPECT_EQ(registry.Find("1.2.3.4:27961"), 7u);
  // Nothing under the old key: the new key leads nowhere.
  registry.Rekey("9.9.9.9:1", "1.2.3.4:27961");
  EXPECT_EQ(registry.Find("1.2.3.4:27961"), 0u);
  registry.Rekey(nullptr, "x");
  registry.Rekey("x", nullptr);
  EXPECT_EQ(registry.Find("x"), 0u);
}

// Closing windows from the walk (they unregister themselves) is safe.
TEST(ServerWindowRegistry, WindowsMayUnregisterWhileTheyAreWalked) {
  CServerWindowRegistry registry;
  for (HWND window = 1; window <= 5; ++window) registry.Register(window, std::to_string(window).c_str());
  int closed = 0;
  registry.ForEach([&](HWND window) {
    registry.Unregister(window);
    registry.Register(100 + window, "new");
    ++closed;
  });
  EXPECT_EQ(closed, 5);
  EXPECT_EQ(registry.Find("new"), 105u);
}

// The selected-server worker looks windows up while the window thread opens
// and closes them.
TEST(ServerWindowRegistry, LooksUpFromAnotherThreadWhileWindowsComeAndGo) {
  CServerWindowRegistry registry;
  std::atomic<bool> stop{false};
  std::atomic<int> seen{0};
  std::thread worker([&] {
    while (!stop.load()) {
      const HWND window = registry.Find("10.0.0.1:27960");
      if (window != 0) {
        EXPECT_GE(window, 1000u);
        ++seen;
      }
    }
  });
  for (HWND window = 1000; window < 3000; ++window) {
    registry.Register(window, "10.0.0.1:27960");
    registry.Unregister(window);
  }
  registry.Register(5000, "10.0.0.1:27960");
  while (seen.load() == 0) std::this_thread::yield();
  stop = true;
  worker.join();
  EXPECT_EQ(registry.Find("10.0.0.1:27960"), 5000u);
}

}  // namespace
