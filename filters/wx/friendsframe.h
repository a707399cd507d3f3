#pragma once
// What the main frame does for the friends: the docked Friends pane, the
// floating friends window (command 32949), the one "Add a Friend" dialog
// (WM_SV_EDITPLAYERWATCH) and the confirmed delete of a watch entry
// (WM_SV_REMOVEPLAYERWATCH).  Window thread only.
#include "platform/winmsg.h"

class wxWindow;

// The docked list pane (no pop-up, no always-on-top entry).
wxWindow* friendsframe_CreateDockedPane(wxWindow* parent);
// TRUE when the message was one of the friends' (handled).
BOOL friendsframe_OnMessage(HWND mainWindow, UINT message, WPARAM wParam, LPARAM lParam);
// "Friends Window": creates the floating window or shows it again.
void friendsframe_ShowWindow();
// The floating window, 0 while there is none.
HWND friendsframe_FloatingHandle();
// At the frame's destruction: closes the dialog and the floating window.
void friendsframe_Destroy();
