#pragma once
// Display settings that the main frame caches in globals (and the options
// pages rewrite) and that the core reads while it fills list cells.
#include <atomic>

// "IncludeBotsInPlayerCount" of "Settings\Servers": 1 counts bots as players.
extern std::atomic<int> g_includeBotsInPlayerCount;
