#pragma once
// Window handles and message posting.  A handle is a number, never a
// pointer: a message to a window that no longer exists is dropped, so a
// worker can never reach a destroyed window.  PostMessage may be called from
// any thread; delivery happens on the thread that owns the target (the window
// thread for real windows).
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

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
  // Blocks until at least count messages were recorded (the event a test
  // waits for, instead of a time); false when limitMs of real time ran out.
  bool WaitForCount(size_t count, int limitMs = 10000) const;

 private:
  mutable std::mutex m_lock;
  mutable std::condition_variable m_posted;
  std::vector<Message> m_messages;
  HWND m_handle;
};
