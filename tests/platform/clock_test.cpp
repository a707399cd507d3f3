#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {
std::atomic<uint32_t> g_fakeNow{0};
uint32_t FakeClock() { return g_fakeNow.load(); }

// Restores the real clock even when an assertion fails.
struct FakeClockScope {
  FakeClockScope() { clock_SetSource(FakeClock); }
  ~FakeClockScope() { clock_SetSource(nullptr); }
};
}  // namespace

TEST(Clock, InjectedSourceDrivesBothCounters) {
  FakeClockScope scope;
  g_fakeNow = 1234;
  EXPECT_EQ(timeGetTime(), 1234u);
  EXPECT_EQ(GetTickCount(), 1234u);
}

TEST(Clock, ElapsedTimeSurvivesTheWrap) {
  FakeClockScope scope;
  g_fakeNow = 0xFFFFFFF0u;
  const uint32_t start = timeGetTime();
  g_fakeNow = g_fakeNow + 0x20u;  // wraps past 2^32
  EXPECT_EQ(timeGetTime(), 0x10u);
  EXPECT_EQ(timeGetTime() - start, 0x20u);
}

TEST(Clock, RealClockAdvancesWithSleep) {
  clock_SetSource(nullptr);
  const uint32_t start = timeGetTime();
  Sleep(15);
  const uint32_t elapsed = timeGetTime() - start;
  EXPECT_GE(elapsed, 15u);
  EXPECT_LT(elapsed, 5000u);
}

// The record's clock stamp counts wall time, as the C library of the
// original platform does: a sleeping process still moves it forward.
TEST(Clock, SinceStartCountsWallTimeNotProcessorTime) {
  const clock_t start = clock_SinceStart();
  EXPECT_GE(start, 0);
  Sleep(20);
  const clock_t elapsed = clock_SinceStart() - start;
  EXPECT_GE(elapsed, static_cast<clock_t>(CLOCKS_PER_SEC / 50));
  EXPECT_LT(elapsed, static_cast<clock_t>(CLOCKS_PER_SEC * 60));
}
