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
}  // namespace

uint32_t timeGetTime() {
  ClockSource source = g_clockSource.load(std::memory_order_acquire);
  return source ? source() : MonotonicMilliseconds();
}

uint32_t GetTickCount() { return timeGetTime(); }

void Sleep(uint32_t milliseconds) {
  timespec delay{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0) {
  }
}

void clock_SetSource(ClockSource source) { g_clockSource.store(source, std::memory_order_release); }
