// Speed of the server list's rows with 10,000 and 100,000 server records (or
// the sizes given on the command line), without a window (a stand-in list
// control takes the row changes): filling one visible page, sorting by each
// column, re-filtering every server, and draining a backlog of changed
// servers.  Prints each time and the ratio of each size to the one before;
// sorts should stay near n log n, everything else linear or better.  A
// server record is about 1.7 KB, so from a few tens of thousands of servers
// on the walks over them run from main memory rather than the caches.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/benchservers.h"
#include "controls/listmodel.h"
#include "core/records.h"
#include "core/recordhelpers.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "shell/servercells.h"
#include "shell/serverlistmodel.h"

namespace {

constexpr DWORD kFolder = 0xE0000001;
constexpr int kPageRows = 40;

class BenchRows : public IServerListRows {
 public:
  int count = 0;
  int GetRowCount() override { return count; }
  void SetRowCount(int n) override { count = n; }
  void EraseRows() override {}
  void RedrawVisibleRows() override {}
  void RedrawRow(int) override {}
  int GetTopRow() override { return 0; }
  int GetRowsPerPage() override { return kPageRows; }
  void GetSelectedRows(std::vector<int>* rows) override { *rows = selected; }
  int GetFocusedRow() override { return selected.empty() ? -1 : selected.front(); }
  void SetSelection(const std::vector<int>& rows, int) override { selected = rows; }
  void EnsureVisible(int) override {}
  std::vector<int> selected;
};

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
  double page = 0;
  double sort[22] = {};
  double refilter = 0;
  double refilterHalf = 0;
  double drainWorker = 0;
  double drainPulls = 0;
  double storeWalk = 0;
};

Figures Run(int n) {
  Figures f;
  g_pViewFramework = new CViewFramework;
  g_changedServers = g_pViewFramework->GetOrCreateSet(0);
  srv_InitRegistries();
  CServerSetPtr folder = g_pViewFramework->GetOrCreateSet(kFolder);
  // The folder store of a real run holds a set per tree node.
  for (DWORD game = 1; game <= 126; ++game) g_pViewFramework->GetOrCreateSet(0x10000000 | game);
  std::mt19937 random(1234);
  std::vector<CServerRecord*> servers;
  servers.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    CServerRecord* s = bench_MakeServer(random, i, kFolder);
    const int game = s->gameType.load();
    folder->Add(s, 1);
    g_pViewFramework->AddToSet(s, 0x10000000 | static_cast<DWORD>(game), 1);
    servers.push_back(s);
  }
  CServerListModel model;
  model.SetDecideFunction([](CServerRecord*) { return 1; });
  BenchRows rows;
  model.ShowFolder(&rows, kFolder, 0);
  rows.selected = {n / 2};

  // A visible page, every column of each row, as the list paints it.
  const int pages = 200;
  f.page = Milliseconds([&] {
             for (int p = 0; p < pages; ++p) {
               const int top = (p * 997) % (n - kPageRows);
               for (int row = top; row < top + kPageRows; ++row) {
                 CListItemRecord* record = list_NewItemRecord();
                 list_FillServerRow(model.GetServerAt(row), -1, record);
                 list_FreeItemRecord(record);
               }
             }
           }) / pages;

  for (int column = 0; column < 22; ++column)
    f.sort[column] = Milliseconds([&] { model.SortRows(&rows, column, column % 2); });

  // The folder store's own part of each re-filtered server: the walk over
  // every set (core).
  f.storeWalk = Milliseconds([&] {
    for (CServerRecord* s : servers) g_pViewFramework->UpdateInclusionInAllSets(s, 1);
  });
  f.refilter = Milliseconds([&] {
    model.RefilterAll(nullptr);
    model.SyncRows(&rows);
  });
  // A filter that hides every other server, then lets them all back.
  model.SetDecideFunction([](CServerRecord* s) { return s->currentPlayers.load() % 2 == 0 ? 1 : 0; });
  f.refilterHalf = Milliseconds([&] {
    model.RefilterAll(nullptr);
    model.SyncRows(&rows);
  });
  model.SetDecideFunction([](CServerRecord*) { return 1; });
  model.RefilterAll(nullptr);
  model.SyncRows(&rows);

  // A backlog: every server of the folder first leaves it (a filter that
  // fails them all is switched off again), then all come back through the
  // drain, 16 at a time, the window pulling after each pass.
  for (CServerRecord* s : servers) folder->UpdateInclusion(s, 0, 1, nullptr);
  model.ShowFolder(&rows, kFolder, 0);
  for (CServerRecord* s : servers) srv_NotifyChanged(s);
  int passes = 0;
  for (;;) {
    int applied = 0;
    f.drainWorker += Milliseconds([&] { applied = model.DrainPass(nullptr); });
    if (applied == 0) break;
    ++passes;
    f.drainPulls += Milliseconds([&] { model.SyncRows(&rows); });
  }
  if (model.GetRowCount() != n) std::printf("  (drain ended with %d rows of %d)\n", model.GetRowCount(), n);

  folder.reset();
  g_changedServers.reset();
  delete g_pViewFramework;
  g_pViewFramework = nullptr;
  srv_FreeRegistries();
  return f;
}

// One line: the time at each size, then each size's time over the one
// before it.
void Line(const char* what, const std::vector<double>& ms) {
  std::printf("%-34s", what);
  for (double m : ms) std::printf(" %10.3f ms", m);
  for (size_t i = 1; i < ms.size(); ++i) std::printf("   x%.1f", ms[i - 1] > 0 ? ms[i] / ms[i - 1] : 0.0);
  std::printf("\n");
}

template <typename Pick>
std::vector<double> Column(const std::vector<Figures>& runs, Pick pick) {
  std::vector<double> values;
  for (const Figures& f : runs) values.push_back(pick(f));
  return values;
}

}  // namespace

// The sizes come from the command line (default 10,000 and 100,000).
int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i)
    if (std::atoi(argv[i]) > kPageRows) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000};
  std::vector<Figures> runs;
  std::printf("server list with");
  for (int n : sizes) {
    std::printf(" %d", n);
    runs.push_back(Run(n));
  }
  std::printf(" server records; ratios are each size over the one before\n");
  Line("fill of a visible page (40 rows)", Column(runs, [](const Figures& f) { return f.page; }));
  static const char* const kTitles[22] = {"Private", "Status", "Game", "Steam", "Server Name", "Map", "Users",
                                          "Address", "Ping", "Average Ping", "Response Time", "Average Response",
                                          "Region", "Mod", "Game Type", "Version", "KBits/s", "Fraglimit",
                                          "Timelimit", "Max Rank", "Comments", "Bots"};
  for (int c = 0; c < 22; ++c)
    Line((std::string("sort by ") + kTitles[c]).c_str(), Column(runs, [c](const Figures& f) { return f.sort[c]; }));
  Line("sort, all 22 columns", Column(runs, [](const Figures& f) {
         double sum = 0;
         for (double each : f.sort) sum += each;
         return sum;
       }));
  Line("re-filter of all servers", Column(runs, [](const Figures& f) { return f.refilter; }));
  Line("re-filter hiding half of them", Column(runs, [](const Figures& f) { return f.refilterHalf; }));
  Line("  of which the folder store's walk", Column(runs, [](const Figures& f) { return f.storeWalk; }));
  Line("drain of a backlog: worker", Column(runs, [](const Figures& f) { return f.drainWorker; }));
  Line("drain of a backlog: window pulls", Column(runs, [](const Figures& f) { return f.drainPulls; }));
  return 0;
}
