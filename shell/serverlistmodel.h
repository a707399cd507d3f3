#pragma once
// The rows of the server list, free of any window.
//
// The list shows the included members of one server set (the folder picked
// in the tree).  Query workers, the drain thread and the re-filter thread
// change those sets at any time; they never touch the list control.  They
// apply their change to the sets, note here that the rows are out of date
// and post one message to the list's window, which then pulls: SyncRows
// copies the shown set's rows, keeps the same servers selected and focused
// wherever they moved, and tells the list control its new row count and
// what to redraw.  The list control therefore always reads a row array that
// only the window thread changes, so a row index means the same server to
// the control, its selection and its fill callback.
//
// Lock order: a server set's lock, then the model's lock.  The window
// thread takes both; workers take them only around one set change.  No
// worker ever waits for the window thread.
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/serverset.h"
#include "platform/sync.h"
#include "platform/types.h"
#include "platform/winmsg.h"

struct CServerRecord;

// Posted to the list's window when its rows are out of date (at most one
// until the window has pulled).
constexpr UINT WM_SV_ROWSPENDING = WM_USER + 11100;

// What the model asks of the list control.  Window thread only.
class IServerListRows {
 public:
  virtual ~IServerListRows() = default;
  virtual int GetRowCount() = 0;
  // The row count changed (no scrolling; the control redraws what it shows).
  virtual void SetRowCount(int count) = 0;
  // The list became empty: erase at once, so no stale row stays visible.
  virtual void EraseRows() = 0;
  virtual void RedrawVisibleRows() = 0;
  virtual void RedrawRow(int row) = 0;
  virtual int GetTopRow() = 0;
  virtual int GetRowsPerPage() = 0;
  // Ascending.
  virtual void GetSelectedRows(std::vector<int>* rows) = 0;
  virtual int GetFocusedRow() = 0;
  // Replaces the selection and the focus (-1: none).
  virtual void SetSelection(const std::vector<int>& rows, int focused) = 0;
  virtual void EnsureVisible(int row) = 0;
};

// The open server-available pop-ups.  A pop-up is freed only when its
// pointer is found in a slot, so a close report that comes twice frees it
// once.
class CPopupSlots {
 public:
  static constexpr int kCount = 8;
  // The slot taken, -1 for null or when every slot is taken.
  int Add(void* popup);
  // 1 when the pop-up was in a slot, which is now free.
  int Take(void* popup);
  std::vector<void*> TakeAll();
  // 1 while a slot is empty.
  int HasFree() const;

 private:
  void* m_slots[kCount] = {};
};

class CServerListModel {
 public:
  // The filter decision: 1 when the server passes.
  using DecideFunction = int (*)(CServerRecord* server);

  CServerListModel();
  ~CServerListModel();
  CServerListModel(const CServerListModel&) = delete;
  CServerListModel& operator=(const CServerListModel&) = delete;

  // Where WM_SV_ROWSPENDING goes (0: nowhere).
  void SetNotifyWindow(HWND window) { m_notify.store(window); }
  // Where WM_SV_FOLDERNOTEMPTY goes; 0 (the default) means the tree view.
  void SetTreeWindow(HWND window) { m_tree.store(window); }
  // Replaces the filter and region decision (tests); null restores it.
  void SetDecideFunction(DecideFunction decide);

  // ---- any thread ----------------------------------------------------------------

  // Re-applies the filters to one server: its inclusion in the shown set and
  // in every other set, and the LAN sets for a LAN server that passes.  With
  // updateRows 1 the list's window is told to update its rows.
  void ApplyServerUpdate(CServerRecord* server, int updateRows);
  // A server of a master list: into the game's internet set and the sets of
  // its modification, then ApplyServerUpdate.
  void OnInternetServer(CServerRecord* server);

  void RequestRefilter();
  // 1 when a re-filter was asked for since the last call.
  int TakeRefilterRequest();
  // Applies up to 16 servers queued in g_changedServers; returns how many.
  // The drain thread runs such batches back to back while a backlog lasts,
  // for up to 8 ms a pass, then pauses 16 ms.
  int DrainPass(const std::atomic<int>* stop);
  // Re-applies the filters to every server of every game's registry (rows
  // are reloaded afterwards by the caller).  0 when stopped.
  int RefilterAll(const std::atomic<int>* stop);
  // Changed servers taken from g_changedServers but not yet applied.
  size_t GetDrainBacklog();
  // After a re-filter, on the re-filter thread: sorts the shown set's rows
  // by the column the window sorted by last, so that the window's own sort
  // after the reload finds nothing to do.
  void PresortShownSet();

  DWORD GetFolderCode() const { return m_folderCode.load(); }
  CServerSetPtr GetShownSet();

  // ---- window thread ---------------------------------------------------------------

  // Shows the folder (its set may not exist: no rows).  keepSelection 1
  // (a reload of the same folder) keeps the selected servers selected;
  // otherwise the selection is dropped.  The caller sorts afterwards.
  void ShowFolder(IServerListRows* rows, DWORD folderCode, int keepSelection);
  // Brings the rows in line with the shown set; 1 when anything changed.
  int SyncRows(IServerListRows* rows);
  // Sorts the shown set's rows stably by the column; the selected servers
  // stay selected and the focused one focused.  Returns the focused row
  // (-1: none).
  int SortRows(IServerListRows* rows, int column, int ascending);

  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  // Null outside the rows.
  CServerRecord* GetServerAt(int row) const;
  int FindRow(CServerRecord* server) const;
  // The servers of the given rows, in row order (invalid rows skipped).
  std::vector<CServerRecord*> ServersOfRows(const std::vector<int>& rows) const;

  // 1 when the status counts of the shown set should be redone since the
  // last call.
  int TakeRecountRequest();

 private:
  enum { kRowChanged, kRowsAppended, kRowsMoved };
  // Called with the set's lock held, so the window never sees the set
  // changed without the note.
  void NoteChange(const CServerSetPtr& set, CServerRecord* server, int kind, int post);
  void PostPending();
  void AddToSetTracked(CServerRecord* server, DWORD code);
  // Copies the set's rows (the set's lock held) and keeps the selection.
  int SyncLocked(IServerListRows* rows, CServerSet* set, std::vector<CServerRecord*>&& fresh);
  // Only rows were appended since the last pull: copies just those.
  int SyncAppended(IServerListRows* rows, const std::vector<CServerRecord*>& included);
  void RefillDrainQueue();
  bool TakePresorted(CServerSet* set, int column, int ascending);
  void NoteRowsTaken(CServerSet* set);

  SyncHandle m_lock;
  std::atomic<DWORD> m_folderCode{0xFFFFFF};
  CServerSetPtr m_shown;                        // under m_lock
  bool m_dirty = false;                         // under m_lock: rows were added
  bool m_moved = false;                         // under m_lock: rows were removed or reordered
  std::unordered_set<CServerRecord*> m_changed;  // under m_lock
  std::unordered_set<const CServerRecord*> m_announced;  // under m_lock
  std::atomic<int> m_posted{0};
  std::atomic<int> m_recount{0};
  std::atomic<HWND> m_notify{0};
  std::atomic<HWND> m_tree{0};
  std::atomic<DecideFunction> m_decide{nullptr};

  std::mutex m_refilterLock;
  bool m_refilter = false;

  // The window's last sort, for the re-filter thread's presort.
  std::atomic<int> m_sortColumn{-1};
  std::atomic<int> m_sortAscending{1};
  // What the presort left: the set, how it sorted, and the set's change
  // count right after it (under the set's lock and m_lock).
  struct Presorted {
    const CServerSet* set = nullptr;
    int column = -1;
    int ascending = 1;
    uint64_t changes = 0;
  };
  Presorted m_presorted;  // under m_lock

  std::mutex m_drainLock;  // the drain thread's own queue
  std::deque<CServerRecord*> m_drainQueue;

  std::vector<CServerRecord*> m_rows;  // window thread
  // The set the rows were taken from and its count of rearrangements then
  // (window thread).
  const CServerSet* m_rowsSet = nullptr;
  uint64_t m_rowsRearrangements = 0;
};

// The drain and the re-filter threads of one list.  They end when
// g_shutdown is set or Stop is called; Stop waits for them.  Each keeps its
// period between passes, but sleeps without a time-out while it has nothing
// to do: a changed server (srv_NotifyChanged) wakes the drain, a re-filter
// request the re-filter thread.
class CServerListThreads {
 public:
  explicit CServerListThreads(CServerListModel* model) : m_model(model) {}
  ~CServerListThreads() { Stop(); }
  CServerListThreads(const CServerListThreads&) = delete;
  CServerListThreads& operator=(const CServerListThreads&) = delete;

  // reloadWindow gets WM_SV_SHOWFOLDER (-1, 0) after each re-filter.
  void Start(HWND reloadWindow);
  void Stop();

 private:
  void DrainLoop();
  void RefilterLoop();
  // false once the threads should end.
  bool Pause(int milliseconds);
  // Sleeps until *counter moves past seen; false once the threads should end.
  bool WaitForWork(const uint64_t* counter, uint64_t seen);
  uint64_t Read(const uint64_t* counter);

 public:
  // Wakes the threads of every started list (any thread; never blocks for
  // long): a server changed (drain) or a re-filter was asked for.
  static void WakeDrains();
  static void WakeRefilters();

 private:
  void Wake(uint64_t* counter);

  CServerListModel* m_model;
  HWND m_reloadWindow = 0;
  std::atomic<int> m_stop{0};
  std::mutex m_waitLock;  // guards the two counters
  std::condition_variable m_wake;
  uint64_t m_changes = 0;   // wake-ups of the drain
  uint64_t m_requests = 0;  // wake-ups of the re-filter thread
  std::thread m_drain;
  std::thread m_refilter;
};
