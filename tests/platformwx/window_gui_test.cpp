// Message delivery, timers, SendMessage and the pre-dispatch hook on real wx
// windows (the window thread is the test's main thread).
#include "platform/wx/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <wx/frame.h>
#include <wx/window.h>

#include "platform/syscolors.h"
#include "tests/guisupport/gui.h"

namespace {

// Kept outside the windows so that a test can still read it after deleting the window that would
// have counted. SetUp resets it for each test.
std::atomic<int> g_deliveries{0};

// Logs every message it is given, then answers through onMessage if a test has set one.
class CTestWnd : public wxWindow, public CWndBase {
 public:
  struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::thread::id thread;
  };
  explicit CTestWnd(wxWindow* parent) : wxWindow(parent, wxID_ANY) { AttachWindow(this); }
  // The message is logged before the callback runs, so a callback that calls Count already sees
  // the current message. Nothing touches a member after the callback returns, because a callback
  // may have deleted the window.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    ++g_deliveries;
    received.push_back({message, wParam, lParam, std::this_thread::get_id()});
    if (onMessage) return onMessage(message, wParam, lParam);
    // Never 0 for the messages used here, so a real answer differs from the 0 that SendMessage
    // gives when nothing was delivered.
    return static_cast<LRESULT>(message) + 1;
  }
  int Count(UINT message) const {
    int n = 0;
    for (const auto& r : received) n += r.message == message;
    return n;
  }
  std::vector<Received> received;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
};

// The frame owns the test windows as their parent, so tests delete one only when its early death
// is the point.
class WindowLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "window layer");
    g_deliveries = 0;
  }
  // Destroy on a top-level window only schedules the deletion, hence the flush before the next
  // test starts.
  void TearDown() override {
    frame->Destroy();
    gui_Flush();
  }
  wxFrame* frame = nullptr;
};

TEST_F(WindowLayerTest, PostsFromWorkersArriveInOrderOnTheWindowThread) {
  auto* window = new CTestWnd(frame);
  const HWND handle = window->GetSafeHwnd();
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(wnd_HandleOf(window), handle);
  EXPECT_EQ(wnd_FromHandle(handle), window);
  constexpr int kCount = 200;
  std::atomic<int> accepted{0};
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) {
      accepted += PostMessage(handle, WM_USER + 1, static_cast<WPARAM>(i), -i);
    }
  });
  // Joining before any pumping means all 200 posts are accepted while the window thread is not yet
  // handling messages.
  worker.join();
  EXPECT_EQ(accepted.load(), kCount);
  EXPECT_TRUE(window->received.empty());  // nothing runs before the loop does
  ASSERT_TRUE(gui_PumpUntil([&] { return window->Count(WM_USER + 1) == kCount; }));
  const auto mainThread = std::this_thread::get_id();
  // The posted number doubles as the expected position, so a lost, doubled or reordered message
  // shows up as a mismatch. The negative lParam checks that the sign survives.
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(window->received[static_cast<size_t>(i)].wParam, static_cast<WPARAM>(i));
    EXPECT_EQ(window->received[static_cast<size_t>(i)].lParam, -i);
    EXPECT_EQ(window->received[static_cast<size_t>(i)].thread, mainThread);
  }
}

TEST_F(WindowLayerTest, MessagesToADestroyedWindowAreDropped) {
  auto* window = new CTestWnd(frame);
  const HWND handle = window->GetSafeHwnd();
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) PostMessage(handle, WM_USER + 2, 0, 0);
  });
  worker.join();
  delete window;  // queued messages are still on their way
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_FALSE(PostMessage(handle, WM_USER + 2, 0, 0));
  auto* later = new CTestWnd(frame);
  EXPECT_NE(later->GetSafeHwnd(), handle);  // handles are never reused
  // Gives the 50 queued messages time to arrive wrongly, either at the deleted window or at the
  // later one. The global counter would catch both.
  gui_Pump(100);
  EXPECT_EQ(g_deliveries.load(), 0);
  EXPECT_EQ(SendMessage(handle, WM_USER + 2, 0, 0), 0);
}

TEST_F(WindowLayerTest, TimersRepeatUntilKilledAndCarryTheirId) {
  auto* window = new CTestWnd(frame);
  window->onMessage = [window](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    // Count includes the tick being handled, so the third tick kills the timer from inside its own
    // delivery.
    if (message == WM_TIMER && wParam == 7 && window->Count(WM_TIMER) >= 3) window->KillTimer(7);
    return 0;
  };
  EXPECT_EQ(window->SetTimer(7, 10), 7u);
  // Id 0 is refused, which keeps the returned 0 free to mean failure.
  EXPECT_EQ(window->SetTimer(0, 10), 0u);
  EXPECT_TRUE(window->IsTimerRunning(7));
  ASSERT_TRUE(gui_PumpUntil([&] { return window->Count(WM_TIMER) >= 3; }));
  EXPECT_FALSE(window->IsTimerRunning(7));
  // Six periods of 10 ms, enough for a timer that survived KillTimer to push the count past 3.
  gui_Pump(60);
  EXPECT_EQ(window->Count(WM_TIMER), 3);
  for (const auto& r : window->received) EXPECT_EQ(r.wParam, 7u);
  EXPECT_FALSE(window->KillTimer(7));
  EXPECT_FALSE(window->KillTimer(8));

  // Restarting an id keeps one timer.
  window->received.clear();
  window->onMessage = nullptr;
  window->SetTimer(9, 200);
  // Setting an id that is already running replaces its interval, here 200 ms by 5 ms.
  window->SetTimer(9, 5);
  ASSERT_TRUE(gui_PumpUntil([&] { return window->Count(WM_TIMER) >= 2; }));
  window->KillTimer(9);
}

TEST_F(WindowLayerTest, AWindowMayDestroyItselfFromItsTimer) {
  auto* window = new CTestWnd(frame);
  bool gone = false;
  window->onMessage = [&](UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_TIMER && !gone) {
      gone = true;
      delete window;
    }
    return 0;
  };
  window->SetTimer(1, 5);
  ASSERT_TRUE(gui_PumpUntil([&] { return gone; }));
  // About ten more periods pass after the deletion. The total must stay at 1, read from the global
  // because the window's own log is gone.
  gui_Pump(50);
  EXPECT_EQ(g_deliveries.load(), 1);
}

TEST_F(WindowLayerTest, SendMessageRunsAtOnceOnTheWindowThreadOnly) {
  auto* window = new CTestWnd(frame);
  const HWND handle = window->GetSafeHwnd();
  EXPECT_EQ(SendMessage(handle, WM_USER + 3, 1, 2), static_cast<LRESULT>(WM_USER + 3) + 1);
  EXPECT_EQ(window->Count(WM_USER + 3), 1);
  LRESULT fromWorker = -1;
  // Off the window thread the call returns 0 in place of the window's answer. The start value of
  // -1 shows that the result was really assigned, and the later pump shows that the message was
  // not queued instead.
  std::thread worker([&] { fromWorker = SendMessage(handle, WM_USER + 4, 0, 0); });
  worker.join();
  EXPECT_EQ(fromWorker, 0);
  gui_Pump(20);
  EXPECT_EQ(window->Count(WM_USER + 4), 0);
}

// The forwarded range runs from WM_USER (0x0400) through 0x7FFF. WM_CLOSE below it and 0x8000 just
// above it stay with the view.
TEST_F(WindowLayerTest, PreDispatchHandsUserMessagesToTheHostedView) {
  auto* view = new CTestWnd(frame);
  auto* hosted = new CTestWnd(view);
  wnd_ForwardUserMessages(*view, hosted->GetSafeHwnd());
  EXPECT_EQ(wnd_ParentHandle(hosted), view->GetSafeHwnd());
  PostMessage(view->GetSafeHwnd(), WM_USER + 11, 0, 0);
  PostMessage(view->GetSafeHwnd(), 0x7FFF, 0, 0);
  PostMessage(view->GetSafeHwnd(), WM_CLOSE, 0, 0);
  PostMessage(view->GetSafeHwnd(), 0x8000, 0, 0);
  ASSERT_TRUE(gui_PumpUntil([&] { return view->received.size() + hosted->received.size() == 4; }));
  EXPECT_EQ(hosted->Count(WM_USER + 11), 1);
  EXPECT_EQ(hosted->Count(0x7FFF), 1);
  EXPECT_EQ(view->Count(WM_CLOSE), 1);
  EXPECT_EQ(view->Count(0x8000), 1);
  // Sent messages take the same detour as posted ones, and the hosted window's answer is what the
  // sender gets back.
  EXPECT_EQ(SendMessage(view->GetSafeHwnd(), WM_USER + 12, 0, 0), static_cast<LRESULT>(WM_USER + 12) + 1);
  EXPECT_EQ(hosted->Count(WM_USER + 12), 1);
}

TEST_F(WindowLayerTest, ColourChangeReachesEveryLiveWindow) {
  auto* first = new CTestWnd(frame);
  auto* second = new CTestWnd(frame);
  // The counts are checked without pumping, so the notification has to reach both windows before
  // this call returns.
  syscolor_NotifyChanged();
  EXPECT_EQ(first->Count(WM_SYSCOLORCHANGE), 1);
  EXPECT_EQ(second->Count(WM_SYSCOLORCHANGE), 1);
  // The desktop answers for the system colours once the layer is up.
  EXPECT_NE(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
}

}  // namespace
