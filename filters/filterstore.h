#pragma once
// What the start-up gives the filter engine: the settings store that keeps
// each filter's Active state and colours, and the install folder under which
// the "Filters" tree lies.  Nothing to give while the filters are not part
// of the program.
class CSettingsFramework;

inline void filter_SetSettingsStore(CSettingsFramework* /*settings*/) {}
inline void filter_SetRootFolder(const char* /*installFolder*/) {}
