/*
 * Picks who answers a message box and works out the default answer when no window can.
 * app_MessageBox tries the hook, then the handler, then falls back to msgbox_AnswerWithoutWindow,
 * which gets its result from the button table through msgbox_DefaultResult.
 */
#include "platform/msgbox.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<MessageBoxFn> g_hook{nullptr};
std::atomic<MessageBoxFn> g_handler{nullptr};

}  // namespace

int msgbox_Buttons(UINT flags, int results[3]) {
  // Indexed by the type bits, so the rows must stay in the numeric order of the MB_ constants; 0
  // marks an unused place.
  static const int kButtons[][3] = {
      {IDOK, 0, 0},                       // MB_OK
      {IDOK, IDCANCEL, 0},                // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},       // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},            // MB_YESNOCANCEL
      {IDYES, IDNO, 0},                   // MB_YESNO
      {IDRETRY, IDCANCEL, 0},             // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE}  // MB_CANCELTRYCONTINUE
  };
  UINT type = flags & MB_TYPEMASK;
  // Unknown types show an OK button, as the system does.
  if (type >= sizeof kButtons / sizeof kButtons[0]) type = MB_OK;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    results[i] = kButtons[type][i];
    if (results[i] != 0) count = i + 1;
  }
  return count;
}

int msgbox_DefaultResult(UINT flags) {
  int results[3];
  const int count = msgbox_Buttons(flags, results);
  // The default bits hold a zero-based position: MB_DEFBUTTON2 is 0x100 and gives 1, so with
  // MB_YESNO the answer is IDNO. MB_DEFBUTTON3 gives 2, past the two buttons, and falls back to
  // IDYES.
  const int position = static_cast<int>((flags & MB_DEFMASK) >> 8);
  return position < count ? results[position] : results[0];
}

int msgbox_AnswerWithoutWindow(const char* text, const char* caption, UINT flags) {
  const int result = msgbox_DefaultResult(flags);
  std::fprintf(stderr, "[%s] %s (answered %d)\n", caption != nullptr ? caption : "",
               text != nullptr ? text : "", result);
  return result;
}

int app_MessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
  // The pointer is loaded once, so the one tested is the one called even if another thread
  // replaces it meanwhile.
  if (MessageBoxFn hook = g_hook.load()) return hook(owner, text, caption, flags);
  if (MessageBoxFn handler = g_handler.load()) return handler(owner, text, caption, flags);
  return msgbox_AnswerWithoutWindow(text, caption, flags);
}

void app_SetMessageBoxHook(MessageBoxFn hook) { g_hook.store(hook); }

void msgbox_SetHandler(MessageBoxFn handler) { g_handler.store(handler); }
