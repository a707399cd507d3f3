/*
 * Connects the main frame to the friends windows. Messages from the frame open a dialog or ask
 * before a watch entry is deleted, and at most one dialog and one floating window are tracked in
 * two file-level pointers. The dialog clears its pointer itself through the address it is given,
 * while the floating window's pointer is set and cleared here.
 */
#include "filters/wx/friendsframe.h"

#include "core/messages.h"
#include "core/records.h"
#include "filters/friends.h"
#include "filters/playerwatch.h"
#include "filters/wx/friendswindow.h"
#include "platform/msgbox.h"

namespace {

CModifyPlayerWatch* g_dialog = nullptr;        // the one open dialog
CFriendsListFrameWnd* g_floating = nullptr;    // the floating window

void OpenDialog(int gameType, CServerRecord* /*server*/, CPlayerRecord* player) {
  if (g_dialog) {
    g_dialog->Raise();
    return;
  }
  std::string name;
  // The name is copied under the player's lock; without a player the dialog starts with an empty
  // name.
  if (player && sync_Lock(player->nameLock)) {
    name = player->rawName;
    sync_Unlock(player->nameLock);
  }
  auto* dialog = new CModifyPlayerWatch(name.c_str(), gameType);
  g_dialog = dialog;
  // Set before Create, so that Close on the failure path also clears g_dialog and a later request
  // can open a new dialog.
  dialog->SetOwnerPointer(&g_dialog);
  if (!dialog->Create(nullptr)) {
    dialog->Close();
    return;
  }
  dialog->Show();
}

void ConfirmRemove(HWND mainWindow, int watchIndex) {
  CPlayerWatchEntry* entry = watch_GetPlayerEntry(watchIndex);
  CFriendsEngine* engine = friends_GetEngine();
  if (!entry || !engine) return;
  const char* text = entry->MatchAll
                         ? "Are you sure you want to remove this person?"
                         : "This friend is watched through a search mask, which may match several players. "
                           "Are you sure you want to remove it?";
  if (app_MessageBox(mainWindow, text, "Sorvenix", MB_YESNO | MB_ICONQUESTION) == IDNO) return;
  engine->RemoveWatchedPlayer(watchIndex);
}

}  // namespace

wxWindow* friendsframe_CreateDockedPane(wxWindow* parent) {
  auto* view = new CFriendsListView(nullptr);
  if (!view->Create(parent, wxID_ANY)) return view;
  view->OnInitialUpdate();
  return view;
}

BOOL friendsframe_OnMessage(HWND mainWindow, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SV_EDITPLAYERWATCH) {
    // lParam: the player whose name is to be watched (players panes), or 0
    OpenDialog(static_cast<int>(wParam), nullptr, reinterpret_cast<CPlayerRecord*>(lParam));
    return TRUE;
  }
  if (message == WM_SV_REMOVEPLAYERWATCH) {
    ConfirmRemove(mainWindow, static_cast<int>(wParam));
    return TRUE;
  }
  return FALSE;
}

void friendsframe_ShowWindow() {
  if (g_floating) {
    g_floating->Reactivate();
    return;
  }
  auto* window = new CFriendsListFrameWnd;
  window->SetRestoreMinimized(0);  // asked for by the user: shown as it is
  if (!window->Create()) {
    window->Destroy();
    return;
  }
  // Stored only after Create succeeded, so a failed attempt leaves the pointer null and the next
  // command tries again.
  g_floating = window;
  window->SetHidden(0);
}

HWND friendsframe_FloatingHandle() { return g_floating ? g_floating->GetSafeHwnd() : 0; }

void friendsframe_Destroy() {
  if (g_dialog) g_dialog->Close();
  if (g_floating) {
    // State is saved and the view's listener removed while the window and its handle still exist.
    g_floating->SaveWindowState();
    g_floating->GetView()->Deactivate();
    g_floating->Destroy();
    g_floating = nullptr;
  }
}
