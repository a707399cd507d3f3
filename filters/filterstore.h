#pragma once
// What the start-up and the main frame give and ask of the filter store:
// the settings store that keeps each filter's Active state and colours, the
// install folder under which the "Filters" tree lies, the reload when the
// frame is created and the save and shut-down when it is destroyed.  All on
// the window thread.
#include "platform/winmsg.h"

class CSettingsFramework;

// Null detaches the store: Active changes then go to the files at shut-down.
void filter_SetSettingsStore(CSettingsFramework* settings);
void filter_SetRootFolder(const char* installFolder);

// Frees every filter, scans the folder (a system path ending with a
// separator) into the list, posts WM_SV_FILTERSRELOADED to window (which
// becomes the filter notify window) and recomputes the needs-ping flag.
void filter_ReloadAll(const char* folder, HWND window);
// Writes every filter marked modified and clears the mark of those
// written; the number of filters that could not be written.
int filter_SaveModified();
// Frees every filter; the frame's destruction calls it after
// filter_SaveModified.
void filter_Shutdown();
