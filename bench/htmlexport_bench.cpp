// How long the HTML and PHP export holds the window thread: the export runs
// from the tree view's timer, which takes the snapshot of the published
// servers and hands it to the export's worker; the worker writes the files.
// 5,000 answered LAN servers with 16 players and 30 rules each (or the
// count given on the command line); each step is timed five times and the
// median is printed: the snapshot, each writer alone, and the whole export
// through the worker (the caller's hold, and the time until the worker
// posted its end).
//
//   sv_bench_htmlexport [SERVERS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "platform/winmsg.h"
#include "query/queryworker.h"
#include "shell/htmlexportworker.h"
#include "shell/htmltemplate.h"
#include "shell/jobcontrol.h"

namespace {

constexpr int kPlayers = 16;
constexpr int kRules = 30;
constexpr int kRuns = 5;

const char* const kListing =
    "<html><body><p><!-- Insert: Date and time --></p><table>\n<!-- Begin: Server Content -->\n"
    "<!-- Begin: Game Header -->\n<tr><th>\n<!-- Insert: Game type -->\n</th></tr>\n<!-- End: Game Header -->\n"
    "<!-- Begin: Server Info -->\n<tr><td>\n<!-- Insert: Server name -->\n</td><td>\n<!-- Insert: Server address -->\n"
    "</td><td>\n<!-- Insert: Connect AHREF -->join</A>\n</td><td>\n<!-- Insert: Level name -->\n</td><td>\n"
    "<!-- Insert: Player count -->\n/\n<!-- Insert: Maximum players -->\n</td></tr>\n<!-- End: Server Info -->\n"
    "<!-- End: Server Content -->\n</table></body></html>\n";
const char* const kDetails =
    "<html><body>\n<h1>\n<!-- Insert: Servername -->\n</h1>\n<p><!-- Insert: Gametype --></p>\n<table>\n"
    "<!-- Begin: Rule Content -->\n<tr><td>\n<!-- Insert: Rule name -->\n</td><td>\n<!-- Insert: Rule value -->\n"
    "</td></tr>\n<!-- End: Rule Content -->\n</table><table>\n<!-- Begin: Player Content -->\n<tr><td>\n"
    "<!-- Insert: Player name -->\n</td><td>\n<!-- Insert: Player score -->\n</td><td>\n"
    "<!-- Insert: Player ping -->\n</td></tr>\n<!-- End: Player Content -->\n</table></body></html>\n";

void MakeServers(int count) {
  for (int i = 0; i < count; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "10.%d.%d.%d:27960", (i >> 16) & 255, (i >> 8) & 255, i & 255);
    const std::string name = "^1Bench ^7Server <" + std::to_string(i) + ">";
    CServerRecord* s = srv_Create(name.c_str(), nullptr, key, nullptr, nullptr, nullptr, TREE_CODE_LAN, 0, GAME_QUAKE3);
    srv_RegisterServer(GAME_QUAKE3, s, 0);
    s->answerCount = 1;
    s->maxPlayers = kPlayers;
    srv_SetMap(s, "q3dm17");
    for (int r = 0; r < kRules; ++r)
      srv_SetRule(s, ("rule_" + std::to_string(r)).c_str(), ("value & " + std::to_string(r * i)).c_str(), 1);
    for (int p = 0; p < kPlayers; ++p) {
      const std::string player = "^" + std::to_string(p % 8) + "Player" + std::to_string(p);
      srv_UpdatePlayer(s, player.c_str(), p * 3, 1, 40 + p, nullptr, 0, 0, 0, 0, 0, 0, 0, p, nullptr, 0, 0, 0, 0, 1);
    }
    s->currentPlayers = kPlayers;
  }
}

double MedianMs(const std::function<void()>& step) {
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    step();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct ExportTimes {
  double held = 0;   // the caller: the snapshot and the hand-over
  double ended = 0;  // until the worker's end was posted
};

// The export as the tree's timer runs it, timed from the caller's side.
ExportTimes TimeWorkerExport(const CHtmlExportConfig& config, int php, bool* ok) {
  std::vector<double> held, ended;
  CRecordingTarget window;
  CHtmlExportWorker worker;
  worker.SetNotifyWindow(window.Handle());
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    auto job = std::make_unique<CHtmlExportJob>();
    job->php = php;
    job->config = config;
    html_TakeSnapshot(&job->snapshot);
    *ok = worker.Start(std::move(job)) == HTML_EXPORT_STARTED && *ok;
    const auto back = std::chrono::steady_clock::now();
    *ok = window.WaitForCount(static_cast<size_t>(run) + 1, 600000) && *ok;
    const auto end = std::chrono::steady_clock::now();
    held.push_back(std::chrono::duration<double, std::milli>(back - start).count());
    ended.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  for (const CHtmlExportOutcome& outcome : worker.TakeFinished()) *ok = outcome.ok && *ok;
  std::sort(held.begin(), held.end());
  std::sort(ended.begin(), ended.end());
  return {held[held.size() / 2], ended[ended.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
  char folder[] = "/tmp/sv_bench_export_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string dir = folder;
  std::ofstream(dir + "/main.html") << kListing;
  std::ofstream(dir + "/players.html") << kDetails;
  str_InternInit();
  srv_InitRegistries();
  MakeServers(count);

  CHtmlExportConfig config;
  config.appFolder = dir;
  config.templateServers = dir + "/main.html";
  config.templateDetails = dir + "/players.html";
  bool ok = true;
  const double snapshot = MedianMs([] {
    CHtmlServerSnapshot s;
    html_TakeSnapshot(&s);
  });
  CHtmlServerSnapshot taken;
  html_TakeSnapshot(&taken);
  if (taken.copies.size() != static_cast<size_t>(count)) {
    std::fprintf(stderr, "the snapshot holds %zu servers, not %d\n", taken.copies.size(), count);
    return 1;
  }
  config.dosFilename = dir + "/servers.html";
  const double html = MedianMs([&] { ok = html_ExportHtml(config, taken).ok && ok; });
  config.dosFilename = dir + "/servers.php";
  const double php = MedianMs([&] { ok = html_ExportPhp(config, taken).ok && ok; });
  config.dosFilename = dir + "/servers.html";
  const ExportTimes htmlWorker = TimeWorkerExport(config, 0, &ok);
  config.dosFilename = dir + "/servers.php";
  const ExportTimes phpWorker = TimeWorkerExport(config, 1, &ok);
  query_JoinAll();
  std::printf("%d servers, %d players and %d rules each (median of %d runs)\n", count, kPlayers, kRules, kRuns);
  std::printf("snapshot under the records' locks: %8.1f ms\n", snapshot);
  std::printf("HTML listing and %d details pages: %8.1f ms\n", count, html);
  std::printf("PHP file:                          %8.1f ms\n", php);
  std::printf("window thread held, HTML: %.1f ms (written after %.1f ms)\n", htmlWorker.held, htmlWorker.ended);
  std::printf("window thread held, PHP:  %.1f ms (written after %.1f ms)\n", phpWorker.held, phpWorker.ended);
  srv_FreeRegistries();
  std::system(("rm -rf '" + dir + "'").c_str());
  return ok ? 0 : 1;
}
