#pragma once
// The two offer windows of the version check (shell/versioncheck.h): the
// new-version dialog (kind 4) and the mapshot update dialog (kind 5), and
// what the main frame does with a WM_SV_VERSIONINFO record.
//
// The update dialog keeps copies of its offers, so a check that refills the
// offers table meanwhile cannot leave it with freed rows.  Window thread only.
#include <atomic>

#include "platform/winmsg.h"

class wxWindow;
struct CVersionInfo;

// The update offer window; at most one exists.
class CUpdatesAvailable {
 public:
  virtual ~CUpdatesAvailable() = default;
  virtual void DestroyWindow() {}
  // Brings it to the top, restored.
  virtual void Raise() {}
};

// Set while the offer is open; the application closes and deletes it at exit.
// Window thread only.
inline std::atomic<CUpdatesAvailable*> g_pUpdatesAvailable{nullptr};

// The update dialog for the installed packs that have newer offers; 1 when
// it was shown or raised.  owner receives WM_SV_DIALOGDONE (5, result).
int update_OfferMapshotUpdates(HWND owner);

// The main frame's handling of the record (which it frees): the update
// offer, "You have the most recent version.", the new-version dialog
// (returned, modeless, owned by owner; null when none was made, also when
// newVersionOpen is 1) and tip 215 after an automatic check.
wxWindow* update_OnVersionInfo(HWND owner, wxWindow* parent, CVersionInfo* info, int newVersionOpen);

// Frees records posted to a frame that is gone; once at start-up.
void update_InstallDroppedHandler();

// ---- tips ----

// Shows the tip (a new window each time) unless "Again" of its settings is 0.
// Null link texts: no link.
void app_ShowTip(HWND owner, int tipId, int subId, const char* linkText, const char* linkTarget);
