#pragma once
// The panes of the application shell that the core and the query engine post
// to.  Each pointer is null until its window exists; callers test it before
// posting and skip the message otherwise.
#include <atomic>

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
};

// The server list.
class CContentsView {
 public:
  virtual ~CContentsView() = default;
  virtual HWND GetHwnd() = 0;
};

// The status pane.
class CStatusView {
 public:
  virtual ~CStatusView() = default;
  virtual HWND GetHwnd() = 0;
};

extern std::atomic<CSorvenixView*> g_pTreeView;
extern std::atomic<CContentsView*> g_pContentsView;
extern std::atomic<CStatusView*> g_pStatusView;
