#pragma once
// The mapshot packs of the install folder's "Mapshots".  Until the packs are
// part of the program there is nothing to load or free.

// The number of packs loaded from the folder.
inline int mapshot_LoadAll(const char* /*folder*/) { return 0; }
inline void mapshot_Shutdown() {}
