/*
 * Shows the version check's results and the tips as windows, and starts the installer for what the
 * user accepts. A record enters through update_OnVersionInfo, which tries the mapshot offer first,
 * passes its outcome to update_Decide and then shows the message, dialog or tip that the decision
 * names. Both dialogs work on their own copies of the data, because they are modeless and outlive
 * the call that made them. They share StartInstaller, and g_pUpdatesAvailable lets a later offer
 * raise the existing update window instead of building a second one. Tips stand apart: each one
 * stores its own "Again" answer and destroys itself when closed.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/icon.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "controls/flatdialog.h"
#include "controls/headermodel.h"
#include "controls/listctrl.h"
#include "controls/textcontrols.h"
#include "core/messages.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"
#include "shell/app.h"
#include "shell/appicons.h"
#include "shell/smallwindows.h"
#include "shell/updates.h"
#include "shell/versioncheck.h"

namespace {

constexpr const char* kMostRecent = "You have the most recent version.";
constexpr int kCheckForId = 1238;
constexpr int kDescriptionId = 1248;
constexpr int kOfferListId = 1316;
constexpr int kWhatsNewId = 1317;
constexpr unsigned kCheckedGlyph = 486;
constexpr unsigned kUncheckedGlyph = 487;
constexpr unsigned kCaptionIcon = 31;
constexpr int kAgainId = 1177;
constexpr unsigned kTipIcon = 73;
constexpr int kLinkId = 1256;
constexpr const char* kQuestion = "Would you like to download and install the most recent version now?";

// Without a settings object the answer is 1, so checking counts as switched on. The whole "or"
// expression is the condition of the ?: operator, not just the GetBool call.
int CheckFor() {
  CSettingsFramework* settings = g_pSettingsFramework;
  return settings == nullptr || settings->GetBool("Settings\\New Versions", "CheckFor", TRUE, 0) ? 1 : 0;
}

void StartInstaller(const std::vector<std::string>& arguments) {
  update_StartInstaller(update_InstallerPath(g_appFolder), arguments);
}

wxStaticText* Text(wxWindow* parent, int id, const std::string& text) {
  return new wxStaticText(parent, id, wx_FromBytes(text.c_str()));
}

// ---- the new-version dialog -----------------------------------------------------------------

class CNewVersionAvailable : public CFlatDialog {
 public:
  // Copies the record: update_OnVersionInfo frees the original on return, while this modeless
  // dialog still paints from it.
  CNewVersionAvailable(HWND owner, const CVersionInfo& info, const std::string& url)
      : CFlatDialog(owner), m_info(info), m_url(url) {
    SetDialogKind(4);
  }
  BOOL OnInitDialog() override {
    CFlatDialog::OnInitDialog();
    SetCaptionIcon(app_LoadIconFile(kCaptionIcon, 32, 32), 32, 32, 0);
    SetCaptionText("New Version Available", nullptr);
    m_titleFont = wxFont(wxFontInfo(wxSize(0, 19)).FaceName("Arial").Bold().AntiAliased());
    m_dateFont = wxFont(wxFontInfo(wxSize(0, 14)).FaceName("Arial").AntiAliased());
    // Computed once, from the client size and the caption's lower edge. The child windows are
    // placed from it here and PaintFace draws from the stored copy, so a change to one rectangle
    // moves the controls and the painted lines together.
    const CNewVersionLayout layout = update_NewVersionLayout(GetClientSize().GetWidth(), GetClientSize().GetHeight(),
                                                             GetCaptionRect().bottom);
    m_layout = layout;
    // Wrap puts line breaks into the label to fit the rectangle's width. wxST_NO_AUTORESIZE keeps
    // the control at the layout's size when that label changes; without it the text could grow out
    // of the painted frame.
    auto* description = new wxStaticText(this, kDescriptionId, wx_FromBytes(m_info.description.c_str()),
                                         Point(layout.description), Size(layout.description), wxST_NO_AUTORESIZE);
    description->Wrap(layout.description.right - layout.description.left);
    m_checkFor = new wxCheckBox(this, kCheckForId, "Automatically check for new versions", Point(layout.checkBox));
    m_checkFor->SetValue(CheckFor() != 0);
    // Saved at each click rather than on Yes or No, so the choice holds however the dialog is
    // left. The settings pointer is read anew for each event and may be null, in which case
    // nothing is stored.
    m_checkFor->Bind(wxEVT_CHECKBOX, [](wxCommandEvent& event) {
      if (CSettingsFramework* settings = g_pSettingsFramework)
        settings->SetBool("Settings\\New Versions", "CheckFor", event.IsChecked() ? 1 : 0);
    });
    new wxButton(this, ID_FLAT_ACCEPT, "&Yes", Point(layout.yes), Size(layout.yes));
    new wxButton(this, ID_FLAT_DISMISS, "&No", Point(layout.no), Size(layout.no));
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // Started before the base class handles the command, so m_url is read before that handling can
    // end the dialog. The new version goes to the installer as a single argument.
    if (LOWORD(wParam) == ID_FLAT_ACCEPT) StartInstaller({m_url});
    return CFlatDialog::OnCommand(wParam, lParam);
  }

 private:
  static wxPoint Point(const RECT& r) { return wxPoint(r.left, r.top); }
  static wxSize Size(const RECT& r) { return wxSize(r.right - r.left, r.bottom - r.top); }

  // The header (version right, date left, a rule between), the sunken
  // frame round the description and the question under it.
  void PaintFace(wxDC& dc) override {
    const CNewVersionLayout& l = m_layout;
    // A rule without width means there is no usable layout, so nothing is painted.
    if (l.ruleRight <= l.ruleLeft) return;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(wx_Colour(GetSysColor(COLOR_WINDOWTEXT)));
    dc.SetFont(m_titleFont);
    const wxString version = wx_FromBytes(m_info.displayVersion.c_str());
    const wxSize versionSize = dc.GetTextExtent(version);
    // Right-aligned to the rule's end and 2 pixels above it. With ruleRight 400, ruleY 60 and a
    // text of 90 by 19, it is drawn at 310, 39.
    dc.DrawText(version, l.ruleRight - versionSize.GetWidth(), l.ruleY - versionSize.GetHeight() - 2);
    dc.SetFont(m_dateFont);
    const wxString date = wx_FromBytes(m_info.releaseDate.c_str());
    dc.DrawText(date, l.ruleLeft, l.ruleY - dc.GetTextExtent(date).GetHeight() - 2);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawLine(l.ruleLeft, l.ruleY, l.ruleRight, l.ruleY);
    const RECT& f = l.frame;
    // Shadow on the top and left with highlight on the bottom and right gives the sunken look.
    // DrawLine leaves out its end point, so the shadow lines stop short of the top right and
    // bottom left corners, and the highlight lines, which run to f.right and f.bottom, fill them.
    dc.SetPen(wxPen(wx_Colour(GetSysColor(COLOR_3DSHADOW))));
    dc.DrawLine(f.left, f.top, f.right - 1, f.top);
    dc.DrawLine(f.left, f.top, f.left, f.bottom - 1);
    dc.SetPen(wxPen(wx_Colour(GetSysColor(COLOR_3DHIGHLIGHT))));
    dc.DrawLine(f.left, f.bottom - 1, f.right, f.bottom - 1);
    dc.DrawLine(f.right - 1, f.top, f.right - 1, f.bottom);
    dc.DrawText(kQuestion, l.questionX, l.questionY);  // in the date's font
  }

  CVersionInfo m_info;
  std::string m_url;
  CNewVersionLayout m_layout;
  wxFont m_titleFont;
  wxFont m_dateFont;
  wxCheckBox* m_checkFor = nullptr;
};

// ---- the update dialog ------------------------------------------------------------------------

class CUpdatesDialog : public CFlatDialog {
 public:
  // Takes the offers by value and keeps their order from then on: the list's rows refer to them by
  // index, so adding, removing or sorting entries in m_offers would break that link.
  CUpdatesDialog(HWND owner, std::vector<CMapshotOffer> offers) : CFlatDialog(owner), m_offers(std::move(offers)) {
    SetDialogKind(5);
  }
  BOOL OnInitDialog() override {
    CFlatDialog::OnInitDialog();
    SetCaptionText("Mapshot Updates Available", nullptr);
    auto* box = new wxBoxSizer(wxVERTICAL);
    // The caption takes up the top of the client area, so the sizer has to start below it: a
    // caption bottom of 22 puts the list at 30.
    box->AddSpacer(GetCaptionRect().bottom + 8);
    m_list = new CListCtrlEx();
    m_list->Create(this, kOfferListId, wxDefaultPosition, wxSize(340, 160));
    m_list->SetMinSize(wxSize(340, 160));
    // Makes this dialog the receiver of the list's check and selection messages, which WindowProc
    // handles.
    m_list->SetNotifyWnd(GetSafeHwnd());
    m_list->SetCheckIconHandles(app_LoadGlyphFile(kCheckedGlyph, 16, 16), app_LoadGlyphFile(kUncheckedGlyph, 16, 16),
                                16, 16);
    m_list->SetGridLines(0);
    m_list->SetRowHeight(16);
    m_list->AddColumn(0, "", 20, 0, HDF_CENTER, 0);
    m_list->AddColumn(1, "Name", 320, 1, HDF_LEFT, 0);
    m_list->SetSortColumn(1, 1);
    // The rows go in by offer index and are sorted afterwards, so from here on a row number is not
    // an offer index. OfferAt does the translation.
    for (size_t i = 0; i < m_offers.size(); ++i) AddOffer(i);
    m_list->Sort(0);
    box->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 12);
    m_whatsNew = Text(this, kWhatsNewId, "Click on a Mapshot Pack for a description of what's new.");
    box->Add(m_whatsNew, 0, wxALL, 12);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_update = new wxButton(this, ID_FLAT_ACCEPT, "&Update");
    // Every row starts unchecked, so there is nothing to update yet; UpdateButton enables it at
    // the first check mark.
    m_update->Disable();
    buttons->Add(m_update);
    buttons->Add(new wxButton(this, ID_FLAT_DISMISS, "&Ignore"), 0, wxLEFT, 8);
    box->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 12);
    // The default template is far smaller than the list.
    SetSizerAndFit(box);
    return TRUE;
  }
  // Parentless like a tip: the program ends with its main window.
  bool ShouldPreventAppExit() const override { return false; }
  // Both actions run before the base class gets the command, while the list and the offers still
  // exist. A dismissal marks the offers as ignored only when lParam is not 0; with 0 it goes to
  // the base class alone.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const int id = LOWORD(wParam);
    if (id == ID_FLAT_ACCEPT) UpdateChecked();
    if (id == ID_FLAT_DISMISS && lParam != 0) IgnoreAll();
    return CFlatDialog::OnCommand(wParam, lParam);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_SV_LISTCHECKTOGGLED:
        UpdateButton();
        return 0;
      case WM_SV_LISTSELCHANGED:
        // For this message wParam is the row, which may be out of range; OfferAt answers null
        // then.
        ShowWhatsNew(static_cast<int>(wParam));
        return 0;
      default:
        return CFlatDialog::WindowProc(message, wParam, lParam);
    }
  }

 private:
  // A row: an unchecked box in column 0, the description in column 1 and
  // the offer's index as the row's data.
  void AddOffer(size_t index) {
    const int row = m_list->AddItem("", 1);
    // A row that could not be added is skipped; the other offers keep their indices, since the
    // index comes from m_offers and not from the row count.
    if (row < 0) return;
    m_list->SetCheckBox(row, 0, 1);
    m_list->SetCheck(row, 0, 0);
    m_list->SetItemData(row, static_cast<intptr_t>(index));
    m_list->SetCell(row, 1, m_offers[index].description.c_str(), -1, 0, -1.0, -1);
  }
  // Finds the offer through the row's data, so it holds after sorting: if row 0 carries 2, the
  // result is m_offers[2]. A row outside the list or an index outside the vector gives null. The
  // pointer points into m_offers and lasts only as long as that vector is unchanged.
  const CMapshotOffer* OfferAt(int row) {
    const intptr_t index = row >= 0 && row < m_list->GetItemCount() ? m_list->GetItemData(row) : -1;
    return index >= 0 && static_cast<size_t>(index) < m_offers.size() ? &m_offers[static_cast<size_t>(index)] : nullptr;
  }
  void ShowWhatsNew(int row) {
    // With no offer for the row the previous text stays.
    if (const CMapshotOffer* offer = OfferAt(row)) m_whatsNew->SetLabel(wx_FromBytes(offer->whatsNew.c_str()));
  }
  // Looks at all rows again after each toggle instead of counting, so the button cannot drift from
  // the check marks.
  void UpdateButton() {
    bool any = false;
    for (int row = 0; row < m_list->GetItemCount(); ++row) any = any || m_list->GetCheck(row, 0) != 0;
    m_update->Enable(any);
  }
  // In the rows' order, as shown.
  void UpdateChecked() {
    // urls gets an entry for each row, an empty one where there is no offer, so that the numbers
    // in rows are valid indices into it. With three rows and the first and last checked, rows is
    // {0, 2} and urls has three entries.
    std::vector<int> rows;
    std::vector<std::string> urls;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
      const CMapshotOffer* offer = OfferAt(row);
      urls.push_back(offer != nullptr ? offer->url : std::string());
      if (offer != nullptr && m_list->GetCheck(row, 0)) rows.push_back(row);
    }
    // Each argument list is a separate start of the installer.
    for (const auto& arguments : update_InstallerArguments(rows, urls)) StartInstaller(arguments);
  }
  // Covers every offer shown, whether its box is checked or not. The version is stored with the
  // pack, and update_OfferMapshotUpdates hands update_IgnoredVersion to the next selection.
  void IgnoreAll() {
    for (const CMapshotOffer& offer : m_offers) update_IgnoreVersion(offer.packId, offer.version);
  }

  std::vector<CMapshotOffer> m_offers;
  CListCtrlEx* m_list = nullptr;
  wxStaticText* m_whatsNew = nullptr;
  wxButton* m_update = nullptr;
};

// Adapter that lets the application close or raise the dialog through the public interface, while
// the dialog's class stays private to this file.
class CUpdatesAvailableWindow : public CUpdatesAvailable {
 public:
  explicit CUpdatesAvailableWindow(CUpdatesDialog* dialog) : m_dialog(dialog) {}
  void DestroyWindow() override {
    if (m_dialog != nullptr) m_dialog->Destroy();
    // Cleared so that a second call, or a later Raise, does nothing.
    m_dialog = nullptr;
  }
  void Raise() override {
    if (m_dialog == nullptr) return;
    m_dialog->Iconize(false);
    m_dialog->Raise();
  }

 private:
  CUpdatesDialog* m_dialog;
};

// The record travels as a bare pointer in lParam, so a message that reaches no window would leak
// it if it were not freed here.
void FreeDroppedInfo(WPARAM, LPARAM lParam) { update_FreeVersionInfo(reinterpret_cast<CVersionInfo*>(lParam)); }

// ---- tips ---------------------------------------------------------------------------------------

class CTipPanel : public wxWindow {
 public:
  CTipPanel(wxWindow* parent, const std::string& text) : wxWindow(parent, wxID_ANY), m_text(text) {
    SetMinSize(wxSize(360, 140));
    m_font = wxFont(wxFontInfo(11).FaceName("Arial"));
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
  }

 private:
  void Paint() {
    wxPaintDC dc(this);
    // The font must be selected before wrapping, because the callback below measures the text with
    // this same device context.
    dc.SetFont(m_font);
    // Leaves 12 pixels on either side: a client width of 360 wraps at 336. The tip has no resize
    // border, so the width of the first paint stays valid.
    const int width = GetClientSize().GetWidth() - 24;
    // The lines are computed once, at the first paint.
    if (!m_wrapped) {
      m_lines = tip_WrapLines(m_text, width, [&dc](const std::string& piece) {
        return dc.GetTextExtent(wx_FromBytes(piece.c_str())).GetWidth();
      });
      m_wrapped = true;
    }
    int y = 16;
    for (const CTipLine& line : m_lines) {
      // A line is only a start and a length into m_text, so the text must not change once it has
      // been wrapped.
      dc.DrawText(wx_FromBytes(m_text.substr(static_cast<size_t>(line.start), static_cast<size_t>(line.length)).c_str()),
                  12, y);
      y += TIP_LINE_HEIGHT;
    }
  }
  std::string m_text;
  wxFont m_font;
  std::vector<CTipLine> m_lines;
  bool m_wrapped = false;
};

// A caption icon of a window with the system's caption, from the icon file.
void SetCaptionIcon(wxTopLevelWindow* window, unsigned number) {
  HICON icon = app_LoadIconFile(number, 32, 32);
  // Without the icon the window simply keeps the one it has.
  if (icon == nullptr) return;
  wxIcon caption;
  caption.CopyFromBitmap(wx_IconBitmap(icon));
  window->SetIcon(caption);
  // The window has its own wxIcon by now, so the loaded handle is released here.
  DestroyIcon(icon);
}

class CTip : public wxDialog {
 public:
  CTip(int tipId, int subId, const char* linkText, const char* linkTarget)
      : wxDialog(nullptr, wxID_ANY, "Sorvenix Tips", wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxCLOSE_BOX | wxSTAY_ON_TOP),
        m_id(tipId),
        m_subId(subId) {
    SetCaptionIcon(this, kTipIcon);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new CTipPanel(this, tip_Text(tipId)), 1, wxEXPAND);
    const bool link = linkText != nullptr && *linkText != '\0';
    // The link sits where the check box would be 32 pixels higher.
    if (link) box->AddSpacer(32);
    m_again = new wxCheckBox(this, kAgainId, "Display this tip again");
    m_again->SetValue(true);
    box->Add(m_again, 0, wxALL, 12);
    SetSizerAndFit(box);
    if (link) {
      // The check box has a position only after SetSizerAndFit, so the link is made last and
      // placed by hand. With the panel at its minimum height of 140, the spacer covers 140 to 172
      // and the box starts at 184 after its border; the link then starts at 152, inside the gap.
      const wxRect r = m_again->GetRect();
      auto* url = new CStaticURL();
      url->CreateLink(linkText, linkTarget, kLinkId, RECT{12, r.y - 32, r.GetRight(), r.y - 32 + r.height}, this,
                      GetSysColor(COLOR_BTNFACE));
    }
    // Stores the answer before Destroy, while the check box can still be read. The handler takes
    // the place of the dialog's default closing, so it must destroy the window itself.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
      tip_StoreAgain(g_pSettingsFramework, m_id, m_subId, m_again->GetValue() ? 1 : 0);
      Destroy();
    });
  }

  // A tip has no parent; the program still ends with its main window (and
  // closes the tip, which stores "Again").
  bool ShouldPreventAppExit() const override { return false; }

 private:
  int m_id;
  int m_subId;
  wxCheckBox* m_again = nullptr;
};

}  // namespace

// ---- the frame's steps -----------------------------------------------------------------------

int update_OfferMapshotUpdates(HWND owner) {
  // Works on a copy of the offers, narrowed by the installed packs and the ignored versions. An
  // empty result returns 0 before the open window is considered, so that window is not raised
  // then.
  std::vector<CMapshotOffer> shown =
      update_SelectOffers(update_CopyMapshotOffers(), update_ReadInstalledPacks(g_appFolder), update_IgnoredVersion);
  if (shown.empty()) return 0;
  if (CUpdatesAvailable* open = g_pUpdatesAvailable.load()) {
    // The open window keeps the list it was made with; the new selection is dropped.
    open->Raise();
    return 1;
  }
  auto* dialog = new CUpdatesDialog(owner, std::move(shown));
  dialog->Create(nullptr);
  dialog->SetCaptionIcon(app_LoadIconFile(kCaptionIcon, 32, 32), 32, 32, 1);
  dialog->Show();
  g_pUpdatesAvailable = new CUpdatesAvailableWindow(dialog);
  return 1;
}

wxWindow* update_OnVersionInfo(HWND owner, wxWindow* parent, CVersionInfo* info, int newVersionOpen) {
  // Owns the record from the first line on, so every return path frees it.
  std::unique_ptr<CVersionInfo, void (*)(CVersionInfo*)> record(info, update_FreeVersionInfo);
  if (!record) return nullptr;
  // Must come before update_Decide, which takes into account whether an offer was shown.
  const int offered = update_OfferMapshotUpdates(owner);
  const CVersionDecision decision = update_Decide(*record, offered, CheckFor());
  if (decision.showMostRecent) app_MessageBox(owner, kMostRecent, "Sorvenix", MB_OK | MB_ICONINFORMATION);
  wxWindow* made = nullptr;
  // The dialog already open is left as it is, and the caller gets null rather than that window.
  if (decision.showNewVersion && !newVersionOpen) {
    auto* dialog = new CNewVersionAvailable(owner, *record, decision.url);
    dialog->Create(parent, wxID_ANY, wxString(), wxSize(UPDATE_NEWVERSION_WIDTH, UPDATE_NEWVERSION_HEIGHT));
    dialog->Show();
    made = dialog;
  }
  if (decision.showTip)
    app_ShowTip(owner, TIP_LISTED, 0, tip_Text(TIP_LINK_TEXT), tip_Text(TIP_LINK_TARGET));
  return made;
}

void update_InstallDroppedHandler() { wnd_SetDroppedMessageHandler(WM_SV_VERSIONINFO, FreeDroppedInfo); }

void app_ShowTip(HWND, int tipId, int subId, const char* linkText, const char* linkTarget) {
  // Asked before anything is built, with the same tip and sub id under which the tip later stores
  // its answer.
  if (!tip_ShouldShow(g_pSettingsFramework, tipId, subId)) return;
  // No pointer is kept: the tip deletes itself through its close handler.
  auto* tip = new CTip(tipId, subId, linkText, linkTarget);
  tip->Show();
}
