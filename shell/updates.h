#pragma once
// The update offer window that the version check opens.  Until the version
// check is part of the program none is ever open.
#include <atomic>

class CUpdatesAvailable {
 public:
  virtual ~CUpdatesAvailable() = default;
  virtual void DestroyWindow() {}
};

// Set while the offer is open; the application closes and deletes it at exit.
// Window thread only.
inline std::atomic<CUpdatesAvailable*> g_pUpdatesAvailable{nullptr};
