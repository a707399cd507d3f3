/*
 * Shows one borderless picture window in two roles, told apart by m_about. SetAboutMode has to
 * come before Create, which hands the mode to the click rules and decides whether the report timer
 * runs. In the start-up role WindowProc keeps posting to the owner until the splash is destroyed;
 * in the about role a press and release ends ShowModal. Place works from the main window's current
 * rectangle at creation and again on size events, so that window must outlive the splash.
 */
#include "shell/splash.h"

#include <cstdio>

#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/frame.h>

#include "core/messages.h"
#include "shell/app.h"
#include "shell/splashpicture.h"
#include "shell/teststate.h"

namespace {

constexpr UINT_PTR kReportTimer = 1;
// The credit lines under the word mark, drawn like the version text.
constexpr const char* kCredits[] = {"Finds, watches and joins game servers.",
                                    "Made by the Sorvenix developers."};

// Rectangles of the texts as left, top, right, bottom.
constexpr RECT kVersionRect = {-42, 16, 438, 124};
// Both credits are aligned left and top, so only those two edges place them: x 227 for both, the
// second 9 pixels lower (74 and 83).
constexpr RECT kCreditRects[] = {{227, 74, 707, 182}, {227, 83, 707, 191}};

wxRect ToWx(const RECT& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
wxRect Moved(const RECT& r, int dx, int dy) { return ToWx({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}); }

// White text with a one-pixel black outline, readable on any part of the
// picture.
void DrawOutlined(wxDC& dc, const char* text, const RECT& rect, int alignment) {
  const wxString label = wxString::FromUTF8(text);
  dc.SetTextForeground(*wxBLACK);
  // Eight black copies go down first, one for each neighbouring offset; the white text must follow
  // them or they would cover it.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx != 0 || dy != 0) dc.DrawLabel(label, Moved(rect, dx, dy), alignment);
  dc.SetTextForeground(*wxWHITE);
  dc.DrawLabel(label, ToWx(rect), alignment);
}

CSplashRect MainRect(wxWindow* main) {
  // The all-zero rectangle stands for no main window in splash_Placement.
  if (main == nullptr) return {};
  const wxRect r = main->GetScreenRect();
  return {r.x, r.y, r.width, r.height};
}

}  // namespace

CSplash::CSplash(HWND owner) : m_owner(owner) {}

CSplash::~CSplash() {
  imlib_Release(m_picture);
  if (teststate_Enabled()) teststate_Append("windows.log", m_about ? "about gone" : "splash gone");
}

bool CSplash::Create(wxWindow* parent, wxWindow* mainWindow) {
  m_mainWindow = mainWindow;
  // The member was built for mode 0, so it is made anew now that the mode is known. A later
  // SetAboutMode would not reach the click rules.
  m_clicks = CSplashClicks(m_about);
  // No title: the splash is no window of its own to the user (and a search
  // for the main window by its title does not find it).
  if (!wxDialog::Create(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(SPLASH_WIDTH, SPLASH_HEIGHT),
                        wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR))
    return false;
  AttachWindow(this);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  size_t size = 0;
  const unsigned char* bytes = splash_PictureBytes(&size);
  m_picture = imlib_LoadMemory(bytes, size, "PCX");
  Bind(wxEVT_PAINT, &CSplash::OnPaint, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    if (!IsIconized()) Place();
  });
  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN}) Bind(type, &CSplash::OnButtonDown, this);
  for (auto type : {wxEVT_LEFT_UP, wxEVT_RIGHT_UP}) Bind(type, &CSplash::OnButtonUp, this);
  Place();
  if (!m_about) SetTimer(kReportTimer, SPLASH_TIMER_MS);
  if (teststate_Enabled()) {
    const wxRect r = GetScreenRect();
    char line[96];
    std::snprintf(line, sizeof line, "%s shown %d %d %d %d", m_about ? "about" : "splash", r.x, r.y, r.width,
                  r.height);
    teststate_Append("windows.log", line);
  }
  return true;
}

void CSplash::Place() {
  // SetSize can raise a size event while it runs, and that handler calls Place again; the flag
  // stops the nested call.
  if (m_placing) return;
  m_placing = true;
  const CSplashRect placed = splash_Placement(MainRect(m_mainWindow));
  SetSize(placed.left, placed.top, placed.width, placed.height);
  m_placing = false;
}

void CSplash::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  // The picture is 3 pixels smaller than the window each way, so the cleared black stays visible
  // along the right and bottom edges, and everywhere when there is no picture.
  if (m_picture) imlib_Draw(m_picture, dc, RECT{0, 0, SPLASH_PICTURE_WIDTH, SPLASH_PICTURE_HEIGHT});
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetFont(wxFont(wxFontInfo(wxSize(0, 12)).FaceName("Verdana")));
  DrawOutlined(dc, SPLASH_VERSION_TEXT, kVersionRect, wxALIGN_RIGHT | wxALIGN_TOP);
  for (size_t i = 0; i < 2; ++i) DrawOutlined(dc, kCredits[i], kCreditRects[i], wxALIGN_LEFT | wxALIGN_TOP);
}

void CSplash::OnButtonDown(wxMouseEvent&) { m_clicks.OnButtonDown(); }

void CSplash::OnButtonUp(wxMouseEvent&) {
  // EndModal is only valid while ShowModal runs, hence the second test.
  if (m_clicks.OnButtonUp() && IsModal()) EndModal(1);
}

LRESULT CSplash::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kReportTimer && !m_about) {
    // The owner destroys the splash when it hears this; until then it is
    // told again.
    KillTimer(kReportTimer);
    PostMessage(m_owner, WM_SV_DIALOGDONE, DIALOG_KIND_SPLASH, 0);
    // The first wait is 3072 ms and later ones 512 ms, so reports go out at about 3072, 3584 and
    // 4096 ms.
    SetTimer(kReportTimer, SPLASH_REPEAT_MS);
    return 0;
  }
  return CWndBase::WindowProc(message, wParam, lParam);
}

int splash_ShowAbout(wxWindow* mainWindow) {
  // No owner is needed: about mode starts no timer and posts no report.
  CSplash splash(0);
  splash.SetAboutMode(1);
  if (!splash.Create(nullptr, mainWindow)) return 0;
  return splash.ShowModal();
}

void CSorvenixApp::OnAppAbout(wxWindow* mainWindow) { splash_ShowAbout(mainWindow); }
