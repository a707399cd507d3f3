// Filters change while the server list's workers filter: four workers run
// filter_ApplyToServer and read the matched colours over 1,000 records
// while this thread (the window thread's part) switches, replaces, removes
// and reloads filters and a fake query thread rewrites the servers' rules
// and maps.  Run under ThreadSanitizer and AddressSanitizer, it shows that
// no worker reads a filter being changed or freed.  Bounded by counts: each
// worker makes a fixed number of passes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "filters/filterapply.h"
#include "filters/filterfiles.h"
#include "filters/filterlist.h"
#include "filters/filterstore.h"
#include "filters/serverfilter.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kServers = 1000;
constexpr int kWorkers = 4;
constexpr int kPassesPerWorker = 4;
constexpr int kMaxRounds = 100000;
// The workers go on until the window thread has made at least this many
// changes, however fast or slow either side runs.
constexpr int kMinRounds = 50;

CServerFilter* MakeFilter(int gameType, const std::string& rules) {
  CServerFilter* filter = filter_NewFilter();
  filter_ReadText(filter, rules.data(), rules.size());
  filter->gameType = gameType;
  filter->active = 1;
  filter->textColor = 0x0000FF;
  return filter;
}

const char* const kRuleSets[] = {
    "if rule(\"g_gametype\") == 4\n",
    "if [$server_map] startswith \"q3\"\nor if rule(\"sv_pure\") == 1\n",
    "if [$server_players_active] > 2\nand if [$server_ping] < 150\n",
    "if find(rule(\"version\"), \"linux\") >= 0\n",
};

TEST(FilterStressTest, WorkersFilterWhileFiltersAndRulesChange) {
  str_InternInit();
  filter_SetSettingsStore(nullptr);
  filter_SetEnabled(1);
  TempDir dir;
  mkdir(dir.File("Game").c_str(), 0755);
  dir.Write("Game/a.svf", "game Quake3\nactive 1\nif rule(\"g_gametype\") == 4\n");
  dir.Write("Game/b.svf", "game any\nactive 1\nif [$server_map] contains \"dm\"\n");
  const std::string folder = dir.Path() + "/";

  std::vector<CServerRecord*> servers;
  for (int i = 0; i < kServers; ++i) {
    const std::string key = "10.0.0." + std::to_string(i % 250) + ":" + std::to_string(27960 + i);
    CServerRecord* s = srv_Create("s", nullptr, key.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                  i % 3 ? GAME_QUAKE3 : GAME_QUAKE2);
    s->ping = i % 300;
    s->currentPlayers = i % 8;
    srv_SetRule(s, "g_gametype", std::to_string(i % 5).c_str(), 1);
    srv_SetMap(s, i % 2 ? "q3dm17" : "oa_dm1");
    servers.push_back(s);
  }
  for (const char* rules : kRuleSets) filter_AddFilter(MakeFilter(0, rules));

  std::atomic<int> workersDone{0};
  std::atomic<int> rounds{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (int pass = 0; pass < kPassesPerWorker || rounds.load() < kMinRounds; ++pass) {
        for (CServerRecord* s : servers) {
          filter_ApplyToServer(s);
          int hasBackground = 0, hasText = 0;
          COLORREF background = 0, text = 0;
          filter_GetMatchedColors(s, &hasBackground, &background, &hasText, &text);
        }
      }
      ++workersDone;
    });
  }
  std::atomic<bool> stop{false};
  std::thread query([&] {
    for (unsigned round = 0; !stop.load(); ++round) {
      CServerRecord* s = servers[round % kServers];
      srv_BeginRules(s, 1);
      srv_SetRule(s, "g_gametype", std::to_string(round % 5).c_str(), 1);
      srv_SetRule(s, "version", round % 2 ? "ioq3 linux" : "win", 1);
      if (round % 3) srv_SetRule(s, "sv_pure", "1", 1);
      srv_EndRules(s, 1);
      srv_SetMap(s, round % 2 ? "q3tourney2" : "dm6");
      s->ping = static_cast<int>(round % 400);
    }
  });

  while (workersDone.load() < kWorkers && rounds.load() < kMaxRounds) {
    const int round = rounds.load();
    const int count = filter_GetCount();
    CServerFilter* some = count > 0 ? filter_GetFilter(round % count) : nullptr;
    switch (round % 5) {
      case 0:
        if (some) filter_SaveActive(some, some->active ? 0 : 1);
        break;
      case 1:
        if (some) {
          // The editor's save: the old filter waits on the removed list.
          filter_AddRemovedFilter(some);
          filter_SetFilterAt(round % count, MakeFilter(GAME_QUAKE3, kRuleSets[round % 4]));
        }
        break;
      case 2:
        if (some) filter_RemoveFilter(some);
        filter_AddFilter(MakeFilter(0, kRuleSets[(round + 1) % 4]));
        break;
      case 3:
        if (some) {
          some->backgroundColor = static_cast<COLORREF>(round);
          filter_PublishFilter(some);
        }
        break;
      case 4:
        if (round % 25 == 4) {
          filter_ReloadAll(folder.c_str(), 0);
          for (const char* rules : kRuleSets) filter_AddFilter(MakeFilter(0, rules));
        }
        break;
    }
    ++rounds;
  }
  for (std::thread& t : workers) t.join();
  stop = true;
  query.join();

  EXPECT_EQ(workersDone.load(), kWorkers);
  EXPECT_GE(rounds.load(), kMinRounds);
  filter_Shutdown();
  EXPECT_EQ(filter_GetCount(), 0);
  for (CServerRecord* s : servers) srv_FreeServer(s);
}

}  // namespace
