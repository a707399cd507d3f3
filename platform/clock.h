#pragma once
// Millisecond clock.  timeGetTime wraps at 2^32 like its Windows namesake and
// counts from CLOCK_MONOTONIC (never the C clock(), which is CPU time here).
#include <cstdint>
#include <ctime>

uint32_t timeGetTime();
uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);

// The C library clock as the original platform's library counts it: time
// since the process started, in CLOCKS_PER_SEC units.  Linux's clock() counts
// the CPU time of every thread instead, and walks all of them on each call,
// which a query engine of hundreds of threads pays for at every reply.
clock_t clock_SinceStart();

// Tests replace the clock with their own source; null restores the real one.
using ClockSource = uint32_t (*)();
void clock_SetSource(ClockSource source);
