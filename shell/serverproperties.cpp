/*
 * Shows one server record in a property grid and hands finished edits to the props_ functions of
 * the model. SetServer stores the record and rebuilds the grid; BuildItems turns the model's items
 * into grid properties and remembers each property and its shown text by item id. When the grid
 * reports a change, OnChanged finds the id and EndEdit passes old and new text to the model, which
 * calls back through CPropertiesHost for name lookup, error boxes, re-keying and new queries. The
 * two maps must match the grid's contents, so they are refilled together with it.
 */
#include "shell/serverproperties.h"

#include <algorithm>

#include <wx/propgrid/advprops.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>

#include "controls/gridtheme.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/regions.h"
#include "platform/msgbox.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"
#include "query/netsocket.h"
#include "query/scheduler.h"
#include "shell/commandservice.h"
#include "shell/netstartup.h"

namespace {

// The pane's ways into the rest of the program.
class CPropertiesHost : public IServerPropertiesHost {
 public:
  explicit CPropertiesHost(HWND owner) : m_owner(owner) {}
  int Resolve(const char* host, std::string* address) override {
    // Room for 24 characters and the terminator; a dotted IPv4 text needs at most 15. The caller's
    // string is written only after a successful lookup.
    char buffer[25] = {};
    if (!net_sp_ResolveHost(host, buffer, sizeof buffer)) return 0;
    *address = buffer;
    return 1;
  }
  void ShowError(const char* text) override {
    app_MessageBox(m_owner, text, APP_PRODUCT_NAME, MB_OK | MB_ICONERROR);
  }
  void RekeyWindow(const char* oldKey, const char* newKey) override {
    // The global is loaded once, so the null test and the call use the same pointer; without a
    // main frame there is nothing to re-key.
    if (CMainFrame* frame = g_pMainFrame.load()) frame->RekeyServerWindow(oldKey, newKey);
  }
  void Requery(CServerRecord* server) override {
    if (CRefreshSchedulerList* schedulers = g_pRefreshSchedulers.load()) schedulers->AddServer(server, 1);
  }

 private:
  HWND m_owner;
};

wxString Wx(const std::string& text) { return wx_FromBytes(text.c_str()); }

std::string Bytes(const wxString& text) { return wx_ToBytes(text); }

}  // namespace

CServerPropertiesView::CServerPropertiesView(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN, "ServerProperties") {
  AttachWindow(this);
  // The host keeps this window's handle as the owner of its message boxes, so it is made after the
  // attach.
  m_host = std::make_unique<CPropertiesHost>(GetSafeHwnd());
  m_grid = new wxPropertyGridManager(this, SERVER_PROPERTIES_GRID_ID, wxDefaultPosition, GetClientSize(),
                                     wxPG_TOOLBAR | wxPG_DESCRIPTION | wxPG_BOLD_MODIFIED | wxPG_SPLITTER_AUTO_CENTER);
  m_grid->SetDescBoxHeight(64);
  m_grid->AddPage();
  m_grid->SelectPage(0);
  m_theme = std::make_unique<XTPPropertyGridPaintThemes::CXTPPropertyGridWindowsTheme>(m_grid->GetGrid());
  m_grid->Bind(wxEVT_PG_CHANGED, &CServerPropertiesView::OnChanged, this);
  Bind(wxEVT_SIZE, &CServerPropertiesView::OnSize, this);
}

// Defined here because the header only forward-declares the theme class, and unique_ptr needs the
// complete type to delete it. The grid is a child window that wxWidgets destroys in the base
// class, after the theme is gone.
CServerPropertiesView::~CServerPropertiesView() = default;

// A null server is allowed and leaves the grid empty.
void CServerPropertiesView::SetServer(CServerRecord* server) {
  m_server = server;
  BuildItems();
}

wxPGProperty* CServerPropertiesView::MakeProperty(const CServerPropertyItem& item) {
  const wxString caption = Wx(item.caption);
  const wxString name = wxString::Format("item%d", item.id);
  switch (item.kind) {
    case PROP_KIND_BOOL: return new wxBoolProperty(caption, name, item.value != 0);
    case PROP_KIND_CHOICE: {
      wxPGChoices choices;
      std::vector<CRegionChoice> regions = props_LocationChoices(g_pRegionFramework.load());
      // The choices arrive in id order; the stable sort puts them in byte order of their names and
      // keeps id order among equal names.
      std::stable_sort(regions.begin(), regions.end(),
                       [](const CRegionChoice& a, const CRegionChoice& b) { return a.name < b.name; });
      for (const CRegionChoice& region : regions) {
        CRegionFramework* model = g_pRegionFramework.load();
        HICON icon = model ? static_cast<HICON>(model->GetRegionIcon(region.id)) : nullptr;
        wxBitmap flag = icon ? wx_IconBitmap(icon) : wxBitmap();
        if (flag.IsOk()) choices.Add(Wx(region.name), flag, region.id);
        else choices.Add(Wx(region.name), region.id);
      }
      auto* property = new wxEnumProperty(caption, name, choices, 0);
      // The selection is a position in the sorted list, not a region id: if id 7 was sorted to the
      // third place, Index(7) gives 2. Id 0 and ids without an entry are shown as unspecified.
      if (item.value > 0 && choices.Index(item.value) != wxNOT_FOUND) property->SetChoiceSelection(choices.Index(item.value));
      else property->SetValueToUnspecified();
      return property;
    }
    default: {
      return new wxStringProperty(caption, name, Wx(item.text));
    }
  }
}

void CServerPropertiesView::BuildItems() {
  if (!m_grid) return;
  // Clearing the grid deletes its properties, so the pointers in m_items are dropped at once,
  // before any early return.
  m_grid->GetGrid()->Clear();
  m_items.clear();
  m_shownText.clear();
  if (!m_server) return;
  std::string category;
  for (const CServerPropertyItem& item : props_BuildItems(m_server)) {
    // A heading is added only when the category changes from one item to the next, so items of one
    // category must come in a row.
    if (category != item.category) {
      category = item.category;
      m_grid->Append(new wxPropertyCategory(Wx(category)));
    }
    // The grid takes ownership of the new property; m_items only borrows the pointer until the
    // next rebuild.
    wxPGProperty* property = m_grid->Append(MakeProperty(item));
    property->SetHelpString(Wx(item.description));
    if (!item.editable) m_grid->SetPropertyReadOnly(property, true);
    // GTK picks the masking character; the property must be in the grid.
    if (item.kind == PROP_KIND_PASSWORD && g_passwordMask.load() != 0)
      m_grid->SetPropertyAttribute(property, wxPG_STRING_PASSWORD, true);
    m_items[item.id] = property;
    m_shownText[item.id] = item.text;
  }
  m_grid->ExpandAll();
  ApplyTheme();
}

void CServerPropertiesView::ApplyTheme() {
  if (m_theme) m_theme->Install();
}

wxPGProperty* CServerPropertiesView::FindItem(int id) const {
  auto it = m_items.find(id);
  return it == m_items.end() ? nullptr : it->second;
}

std::string CServerPropertiesView::ItemText(int id) const {
  wxPGProperty* property = FindItem(id);
  return property ? Bytes(property->GetValueAsString()) : std::string();
}

CShownPasswords CServerPropertiesView::ShownPasswords() const {
  CShownPasswords shown;
  shown.connect = ItemText(PROP_CONNECT_PASSWORD);
  shown.admin = ItemText(PROP_ADMIN_PASSWORD);
  wxPGProperty* prompt = FindItem(PROP_PROMPT_PASSWORD);
  shown.prompt = prompt && prompt->GetValue().GetBool() ? 1 : 0;
  return shown;
}

void CServerPropertiesView::EndEdit(int id, const std::string& newText) {
  if (!m_server) return;
  wxPGProperty* property = FindItem(id);
  if (!property) return;
  if (id == PROP_LOCATION) {
    // The region comes from the property's value, which holds the region id, and not from newText,
    // which is only the caption. An unspecified choice has a null value and becomes 0.
    props_ApplyRegion(m_server, property->GetValue().IsNull() ? 0 : static_cast<int>(property->GetValue().GetLong()));
    return;
  }
  // The old text is copied before the map entry is overwritten. After a refused change from 26000
  // to 26001, the next edit is therefore compared with 26001.
  const std::string before = m_shownText[id];
  m_shownText[id] = newText;  // the grid keeps what was typed, applied or not
  props_ApplyEdit(m_host.get(), m_server, id, before, newText, ShownPasswords());
}

void CServerPropertiesView::OnChanged(wxPropertyGridEvent& event) {
  wxPGProperty* property = event.GetProperty();
  // The event carries only the property, so the id is found by comparing pointers. A property that
  // is not in the map is ignored.
  for (const auto& [id, item] : m_items) {
    if (item != property) continue;
    EndEdit(id, Bytes(property->GetValueAsString()));
    return;
  }
}

void CServerPropertiesView::OnSize(wxSizeEvent& event) {
  if (m_grid) m_grid->SetSize(GetClientSize());
  // Skipping lets the default size handling run as well.
  event.Skip();
}

LRESULT CServerPropertiesView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOLORCHANGE) {
    if (m_theme) m_theme->RefreshMetrics();
    if (m_grid) m_grid->Refresh();
    return 0;
  }
  return CWndBase::WindowProc(message, wParam, lParam);
}
