/*
 * Shows one filter's properties in a property grid and writes the edited values back into that
 * filter. SetFilter rebuilds the grid from the filter; after that the grid items hold the edits,
 * and ApplyToFilter collects them through CurrentValues and hands them to the filter. Items are
 * looked up by FILTERPROP_ id in m_items, which is cleared and refilled together with the grid, so
 * an item pointer must not be kept across a SetFilter. The grid's change event and ChangeItem both
 * end in OnItemChanged, which sets the modified flag and ties the folder to the game.
 */
#include "filters/wx/filterproperties.h"

#include <wx/dirdlg.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/props.h>
#include <wx/textctrl.h>

#include "controls/gridtheme.h"
#include "core/fileutil.h"
#include "core/messages.h"
#include "core/neighbours/views.h"
#include "filters/filterpanehooks.h"
#include "filters/filterpropertiesmodel.h"
#include "filters/serverfilter.h"
#include "platform/paths.h"
#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

namespace {

// The version shows two decimals, as the files write it.
class CVersionItem : public wxFloatProperty {
 public:
  CVersionItem(const wxString& label, const wxString& name, double value) : wxFloatProperty(label, name, value) {}
  // Formats the display only: 1.5 shows as "1.50". CurrentValues reads the double itself, so
  // showing a value does not round it.
  wxString ValueToString(wxVariant& value, int) const override { return wxString::Format("%0.2f", value.GetDouble()); }
};

constexpr const char* kBrowseTitle = "Select the folder this filter will be installed in:";
// Until the editor gives a filter the grid shows only these.
constexpr const char* kPlaceholderDescription = "description";
constexpr double kPlaceholderVersion = 1.25;

struct ItemCaption {
  int id;
  const char* name;
  const char* help;
};

// Each item's name and the description the grid shows for it when selected.
const ItemCaption kCaptions[] = {
    {FILTERPROP_DESCRIPTION, "Name",
     "A descriptive name for your filter that will be seen when browsing filters (ie. \"Only show servers with a "
     "response time below 125ms\")."},
    {FILTERPROP_VERSION, "Version", "The version of your filter."},
    {FILTERPROP_GAME, "Game",
     "The game this filter is for.  Set this to \"Any Game\" if you do not wish it to be game-specific."},
    {FILTERPROP_COMMANDLINE, "Command-line",
     "Additional command-line arguments to include when connecting to a server identified by this filter (ie. "
     "\"+set fs_game cstrike\")."},
    {FILTERPROP_FOLDER, "Folder",
     "Where this filter will be stored when it is installed (ie. \"Call of Duty\\Game Types\" or \"Pings\"), leave "
     "blank to install into the root folder."},
    {FILTERPROP_BACKGROUND, "Background color",
     "Background color to use when displaying servers that match this filter."},
    {FILTERPROP_TEXTCOLOR, "Text color", "Text color to use when displaying servers that match this filter."},
    {FILTERPROP_AUTHOR, "Name", "Your full name."},
    {FILTERPROP_EMAIL, "E-mail", "An e-mail address that can be used to contact you."},
    {FILTERPROP_WEBSITE, "Website", "The URL of your website."},
    {FILTERPROP_COMMENTS, "Comments", "Some information about your filter and maybe even yourself."},
};

// An id without an entry gets the first one, so the returned reference is always valid.
const ItemCaption& CaptionOf(int id) {
  for (const ItemCaption& caption : kCaptions) {
    if (caption.id == id) return caption;
  }
  return kCaptions[0];
}

wxString Wx(const std::string& text) { return wx_FromBytes(text.c_str()); }

std::string Bytes(const wxString& text) { return wx_ToBytes(text); }

// Builds the grid's internal name from the id, e.g. "item" followed by the number. Labels cannot
// serve, because the description and the author are both labelled "Name".
wxString ItemName(int id) { return wxString::Format("item%d", id); }

}  // namespace

// The folder item: a read-only text whose button opens the folder dialog at
// the base folder joined with the value.
class CCustomItemFileBox : public wxEditorDialogProperty {
 public:
  CCustomItemFileBox(const wxString& label, const wxString& name, const wxString& value)
      : wxEditorDialogProperty(label, name) {
    SetValue(value);
    // The folder is chosen with the button only: the grid draws the text
    // and puts no text field in its place.
    ChangeFlag(wxPG_PROP_NOEDITOR, true);
  }
  // This editor class supplies the button; the flag set in the constructor takes away its text
  // field.
  const wxPGEditor* DoGetEditorClass() const override { return wxPGEditor_TextCtrlAndButton; }
  void SetBaseFolder(const std::string& base) { m_base = filterprops_TrimBase(base); }
  const std::string& GetBaseFolder() const { return m_base; }
  void SetOwner(CFilterPropertiesView* owner) { m_owner = owner; }
  wxString ValueToString(wxVariant& value, int) const override { return value.GetString(); }
  // Returning false tells the grid that nothing changed, so entering the same text again counts as
  // no edit.
  bool StringToValue(wxVariant& variant, const wxString& text, int) const override {
    if (variant.GetString() == text) return false;
    variant = text;
    return true;
  }

 protected:
  // Runs when the button is pressed. Returning true makes the grid take the new value and raise
  // its change event, which leads to OnChanged; on Cancel the value stays as it was.
  bool DisplayEditorDialog(wxPropertyGrid*, wxVariant& value) override {
    const std::string base = m_base + "\\";
    // The base folder is created before the dialog opens, so that there is a folder to start in.
    // It therefore exists afterwards even if the user cancels.
    util_CreateFolderPath(path_ToNative(base).c_str());
    // With the value "Pings" the dialog starts at the base, a backslash and "Pings"; with an empty
    // value it starts at the base itself.
    const std::string start = path_ToNative(base + Bytes(value.GetString()));
    wxDirDialog dialog(m_owner ? static_cast<wxWindow*>(m_owner) : nullptr, kBrowseTitle, Wx(start),
                       wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON);
    if (dialog.ShowModal() != wxID_OK) return false;
    value = Wx(filterprops_BrowseResult(m_base, Bytes(dialog.GetPath())));
    return true;
  }

 private:
  std::string m_base;
  // Not owned; the dialog's parent window. When null the dialog opens without a parent.
  CFilterPropertiesView* m_owner = nullptr;
};

CFilterPropertiesView::CFilterPropertiesView(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxCLIP_CHILDREN,
               "FilterProperties") {
  AttachWindow(this);
  auto* manager = new wxPropertyGridManager(this, FILTER_PROPERTIES_GRID_ID, wxDefaultPosition, GetClientSize(),
                                            wxPG_DESCRIPTION | wxPG_SPLITTER_AUTO_CENTER);
  manager->SetDescBoxHeight(64);
  manager->AddPage();
  manager->SelectPage(0);
  m_manager = manager;
  m_grid = manager->GetGrid();
  // The theme works on the inner grid, so it can only be made once the manager has supplied one.
  m_theme = std::make_unique<XTPPropertyGridPaintThemes::CXTPPropertyGridWindowsTheme>(m_grid);
  m_created = TRUE;
  m_grid->Bind(wxEVT_PG_CHANGED, &CFilterPropertiesView::OnChanged, this);
  Bind(wxEVT_SIZE, &CFilterPropertiesView::OnSize, this);
  Bind(wxEVT_SET_FOCUS, &CFilterPropertiesView::OnSetFocus, this);
  // The listener captures this, so the destructor has to remove it.
  m_colourListener = syscolor_AddListener([this] { ApplyTheme(); });
  // Needs the grid and the theme made above. No filter is set yet, so this shows the two
  // placeholder items.
  BuildItems();
}

// Without this, a later system colour change would call ApplyTheme on a destroyed view.
CFilterPropertiesView::~CFilterPropertiesView() { syscolor_RemoveListener(m_colourListener); }

LRESULT CFilterPropertiesView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOLORCHANGE: ApplyTheme(); return 0;
    case WM_SV_TABACTIVATE:
      if (m_grid) m_grid->SetFocus();
      return 0;
    default: return CWndBase::WindowProc(message, wParam, lParam);
  }
}

// The toolkit's second grid look (its Office 2007 theme, chosen with frame
// theme 3) does not exist here: every theme takes the program's grid theme.
void CFilterPropertiesView::ApplyTheme() {
  if (!m_theme) return;
  m_theme->Install();
  m_grid->Refresh();
}

// Keeps the pointer and not a copy, so the filter must stay alive until another SetFilter replaces
// it. Null brings back the placeholders. Edits in the grid that were not applied are lost.
void CFilterPropertiesView::SetFilter(CServerFilter* filter) {
  m_filter = filter;
  BuildItems();
  // Cleared after the rebuild, so the freshly loaded values count as unmodified.
  m_modified = FALSE;
}

// The grid takes ownership of the property and m_items only borrows it. Append puts the item under
// the category added last, so the order of calls in the builders decides the grouping.
wxPGProperty* CFilterPropertiesView::AddItem(int id, wxPGProperty* property) {
  const ItemCaption& caption = CaptionOf(id);
  property->SetHelpString(caption.help);
  m_grid->Append(property);
  m_items[id] = property;
  return property;
}

void CFilterPropertiesView::BuildItems() {
  // Clear deletes the properties, so the map and m_folderItem, which point at them, must be reset
  // before anything looks an item up.
  m_grid->Clear();
  m_items.clear();
  m_folderItem = nullptr;
  // m_filter may be null here; the description and version below then come from the placeholders
  // and not from these values.
  const CFilterPropertyValues values =
      filterprops_ValuesOf(m_filter, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
  m_grid->Append(new wxPropertyCategory("Filter"));
  AddItem(FILTERPROP_DESCRIPTION, new wxStringProperty("Name", ItemName(FILTERPROP_DESCRIPTION),
                                                       m_filter ? Wx(values.description) : wxString(kPlaceholderDescription)));
  AddItem(FILTERPROP_VERSION,
          new CVersionItem("Version", ItemName(FILTERPROP_VERSION), m_filter ? values.version : kPlaceholderVersion));
  if (m_filter) BuildFilterItems(values);
  ApplyTheme();
}

void CFilterPropertiesView::BuildFilterItems(const CFilterPropertyValues& values) {
  m_grid->Append(new wxPropertyCategory("Game"));
  wxPGChoices games;
  // Each choice carries the game code as its value, so GetGame reads back the code and not the
  // position in the list.
  for (const auto& [name, game] : filterprops_GameChoices()) games.Add(Wx(name), static_cast<int>(game));
  auto* game = new wxEnumProperty("Game", ItemName(FILTERPROP_GAME), games, static_cast<int>(values.game));
  AddItem(FILTERPROP_GAME, game);
  AddItem(FILTERPROP_COMMANDLINE,
          new wxStringProperty("Command-line", ItemName(FILTERPROP_COMMANDLINE), Wx(values.commandLine)));

  m_grid->Append(new wxPropertyCategory("File"));
  m_folderItem = new CCustomItemFileBox("Folder", ItemName(FILTERPROP_FOLDER), Wx(values.folder));
  m_folderItem->SetOwner(this);
  AddItem(FILTERPROP_FOLDER, m_folderItem);
  // Must follow the assignment of m_folderItem, since SetFolderBase does nothing without it.
  SetFolderBase(values.game);

  m_grid->Append(new wxPropertyCategory("Appearance"));
  AddItem(FILTERPROP_BACKGROUND, new wxColourProperty("Background color", ItemName(FILTERPROP_BACKGROUND),
                                                      wx_Colour(values.background)));
  AddItem(FILTERPROP_TEXTCOLOR,
          new wxColourProperty("Text color", ItemName(FILTERPROP_TEXTCOLOR), wx_Colour(values.text)));

  m_grid->Append(new wxPropertyCategory("Author"));
  AddItem(FILTERPROP_AUTHOR, new wxStringProperty("Name", ItemName(FILTERPROP_AUTHOR), Wx(values.author)));
  AddItem(FILTERPROP_EMAIL, new wxStringProperty("E-mail", ItemName(FILTERPROP_EMAIL), Wx(values.email)));
  AddItem(FILTERPROP_WEBSITE, new wxStringProperty("Website", ItemName(FILTERPROP_WEBSITE), Wx(values.website)));
  AddItem(FILTERPROP_COMMENTS,
          new wxLongStringProperty("Comments", ItemName(FILTERPROP_COMMENTS), Wx(values.comments)));
}

void CFilterPropertiesView::SetFolderBase(DWORD game) {
  if (!m_folderItem) return;
  m_folderItem->SetBaseFolder(filterprops_BaseFolder(filterpane_InstallFolder(), game));
}

std::string CFilterPropertiesView::GetBaseFolder() const {
  return m_folderItem ? m_folderItem->GetBaseFolder() : std::string();
}

// Null for an id that is not in the grid, which without a filter means every id but the
// description and the version.
wxPGProperty* CFilterPropertiesView::FindItem(int id) const {
  auto it = m_items.find(id);
  return it == m_items.end() ? nullptr : it->second;
}

std::string CFilterPropertiesView::ItemText(int id) const {
  wxPGProperty* item = FindItem(id);
  return item ? Bytes(item->GetValueAsString()) : std::string();
}

// The fallback is returned both when the item is missing and when its value is not a valid colour.
COLORREF CFilterPropertiesView::ItemColour(int id, COLORREF fallback) const {
  wxPGProperty* item = FindItem(id);
  if (!item) return fallback;
  wxColour colour;
  colour << item->GetValue();
  return colour.IsOk() ? wx_ColorRef(colour) : fallback;
}

// Starts from the filter's own values and overlays the grid's. A missing version or colour item
// keeps the starting value, but a missing text item gives an empty string and a missing game gives
// 0.
CFilterPropertyValues CFilterPropertiesView::CurrentValues() const {
  CFilterPropertyValues values = filterprops_ValuesOf(m_filter, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
  values.description = ItemText(FILTERPROP_DESCRIPTION);
  if (wxPGProperty* version = FindItem(FILTERPROP_VERSION)) values.version = version->GetValue().GetDouble();
  values.game = static_cast<DWORD>(GetGame());
  values.commandLine = ItemText(FILTERPROP_COMMANDLINE);
  values.folder = ItemText(FILTERPROP_FOLDER);
  values.background = ItemColour(FILTERPROP_BACKGROUND, values.background);
  values.text = ItemColour(FILTERPROP_TEXTCOLOR, values.text);
  values.author = ItemText(FILTERPROP_AUTHOR);
  values.email = ItemText(FILTERPROP_EMAIL);
  values.website = ItemText(FILTERPROP_WEBSITE);
  values.comments = ItemText(FILTERPROP_COMMENTS);
  return values;
}

void CFilterPropertiesView::ApplyToFilter() {
  if (!m_filter) return;
  m_modified = FALSE;
  // Text still being typed lives in the editor control until it is committed; without this
  // CurrentValues would read the value from before the edit. Committing a new game also empties
  // the folder before it is read.
  m_grid->CommitChangesFromEditor();
  filterprops_Apply(m_filter, CurrentValues(), GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
  // Posted, not sent, so the list redraws later from its own message handling; skipped when there
  // is no list.
  if (CContentsView* list = g_pContentsView.load()) PostMessage(list->GetHwnd(), WM_SV_REDRAWLIST, 0, 0);
}

int CFilterPropertiesView::GetGame() const {
  wxPGProperty* game = FindItem(FILTERPROP_GAME);
  return game ? game->GetValue().GetLong() : 0;
}

void CFilterPropertiesView::GetFolder(std::string& folder) const {
  folder = filterprops_CleanFolder(ItemText(FILTERPROP_FOLDER));
}

// Copies the filter's directory back into the grid, for when it was changed outside the grid.
// Other ids are ignored, and the modified flag stays as it is because SetPropertyValue raises no
// change event.
void CFilterPropertiesView::RefreshFolder(int itemId) {
  if (itemId != FILTERPROP_FOLDER || !m_filter || !m_folderItem) return;
  m_grid->SetPropertyValue(m_folderItem, Wx(m_filter->directory));
}

void CFilterPropertiesView::ChangeItem(int id, const wxVariant& value) {
  wxPGProperty* item = FindItem(id);
  if (!item) return;
  m_grid->SetPropertyValue(item, value);
  // Setting a value from code raises no change event, so the handler is called directly to give
  // the same result as a user's edit.
  OnItemChanged(item);
}

// Takes a chosen path through the same conversion as the folder dialog, without showing the
// dialog.
void CFilterPropertiesView::TakeBrowseResult(const std::string& chosenPath) {
  if (!m_folderItem) return;
  ChangeItem(FILTERPROP_FOLDER, Wx(filterprops_BrowseResult(m_folderItem->GetBaseFolder(), chosenPath)));
  m_grid->Refresh();
}

void CFilterPropertiesView::OnChanged(wxPropertyGridEvent& event) { OnItemChanged(event.GetProperty()); }

// A new game moves the folder's base and empties it.
void CFilterPropertiesView::OnItemChanged(wxPGProperty* item) {
  m_modified = TRUE;
  if (!item || item != FindItem(FILTERPROP_GAME)) return;
  // GetGame already returns the new game here. The old folder text was relative to the previous
  // base, so "Pings" chosen under one game is not carried over to the next.
  SetFolderBase(static_cast<DWORD>(GetGame()));
  if (m_folderItem) m_grid->SetPropertyValue(m_folderItem, wxString());
}

void CFilterPropertiesView::OnSize(wxSizeEvent& event) {
  if (m_manager) m_manager->SetSize(GetClientSize());
  event.Skip();
}

// Passes the focus on to the grid, so that keys reach the items and not this container window.
void CFilterPropertiesView::OnSetFocus(wxFocusEvent&) {
  if (m_grid) m_grid->SetFocus();
}
