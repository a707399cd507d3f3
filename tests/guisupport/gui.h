#pragma once
// Helpers for tests that run real windows (the *_gui_test executables, whose
// main starts wx, under Xvfb when there is no display).
#include <functional>

// Runs the event loop until the predicate holds or the time is up; returns
// the predicate's last value.
bool gui_PumpUntil(const std::function<bool()>& done, int timeoutMs = 2000);
// Runs the event loop for the given time.
void gui_Pump(int milliseconds);
// Processes what is queued now, without waiting.
void gui_Flush();
