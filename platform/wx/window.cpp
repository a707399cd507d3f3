/*
 * Delivers posted, sent and timer messages to the program's windows. A post queues an event on one
 * shared dispatcher, and the window thread later looks the handle up among the live windows and
 * calls Dispatch; SendMessage and timers do the same lookup and call at once. Handles, not
 * pointers, travel through the queue, so a window destroyed in between is noticed. The live-window
 * map has no lock and relies on staying on the window thread, while the dropped-message table has
 * a mutex.
 */
#include "platform/wx/window.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "platform/syscolors.h"

namespace {

// Live windows by handle.  Only the window thread reads or writes it: it is
// the delivery-time lookup that makes a message to a destroyed window vanish.
std::unordered_map<HWND, CWndBase*>& LiveWindows() {
  // Allocated and never freed, so a window destroyed late in process exit can still erase itself.
  static auto* live = new std::unordered_map<HWND, CWndBase*>;
  return *live;
}

class CMessageEvent : public wxEvent {
 public:
  CMessageEvent(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
  wxEvent* Clone() const override { return new CMessageEvent(*this); }
  HWND m_handle;
  UINT m_message;
  WPARAM m_wParam;
  LPARAM m_lParam;
};

wxDEFINE_EVENT(SV_EVT_WINDOW_MESSAGE, CMessageEvent);

CMessageEvent::CMessageEvent(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
    : wxEvent(0, SV_EVT_WINDOW_MESSAGE), m_handle(handle), m_message(message), m_wParam(wParam), m_lParam(lParam) {}

class CDispatcher : public wxEvtHandler {
 public:
  CDispatcher() { Bind(SV_EVT_WINDOW_MESSAGE, &CDispatcher::OnMessage, this); }

 private:
  void OnMessage(CMessageEvent& event);
};

std::mutex g_droppedLock;
std::map<UINT, DroppedMessageFn> g_droppedHandlers;  // guarded by g_droppedLock

void CDispatcher::OnMessage(CMessageEvent& event) {
  CWndBase* window = wnd_FromHandle(event.m_handle);
  if (window) {
    window->Dispatch(event.m_message, event.m_wParam, event.m_lParam);
    return;
  }
  // The handler is copied under the lock but called after its release, so it may itself set a
  // handler without deadlock.
  DroppedMessageFn handler = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_droppedLock);
    auto found = g_droppedHandlers.find(event.m_message);
    if (found != g_droppedHandlers.end()) handler = found->second;
  }
  if (handler) handler(event.m_wParam, event.m_lParam);
}

// Created on first use (from any thread: a function-local static), never
// destroyed: it may hold queued events until the very end of the process.
CDispatcher& Dispatcher() {
  static auto* dispatcher = new CDispatcher;
  return *dispatcher;
}

// The timer whose Notify is running now, null outside one; the window's destructor compares
// against it before freeing timers.
CWndTimer* g_firingTimer = nullptr;

}  // namespace

class CWndTimer : public wxTimer {
 public:
  CWndTimer(HWND handle, UINT_PTR id) : m_handle(handle), m_id(id) {}
  void Notify() override {
    CWndBase* window = wnd_FromHandle(m_handle);
    if (!window) return;
    // Calls can nest, for example when a handler opens a modal dialog and another timer fires, so
    // the earlier value is put back. The handler may destroy the window, so nothing after Dispatch
    // uses the window pointer.
    CWndTimer* outer = g_firingTimer;
    g_firingTimer = this;
    window->Dispatch(WM_TIMER, m_id, 0);
    g_firingTimer = outer;
  }

 private:
  HWND m_handle;
  UINT_PTR m_id;
};

CWndBase::CWndBase() {
  // Makes the dispatcher exist before the handle is registered, and so before another thread can
  // post to this window.
  Dispatcher();
  const HWND handle = wnd_Register(this);
  m_hWnd.store(handle);
  LiveWindows()[handle] = this;
}

CWndBase::~CWndBase() {
  const HWND handle = m_hWnd.load();
  // Unregistering first stops new posts; the erase then makes those already queued miss at lookup.
  wnd_Unregister(handle);
  LiveWindows().erase(handle);
  for (auto& entry : m_timers) {
    entry.second->Stop();
    if (entry.second.get() == g_firingTimer && wxTheApp) {
      // Destroyed from its own timer's handler: the timer object is still on
      // the call stack, so it is freed once that call has returned.
      CWndTimer* firing = entry.second.release();
      wxTheApp->CallAfter([firing] { delete firing; });
    }
  }
}

LRESULT CWndBase::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

UINT_PTR CWndBase::SetTimer(UINT_PTR id, UINT elapse) {
  if (id == 0) return 0;
  // A known id reuses its timer object, even one that was killed; Start then applies the new
  // period.
  auto& timer = m_timers[id];
  if (!timer) timer = std::make_unique<CWndTimer>(m_hWnd.load(), id);
  timer->Start(elapse < 1 ? 1 : static_cast<int>(elapse));
  return id;
}

BOOL CWndBase::KillTimer(UINT_PTR id) {
  auto it = m_timers.find(id);
  // A killed timer stays in the map, so running, not presence, decides: a second kill returns
  // FALSE.
  if (it == m_timers.end() || !it->second->IsRunning()) return FALSE;
  // Stopped, not freed: KillTimer is often called from the timer's own
  // WM_TIMER handler.
  it->second->Stop();
  return TRUE;
}

BOOL CWndBase::IsTimerRunning(UINT_PTR id) const {
  auto it = m_timers.find(id);
  return it != m_timers.end() && it->second->IsRunning() ? TRUE : FALSE;
}

void CWndBase::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  // QueueEvent takes ownership of the event and may be called from any thread.
  Dispatcher().QueueEvent(new CMessageEvent(m_hWnd.load(), message, wParam, lParam));
}

LRESULT CWndBase::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_preDispatch) {
    LRESULT result = 0;
    if (m_preDispatch(message, wParam, lParam, &result)) return result;
  }
  return WindowProc(message, wParam, lParam);
}

CWndBase* wnd_FromHandle(HWND handle) {
  if (!handle) return nullptr;
  auto& live = LiveWindows();
  auto it = live.find(handle);
  return it == live.end() ? nullptr : it->second;
}

HWND wnd_HandleOf(wxWindow* window) {
  // CWndBase does not derive from wxWindow; the two meet only in a derived class, so it takes a
  // dynamic cast to get across. A null window yields null.
  auto* base = dynamic_cast<CWndBase*>(window);
  return base ? base->GetSafeHwnd() : 0;
}

HWND wnd_ParentHandle(wxWindow* window) {
  for (wxWindow* parent = window ? window->GetParent() : nullptr; parent; parent = parent->GetParent()) {
    const HWND handle = wnd_HandleOf(parent);
    if (handle) return handle;
  }
  return 0;
}

LRESULT SendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!wnd_IsWindowThread()) return 0;
  CWndBase* window = wnd_FromHandle(handle);
  return window ? window->Dispatch(message, wParam, lParam) : 0;
}

// Replaces any earlier hook on the view. Once the hosted window is gone, its messages still count
// as handled, with result 0. The view must not host itself, or the hook would call itself without
// end.
void wnd_ForwardUserMessages(CWndBase& view, HWND hosted) {
  view.SetPreDispatch([hosted](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) -> BOOL {
    if (message < WM_USER || message > 0x7FFF) return FALSE;
    *result = SendMessage(hosted, message, wParam, lParam);
    return TRUE;
  });
}

void wnd_InitWindowLayer() {
  static bool done = false;
  if (done) return;
  done = true;
  syscolor_UseDesktop();
  syscolor_AddListener([] {
    // The handles are copied first because a handler may create or destroy windows, which would
    // upset a walk over the map; SendMessage skips those gone by their turn.
    std::vector<HWND> handles;
    for (const auto& entry : LiveWindows()) handles.push_back(entry.first);
    for (HWND handle : handles) SendMessage(handle, WM_SYSCOLORCHANGE, 0, 0);
  });
}

bool wnd_IsWindowThread() { return wxThread::IsMain(); }

void wnd_SetDroppedMessageHandler(UINT message, DroppedMessageFn handler) {
  std::lock_guard<std::mutex> hold(g_droppedLock);
  g_droppedHandlers[message] = handler;
}
