// The flat dialog's rules without a window: the modeless close protocol on
// a fake clock, the caption drag and the caption painting.
#include "controls/flatdialogmodel.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/messages.h"
#include "platform/recordingcanvas.h"
#include "platform/syscolors.h"

namespace {

// Timers on a fake clock, posts recorded; the owner can vanish.
class FakeSite : public IFlatDialogSite {
 public:
  struct Sent {
    DWORD at;
    HWND target;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  // Starting an id that is already running replaces its due time. An entry does not leave the map
  // by firing: OnTimer has to restart or stop it, or RunUntil would fire it for ever.
  void StartTimer(UINT_PTR id, UINT ms) override { due[id] = now + ms; }
  void StopTimer(UINT_PTR id) override { due.erase(id); }
  BOOL Post(HWND target, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (!ownerAlive) return FALSE;
    posts.push_back({now, target, message, wParam, lParam});
    return TRUE;
  }
  void EndModal(int code) override { endCodes.push_back(code); }

  // Advances the clock to t, firing every timer that falls due on the way.
  void RunUntil(DWORD t, CFlatDialogCloser& closer, LPARAM doneParam) {
    for (;;) {
      auto next = due.end();
      for (auto it = due.begin(); it != due.end(); ++it) {
        // The strict comparison picks the earliest timer and, on a tie, the lowest id.
        if (next == due.end() || it->second < next->second) next = it;
      }
      // A timer due exactly at t still fires.
      if (next == due.end() || next->second > t) break;
      // The clock stands at the due time during the tick, so a restart counts from there: 1016 +
      // 512 = 1528.
      now = next->second;
      closer.OnTimer(next->first, doneParam);
    }
    now = t;
  }

  DWORD now = 0;
  bool ownerAlive = true;
  std::map<UINT_PTR, DWORD> due;
  std::vector<Sent> posts;
  std::vector<int> endCodes;
};

// Any number but 0 will do; 0 would mean no owner and make the dialog modal.
constexpr HWND kOwner = 77;

std::vector<DWORD> PostTimes(const FakeSite& site) {
  std::vector<DWORD> times;
  for (const auto& p : site.posts) times.push_back(p.at);
  return times;
}

TEST(FlatDialogCloseProtocol, ModelessEndsAreReportedAt16msThenEvery512msUntilDestroyed) {
  struct Case {
    const char* name;
    bool accept;
    LPARAM expectedResult;
  };
  const Case cases[] = {{"accept", true, 0}, {"close", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSite site;
    CFlatDialogCloser closer(&site, kOwner);
    closer.SetDialogKind(13);
    site.now = 1000;
    c.accept ? closer.Accept() : closer.Close();
    EXPECT_EQ(closer.GetResult(), c.expectedResult);
    EXPECT_TRUE(site.posts.empty());  // nothing before the first tick
    // The end time is 2040, exactly the third tick, which RunUntil includes.
    site.RunUntil(1000 + 16 + 2 * 512, closer, closer.GetResult());
    EXPECT_EQ(PostTimes(site), (std::vector<DWORD>{1016, 1528, 2040}));
    for (const auto& p : site.posts) {
      EXPECT_EQ(p.target, kOwner);
      EXPECT_EQ(p.message, WM_SV_DIALOGDONE);
      EXPECT_EQ(p.wParam, 13u);
      EXPECT_EQ(p.lParam, c.expectedResult);
    }
    EXPECT_TRUE(closer.IsReporting());
    // With an owner the closer must leave EndModal alone, since no modal loop is running.
    EXPECT_TRUE(site.endCodes.empty());
  }
}

TEST(FlatDialogCloseProtocol, DefaultKindAndAnOwnDoneParameterTravelAsGiven) {
  FakeSite site;
  CFlatDialogCloser closer(&site, kOwner);
  EXPECT_EQ(closer.GetDialogKind(), -1);
  // The setter returns the kind it replaces: first the default -1, then 442.
  EXPECT_EQ(closer.SetDialogKind(442), -1);
  EXPECT_EQ(closer.SetDialogKind(442), 442);
  closer.Close();
  const LPARAM self = 0x12345678;  // the server-available popup sends itself
  // The fake clock starts at 0, so the first tick falls at 16.
  site.RunUntil(16, closer, self);
  ASSERT_EQ(site.posts.size(), 1u);
  EXPECT_EQ(site.posts[0].wParam, 442u);
  EXPECT_EQ(site.posts[0].lParam, self);

  FakeSite unset;
  CFlatDialogCloser plain(&unset, kOwner);
  plain.Accept();
  unset.RunUntil(16, plain, 0);
  ASSERT_EQ(unset.posts.size(), 1u);
  // An unset kind reaches the owner as -1 widened to a WPARAM with all bits set, not as 0.
  EXPECT_EQ(unset.posts[0].wParam, static_cast<WPARAM>(static_cast<intptr_t>(-1)));
}

TEST(FlatDialogCloseProtocol, OwnerGoneStopsTheTimer) {
  FakeSite site;
  CFlatDialogCloser closer(&site, kOwner);
  closer.Close();
  site.RunUntil(16, closer, 1);
  ASSERT_EQ(site.posts.size(), 1u);
  site.ownerAlive = false;
  // The tick at 528 finds the post refused, and the closer gives up its timer instead of trying
  // again.
  site.RunUntil(16 + 512, closer, 1);
  EXPECT_FALSE(closer.IsReporting());
  EXPECT_TRUE(site.due.empty());
  site.ownerAlive = true;  // even a new window under an old number gets nothing
  site.RunUntil(10000, closer, 1);
  EXPECT_EQ(site.posts.size(), 1u);
  EXPECT_EQ(closer.PostCount(), 1);
}

TEST(FlatDialogCloseProtocol, WithoutOwnerTheDialogIsModalAndEndsWith1Or2) {
  FakeSite site;
  CFlatDialogCloser closer(&site, 0);
  EXPECT_FALSE(closer.IsModeless());
  // Without an owner both calls go straight to EndModal. The fake just records the code, so Close
  // can follow Accept on one closer, and its result 1 replaces the 0.
  closer.Accept();
  EXPECT_EQ(closer.GetResult(), 0);
  closer.Close();
  EXPECT_EQ(closer.GetResult(), 1);
  EXPECT_EQ(site.endCodes, (std::vector<int>{IDOK, IDCANCEL}));
  EXPECT_TRUE(site.due.empty());
  EXPECT_TRUE(site.posts.empty());
}

TEST(FlatDialogCloseProtocol, OtherTimersAndADisabledProtocolPostNothing) {
  FakeSite site;
  CFlatDialogCloser closer(&site, kOwner);
  // The tick is delivered by hand although no timer was started: until Accept or Close has been
  // called, it must be ignored.
  closer.OnTimer(kFlatDoneTimer, 0);  // a tick before any end
  closer.OnTimer(2, 0);
  EXPECT_TRUE(site.posts.empty());

  FakeSite installer;
  CFlatDialogCloser noProtocol(&installer, kOwner);
  noProtocol.EnableProtocol(FALSE);
  noProtocol.Close();
  installer.RunUntil(5000, noProtocol, 1);
  EXPECT_TRUE(installer.posts.empty());
  // Turning the protocol off silences the reports, but the result is still kept.
  EXPECT_EQ(noProtocol.GetResult(), 1);
}

// ---- caption drag ----------------------------------------------------------

TEST(FlatDialogCaptionDrag, GrabPointStaysUnderTheCursor) {
  CCaptionDrag drag;
  // The band is half open: rows 7 and 30 hit, while 6 and 31 miss.
  drag.SetCaptionRect(flatdlg_CaptionRect(200));
  EXPECT_EQ(drag.HitTest(POINT{0, 7}), 1);
  EXPECT_EQ(drag.HitTest(POINT{199, 30}), 1);
  EXPECT_EQ(drag.HitTest(POINT{10, 6}), 0);
  EXPECT_EQ(drag.HitTest(POINT{10, 31}), 0);

  EXPECT_FALSE(drag.OnLButtonDown(POINT{50, 40}));
  EXPECT_FALSE(drag.IsMoving());

  // Window at (300, 200): the client point (50, 12) is the screen point (350, 212).
  ASSERT_TRUE(drag.OnLButtonDown(POINT{50, 12}));
  EXPECT_EQ(drag.GetCursor(), CCaptionDrag::kDragCursor);
  POINT place;
  // The new window position is the screen point minus the grab point: (360, 215) gives (310, 203),
  // and (-20, -5) gives (-70, -17), so positions off the screen's top left are not clamped.
  const POINT screens[] = {{360, 215}, {100, 100}, {-20, -5}};
  for (const POINT& screen : screens) {
    // The client point is a dummy (0, 0), outside the band: during a drag the position comes from
    // the screen point alone.
    ASSERT_TRUE(drag.OnMouseMove(POINT{0, 0}, screen, TRUE, &place));
    EXPECT_EQ(place.x + 50, screen.x);
    EXPECT_EQ(place.y + 12, screen.y);
  }
  // A move without any button ends the drag (the button went up elsewhere).
  EXPECT_FALSE(drag.OnMouseMove(POINT{50, 12}, POINT{400, 400}, FALSE, &place));
  EXPECT_FALSE(drag.IsMoving());
  // The last move was over the band at (50, 12), so the caption cursor is back; the next one, at
  // (50, 50), is off the band. A held button without a grab starts no drag.
  EXPECT_EQ(drag.GetCursor(), CCaptionDrag::kCaptionCursor);
  EXPECT_FALSE(drag.OnMouseMove(POINT{50, 50}, POINT{400, 400}, TRUE, &place));
  EXPECT_EQ(drag.GetCursor(), CCaptionDrag::kNoCursor);

  ASSERT_TRUE(drag.OnLButtonDown(POINT{5, 20}));
  drag.OnLButtonUp();
  EXPECT_FALSE(drag.OnMouseMove(POINT{5, 20}, POINT{1, 1}, TRUE, &place));
}

// ---- caption painting ------------------------------------------------------

const CRecordingCanvas::Call* FindText(const CRecordingCanvas& canvas, const std::string& text) {
  for (const auto& call : canvas.Calls()) {
    if (call.kind == CRecordingCanvas::kText && call.text == text) return &call;
  }
  return nullptr;
}

TEST(FlatDialogCaptionPaint, LayoutOfBandIconAndTexts) {
  // Recording canvas: 6 pixels a byte, 7 in bold; a line is the font height.
  struct Case {
    const char* name;
    int iconWidth;
    BOOL minimize;
    BOOL installer;
    int titleX;
    int rightEnd;  // the right text's right edge, band 300 wide
  };
  // The title starts at 8 + icon width + 4, so 32 gives 44 and 16 gives 28. The right text gives
  // up the icon width, plus 16 for a minimise button. The installer variant counts 32 whatever the
  // icon width.
  const Case cases[] = {
      {"default", 32, TRUE, FALSE, 44, 300 - 32 - 16},
      {"no minimise button", 32, FALSE, FALSE, 44, 300 - 32},
      {"small icon", 16, TRUE, FALSE, 28, 300 - 16 - 16},
      {"installer, small icon ignored", 16, TRUE, TRUE, 44, 300 - 32 - 16},
      {"installer, no minimise", 16, FALSE, TRUE, 44, 300 - 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFlatCaptionLook look;
    look.caption = flatdlg_CaptionRect(300);
    look.title = "Add Server";
    look.rightText = "v2";
    look.iconWidth = c.iconWidth;
    look.minimizeButton = c.minimize;
    look.installerVariant = c.installer;
    CRecordingCanvas canvas;
    flatdlg_DrawCaption(canvas, look);
    const auto* title = FindText(canvas, "Add Server");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->rect.left, c.titleX);
    // The title's line is 19 high in a band of 24: 7 + 2 + 1 = 10, as the halving drops the
    // remainder.
    EXPECT_EQ(title->rect.top, 7 + (24 - 19) / 2 + 1);
    EXPECT_EQ(title->font, flatdlg_TitleFont());
    EXPECT_EQ(title->colour, GetSysColor(COLOR_CAPTIONTEXT));
    const auto* right = FindText(canvas, "v2");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->rect.right, c.rightEnd);
    EXPECT_EQ(right->rect.top, 7 + (24 - 12) / 2);
    EXPECT_EQ(right->font, flatdlg_RightTextFont());

    // Strips beside the band (not in the installer), then the gradient from
    // the shadow colour.
    const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
    ASSERT_FALSE(fills.empty());
    // Skips the two strips, which are drawn before the gradient.
    const size_t first = c.installer ? 0 : 2;
    if (!c.installer) {
      EXPECT_EQ(fills[0].rect, (RECT{0, 0, 64, 7}));
      EXPECT_EQ(fills[1].rect, (RECT{0, 31, 64, 37}));
      EXPECT_EQ(fills[0].colour, GetSysColor(COLOR_BTNFACE));
    }
    // This gradient runs left to right in columns one pixel wide, so a band of 300 takes 300
    // fills.
    EXPECT_EQ(fills[first].rect, (RECT{0, 7, 1, 31}));
    EXPECT_EQ(fills[first].colour, GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(fills.size() - first, 300u);
  }
}

TEST(FlatDialogCaptionPaint, EmptyTitleFallsBackToWindowTextAndIconSitsAtItsOffset) {
  SIZE unused;
  HICON icon = icon_Create(32, 32, nullptr);
  CFlatCaptionLook look;
  look.caption = flatdlg_CaptionRect(200);
  // The title is left empty, so the window text has to stand in for it.
  look.windowText = "Password";
  look.icon = icon;
  look.iconOffsetY = -4;
  CRecordingCanvas canvas;
  flatdlg_DrawCaption(canvas, look);
  EXPECT_NE(FindText(canvas, "Password"), nullptr);
  const auto icons = canvas.CallsOf(CRecordingCanvas::kIcon);
  ASSERT_EQ(icons.size(), 1u);
  // The top is the band's 7 plus the offset of -4. At 32 high, the icon reaches 4 pixels past the
  // band on both sides.
  EXPECT_EQ(icons[0].rect, (RECT{8, 3, 40, 35}));
  EXPECT_TRUE(canvas.CallsOf(CRecordingCanvas::kText).size() == 1);  // no right text
  // Painting does not take over the icon: it must still be valid here, and the test destroys it.
  EXPECT_TRUE(icon_GetSize(icon, &unused));
  DestroyIcon(icon);
}

TEST(FlatDialogCaptionPaint, ButtonsAndFrameGeometry) {
  // Both buttons are 16 wide and start 24 and 45 pixels from the right edge, which leaves a gap of
  // 5 between them.
  EXPECT_EQ(flatdlg_CloseButtonRect(300), (RECT{276, 11, 292, 27}));
  EXPECT_EQ(flatdlg_MinimizeButtonRect(300), (RECT{255, 11, 271, 27}));
  CRecordingCanvas canvas;
  flatdlg_DrawFrame(canvas, 300, 200, RGB(1, 2, 3));
  ASSERT_EQ(canvas.Calls().size(), 1u);
  // The frame is inset by one pixel on all sides, so a change here also moves the column at x 1
  // that the screenshot test samples.
  EXPECT_EQ(canvas.Calls()[0].rect, (RECT{1, 1, 299, 199}));
  EXPECT_EQ(canvas.Calls()[0].colour, RGB(1, 2, 3));
}

}  // namespace
