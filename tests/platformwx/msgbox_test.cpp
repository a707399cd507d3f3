#include "platform/wx/msgbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <wx/defs.h>
#include <wx/toplevel.h>

namespace {

// The results the dialog's present buttons give, sorted.
std::vector<int> Results(const MsgBoxLayout& layout) {
  std::vector<int> out;
  if (layout.style & wxYES) out.push_back(layout.onYes);
  if (layout.style & wxNO) out.push_back(layout.onNo);
  if (layout.style & wxOK) out.push_back(layout.onOk);
  if (layout.style & wxCANCEL) out.push_back(layout.onCancel);
  std::sort(out.begin(), out.end());
  return out;
}

int DefaultOf(const MsgBoxLayout& layout) {
  if (layout.style & wxNO_DEFAULT) return layout.onNo;
  if (layout.style & wxCANCEL_DEFAULT) return layout.onCancel;
  return (layout.style & wxYES) ? layout.onYes : layout.onOk;
}

}  // namespace

// Every box type shows exactly its buttons, each answering with its own
// result, and the default button is the one the flags name.
TEST(WxMessageBox, EveryTypeShowsItsButtonsAndDefault) {
  for (UINT type = MB_OK; type <= MB_CANCELTRYCONTINUE; ++type) {
    for (UINT def : {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3}) {
      const UINT flags = type | def;
      const MsgBoxLayout layout = msgbox_WxLayout(flags);
      int buttons[3];
      const int count = msgbox_Buttons(flags, buttons);
      std::vector<int> expected(buttons, buttons + count);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Results(layout), expected) << std::hex << flags;
      EXPECT_EQ(DefaultOf(layout), msgbox_DefaultResult(flags)) << std::hex << flags;
      // Closing the dialog gives one of the box's own results.
      EXPECT_NE(std::find(expected.begin(), expected.end(), layout.onCancel), expected.end()) << flags;
    }
  }
}

TEST(WxMessageBox, IconsAndLabels) {
  const struct {
    UINT flags;
    long icon;
  } icons[] = {
      {MB_ICONERROR, wxICON_ERROR},     {MB_ICONQUESTION, wxICON_QUESTION},
      {MB_ICONWARNING, wxICON_WARNING}, {MB_ICONINFORMATION, wxICON_INFORMATION},
      {MB_OK, wxICON_NONE},
  };
  const long iconMask = wxICON_ERROR | wxICON_QUESTION | wxICON_WARNING | wxICON_INFORMATION | wxICON_NONE;
  for (const auto& c : icons) EXPECT_EQ(msgbox_WxLayout(c.flags).style & iconMask, c.icon) << c.flags;

  EXPECT_STREQ(msgbox_WxLayout(MB_RETRYCANCEL).okLabel, "&Retry");
  EXPECT_STREQ(msgbox_WxLayout(MB_ABORTRETRYIGNORE).yesLabel, "&Abort");
  EXPECT_STREQ(msgbox_WxLayout(MB_YESNO).yesLabel, "");
  EXPECT_TRUE(msgbox_WxLayout(MB_OK | MB_TOPMOST).style & wxSTAY_ON_TOP);
}

// Installed but called where no toolkit runs, the handler answers as
// without a window instead of waiting.
TEST(WxMessageBox, WithoutTheToolkitTheDefaultAnswers) {
  msgbox_InstallWxHandler();
  testing::internal::CaptureStderr();
  EXPECT_EQ(app_MessageBox(0, "Save?", "Sorvenix", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Save?"), std::string::npos);
  msgbox_SetHandler(nullptr);
}
