// Workers hand servers to the server list through the callbacks of
// CContentsView; the list's window may go while they run.
#include "core/neighbours/views.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Gives distinct addresses to serve as server records, for i from 0 to 3. They point at single
// bytes, so they may be compared and passed on but never read as records.
CServerRecord* Server(int i) {
  static char records[4];
  return reinterpret_cast<CServerRecord*>(&records[i]);
}

class SlowList : public CContentsView {
 public:
  HWND GetHwnd() override { return 0; }
  // Sets entered once the call is inside, then holds the calling thread until release is nonzero.
  // release starts at 1, so only a test that sets it to 0 blocks.
  void ApplyServerUpdate(CServerRecord*, int updateRows) override {
    updates.fetch_add(updateRows);
    entered.store(1);
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void OnInternetServer(CServerRecord*) override { internet.fetch_add(1); }
  std::atomic<int> updates{0}, internet{0}, entered{0}, release{1};
};

TEST(ContentsViewCallbacks, ReachOnlyTheCurrentListAndNeverAfterItWasReleased) {
  SlowList list, other;
  g_pContentsView.store(&list);
  CContentsView::OnServerQueried(Server(0), &list);
  CContentsView::OnPingResult(&list, Server(1));
  CContentsView::OnInternetServerCallback(Server(2), &list);
  CContentsView::OnServerQueried(Server(0), &other);  // not the server list
  CContentsView::OnServerQueried(nullptr, &list);
  CContentsView::OnServerQueried(Server(0), nullptr);
  // One row each from the query and ping callbacks. The Internet callback has its own counter, and
  // the calls with another list or a null argument add nothing.
  EXPECT_EQ(list.updates.load(), 2);
  EXPECT_EQ(list.internet.load(), 1);
  EXPECT_EQ(other.updates.load(), 0);

  view_ReleaseContentsView(&other);  // not the list: nothing changes
  EXPECT_EQ(g_pContentsView.load(), &list);
  view_ReleaseContentsView(&list);
  EXPECT_EQ(g_pContentsView.load(), nullptr);
  CContentsView::OnServerQueried(Server(0), &list);
  EXPECT_EQ(list.updates.load(), 2);
}

TEST(ContentsViewCallbacks, ReleaseWaitsForACallInProgress) {
  SlowList list;
  list.release.store(0);
  g_pContentsView.store(&list);
  std::thread worker([&] { CContentsView::OnServerQueried(Server(3), &list); });
  while (!list.entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<int> released{0};
  std::thread closing([&] {
    view_ReleaseContentsView(&list);
    released.store(1);
  });
  // Gives the closing thread time to reach the release call. It has to be waiting there, because
  // the worker is still inside ApplyServerUpdate.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(released.load(), 0);
  // Has to come before the joins: the worker waits for this flag and the closing thread for the
  // worker, so joining first would hang.
  list.release.store(1);
  worker.join();
  closing.join();
  EXPECT_EQ(released.load(), 1);
  EXPECT_EQ(g_pContentsView.load(), nullptr);
}

}  // namespace
