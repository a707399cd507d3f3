#pragma once
// The window side of app_MessageBox (platform/msgbox.h): a modal
// wxMessageDialog on the window thread.  The toolkit's dialog knows OK,
// Cancel, Yes and No; the other buttons of the system's boxes (Abort, Retry,
// Ignore, Try Again, Continue) are those buttons relabelled.
#include "platform/msgbox.h"

// How a box with the given flags is shown: the dialog style (buttons, icon,
// default button, on top) and, for each of the dialog's four answers, the
// label ("" keeps the toolkit's) and the result it gives.
struct MsgBoxLayout {
  long style = 0;
  const char* yesLabel = "";
  const char* noLabel = "";
  const char* okLabel = "";
  int onYes = 0;
  int onNo = 0;
  int onOk = 0;
  // Also the answer when the dialog is closed without a button.
  int onCancel = 0;
};
MsgBoxLayout msgbox_WxLayout(UINT flags);

// Makes the dialog the answer of app_MessageBox; call once the toolkit
// runs.  Called on another thread, or before the toolkit runs, the handler
// answers as without a window.
void msgbox_InstallWxHandler();
