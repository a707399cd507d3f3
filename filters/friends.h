#pragma once
// The friends engine's stand-in: what the start-up calls to make it.  The
// interface the core and the query engine call is core/neighbours/friends.h.
#include "core/neighbours/friends.h"

// Creates the friends engine and starts loading its found-players state on a
// thread of its own; null while the engine is not part of the program.
inline CFriendFramework* friends_CreateFramework() { return nullptr; }
