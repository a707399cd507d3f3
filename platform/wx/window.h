#pragma once
// The window side of message delivery.
//
// A window of the program derives from its wx window class and from
// CWndBase.  CWndBase registers a handle with platform/winmsg, so any thread
// may PostMessage to it.  A posted message is queued to the window thread as
// one event carrying (handle, message, wParam, lParam); on arrival the handle
// is looked up again, so a message whose window was destroyed meanwhile is
// dropped, never delivered to freed memory.  Delivery runs the per-handle
// pre-dispatch hook and then the virtual WindowProc.
//
// Thread rule: there is no cross-thread SendMessage.  SendMessage runs the
// target's WindowProc at once and works on the window thread only; from any
// other thread it does nothing and returns 0.  A worker that needs an answer
// from the window thread posts instead and goes on.
//
// Timers (SetTimer/KillTimer by id) deliver WM_TIMER with the id in wParam
// through the same dispatch.  Everything here except PostMessage runs on the
// window thread.
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "platform/windefs.h"
#include "platform/winmsg.h"

class wxWindow;
class CWndTimer;

class CWndBase : public IMessageTarget {
 public:
  // Returns TRUE when it handled the message (result in *result); the
  // message then does not reach WindowProc.
  using PreDispatchFn = std::function<BOOL(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)>;

  // Registers the handle at once: posts may arrive from now on.
  CWndBase();
  // Unregisters the handle and stops every timer; queued messages for it
  // are dropped on arrival.
  ~CWndBase() override;
  CWndBase(const CWndBase&) = delete;
  CWndBase& operator=(const CWndBase&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd.load(); }
  // The wx window this object is (set by the derived class once created).
  void AttachWindow(wxWindow* window) { m_window = window; }
  wxWindow* GetWxWindow() const { return m_window; }

  // Handles one message; the default ignores it and returns 0.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  // Starts (or restarts) timer id with the period in milliseconds (at least
  // 1).  Returns the id, 0 for id 0.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
  // FALSE when no such timer runs.
  BOOL KillTimer(UINT_PTR id);
  BOOL IsTimerRunning(UINT_PTR id) const;

  void SetPreDispatch(PreDispatchFn hook) { m_preDispatch = std::move(hook); }

  // IMessageTarget: called by PostMessage with the handle table locked, on
  // any thread; only queues.
  void Post(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Runs the hook, then WindowProc.  Window thread only.
  LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  friend class CWndTimer;

  std::atomic<HWND> m_hWnd{0};
  wxWindow* m_window = nullptr;
  PreDispatchFn m_preDispatch;
  std::map<UINT_PTR, std::unique_ptr<CWndTimer>> m_timers;
};

// Messages that carry an object for their window in lParam: when such a
// message arrives after its window is gone, the handler frees the object
// (the sender let go of it when the post succeeded).  Set at start-up.
using DroppedMessageFn = void (*)(WPARAM wParam, LPARAM lParam);
void wnd_SetDroppedMessageHandler(UINT message, DroppedMessageFn handler);

// The live window of a handle, null when it is gone.  Window thread only.
CWndBase* wnd_FromHandle(HWND handle);
// The handle of a wx window that is a CWndBase, 0 otherwise (or for null).
HWND wnd_HandleOf(wxWindow* window);
// The nearest ancestor of the window that is a CWndBase, 0 when none.
HWND wnd_ParentHandle(wxWindow* window);

// Runs the window's handler at once and returns its result.  Window thread
// only: elsewhere (and for an unknown handle) it does nothing and returns 0.
LRESULT SendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

// Makes the view hand every message from WM_USER to 0x7FFF on to the hosted
// window (sent, on the window thread), as a caption view does for the view
// it hosts.  Other messages reach the view's own WindowProc.
void wnd_ForwardUserMessages(CWndBase& view, HWND hosted);

// Sets up the window layer once the wx application exists: the desktop's
// system colours as the colour source and their change notification, turned
// into WM_SYSCOLORCHANGE for every live window.  Safe to call again.
void wnd_InitWindowLayer();
// The desktop theme as the system colour source (platform/wx/syscolors.cpp);
// wnd_InitWindowLayer installs it.
void syscolor_UseDesktop();
// Whether the calling thread is the window thread.
bool wnd_IsWindowThread();
