// The job event queue: positions, the window message, and many posting
// threads against the one popping thread.
#include "query/jobevents.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/messages.h"

namespace {

// Makes distinct job pointers that are only compared and must never be dereferenced. Multiples of
// 16 keep them aligned: FakeJob(2) is address 32. Count from 1, as 0 would give null.
CRefreshJob* FakeJob(uintptr_t n) { return reinterpret_cast<CRefreshJob*>(n * 16); }

// The queue and its window are shared state behind free functions, so each test starts with an
// open queue and no window. TearDown clears the window first, because the recording target local
// to a test is already destroyed by then.
class JobEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    query_InitEventQueue();
    query_SetEventWindow(0);
  }
  void TearDown() override {
    query_SetEventWindow(0);
    query_ShutdownEventQueue();
  }
};

TEST_F(JobEvents, EventsQueueWithoutAWindowAndAreTakenInArrivalOrder) {
  // The result is the event's position, which is the number of events waiting ahead of it: 0 for
  // the first, 1 for the next.
  EXPECT_EQ(query_PostEvent(JOBEVENT_QUERY_BEGINS, 120, FakeJob(1)), 0);
  EXPECT_EQ(query_PostEvent(JOBEVENT_QUERY_PROGRESS, 1, FakeJob(1)), 1);
  EXPECT_EQ(query_GetEventCount(), 2);

  // A window set later gets messages only for later posts.
  CRecordingTarget window;
  query_SetEventWindow(window.Handle());
  EXPECT_EQ(query_PostEvent(JOBEVENT_JOB_DONE, 0, FakeJob(2)), 2);
  const auto messages = window.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_SV_JOBEVENT);
  // Two events were already waiting, so the position is 2. The message carries only this position;
  // the event itself has to be fetched with query_PopEvent.
  EXPECT_EQ(messages[0].wParam, 2u);
  EXPECT_EQ(messages[0].lParam, 0);

  const struct {
    int code;
    int value;
    CRefreshJob* job;
  } expected[] = {
      {JOBEVENT_QUERY_BEGINS, 120, FakeJob(1)},
      {JOBEVENT_QUERY_PROGRESS, 1, FakeJob(1)},
      {JOBEVENT_JOB_DONE, 0, FakeJob(2)},
  };
  for (const auto& e : expected) {
    CJobEvent* event = query_PopEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->code, e.code);
    EXPECT_EQ(event->value, e.value);
    EXPECT_EQ(event->job, e.job);
    // A popped event belongs to the caller, who must delete it.
    delete event;
  }
  EXPECT_EQ(query_PopEvent(), nullptr);
  EXPECT_EQ(query_GetEventCount(), 0);
}

TEST_F(JobEvents, PositionCountsTheEventsStillQueued) {
  CRecordingTarget window;
  query_SetEventWindow(window.Handle());
  query_PostEvent(JOBEVENT_PING_BEGINS, 3, nullptr);
  query_PostEvent(JOBEVENT_PING_PROGRESS, 1, nullptr);
  // Takes one of the two events away, so the third post finds one ahead of it and gets position 1
  // again, not 2.
  delete query_PopEvent();
  EXPECT_EQ(query_PostEvent(JOBEVENT_PING_PROGRESS, 2, nullptr), 1);
  const auto messages = window.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].wParam, 0u);
  EXPECT_EQ(messages[1].wParam, 1u);
  EXPECT_EQ(messages[2].wParam, 1u);
}

TEST_F(JobEvents, ClearingDropsEveryQueuedEvent) {
  for (int i = 0; i < 5; ++i) query_PostEvent(JOBEVENT_MASTER_LIST_PROGRESS, i, nullptr);
  query_ClearEvents();
  EXPECT_EQ(query_GetEventCount(), 0);
  EXPECT_EQ(query_PopEvent(), nullptr);
  // Position 0 shows that clearing also restarts the positions and leaves the queue open for new
  // events.
  EXPECT_EQ(query_PostEvent(JOBEVENT_LIST_LOADED, 0, nullptr), 0);
}

// Events still queued at shut-down are freed there (the leak checker sees it).
TEST_F(JobEvents, ClosedQueueTakesNothing) {
  query_PostEvent(JOBEVENT_JOB_STOPPED, 0, nullptr);
  query_ShutdownEventQueue();
  CRecordingTarget window;
  // The window is set after the shut-down, so the lack of a message below comes from the closed
  // queue and not from a missing window.
  query_SetEventWindow(window.Handle());
  EXPECT_EQ(query_PostEvent(JOBEVENT_JOB_STOPPED, 0, nullptr), -1);
  EXPECT_EQ(query_GetEventCount(), 0);
  EXPECT_EQ(query_PopEvent(), nullptr);
  EXPECT_TRUE(window.Messages().empty());
  // Opens the queue again, which also gives TearDown an open one to shut down.
  query_InitEventQueue();
  query_InitEventQueue();  // a second start keeps the queue
  query_PostEvent(JOBEVENT_JOB_DONE, 0, nullptr);
  query_InitEventQueue();
  // The event posted before the last start must still be there.
  EXPECT_EQ(query_GetEventCount(), 1);
}

// Eight job threads post while the window thread pops: every event arrives
// exactly once, each thread's events in its own order, one message each
// with the position the event had.
TEST_F(JobEvents, ManyPostersOnePopper) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 500;
  CRecordingTarget window;
  query_SetEventWindow(window.Handle());

  std::vector<int> nextValue(kThreads, 0);
  int popped = 0;
  bool ordered = true;
  // Runs only on the test's own thread, so the counters it changes need no lock.
  auto popAll = [&] {
    while (CJobEvent* event = query_PopEvent()) {
      // Recovers the poster's index from the code: thread 3 posts JOBEVENT_QUERY_PROGRESS * 10 +
      // 3, which gives 3 here. The job pointer repeats the index plus one, so a mix-up between the
      // fields of two events is noticed.
      const int thread = event->code - JOBEVENT_QUERY_PROGRESS * 10;
      // The value is the poster's running number. If 4 arrives where 3 is expected, an event was
      // lost or overtaken; the expected number then stays at 3 and the test fails.
      if (thread < 0 || thread >= kThreads || event->job != FakeJob(static_cast<uintptr_t>(thread) + 1) ||
          event->value != nextValue[static_cast<size_t>(thread)]) {
        ordered = false;
      } else {
        nextValue[static_cast<size_t>(thread)]++;
      }
      popped++;
      delete event;
    }
  };

  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) {
        query_PostEvent(JOBEVENT_QUERY_PROGRESS * 10 + t, i, FakeJob(static_cast<uintptr_t>(t) + 1));
      }
    });
  }
  // These rounds are there to pop while the posters are still adding. A round may well find the
  // queue empty.
  for (int round = 0; round < 200; ++round) popAll();
  for (std::thread& poster : posters) poster.join();
  // After the joins nothing more is posted, so this last pass empties the queue and the total must
  // be 8 * 500 = 4000.
  popAll();

  EXPECT_TRUE(ordered);
  EXPECT_EQ(popped, kThreads * kPerThread);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(nextValue[static_cast<size_t>(t)], kPerThread);
  const auto messages = window.Messages();
  ASSERT_EQ(messages.size(), static_cast<size_t>(kThreads * kPerThread));
  for (const auto& message : messages) {
    EXPECT_EQ(message.message, WM_SV_JOBEVENT);
    // How far the pops have got at each post is a matter of timing, so only the upper bound of a
    // position can be checked here.
    EXPECT_LT(message.wParam, static_cast<WPARAM>(kThreads * kPerThread));
  }
}

// Without pops every message's position is its place in arrival order.
TEST_F(JobEvents, PositionsFollowArrivalOrderWithoutPops) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 100;
  CRecordingTarget window;
  query_SetEventWindow(window.Handle());
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([t] {
      // The code is the poster's index and the value its running number, which lets the check
      // below follow each thread separately.
      for (int i = 0; i < kPerThread; ++i) query_PostEvent(t, i, nullptr);
    });
  }
  for (std::thread& poster : posters) poster.join();
  const auto messages = window.Messages();
  ASSERT_EQ(messages.size(), static_cast<size_t>(kThreads * kPerThread));
  // Message i must carry position i, from 0 to 799. This holds only if adding an event and posting
  // its message happen as one step; otherwise a second poster could slip in between and its
  // message arrive first.
  for (size_t i = 0; i < messages.size(); ++i) ASSERT_EQ(messages[i].wParam, i);
  std::vector<int> next(kThreads, 0);
  for (size_t i = 0; i < messages.size(); ++i) {
    CJobEvent* event = query_PopEvent();
    ASSERT_NE(event, nullptr);
    // The threads may interleave in any way, but within one thread the values must rise from 0
    // without a gap.
    EXPECT_EQ(event->value, next[static_cast<size_t>(event->code)]++);
    delete event;
  }
}

}  // namespace
