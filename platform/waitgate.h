#pragma once
// The stop/pause gate of a worker thread.  A worker loop takes one step
// (decides what to do at timeGetTime()), then waits in its gate until the
// step's deadline, a wake-up (new work, a finished helper, a pause or resume)
// or the stop, whichever comes first.  Nothing polls: every change that a
// worker acts on wakes it.
//
// Deadlines are timeGetTime() values, so a test that installs its own clock
// drives the worker's decisions by moving that clock and calling
// gate_WakeAll; it then waits for the worker to take its step
// (WaitUntilSettled) instead of sleeping.
//
// Threads: any thread controls the gate; one worker waits in it at a time.
// Deleting a gate while its worker waits in it is a fault: stop the worker
// and join it first.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Why a wait ended.
enum GateWaitResult {
  GATE_STOPPED = 0,   // the gate is stopped: the worker ends
  GATE_WOKEN = 1,     // something changed: the worker takes a step
  GATE_DEADLINE = 2,  // the step's deadline was reached
};

// A wait for the worker's own helpers (a query it started) is part of its
// step; an idle wait is the end of one.
enum GateWaitKind { GATE_IDLE = 0, GATE_BUSY = 1 };

class CWaitGate {
 public:
  CWaitGate();   // open: neither stopped nor paused
  ~CWaitGate();
  CWaitGate(const CWaitGate&) = delete;
  CWaitGate& operator=(const CWaitGate&) = delete;

  // ---- any thread ----
  // A stopped gate never waits again; a waiting worker returns at once.
  void SetStopped(int stopped);
  int IsStopped() const;
  // Pausing only tells the worker (which holds itself in WaitWhile); the
  // resume wakes it.
  void SetPaused(int paused);
  int IsPaused() const;
  // The worker takes its next step now; a wake-up that comes while it is
  // busy is kept, so the next wait returns at once.
  void Wake();

  // ---- the worker ----
  // Waits until the deadline (a timeGetTime() value) has come, a wake-up or
  // the stop.
  int WaitUntil(uint32_t deadline, int kind = GATE_IDLE);
  // Waits for a wake-up or the stop.
  int Wait(int kind = GATE_IDLE);
  // Waits for wake-ups while held() is true (a pause: the gate's own, or a
  // flag of the worker's); 0 when the gate is or becomes stopped, else 1.
  template <typename Held>
  int WaitWhile(Held held) {
    while (!IsStopped() && held()) Wait();
    return IsStopped() ? 0 : 1;
  }

  // ---- tests ----
  // Blocks until the worker waits idle in this gate and has taken every
  // wake-up made before the call (its step is complete), or the gate is
  // stopped.  Bounded by limitMs of real time as a safety net; 0 when that
  // ran out.
  int WaitUntilSettled(int limitMs = 10000);

 private:
  friend void gate_WakeAll();
  int WaitLocked(std::unique_lock<std::mutex>& lock, bool hasDeadline, uint32_t deadline, int kind);
  void Signal();  // with m_lock held

  mutable std::mutex m_lock;
  std::condition_variable m_changed;  // the worker waits on it
  std::condition_variable m_settled;  // WaitUntilSettled waits on it
  int m_stopped = 0;
  int m_paused = 0;
  uint64_t m_wakes = 0;  // wake-ups made
  uint64_t m_seen = 0;   // wake-ups the worker has taken
  bool m_idle = false;   // the worker waits idle
  CWaitGate* m_next = nullptr;  // the list of live gates (gate_WakeAll)
  CWaitGate* m_previous = nullptr;
};

// Wakes every gate: something that all workers depend on changed (a test's
// clock moved, or a program-wide stop flag such as the shut-down was set).
void gate_WakeAll();

// A flag that another thread sets for a worker (a job's stop request, its
// pause): reads and writes like std::atomic<int>, and every write wakes the
// worker's gate, so the worker never polls it.
class CGateFlag {
 public:
  explicit CGateFlag(CWaitGate* gate) : m_gate(gate) {}
  CGateFlag(const CGateFlag&) = delete;
  CGateFlag& operator=(const CGateFlag&) = delete;

  int load() const { return m_value.load(); }
  void store(int value) {
    m_value.store(value);
    m_gate->Wake();
  }
  CGateFlag& operator=(int value) {
    store(value);
    return *this;
  }
  operator int() const { return load(); }

 private:
  std::atomic<int> m_value{0};
  CWaitGate* const m_gate;
};
