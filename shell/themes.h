#pragma once
// The application themes of "Graphics\Themes".  Until themes are part of the
// program there is nothing to load or free.

// The number of themes loaded from the folder.
inline int theme_LoadAll(const char* /*folder*/) { return 0; }
inline void theme_FreeAll() {}
