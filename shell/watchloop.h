#pragma once
// The server list's watch timer (timer 2, every 4000 ms), free of the
// window toolkit: every firing watch is taken out of the table one at a
// time and either connects (action 0) or opens the alert pop-up in a free
// pop-up slot; then every watched server is queued for a new query.
// Window thread only.
#include "platform/windefs.h"

class CPopupSlots;
class CSorvenixView;

constexpr UINT LIST_WATCH_TIMER = 2;
constexpr UINT LIST_WATCH_INTERVAL_MS = 4000;

struct CAlertTexts {
  int captionId = 179;
  int messageId = 237;
  int eventCode = 250;
};
// The pop-up's texts for the fired entry's flags when they are exactly one
// of the known cases (1; 2 or 8; 4 or 16): 1 and *texts set; 0 otherwise
// (the pop-up keeps its own).
int list_AlertTexts(int flags, CAlertTexts* texts);

// One run of the timer; owner is the server list (the pop-ups' owner).
// Nothing once g_shutdown is set.  Returns the number of watches that fired.
int list_CheckServerWatches(CSorvenixView* tree, HWND owner, CPopupSlots* slots);
