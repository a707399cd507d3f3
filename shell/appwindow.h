#pragma once
// The window side of the application object: the services that need the
// window toolkit (the main frame, the application icon, the clipboard
// format, the imaging library) and the command window, which takes what the
// command service hands to the window thread.
#include <wx/dataobj.h>

#include "platform/icon.h"
#include "shell/app.h"

// Icon resource 128 at 16x16 pixels; null until the start-up loads it.
// Window thread only.
extern HICON g_appIcon;
// The registered "Sorvenix-Servers" format.  Window thread only.
extern wxDataFormat g_serversClipboardFormat;

class CWxAppServices : public CAppServices {
 public:
  BOOL CreateMainFrame() override;
  void LoadAppIcon() override;
  void DestroyAppIcon() override;
  void RegisterClipboardFormat(const char* name) override;
  void StartImaging() override;
  void ShutdownImaging() override;
};

// Creates and shows the main frame, which sets g_pMainFrame.  FALSE when it
// could not be created.  Defined by the frame's own source file.
BOOL app_CreateMainFrame();

// Creates the command window and makes it the command service's target;
// window thread, once wx runs, before the service starts.  The destroy
// withdraws it again (after the service was stopped).
void app_CreateCommandWindow();
void app_DestroyCommandWindow();
