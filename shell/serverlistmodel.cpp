/*
 * Keeps the server list's row array in step with server sets that worker threads change. A changed
 * server runs through the filters in ApplyServerUpdate, which updates the sets and leaves a note
 * under the model's lock; the window's SyncRows later consumes the notes and picks a cheap append
 * or a full comparison. The drain loop feeds changed servers in small batches, while the re-filter
 * loop decides all servers again, presorts the shown set and posts a reload. The row array itself
 * has no lock, so only the window thread may touch it. Each note is made while the set's lock is
 * still held, which lets a pull trust that rows and notes agree.
 */
#include "shell/serverlistmodel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>

#include "core/game.h"
#include "core/messages.h"
#include "core/modcatalog.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/regions.h"
#include "core/neighbours/views.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "filters/filterapply.h"
#include "query/stopflags.h"
#include "shell/servercells.h"

namespace {

constexpr int kDrainBatch = 16;
constexpr int kLastGameType = 126;
// The kind values fill the high bits of a set code and are combined with a game type or
// modification id in the low bits: game type 5 with kInternetKind gives 0x20000005.
constexpr DWORD kGameNodeKind = 0x10000000;
constexpr DWORD kInternetKind = 0x20000000;
constexpr DWORD kModificationsKind = 0x40000000;
constexpr DWORD kModificationKind = 0x50000000;
constexpr DWORD kStandardKind = 0x60000000;
constexpr DWORD kGameTypesKind = 0x70000000;

// Both the filters and the region choice must pass. While there is no region framework, the
// filters decide alone.
int DefaultDecision(CServerRecord* server) {
  if (filter_ApplyToServer(server) != 1) return 0;
  CRegionFramework* regions = g_pRegionFramework.load();
  return regions ? (regions->ServerPassesFilter(server) == 1 ? 1 : 0) : 1;
}

HWND TreeWindow(HWND given) {
  if (given) return given;
  CSorvenixView* tree = g_pTreeView.load();
  return tree ? tree->GetHwnd() : 0;
}

// Where the same servers lie in the new rows.
void RemapSelection(const std::vector<CServerRecord*>& oldRows, const std::vector<CServerRecord*>& newRows,
                    const std::vector<int>& selected, int focused, std::vector<int>* newSelected, int* newFocused) {
  newSelected->clear();
  *newFocused = -1;
  CServerRecord* focusedServer =
      focused >= 0 && focused < static_cast<int>(oldRows.size()) ? oldRows[static_cast<size_t>(focused)] : nullptr;
  std::unordered_set<const CServerRecord*> wanted;
  wanted.reserve(selected.size());
  // Rows are turned into server pointers first, since a row number means nothing in the new array.
  // With old rows A, B, C, rows 0 and 2 selected and new rows C, A, B, the result is 0 and 1. A
  // server missing from the new rows drops out of the selection. Scanning the new rows in order
  // keeps the result ascending, as the control's own list is, so the two can be compared directly.
  for (int row : selected)
    if (row >= 0 && row < static_cast<int>(oldRows.size())) wanted.insert(oldRows[static_cast<size_t>(row)]);
  if (wanted.empty() && !focusedServer) return;
  for (size_t i = 0; i < newRows.size(); ++i) {
    if (wanted.count(newRows[i])) newSelected->push_back(static_cast<int>(i));
    if (newRows[i] == focusedServer) *newFocused = static_cast<int>(i);
  }
}

}  // namespace

// ---- pop-up slots -------------------------------------------------------------------

int CPopupSlots::Add(void* popup) {
  if (!popup) return -1;
  for (int i = 0; i < kCount; ++i) {
    if (!m_slots[i]) {
      m_slots[i] = popup;
      return i;
    }
  }
  return -1;
}

int CPopupSlots::Take(void* popup) {
  // Null marks a free slot, so without this test a null pop-up would match an empty slot and be
  // reported as taken.
  if (!popup) return 0;
  for (void*& slot : m_slots) {
    if (slot == popup) {
      slot = nullptr;
      return 1;
    }
  }
  return 0;
}

int CPopupSlots::HasFree() const {
  for (void* slot : m_slots)
    if (!slot) return 1;
  return 0;
}

std::vector<void*> CPopupSlots::TakeAll() {
  std::vector<void*> taken;
  // Each slot is cleared as its pointer is handed over, so a close report arriving later finds
  // nothing in Take and the caller of TakeAll is the one left to free the pop-up.
  for (void*& slot : m_slots) {
    if (slot) taken.push_back(slot);
    slot = nullptr;
  }
  return taken;
}

// ---- model ----------------------------------------------------------------------------

CServerListModel::CServerListModel() : m_lock(sync_CreateMutex()) {}

CServerListModel::~CServerListModel() { sync_CloseHandle(m_lock); }

void CServerListModel::SetDecideFunction(DecideFunction decide) { m_decide.store(decide); }

CServerSetPtr CServerListModel::GetShownSet() {
  SyncGuard guard(m_lock);
  return m_shown;
}

void CServerListModel::PostPending() {
  const HWND window = m_notify.load();
  // The window is tested first, so the flag is not set when there is nowhere to post. The exchange
  // lets one thread through; the others rely on the message already under way until a pull clears
  // the flag.
  if (!window || m_posted.exchange(1)) return;
  // A window that is gone takes nothing: the next change tries again.
  if (!PostMessage(window, WM_SV_ROWSPENDING, 0, 0)) m_posted.store(0);
}

// Notes, for the window's next pull, that the set's rows changed or that
// the server's row shows new values.
void CServerListModel::NoteChange(const CServerSetPtr& set, CServerRecord* server, int kind, int post) {
  {
    SyncGuard guard(m_lock);
    // The shown set is compared again here because the window may have switched folders since the
    // caller fetched it. Notes about a set no longer shown would only cause needless redraws.
    if (!set || set != m_shown) return;
    if (kind == kRowChanged) m_changed.insert(server);
    else if (kind == kRowsAppended) m_dirty = true;
    else m_moved = true;
  }
  m_recount.store(1);
  if (post) PostPending();
}

void CServerListModel::AddToSetTracked(CServerRecord* server, DWORD code) {
  if (!g_pViewFramework) return;
  CServerSetPtr set = g_pViewFramework->FindSet(code);
  if (!set) return;
  set->Lock();
  // A negative result means that nothing was added, so there is nothing to note.
  if (set->Add(server, 1) >= 0) NoteChange(set, nullptr, kRowsAppended, 1);
  set->Unlock();
}

void CServerListModel::ApplyServerUpdate(CServerRecord* server, int updateRows) {
  if (!server) return;
  DecideFunction decide = m_decide.load();
  const int include = (decide ? decide(server) : DefaultDecision(server)) == 1 ? 1 : 0;
  CServerSetPtr shown = GetShownSet();
  if (shown) {
    shown->Lock();
    // The shown set is updated on its own before the sweep over all sets, because the kind of note
    // depends on what changed here. A server that comes in is noted as appended and one that goes
    // out as moved, which forces the next pull to compare all rows.
    const int changed = shown->UpdateInclusion(server, include, 0, nullptr);
    // Rows that moved are found by the window's pull; a row that stayed
    // only needs its cells redrawn.
    if (changed) NoteChange(shown, nullptr, include ? kRowsAppended : kRowsMoved, updateRows);
    else if (include && shown->IsIncluded(server)) NoteChange(shown, server, kRowChanged, updateRows);
    shown->Unlock();
  }
  if (g_pViewFramework) g_pViewFramework->UpdateInclusionInAllSets(server, include);
  if (!include || server->lanFlag.load() != 1) return;

  int firstTime = 0;
  {
    SyncGuard guard(m_lock);
    // insert reports true for a server's first time only, and nothing removes servers from
    // m_announced, so the event fires once per server for the life of the model. It is fired after
    // the lock is released.
    firstTime = m_announced.insert(server).second ? 1 : 0;
  }
  if (firstTime) srv_FireFoundLanServerEvent();
  AddToSetTracked(server, static_cast<DWORD>(server->gameType.load()) | kGameNodeKind);
  AddToSetTracked(server, SET_LAN_ALL_GAMES);
  CServerSetPtr lan = g_pViewFramework ? g_pViewFramework->FindSet(SET_LAN_ALL_GAMES) : nullptr;
  const int notEmpty = lan && lan->GetIncludedCount() > 0 ? 1 : 0;
  PostMessage(TreeWindow(m_tree.load()), WM_SV_FOLDERNOTEMPTY, static_cast<WPARAM>(notEmpty),
              static_cast<LPARAM>(server->treeItemCode.load()));
}

void CServerListModel::OnInternetServer(CServerRecord* server) {
  if (!server) return;
  const DWORD game = static_cast<DWORD>(server->gameType.load());
  AddToSetTracked(server, game | kInternetKind);
  CModificationEntry entry;
  const int modification = server->modificationId.load();
  // A server without a modification, or with one the catalog does not know, counts as standard.
  // For game type 5, modification 12 and a gameTypeRule of 1, the codes used are 0x20000005,
  // 0x70000005 and 0x5000000C.
  if (modification != 0 && modcat_GetEntryCopy(static_cast<DWORD>(modification), &entry)) {
    AddToSetTracked(server, game | (entry.gameTypeRule == 1 ? kGameTypesKind : kModificationsKind));
    AddToSetTracked(server, static_cast<DWORD>(modification) | kModificationKind);
  } else {
    AddToSetTracked(server, game | kStandardKind);
  }
  // Comes last so that the filter decision also reaches the sets the server has just joined.
  ApplyServerUpdate(server, 1);
}

void CServerListModel::RequestRefilter() {
  {
    std::lock_guard<std::mutex> guard(m_refilterLock);
    // The flag is set before the wake-up: a thread woken first could find no request and go back
    // to sleep. Several requests before the next pass merge into one.
    m_refilter = true;
  }
  CServerListThreads::WakeRefilters();
}

int CServerListModel::TakeRefilterRequest() {
  std::lock_guard<std::mutex> guard(m_refilterLock);
  const int requested = m_refilter ? 1 : 0;
  m_refilter = false;
  return requested;
}

// Empties g_changedServers into the drain queue in one hold of its lock:
// taking its members one at a time from the front would move every later
// member each time.
void CServerListModel::RefillDrainQueue() {
  CServerSetPtr changed = g_changedServers;
  if (!changed) return;
  std::vector<CServerRecord*> taken;
  changed->Lock();
  const int count = changed->GetCount();
  taken.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) taken.push_back(changed->GetAt(i));
  // Copying and emptying share one hold of the lock, so a server that changes again afterwards
  // enters the set anew and gets another turn. The set's lock is released before the queue's is
  // taken, so the two are never nested here.
  if (count > 0) changed->RemoveAll();
  changed->Unlock();
  std::lock_guard<std::mutex> guard(m_drainLock);
  m_drainQueue.insert(m_drainQueue.end(), taken.begin(), taken.end());
}

size_t CServerListModel::GetDrainBacklog() {
  std::lock_guard<std::mutex> guard(m_drainLock);
  return m_drainQueue.size();
}

// Takes servers from the front of the queue and refills it from the global set only when it runs
// empty. With 40 changed servers and none added meanwhile, three calls return 16, 16 and 8.
// Stopping is checked before each server, and what is left stays queued.
int CServerListModel::DrainPass(const std::atomic<int>* stop) {
  int applied = 0;
  for (int i = 0; i < kDrainBatch; ++i) {
    if (g_shutdown.load() || (stop && stop->load())) break;
    CServerRecord* server = nullptr;
    {
      std::lock_guard<std::mutex> guard(m_drainLock);
      if (!m_drainQueue.empty()) {
        server = m_drainQueue.front();
        m_drainQueue.pop_front();
      }
    }
    if (!server) {
      RefillDrainQueue();
      std::lock_guard<std::mutex> guard(m_drainLock);
      if (m_drainQueue.empty()) break;
      server = m_drainQueue.front();
      m_drainQueue.pop_front();
    }
    if (!server) continue;
    ApplyServerUpdate(server, 1);
    // Told after the sets are updated, so the frame sees the server's new inclusion.
    if (CMainFrame* frame = g_pMainFrame.load()) frame->OnServerChanged(server);
    ++applied;
  }
  return applied;
}

int CServerListModel::RefilterAll(const std::atomic<int>* stop) {
  for (int game = 1; game <= kLastGameType; ++game) {
    const int count = srv_GetServerCount(game);
    for (int slot = 0; slot < count; ++slot) {
      if (g_shutdown.load() || (stop && stop->load())) return 0;
      // Passing 0 notes the changes without posting, which spares the window a series of pulls
      // during the sweep; the reload posted afterwards picks them all up.
      if (CServerRecord* server = srv_GetServerAt(game, slot)) ApplyServerUpdate(server, 0);
    }
  }
  return 1;
}

void CServerListModel::PresortShownSet() {
  const int column = m_sortColumn.load();
  const int ascending = m_sortAscending.load();
  CServerSetPtr shown = GetShownSet();
  // The column is -1 until the window has sorted a shown set for the first time, and until then
  // there is no order to prepare.
  if (column < 0 || !shown) return;
  shown->Lock();
  auto& included = const_cast<std::vector<CServerRecord*>&>(shown->GetIncludedArray());
  list_SortServers(included, column, ascending);
  shown->ResetIncludedIndexCache(0);
  {
    SyncGuard guard(m_lock);
    // The change count is read while the set's lock is still held, so it describes exactly the
    // sorted rows. m_moved is set because rows may have changed places, which an append-only pull
    // would miss.
    m_presorted = Presorted{shown.get(), column, ascending, shown->GetIncludedChanges(0)};
    m_moved = true;
  }
  shown->Unlock();
}

// The window thread, with the set's lock held, as it takes the set's rows.
void CServerListModel::NoteRowsTaken(CServerSet* set) {
  m_rowsSet = set;
  m_rowsRearrangements = set ? set->GetIncludedRearrangements(0) : 0;
}

// The set's lock is held: the rows are as the presort left them when the
// set has not changed since.  A presort stands in for one sort only (the
// reload's): later sorts take the servers' newer values.
bool CServerListModel::TakePresorted(CServerSet* set, int column, int ascending) {
  SyncGuard guard(m_lock);
  const bool presorted = m_presorted.set == set && m_presorted.column == column &&
                         m_presorted.ascending == ascending && m_presorted.changes == set->GetIncludedChanges(0);
  // Cleared whether or not it matched. If the count was 40 after the presort and one server has
  // joined since, 41 no longer matches and the caller sorts again.
  m_presorted = Presorted();
  return presorted;
}

int CServerListModel::TakeRecountRequest() { return m_recount.exchange(0); }

// ---- window thread ---------------------------------------------------------------------

CServerRecord* CServerListModel::GetServerAt(int row) const {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return nullptr;
  return m_rows[static_cast<size_t>(row)];
}

int CServerListModel::FindRow(CServerRecord* server) const {
  if (!server) return -1;
  auto it = std::find(m_rows.begin(), m_rows.end(), server);
  return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

std::vector<CServerRecord*> CServerListModel::ServersOfRows(const std::vector<int>& rows) const {
  std::vector<CServerRecord*> servers;
  for (int row : rows)
    if (CServerRecord* server = GetServerAt(row)) servers.push_back(server);
  return servers;
}

int CServerListModel::SyncLocked(IServerListRows* rows, CServerSet* set, std::vector<CServerRecord*>&& fresh) {
  NoteRowsTaken(set);
  std::unordered_set<CServerRecord*> changed;
  bool dirty = false;
  {
    SyncGuard guard(m_lock);
    // Cleared as the notes are taken, under the same lock, so a change noted after this point
    // posts a new message and is not left waiting.
    m_posted.store(0);
    changed.swap(m_changed);
    dirty = m_dirty || m_moved;
    m_dirty = false;
    m_moved = false;
  }
  // Compares the row pointers themselves, so it tells whether any position holds another server,
  // not whether values changed. The empty case is kept away from memcmp, which must not be given a
  // null pointer.
  const bool moved = fresh.size() != m_rows.size() ||
                     (!fresh.empty() && std::memcmp(fresh.data(), m_rows.data(), fresh.size() * sizeof fresh[0]) != 0);
  if (!moved && changed.empty() && !dirty) return 0;
  const int top = std::max(0, rows->GetTopRow());
  // The range includes last, one row more than a full page, to cover a row that is partly visible:
  // with top 10 and 20 rows per page, rows 10 to 30 are checked.
  const int last = top + std::max(1, rows->GetRowsPerPage());
  std::vector<int> selected, newSelected;
  int focused = -1, newFocused = -1;
  bool reselect = false;
  if (moved) {
    rows->GetSelectedRows(&selected);
    focused = rows->GetFocusedRow();
    if (!selected.empty() || focused >= 0) {
      RemapSelection(m_rows, fresh, selected, focused, &newSelected, &newFocused);
      reselect = newSelected != selected || newFocused != focused;
    }
  }
  bool pageMoved = false;
  if (moved) {
    for (int row = top; row <= last && !pageMoved; ++row) {
      // A row beyond the end counts as null, so rows that appear in or vanish from the visible
      // page are noticed as well as those that change places.
      const CServerRecord* before = row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)] : nullptr;
      const CServerRecord* after = row < static_cast<int>(fresh.size()) ? fresh[static_cast<size_t>(row)] : nullptr;
      pageMoved = before != after;
    }
  }
  const bool countChanged = fresh.size() != m_rows.size();
  // The new array must be in place before the control hears of the new count, as it may then ask
  // for any row below that count. All comparisons with the old rows are finished by now.
  m_rows = std::move(fresh);
  const int count = static_cast<int>(m_rows.size());
  // The count first: selecting rows beyond the old count would be ignored.
  if (countChanged) rows->SetRowCount(count);
  if (reselect) rows->SetSelection(newSelected, newFocused);
  if (count == 0) {
    if (countChanged) rows->EraseRows();
    return 1;
  }
  if (pageMoved) {
    rows->RedrawVisibleRows();
    return 1;
  }
  for (int row = top; row <= last && row < count; ++row)
    if (changed.count(m_rows[static_cast<size_t>(row)])) rows->RedrawRow(row);
  return 1;
}

int CServerListModel::SyncAppended(IServerListRows* rows, const std::vector<CServerRecord*>& included) {
  std::unordered_set<CServerRecord*> changed;
  {
    SyncGuard guard(m_lock);
    m_posted.store(0);
    changed.swap(m_changed);
    m_dirty = false;
  }
  const size_t before = m_rows.size();
  if (included.size() == before && changed.empty()) return 0;
  // With 100 rows held and 103 included, only positions 100 to 102 are copied. The caller has made
  // sure that the included rows are not fewer than those held, otherwise this range would run
  // backwards. Existing row numbers keep their servers, so selection and focus need no work.
  m_rows.insert(m_rows.end(), included.begin() + static_cast<std::ptrdiff_t>(before), included.end());
  const int count = static_cast<int>(m_rows.size());
  const int top = std::max(0, rows->GetTopRow());
  const int last = top + std::max(1, rows->GetRowsPerPage());
  if (m_rows.size() != before) {
    rows->SetRowCount(count);
    // The first new row has the old count as its number. With rows 0 to 20 on view, growing from
    // 18 rows redraws the page, while growing from 100 changes only the count and leaves the
    // visible rows to the loop below.
    if (static_cast<int>(before) <= last) {
      rows->RedrawVisibleRows();
      return 1;
    }
  }
  for (int row = top; row <= last && row < count; ++row)
    if (changed.count(m_rows[static_cast<size_t>(row)])) rows->RedrawRow(row);
  return 1;
}

int CServerListModel::SyncRows(IServerListRows* rows) {
  if (!rows) return 0;
  CServerSetPtr shown = GetShownSet();
  if (!shown) return SyncLocked(rows, nullptr, std::vector<CServerRecord*>());
  shown->Lock();
  // A reference into the set, valid only while its lock is held; hence the unlock after the copy.
  const std::vector<CServerRecord*>& included = shown->GetIncludedArray();
  bool moved = false;
  {
    SyncGuard guard(m_lock);
    moved = m_moved || shown != m_shown;
  }
  // Rows only added at the end (what a refresh mostly does): the rows held
  // stay as they are and only the new ones are copied, so a pull costs what
  // changed, not the whole folder.  The set's own count of rearrangements
  // tells too: a server can leave the set without a note to the model (LAN
  // expiry, a duplicate record dropped by the master client).
  const bool onlyAppended = !moved && m_rowsSet == shown.get() &&
                            m_rowsRearrangements == shown->GetIncludedRearrangements(0) &&
                            included.size() >= m_rows.size();
  int result = 0;
  if (onlyAppended) result = SyncAppended(rows, included);
  else result = SyncLocked(rows, shown.get(), std::vector<CServerRecord*>(included));
  shown->Unlock();
  return result;
}

void CServerListModel::ShowFolder(IServerListRows* rows, DWORD folderCode, int keepSelection) {
  if (!rows) return;
  CServerSetPtr set = g_pViewFramework ? g_pViewFramework->FindSet(folderCode) : nullptr;
  // On a reload the rows are first brought up to date, so the selection follows its servers.
  // Otherwise the selection is dropped before the rows change, or SyncLocked would carry it over
  // to servers that both folders contain.
  if (keepSelection == 1 && set == GetShownSet()) SyncRows(rows);
  else if (rows->GetRowCount() > 0) rows->SetSelection(std::vector<int>(), -1);
  {
    SyncGuard guard(m_lock);
    m_shown = set;
    m_folderCode.store(folderCode);
    m_moved = true;
    // Pending notes belong to the set shown before. Setting m_moved makes the next comparison
    // treat the rows as new, even if both sets happen to match.
    m_changed.clear();
  }
  m_recount.store(1);
  if (!set) {
    SyncLocked(rows, nullptr, std::vector<CServerRecord*>());
    return;
  }
  set->Lock();
  std::vector<CServerRecord*> fresh = set->GetIncludedArray();
  SyncLocked(rows, set.get(), std::move(fresh));
  set->Unlock();
  if (m_rows.empty()) rows->EraseRows();
  else rows->RedrawVisibleRows();
}

int CServerListModel::SortRows(IServerListRows* rows, int column, int ascending) {
  if (!rows) return -1;
  CServerSetPtr shown = GetShownSet();
  if (!shown) {
    rows->RedrawVisibleRows();
    return -1;
  }
  m_sortColumn.store(column);
  m_sortAscending.store(ascending);
  shown->Lock();
  // The held rows must match the set before the selection is read; otherwise the selected row
  // numbers and the order being sorted would refer to different arrays.
  SyncLocked(rows, shown.get(), std::vector<CServerRecord*>(shown->GetIncludedArray()));
  std::vector<int> selected;
  rows->GetSelectedRows(&selected);
  const int focused = rows->GetFocusedRow();
  // The set lets its holder reorder the included rows while it holds the
  // set's lock; the positions are re-read afterwards.
  auto& included = const_cast<std::vector<CServerRecord*>&>(shown->GetIncludedArray());
  if (!TakePresorted(shown.get(), column, ascending)) {
    list_SortServers(included, column, ascending);
    shown->ResetIncludedIndexCache(0);
  }
  std::vector<CServerRecord*> sorted = included;
  // Recorded after the sort, so that whatever the sort did to the set's count is not mistaken for
  // a later rearrangement at the next pull.
  NoteRowsTaken(shown.get());
  shown->Unlock();
  std::vector<int> newSelected;
  int newFocused = -1;
  RemapSelection(m_rows, sorted, selected, focused, &newSelected, &newFocused);
  m_rows = std::move(sorted);
  if (!selected.empty() || focused >= 0) rows->SetSelection(newSelected, newFocused);
  rows->RedrawVisibleRows();
  return newFocused;
}

// ---- threads ---------------------------------------------------------------------------

namespace {

// The started lists' threads, for the wake-ups that come from elsewhere.
struct StartedLists {
  std::mutex lock;
  std::vector<CServerListThreads*> threads;
};

StartedLists& Started() {
  static StartedLists* started = new StartedLists;  // never destroyed: workers may call it late
  return *started;
}

// A pass applies batches back to back while the backlog lasts, for at most
// this long, so that a refresh's rows keep up with its replies.
constexpr auto kDrainPassBudget = std::chrono::milliseconds(8);

}  // namespace

void CServerListThreads::WakeDrains() {
  StartedLists& started = Started();
  std::lock_guard<std::mutex> guard(started.lock);
  // The registry's lock is held during the calls. Stop removes its object under the same lock, so
  // once that is done no wake-up can reach an object about to be destroyed.
  for (CServerListThreads* threads : started.threads) threads->Wake(&threads->m_changes);
}

void CServerListThreads::WakeRefilters() {
  StartedLists& started = Started();
  std::lock_guard<std::mutex> guard(started.lock);
  for (CServerListThreads* threads : started.threads) threads->Wake(&threads->m_requests);
}

void CServerListThreads::Wake(uint64_t* counter) {
  {
    std::lock_guard<std::mutex> guard(m_waitLock);
    // Raised under the lock that waiters hold while testing the counter, so a wake-up cannot slip
    // in between the test and the sleep. Both threads share one condition variable, so all are
    // notified and each checks its own counter.
    ++*counter;
  }
  m_wake.notify_all();
}

uint64_t CServerListThreads::Read(const uint64_t* counter) {
  std::lock_guard<std::mutex> guard(m_waitLock);
  return *counter;
}

bool CServerListThreads::WaitForWork(const uint64_t* counter, uint64_t seen) {
  std::unique_lock<std::mutex> lock(m_waitLock);
  // If the counter was 7 when the pass began and a change raised it to 8 during the pass, this
  // returns at once instead of sleeping over that change.
  m_wake.wait(lock, [&] { return *counter != seen || m_stop.load() != 0 || g_shutdown.load() != 0; });
  return m_stop.load() == 0 && g_shutdown.load() == 0;
}

void CServerListThreads::Start(HWND reloadWindow) {
  // A second Start before Stop does nothing, as assigning to a std::thread that is still joinable
  // ends the program.
  if (m_drain.joinable() || m_refilter.joinable()) return;
  m_reloadWindow = reloadWindow;
  m_stop.store(0);
  {
    StartedLists& started = Started();
    std::lock_guard<std::mutex> guard(started.lock);
    started.threads.push_back(this);
  }
  g_srvChangedWake.store(&CServerListThreads::WakeDrains);
  m_drain = std::thread([this] { DrainLoop(); });
  m_refilter = std::thread([this] { RefilterLoop(); });
}

void CServerListThreads::Stop() {
  {
    StartedLists& started = Started();
    std::lock_guard<std::mutex> guard(started.lock);
    std::erase(started.threads, this);
  }
  {
    std::lock_guard<std::mutex> guard(m_waitLock);
    // Set under the wait lock for the same reason as the counters: a thread about to sleep would
    // otherwise miss it and the join would hang. A repeated Stop, such as the destructor's, finds
    // nothing to erase or join.
    m_stop.store(1);
  }
  m_wake.notify_all();
  if (m_drain.joinable()) m_drain.join();
  if (m_refilter.joinable()) m_refilter.join();
}

bool CServerListThreads::Pause(int milliseconds) {
  std::unique_lock<std::mutex> lock(m_waitLock);
  // The condition leaves the counters out, so new work does not shorten the pause; only stopping
  // does.
  m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                  [this] { return m_stop.load() != 0 || g_shutdown.load() != 0; });
  return m_stop.load() == 0 && g_shutdown.load() == 0;
}

// g_shutdown wakes nobody: it is set before the list's threads are stopped
// (Stop wakes them), and until then a wait for work may outlast it.
void CServerListThreads::DrainLoop() {
  for (;;) {
    // Read before any work is done, so changes that arrive during the pass count as unseen.
    const uint64_t seen = Read(&m_changes);
    const auto until = std::chrono::steady_clock::now() + kDrainPassBudget;
    // The time is checked after each full batch, so at least one batch runs per pass, and a short
    // batch ends it early.
    while (m_model->DrainPass(&m_stop) == kDrainBatch && std::chrono::steady_clock::now() < until) {
    }
    if (!Pause(16)) return;
    // The backlog covers servers already moved to the queue, whose wake-ups may lie before seen;
    // waiting on the counter alone could leave them unapplied.
    if (m_model->GetDrainBacklog() == 0 && !WaitForWork(&m_changes, seen)) return;
  }
}

void CServerListThreads::RefilterLoop() {
  for (;;) {
    const uint64_t seen = Read(&m_requests);
    // The flag is tested before the first wait, so a request made before Start is still served. A
    // sweep cut short by stopping returns 0 and posts no reload.
    if (m_model->TakeRefilterRequest() && m_model->RefilterAll(&m_stop)) {
      m_model->PresortShownSet();
      PostMessage(m_reloadWindow, WM_SV_SHOWFOLDER, static_cast<WPARAM>(-1), 0);
    }
    if (!Pause(8) || !WaitForWork(&m_requests, seen)) return;
  }
}
