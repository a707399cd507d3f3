#pragma once
// The cache of decoded mapshot images.  Until the mapshot pane is part of the
// program there is no cache to make or free.
inline void img_InitCache() {}
inline void img_ShutdownCache() {}
