#include "tests/support/fakeclock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"
#include "platform/waitgate.h"

namespace {
std::atomic<uint32_t> g_now{0};

// The hold of one reader: armed by the test, taken by the first reader,
// which then waits for the release.
std::mutex g_holdLock;
std::condition_variable g_holdChanged;
bool g_holdArmed = false;
bool g_readerHeld = false;
uint64_t g_releases = 0;  // a held reader waits for the next one
std::atomic<bool> g_holdPending{false};  // read without the lock by every reader

void HoldThisReader() {
  std::unique_lock<std::mutex> lock(g_holdLock);
  if (!g_holdArmed) return;
  g_holdArmed = false;
  g_holdPending = false;
  g_readerHeld = true;
  g_holdChanged.notify_all();
  const uint64_t releases = g_releases;
  g_holdChanged.wait(lock, [releases] { return g_releases != releases; });
}

uint32_t FakeNow() {
  if (g_holdPending.load()) HoldThisReader();
  return g_now.load();
}
}  // namespace

FakeClock::FakeClock(uint32_t start) {
  g_now.store(start);
  clock_SetSource(FakeNow);
}

FakeClock::~FakeClock() {
  ReleaseHeldReader();
  clock_SetSource(nullptr);
  gate_WakeAll();
}

uint32_t FakeClock::Now() const { return g_now.load(); }

void FakeClock::Set(uint32_t now) {
  g_now.store(now);
  gate_WakeAll();
}

void FakeClock::Advance(uint32_t milliseconds) { Set(g_now.load() + milliseconds); }

void FakeClock::HoldNextReader() {
  std::lock_guard<std::mutex> lock(g_holdLock);
  g_holdArmed = true;
  g_readerHeld = false;
  g_holdPending = true;
}

int FakeClock::WaitForHeldReader() {
  std::unique_lock<std::mutex> lock(g_holdLock);
  return g_holdChanged.wait_for(lock, std::chrono::seconds(10), [] { return g_readerHeld; }) ? 1 : 0;
}

void FakeClock::ReleaseHeldReader() {
  std::lock_guard<std::mutex> lock(g_holdLock);
  g_holdArmed = false;
  g_holdPending = false;
  ++g_releases;
  g_holdChanged.notify_all();
}
