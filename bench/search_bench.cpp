// Speed of the server search (the walk the search window runs on the
// window thread when "Search" is pressed) over 10,000 and 100,000 server
// records (or the sizes given on the command line), spread over the game
// registries: with one criterion in use (part of the name) and with every
// criterion in use.  Each server is in its game's internet list, every
// fourth also in a user folder, so a match gives one or two rows.  Prints
// the best of five runs and the rows found.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/benchservers.h"
#include "core/serverset.h"
#include "filters/serversearch.h"

namespace {

constexpr int kRuns = 5;
constexpr DWORD kInternetKind = 0x20000000;
constexpr DWORD kFolder = 0xE0000001;

struct Timing {
  double bestMs = 0;
  size_t rows = 0;
};

Timing TimeSearch(CViewFramework* sets, const CSearchCriteria& criteria) {
  Timing timing;
  timing.bestMs = 1e12;
  for (int run = 0; run < kRuns; ++run) {
    int ran = 0;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<CSearchRow> rows = search_Run(sets, criteria, 0, &ran);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    timing.bestMs = std::min(timing.bestMs, ms);
    timing.rows = rows.size();
  }
  return timing;
}

CSearchCriteria NameOnly() {
  CSearchCriteria c;
  c.name = "clan";
  return c;
}

CSearchCriteria Everything() {
  CSearchCriteria c;
  c.address = "1";
  c.name = "a";
  c.map = "a";
  c.version = "1.3";
  c.minimumPlayers = 1;
  c.minimumFreeSlots = 1;
  search_SetChoice("Yes", &c.botsWanted, &c.botsUsed);
  search_SetChoice("No", &c.passwordWanted, &c.passwordUsed);
  search_SetChoice("No", &c.punkBusterWanted, &c.punkBusterUsed);
  return c;
}

void RunSize(int count) {
  srv_InitRegistries();
  auto* sets = new CViewFramework;
  std::vector<CServerSetPtr> held;
  held.push_back(sets->GetOrCreateSet(kFolder));
  for (DWORD game = 1; game <= 126; ++game) held.push_back(sets->GetOrCreateSet(kInternetKind | game));
  std::mt19937 random(7);
  for (int i = 0; i < count; ++i) {
    CServerRecord* server = bench_MakeServer(random, i, kFolder);
    srv_SetText(server, SRV_TEXT_VERSION, i % 2 ? "ioq3 1.36" : "1.16n");
    sets->AddToSet(server, kInternetKind | static_cast<DWORD>(server->gameType.load()), 1);
    if (i % 4 == 0) sets->AddToSet(server, kFolder, 1);
  }
  const Timing one = TimeSearch(sets, NameOnly());
  const Timing every = TimeSearch(sets, Everything());
  std::printf("%7d servers: one criterion %8.2f ms (%zu rows), every criterion %8.2f ms (%zu rows)\n", count,
              one.bestMs, one.rows, every.bestMs, every.rows);
  held.clear();
  delete sets;
  srv_FreeRegistries();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000};
  for (int size : sizes) RunSize(size);
  srv_FreeAll();
  return 0;
}
