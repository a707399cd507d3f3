/*
 * Shows a tree of filters with check boxes in a wxDataViewCtrl and turns clicks and menu choices
 * into model changes or posted requests. CFilterBrowserModel owns the rows; the adapter hands
 * their addresses to the control as item ids and forwards the model's row notifications. The view
 * changes check and expand states through the model, but asks the notify window to create, edit or
 * delete filters. Filter messages that arrive later make WindowProc update the rows. The tree
 * stays empty until Fill runs, which WM_SV_PANECREATED triggers.
 */
#include "filters/wx/filterbrowser.h"

#include <wx/dataview.h>

#include <iterator>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>

#include "core/game.h"
#include "core/messages.h"
#include "core/neighbours/views.h"
#include "core/settings.h"
#include "filters/filterpanehooks.h"
#include "filters/serverfilter.h"
#include "filters/wx/regionbrowser.h"
#include "platform/colorutil.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

namespace {

enum { COLUMN_DESCRIPTION = 0, COLUMN_CHECK = 1 };
constexpr int kDescriptionWidth = 128;
constexpr int kCheckWidth = 17;
constexpr int kImageSize = 16;
// Icon resources of the rows and the check glyphs (Graphics\Icons\Glyphs).
constexpr int kFilterIcon = 24;
constexpr int kFolderIcon = 7;
constexpr int kActiveFolderIcon = 95;
constexpr int kCheckedGlyph = 486;
constexpr int kUncheckedGlyph = 487;
// The game strip's cells: 17 pixels wide, game g in cell g + 4, cyan mask.
constexpr const char* kGameStrip = "Graphics\\Game Icons\\Game Icons-Small.bmp";
constexpr int kStripCell = 17;
// Menu 763's commands in its order.
constexpr UINT kMenuCommands[] = {ID_FILTER_CREATE, ID_FILTER_DELETE, ID_FILTER_EDIT, ID_FILTER_STOPFILTERING};
constexpr int kMenuFirstId = wxID_HIGHEST + 763;

// An item's id is the address of its row, so a row must stay at its address as long as the control
// knows it. An invalid item gives null, which callers read as the root or as no row.
CFilterBrowserRow* RowOf(const wxDataViewItem& item) { return static_cast<CFilterBrowserRow*>(item.GetID()); }

wxDataViewItem ItemOf(const CFilterBrowserRow* row) { return wxDataViewItem(const_cast<CFilterBrowserRow*>(row)); }

// The icon is released once its picture is in the bitmap. A file that does not load gives an
// invalid bitmap, which Load leaves out of the map.
wxBitmap BitmapOfIconFile(const std::string& path) {
  HICON icon = regionicons_LoadIconFile(path.c_str(), kImageSize);
  if (!icon) return wxBitmap();
  wxBitmap bitmap = wx_IconBitmap(icon);
  DestroyIcon(icon);
  return bitmap;
}

}  // namespace

// ---- images ---------------------------------------------------------------------------------

void CFilterBrowserImages::Load(const std::string& installFolder) {
  m_images.clear();
  const std::string resources = res_Root() + "/icons/";
  auto resource = [&](int image, int id) {
    wxBitmap bitmap = BitmapOfIconFile(resources + std::to_string(id) + ".ico");
    if (bitmap.IsOk()) m_images[image] = bitmap;
  };
  resource(FBIMAGE_FILTER, kFilterIcon);
  resource(FBIMAGE_FOLDER, kFolderIcon);
  resource(FBIMAGE_FOLDER_ACTIVE, kActiveFolderIcon);
  const std::string glyphs = path_ToNative(path_Join(installFolder, "Graphics\\Icons\\Glyphs")) + "/";
  for (auto [image, id] : {std::pair{FBIMAGE_UNCHECKED, kUncheckedGlyph}, std::pair{FBIMAGE_CHECKED, kCheckedGlyph}}) {
    wxBitmap bitmap = BitmapOfIconFile(glyphs + std::to_string(id) + ".ico");
    if (bitmap.IsOk()) m_images[image] = bitmap;
  }
  wxImage strip;
  {
    wxLogNull quiet;  // no strip: games without an icon of their own show none
    strip.LoadFile(wxString::FromUTF8(path_ToNative(path_Join(installFolder, kGameStrip))), wxBITMAP_TYPE_BMP);
  }
  // Has to come before the cells are cut out, as GetSubImage carries the mask over to the pieces.
  if (strip.IsOk()) strip.SetMaskColour(0, 255, 255);
  for (DWORD game = 1; game <= GAME_MAX_ID; ++game) {
    if (game == static_cast<DWORD>(FILTER_MUSIC_GAMETYPE)) continue;
    if (HICON icon = game_GetIcon(game, kImageSize)) {
      m_images[FBIMAGE_GAME_FIRST + static_cast<int>(game)] = wx_IconBitmap(icon);
      continue;
    }
    // The strip serves games without an icon of their own. Game 1 sits in cell 5, so its 16 pixels
    // start at 85 and the strip must be at least 101 wide; a cell beyond the edge leaves the game
    // without an image.
    const int left = static_cast<int>(game + 4) * kStripCell;
    if (strip.IsOk() && left + kImageSize <= strip.GetWidth() && strip.GetHeight() >= kImageSize)
      m_images[FBIMAGE_GAME_FIRST + static_cast<int>(game)] = wxBitmap(strip.GetSubImage(wxRect(left, 0, kImageSize, kImageSize)));
  }
}

wxBitmap CFilterBrowserImages::Get(int image) const {
  auto it = m_images.find(image);
  return it == m_images.end() ? wxBitmap() : it->second;
}

// ---- the rows as the control sees them ------------------------------------------------------

class CFilterBrowserRowsAdapter : public wxDataViewModel, public IFilterBrowserRows {
 public:
  CFilterBrowserRowsAdapter(CFilterBrowserModel* model, const CFilterBrowserImages* images)
      : m_model(model), m_images(images) {}

  unsigned GetColumnCount() const override { return 2; }
  // These type names must match those of the renderers, or the control does not draw the cells.
  wxString GetColumnType(unsigned column) const override {
    return column == COLUMN_DESCRIPTION ? "wxDataViewIconText" : "bool";
  }
  // Group and folder rows have no filter, so their check cell stays empty.
  bool HasValue(const wxDataViewItem& item, unsigned column) const override {
    const CFilterBrowserRow* row = RowOf(item);
    return column == COLUMN_DESCRIPTION || (row && row->filter);
  }
  void GetValue(wxVariant& value, const wxDataViewItem& item, unsigned column) const override {
    const CFilterBrowserRow* row = RowOf(item);
    if (!row) return;
    if (column == COLUMN_CHECK) {
      value = row->checked != 0;
      return;
    }
    const std::string text = row->sort == FBROW_GROUP ? filterbrowser_CaptionText(row->groupCaption) : row->text;
    wxBitmap bitmap = m_images->Get(CFilterBrowserModel::RowImage(row));
    wxDataViewIconText shown(wx_FromBytes(text.c_str()));
    if (bitmap.IsOk()) shown.SetBitmapBundle(wxBitmapBundle(bitmap));
    value << shown;
  }
  // The check column's clicks go through the view (ToggleCheck).
  bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned) override { return false; }
  bool GetAttr(const wxDataViewItem& item, unsigned column, wxDataViewItemAttr& attr) const override {
    const CFilterBrowserRow* row = RowOf(item);
    if (!row || column != COLUMN_DESCRIPTION || !(row->bold || row->sort == FBROW_GROUP)) return false;
    attr.SetBold(true);
    return true;
  }
  wxDataViewItem GetParent(const wxDataViewItem& item) const override {
    const CFilterBrowserRow* row = RowOf(item);
    // An invalid item stands for the control's invisible root, which is the parent of the top
    // rows.
    return row && row->parent ? ItemOf(row->parent) : wxDataViewItem();
  }
  bool IsContainer(const wxDataViewItem& item) const override {
    const CFilterBrowserRow* row = RowOf(item);
    // The root must count as a container too, or the control would not ask for the top rows.
    return !row || row->sort != FBROW_FILTER;
  }
  unsigned GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override {
    const CFilterBrowserRow* row = RowOf(item);
    const auto& rows = row ? row->children : m_model->TopRows();
    for (const auto& child : rows) children.Add(ItemOf(child.get()));
    return static_cast<unsigned>(rows.size());
  }
  // The model keeps its rows in order; the control takes that order.
  bool HasDefaultCompare() const override { return true; }
  // Column and sort direction are ignored. The address breaks ties, so two different rows never
  // compare equal and their order holds still for the life of the rows.
  int Compare(const wxDataViewItem& a, const wxDataViewItem& b, unsigned, bool) const override {
    const CFilterBrowserRow* x = RowOf(a);
    const CFilterBrowserRow* y = RowOf(b);
    if (CFilterBrowserModel::SortsBefore(x, y)) return -1;
    if (CFilterBrowserModel::SortsBefore(y, x)) return 1;
    return x < y ? -1 : (x > y ? 1 : 0);
  }

  // IFilterBrowserRows.
  void RowAdded(CFilterBrowserRow* row) override {
    // The row must already hang in the model under its parent, because the control can ask for the
    // parent's children during this call.
    ItemAdded(row->parent ? ItemOf(row->parent) : wxDataViewItem(), ItemOf(row));
  }
  void RowRemoving(CFilterBrowserRow* row) override {
    // Runs while the row still exists: both its parent link and its address are needed to name the
    // item.
    ItemDeleted(row->parent ? ItemOf(row->parent) : wxDataViewItem(), ItemOf(row));
  }
  void RowChanged(CFilterBrowserRow* row) override { ItemChanged(ItemOf(row)); }
  // Makes the control forget its items and read the tree again from the root.
  void RowsReset() override { Cleared(); }

 private:
  CFilterBrowserModel* m_model;
  const CFilterBrowserImages* m_images;
};

// The check column: the browser's own glyphs, a click toggles.
class CFilterCheckRenderer : public wxDataViewCustomRenderer {
 public:
  explicit CFilterCheckRenderer(CFilterBrowserView* view)
      : wxDataViewCustomRenderer("bool", wxDATAVIEW_CELL_ACTIVATABLE, wxALIGN_CENTER), m_view(view) {}
  bool SetValue(const wxVariant& value) override {
    // The control sets the value of the cell at hand before Render, so m_checked belongs to one
    // cell at a time and is no lasting state.
    m_checked = value.GetBool();
    return true;
  }
  bool GetValue(wxVariant& value) const override {
    value = m_checked;
    return true;
  }
  wxSize GetSize() const override { return wxSize(kCheckWidth, kImageSize); }
  bool Render(wxRect cell, wxDC* dc, int) override {
    wxBitmap glyph = m_view->GetImages().Get(m_checked ? FBIMAGE_CHECKED : FBIMAGE_UNCHECKED);
    if (!glyph.IsOk()) return true;
    // Centred: the glyph's left edge 9 pixels left of the middle.
    const int x = cell.x + cell.width / 2 - 9;
    dc->DrawBitmap(glyph, x, cell.y + (cell.height - glyph.GetHeight()) / 2, true);
    return true;
  }
  bool ActivateCell(const wxRect&, wxDataViewModel*, const wxDataViewItem& item, unsigned, const wxMouseEvent*) override {
    // The row is changed through the view and m_checked is left alone. The mouse event is not
    // looked at, so activation from the keyboard toggles as well.
    m_view->ToggleCheck(RowOf(item));
    return true;
  }

 private:
  CFilterBrowserView* m_view;
  bool m_checked = false;
};

// ---- the view -------------------------------------------------------------------------------

void filterbrowser_RequestRefilter() {
  // Posted, so the caller finishes before the list filters; without a list the request is dropped.
  if (CContentsView* list = g_pContentsView.load()) PostMessage(list->GetHwnd(), WM_SV_REFILTER, 0, 0);
}

CFilterBrowserView::CFilterBrowserView(wxWindow* parent, HWND notify, const std::string& installFolder)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL, "FilterBrowserView"),
      m_notify(notify),
      m_installFolder(installFolder) {
  AttachWindow(this);
  m_model = std::make_unique<CFilterBrowserModel>(FILTERBROWSER_GAME, m_installFolder);
  m_images.Load(m_installFolder);
  m_control = new wxDataViewCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxBORDER_NONE | wxDV_NO_HEADER | wxDV_SINGLE);
  m_adapter = new CFilterBrowserRowsAdapter(m_model.get(), &m_images);
  m_control->AssociateModel(m_adapter);
  // AssociateModel took a reference of its own, so giving up the one from new leaves the control
  // as owner and m_adapter as a borrowed pointer.
  m_adapter->DecRef();
  m_model->SetRowsView(m_adapter);
  auto* description = new wxDataViewColumn("Description", new wxDataViewIconTextRenderer(), COLUMN_DESCRIPTION,
                                           kDescriptionWidth, wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
  m_control->AppendColumn(description);
  m_control->SetExpanderColumn(description);
  m_control->AppendColumn(
      new wxDataViewColumn("Check", new CFilterCheckRenderer(this), COLUMN_CHECK, kCheckWidth, wxALIGN_CENTER, 0));
  m_control->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &CFilterBrowserView::OnActivated, this);
  m_control->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &CFilterBrowserView::OnContextMenu, this);
  m_control->Bind(wxEVT_DATAVIEW_ITEM_EXPANDED, &CFilterBrowserView::OnExpandedOrCollapsed, this);
  m_control->Bind(wxEVT_DATAVIEW_ITEM_COLLAPSED, &CFilterBrowserView::OnExpandedOrCollapsed, this);
  Bind(wxEVT_MENU, &CFilterBrowserView::OnMenuCommand, this);
  Bind(wxEVT_PAINT, &CFilterBrowserView::OnPaint, this);
  Bind(wxEVT_SIZE, &CFilterBrowserView::OnSize, this);
  // The listener captures this, so the destructor has to remove it. The first colours are set by
  // the direct call below.
  m_colourListener = syscolor_AddListener([this] { ApplyColours(); });
  ApplyColours();
}

CFilterBrowserView::~CFilterBrowserView() {
  syscolor_RemoveListener(m_colourListener);
  // The members go before wxPanel's destructor takes down the control, so the model is detached
  // first and cannot notify the adapter while its rows are freed.
  m_model->SetRowsView(nullptr);
}

LRESULT CFilterBrowserView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A filter pointer for the three filter messages; for other messages the value is not a filter
  // and must not be dereferenced.
  auto* filter = reinterpret_cast<CServerFilter*>(lParam);
  switch (message) {
    case WM_SV_PANECREATED:
      if (wParam == FILTERBROWSER_GAME || wParam == FILTERBROWSER_MUSIC) Fill(static_cast<int>(wParam));
      return 0;
    case WM_SV_FILTERADDED:
      SelectRow(m_model->AddFilterRow(filter, 1));
      return 0;
    case WM_SV_FILTERREPLACED:
      // wParam is the filter being replaced and lParam its successor. SelectRow accepts null when
      // no row results.
      SelectRow(m_model->ReplaceFilter(reinterpret_cast<const CServerFilter*>(wParam), filter));
      return 0;
    case WM_SV_FILTERREMOVED:
      m_model->RemoveFilter(filter);
      return 0;
    case WM_SYSCOLORCHANGE:
      ApplyColours();
      return 0;
    default:
      return CWndBase::WindowProc(message, wParam, lParam);
  }
}

void CFilterBrowserView::Fill(int kind) {
  m_model->Fill(kind, filterpane_FirstRun(), g_pSettingsFramework);
  // The rows are new, so the control has to be told again which of them stand open.
  ApplyExpandStates();
}

// The control shows what the model read from the settings; the control's
// own events of these changes are not the user's and store nothing.
void CFilterBrowserView::ApplyExpandStates() {
  m_applyingStates = true;
  for (CFilterBrowserRow* row : m_model->AllRows()) {
    if (row->sort == FBROW_FILTER) continue;
    if (row->expanded)
      m_control->Expand(ItemOf(row));
    else
      m_control->Collapse(ItemOf(row));
  }
  m_applyingStates = false;
}

CServerFilter* CFilterBrowserView::GetSelectedFilter() const {
  const CFilterBrowserRow* row = RowOf(m_control->GetCurrentItem());
  return row ? row->filter : nullptr;
}

void CFilterBrowserView::SelectRow(CFilterBrowserRow* row) {
  if (!row) return;
  m_applyingStates = true;
  // EnsureVisible opens the ancestors, and its expand events arrive while the flag is set, so a
  // jump to a row does not change the stored states.
  m_control->EnsureVisible(ItemOf(row));
  // Keeps the model's flags equal to what the control now shows, up to the top row.
  for (CFilterBrowserRow* up = row->parent; up; up = up->parent) up->expanded = 1;
  m_applyingStates = false;
  m_control->UnselectAll();
  m_control->SetCurrentItem(ItemOf(row));
  m_control->Select(ItemOf(row));
}

void CFilterBrowserView::ToggleCheck(CFilterBrowserRow* row) {
  if (!row || !row->filter) return;
  m_model->SetChecked(row, row->checked ? 0 : 1);
  filterbrowser_RequestRefilter();
}

void CFilterBrowserView::ActivateRow(CFilterBrowserRow* row) {
  if (!row || !row->filter) return;
  // The filter travels as a bare pointer and is read when the message is handled, so it has to
  // stay alive until then.
  PostMessage(m_notify, WM_SV_EDITFILTER, 0, reinterpret_cast<LPARAM>(row->filter));
}

// A double click on a filter row edits it; on the check column it is the
// check box's.
void CFilterBrowserView::OnActivated(wxDataViewEvent& event) {
  if (event.GetColumn() == COLUMN_CHECK) return;
  const wxDataViewItem selected = m_control->GetSelection();
  if (selected.IsOk()) ActivateRow(RowOf(selected));
}

void CFilterBrowserView::SetContextRow(CFilterBrowserRow* row) { m_model->SetContextRow(row); }

// The toolkit takes item ids below 0x8000 only: the commands get ids of
// their own in the menu.
int CFilterBrowserView::MenuItemId(UINT command) {
  // Ids follow the position in kMenuCommands: ID_FILTER_EDIT at index 2 becomes kMenuFirstId + 2,
  // and OnMenuCommand subtracts to get back. An unknown command gives wxID_NONE.
  for (size_t i = 0; i < std::size(kMenuCommands); ++i) {
    if (kMenuCommands[i] == command) return kMenuFirstId + static_cast<int>(i);
  }
  return wxID_NONE;
}

std::unique_ptr<wxMenu> CFilterBrowserView::MakeContextMenu() const {
  auto menu = std::make_unique<wxMenu>();
  menu->Append(MenuItemId(ID_FILTER_CREATE), "&Create...");
  menu->Append(MenuItemId(ID_FILTER_DELETE), "De&lete");
  menu->Append(MenuItemId(ID_FILTER_EDIT), "&Edit...");
  menu->AppendSeparator();
  menu->AppendCheckItem(MenuItemId(ID_FILTER_STOPFILTERING), "S&top Filtering");
  // Enablement depends on the context row, so SetContextRow has to come before this.
  for (UINT command : kMenuCommands) menu->Enable(MenuItemId(command), m_model->IsCommandEnabled(command) != FALSE);
  menu->Check(MenuItemId(ID_FILTER_STOPFILTERING), m_model->IsCommandChecked(ID_FILTER_STOPFILTERING) != FALSE);
  return menu;
}

void CFilterBrowserView::OnContextMenu(wxDataViewEvent& event) {
  // A right click on empty space gives a null row, and the menu then reflects no context.
  SetContextRow(RowOf(event.GetItem()));
  std::unique_ptr<wxMenu> menu = MakeContextMenu();
  // PopupMenu returns after the menu has closed, so the local menu lives long enough; its commands
  // reach OnMenuCommand through this window.
  PopupMenu(menu.get());
}

void CFilterBrowserView::OnMenuCommand(wxCommandEvent& event) {
  const int index = event.GetId() - kMenuFirstId;
  if (index < 0 || index >= static_cast<int>(std::size(kMenuCommands))) {
    event.Skip();
    return;
  }
  OnContextCommand(kMenuCommands[index]);
}

void CFilterBrowserView::OnContextCommand(UINT command) {
  if (!m_model->IsCommandEnabled(command)) return;
  // Read before ClearContext below empties the context.
  const LPARAM filter = reinterpret_cast<LPARAM>(m_model->ContextFilter());
  switch (command) {
    case ID_FILTER_CREATE:
      PostMessage(m_notify, WM_SV_NEWFILTER, m_model->ContextGame(), filter);
      break;
    case ID_FILTER_EDIT:
      PostMessage(m_notify, WM_SV_EDITFILTER, 0, filter);
      break;
    case ID_FILTER_DELETE:
      PostMessage(m_notify, WM_SV_DELETEFILTER, 0, filter);
      break;
    case ID_FILTER_STOPFILTERING:
      PostMessage(m_notify, WM_COMMAND, ID_FILTER_STOPFILTERING, 0);
      // Returns before ClearContext, so the context row stays set.
      return;
    default:
      return;
  }
  m_model->ClearContext();
}

void CFilterBrowserView::OnExpandedOrCollapsed(wxDataViewEvent& event) {
  CFilterBrowserRow* row = RowOf(event.GetItem());
  if (!row) return;
  const int expanded = event.GetEventType() == wxEVT_DATAVIEW_ITEM_EXPANDED ? 1 : 0;
  // With null settings the model still updates the row's flag but stores nothing, which is how
  // changes made by the program are kept out of the settings.
  m_model->SetExpanded(row, expanded, m_applyingStates ? nullptr : g_pSettingsFramework);
}

wxColour CFilterBrowserView::GetRowBackground() const { return m_control->GetBackgroundColour(); }

// The rows take the window colour, or the application's background when it
// is overridden; the frame is the face's shadow.
void CFilterBrowserView::ApplyColours() {
  const COLORREF custom = filterpane_BackgroundOverride();
  // An override of -1, which is 0xFFFFFFFF as a COLORREF, means none; real colours leave the top
  // byte 0.
  const COLORREF back = custom != static_cast<COLORREF>(-1) ? custom : GetSysColor(COLOR_WINDOW);
  m_control->SetBackgroundColour(wx_Colour(back));
  m_control->SetForegroundColour(wx_Colour(GetSysColor(COLOR_WINDOWTEXT)));
  SetBackgroundColour(wx_Colour(color_Average(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOW))));
  m_control->Refresh();
  Refresh();
}

// The flat one-pixel frame around the rows.
void CFilterBrowserView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetPen(wxPen(wx_Colour(GetSysColor(COLOR_BTNSHADOW))));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
}

void CFilterBrowserView::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  // Leaves one pixel on each side for the frame: a 200 by 300 client area gives a 198 by 298
  // control. Without the lower bound a pane under 2 pixels would yield a negative size.
  m_control->SetSize(1, 1, std::max(0, size.GetWidth() - 2), std::max(0, size.GetHeight() - 2));
  Refresh();
  event.Skip();
}
