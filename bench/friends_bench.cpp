// Speed of the friends engine's share of every reply: OnServerQueried with
// a full watch list (4,096 entries, or the count given on the command line)
// against servers of 64 players, called from one query worker and from
// eight at once, as the query pipeline does.  Every player of every reply is
// matched against the list; one server in 64 holds a watched player, so the
// found-player bookkeeping runs too.  Prints replies per second, the best of
// three runs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/intern.h"
#include "core/records.h"
#include "filters/friends.h"
#include "filters/playerwatch.h"

namespace {

constexpr int kPlayersPerServer = 64;
constexpr int kServers = 512;
constexpr int kRepliesPerThread = 2048;
constexpr int kRuns = 3;
constexpr int kQuake3 = 21;

// The engine's re-query of servers with friends on them; the benchmark
// measures the matching, not a scheduler.
class NoRequery : public CFriendRequery {
 public:
  void AddServer(CServerRecord*) override {}
  void RemoveServer(CServerRecord*) override {}
  void Pause() override {}
  void Resume() override {}
};

void FillWatchList(int entries) {
  watch_FreeAllPlayerEntries();
  char name[32];
  for (int i = 0; i < entries; ++i) {
    std::snprintf(name, sizeof name, "Friend%04d", i);
    // Every other entry matches anywhere in the name, the costlier test.
    watch_AppendPlayerEntry(name, i % 3 == 0 ? kQuake3 : 0, 0, 0, i % 2, (i + 1) % 2, 1, 0, 0);
  }
}

void SetPlayers(CServerRecord* server, int serverIndex) {
  srv_ClearPlayersSeen(server);
  char name[48];
  for (int id = 0; id < kPlayersPerServer; ++id) {
    if (serverIndex % 64 == 0 && id == 0)
      std::snprintf(name, sizeof name, "^1Friend%04d", serverIndex % 4096);
    else
      std::snprintf(name, sizeof name, "^%dPlayer %d.%d", id % 8, serverIndex, id);
    srv_UpdatePlayer(server, name, id, 20 + id, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, id, nullptr, 0, 0, 0, 0, 1);
  }
  srv_PurgeUnseenPlayers(server);
}

std::vector<CServerRecord*> MakeServers() {
  std::vector<CServerRecord*> servers;
  char key[32];
  for (int i = 0; i < kServers; ++i) {
    std::snprintf(key, sizeof key, "10.%d.%d.1:27960", i / 256, i % 256);
    CServerRecord* s = srv_Create(key, nullptr, key, nullptr, nullptr, nullptr, 0, 0, kQuake3);
    SetPlayers(s, i);
    servers.push_back(s);
  }
  return servers;
}

double RepliesPerSecond(CFriendsEngine& engine, const std::vector<CServerRecord*>& servers, int threads) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      for (int r = 0; r < kRepliesPerThread; ++r)
        engine.OnServerQueried(servers[static_cast<size_t>(t * 61 + r) % servers.size()]);
    });
  }
  while (ready.load() < threads) std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  go.store(true);
  for (std::thread& w : workers) w.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return threads * kRepliesPerThread / seconds;
}

double Best(CFriendsEngine& engine, const std::vector<CServerRecord*>& servers, int threads) {
  double best = 0;
  for (int run = 0; run < kRuns; ++run) best = std::max(best, RepliesPerSecond(engine, servers, threads));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 4096;
  str_InternInit();
  FillWatchList(entries);
  std::vector<CServerRecord*> servers = MakeServers();
  {
    CFriendsEngine engine(std::make_unique<NoRequery>(), [] { return time_t{1000000}; });
    engine.Load(0);
    for (int threads : {1, 8})
      std::printf("%d watch entries, %d players per server, %d thread%s: %10.0f replies/s\n", entries,
                  kPlayersPerServer, threads, threads == 1 ? "" : "s", Best(engine, servers, threads));
  }
  for (CServerRecord* s : servers) srv_FreeServer(s);
  watch_FreeAllPlayerEntries();
  return 0;
}
