#pragma once
// The injected clock of a test: installed for the object's lifetime, it
// stands still until the test moves it.  Every move wakes the workers' gates
// (gate_WakeAll), so a worker takes the step that the new time makes due;
// the test then waits for that step (the gate's WaitUntilSettled), never
// for a time.  One at a time.
#include <cstdint>

class FakeClock {
 public:
  explicit FakeClock(uint32_t start = 1000000);
  ~FakeClock();  // the real clock again
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  uint32_t Now() const;
  void Set(uint32_t now);
  void Advance(uint32_t milliseconds);

  // The next reading of the clock, on any thread, blocks until
  // ReleaseHeldReader: a test holds a worker between two of its decisions
  // and changes something in that gap.  The test's own thread must not read
  // the clock until WaitForHeldReader has returned 1.
  void HoldNextReader();
  // Blocks until a reader is held (at most 10 s of real time); 0 when none
  // came.
  int WaitForHeldReader();
  void ReleaseHeldReader();
};
