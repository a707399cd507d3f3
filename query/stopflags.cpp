/*
 * Defines the query engine's stop flags, all lowered at start.
 */
#include "query/stopflags.h"

std::atomic<int> g_shutdown{0};
std::atomic<int> g_lanShutdown{0};
std::atomic<int> g_stopRequested{0};
