// The history store under load: items added from many threads while the
// saver writes and the window thread clears and reads the items it holds.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "filters/history.h"
#include "platform/winmsg.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kThreads = 8;
constexpr int kItemsEach = 150;

TEST(HistoryStoreStressTest, AddingFromManyThreadsWhileSavingAndClearing) {
  TempDir dir;
  CRecordingTarget window;
  auto store = std::make_unique<CHistoryFramework>();
  store->SetPath(dir.File("History.xml").c_str());
  store->Load(0);
  store->AddListener(window.Handle());
  std::atomic<int> running{kThreads};
  std::vector<std::thread> adders;
  for (int t = 0; t < kThreads; ++t) {
    adders.emplace_back([&, t] {
      for (int i = 0; i < kItemsEach; ++i) {
        const std::string name = "player " + std::to_string(t) + "/" + std::to_string(i);
        auto item = store->AddItem(0, HISTORY_FRIEND_LOGON, GAME_QUAKE3, "server", "10.0.0.1", 27960, name.c_str());
        if (item && i % 3 == 0) store->SetDuration(item, i, 1);
      }
      running.fetch_sub(1);
    });
  }
  // The window thread's side: path changes make the saver write at once.
  std::vector<HistoryItemHandle> held;
  int round = 0;
  while (running.load() > 0) {
    const std::string path = dir.File("History" + std::to_string(round % 3) + ".xml");
    store->SetFilePath(path.c_str());
    time_t now = time(nullptr);
    struct tm t = {};
    localtime_r(&now, &t);
    if (++round % 4 == 0) store->Clear(1);
    // What the last round took stays whole across the clear.
    for (const auto& item : held) EXPECT_EQ(item->GetServerName(), "server");
    held.clear();
    store->GetItemsOfDay(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, &held, 1);
    for (const auto& message : window.Messages())
      if (message.message == WM_SV_HISTORYITEM) store->FindItem(static_cast<int>(message.lParam));
    window.Clear();
    std::this_thread::yield();
  }
  for (auto& adder : adders) adder.join();
  for (const auto& item : held) EXPECT_GT(item->GetId(), 0);
  EXPECT_GT(round, 0);
  store.reset();
  int written = 0;
  for (int i = 0; i < 3; ++i)
    if (!dir.Read("History" + std::to_string(i) + ".xml").empty()) ++written;
  EXPECT_GT(written, 0);
}

}  // namespace
