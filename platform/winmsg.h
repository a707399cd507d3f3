#pragma once
// Window handles and message posting.  A handle is a number, never a
// pointer: a message to a window that no longer exists is dropped, so a
// worker can never reach a destroyed window.  PostMessage may be called from
// any thread; delivery happens on the thread that owns the target (the window
// thread for real windows).
#include <vector>
#include <mutex>

#include "platform/types.h"

using HWND = uintptr_t;  // 0 is no window

constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_TIMER = 0x0113;

// What a handle leads to.  Post is called with the registry's lock held and
// must only queue the message: it may not call back into this module.
class IMessageTarget {
 public:
  virtual ~IMessageTarget() = default;
  virtual void Post(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

HWND wnd_Register(IMessageTarget* target);
// After this returns the target receives nothing more.
void wnd_Unregister(HWND handle);
BOOL IsWindow(HWND handle);

// TRUE when the message was queued for an existing window; FALSE when the
// handle is 0 or unknown (the caller still owns anything lParam points to).
BOOL PostMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

// A target for tests: records every message it is posted.
class CRecordingTarget : public IMessageTarget {
 public:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  CRecordingTarget();
  ~CRecordingTarget() override;
  HWND Handle() const { return m_handle; }
  void Post(UINT message, WPARAM wParam, LPARAM lParam) override;
  std::vector<Message> Messages() const;
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::vector<Message> m_messages;
  HWND m_handle;
};
