// The globals through which the core and the query engine reach the window
// side and the filters.  They live here because the core
// calls them and cannot link the window libraries; each stays null until its
// owner installs itself.
#include <shared_mutex>

#include "core/neighbours/events.h"
#include "core/neighbours/friends.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/regions.h"
#include "core/neighbours/views.h"
#include "core/neighbours/watches.h"

std::atomic<CMainFrame*> g_pMainFrame{nullptr};

std::atomic<CSorvenixView*> g_pTreeView{nullptr};
std::atomic<CContentsView*> g_pContentsView{nullptr};

namespace {
// Held shared by every call into the server list, exclusively while the
// list lets go of g_pContentsView.
std::shared_mutex g_contentsViewCalls;
}  // namespace

void view_CallContentsView(void* view, ContentsViewCall call, CServerRecord* server) {
  if (!view || !call) return;
  std::shared_lock<std::shared_mutex> lock(g_contentsViewCalls);
  CContentsView* list = g_pContentsView.load();
  if (list && list == view) call(list, server);
}

void view_ReleaseContentsView(CContentsView* view) {
  std::unique_lock<std::shared_mutex> lock(g_contentsViewCalls);
  g_pContentsView.compare_exchange_strong(view, nullptr);
}
std::atomic<CStatusView*> g_pStatusView{nullptr};

std::atomic<CFriendFramework*> g_pFriendFramework{nullptr};
std::atomic<CEventsFramework*> g_pEventsFramework{nullptr};
std::atomic<CRegionFramework*> g_pRegionFramework{nullptr};
std::atomic<WatchRemoveServerFunction> g_watchRemoveServer{nullptr};
