#pragma once
// Waits on the window thread's own event loop for any of a few descriptors
// to become readable and then calls back once: how a view that reads
// sockets without blocking sleeps while nothing arrives, instead of waking
// on a timer to find nothing.
//
// Window thread only.  The watch ends at the first readable descriptor (and
// at Stop and destruction); the owner reads and then watches again.  A
// descriptor closed while it is watched also ends the watch (the owner then
// finds nothing to read and watches its new descriptors).
#include <functional>
#include <memory>
#include <vector>

#include <wx/evtloopsrc.h>

class CReadableWatch : private wxEventLoopSourceHandler {
 public:
  explicit CReadableWatch(std::function<void()> readable);
  ~CReadableWatch() override;
  CReadableWatch(const CReadableWatch&) = delete;
  CReadableWatch& operator=(const CReadableWatch&) = delete;

  // Replaces any watch so far; an empty list watches nothing.
  void Watch(const std::vector<int>& fds);
  void Stop();
  bool IsWatching() const { return !m_sources.empty(); }

 private:
  void OnReadWaiting() override { Fire(); }
  void OnWriteWaiting() override {}
  void OnExceptionWaiting() override { Fire(); }
  void Fire();

  std::function<void()> m_readable;
  std::vector<std::unique_ptr<wxEventLoopSource>> m_sources;
};
