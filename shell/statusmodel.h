#pragma once
// The status pane without a window: its timed entries (one per owner), the
// progress line and the drawing rules.  CStatusPaneView (shell/statusview.h)
// mirrors it; tests drive it with their own clock and icon loader.
//
// Thread rule: every member may be called from any thread; the entries and
// the progress line are read and written under the model's lock.  A writer
// only records an entry's icon id: icons are loaded and destroyed by
// ResolveIcons, Expire and the destructor, which the pane runs on the window
// thread, so no toolkit object is made or freed on a worker.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/icon.h"
#include "platform/types.h"

// A colour of -1 (as the callers pass it) draws white.
constexpr COLORREF STATUS_DEFAULT_COLOUR = 0xFFFFFFFF;

// Geometry of the progress bar at the pane's right end.
constexpr int STATUS_BAR_WIDTH = 180;
constexpr int STATUS_BAR_HEIGHT = 14;
constexpr int STATUS_BAR_RIGHT_GAP = 4;
constexpr COLORREF STATUS_BAR_FILL = RGB(0, 0, 127);
constexpr COLORREF STATUS_BAR_EMPTY = RGB(172, 172, 172);

// Period of the pane's expiry timer.
constexpr unsigned STATUS_EXPIRY_TICK_MS = 256;

// The fonts of the entry text and of the progress text.
FontDesc status_EntryFont();
FontDesc status_ProgressFont();

// Filled pixels of the bar for position of total: position * 180 / total,
// held to 0..180; 0 when total is 0 or below (nothing to divide by).
int status_FilledWidth(int position, int total);

// The two ends of the background gradient from the current system colours:
// active caption averaged with the window frame (left) and with the window
// background (right).
void status_GradientColours(COLORREF* left, COLORREF* right);

struct CStatusEntry {
  const void* owner = nullptr;  // compared only, never followed
  std::string text;
  COLORREF colour = STATUS_DEFAULT_COLOUR;
  bool never = true;            // shown until replaced
  int64_t expiryMs = 0;         // on the model's clock
  int iconId = 0;
  HICON icon = nullptr;         // loaded on the window thread from iconId
  bool iconLoaded = false;      // the load of iconId was tried
};

struct CStatusProgress {
  std::string text;
  COLORREF textColour = STATUS_DEFAULT_COLOUR;
  int total = 0;
  int position = 0;
  BOOL visible = FALSE;
};

// What the pane shows now (tests and the pane's dump).
struct CStatusSnapshot {
  int entryCount = 0;
  bool hasEntry = false;  // the newest entry below
  const void* owner = nullptr;
  std::string text;
  COLORREF colour = STATUS_DEFAULT_COLOUR;
  int iconId = 0;
  bool hasIcon = false;
  bool hasProgress = false;
  CStatusProgress progress;
};

class CStatusModel {
 public:
  // Milliseconds on a clock that never goes back; the default counts from
  // CLOCK_MONOTONIC, so a change of the wall clock never keeps an entry
  // forever nor drops it early.
  using MillisecondClock = std::function<int64_t()>;
  // The 16 x 16 icon of an id, null when there is none.
  using IconLoader = std::function<HICON(int iconId)>;

  explicit CStatusModel(MillisecondClock clock = {});
  ~CStatusModel();
  CStatusModel(const CStatusModel&) = delete;
  CStatusModel& operator=(const CStatusModel&) = delete;

  // Set once, before the pane shows anything.
  void SetIconLoader(IconLoader loader);

  // The newest entry of a non-null owner is reused in its place; a null
  // owner, or one without an entry, appends a new one.  seconds below 1:
  // never expires.  kind is accepted and not used: every kind looks alike.
  void SetEntry(const char* text, int seconds, int kind, COLORREF colour, int iconId, const void* owner);
  // Creates the progress line when missing; a null text is empty.
  void ShowProgress(BOOL visible, int total, const char* text);
  // Nothing while there is no progress line; a null text keeps the text.
  void SetProgressPos(int position, const char* text);
  // Creates the progress line when missing; a null text keeps the text.
  void SetProgressText(const char* text);

  // The expiry tick: frees every entry whose time has come.  TRUE when any
  // went (the pane then repaints).  Window thread.
  BOOL Expire();
  // TRUE while the expiry tick has work: an entry that expires, or an icon
  // waiting to be destroyed.
  BOOL HasExpiryWork() const;
  // Loads the icons that writers asked for and destroys the ones they
  // replaced.  TRUE when an icon was loaded.  Window thread.
  BOOL ResolveIcons();

  // Draws the whole pane, width by height (each at least 1), under the
  // lock.  Window thread (it draws the entries' icons).
  void Paint(ICanvas& canvas, int width, int height, COLORREF leftColour, COLORREF rightColour) const;

  CStatusSnapshot Snapshot() const;

 private:
  int64_t Now() const;
  void RetireIcon(CStatusEntry& entry);

  MillisecondClock m_clock;
  IconLoader m_iconLoader;
  mutable std::mutex m_lock;  // the entries, the progress line and the retired icons
  std::vector<std::unique_ptr<CStatusEntry>> m_entries;  // oldest first; the last one is shown
  std::unique_ptr<CStatusProgress> m_progress;
  std::vector<HICON> m_retiredIcons;
};
