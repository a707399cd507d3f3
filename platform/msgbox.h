#pragma once
// Every message box of the program goes through app_MessageBox, with the
// flags and results in their Windows numbers.
//
// Who answers, first match wins:
//   1. a test hook (app_SetMessageBoxHook): GUI tests answer every box, so
//      no test ever waits on one;
//   2. the window side's handler (platform/wx/msgbox.h,
//      msgbox_InstallWxHandler): a modal dialog on the window thread;
//   3. without either (no window toolkit running): the box is written to
//      stderr and the default button is the answer.
#include "platform/types.h"
#include "platform/winmsg.h"

// Buttons (the low four bits).
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button (its position among the buttons).
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_DEFMASK = 0x00000F00;
// Modality and placement; the window side keeps every box modal to its
// owner and on top.
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Shows the text (byte strings; null reads as empty) and returns the result
// of the button chosen.  Any thread may call it; only the window thread can
// show a dialog, so elsewhere the window side answers as without a toolkit.
int app_MessageBox(HWND owner, const char* text, const char* caption, UINT flags);

// The buttons of a box in their order (1 to 3 results); returns the count.
int msgbox_Buttons(UINT flags, int results[3]);
// The result of the default button; a default position past the last
// button means the first, as the system has it.
int msgbox_DefaultResult(UINT flags);

// The answer without a window: the box goes to stderr, the default button
// answers.
int msgbox_AnswerWithoutWindow(const char* text, const char* caption, UINT flags);

using MessageBoxFn = int (*)(HWND owner, const char* text, const char* caption, UINT flags);
// Tests: answers every box while set; null removes it.
void app_SetMessageBoxHook(MessageBoxFn hook);
// The window side's handler; null removes it.
void msgbox_SetHandler(MessageBoxFn handler);
