#pragma once
// Millisecond clock.  timeGetTime wraps at 2^32 like its Windows namesake and
// counts from CLOCK_MONOTONIC (never the C clock(), which is CPU time here).
#include <cstdint>

uint32_t timeGetTime();
uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);

// Tests replace the clock with their own source; null restores the real one.
using ClockSource = uint32_t (*)();
void clock_SetSource(ClockSource source);
