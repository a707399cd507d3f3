#pragma once
// CAddServer: the dialog that adds a server to a user folder (template 565).
// The rules live in shell/addservermodel; this window reads its controls,
// shows the refusals and starts a new server (ping, selection in the
// server list, first query, submission to the master server).  Modeless
// with its owner (the tree view or the server list), which destroys it on
// WM_SV_DIALOGDONE kind 10.  Window thread only.
#include "controls/flatdialog.h"
#include "shell/addservermodel.h"

class CEditEx;
class wxButton;
class wxComboBox;
class wxTextCtrl;

constexpr int DIALOG_KIND_ADD_SERVER = 10;

class CAddServer : public CFlatDialog, private IAddServerHost {
 public:
  enum {
    IDC_ADDRESS = 1184,
    IDC_PORT = 1204,
    IDC_FOLDER = 1097,
    IDC_NEW_FOLDER = 1147,
    IDC_ADD = 1002,
    IDC_CANCEL = 7,
  };
  // initialFolder: a user folder's code, or 0xFFFFFFFF for none.
  CAddServer(HWND owner, DWORD game, DWORD initialFolder);
  // Creates the window under the parent (the main window) and shows it.
  bool CreateAndShow(wxWindow* parent);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  DWORD GetResultFolder() const { return m_resultFolder; }

 private:
  // IAddServerHost
  int ResolveHost(const char* name, char* buffer, int size) override;
  void MoveServerToFolder(CServerRecord* server, DWORD folder) override;
  void StartNewServer(CServerRecord* server) override;

  void FillFolders();
  DWORD ChosenFolder() const;
  void OnAdd();
  void OnNewFolder();
  void OnPaste();
  void Focus(int field);

  DWORD m_game;
  DWORD m_initialFolder;
  DWORD m_resultFolder = 0xFFFFFF;
  CAddServerFlow m_flow;
  CEditEx* m_address = nullptr;
  wxTextCtrl* m_port = nullptr;
  wxComboBox* m_folders = nullptr;
  wxButton* m_newFolder = nullptr;
};
