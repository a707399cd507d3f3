#pragma once
// The flags that stop the query engine's work.  The window side raises them;
// the engine only reads them.
#include <atomic>

// Set to 1 together by the main frame when it closes; the engine only reads
// them.
extern std::atomic<int> g_shutdown;
extern std::atomic<int> g_lanShutdown;
// Set by the Stop command, cleared when a job ends.
extern std::atomic<int> g_stopRequested;
