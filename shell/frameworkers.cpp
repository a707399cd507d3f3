/*
 * Runs two background workers on a shared thread base: one counts a server set for a caption, the
 * other passes the selected server to the panes and has it re-queried. Callers put work in a queue
 * under m_lock and wake the gate; Run takes it out, works without the lock and waits again.
 * Stopping flags are tested between steps so that a join does not wait for a whole pass.
 */
#include "shell/frameworkers.h"

#include <cstdio>
#include <thread>

#include "core/messages.h"
#include "core/neighbours/display.h"
#include "core/records.h"
#include "platform/clock.h"
#include "query/stopflags.h"
#include "shell/frameglobals.h"

namespace {

// The signed difference keeps the order right when the 32-bit clock wraps: now 0xFFFFFFF0 and
// deadline 0x10 give -32, so the deadline is still ahead.
bool Before(uint32_t now, uint32_t deadline) { return static_cast<int32_t>(now - deadline) < 0; }

// A deadline further ahead than its own span is one from before the clock
// moved back: it is due now rather than after the jump.
bool Waiting(uint32_t now, uint32_t deadline, uint32_t span) {
  // With a span of 256, a deadline of 50256 and a clock set back to 10000, the distance is 40256,
  // so the wait counts as over.
  return Before(now, deadline) && deadline - now <= span;
}

}  // namespace

// ---- the shared thread -------------------------------------------------------------------

int CFrameWorker::StartThread() {
  if (m_thread.joinable()) return 1;
  // Both stop marks are cleared before the thread exists; left over from an earlier StopThread,
  // they would end the new Run at once.
  m_stop.store(0);
  m_gate.SetStopped(0);
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (...) {
    return 0;
  }
  m_running.store(1);
  return 1;
}

void CFrameWorker::StopThread() {
  m_running.store(0);
  // The flag is set before the gate is stopped, so a thread woken by the gate already finds
  // Stopping() true. The join means this must not be called from the worker's own thread, for
  // example from a sink.
  m_stop.store(1);
  m_gate.SetStopped(1);
  if (m_thread.joinable()) m_thread.join();
}

bool CFrameWorker::Stopping() const { return m_stop.load() || g_shutdown.load(); }

// ---- status counter ---------------------------------------------------------------------

CStatusCounts frame_CountServers(CServerSet* set, const std::atomic<int>* stop) {
  CStatusCounts counts;
  if (!set) return counts;
  const int n = set->GetIncludedCount();
  for (int i = 0; i < n; ++i) {
    // Stopping early returns a partial count; CStatusCounter::Run tests Stopping() again and drops
    // it.
    if ((stop && stop->load()) || g_shutdown.load()) break;
    CServerRecord* record = set->GetIncludedAt(i, 1);
    if (!record) continue;
    ++counts.servers;
    // Other threads get a turn while a large set is counted.
    if (counts.servers % 9 == 0) std::this_thread::yield();
    // A server that has not answered counts in servers only, adding nothing to active, players or
    // slots.
    if (record->answerCount.load() <= 0) continue;
    int players = record->currentPlayers.load();
    if (!g_includeBotsInPlayerCount.load()) players -= record->bots.load();
    int slots = record->maxPlayers.load();
    if (g_excludeReservedSlots.load() == 1) slots -= record->reservedSlots.load();
    ++counts.active;
    // Players and bots are separate loads that another thread may change in between. With 5
    // players and 7 bots the server adds 0, not -2, to the total.
    counts.players += players < 0 ? 0 : players;
    counts.slots += slots;
  }
  return counts;
}

std::string frame_StatusCaption(const CStatusCounts& counts) {
  // The fixed text takes 54 characters and four ints at most 11 each, so 98 and the terminator
  // fit.
  char text[160];
  std::snprintf(text, sizeof text, "Servers: %d (active: %d)  Active players: %d  Player slots: %d", counts.servers,
                counts.active, counts.players, counts.slots);
  return text;
}

CStatusCounter::CStatusCounter(CaptionSink sink) : m_sink(std::move(sink)) {}

CStatusCounter::~CStatusCounter() { Stop(); }

int CStatusCounter::Start() { return StartThread(); }

void CStatusCounter::Stop() {
  StopThread();
  std::lock_guard lock(m_lock);
  m_requests.clear();
}

int CStatusCounter::Queue(const CServerSetPtr& set) {
  if (!set || g_shutdown.load() || !Running()) return 0;
  {
    std::lock_guard lock(m_lock);
    // Only waiting sets are compared. A set being counted has already left the queue, so it can be
    // queued again and its later changes get counted.
    for (const CServerSetPtr& waiting : m_requests)
      if (waiting == set) return 0;
    m_requests.push_back(set);
  }
  m_gate.Wake();
  return 1;
}

CServerSetPtr CStatusCounter::TakeRequest() {
  std::lock_guard lock(m_lock);
  if (m_requests.empty()) return nullptr;
  CServerSetPtr set = std::move(m_requests.front());
  m_requests.pop_front();
  return set;
}

void CStatusCounter::Run() {
  while (!Stopping()) {
    CServerSetPtr set = TakeRequest();
    if (!set) {
      if (m_gate.Wait() == GATE_STOPPED) break;
      continue;
    }
    const CStatusCounts counts = frame_CountServers(set.get(), &m_stop);
    // Gives up the worker's share before the sink call and the pause, so it does not keep a set
    // alive that everyone else has released.
    set.reset();
    if (Stopping()) break;
    if (m_sink) m_sink(frame_StatusCaption(counts));
    // At most one count a pass.
    const uint32_t next = timeGetTime() + FRAME_SELECTED_PASS_MS;
    // Looped because a new request also wakes the gate; without the loop a burst of requests would
    // cut the pause short.
    while (!Stopping() && Before(timeGetTime(), next)) {
      if (m_gate.WaitUntil(next) == GATE_STOPPED) break;
    }
  }
}

// ---- selected-server worker ----------------------------------------------------------------

CSelectedServerWorker::CSelectedServerWorker(CSelectedServerTargets targets) : m_targets(std::move(targets)) {}

CSelectedServerWorker::~CSelectedServerWorker() { Stop(); }

int CSelectedServerWorker::Start() {
  // Due at once, so the first selection is not held back by a pass time from an earlier run.
  m_nextPass = timeGetTime();
  return StartThread();
}

void CSelectedServerWorker::Stop() {
  StopThread();
  std::lock_guard lock(m_lock);
  m_queue.clear();
}

void CSelectedServerWorker::QueueSelectedServer(CServerRecord* record) {
  if (g_shutdown.load()) return;
  {
    std::lock_guard lock(m_lock);
    m_queue.push_back(record);
  }
  m_gate.Wake();
}

void CSelectedServerWorker::RequeueIfSelected(CServerRecord* record) {
  // Null is refused first: with nothing selected it would equal m_selected and queue an empty
  // update.
  if (!record || record != m_selected.load()) return;
  QueueSelectedServer(record);
}

CSelectedServerWorker::CTaken CSelectedServerWorker::Take() {
  std::lock_guard lock(m_lock);
  CTaken taken;
  if (m_queue.empty()) return taken;
  // Null is a valid selection, so any tells "nothing queued" from "nothing selected". Only the
  // newest entry is kept; the older ones are dropped with the clear.
  taken.any = true;
  taken.record = m_queue.back();
  m_queue.clear();
  return taken;
}

// The rule runs on the monotonic clock; should the clock still move back
// (a test's clock), the interval starts again then instead of never ending.
void CSelectedServerWorker::CheckRequery(uint32_t now) {
  m_nextCheck = now + FRAME_REQUERY_CHECK_MS;
  const int32_t elapsed = static_cast<int32_t>(now - m_lastRequery);
  // Checks come 256 ms apart, so with punctual wake-ups the interval is first met at the 40th
  // check, 10240 ms after the last. A negative elapsed time means the clock went back and falls
  // through to a re-query.
  if (!m_requeryDue && elapsed >= 0 && elapsed < static_cast<int32_t>(FRAME_REQUERY_INTERVAL_MS)) return;
  m_requeryDue = false;
  // Stamped before the option is tested, so switching the option on again waits for the rest of
  // the current interval.
  m_lastRequery = now;
  if (Stopping()) return;
  if (m_targets.refreshSelected && m_targets.refreshSelected->load() != 1) return;
  if (m_targets.requery) m_targets.requery(m_selected.load());
}

void CSelectedServerWorker::Deliver(CServerRecord* record, bool newSelection) {
  const WPARAM kind = newSelection ? 1 : 0;
  const LPARAM paneRecord = newSelection ? reinterpret_cast<LPARAM>(record) : 0;
  for (HWND pane : {m_targets.players, m_targets.rules}) {
    // Tested before each post, so a stop during delivery leaves the remaining windows without a
    // message.
    if (Stopping()) return;
    if (pane) PostMessage(pane, WM_SV_SERVERUPDATED, kind, paneRecord);
  }
  if (Stopping()) return;
  if (m_targets.map) PostMessage(m_targets.map, WM_SV_MAPSERVER, kind, reinterpret_cast<LPARAM>(record));
  if (!newSelection && record && m_targets.refreshServerWindow) m_targets.refreshServerWindow(record);
}

void CSelectedServerWorker::Run() {
  while (!Stopping()) {
    const uint32_t now = timeGetTime();
    if (Waiting(now, m_nextPass, FRAME_SELECTED_PASS_MS)) {
      if (m_gate.WaitUntil(m_nextPass) == GATE_STOPPED) break;
      // Goes round to read the clock again, since a newly queued selection can end the wait before
      // the pass is due. The queue stays untouched until then, which lets a burst collapse.
      continue;
    }
    const CTaken taken = Take();
    bool newSelection = false;
    if (taken.any) {
      m_nextPass = now + FRAME_SELECTED_PASS_MS;
      newSelection = taken.record != m_selected.load();
      if (newSelection) {
        m_requeryDue = true;
        // Puts the first re-query 256 ms after the selection, so moving quickly through the list
        // does not query each server passed; every new selection pushes it back again.
        m_nextCheck = now + FRAME_REQUERY_CHECK_MS;
      }
      m_selected.store(taken.record);
    }
    if (m_selected.load() && !Waiting(now, m_nextCheck, FRAME_REQUERY_CHECK_MS)) CheckRequery(now);
    if (taken.any && !Stopping()) Deliver(taken.record, newSelection);
    // With nothing selected there is no check to wake for, so the thread sleeps until it is woken.
    const int woke = m_selected.load() ? m_gate.WaitUntil(m_nextCheck) : m_gate.Wait();
    if (woke == GATE_STOPPED) break;
  }
}
