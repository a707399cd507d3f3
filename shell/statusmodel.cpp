/*
 * Keeps the status texts, their icons and the progress line under one lock, and draws them.
 * Writers on any thread change the records; an icon they displace only moves to a retired list.
 * The window thread then calls ResolveIcons before Paint, so that the icons exist when drawn, and
 * Expire from a timer to drop entries that are due. Both destroy retired icons after leaving the
 * lock. Only the last entry in the list is painted, so when it expires the one before it shows
 * again.
 */
#include "shell/statusmodel.h"

#include <time.h>

#include <algorithm>

#include "platform/colorutil.h"
#include "platform/syscolors.h"

namespace {

int64_t MonotonicMilliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The seconds are widened before the multiplication, so it cannot overflow a 32-bit time_t. 12 s
  // and 345678901 ns give 12345.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX draws an ampersand as it
// stands instead of underlining the next letter.
constexpr UINT kEntryFormat = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;

COLORREF ShownColour(COLORREF colour) { return colour == STATUS_DEFAULT_COLOUR ? RGB(255, 255, 255) : colour; }

}  // namespace

FontDesc status_EntryFont() {
  FontDesc font;
  font.face = "Arial";
  font.height = 19;
  font.weight = 700;
  return font;
}

FontDesc status_ProgressFont() {
  FontDesc font;
  font.face = "Arial";
  font.height = 12;
  return font;
}

int status_FilledWidth(int position, int total) {
  // Position 50 of 200 fills 50 * 180 / 200 = 45 pixels; 300 of 200 gives 270 and is held to 180.
  if (total <= 0 || position <= 0) return 0;
  // 64 bits: a large position times the bar width overflows an int.
  const int64_t filled = static_cast<int64_t>(position) * STATUS_BAR_WIDTH / total;
  return static_cast<int>(std::min<int64_t>(filled, STATUS_BAR_WIDTH));
}

void status_GradientColours(COLORREF* left, COLORREF* right) {
  const COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
  if (left) *left = color_Average(caption, GetSysColor(COLOR_WINDOWFRAME));
  if (right) *right = color_Average(caption, GetSysColor(COLOR_WINDOW));
}

CStatusModel::CStatusModel(MillisecondClock clock) : m_clock(std::move(clock)) {}

CStatusModel::~CStatusModel() {
  // No lock is taken here, so no other thread may still be using the model when it is destroyed.
  for (auto& entry : m_entries) DestroyIcon(entry->icon);
  for (HICON icon : m_retiredIcons) DestroyIcon(icon);
}

void CStatusModel::SetIconLoader(IconLoader loader) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_iconLoader = std::move(loader);
}

int64_t CStatusModel::Now() const { return m_clock ? m_clock() : MonotonicMilliseconds(); }

// The caller holds m_lock. Clearing iconLoaded makes the next ResolveIcons try the entry's new id.
void CStatusModel::RetireIcon(CStatusEntry& entry) {
  if (entry.icon) m_retiredIcons.push_back(entry.icon);
  entry.icon = nullptr;
  entry.iconLoaded = false;
}

void CStatusModel::SetEntry(const char* text, int seconds, int /*kind*/, COLORREF colour, int iconId,
                            const void* owner) {
  // The clock is read before the lock is taken, so a supplied clock function never runs under it.
  const int64_t now = Now();
  std::lock_guard<std::mutex> lock(m_lock);
  CStatusEntry* entry = nullptr;
  if (owner) {
    // A reused entry keeps its place: with A then B in the list, a new text for A stays hidden
    // while B is there.
    for (auto it = m_entries.rbegin(); it != m_entries.rend() && !entry; ++it) {
      if ((*it)->owner == owner) entry = it->get();
    }
  }
  if (!entry) {
    m_entries.push_back(std::make_unique<CStatusEntry>());
    entry = m_entries.back().get();
    entry->owner = owner;
  }
  entry->colour = colour;
  entry->text = text ? text : "";
  entry->never = seconds < 1;
  // 5 seconds set at 10000 gives 15000; the widening keeps large second counts from overflowing an
  // int.
  entry->expiryMs = entry->never ? 0 : now + static_cast<int64_t>(seconds) * 1000;
  // The same icon again stays loaded; any other is loaded afresh.
  if (iconId != entry->iconId || iconId == 0) RetireIcon(*entry);
  // Stored only now because the test above needs the old id.
  entry->iconId = iconId;
}

void CStatusModel::ShowProgress(BOOL visible, int total, const char* text) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_progress) m_progress = std::make_unique<CStatusProgress>();
  // The position is left alone, so the bar keeps the last one set until SetProgressPos is called.
  m_progress->total = total;
  m_progress->text = text ? text : "";
  m_progress->visible = visible;
}

void CStatusModel::SetProgressPos(int position, const char* text) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_progress) return;
  m_progress->position = position;
  if (text) m_progress->text = text;
}

void CStatusModel::SetProgressText(const char* text) {
  std::lock_guard<std::mutex> lock(m_lock);
  // A line created here starts with visible FALSE, so its text shows without a bar.
  if (!m_progress) m_progress = std::make_unique<CStatusProgress>();
  if (text) m_progress->text = text;
}

BOOL CStatusModel::Expire() {
  const int64_t now = Now();
  std::vector<HICON> gone;
  BOOL any = FALSE;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    auto expired = [now](const std::unique_ptr<CStatusEntry>& entry) {
      // An entry goes at the very millisecond it is due: with expiry 15000 it stays at 14999 and
      // goes at 15000.
      return !entry->never && entry->expiryMs <= now;
    };
    // Icons are collected before remove_if, which moves the kept pointers forward and leaves
    // unusable ones at the tail.
    for (auto& entry : m_entries) {
      if (expired(entry) && entry->icon) gone.push_back(entry->icon);
    }
    const auto first = std::remove_if(m_entries.begin(), m_entries.end(), expired);
    // Only removed entries count for the result; freeing retired icons alone changes nothing on
    // screen.
    any = first != m_entries.end() ? TRUE : FALSE;
    m_entries.erase(first, m_entries.end());
    gone.insert(gone.end(), m_retiredIcons.begin(), m_retiredIcons.end());
    m_retiredIcons.clear();
  }
  for (HICON icon : gone) DestroyIcon(icon);
  return any;
}

BOOL CStatusModel::HasExpiryWork() const {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_retiredIcons.empty()) return TRUE;
  for (const auto& entry : m_entries)
    if (!entry->never) return TRUE;
  return FALSE;
}

BOOL CStatusModel::ResolveIcons() {
  std::vector<HICON> gone;
  BOOL loaded = FALSE;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    gone.swap(m_retiredIcons);
    for (auto& entry : m_entries) {
      if (entry->iconId == 0 || entry->iconLoaded) continue;
      // Marked before the outcome is known, so an id without an icon is tried once and not again
      // at every paint.
      entry->iconLoaded = true;
      // The loader runs under m_lock, which is not recursive, so it must not call back into this
      // model.
      entry->icon = m_iconLoader ? m_iconLoader(entry->iconId) : nullptr;
      if (entry->icon) loaded = TRUE;
    }
  }
  for (HICON icon : gone) DestroyIcon(icon);
  return loaded;
}

void CStatusModel::Paint(ICanvas& canvas, int width, int height, COLORREF leftColour, COLORREF rightColour) const {
  const int w = std::max(width, 1);
  const int h = std::max(height, 1);
  draw_GradientRect(&canvas, 0, 0, w, h, leftColour, rightColour, 1);

  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_entries.empty()) {
    const CStatusEntry& entry = *m_entries.back();
    RECT rect{0, 0, w, h};
    if (entry.icon) {
      // The icon covers x 8 to 24 and the text then starts at 32; without an icon the text starts
      // at 16.
      canvas.DrawIcon(rect.left + 8, rect.top + (h - 16) / 2, entry.icon, 16, 16);
      rect.left += 16;
    }
    canvas.SelectFont(status_EntryFont());
    canvas.SetTextColor(ShownColour(entry.colour));
    rect.left += 16;
    rect.top += 1;
    canvas.DrawText(entry.text, rect, kEntryFormat);
  }
  if (!m_progress) return;
  const CStatusProgress& progress = *m_progress;
  if (progress.visible) {
    // In a pane 600 wide the bar runs from 416 to 596. With 45 pixels filled, the two colours meet
    // at 461.
    const int left = w - STATUS_BAR_WIDTH - STATUS_BAR_RIGHT_GAP;
    const int top = (h - STATUS_BAR_HEIGHT) / 2;
    const int filled = status_FilledWidth(progress.position, progress.total);
    if (filled > 0) canvas.FillRect(left, top, left + filled, top + STATUS_BAR_HEIGHT, STATUS_BAR_FILL);
    if (filled < STATUS_BAR_WIDTH) {
      canvas.FillRect(left + filled, top, left + STATUS_BAR_WIDTH, top + STATUS_BAR_HEIGHT, STATUS_BAR_EMPTY);
    }
  }
  if (progress.text.empty()) return;
  canvas.SelectFont(status_ProgressFont());
  canvas.SetTextColor(ShownColour(progress.textColour));
  const int textWidth = canvas.GetTextExtent(progress.text).cx;
  // For text 60 wide in a pane of 600, a visible bar gives 420 + 60 = 480, less 4 is 476, the
  // middle of the bar. Without a bar, 540 less 4 lets the text end at 596.
  const int x = progress.visible ? w - STATUS_BAR_WIDTH + std::max(0, (STATUS_BAR_WIDTH - textWidth) / 2)
                                 : w - textWidth;
  const RECT rect{std::max(x, textWidth) - 4, 0, w, h};
  canvas.DrawText(progress.text, rect, kEntryFormat);
}

CStatusSnapshot CStatusModel::Snapshot() const {
  std::lock_guard<std::mutex> lock(m_lock);
  CStatusSnapshot shot;
  shot.entryCount = static_cast<int>(m_entries.size());
  if (!m_entries.empty()) {
    const CStatusEntry& entry = *m_entries.back();
    shot.hasEntry = true;
    shot.owner = entry.owner;
    shot.text = entry.text;
    shot.colour = entry.colour;
    shot.iconId = entry.iconId;
    shot.hasIcon = entry.icon != nullptr;
  }
  if (m_progress) {
    shot.hasProgress = true;
    // Copied whole, so the caller can read it after the lock is gone.
    shot.progress = *m_progress;
  }
  return shot;
}
