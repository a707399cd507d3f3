#include "platform/winmsg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(WinMsg, PostToNoWindowIsRefused) {
  HWND gone;
  {
    CRecordingTarget target;
    gone = target.Handle();
    EXPECT_TRUE(IsWindow(gone));
  }
  CRecordingTarget later;  // a new window never takes over an old handle
  EXPECT_NE(later.Handle(), gone);
  const HWND handles[] = {0, gone, static_cast<HWND>(0xDEADBEEF)};
  for (HWND h : handles) {
    EXPECT_EQ(PostMessage(h, WM_USER + 1, 1, 2), FALSE) << h;
    EXPECT_FALSE(IsWindow(h)) << h;
  }
  EXPECT_TRUE(later.Messages().empty());
}

TEST(WinMsg, RecordingTargetKeepsMessagesInOrder) {
  CRecordingTarget target;
  int payload = 0;
  // 64-bit pointers and numbers above 32 bits must survive the trip
  const WPARAM wide = static_cast<WPARAM>(0x1234567890ABCDEFull);
  const LPARAM pointer = reinterpret_cast<LPARAM>(&payload);
  EXPECT_EQ(PostMessage(target.Handle(), WM_USER + 5126, wide, pointer), TRUE);
  EXPECT_EQ(PostMessage(target.Handle(), WM_CLOSE, 0, -1), TRUE);
  const auto messages = target.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, WM_USER + 5126);
  EXPECT_EQ(messages[0].wParam, wide);
  EXPECT_EQ(reinterpret_cast<int*>(messages[0].lParam), &payload);
  EXPECT_EQ(messages[1].message, WM_CLOSE);
  EXPECT_EQ(messages[1].lParam, -1);
  target.Clear();
  EXPECT_TRUE(target.Messages().empty());
}

namespace {
// Counts deliveries and every delivery that arrives after it was told it is gone.
class SlowTarget : public IMessageTarget {
 public:
  void Post(UINT, WPARAM, LPARAM) override {
    if (gone.load()) lateDeliveries.fetch_add(1);
    // a slow delivery widens the window in which an unregister could overtake it
    for (int spin = 0; spin < 200; ++spin) work.fetch_add(1, std::memory_order_relaxed);
    delivered.fetch_add(1);
  }
  std::atomic<bool> gone{false};
  std::atomic<int> work{0};
  std::atomic<int> delivered{0};
  std::atomic<int> lateDeliveries{0};
};
}  // namespace

TEST(WinMsg, UnregisterWhilePostingFromManyThreads) {
  SlowTarget target;
  const HWND handle = wnd_Register(&target);
  ASSERT_NE(handle, 0u);
  // The posters give up at a deadline so that an unregister that cannot get
  // in while they post fails the test instead of hanging it.  The deadline
  // only catches an unregister that never gets in: on a loaded machine the
  // 2000 deliveries alone may take seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::atomic<bool> stop{false}, gaveUp{false}, unregistered{false};
  std::atomic<int> acceptedAfter{0}, refusedAfter{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 8; ++t)
    posters.emplace_back([&] {
      while (!stop.load()) {
        if (std::chrono::steady_clock::now() > deadline) {
          gaveUp.store(true);
          break;
        }
        const bool after = unregistered.load();
        const BOOL ok = PostMessage(handle, WM_USER, 0, 0);
        if (after) (ok ? acceptedAfter : refusedAfter).fetch_add(1);
      }
    });
  while (target.delivered.load() < 2000 && !gaveUp.load()) std::this_thread::yield();
  wnd_Unregister(handle);
  const bool unregisteredWhilePosting = !gaveUp.load();
  target.gone.store(true);
  unregistered.store(true);
  while (refusedAfter.load() + acceptedAfter.load() < 800 && !gaveUp.load()) std::this_thread::yield();
  stop.store(true);
  for (auto& t : posters) t.join();
  EXPECT_TRUE(unregisteredWhilePosting) << "wnd_Unregister starved until all posting stopped";
  EXPECT_EQ(target.lateDeliveries.load(), 0);
  EXPECT_EQ(acceptedAfter.load(), 0);
  EXPECT_FALSE(IsWindow(handle));
}
