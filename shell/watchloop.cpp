/*
 * Works off the server watches that have fired. list_CheckServerWatches takes fired entries one by
 * one, clears the server's watch status, announces the change and hands the entry to Connect or
 * Alert. Both remove the server's watch, which is what lets the loop move on and end. The requery
 * comes after the loop, so it covers the servers still being watched.
 */
#include "shell/watchloop.h"

#include <string>

#include "core/passwords.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "filters/serverwatch.h"
#include "launch/connect.h"
#include "launch/serveravailable.h"
#include "query/stopflags.h"
#include "shell/serverlistmodel.h"

namespace {

void Connect(CSorvenixView* tree, CServerRecord* server) {
  watch_RemoveServer(server);
  std::string password;
  srv_GetPassword(server, SRV_PASSWORD_CONNECT, &password);
  launch_ConnectToServer(tree, server, 0, password.empty() ? nullptr : password.c_str(), 0);
}

void Alert(const CServerWatchEntry& entry, HWND owner, CPopupSlots* slots) {
  CServerRecord* server = entry.server;
  if (slots && slots->HasFree()) {
    CServerAvailable popup(owner);
    popup.SetDialogKind(SERVER_AVAILABLE_KIND);
    popup.SetWatch(entry);
    CAlertTexts texts;
    if (list_AlertTexts(entry.flags, &texts)) popup.SetTexts(texts.captionId, texts.messageId, texts.eventCode);
    if (void* window = popup.Create()) slots->Add(window);
  }
  // Also reached when no slot was free or Create gave no window: that alert is dropped, not
  // retried.
  watch_RemoveServer(server);
}

}  // namespace

int list_AlertTexts(int flags, CAlertTexts* texts) {
  // The flags are compared whole, not bit by bit: 1 and 2 together make 3, which lands in default.
  switch (flags) {
    case WATCH_FREE_SLOTS: *texts = {179, 237, 250}; return 1;
    case WATCH_ENOUGH_PLAYERS:
    case WATCH_FEWER_PLAYERS: *texts = {236, 238, 251}; return 1;
    case WATCH_MAP_IN_LIST:
    case WATCH_MAP_CHANGED: *texts = {239, 240, 252}; return 1;
    default: return 0;
  }
}

int list_CheckServerWatches(CSorvenixView* tree, HWND owner, CPopupSlots* slots) {
  if (g_shutdown.load()) return 0;
  int fired = 0;
  // Every entry returned leaves the table before the next check, or the
  // check would return it again.
  while (CServerWatchEntry* entry = watch_CheckServers()) {
    ++fired;
    CServerRecord* server = entry->server;
    server->watchStatus.store(0);
    srv_NotifyChanged(server);
    if (entry->action == WATCH_ACTION_CONNECT) Connect(tree, server);
    else Alert(*entry, owner, slots);
  }
  watch_QueueServersForRequery(tree);
  return fired;
}
