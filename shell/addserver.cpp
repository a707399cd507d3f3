/*
 * Runs the window side of adding a server: builds the controls, turns their contents into a
 * CAddServerInput and shows what the flow object answers. A folder travels as a DWORD code in the
 * combo box's client data, from FillFolders or OnNewFolder to ChosenFolder. OnAdd passes the input
 * to m_flow, which holds this window as its IAddServerHost for resolving names, moving servers and
 * starting new ones. A refusal keeps the dialog open, a success ends it.
 */
#include "shell/addserver.h"

#include <cstdint>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dataobj.h>
#include <wx/stattext.h>

#include "controls/editex.h"
#include "core/addresshelpers.h"
#include "core/game.h"
#include "core/messages.h"
#include "core/neighbours/views.h"
#include "core/records.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "platform/wx/wxstring.h"
#include "query/masterclient.h"
#include "query/netsocket.h"
#include "query/refreshjob.h"
#include "shell/appicons.h"
#include "shell/appwindow.h"
#include "shell/commandservice.h"
#include "shell/contentsview.h"
#include "shell/folderstore.h"
#include "shell/serveractions.h"
#include "shell/treeview.h"

namespace {

// The template's size in dialog units.
constexpr int kWidthDu = 277;
constexpr int kHeightDu = 160;
constexpr const char* kTitle = "Add Server";
constexpr const char* kIntro = "Add a server to a folder to have it automatically refreshed while you're using Sorvenix.";
constexpr DWORD kNoFolder = 0xFFFFFFFF;
constexpr unsigned kCaptionIconFile = 44;

std::string ToBytes(const wxString& text) { return std::string(text.utf8_str()); }

// The text of the servers format when it is on the clipboard, else of the
// plain text; empty when neither is.
std::string ClipboardText() {
  std::string text;
  // Every path after a successful Open must reach Close. The servers format is tried first, so it
  // wins when the clipboard holds both.
  if (!wxTheClipboard->Open()) return text;
  wxCustomDataObject servers(g_serversClipboardFormat);
  wxTextDataObject plain;
  if (wxTheClipboard->IsSupported(g_serversClipboardFormat) && wxTheClipboard->GetData(servers))
    text.assign(static_cast<const char*>(servers.GetData()), servers.GetSize());
  else if (wxTheClipboard->IsSupported(wxDF_TEXT) && wxTheClipboard->GetData(plain))
    text = ToBytes(plain.GetText());
  wxTheClipboard->Close();
  return text;
}

}  // namespace

CAddServer::CAddServer(HWND owner, DWORD game, DWORD initialFolder)
    : CFlatDialog(owner), m_game(game), m_initialFolder(initialFolder), m_flow(g_pSettingsFramework, this) {
  SetMinimizeButton(FALSE);
  SetDialogKind(DIALOG_KIND_ADD_SERVER);
}

bool CAddServer::CreateAndShow(wxWindow* parent) {
  // The dialog units of the parent: this window has no font before it exists.
  const wxSize size = parent ? parent->ConvertDialogToPixels(wxSize(kWidthDu, kHeightDu)) : wxSize(485, 300);
  if (!Create(parent, wxID_ANY, kTitle, size)) return false;
  Show();
  Raise();
  // Showing gives the focus to the first control; the rule's field takes it
  // back.
  Focus(m_initialFolder == kNoFolder ? ADDSERVER_FOCUS_FOLDER : ADDSERVER_FOCUS_ADDRESS);
  return true;
}

BOOL CAddServer::OnInitDialog() {
  CFlatDialog::OnInitDialog();
  if (HICON icon = app_LoadIconFile(kCaptionIconFile, 32, 32)) SetCaptionIcon(icon, 32, 32, 0);
  SetCaptionText(kTitle, nullptr);
  // Positions and sizes below are dialog units, so the layout grows with the font. The intro shows
  // the margin: 10 + 257 = 267, 10 short of the width of 277.
  const auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
  const auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
  new wxStaticText(this, wxID_ANY, kIntro, at(10, 30), size(257, 18));
  new wxStaticText(this, wxID_ANY, "Folder to add server to:", at(10, 52), size(100, 9));
  m_folders = new wxComboBox(this, IDC_FOLDER, wxString(), at(110, 50), size(100, 60), 0, nullptr,
                             wxCB_DROPDOWN | wxCB_SORT);
  m_newFolder = new wxButton(this, IDC_NEW_FOLDER, "&New folder", at(215, 49), size(52, 14));
  m_newFolder->Disable();
  new wxStaticText(this, wxID_ANY, "Server address:", at(10, 74), size(100, 9));
  m_address = new CEditEx(this, IDC_ADDRESS, wxString(), at(110, 72), size(157, 12));
  m_address->SetTabAccepts(0);
  m_address->SetOwnPaste(1);
  m_address->SetNotifyWnd(GetSafeHwnd());
  new wxStaticText(this, wxID_ANY, "Query port:", at(10, 94), size(100, 9));
  m_port = new wxTextCtrl(this, IDC_PORT, wxString(), at(110, 92), size(50, 12));
  auto* add = new wxButton(this, IDC_ADD, "&Add", at(160, 136), size(50, 14));
  add->SetDefault();
  new wxButton(this, IDC_CANCEL, "&Cancel", at(217, 136), size(50, 14));
  // Typed text may name a folder that does not exist yet, so it enables New folder; picking a
  // listed one disables it.
  m_folders->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_newFolder->Enable(); });
  m_folders->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { m_newFolder->Disable(); });
  FillFolders();
  m_port->ChangeValue(wxString::Format("%u", game_GetDefaultPort(m_game, 0)));
  Focus(m_initialFolder == kNoFolder ? ADDSERVER_FOCUS_FOLDER : ADDSERVER_FOCUS_ADDRESS);
  return TRUE;
}

void CAddServer::FillFolders() {
  for (const CFolderName& folder : folder_ListForGame(g_pSettingsFramework, m_game)) {
    const DWORD code = FOLDER_CODE_BASE | folder.slot;
    // The client data is the code itself cast to pointer size, not an address: it must never be
    // dereferenced or freed.
    const int index = m_folders->Append(wx_FromBytes(folder.name),
                                        reinterpret_cast<void*>(static_cast<uintptr_t>(code)));
    if (code == m_initialFolder) m_folders->SetSelection(index);
  }
}

DWORD CAddServer::ChosenFolder() const {
  // A picked entry counts first. Otherwise the typed text must equal an entry, case included: with
  // a folder Duel, typing duel gives kNoFolder.
  int index = m_folders->GetSelection();
  if (index == wxNOT_FOUND) index = m_folders->FindString(m_folders->GetValue(), true);
  if (index == wxNOT_FOUND) return kNoFolder;
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(m_folders->GetClientData(static_cast<unsigned>(index))));
}

void CAddServer::Focus(int field) {
  switch (field) {
    case ADDSERVER_FOCUS_ADDRESS: m_address->SetFocus(); break;
    case ADDSERVER_FOCUS_PORT:
      m_port->SelectAll();
      m_port->SetFocus();
      break;
    case ADDSERVER_FOCUS_FOLDER: m_folders->SetFocus(); break;
    default: break;
  }
}

BOOL CAddServer::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_ADD:
      OnAdd();
      return TRUE;
    case IDC_NEW_FOLDER:
      OnNewFolder();
      return TRUE;
    default:
      return CFlatDialog::OnCommand(wParam, lParam);
  }
}

LRESULT CAddServer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SV_EDITPASTE) {
    OnPaste();
    return 0;
  }
  // Enter in the address field adds, as the default button does.
  if (message == WM_SV_EDITACCEPT) {
    OnAdd();
    return 0;
  }
  return CFlatDialog::WindowProc(message, wParam, lParam);
}

void CAddServer::OnPaste() {
  const std::string text = ClipboardText();
  std::string address;
  unsigned port = 0;
  const int parsed = addserver_ParsePaste(text.data(), text.size(), &address, &port);
  // Unusable clipboard text changes neither field, and an address without a port leaves the port
  // field as it is.
  if (parsed == ADDSERVER_PASTE_NONE) return;
  if (parsed == ADDSERVER_PASTE_BOTH) m_port->ChangeValue(wxString::Format("%u", port));
  m_address->ChangeValue(wx_FromBytes(address));
  m_address->SelectAll();
}

void CAddServer::OnNewFolder() {
  // Disabled before the folder is made, so a second click can't make it twice; typing in the box
  // enables it again.
  m_newFolder->Disable();
  auto* tree = dynamic_cast<CSorvenixTreeView*>(g_pTreeView.load());
  const std::string name = ToBytes(m_folders->GetValue());
  // Without a tree view nothing can create the folder, which counts as a failure: no entry is
  // added and the typed name stays.
  const DWORD code = tree ? tree->CreateFolder(m_game, name.c_str(), 1, 0) : kNoFolder;
  if (code != kNoFolder) {
    const int index = m_folders->Append(wx_FromBytes(name), reinterpret_cast<void*>(static_cast<uintptr_t>(code)));
    m_folders->SetSelection(index);
  }
  m_address->SetFocus();
}

void CAddServer::OnAdd() {
  // Enter and the Add button both lead here, and either may still arrive after a success; the
  // server must not be added again.
  if (m_flow.HasAdded()) return;
  CAddServerInput input;
  input.game = m_game;
  input.chosenFolder = ChosenFolder();
  input.addressText = ToBytes(m_address->GetValue());
  input.portText = ToBytes(m_port->GetValue());
  const CAddServerOutcome outcome = m_flow.Add(input);
  if (!outcome.done) {
    // A refusal may come without a text; then only the focus moves to the field the flow names.
    if (!outcome.error.empty())
      app_MessageBox(GetSafeHwnd(), outcome.error.c_str(), APP_PRODUCT_NAME, MB_OK | MB_ICONERROR);
    Focus(outcome.focus);
    return;
  }
  // Stored before AcceptDialog, so that GetResultFolder already gives the folder when the owner
  // learns that the dialog is done.
  m_resultFolder = outcome.folder;
  AcceptDialog();
}

// ---- IAddServerHost ----------------------------------------------------------------------

int CAddServer::ResolveHost(const char* name, char* buffer, int size) {
  return net_sp_ResolveHost(name, buffer, size);
}

void CAddServer::MoveServerToFolder(CServerRecord* server, DWORD folder) {
  // The cast gives null both for another kind of view and for no view at all; the move then goes
  // through list_MoveServersToFolder instead.
  if (auto* list = dynamic_cast<CContentsListView*>(g_pContentsView.load())) list->MoveServerToFolder(server, folder);
  else list_MoveServersToFolder(g_pSettingsFramework, g_pViewFramework, {server}, folder, 0);
}

void CAddServer::StartNewServer(CServerRecord* server) {
  CContentsView* list = g_pContentsView.load();
  srv_RequeryAndPing(server);
  // Posted, not sent, so this call does not wait for the list to handle it.
  if (list) PostMessage(list->GetHwnd(), WM_SV_SERVERADDED, 1, reinterpret_cast<LPARAM>(server));
  CRefreshJob* job = refresh_CreateJob();
  // Without a job only the submission to the master server is lost; the ping and first query have
  // already been requested.
  if (!job) return;
  // The job is filled in completely before master_SubmitServers, since the submit thread may free
  // it at any moment afterwards.
  job->serverCallback = &CContentsView::OnServerQueried;
  job->callbackContext = list;
  job->gameType = server->gameType.load();
  const std::vector<CServerRecord*> servers = {server};
  // The submit thread frees the job; only its start is ours to check.
  master_SubmitServers(job, &servers);
}
