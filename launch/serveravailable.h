#pragma once
// The launcher's two dialogs that end in a server watch, as stand-ins until
// the launcher is part of the program: the alert pop-up of a fired watch
// (CServerAvailable) and the server-full dialog's choice to wait for a free
// slot (CServerFull).  Window thread only.
#include <atomic>
#include <string>
#include <vector>

#include "filters/serverwatch.h"
#include "platform/windefs.h"

// The pop-up's dialog kind in its WM_SV_DIALOGDONE (kind, the pop-up).
constexpr int SERVER_AVAILABLE_KIND = 442;

class CServerAvailable;
// Makes the pop-up's window on the desktop and shows it; the window, or
// null when none could be made.  The pop-up fires its event when it opens
// and posts WM_SV_DIALOGDONE (442, the window) to its owner every 512 ms
// once closed, until the owner destroys it.  The launcher installs its
// maker here; while none is installed no pop-up appears.
using LaunchCreateServerAvailableFunction = void* (*)(const CServerAvailable& popup);
inline std::atomic<LaunchCreateServerAvailableFunction> g_launchCreateServerAvailable{nullptr};

// The alert pop-up of a fired watch: the owner fills in the entry's values
// and the texts, then creates it.
class CServerAvailable {
 public:
  explicit CServerAvailable(HWND owner) : m_owner(owner) {}

  // String ids of the caption and the message, and the event fired.
  void SetTexts(int captionId, int messageId, int eventCode) {
    m_captionId = captionId;
    m_messageId = messageId;
    m_eventCode = eventCode;
  }
  void SetDialogKind(int kind) { m_kind = kind; }
  // The watch entry's values, kept for "watch again".
  void SetWatch(const CServerWatchEntry& entry) {
    m_watch = entry;
    m_watch.capturedMap.clear();
  }

  void* Create() const {
    LaunchCreateServerAvailableFunction create = g_launchCreateServerAvailable.load();
    return create ? create(*this) : nullptr;
  }
  // The pop-up's button 6 with the choice to watch again: the stored values
  // once more, watch state 2.
  void WatchAgain() const {
    watch_AddServer(m_watch.server, WATCH_STATE_WATCHED, m_watch.action, m_watch.flags, m_watch.minPlayers,
                    &m_watch.mapNames, m_watch.playersBelow, m_watch.minFreeSlots);
  }

  HWND GetOwner() const { return m_owner; }
  int GetDialogKind() const { return m_kind; }
  int GetCaptionId() const { return m_captionId; }
  int GetMessageId() const { return m_messageId; }
  int GetEventCode() const { return m_eventCode; }
  const CServerWatchEntry& GetWatch() const { return m_watch; }

 private:
  HWND m_owner;
  int m_kind = 0;
  int m_captionId = 179;  // "Server no longer full"
  int m_messageId = 237;
  int m_eventCode = 250;
  CServerWatchEntry m_watch;
};

// The server-full dialog's wait: a watch for one free slot, with action 0
// (connect) or 1 (alert).
class CServerFull {
 public:
  static void WaitForFreeSlot(CServerRecord* server, int action) {
    watch_AddServer(server, WATCH_STATE_WATCHED, action, WATCH_FREE_SLOTS, -1, nullptr, -1, 1);
  }
};
