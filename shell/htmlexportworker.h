#pragma once
// The export off the window thread.  Writing 5,000 details pages holds a
// thread for more than a second and an FTP upload for as long as the server
// takes, so the window thread only reads the settings and takes the
// snapshot (copies made under the records' locks, shell/htmlexport.h); a
// worker writes the files from the copies, uploads them and posts
// WM_SV_HTMLEXPORTDONE (0, 0) to the notify window, which then takes the
// outcomes (TakeFinished).  The message carries nothing, so a window that is
// gone loses nothing that would need freeing.
//
// One export runs at a time: they share "temphtml.htm" and the published
// files.  A request made while one runs waits for it; a newer request
// replaces the one waiting, since it carries a newer snapshot.  The worker
// is an engine thread (query/queryworker), joined by query_JoinAll at exit;
// a request still waiting when the shut-down flag is set is dropped.  The
// worker never waits for the window thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/winmsg.h"
#include "shell/htmlexport.h"

// To the notify window: exports have ended (wParam 0, lParam 0).
constexpr UINT WM_SV_HTMLEXPORTDONE = WM_USER + 3997;

// What the window side learns of an ended export.
struct CHtmlExportOutcome {
  int php = 0;
  int ok = 0;              // written, and with FTP every file uploaded
  std::string statusText;  // on failure: why (never the password)
};

// One export as the window thread hands it over.
struct CHtmlExportJob {
  int php = 0;
  CHtmlExportConfig config;
  CHtmlServerSnapshot snapshot;
};

// The worker's steps; tests put in their own.
struct CHtmlExportSteps {
  // html_ExportHtml or html_ExportPhp.
  std::function<CHtmlExportResult(const CHtmlExportConfig&, const CHtmlServerSnapshot&, int php)> write;
  // ftp_PutFilesThread: uploads, frees the transfer, returns the files uploaded.
  std::function<DWORD(CFtpTransfer*)> upload;
};
CHtmlExportSteps html_RealExportSteps();

// The worker's part of an export on the calling thread: write, upload.
CHtmlExportOutcome html_WriteAndPublish(const CHtmlExportJob& job, const CHtmlExportSteps& steps);
// The window thread's part: the settings and the snapshot (lastGame as for
// html_TakeSnapshot).
std::unique_ptr<CHtmlExportJob> html_PrepareExport(int php, int lastGame = 126);
// Both parts on the calling thread.
CHtmlExportOutcome html_RunExport(int php);

// What Start did.
constexpr int HTML_EXPORT_NOT_STARTED = 0;  // no thread could be made
constexpr int HTML_EXPORT_STARTED = 1;      // a worker writes it now
constexpr int HTML_EXPORT_WAITING = 2;      // it runs after the running one

class CHtmlExportWorker {
 public:
  explicit CHtmlExportWorker(CHtmlExportSteps steps = html_RealExportSteps());
  // Outcomes not taken yet and a request still waiting stay with the
  // worker's shared state; a running worker ends on its own.
  ~CHtmlExportWorker();
  CHtmlExportWorker(const CHtmlExportWorker&) = delete;
  CHtmlExportWorker& operator=(const CHtmlExportWorker&) = delete;

  // Where WM_SV_HTMLEXPORTDONE goes (0: nowhere).  Any thread.
  void SetNotifyWindow(HWND window);
  // Hands the export over and returns at once (HTML_EXPORT_*).
  int Start(std::unique_ptr<CHtmlExportJob> job);
  // The ended exports since the last call, oldest first.
  std::vector<CHtmlExportOutcome> TakeFinished();
  // 1 while an export runs or waits.
  int IsBusy() const;

 private:
  struct State;
  // The worker thread: the job it was started with, then whatever waits.
  static void RunExports(const std::shared_ptr<State>& state, std::unique_ptr<CHtmlExportJob> job);
  std::shared_ptr<State> m_state;
};

class IJobControlHost;
// The tree's RunHtmlExport: the settings and the snapshot now, the rest on
// the worker; a failure to start shows in the status pane.
void html_StartExportFor(IJobControlHost* host, CHtmlExportWorker* worker, int php);
// The tree's WM_SV_HTMLEXPORTDONE: each failed export's text in the status pane.
void html_ShowExportOutcomes(IJobControlHost* host, CHtmlExportWorker* worker);
