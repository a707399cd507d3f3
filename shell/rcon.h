#pragma once
// The local address that the remote console binds its log receiver to.
// Until the remote console is part of the program there is nothing to set.
inline void rcon_SetBindAddress(const char* /*address*/) {}

// Whether the game has a remote console.  None has until the remote
// console is part of the program.
inline int rcon_IsSupported(int /*gameType*/) { return 0; }
