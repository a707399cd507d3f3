/*
 * Runs exports one at a time on a background thread and hands their outcomes back to the window
 * side. A job carries its own settings and server copies; Start gives it to a new thread or, while
 * one runs, parks it in the single waiting slot. RunExports writes and uploads the job, stores the
 * outcome and posts WM_SV_HTMLEXPORTDONE, after which html_ShowExportOutcomes can collect it. The
 * thread holds State by shared_ptr and so may outlive the worker object.
 */
#include "shell/htmlexportworker.h"

#include <mutex>
#include <utility>

#include "core/settings.h"
#include "query/ftpupload.h"
#include "query/queryworker.h"
#include "query/stopflags.h"
#include "shell/app.h"
#include "shell/jobcontrol.h"

namespace {

const char* FormatName(int php) { return php ? "PHP export" : "HTML export"; }

CHtmlExportOutcome Outcome(const CHtmlExportJob& job, int ok, const std::string& text) {
  CHtmlExportOutcome outcome;
  outcome.php = job.php;
  outcome.ok = ok;
  outcome.statusText = text;
  return outcome;
}

}  // namespace

// ---- the two halves ------------------------------------------------------------------------

CHtmlExportSteps html_RealExportSteps() {
  CHtmlExportSteps steps;
  // php picks the writer; html_WriteAndPublish knows both steps only through this struct.
  steps.write = [](const CHtmlExportConfig& config, const CHtmlServerSnapshot& snapshot, int php) {
    return php ? html_ExportPhp(config, snapshot) : html_ExportHtml(config, snapshot);
  };
  steps.upload = ftp_PutFilesThread;
  return steps;
}

CHtmlExportOutcome html_WriteAndPublish(const CHtmlExportJob& job, const CHtmlExportSteps& steps) {
  CHtmlExportResult result = steps.write(job.config, job.snapshot, job.php);
  if (!result.ok) {
    // Only the upload step frees a transfer, so one left in a failed result would leak; deleting
    // null does nothing.
    delete result.transfer;
    return Outcome(job, 0, result.statusText);
  }
  // Without a transfer the written file is already the published one.
  if (result.transfer == nullptr) return Outcome(job, 1, std::string());
  // Counted now because the transfer is gone after the upload. A listing with 3 pages makes 4
  // files, so 3 uploaded count as a failure.
  const size_t files = result.transfer->localFiles.size();
  // The upload frees the transfer, and with it the only copy of the password.
  const DWORD uploaded = steps.upload(result.transfer);
  if (uploaded >= files) return Outcome(job, 1, std::string());
  return Outcome(job, 0, std::string(FormatName(job.php)) + ": the upload to " + job.config.ftpHost + ":" +
                             std::to_string(job.config.ftpPort) + " failed");
}

// Reads the live settings and records, so it runs before the job goes to a thread; afterwards the
// job needs neither.
std::unique_ptr<CHtmlExportJob> html_PrepareExport(int php, int lastGame) {
  auto job = std::make_unique<CHtmlExportJob>();
  job->php = php ? 1 : 0;
  html_ReadConfig(g_pSettingsFramework, g_appFolder, &job->config);
  html_TakeSnapshot(&job->snapshot, lastGame);
  return job;
}

// Does both halves on the calling thread and returns after the upload has ended.
CHtmlExportOutcome html_RunExport(int php) {
  return html_WriteAndPublish(*html_PrepareExport(php), html_RealExportSteps());
}

// ---- the worker ---------------------------------------------------------------------------

// Shared by the window side and the worker thread; every member but the
// steps (set once, before any thread) is read and written under the lock.
struct CHtmlExportWorker::State {
  CHtmlExportSteps steps;
  std::mutex lock;
  HWND notify = 0;
  int running = 0;
  std::unique_ptr<CHtmlExportJob> waiting;
  std::vector<CHtmlExportOutcome> finished;
};

CHtmlExportWorker::CHtmlExportWorker(CHtmlExportSteps steps) : m_state(std::make_shared<State>()) {
  m_state->steps = std::move(steps);
}

// A thread still running keeps State alive; outcomes it finishes later are no longer posted to the
// old window.
CHtmlExportWorker::~CHtmlExportWorker() { SetNotifyWindow(0); }

void CHtmlExportWorker::SetNotifyWindow(HWND window) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->notify = window;
}

int CHtmlExportWorker::Start(std::unique_ptr<CHtmlExportJob> job) {
  if (!job) return HTML_EXPORT_NOT_STARTED;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    if (m_state->running) {
      // A newer request replaces the one waiting: if B and then C arrive while A runs, A and C are
      // exported and B is dropped.
      m_state->waiting = std::move(job);
      return HTML_EXPORT_WAITING;
    }
    // Set under the same lock as the test above, so two calls cannot both start a thread.
    m_state->running = 1;
  }
  // The thread function owns the job; std::function needs a copyable one.
  std::shared_ptr<CHtmlExportJob> handed(std::move(job));
  std::shared_ptr<State> state = m_state;
  if (query_StartThread([state, handed] {
        // The job is moved, as its snapshot holds unique_ptrs and cannot be copied. The pointers
        // in its lists stay valid because the copies themselves do not move.
        RunExports(state, std::make_unique<CHtmlExportJob>(std::move(*handed)));
      }))
    return HTML_EXPORT_STARTED;
  std::lock_guard<std::mutex> guard(m_state->lock);
  // Left at 1, this would make every later request wait for a thread that does not exist.
  m_state->running = 0;
  return HTML_EXPORT_NOT_STARTED;
}

std::vector<CHtmlExportOutcome> CHtmlExportWorker::TakeFinished() {
  std::lock_guard<std::mutex> guard(m_state->lock);
  // Leaves an empty list behind, so each outcome is handed out once.
  return std::exchange(m_state->finished, {});
}

int CHtmlExportWorker::IsBusy() const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->running;
}

void CHtmlExportWorker::RunExports(const std::shared_ptr<State>& state, std::unique_ptr<CHtmlExportJob> job) {
  while (job) {
    CHtmlExportOutcome outcome = html_WriteAndPublish(*job, state->steps);
    // Frees the server copies before the lock is taken.
    job.reset();
    HWND notify = 0;
    {
      std::lock_guard<std::mutex> guard(state->lock);
      state->finished.push_back(std::move(outcome));
      notify = state->notify;
      // Taking the next job and clearing running happen under one hold of the lock. Otherwise
      // Start could park a job just after the thread had decided to end, and nothing would pick it
      // up.
      job = std::move(state->waiting);
      // At exit a request that waits is dropped: query_JoinAll waits for us.
      if (g_shutdown.load()) job.reset();
      if (!job) state->running = 0;
    }
    // Posted after the outcome is stored, so TakeFinished can find it.
    PostMessage(notify, WM_SV_HTMLEXPORTDONE, 0, 0);
  }
}

// ---- the tree's hooks ---------------------------------------------------------------------

void html_StartExportFor(IJobControlHost* host, CHtmlExportWorker* worker, int php) {
  // A request that waits counts as accepted; only a thread that failed to start is reported.
  if (worker->Start(html_PrepareExport(php)) != HTML_EXPORT_NOT_STARTED || host == nullptr) return;
  const std::string text = std::string(FormatName(php)) + ": no thread could be started";
  host->SetStatusEntry(text.c_str(), 5, JOBCTL_KIND_JOB, JOBCTL_COLOR_ERROR, JOBCTL_ICON_NONE, nullptr);
}

void html_ShowExportOutcomes(IJobControlHost* host, CHtmlExportWorker* worker) {
  for (const CHtmlExportOutcome& outcome : worker->TakeFinished()) {
    // Success shows nothing.
    if (outcome.ok || host == nullptr) continue;
    host->SetStatusEntry(outcome.statusText.c_str(), 5, JOBCTL_KIND_JOB, JOBCTL_COLOR_ERROR, JOBCTL_ICON_NONE,
                         nullptr);
  }
}
