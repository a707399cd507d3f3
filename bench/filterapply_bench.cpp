// Speed of filter_ApplyToServer: 100,000 server records (or the count given
// on the command line) filtered by 20 active filters of typical rules, on
// one thread and on four, as the server list's re-filter and drain threads
// run it.  Prints the time of one re-filter of every server and the time per
// server.  The cost should grow with records times rules, no faster.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchservers.h"
#include "core/intern.h"
#include "filters/filterapply.h"
#include "filters/filterfiles.h"
#include "filters/filterlist.h"
#include "filters/serverfilter.h"

namespace {

// Twenty filters as filter packs write them: pings, players, maps and names,
// server rules; some alternatives of each other, some not.
const char* const kFilters[] = {
    "if [$server_ping] < 100\n",
    "if [$server_ping] < 200\n",
    "if [$server_ping_average] < 250\n",
    "if [$server_players_active] > 0\nand if [$server_free_slots] > 1\n",
    "if [$server_players_active] >= 4\n",
    "if [$server_is_private] == 0\n",
    "if [$server_map] startswith \"q3\"\nor if [$server_map] startswith \"oa\"\nor if [$server_map] == \"Arena\"\n",
    "if [$server_name] contains \"clan\"\n",
    "if [$server_name] contains \"frag\"\nor if [$server_name] contains \"duel\"\n",
    "if rule(\"g_gametype\") == 4\n",
    "if rule(\"g_gametype\") == 0\n",
    "if rule(\"sv_pure\") == 1\n",
    "if left([$server_version], 4) == \"ioq3\"\n",
    "if find(rule(\"version\"), \"linux\") >= 0\n",
    "if [$server_players_bots] < 3\n",
    "if [$server_is_active] == 1\n",
    "if [$server_players_maximum] >= 8\nand if [$server_players_maximum] <= 64\n",
    "if [$server_free_public_slots] > 0\n",
    "if [$server_responsetime] < 500\n",
    "if mid([$server_name], 0, 3) != \"xyz\"\n",
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One re-filter of every server, split over the threads; seconds.
double Refilter(const std::vector<CServerRecord*>& servers, int threads) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  const size_t share = (servers.size() + threads - 1) / threads;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      const size_t end = std::min(servers.size(), (t + 1) * share);
      for (size_t i = t * share; i < end; ++i) filter_ApplyToServer(servers[i]);
    });
  }
  for (std::thread& w : workers) w.join();
  return Seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  str_InternInit();
  srv_InitRegistries();
  std::mt19937 random(29);
  std::vector<CServerRecord*> servers;
  for (int i = 0; i < count; ++i) {
    CServerRecord* s = bench_MakeServer(random, i, 0xE0000001);
    srv_SetRule(s, "g_gametype", std::to_string(random() % 8).c_str(), 1);
    srv_SetRule(s, "sv_pure", random() % 2 ? "1" : "0", 1);
    srv_SetRule(s, "version", random() % 2 ? "ioq3 1.36 linux-x86_64" : "Q3 1.32c win-x86", 1);
    servers.push_back(s);
  }
  int rules = 0;
  for (const char* text : kFilters) {
    CServerFilter* filter = filter_NewFilter();
    filter_ReadText(filter, text, std::char_traits<char>::length(text));
    filter->active = 1;
    rules += static_cast<int>(filter->rules.size());
    filter_AddFilter(filter);
  }
  std::printf("%d servers, %d active filters of %d rules\n", count, filter_GetCount(), rules);
  for (int threads : {1, 4}) {
    Refilter(servers, threads);  // warm
    double best = 1e9;
    for (int run = 0; run < 3; ++run) best = std::min(best, Refilter(servers, threads));
    std::printf("%d thread(s): re-filter %.1f ms, %.2f us per server, %.0f ns per rule\n", threads, best * 1e3,
                best * 1e6 / count, best * 1e9 / count / rules);
  }
  filter_FreeAll();
  return 0;
}
