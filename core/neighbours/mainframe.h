#pragma once
// What the core and the query engine use of the main frame.  The window side
// implements CMainFrame; until it exists g_pMainFrame is null and every call
// through it is skipped.
#include <atomic>
#include <cstdint>

#include "platform/winmsg.h"

class CMainFrame {
 public:
  virtual ~CMainFrame() = default;
  // The open per-server window of the server with that address key, or 0
  // (also 0 for a null key or when the frame's window list cannot be locked).
  virtual HWND FindServerWindow(const char* addressKey) = 0;
  // The frame's handle, which takes WM_SV_QUIT and WM_SV_ACTIVATEINSTANCE;
  // 0 while the frame has no window.
  virtual HWND GetHwnd() { return 0; }
  // The progress shown on the program's taskbar button (completed of
  // total), and its removal.  Window thread.
  virtual void SetTaskbarProgress(uint64_t /*completed*/, uint64_t /*total*/) {}
  virtual void ClearTaskbarProgress() {}
  // The server list's hand-overs to the frame's workers; any thread, never
  // waiting.  The folder whose servers the status counters recount; a
  // server that a query changed; the selected server (null: none).
  virtual void RecountServers(DWORD /*folderCode*/) {}
  virtual void OnServerChanged(struct CServerRecord* /*server*/) {}
  virtual void SetSelectedServer(struct CServerRecord* /*server*/) {}
  // A server deleted from the server list or with its folder leaves the
  // search window's results (window thread).
  virtual void RemoveFromSearchResults(struct CServerRecord* /*server*/) {}
  // The registry of open server windows by address key (window thread):
  // a window registers when it opens and unregisters when it closes; a
  // changed address moves its entry.
  virtual void RegisterServerWindow(HWND /*window*/, const char* /*addressKey*/) {}
  virtual void UnregisterServerWindow(HWND /*window*/) {}
  virtual void RekeyServerWindow(const char* /*oldKey*/, const char* /*newKey*/) {}
};

extern std::atomic<CMainFrame*> g_pMainFrame;
