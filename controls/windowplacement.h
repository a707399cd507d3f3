#pragma once
// A top-level window's placement in the settings store ("Settings\Window"
// and the window's id), as the tool windows keep it.  Window thread only.
class wxTopLevelWindow;

// Stores the window's rectangle and whether it is maximised; nothing
// without a settings store.
void placement_Save(wxTopLevelWindow* window, const char* group, const char* id);
// Applies the stored placement (and maximises when it says so); 0 when
// there is none or it is narrower or lower than minimumSize, which marks a
// damaged one.
int placement_Restore(wxTopLevelWindow* window, const char* group, const char* id, int minimumSize);
