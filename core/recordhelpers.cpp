#include "core/recordhelpers.h"

#include <string>

#include "core/records.h"
#include "filters/friends.h"
#include "filters/watches.h"
#include "shell/mainframe.h"

int srv_ReleaseReferences(CServerRecord* record) {
  if (!record) return 0;
  if (CMainFrame* frame = g_pMainFrame.load()) {
    std::string key;
    srv_GetAddressKey(record, &key);
    if (HWND window = frame->FindServerWindow(key.c_str())) PostMessage(window, WM_CLOSE, 0, 0);
  }
  if (WatchRemoveServerFunction removeWatch = g_watchRemoveServer.load()) removeWatch(record);
  if (CFriendFramework* friends = g_pFriendFramework.load()) return friends->RemoveServer(record);
  return 0;
}

void srv_SetFolder(CServerRecord* record, DWORD treeItemCode, DWORD folderSlot) {
  if (!record) return;
  record->treeItemCode = treeItemCode;
  record->folderSlot = folderSlot;
}
