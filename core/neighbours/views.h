#pragma once
// The panes of the application shell that the core and the query engine post
// to.  Each pointer is null until its window exists; callers test it before
// posting and skip the message otherwise.
#include <atomic>
#include <string>
#include <vector>

#include "platform/windefs.h"
#include "platform/winmsg.h"

// The games-and-folders tree.
class CSorvenixView {
 public:
  virtual ~CSorvenixView() = default;
  virtual HWND GetHwnd() = 0;
  // Refresh All (F5).  A view that does not carry it out itself gets it as
  // the command (32962) posted to its window.
  virtual void RefreshAll() { PostMessage(GetHwnd(), WM_COMMAND, 32962, 0); }
  // Selects the tree item of the folder (window thread); 1 when it could.
  virtual int SelectFolder(DWORD /*folderCode*/) { return 0; }
};

class CContentsView;
using ContentsViewCall = void (*)(CContentsView* view, struct CServerRecord* server);
// Workers reach the server list through this: call runs only while view is
// still g_pContentsView, and the list's window is freed only after
// view_ReleaseContentsView, which waits for the calls in progress.  Any
// thread; call must not wait for the window thread.
void view_CallContentsView(void* view, ContentsViewCall call, struct CServerRecord* server);
// The window thread, before the server list goes: g_pContentsView becomes
// null (when it is the view) once no call is running.
void view_ReleaseContentsView(CContentsView* view);

// The server list.
class CContentsView {
 public:
  virtual ~CContentsView() = default;
  virtual HWND GetHwnd() = 0;
  // Re-applies the filters to one server; updateRows 1 also updates the
  // rows.  Any thread: the list's window pulls the row changes itself.
  virtual void ApplyServerUpdate(struct CServerRecord* /*server*/, int /*updateRows*/) {}
  // A server of a master list (any thread).
  virtual void OnInternetServer(struct CServerRecord* /*server*/) {}
  // Appends the record of every selected row, in row order (window thread).
  virtual void GetSelectedServers(std::vector<struct CServerRecord*>* /*servers*/) {}
  // 1 when servers (their format or text) are on the clipboard, so that
  // Paste can be offered (window thread).
  virtual int HasServersOnClipboard() { return 0; }
  // The callbacks that refresh jobs (context: the view) and the ping
  // service take: ApplyServerUpdate (server, 1) when both are given.  They
  // reach the view only while it is still the server list
  // (view_CallContentsView).
  static void OnServerQueried(struct CServerRecord* server, void* view) {
    if (server) view_CallContentsView(view, &CallApplyServerUpdate, server);
  }
  static void OnPingResult(void* view, struct CServerRecord* server) { OnServerQueried(server, view); }
  static void OnInternetServerCallback(struct CServerRecord* server, void* view) {
    if (server) view_CallContentsView(view, &CallOnInternetServer, server);
  }

 private:
  static void CallApplyServerUpdate(CContentsView* view, struct CServerRecord* server) {
    view->ApplyServerUpdate(server, 1);
  }
  static void CallOnInternetServer(CContentsView* view, struct CServerRecord* server) {
    view->OnInternetServer(server);
  }

 public:
  // One entry of the column chooser: a column that has a column record.
  struct CColumnsMenuEntry {
    int id = 0;
    std::string title;
    int shown = 0;
  };
  // The column chooser (window thread).  ToggleColumn hides a shown column
  // and shows a hidden one again at the end.
  virtual void ToggleColumn(int /*id*/) {}
  virtual int IsColumnShown(int /*id*/) { return 0; }
  // Replaces the entries by one per column that has a column record,
  // sorted by title without regard to case; the frame makes them its menu.
  virtual void FillColumnsMenu(std::vector<CColumnsMenuEntry>* entries) {
    if (entries) entries->clear();
  }
};

// The status pane.
class CStatusView {
 public:
  virtual ~CStatusView() = default;
  virtual HWND GetHwnd() = 0;
  // The setters may be called from any thread: they store under the pane's
  // lock and ask the window thread to repaint.  A null text is empty.
  // One entry per owner (a job, or any fixed non-null value); a null owner
  // adds a new general entry.  seconds below 1: shown until replaced.
  // colour -1 is white; iconId 0 is none; kind is drawn alike for all.
  virtual void SetEntry(const char* /*text*/, int /*seconds*/, int /*kind*/, COLORREF /*colour*/, int /*iconId*/,
                        const void* /*owner*/) {}
  // The progress text; the further values are accepted and not used.
  virtual void SetProgressText(const char* /*text*/, int /*seconds*/ = 0, int /*kind*/ = 0,
                               COLORREF /*colour*/ = 0) {}
  virtual void ShowProgress(BOOL /*visible*/, int /*total*/, const char* /*text*/) {}
  // Nothing until ShowProgress or SetProgressText made the progress line.
  virtual void SetProgressPos(int /*position*/, const char* /*text*/) {}
};

extern std::atomic<CSorvenixView*> g_pTreeView;
extern std::atomic<CContentsView*> g_pContentsView;
extern std::atomic<CStatusView*> g_pStatusView;
