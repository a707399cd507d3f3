#pragma once
// Refresh jobs: one run of the query engine over a list of servers (a
// refresh or ping of known servers, an internet list fetched from a master
// server, or the submission of user-added servers to a master server).
//
// The tree view builds a job, fills its servers and settings and starts one
// controller thread for it (refresh_StartJobThread).  The controller runs the
// job's phases in order and reports through the job event queue
// (query/jobevents.h).  Each job gets exactly one completion event, 5126
// (done) or 5226 (stopped), posted last by its controller; after posting it
// the controller no longer touches the job, and the tree view frees it
// (refresh_FreeJob) when the event arrives.  A job without an owner posts no
// events and is freed by whoever started it once its thread has ended.
//
// Threads: every field that the tree view and the controller share is an
// atomic (or a flag that also wakes the controller's gate), except the
// server array, which is read and written only through the functions below
// (under the job's lock).  The controller never polls: between its passes it
// waits in the job's gate.  Texts, filters and the
// callback are set before the thread starts and not changed while it runs.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/waitgate.h"

struct CServerRecord;
struct CServerAddressEntry;
class CPingFramework;

// Job states.
enum RefreshJobState {
  JOBSTATE_DONE = 0,
  JOBSTATE_BUILDING = 1,
  JOBSTATE_LIST_RETRIEVED = 2,
  JOBSTATE_FILLED = 4,
  JOBSTATE_QUERYING = 5,
  JOBSTATE_QUERIED = 6,
  JOBSTATE_PINGING = 8,
  JOBSTATE_CREATED = -1,
};

// The stopped field: master download results, or a phase that saw the stop.
enum RefreshJobStopped {
  JOBSTOP_NONE = 0,
  JOBSTOP_CONNECT_FAILED = 1,
  JOBSTOP_EXCHANGE_BROKEN = 2,
  JOBSTOP_COUNT_MISSING = 3,
  JOBSTOP_STOPPED = 4,
};

// Called by the master client for every server of a parsed list line and by
// the submit thread for every submitted server.
using RefreshServerCallback = void (*)(CServerRecord* server, void* context);

// What the master client puts into its request.
struct CMasterFilters {
  std::vector<uint32_t> includeFilters;  // server-side filter ids
  std::vector<uint32_t> excludeFilters;
  std::vector<std::string> includeModifications;
  std::vector<std::string> excludeModifications;
  std::vector<std::string> addresses;  // the submit job's address texts
  int passwordFilter = 0;
  int passwordProtected = 0;
  std::vector<uint16_t> regionLocations;
  BYTE regionIds[16] = {};
  int regionCount = 0;
};

class CRefreshJob {
 public:
  std::atomic<int> gameType{0};  // 0: known servers; 18: Internet Music
  std::string listFile;          // deleted by refresh_FreeJob
  std::atomic<int> total{0};     // the "%d of %d" denominator
  std::atomic<int> taskbarTotal{0};
  std::atomic<int> finished{0};
  std::atomic<int> stopped{JOBSTOP_NONE};
  std::atomic<int> state{JOBSTATE_CREATED};
  // The controller waits in the job's gate: its query workers and one-shot
  // pings (they hold a reference), the stop request, the pause and the
  // hand-over answer wake it.  Made with the job.
  const std::shared_ptr<CWaitGate> gate = std::make_shared<CWaitGate>();
  CGateFlag stopRequested{gate.get()};  // set by the tree view
  CGateFlag paused{gate.get()};         // set by the tree view
  std::atomic<int> submitFlag{0};
  std::vector<CServerAddressEntry*> listEntries;  // owned; the controller's while it runs
  std::atomic<DWORD> treeItemCode{0};
  std::string queryingText;
  std::string pingingText;
  std::atomic<int> statusIcon{0};
  CMasterFilters filters;
  std::atomic<int> groupByModification{0};
  std::atomic<int> pingFlag{1};
  std::atomic<void*> owner{nullptr};  // the tree view; null: a quiet job
  RefreshServerCallback serverCallback = nullptr;
  void* callbackContext = nullptr;

  // ---- the servers (not owned) ----
  int GetServerCount() const;
  // Null when out of range.
  CServerRecord* GetServerAt(int position) const;
  std::vector<CServerRecord*> GetServers() const;
  // Returns 1, 0 when memory runs out.
  int AddServer(CServerRecord* server);
  // Replaces the servers; total becomes their number.
  void SetServers(const std::vector<CServerRecord*>& servers);

 // ---- the hand-over of the servers at event 5125 ----
  // The controller opens the hand-over before it posts 5125 and closes it
  // when it stops waiting; the tree view answers in between.
  void OpenHandOver();
  // 1 once answered; 0 when the time ran out, the job was stopped or the
  // program shuts down.
  int WaitForHandOver(int limitMs);
  void CloseHandOver();
  // See refresh_HandOverServers.
  int AnswerHandOver(const std::vector<CServerRecord*>* servers);

 private:
  int HandOverState() const;

  mutable std::mutex m_lock;  // guards the servers and the hand-over state
  std::vector<CServerRecord*> m_servers;
  int m_handOverState = 0;
};

// A new job with every field 0 or empty, state -1 and the ping flag 1; null
// when memory runs out.
CRefreshJob* refresh_CreateJob();
// Deletes the list file from disk, frees the list entries and the job; null
// is ignored.  Only once the job's thread has posted its completion event
// (or, for a quiet job, has ended).
void refresh_FreeJob(CRefreshJob* job);
// Appends a server-side filter id to the include list; its position, -1 for
// a null job.
int refresh_AddIncludeFilter(CRefreshJob* job, uint32_t filterId);

// The ICMP service the ping phases use (null: servers are not pinged).
void query_SetPinger(CPingFramework* pinger);
// Installs the query engine's services into the core's hooks: the number of
// query attempts, name resolution, the one-shot query queue and the ping
// queue.
void query_InstallCoreHooks();

// ---- controller threads ---------------------------------------------------------------
// Each takes the job as its only argument, returns 0 and posts the job's one
// completion event last (jobs with an owner only).

// Refresh All, Refresh Selected, refresh of a folder: query phase, then the
// ping phase when the ping flag is 1 and the job has servers.
int refresh_JobThread(CRefreshJob* job);
// Internet lists: master download, list load, query phase, the hand-over of
// the servers to ping (event 5125), ping phase.
int master_JobThread(CRefreshJob* job);
// Ping All, ping of a folder: the ping phase only.
int refresh_PingPhase(CRefreshJob* job);

// Starts one of the entries above on a registered thread (query_JoinAll
// joins it at exit); 1 when it started.
int refresh_StartJobThread(int (*entry)(CRefreshJob*), CRefreshJob* job);

// The tree view's answer to event 5125: with servers, they replace the job's
// servers (and its total); null keeps them.  1 when the controller was
// waiting for the answer; 0 when it no longer waits (then nothing changes).
int refresh_HandOverServers(CRefreshJob* job, const std::vector<CServerRecord*>* servers);

// ---- the master download (filled in by the master-server client) ------------------------

// Fetches the job's list from a master server: fills the job's servers (or,
// for a submit job, its list entries), posts the master events and sets the
// job's stopped and state.  Until the client installs one, a download fails
// as if no master could be reached (stopped 1).
using MasterDownloadFunction = void (*)(CRefreshJob* job);
void master_SetDownloadFunction(MasterDownloadFunction download);

// A submit job with the address entries made for it.
struct CSubmitServers {
  CRefreshJob* job = nullptr;                  // owned
  std::vector<CServerAddressEntry*> entries;   // owned
};
// Applies the master's answer of a submit job (regions) to the submitted
// servers; installed by the master-server client.
using MasterSubmitResultFunction = void (*)(CSubmitServers* submit);
void master_SetSubmitResultFunction(MasterSubmitResultFunction apply);

// Runs the master exchange in submit mode, applies the result and frees the
// entries, the record and the job.  Returns 0.
int master_SubmitServersThread(CSubmitServers* submit);
