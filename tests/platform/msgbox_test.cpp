/*
 * Checks how message box flags become buttons and a default answer, and who gives the answer. A
 * test hook comes first, then the handler of the window side, and with neither installed the
 * default button answers and the text goes to stderr. Hook and handler are global settings, so a
 * test that installs them must take them out again.
 */
#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <string>

TEST(MessageBox, ButtonsAndDefaultsFollowTheFlags) {
  const struct {
    UINT flags;
    int count;
    int defaultResult;
  } cases[] = {
      {MB_OK, 1, IDOK},
      {MB_OK | MB_DEFBUTTON2, 1, IDOK},  // past the last button: the first
      {MB_OKCANCEL, 2, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, 2, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, 3, IDIGNORE},
      {MB_YESNOCANCEL | MB_ICONQUESTION, 3, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, 3, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION, 2, IDNO},
      {MB_YESNO | MB_DEFBUTTON4, 2, IDYES},
      {MB_RETRYCANCEL, 2, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, 3, IDCONTINUE},
      {0x0000000F, 1, IDOK},  // an unknown type shows OK
  };
  for (const auto& c : cases) {
    // Room for three results, the largest set of buttons in the table.
    int results[3];
    EXPECT_EQ(msgbox_Buttons(c.flags, results), c.count) << std::hex << c.flags;
    EXPECT_EQ(msgbox_DefaultResult(c.flags), c.defaultResult) << std::hex << c.flags;
  }
}

namespace {

std::string g_seen;
// Records what reached the hook and answers differently from AnswerCancel, so the result alone
// tells which of the two was asked.
int AnswerNo(HWND owner, const char* text, const char* caption, UINT flags) {
  g_seen = std::to_string(owner) + "|" + text + "|" + caption + "|" + std::to_string(flags);
  return IDNO;
}
int AnswerCancel(HWND, const char*, const char*, UINT) { return IDCANCEL; }

}  // namespace

TEST(MessageBox, TheTestHookAnswersBeforeTheWindowSide) {
  msgbox_SetHandler(&AnswerCancel);
  app_SetMessageBoxHook(&AnswerNo);
  EXPECT_EQ(app_MessageBox(7, "Stop?", "Sorvenix", MB_YESNO), IDNO);
  // The final 4 is MB_YESNO, passed through unchanged.
  EXPECT_EQ(g_seen, "7|Stop?|Sorvenix|4");
  app_SetMessageBoxHook(nullptr);
  EXPECT_EQ(app_MessageBox(7, "Stop?", "Sorvenix", MB_YESNO), IDCANCEL);
  msgbox_SetHandler(nullptr);
}

TEST(MessageBox, WithoutAWindowTheDefaultButtonAnswersOnStderr) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(app_MessageBox(0, "Windows sockets initialization failed.", "Sorvenix", MB_OKCANCEL | MB_DEFBUTTON2),
            IDCANCEL);
  // Null text and caption are accepted, and the default button still answers.
  EXPECT_EQ(app_MessageBox(0, nullptr, nullptr, MB_OK), IDOK);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Windows sockets initialization failed."), std::string::npos);
  EXPECT_NE(err.find("Sorvenix"), std::string::npos);
}
