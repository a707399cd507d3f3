/*
 * Turns message-box flags into a plan for a wxMessageDialog, shows the dialog and maps the pressed
 * button back to an ID value. Once the handler is installed, requests reach ShowDialog, which gets
 * style, labels and results from msgbox_WxLayout and then no longer looks at the flags. The layout
 * step opens no window, so it can be called without a running dialog.
 */
#include "platform/wx/msgbox.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "platform/wx/window.h"
#include "platform/wx/wxstring.h"

namespace {

long IconStyle(UINT flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return wxICON_ERROR;
    case MB_ICONQUESTION: return wxICON_QUESTION;
    case MB_ICONEXCLAMATION: return wxICON_WARNING;
    case MB_ICONASTERISK: return wxICON_INFORMATION;
    default: return wxICON_NONE;  // the toolkit would otherwise pick one
  }
}

// Picks the style bit that makes the button with the wanted result the default. It compares
// against the results in the layout, so those must be filled in first. In an Abort/Retry/Ignore
// box Retry sits on the No button, so a wanted IDRETRY gives wxNO_DEFAULT.
long DefaultStyle(const MsgBoxLayout& layout, long buttons, int wanted) {
  if ((buttons & wxNO) != 0 && layout.onNo == wanted) return wxNO_DEFAULT;
  if ((buttons & wxCANCEL) != 0 && layout.onCancel == wanted && layout.onOk != wanted &&
      layout.onYes != wanted)
    return wxCANCEL_DEFAULT;
  return 0;  // Yes or OK, the toolkit's own default
}

int ShowDialog(HWND owner, const char* text, const char* caption, UINT flags) {
  // The window lookup and the dialog below belong to the window thread, so this test has to come
  // before both.
  if (wxTheApp == nullptr || !wnd_IsWindowThread()) return msgbox_AnswerWithoutWindow(text, caption, flags);
  const MsgBoxLayout layout = msgbox_WxLayout(flags);
  wxWindow* parent = nullptr;
  if (CWndBase* window = wnd_FromHandle(owner)) parent = window->GetWxWindow();
  // A box without a caption is titled "Error", as the system titles it.
  wxMessageDialog dialog(parent, wx_FromBytes(text != nullptr ? text : ""),
                         wx_FromBytes(caption != nullptr ? caption : "Error"), layout.style);
  const wxString yes = wx_FromBytes(layout.yesLabel);
  const wxString no = wx_FromBytes(layout.noLabel);
  const wxString ok = wx_FromBytes(layout.okLabel);
  // An empty Yes label means a plain Yes/No/Cancel box, which keeps the toolkit's own wording.
  if ((layout.style & wxCANCEL) != 0 && (layout.style & wxYES_NO) != 0 && !yes.empty()) {
    // Ignore and Cancel both sit on the Cancel button; only Ignore needs
    // its own label.
    dialog.SetYesNoCancelLabels(yes, no, layout.onCancel == IDIGNORE ? wxString("&Ignore") : wxString(_("Cancel")));
  } else if ((layout.style & wxOK) != 0 && !ok.empty()) {
    dialog.SetOKCancelLabels(ok, _("Cancel"));
  }
  switch (dialog.ShowModal()) {
    case wxID_YES: return layout.onYes;
    case wxID_NO: return layout.onNo;
    case wxID_OK: return layout.onOk;
    default: return layout.onCancel;
  }
}

}  // namespace

MsgBoxLayout msgbox_WxLayout(UINT flags) {
  MsgBoxLayout layout;
  long buttons = wxOK;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons = wxOK | wxCANCEL;
      layout.onOk = IDOK;
      layout.onCancel = IDCANCEL;
      break;
    case MB_ABORTRETRYIGNORE:
      buttons = wxYES_NO | wxCANCEL;
      layout.yesLabel = "&Abort";
      layout.noLabel = "&Retry";
      layout.onYes = IDABORT;
      layout.onNo = IDRETRY;
      layout.onCancel = IDIGNORE;
      break;
    case MB_YESNOCANCEL:
      buttons = wxYES_NO | wxCANCEL;
      layout.onYes = IDYES;
      layout.onNo = IDNO;
      layout.onCancel = IDCANCEL;
      break;
    case MB_YESNO:
      buttons = wxYES_NO;
      layout.onYes = IDYES;
      layout.onNo = IDNO;
      // This box has no Cancel button; the value is the answer when it is closed without a choice,
      // which counts as No.
      layout.onCancel = IDNO;
      break;
    case MB_RETRYCANCEL:
      buttons = wxOK | wxCANCEL;
      layout.okLabel = "&Retry";
      layout.onOk = IDRETRY;
      layout.onCancel = IDCANCEL;
      break;
    case MB_CANCELTRYCONTINUE:
      buttons = wxYES_NO | wxCANCEL;
      layout.yesLabel = "&Try Again";
      layout.noLabel = "&Continue";
      layout.onYes = IDTRYAGAIN;
      layout.onNo = IDCONTINUE;
      layout.onCancel = IDCANCEL;
      break;
    // MB_OK and unknown types get a single OK button, and closing the box counts as OK too.
    default:
      layout.onOk = IDOK;
      layout.onCancel = IDOK;
      break;
  }
  layout.style = buttons | IconStyle(flags) | wxCENTRE |
                 DefaultStyle(layout, buttons, msgbox_DefaultResult(flags));
  if ((flags & (MB_TOPMOST | MB_SYSTEMMODAL)) != 0) layout.style |= wxSTAY_ON_TOP;
  return layout;
}

void msgbox_InstallWxHandler() { msgbox_SetHandler(&ShowDialog); }
