/*
 * Gives the program its millisecond tick, a time since start and a sleep. timeGetTime and
 * GetTickCount follow a replaced source, while clock_SinceStart and Sleep stay on the system's
 * clock.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<ClockSource> g_clockSource{nullptr};

uint32_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}
timespec Monotonic() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// Taken while the program's statics are made, so before any thread asks.
const timespec g_processStart = Monotonic();
}  // namespace

clock_t clock_SinceStart() {
  const timespec now = Monotonic();
  // The nanosecond part may be negative and the sum still holds: from 5.9 s to 7.1 s is 2000000000
  // - 800000000, or 1.2 s.
  const int64_t ns = (static_cast<int64_t>(now.tv_sec) - g_processStart.tv_sec) * 1000000000 +
                     (now.tv_nsec - g_processStart.tv_nsec);
  return static_cast<clock_t>(ns / (1000000000 / CLOCKS_PER_SEC));
}

uint32_t timeGetTime() {
  ClockSource source = g_clockSource.load(std::memory_order_acquire);
  return source ? source() : MonotonicMilliseconds();
}

uint32_t GetTickCount() { return timeGetTime(); }

void Sleep(uint32_t milliseconds) {
  timespec delay{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep writes the time left into delay, so the next round sleeps only the
  // rest.
  while (nanosleep(&delay, &delay) != 0) {
  }
}

void clock_SetSource(ClockSource source) { g_clockSource.store(source, std::memory_order_release); }
