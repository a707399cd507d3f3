/*
 * Shows a dialog in which conditions on player counts, free slots and map names become a watch for
 * each server handed in. Servers, images, theme and icon are set first; CreateAndShow then makes
 * the window, and OnInitDialog builds the controls and the grid from them. Every grid change
 * passes through OnItemChanged, which keeps the map list m_maps in step with the rows and enables
 * the Watch button only while the conditions allow a watch. The Watch command turns the same
 * values into one request, applies it to all servers and ends the dialog.
 */
#include "filters/wx/watchserver.h"

#include <string>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/props.h>
#include <wx/stattext.h>

#include "controls/gridtheme.h"
#include "core/language.h"
#include "core/messages.h"
#include "core/settings.h"
#include "filters/serverwatch.h"
#include "platform/wx/wxstring.h"

namespace {

// The template's size and the grid's place, in dialog units.
constexpr int kWidthDu = 298;
constexpr int kHeightDu = 206;
// In pixels, unlike the two sizes above.
constexpr int kHelpPanelHeight = 64;
// Indexes into m_images. The result of watchdlg_ValueImage indexes the same array, so these
// numbers must agree with what that function returns.
constexpr int kChosenImage = 0;
constexpr int kDisabledImage = 1;
constexpr int kDeleteImage = 2;

// String ids of the dialog's texts (each holds a language key).
enum : unsigned {
  kWindowText = 302,
  kPlayersCategory = 303,
  kMinPlayersItem = 304,
  kPlayersBelowItem = 305,
  kFreeSlotsItem = 346,
  kMapsCategory = 306,
  kMapChangeItem = 347,
  kMapNameItem = 307,
  kActionLabel = 308,
  kWatchButton = 309,
  kCancelButton = 310,
  kConnectEntry = 311,
  kAlertEntry = 312,
};

struct CTexts {
  wxString title;
  wxString description;
};

CTexts TextsById(unsigned id) {
  std::string title;
  std::string description;
  lang_GetTitleById(id, &title, &description);
  return {wx_FromBytes(title), wx_FromBytes(description)};
}

wxString TitleOfKey(const std::string& key) {
  std::string title;
  lang_GetTitleAndDescription(key.c_str(), &title, nullptr);
  return wx_FromBytes(title);
}

std::string MapItemName(int id) { return "map" + std::to_string(id); }

// Gets the id back from the item's name: "map12" gives 12. A name without the prefix, such as
// "item3" of a choice item, or without a number after it gives 0.
int MapItemId(const wxPGProperty* property) {
  const wxString name = property->GetName();
  long id = 0;
  if (!name.StartsWith("map") || !name.Mid(3).ToLong(&id)) return 0;
  return static_cast<int>(id);
}

// The delete button of a filled map item: the grid's text-and-button editor
// with the dialog's image on the button instead of the three dots.
class CMapDeleteEditor : public wxPGTextCtrlAndButtonEditor {
 public:
  wxString GetName() const override { return "SvWatchMapDelete"; }
  wxPGWindowList CreateControls(wxPropertyGrid* grid, wxPGProperty* property, const wxPoint& pos,
                                const wxSize& size) const override {
    wxPGWindowList controls = wxPGTextCtrlAndButtonEditor::CreateControls(grid, property, pos, size);
    wxWindow* native = controls.GetSecondary();
    // Without a delete image the grid's own button stays.
    if (!native || !s_image.IsOk()) return controls;
    // A text button cannot take an image afterwards on every toolkit; a
    // button made with the image takes its place and reports the same way.
    auto* button = new wxBitmapButton(native->GetParent(), native->GetId(), s_image, native->GetPosition(),
                                      native->GetSize());
    // Destroyed only now, because the new button takes its parent, id, position and size from it.
    // The equal id lets the grid treat a click as coming from its own editor button.
    native->Destroy();
    controls.SetSecondary(button);
    return controls;
  }
  static wxBitmap s_image;  // window thread only
};
wxBitmap CMapDeleteEditor::s_image;

// Registers the editor at the first call and returns the same one afterwards, however many dialogs
// are opened. The grid library owns the registered object.
wxPGEditor* DeleteEditor() {
  static wxPGEditor* editor = wxPropertyGrid::RegisterEditorClass(new CMapDeleteEditor, true);
  return editor;
}

// A map-name item: its button asks the dialog to remove it, after the grid
// has finished with the event.
class CMapNameProperty : public wxStringProperty {
 public:
  CMapNameProperty(const wxString& label, const wxString& name, CWatchServer* dialog)
      : wxStringProperty(label, name), m_dialog(dialog) {}
  bool OnEvent(wxPropertyGrid* grid, wxWindow* primary, wxEvent& event) override {
    if (event.GetEventType() == wxEVT_BUTTON) {
      // The id is read now and captured by value. Removing the item deletes this property, which
      // must not happen while its own event handler is still running.
      const int id = MapItemId(this);
      CWatchServer* dialog = m_dialog;
      dialog->CallAfter([dialog, id] { dialog->RemoveMapItem(id); });
      return false;
    }
    return wxStringProperty::OnEvent(grid, primary, event);
  }

 private:
  CWatchServer* m_dialog;
};

}  // namespace

CWatchServer::CWatchServer(HWND owner) : CFlatDialog(owner) {
  SetMinimizeButton(FALSE);
  SetDialogKind(DIALOG_KIND_WATCH_SERVER);
}

// Defined here because the unique_ptr member needs the complete grid theme type to delete it, and
// the header only declares that type.
CWatchServer::~CWatchServer() = default;

// Null is skipped, a repeated server is not. The records are not owned: they have to stay valid
// until the watches are added.
void CWatchServer::AddServer(CServerRecord* server) {
  if (server) m_servers.push_back(server);
}

// Needed before CreateAndShow, since the choices and the delete editor take their images while the
// grid is built.
void CWatchServer::SetImages(const wxBitmap& chosen, const wxBitmap& disabled, const wxBitmap& remove) {
  m_images[kChosenImage] = chosen;
  m_images[kDisabledImage] = disabled;
  m_images[kDeleteImage] = remove;
}

bool CWatchServer::CreateAndShow(wxWindow* parent) {
  // The dialog units of the parent: this window has no font before it exists.
  const wxSize size = parent ? parent->ConvertDialogToPixels(wxSize(kWidthDu, kHeightDu)) : wxSize(447, 335);
  // Without a parent the size is 298 x 206 dialog units at a base unit of 6 x 13 pixels: 298 * 6 /
  // 4 = 447 and 206 * 13 / 8 = 334.75, rounded to 335.
  if (!Create(parent, wxID_ANY, TextsById(kWindowText).title, size)) return false;
  Show();
  Raise();
  return true;
}

BOOL CWatchServer::OnInitDialog() {
  CFlatDialog::OnInitDialog();
  const CTexts window = TextsById(kWindowText);
  SetCaptionText(wx_ToBytes(window.title).c_str(), nullptr);
  if (m_captionIcon) {
    SetCaptionIcon(m_captionIcon, 32, 32, 0);
    // Cleared once handed over, so that the same icon is not passed on twice.
    m_captionIcon = nullptr;
  }
  const auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
  const auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
  new wxStaticText(this, IDC_DESCRIPTION, window.description, at(7, 21), size(284, 19));
  BuildGrid(wxRect(at(7, 41), size(284, 118)));
  new wxStaticText(this, IDC_ACTION_LABEL, TextsById(kActionLabel).title, at(7, 166), size(90, 9));
  const wxString actions[] = {TextsById(kConnectEntry).title, TextsById(kAlertEntry).title};
  // The template's 60 units of height are the drop-down's; here the box
  // keeps the toolkit's own height.
  m_action = new wxComboBox(this, IDC_ACTION, wxString(), at(100, 164), wxSize(size(191, 12).x, -1), 2, actions,
                            wxCB_READONLY);
  int action = 0;
  if (CSettingsFramework* settings = g_pSettingsFramework) action = settings->GetInt(WATCHDLG_SETTINGS_GROUP, "Action", 0, 1);
  // Any value but 1 selects the first entry, so the combo box always starts with a selection.
  m_action->SetSelection(action == 1 ? 1 : 0);
  m_watch = new wxButton(this, IDC_WATCH, TextsById(kWatchButton).title, at(185, 186), size(50, 14));
  new wxButton(this, IDC_CANCEL, TextsById(kCancelButton).title, at(241, 186), size(50, 14));
  // Stays disabled until a change in the grid or a settings message runs UpdateWatchButton.
  m_watch->Disable();
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    ApplyTheme();
    event.Skip();
  });
  return TRUE;
}

void CWatchServer::BuildGrid(const wxRect& rect) {
  m_grid = new wxPropertyGridManager(this, IDC_GRID, rect.GetPosition(), rect.GetSize(),
                                     wxPG_DESCRIPTION | wxPG_BOLD_MODIFIED | wxTAB_TRAVERSAL);
  m_grid->SetDescBoxHeight(kHelpPanelHeight);
  // Must be set before a map item gets the delete editor, which reads the shared image each time
  // it creates its controls.
  CMapDeleteEditor::s_image = m_images[kDeleteImage];
  DeleteEditor();
  auto* players = new wxPropertyCategory(TextsById(kPlayersCategory).title);
  m_grid->Append(players);
  // The slots follow the order ReadValues hands out: minimum players, players below, free slots,
  // map change. GetItem finds an item at its number less one, so item 3 is in slot 2.
  m_items[0] = AppendChoiceItem(players, WATCH_ITEM_MIN_PLAYERS, kMinPlayersItem);
  m_items[1] = AppendChoiceItem(players, WATCH_ITEM_PLAYERS_BELOW, kPlayersBelowItem);
  m_items[2] = AppendChoiceItem(players, WATCH_ITEM_MIN_FREE_SLOTS, kFreeSlotsItem);
  m_mapsCategory = new wxPropertyCategory(TextsById(kMapsCategory).title);
  m_grid->Append(m_mapsCategory);
  m_items[3] = AppendChoiceItem(m_mapsCategory, WATCH_ITEM_MAP_CHANGE, kMapChangeItem);
  const CTexts map = TextsById(kMapNameItem);
  m_mapCaption = map.title;
  m_mapHelp = map.description;
  AppendMapItem(WATCH_MAP_ITEM_FIRST_ID);
  // The grid sends its events through the manager.
  m_grid->Bind(wxEVT_PG_CHANGED, &CWatchServer::OnGridChanged, this);
  ApplyTheme();
}

wxPGProperty* CWatchServer::AppendChoiceItem(wxPGProperty* category, int item, unsigned stringId) {
  wxPGChoices choices;
  // Both outputs are null: only the return value matters, which tells whether the language has the
  // key.
  const auto hasKey = [](const std::string& key) { return lang_GetTitleAndDescription(key.c_str(), nullptr, nullptr); };
  for (const CWatchChoice& choice : watchdlg_Choices(item, hasKey)) {
    // A choice without a key shows its number, so a keyless value 8 reads "8".
    const wxString label = choice.key.empty() ? wxString::Format("%d", choice.value) : TitleOfKey(choice.key);
    choices.Add(label, m_images[watchdlg_ValueImage(choice.value)], choice.value);
  }
  const CTexts texts = TextsById(stringId);
  auto* property = new wxEnumProperty(texts.title, wxString::Format("item%d", item), choices, WATCH_CHOICE_DISABLED);
  m_grid->AppendIn(category, property);
  property->SetHelpString(texts.description);
  // Set by hand for the starting value, since OnItemChanged updates the image only after a change.
  property->SetValueImage(m_images[kDisabledImage]);
  return property;
}

wxPGProperty* CWatchServer::AppendMapItem(int id) {
  auto* property = new CMapNameProperty(m_mapCaption, MapItemName(id), this);
  m_grid->AppendIn(m_mapsCategory, property);
  property->SetHelpString(m_mapHelp);
  return property;
}

// Runs when the grid is built and at each change of the system colours. Theme 3 drops the theme
// object and restores the grid's colours; otherwise the object is made and installed once and
// later only refreshed.
void CWatchServer::ApplyTheme() {
  wxPropertyGrid* grid = GetGrid();
  if (!grid) return;
  if (m_theme == 3) {
    m_gridTheme.reset();
    grid->ResetColours();
    return;
  }
  if (!m_gridTheme) {
    m_gridTheme = std::make_unique<XTPPropertyGridPaintThemes::CXTPPropertyGridWindowsTheme>(grid);
    m_gridTheme->Install();
  } else {
    m_gridTheme->RefreshMetrics();
  }
}

wxPropertyGrid* CWatchServer::GetGrid() const { return m_grid ? m_grid->GetGrid() : nullptr; }

wxPGProperty* CWatchServer::GetItem(int item) const {
  return item >= 1 && item <= 4 ? m_items[item - 1] : nullptr;
}

// Null as well before the grid is built.
wxPGProperty* CWatchServer::GetMapItem(int id) const {
  if (!m_mapsCategory) return nullptr;
  for (unsigned i = 0; i < m_mapsCategory->GetChildCount(); ++i)
    if (MapItemId(m_mapsCategory->Item(i)) == id) return m_mapsCategory->Item(i);
  return nullptr;
}

void CWatchServer::OnGridChanged(wxPropertyGridEvent& event) {
  OnItemChanged(event.GetProperty());
  event.Skip();
}

void CWatchServer::OnItemChanged(wxPGProperty* property) {
  if (!property) return;
  const int id = MapItemId(property);
  if (id >= WATCH_MAP_ITEM_FIRST_ID) {
    const int moved = m_maps.SetText(id, wx_ToBytes(property->GetValueAsString()));
    // With 0 the row keeps its name and no empty row is added.
    if (moved) {
      // The filled item takes the next id and its delete button; a new
      // empty item follows at the end and takes the selection.
      GetGrid()->SetPropertyName(property, MapItemName(moved));
      GetGrid()->SetPropertyEditor(property, DeleteEditor());
      wxPGProperty* empty = AppendMapItem(WATCH_MAP_ITEM_FIRST_ID);
      // Selecting waits until the grid has finished the change event that led here.
      CallAfter([this, empty] {
        if (GetGrid()) GetGrid()->SelectProperty(empty, false);
      });
    }
  } else {
    property->SetValueImage(m_images[watchdlg_ValueImage(static_cast<int>(property->GetValue().GetLong()))]);
    GetGrid()->RefreshProperty(property);
  }
  UpdateWatchButton();
}

// The row is looked up first, so a second queued request for a removed id ends here. The row is
// deleted only when m_maps gave up the id too, which keeps the two in step.
void CWatchServer::RemoveMapItem(int id) {
  wxPGProperty* property = GetMapItem(id);
  if (!property || !m_maps.Remove(id)) return;
  m_grid->DeleteProperty(property);
  UpdateWatchButton();
}

void CWatchServer::ReadValues(int values[4]) const {
  for (int i = 0; i < 4; ++i)
    values[i] = m_items[i] ? static_cast<int>(m_items[i]->GetValue().GetLong()) : WATCH_CHOICE_DISABLED;
}

void CWatchServer::UpdateWatchButton() {
  // The button is made after the grid, so it may not exist yet.
  if (!m_watch) return;
  int values[4];
  ReadValues(values);
  m_watch->Enable(watchdlg_CanWatch(values, m_maps) != 0);
}

void CWatchServer::OnWatch() {
  int values[4];
  ReadValues(values);
  const CWatchRequest request = watchdlg_BuildRequest(values, m_maps, m_action ? m_action->GetSelection() : 0);
  // Saves the action from the finished request; the next dialog starts with it.
  if (CSettingsFramework* settings = g_pSettingsFramework) settings->SetInt(WATCHDLG_SETTINGS_GROUP, "Action", request.action);
  for (CServerRecord* server : m_servers)
    watch_AddServer(server, WATCH_STATE_WATCHED, request.action, request.flags, request.minPlayers, &request.mapNames,
                    request.playersBelow, request.minFreeSlots);
}

BOOL CWatchServer::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_WATCH:
      // A Watch command while the button is disabled is swallowed and leaves the dialog open, so
      // no watch is added without a valid condition.
      if (!m_watch || !m_watch->IsEnabled()) return TRUE;
      // The watches are added before the dialog ends, because the owner destroys it once it
      // reports that it is done.
      OnWatch();
      AcceptDialog();
      return TRUE;
    case IDC_CANCEL:
      CloseDialog();
      return TRUE;
    default:
      return CFlatDialog::OnCommand(wParam, lParam);
  }
}

// A settings change can alter whether the chosen conditions allow a watch, so only the button is
// evaluated again; the grid's values stay.
LRESULT CWatchServer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SV_SETTINGSCHANGED) {
    UpdateWatchButton();
    return 0;
  }
  return CFlatDialog::WindowProc(message, wParam, lParam);
}
