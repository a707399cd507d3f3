#pragma once
// CCaptionCtrl: a thin caption band (vertical gradient, optional edge
// lines, icon, bold left text, right text), painted through a memory bitmap.
// CCaptionView: a view that hosts one child view with a CCaptionCtrl above
// or below it.  Commands and notifications it does not handle go on to its
// parent; messages WM_USER..0x7FFF addressed to it reach the hosted view as
// well as the view itself.
//
// Thread rule: SetCaptionText may be called from a worker thread.  It only
// stores the texts under a lock and posts a repaint request to the caption's
// own handle; everything else runs on the window thread.
#include <atomic>
#include <mutex>
#include <string>

#include <wx/window.h>

#include "controls/captionmodel.h"
#include "controls/viewfactory.h"
#include "platform/wx/window.h"

class CCaptionCtrl : public wxWindow, public CWndBase {
 public:
  CCaptionCtrl();
  ~CCaptionCtrl() override;

  // The window text is kept as the window's name.  Runs OnCreate.
  bool Create(wxWindow* parent, wxWindowID id, const wxString& text = "CaptionCtrl",
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  // A null pointer keeps that text.  Any thread.
  void SetCaptionText(const char* leftText, const char* rightText);
  std::string GetLeftText() const;
  std::string GetRightText() const;
  // The caption owns the icon; the previous one is destroyed.  Returns the
  // icon.
  HICON SetIcon(HICON icon, int width, int height, int verticalAlign);
  // Ignored for a height below 1; face null: "Arial".
  void CreateCaptionFont(int height, const char* face, BOOL bold);
  void SetCaptionFont(const FontDesc& font);
  const FontDesc& GetCaptionFont() const { return m_font; }
  void SetBorders(int flags);
  // left -1 keeps both side margins; the top offset is always set.
  void SetMargins(int left, int right, int top);
  void SetColorScheme(int topFirst, int topSecond, int topMix, int bottomFirst, int bottomSecond, int bottomMix);
  void GetColorScheme(int* topFirst, int* topSecond, int* topMix, int* bottomFirst, int* bottomSecond,
                      int* bottomMix) const;
  const CCaptionColours& GetColours() const { return m_colours; }
  const CCaptionScheme& GetScheme() const { return m_scheme; }
  int GetLeftMargin() const { return m_leftMargin; }
  int GetRightMargin() const { return m_rightMargin; }
  int GetTopOffset() const { return m_topOffset; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCreate();
  void OnSysColorChange();
  void OnPaint(wxPaintEvent& event);
  CCaptionLook Look() const;

  CCaptionColours m_colours;
  mutable std::mutex m_textLock;  // guards the two texts: workers write them
  std::string m_leftText;
  std::string m_rightText;
  FontDesc m_font;
  HICON m_icon = nullptr;
  int m_iconWidth = 16;
  int m_iconHeight = 16;
  int m_iconAlign = CAPTION_ICON_CENTER;
  int m_borders = 0;
  CCaptionScheme m_scheme;
  int m_fontHeight = 14;
  int m_leftMargin = 6;
  int m_rightMargin = 6;
  int m_topOffset = -1;
};

class CCaptionView : public wxWindow, public CWndBase {
 public:
  CCaptionView();
  ~CCaptionView() override;

  // Makes the view and its caption (the caption may be missing; the view
  // still exists).
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  // Destroys the hosted view, then the view.
  bool Destroy() override;

  // 1 when the hosted view was made.  name is not used.  WM_INITIALUPDATE
  // is sent only when no context was given and sendInitialUpdate is 1.  An
  // earlier hosted view is not destroyed.
  BOOL CreateView(const ViewFactory& factory, const char* name, CCreateContext* context, BOOL sendInitialUpdate);
  void InitialUpdateView();
  // Below 1: ignored; else lays the view out at once.
  void SetCaptionHeight(int height);
  int GetCaptionHeight() const { return m_captionHeight; }
  // Bit 0: the caption above the hosted view; clear: below.
  void SetCaptionPosition(int flags) { m_positionFlags = flags; }
  // Forgets the hosted view without destroying it.
  void DetachView();
  wxWindow* GetView() const { return m_view; }
  CCaptionCtrl* GetCaption() const { return m_captionCreated ? m_caption : nullptr; }

  // Caption forwarders: nothing when the caption was not made.
  // SetCaptionText may be called from a worker thread.
  void SetCaptionText(const char* leftText, const char* rightText);
  void SetCaptionIcon(HICON icon, int width, int height);
  void CreateCaptionFont(int height, const char* face, BOOL bold);
  void SetCaptionColorScheme(int topFirst, int topSecond, int topMix, int bottomFirst, int bottomSecond,
                             int bottomMix);
  void SetCaptionBorders(int flags);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The view's own command routing; TRUE when handled.  Subclasses override.
  virtual BOOL OnCmdMsg(WPARAM wParam, LPARAM lParam);
  // Likewise for notifications; TRUE (result in *result) when handled.
  virtual BOOL OnNotifyMsg(WPARAM wParam, LPARAM lParam, LRESULT* result);

 protected:
  // For tests of the failure path: the view behaves as if its caption
  // could not be made.
  void ForgetCaption();

 private:
  void Layout(int width, int height);
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);

  wxWindow* m_view = nullptr;
  CCaptionCtrl* m_caption = nullptr;
  int m_captionHeight = 16;
  std::atomic<BOOL> m_captionCreated{FALSE};  // read by SetCaptionText on any thread
  int m_positionFlags = 0;
};
