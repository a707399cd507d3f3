// The export's worker: the window thread gets control back while the files
// are still being written, the ended export is reported by a message, a
// request made meanwhile waits (the newest one wins), upload failures are
// reported, and the real writers publish from the worker.
#include "shell/htmlexportworker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/ftpupload.h"
#include "query/queryworker.h"
#include "query/stopflags.h"
#include "shell/jobcontrol.h"
#include "tests/shell/jobcontrol_host.h"
#include "tests/support/tempdir.h"

namespace {

// A writer that holds every export until the test lets it go, and notes
// which export (by its output name) it was given.
class BlockingWriter {
 public:
  CHtmlExportResult Write(const CHtmlExportConfig& config, int php) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_seen.push_back(config.dosFilename);
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
    CHtmlExportResult result;
    result.ok = 1;
    result.output = config.dosFilename;
    if (config.transferType) {
      result.transfer = ftp_CreateTransfer();
      result.transfer->password = config.ftpPassword;
      result.transfer->localFiles.assign(php ? 1 : 3, config.dosFilename);
    }
    return result;
  }
  // Waits until count exports have begun to be written.
  bool WaitForWrites(size_t count) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_seen.size() >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
    m_changed.notify_all();
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_seen;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_open = false;
  std::vector<std::string> m_seen;
};

std::unique_ptr<CHtmlExportJob> Job(const std::string& output, int php = 0) {
  auto job = std::make_unique<CHtmlExportJob>();
  job->php = php;
  job->config.dosFilename = output;
  return job;
}

class HtmlExportWorkerTest : public ::testing::Test {
 protected:
  void TearDown() override { query_JoinAll(); }

  CHtmlExportSteps Steps(DWORD uploaded = 0) {
    CHtmlExportSteps steps;
    steps.write = [this](const CHtmlExportConfig& config, const CHtmlServerSnapshot&, int php) {
      return writer.Write(config, php);
    };
    steps.upload = [uploaded](CFtpTransfer* transfer) {
      delete transfer;
      return uploaded;
    };
    return steps;
  }

  BlockingWriter writer;
  CRecordingTarget window;
};

TEST_F(HtmlExportWorkerTest, StartReturnsWhileTheFilesAreWrittenAndTheEndIsPosted) {
  CHtmlExportWorker worker(Steps());
  worker.SetNotifyWindow(window.Handle());
  EXPECT_EQ(worker.Start(Job("a.html")), HTML_EXPORT_STARTED);
  ASSERT_TRUE(writer.WaitForWrites(1));
  // The writer holds the export: the caller is back, nothing is reported.
  EXPECT_TRUE(worker.IsBusy());
  EXPECT_TRUE(window.Messages().empty());
  EXPECT_TRUE(worker.TakeFinished().empty());
  writer.Open();
  ASSERT_TRUE(window.WaitForCount(1));
  EXPECT_EQ(window.Messages()[0].message, WM_SV_HTMLEXPORTDONE);
  EXPECT_FALSE(worker.IsBusy());
  const std::vector<CHtmlExportOutcome> outcomes = worker.TakeFinished();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].ok, 1);
  EXPECT_TRUE(worker.TakeFinished().empty());
}

// Exports share their work files, so they never overlap: a request made
// while one runs waits, and a newer one replaces it (its snapshot is newer).
TEST_F(HtmlExportWorkerTest, RequestsWhileOneRunsWaitAndTheNewestWins) {
  CHtmlExportWorker worker(Steps());
  worker.SetNotifyWindow(window.Handle());
  EXPECT_EQ(worker.Start(Job("first.html")), HTML_EXPORT_STARTED);
  ASSERT_TRUE(writer.WaitForWrites(1));
  EXPECT_EQ(worker.Start(Job("second.html")), HTML_EXPORT_WAITING);
  EXPECT_EQ(worker.Start(Job("third.php", 1)), HTML_EXPORT_WAITING);
  writer.Open();
  ASSERT_TRUE(window.WaitForCount(2));
  EXPECT_EQ(writer.Seen(), (std::vector<std::string>{"first.html", "third.php"}));
  const std::vector<CHtmlExportOutcome> outcomes = worker.TakeFinished();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].php, 0);
  EXPECT_EQ(outcomes[1].php, 1);
  // Idle again: the next request starts a worker at once.
  EXPECT_EQ(worker.Start(Job("fourth.html")), HTML_EXPORT_STARTED);
  ASSERT_TRUE(window.WaitForCount(3));
}

// At exit a request that still waits is not written: query_JoinAll waits
// only for the running one.
TEST_F(HtmlExportWorkerTest, AWaitingRequestIsDroppedAtExit) {
  CHtmlExportWorker worker(Steps());
  worker.SetNotifyWindow(window.Handle());
  worker.Start(Job("running.html"));
  ASSERT_TRUE(writer.WaitForWrites(1));
  worker.Start(Job("waiting.html"));
  g_shutdown = 1;
  writer.Open();
  query_JoinAll();
  g_shutdown = 0;
  EXPECT_EQ(writer.Seen(), (std::vector<std::string>{"running.html"}));
  EXPECT_EQ(worker.TakeFinished().size(), 1u);
  EXPECT_FALSE(worker.IsBusy());
}

// The window may go while the worker writes: the worker ends on its own.
TEST_F(HtmlExportWorkerTest, TheWorkerOutlivesItsWindow) {
  auto worker = std::make_unique<CHtmlExportWorker>(Steps());
  worker->SetNotifyWindow(window.Handle());
  worker->Start(Job("a.html"));
  ASSERT_TRUE(writer.WaitForWrites(1));
  worker.reset();
  writer.Open();
  query_JoinAll();
  EXPECT_TRUE(window.Messages().empty());
}

TEST_F(HtmlExportWorkerTest, UploadsThatFailAreReportedWithoutThePassword) {
  writer.Open();
  const struct {
    int php;
    DWORD uploaded;  // of 3 HTML files, of 1 PHP file
    int ok;
    const char* text;
  } cases[] = {
      {0, 3, 1, ""},
      {0, 2, 0, "HTML export: the upload to ftp.example.org:2121 failed"},
      {1, 1, 1, ""},
      {1, 0, 0, "PHP export: the upload to ftp.example.org:2121 failed"},
  };
  for (const auto& c : cases) {
    auto job = Job("out", c.php);
    job->config.transferType = 1;
    job->config.ftpHost = "ftp.example.org";
    job->config.ftpPort = 2121;
    job->config.ftpPassword = "s3cret";
    const CHtmlExportOutcome outcome = html_WriteAndPublish(*job, Steps(c.uploaded));
    EXPECT_EQ(outcome.ok, c.ok) << c.php << " " << c.uploaded;
    EXPECT_EQ(outcome.statusText, c.text);
  }
}

// Failed exports reach the status pane as errors; ended ones show nothing.
TEST_F(HtmlExportWorkerTest, FailuresGoToTheStatusPane) {
  CHtmlExportSteps steps = Steps();
  steps.write = [](const CHtmlExportConfig& config, const CHtmlServerSnapshot&, int) {
    CHtmlExportResult result;
    result.ok = config.dosFilename == "good.html";
    if (!result.ok) result.statusText = "HTML export: cannot read the template t.html";
    return result;
  };
  CHtmlExportWorker worker(steps);
  worker.SetNotifyWindow(window.Handle());
  worker.Start(Job("good.html"));
  ASSERT_TRUE(window.WaitForCount(1));
  worker.Start(Job("bad.html"));
  ASSERT_TRUE(window.WaitForCount(2));
  RecordingHost host;
  html_ShowExportOutcomes(&host, &worker);
  ASSERT_EQ(host.entries.size(), 1u);
  EXPECT_EQ(host.entries[0].text, "HTML export: cannot read the template t.html");
  EXPECT_EQ(host.entries[0].colour, JOBCTL_COLOR_ERROR);
}

// The real writers on the worker: the file is there once the end is posted.
TEST(HtmlExportWorkerFiles, TheRealWritersPublishFromTheWorker) {
  TempDir dir;
  str_InternInit();
  srv_InitRegistries();
  CServerRecord* record =
      srv_Create("Box", nullptr, "127.0.0.1:27960", nullptr, nullptr, nullptr, TREE_CODE_LAN, 0, GAME_QUAKE3);
  srv_RegisterServer(GAME_QUAKE3, record, 0);
  record->answerCount = 1;
  auto job = std::make_unique<CHtmlExportJob>();
  job->php = 1;
  job->config.appFolder = dir.Path();
  job->config.dosFilename = dir.File("servers.php");
  html_TakeSnapshot(&job->snapshot, GAME_QUAKE3);
  srv_FreeRegistries();  // the worker reads only the copies
  CRecordingTarget window;
  CHtmlExportWorker worker;
  worker.SetNotifyWindow(window.Handle());
  ASSERT_EQ(worker.Start(std::move(job)), HTML_EXPORT_STARTED);
  ASSERT_TRUE(window.WaitForCount(1));
  EXPECT_NE(dir.Read("servers.php").find("$servername[0]=\"Box\";"), std::string::npos);
  const std::vector<CHtmlExportOutcome> outcomes = worker.TakeFinished();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].ok, 1);
  query_JoinAll();
}

}  // namespace
