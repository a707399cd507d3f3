#pragma once
// What the tree view uses of the options dialogs: the folder properties
// dialog, the options dialog and the first-run wizard, as stand-ins until
// the options pages are part of the program.  Each factory gives the
// modeless dialog, created and shown with the owner and the parent, or
// null when it cannot be made (the stand-ins always give null).
#include "platform/winmsg.h"

class wxWindow;

// Dialog kinds of the close protocol (wParam of WM_SV_DIALOGDONE).
constexpr int DIALOG_KIND_FOLDER = 11;
constexpr int DIALOG_KIND_SETTINGS = 542;
constexpr int DIALOG_KIND_SETUP_WIZARD = 639;

// The folder properties dialog (template 607) for the folder's code and game.
inline wxWindow* options_CreateFolderDialog(HWND /*owner*/, wxWindow* /*parent*/, DWORD /*folderCode*/,
                                            int /*gameType*/) {
  return nullptr;
}
// The options dialog (template 542) on the page and sub-item (-1 none).
inline wxWindow* options_CreateSettingsDialog(HWND /*owner*/, wxWindow* /*parent*/, int /*page*/, int /*subItem*/) {
  return nullptr;
}
// The first-run wizard (template 639).
inline wxWindow* options_CreateSetupWizard(HWND /*owner*/, wxWindow* /*parent*/) { return nullptr; }
