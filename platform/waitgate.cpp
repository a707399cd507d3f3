/*
 * Blocks a worker between steps and lets other threads end the wait, using counters guarded by the
 * gate's lock. Signal raises m_wakes and WaitLocked compares it with m_seen, so a wake-up made
 * while the worker was busy is not lost. An idle worker notifies m_settled, which WaitUntilSettled
 * waits on. Gates link themselves into a shared list for gate_WakeAll.
 */
#include "platform/waitgate.h"

#include <chrono>

#include "platform/clock.h"

namespace {

// The live gates, so that gate_WakeAll reaches each.  Lock order: this list,
// then a gate's own lock.
struct GateList {
  std::mutex lock;
  CWaitGate* first = nullptr;
};

GateList& Gates() {
  static GateList list;
  return list;
}

}  // namespace

CWaitGate::CWaitGate() {
  GateList& gates = Gates();
  std::lock_guard<std::mutex> guard(gates.lock);
  m_next = gates.first;
  if (m_next != nullptr) m_next->m_previous = this;
  gates.first = this;
}

CWaitGate::~CWaitGate() {
  GateList& gates = Gates();
  std::lock_guard<std::mutex> guard(gates.lock);
  if (m_previous != nullptr)
    m_previous->m_next = m_next;
  else
    gates.first = m_next;
  if (m_next != nullptr) m_next->m_previous = m_previous;
}

void CWaitGate::Signal() {
  ++m_wakes;
  m_changed.notify_all();
}

void CWaitGate::SetStopped(int stopped) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_stopped = stopped != 0 ? 1 : 0;
  Signal();
  m_settled.notify_all();
}

int CWaitGate::IsStopped() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_stopped;
}

void CWaitGate::SetPaused(int paused) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_paused = paused != 0 ? 1 : 0;
  Signal();
}

int CWaitGate::IsPaused() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_paused;
}

void CWaitGate::Wake() {
  std::lock_guard<std::mutex> guard(m_lock);
  Signal();
}

int CWaitGate::WaitLocked(std::unique_lock<std::mutex>& lock, bool hasDeadline, uint32_t deadline, int kind) {
  for (;;) {
    // The stop is tested first, so it wins over a pending wake-up or a passed deadline.
    if (m_stopped) break;
    if (m_wakes != m_seen) {
      // Pending wake-ups merge into one step: with 7 made and 4 seen, the worker returns once and
      // has seen 7.
      m_seen = m_wakes;
      m_idle = false;
      return GATE_WOKEN;
    }
    // Signed difference: the deadline may lie across the clock's wrap.
    const int32_t left = hasDeadline ? static_cast<int32_t>(deadline - timeGetTime()) : 0;
    // For example, deadline 5 at clock 0xFFFFFFFB leaves 10 ms.
    if (hasDeadline && left <= 0) {
      m_idle = false;
      return GATE_DEADLINE;
    }
    m_idle = kind == GATE_IDLE;
    if (m_idle) m_settled.notify_all();
    // With a test's clock the real wait may end before the clock reaches the
    // deadline: the loop then waits again until the clock is moved.
    if (hasDeadline)
      m_changed.wait_for(lock, std::chrono::milliseconds(left));
    else
      m_changed.wait(lock);
  }
  m_idle = false;
  return GATE_STOPPED;
}

int CWaitGate::WaitUntil(uint32_t deadline, int kind) {
  std::unique_lock<std::mutex> lock(m_lock);
  return WaitLocked(lock, true, deadline, kind);
}

int CWaitGate::Wait(int kind) {
  std::unique_lock<std::mutex> lock(m_lock);
  return WaitLocked(lock, false, 0, kind);
}

int CWaitGate::WaitUntilSettled(int limitMs) {
  std::unique_lock<std::mutex> lock(m_lock);
  // m_idle stays true after a wake-up until the worker runs again, so idleness alone could report
  // the previous step; this count must be reached too.
  const uint64_t wakes = m_wakes;
  return m_settled.wait_for(lock, std::chrono::milliseconds(limitMs),
                            [&] { return m_stopped || (m_idle && m_seen >= wakes); })
             ? 1
             : 0;
}

void gate_WakeAll() {
  GateList& gates = Gates();
  std::lock_guard<std::mutex> guard(gates.lock);
  // The list lock makes a destructor on another thread wait, so no gate disappears during the
  // walk.
  for (CWaitGate* gate = gates.first; gate != nullptr; gate = gate->m_next) gate->Wake();
}
