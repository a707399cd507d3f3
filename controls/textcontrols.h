#pragma once
// The display controls for text and links:
// - CMarkupStatic shows the settings pages' headers written in markup
//   (translated by markup_ToLabelMarkup, controls/textrules.h);
// - CRichEditCtrlEx is a rich multi-line edit whose context menu (a menu
//   resource id, loaded through the loader the shell installs) posts the
//   chosen command to the parent as WM_COMMAND (the remote console's output);
// - CRichStaticEx is a read-only rich text area that formatted text is
//   appended to (the first-run pages and the installer);
// - CStaticURL is a link label: blue underlined text that opens its http
//   or https URL in the browser and shows the URL as its tooltip.
#include <functional>
#include <memory>
#include <string>

#include <wx/cursor.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "platform/types.h"
#include "platform/windefs.h"
#include "platform/wx/window.h"

class CMarkupStatic : public wxStaticText {
 public:
  CMarkupStatic() = default;
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);
  // Translates the markup and shows it; before the window exists the text
  // is only kept.  Markup that is not well formed shows nothing.
  void SetMarkupText(const char* text);
  // The label markup shown (empty when none).
  const std::string& GetLabelMarkupText() const { return m_labelMarkup; }

 private:
  std::string m_labelMarkup;
};

// The menu of a resource id, its items with toolkit ids (frame_CommandToWxId);
// null when there is none.  The menu tables live above the controls, so the
// shell installs the loader at start-up.  Window thread only.
using ContextMenuLoader = std::function<std::unique_ptr<wxMenu>(int id)>;
void richedit_SetMenuLoader(ContextMenuLoader loader);

class CRichEditCtrlEx : public wxTextCtrl, public CWndBase {
 public:
  CRichEditCtrlEx() = default;
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);
  // -1: no context menu.
  void SetContextMenuId(int id) { m_menuId = id; }
  int GetContextMenuId() const { return m_menuId; }
  // Appends the text at the end in one format, whatever the user selected:
  // the colour, the face when one is given (at most 31 characters), a height
  // of size x 14.4 twips and the italic and bold flags; the end is scrolled
  // into view and nothing is redrawn in between.
  void AppendFormatted(const char* text, COLORREF colour, const char* face, int size, int italic, int bold);

 protected:
  // The menu of the resource id from the installed loader; null when there
  // is none.
  virtual std::unique_ptr<wxMenu> LoadContextMenu(int id);
  // Shows the menu and returns the chosen command, 0 for none.
  virtual int TrackContextMenu(wxMenu& menu, const wxPoint& point);

 private:
  void OnContextMenu(wxContextMenuEvent& event);

  int m_menuId = -1;
};

class CRichStaticEx : public wxWindow, public CWndBase {
 public:
  CRichStaticEx() = default;
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  // Appends the text (null only sets the format for the next text) in the
  // colour, optional face (at most 31 characters), size (a height of
  // size x 14.4 twips) and italic and bold flags.
  void AppendText(const char* text, COLORREF colour, const char* face, int size, int italic, int bold);
  // Empties the text (the installer uses it between pages).
  void Clear();
  COLORREF GetBackgroundColorRef() const { return m_background; }
  wxTextCtrl* GetRichEdit() const { return m_edit; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnSize(wxSizeEvent& event);
  void ApplyBackground();

  COLORREF m_background = 0;
  wxTextCtrl* m_edit = nullptr;
};

// What opens a web link; tests put their own in.  Returns whether it did.
using UrlOpener = std::function<bool(const std::string& url)>;

class CStaticURL : public wxWindow, public CWndBase {
 public:
  CStaticURL() = default;
  // The text is drawn at the top left; only the part left of its width + 1
  // reacts to the mouse.  An empty or null URL makes a plain black label.
  BOOL CreateLink(const char* text, const char* url, int controlId, const RECT& rect, wxWindow* parent,
                  COLORREF background);
  void SetUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }
  const std::string& GetUrl() const { return m_url; }
  int GetLinkWidth() const { return m_linkWidth; }
  // Opens the URL when it is an http or https link; FALSE otherwise.
  BOOL OpenLink();

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);

  COLORREF m_background = 0;
  std::string m_text;
  std::string m_url;
  int m_controlId = 0;
  int m_linkWidth = 0;
  wxCursor m_hand;
  bool m_tipMade = false;
  UrlOpener m_opener;
};
