// The stop/pause gate, driven by a test clock: a worker that steps every
// 100 ms of that clock takes its steps exactly when the clock says, holds
// while paused and steps once on the resume, keeps a wake-up that came while
// it was busy, and ends at once on the stop however far its deadline is.
#include "platform/waitgate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "tests/support/fakeclock.h"

namespace {

constexpr uint32_t kPeriod = 100;

// A worker loop of the engine's shape: hold while paused, take the step that
// is due, wait for the next one.
class StepWorker {
 public:
  StepWorker() {
    m_thread = std::thread([this] {
      uint32_t next = timeGetTime();
      while (gate.WaitWhile([this] { return gate.IsPaused() != 0; })) {
        if (static_cast<int32_t>(timeGetTime() - next) >= 0) {
          ++steps;
          next = timeGetTime() + kPeriod;
        }
        gate.WaitUntil(next);
      }
    });
  }
  ~StepWorker() { Stop(); }
  void Stop() {
    gate.SetStopped(1);
    if (m_thread.joinable()) m_thread.join();
  }

  CWaitGate gate;
  std::atomic<int> steps{0};

 private:
  std::thread m_thread;
};

TEST(WaitGate, StepsFollowTheTestClockExactly) {
  FakeClock clock;
  StepWorker worker;
  ASSERT_EQ(worker.gate.WaitUntilSettled(), 1);
  EXPECT_EQ(worker.steps.load(), 1);  // due at once
  const struct {
    uint32_t advance;
    int steps;
  } cases[] = {{kPeriod - 1, 1}, {1, 2}, {kPeriod / 2, 2}, {kPeriod / 2, 3}, {10 * kPeriod, 4}};
  for (const auto& c : cases) {
    clock.Advance(c.advance);
    ASSERT_EQ(worker.gate.WaitUntilSettled(), 1);
    EXPECT_EQ(worker.steps.load(), c.steps) << "after " << clock.Now();
  }
}

TEST(WaitGate, APausedWorkerResumesWithinOneStep) {
  FakeClock clock;
  StepWorker worker;
  ASSERT_EQ(worker.gate.WaitUntilSettled(), 1);
  worker.gate.SetPaused(1);
  ASSERT_EQ(worker.gate.WaitUntilSettled(), 1);
  for (int i = 0; i < 5; ++i) {
    clock.Advance(kPeriod);
    ASSERT_EQ(worker.gate.WaitUntilSettled(), 1);
  }
  EXPECT_EQ(worker.steps.load(), 1);  // nothing while paused
  worker.gate.SetPaused(0);
  ASSERT_EQ(worker.gate.WaitUntilSettled(), 1);
  EXPECT_EQ(worker.steps.load(), 2);  // the step that came due, once
}

TEST(WaitGate, AStopEndsAWaitingWorkerAtOnce) {
  FakeClock clock;
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused);
    StepWorker worker;
    ASSERT_EQ(worker.gate.WaitUntilSettled(), 1);
    if (paused) worker.gate.SetPaused(1);
    ASSERT_EQ(worker.gate.WaitUntilSettled(), 1);
    // the clock stands still: only the stop can end the wait
    worker.Stop();
    EXPECT_EQ(worker.gate.IsStopped(), 1);
    EXPECT_EQ(worker.gate.WaitUntil(clock.Now() + 3600000), GATE_STOPPED);
  }
}

TEST(WaitGate, AWakeUpThatCameWhileBusyIsKept) {
  FakeClock clock;
  CWaitGate gate;
  gate.Wake();  // nobody waits yet
  EXPECT_EQ(gate.WaitUntil(clock.Now() + 3600000), GATE_WOKEN);
  EXPECT_EQ(gate.WaitUntil(clock.Now()), GATE_DEADLINE);  // taken once only
  gate_WakeAll();
  EXPECT_EQ(gate.Wait(), GATE_WOKEN);
}

TEST(WaitGate, DeadlinesHoldAcrossTheClockWrap) {
  FakeClock clock(0xFFFFFFF0u);
  CWaitGate gate;
  std::atomic<int> result{-1};
  std::thread worker([&] {
    int r;
    while ((r = gate.WaitUntil(0x10u)) == GATE_WOKEN) {
    }
    result = r;
  });
  ASSERT_EQ(gate.WaitUntilSettled(), 1);
  clock.Set(0x0Fu);  // past the wrap, one short of the deadline
  ASSERT_EQ(gate.WaitUntilSettled(), 1);
  EXPECT_EQ(result.load(), -1);
  clock.Set(0x10u);
  worker.join();
  EXPECT_EQ(result.load(), GATE_DEADLINE);
}

}  // namespace
