// Refresh speed against quakestat (Debian's qstat) over the same fleet of
// simulated Quake 3 servers on 127.0.0.1.
//
//   sv_bench_refresh [--servers 2000] [--delay 60] [--fleet-threads 4]
//                    [--rounds 1] [--pool 768] [--quakestat /usr/bin/quakestat]
//
// --pool sets the engine's socket pool limit ("SocketPoolMax"); 0 turns the
// pool off, so every query opens and closes a socket of its own.
//
// The fleet runs in a child process (a few threads, epoll over one UDP socket
// per server), so the CPU time measured for the engine and for quakestat is
// theirs alone.  Every server answers "getstatus" with a status reply (rules
// and 8 players) and "getinfo" with an info reply, each after the delay.
//
// The engine runs one refresh job through its controller thread, as the tree
// view starts it, with the limits lifted: a connection speed of 100 Mbit/s,
// 256 concurrent queries, no rate limit, the socket pool at its maximum.
// quakestat runs as "-default q3s -f <list> -maxsim 256 -sendinterval 0"
// (its plain listing: one "getinfo" per server) and once more with "-R -P",
// where it also fetches what a refresh fetches (rules and players, through a
// second request per server).
//
// Prints servers per second, the ratio, CPU time per reply and how many
// servers were answered and fully parsed.  Exits 1 when a run missed a
// server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "platform/clock.h"
#include "query/jobevents.h"
#include "query/netsocket.h"
#include "query/querylimits.h"
#include "query/queryworker.h"
#include "query/refreshjob.h"
#include "query/stopflags.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPlayersPerServer = 8;

struct Options {
  int servers = 2000;
  int delayMs = 60;
  int fleetThreads = 4;
  int rounds = 1;
  int pool = NET_SP_POOL_LIMIT;
  std::string quakestat = "/usr/bin/quakestat";
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double CpuSecondsSelf() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

// ---- the fleet ------------------------------------------------------------------------------

// Counters the fleet reports over its control pipe.
struct FleetCounts {
  uint64_t statusRequests = 0;
  uint64_t infoRequests = 0;
  uint64_t otherRequests = 0;
  uint64_t replies = 0;
  uint64_t pending = 0;
};

std::string StatusReply(int server) {
  std::string reply = "\xff\xff\xff\xffstatusResponse\n";
  reply += "\\sv_hostname\\^1Bench ^7server " + std::to_string(server);
  reply += "\\mapname\\q3dm17\\sv_maxclients\\16\\g_needpass\\0\\version\\Q3 1.32c linux-i386 May  8 2006";
  reply += "\\protocol\\68\\gamename\\baseq3\\g_gametype\\0\\timelimit\\20\\fraglimit\\30\\dmflags\\0";
  reply += "\\sv_privateClients\\2\\sv_punkbuster\\0\\sv_minRate\\0\\sv_maxRate\\25000\\sv_minPing\\0";
  reply += "\\sv_maxPing\\400\\sv_floodProtect\\1\\sv_allowDownload\\1\\capturelimit\\8\\g_maxGameClients\\0";
  reply += "\\bot_minplayers\\0\\sv_dlRate\\100\\g_allowVote\\1\\admin\\nobody\\url\\http://example.org/";
  reply += "\n";
  for (int p = 0; p < kPlayersPerServer; ++p)
    reply += std::to_string(3 * p) + " " + std::to_string(20 + p) + " \"^" + std::to_string(p % 8) + "Player" +
             std::to_string(p) + "\"\n";
  return reply;
}

std::string InfoReply(int server) {
  return "\xff\xff\xff\xffinfoResponse\n\\protocol\\68\\hostname\\^1Bench ^7server " + std::to_string(server) +
         "\\mapname\\q3dm17\\clients\\" + std::to_string(kPlayersPerServer) +
         "\\sv_maxclients\\16\\gametype\\0\\pure\\1\\g_needpass\\0";
}

bool Begins(const char* data, ssize_t length, const char* prefix) {
  const size_t n = strlen(prefix);
  return static_cast<size_t>(length) >= n && memcmp(data, prefix, n) == 0;
}

class Fleet {
 public:
  // Binds one socket per server on 127.0.0.1 (in the bench process, so the
  // ports are known before the fleet starts).
  bool Open(int servers) {
    for (int i = 0; i < servers; ++i) {
      const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) return false;
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t size = sizeof address;
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(fd);
        return false;
      }
      // room for a burst of requests while the thread sends answers
      const int buffer = 1 << 18;
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
      m_fds.push_back(fd);
      m_ports.push_back(ntohs(address.sin_port));
    }
    return true;
  }

  // Forks the fleet process; the sockets then belong to it alone.
  bool Start(int threads, int delayMs) {
    int control[2], report[2];
    if (pipe(control) != 0 || pipe(report) != 0) return false;
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(control[1]);
      close(report[0]);
      Serve(threads, delayMs, control[0], report[1]);
      _exit(0);
    }
    close(control[0]);
    close(report[1]);
    m_control = control[1];
    m_report = report[0];
    for (int fd : m_fds) close(fd);
    m_fds.clear();
    return true;
  }

  FleetCounts Counts() const {
    FleetCounts counts;
    if (write(m_control, "R", 1) == 1) {
      size_t got = 0;
      char* bytes = reinterpret_cast<char*>(&counts);
      while (got < sizeof counts) {
        const ssize_t n = read(m_report, bytes + got, sizeof counts - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
    }
    return counts;
  }

  void Stop() {
    if (m_pid <= 0) return;
    close(m_control);
    close(m_report);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

  const std::vector<uint16_t>& Ports() const { return m_ports; }

 private:
  struct Pending {
    Clock::time_point due;
    int fd;
    int server;
    bool status;
    sockaddr_in to;
    bool operator>(const Pending& other) const { return due > other.due; }
  };

  struct Worker {
    std::atomic<uint64_t> statusRequests{0}, infoRequests{0}, otherRequests{0}, replies{0}, pending{0};
  };

  // The fleet process: worker threads answer; this thread serves the
  // control pipe until it closes.
  void Serve(int threads, int delayMs, int control, int report) {
    std::vector<std::string> status, info;
    for (size_t i = 0; i < m_fds.size(); ++i) {
      status.push_back(StatusReply(static_cast<int>(i)));
      info.push_back(InfoReply(static_cast<int>(i)));
    }
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) workers.push_back(std::make_unique<Worker>());
    for (int t = 0; t < threads; ++t)
      running.emplace_back([&, t] { Answer(t, threads, delayMs, status, info, *workers[t], stop); });
    char command;
    while (read(control, &command, 1) == 1) {
      FleetCounts counts;
      for (const auto& w : workers) {
        counts.statusRequests += w->statusRequests;
        counts.infoRequests += w->infoRequests;
        counts.otherRequests += w->otherRequests;
        counts.replies += w->replies;
        counts.pending += w->pending;
      }
      if (write(report, &counts, sizeof counts) != static_cast<ssize_t>(sizeof counts)) break;
    }
    stop = true;
    for (std::thread& thread : running) thread.join();
  }

  void Answer(int self, int threads, int delayMs, const std::vector<std::string>& status,
              const std::vector<std::string>& info, Worker& counts, const std::atomic<bool>& stop) {
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    for (size_t i = static_cast<size_t>(self); i < m_fds.size(); i += static_cast<size_t>(threads)) {
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.u64 = i;
      epoll_ctl(poller, EPOLL_CTL_ADD, m_fds[i], &event);
    }
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> queue;
    epoll_event events[256];
    char buffer[2048];
    while (!stop.load(std::memory_order_relaxed)) {
      int waitMs = 50;
      if (!queue.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(queue.top().due - Clock::now());
        waitMs = left.count() <= 0 ? 0 : static_cast<int>((left.count() + 999) / 1000);
      }
      const int ready = epoll_wait(poller, events, 256, waitMs);
      const Clock::time_point now = Clock::now();
      for (int e = 0; e < ready; ++e) {
        const size_t server = events[e].data.u64;
        for (;;) {
          sockaddr_in from{};
          socklen_t size = sizeof from;
          const ssize_t n =
              recvfrom(m_fds[server], buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
          if (n < 0) break;
          const bool isStatus = Begins(buffer, n, "\xff\xff\xff\xffgetstatus");
          const bool isInfo = Begins(buffer, n, "\xff\xff\xff\xffgetinfo");
          if (!isStatus && !isInfo) {
            ++counts.otherRequests;
            continue;
          }
          ++(isStatus ? counts.statusRequests : counts.infoRequests);
          queue.push(Pending{now + std::chrono::milliseconds(delayMs), m_fds[server], static_cast<int>(server),
                             isStatus, from});
          ++counts.pending;
        }
      }
      while (!queue.empty() && queue.top().due <= Clock::now()) {
        const Pending& p = queue.top();
        const std::string& reply = (p.status ? status : info)[static_cast<size_t>(p.server)];
        sendto(p.fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
        ++counts.replies;
        --counts.pending;
        queue.pop();
      }
    }
    close(poller);
  }

  std::vector<int> m_fds;
  std::vector<uint16_t> m_ports;
  pid_t m_pid = -1;
  int m_control = -1;
  int m_report = -1;
};

// ---- the engine -----------------------------------------------------------------------------

struct RunResult {
  double seconds = 0;
  double cpuSeconds = 0;
  int answered = 0;  // servers whose reply was parsed completely
  FleetCounts requests;
};

void SetUpEngine(const Options& options) {
  str_InternInit();
  srv_InitRegistries();
  net_sp_Initialize();
  // pool 0: every query makes and closes its own socket
  net_sp_EnableSocketPool(options.pool > 0 ? 1 : 0);
  if (options.pool > 0) net_sp_SetSocketPoolMax(options.pool);
  query_InitEventQueue();
  g_changedServers = std::make_shared<CServerSet>(0);
  g_queryLimits.connectionSpeed = 100000000;
  g_queryLimits.bytesPerSecond = g_queryLimits.connectionSpeed / 8;
  g_queryLimits.concurrentQueries = 256;
  g_queryLimits.limitServerQueries = FALSE;
  g_queryLimits.socketPoolMax = options.pool;
}

bool FullyParsed(CServerRecord* server) {
  return server->answerCount.load() > 0 && server->rulesReceived.load() == 1 &&
         server->playersReceived.load() == 1 && server->currentPlayers.load() == kPlayersPerServer &&
         server->maxPlayers.load() == 16;
}

RunResult RunEngine(const std::vector<CServerRecord*>& servers, const Fleet& fleet) {
  for (CServerRecord* server : servers) {
    server->answerCount = 0;
    server->currentPlayers = 0;
    server->maxPlayers = 0;
  }
  const FleetCounts before = fleet.Counts();
  CRefreshJob* job = refresh_CreateJob();
  static int owner;  // the job reports its events like a job of the tree view
  job->SetServers(servers);
  job->pingFlag = 0;
  job->owner = &owner;
  job->state = JOBSTATE_BUILDING;

  RunResult result;
  const double cpuBefore = CpuSecondsSelf();
  const Clock::time_point start = Clock::now();
  if (refresh_StartJobThread(refresh_JobThread, job) != 1) return result;
  bool ended = false;
  while (!ended) {
    CJobEvent* event = query_PopEvent();
    if (event == nullptr) {
      Sleep(1);
      continue;
    }
    ended = event->code == JOBEVENT_JOB_DONE || event->code == JOBEVENT_JOB_STOPPED;
    delete event;
  }
  result.seconds = Seconds(Clock::now() - start);
  query_JoinAll();
  result.cpuSeconds = CpuSecondsSelf() - cpuBefore;
  refresh_FreeJob(job);
  // the server list would take the changed records; nobody does here
  g_changedServers = std::make_shared<CServerSet>(0);
  for (CServerRecord* server : servers) result.answered += FullyParsed(server) ? 1 : 0;
  const FleetCounts after = fleet.Counts();
  result.requests.statusRequests = after.statusRequests - before.statusRequests;
  result.requests.infoRequests = after.infoRequests - before.infoRequests;
  return result;
}

// ---- quakestat ----------------------------------------------------------------------------

RunResult RunQuakestat(const Options& options, const std::string& listFile, bool rulesAndPlayers, const Fleet& fleet) {
  RunResult result;
  std::vector<std::string> args = {options.quakestat, "-default", "q3s", "-f", listFile, "-maxsim", "256",
                                   "-sendinterval", "0", "-raw", ","};
  if (rulesAndPlayers) {
    args.push_back("-R");
    args.push_back("-P");
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const FleetCounts before = fleet.Counts();
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, options.quakestat.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (spawned == 0) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    rusage usage{};
    wait4(pid, nullptr, 0, &usage);
    result.seconds = Seconds(Clock::now() - start);
    result.cpuSeconds = CpuSeconds(usage);
  }
  close(out[0]);
  // an answered server: "Q3S,address,name,map,max,players,ping,retries"
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind("Q3S,", 0) == 0 && std::count(line.begin(), line.end(), ',') >= 7) ++result.answered;
    at = end + 1;
  }
  const FleetCounts after = fleet.Counts();
  result.requests.statusRequests = after.statusRequests - before.statusRequests;
  result.requests.infoRequests = after.infoRequests - before.infoRequests;
  return result;
}

// ---- main -----------------------------------------------------------------------------------

bool ReadOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (a == "--servers")
      o->servers = atoi(v);
    else if (a == "--delay")
      o->delayMs = atoi(v);
    else if (a == "--fleet-threads")
      o->fleetThreads = atoi(v);
    else if (a == "--rounds")
      o->rounds = atoi(v);
    else if (a == "--pool")
      o->pool = atoi(v);
    else if (a == "--quakestat")
      o->quakestat = v;
    else
      return false;
  }
  return o->servers > 0 && o->delayMs >= 0 && o->fleetThreads > 0 && o->rounds > 0 && o->pool >= 0;
}

// Room for the fleet's sockets, the engine's pool and quakestat's.
void RaiseDescriptorLimit(int servers) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < static_cast<rlim_t>(servers) + 1024)
    fprintf(stderr, "warning: only %llu descriptors for %d servers\n", static_cast<unsigned long long>(limit.rlim_cur),
            servers);
}

void Print(const char* label, const RunResult& r, int servers) {
  const double rate = r.seconds > 0 ? servers / r.seconds : 0;
  const double cpuPerReply = r.answered > 0 ? r.cpuSeconds * 1e6 / r.answered : 0;
  printf("%-32s %7.3f s  %8.0f servers/s  CPU %6.3f s = %6.1f us/reply  answered %d/%d  (getstatus %llu, getinfo %llu)\n",
         label, r.seconds, rate, r.cpuSeconds, cpuPerReply, r.answered, servers,
         static_cast<unsigned long long>(r.requests.statusRequests),
         static_cast<unsigned long long>(r.requests.infoRequests));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, &options)) {
    fprintf(stderr,
            "usage: %s [--servers N] [--delay MS] [--fleet-threads N] [--rounds N] [--pool N] [--quakestat PATH]\n",
            argv[0]);
    return 2;
  }
  RaiseDescriptorLimit(options.servers);
  signal(SIGPIPE, SIG_IGN);

  Fleet fleet;
  if (!fleet.Open(options.servers) || !fleet.Start(options.fleetThreads, options.delayMs)) {
    fprintf(stderr, "could not open the fleet's sockets\n");
    return 2;
  }
  char listFile[] = "/tmp/sv_bench_refresh_XXXXXX";
  const int listFd = mkstemp(listFile);
  if (listFd < 0) return 2;
  std::string list;
  for (uint16_t port : fleet.Ports()) list += "127.0.0.1:" + std::to_string(port) + "\n";
  const bool listWritten = write(listFd, list.data(), list.size()) == static_cast<ssize_t>(list.size());
  close(listFd);

  SetUpEngine(options);
  std::vector<CServerRecord*> servers;
  for (uint16_t port : fleet.Ports()) {
    const std::string key = "127.0.0.1:" + std::to_string(port);
    servers.push_back(srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, SRV_NO_FOLDER,
                                 SRV_NO_FOLDER, GAME_QUAKE3));
  }

  printf("fleet: %d simulated Quake 3 servers on 127.0.0.1, reply delay %d ms, %d fleet threads; engine socket pool %d\n",
         options.servers, options.delayMs, options.fleetThreads, options.pool);
  const bool haveQuakestat = listWritten && access(options.quakestat.c_str(), X_OK) == 0;
  if (!haveQuakestat) printf("quakestat not found at %s: engine only\n", options.quakestat.c_str());
  bool complete = true;
  for (int round = 1; round <= options.rounds; ++round) {
    if (options.rounds > 1) printf("round %d\n", round);
    const RunResult engine = RunEngine(servers, fleet);
    Print("refresh job (status: rules+players)", engine, options.servers);
    complete = complete && engine.answered == options.servers;
    if (!haveQuakestat) continue;
    const RunResult plain = RunQuakestat(options, listFile, false, fleet);
    Print("quakestat (info only)", plain, options.servers);
    const RunResult full = RunQuakestat(options, listFile, true, fleet);
    Print("quakestat -R -P (info+status)", full, options.servers);
    complete = complete && plain.answered == options.servers && full.answered == options.servers;
    if (plain.seconds > 0 && full.seconds > 0 && engine.seconds > 0)
      printf("ratio: refresh job is %.2fx quakestat's rate (%.2fx quakestat -R -P)\n", plain.seconds / engine.seconds,
             full.seconds / engine.seconds);
  }
  const FleetCounts counts = fleet.Counts();
  if (counts.otherRequests != 0 || counts.pending != 0)
    printf("fleet: %llu unexpected requests, %llu replies not sent\n",
           static_cast<unsigned long long>(counts.otherRequests), static_cast<unsigned long long>(counts.pending));

  g_shutdown = 1;
  query_JoinAll();
  fleet.Stop();
  unlink(listFile);
  net_sp_Shutdown();
  if (!complete) printf("INCOMPLETE: some servers were not answered or not parsed\n");
  return complete ? 0 : 1;
}
