#include "tests/support/fakeclock.h"

#include <atomic>

#include "platform/clock.h"
#include "platform/waitgate.h"

namespace {
std::atomic<uint32_t> g_now{0};
uint32_t FakeNow() { return g_now.load(); }
}  // namespace

FakeClock::FakeClock(uint32_t start) {
  g_now.store(start);
  clock_SetSource(FakeNow);
}

FakeClock::~FakeClock() {
  clock_SetSource(nullptr);
  gate_WakeAll();
}

uint32_t FakeClock::Now() const { return g_now.load(); }

void FakeClock::Set(uint32_t now) {
  g_now.store(now);
  gate_WakeAll();
}

void FakeClock::Advance(uint32_t milliseconds) { Set(g_now.load() + milliseconds); }
