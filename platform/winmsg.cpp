#include "platform/winmsg.h"

#include <chrono>
#include <mutex>
#include <unordered_map>

namespace {
// One plain lock for posting and unregistering: once wnd_Unregister returns,
// no Post call is running on that target.  (A reader-writer lock would let a
// stream of posts starve the unregistering thread; Post only queues, so
// serialising posts costs little.)
std::mutex g_windowsLock;
std::unordered_map<HWND, IMessageTarget*> g_windows;
HWND g_nextHandle = 0x100;
}  // namespace

HWND wnd_Register(IMessageTarget* target) {
  if (!target) return 0;
  std::lock_guard lock(g_windowsLock);
  const HWND handle = g_nextHandle++;
  g_windows[handle] = target;
  return handle;
}

void wnd_Unregister(HWND handle) {
  std::lock_guard lock(g_windowsLock);
  g_windows.erase(handle);
}

BOOL IsWindow(HWND handle) {
  std::lock_guard lock(g_windowsLock);
  return g_windows.count(handle) ? TRUE : FALSE;
}

BOOL PostMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!handle) return FALSE;
  std::lock_guard lock(g_windowsLock);
  auto it = g_windows.find(handle);
  if (it == g_windows.end()) return FALSE;
  it->second->Post(message, wParam, lParam);
  return TRUE;
}

CRecordingTarget::CRecordingTarget() : m_handle(wnd_Register(this)) {}

CRecordingTarget::~CRecordingTarget() { wnd_Unregister(m_handle); }

void CRecordingTarget::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(m_lock);
  m_messages.push_back({message, wParam, lParam});
  m_posted.notify_all();
}

bool CRecordingTarget::WaitForCount(size_t count, int limitMs) const {
  std::unique_lock lock(m_lock);
  return m_posted.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return m_messages.size() >= count; });
}

std::vector<CRecordingTarget::Message> CRecordingTarget::Messages() const {
  std::lock_guard lock(m_lock);
  return m_messages;
}

void CRecordingTarget::Clear() {
  std::lock_guard lock(m_lock);
  m_messages.clear();
}
