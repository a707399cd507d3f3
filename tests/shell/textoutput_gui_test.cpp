// The text output window: trace-route lines appended in their format, the
// close handed to the owner, and lines that arrive after the window is gone
// freed (AddressSanitizer reports a leak otherwise).
#include "shell/textoutput.h"

#include <gtest/gtest.h>

#include "core/messages.h"
#include "tests/guisupport/gui.h"

namespace {

CTextOutputLine* Line(const char* text, COLORREF color, int lineIndex = -1, int newLine = 1) {
  auto* line = new CTextOutputLine;
  line->text = text;
  line->color = color;
  line->lineIndex = lineIndex;
  line->newLine = newLine;
  return line;
}

TEST(TextOutputWindow, AppendsLinesAndHandsTheCloseToItsOwner) {
  textoutput_Install();
  CRecordingTarget owner;
  auto* window = new CTextOutput(owner.Handle());
  ASSERT_TRUE(window->Create(nullptr));
  window->Show();
  const HWND handle = window->GetSafeHwnd();
  ASSERT_TRUE(PostMessage(handle, WM_SV_TRACEROUTETEXT, 0, reinterpret_cast<LPARAM>(Line("Tracing", 0x0000FF))));
  ASSERT_TRUE(PostMessage(handle, WM_SV_TRACEROUTETEXT, 0, reinterpret_cast<LPARAM>(Line("1  10.0.0.1", 0))));
  ASSERT_TRUE(PostMessage(handle, WM_SV_TRACEROUTETEXT, 0, reinterpret_cast<LPARAM>(Line(" 4 ms", 0xFF0000, 1, 0))));
  ASSERT_TRUE(gui_PumpUntil([&] { return window->Buffer().Text().find("4 ms") != std::string::npos; }));
  EXPECT_EQ(window->GetEdit()->GetValue().ToStdString(), "Tracing\n1  10.0.0.1 4 ms\n");
  wxTextAttr style;
  ASSERT_TRUE(window->GetEdit()->GetStyle(1, style));
  EXPECT_EQ(style.GetTextColour(), wxColour(0xFF, 0, 0));

  window->Close();
  ASSERT_TRUE(owner.WaitForCount(1));
  EXPECT_EQ(owner.Messages()[0].message, WM_SV_CHILDCLOSED);
  EXPECT_EQ(owner.Messages()[0].lParam, static_cast<LPARAM>(handle));

  // Lines still on their way when the owner destroys the window.
  ASSERT_TRUE(PostMessage(handle, WM_SV_TRACEROUTETEXT, 0, reinterpret_cast<LPARAM>(Line("late", 0))));
  ASSERT_TRUE(PostMessage(handle, WM_SV_TRACEROUTETEXT, 0, reinterpret_cast<LPARAM>(Line("later", 0))));
  window->Destroy();
  delete window;
  gui_Pump(100);
  // After it is gone the post fails and the sender keeps the line.
  CTextOutputLine* kept = Line("after", 0);
  EXPECT_FALSE(PostMessage(handle, WM_SV_TRACEROUTETEXT, 0, reinterpret_cast<LPARAM>(kept)));
  delete kept;
}

}  // namespace
