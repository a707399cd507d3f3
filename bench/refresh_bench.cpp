// Refresh speed and footprint against quakestat (Debian's qstat) over the
// same fleet of simulated Quake III servers on 127.0.0.1.
//
//   sv_bench_refresh [--servers 2000] [--delay 60] [--fleet-processes 4]
//                    [--fleet-threads 2] [--default-servers 100]
//                    [--quakestat /usr/bin/quakestat]
//
// The fleet runs in several processes (a few threads each, epoll over one
// UDP socket per server), so the CPU time measured for the engine and for
// quakestat is theirs alone; the busiest fleet process's share of a core is
// printed beside each run to show it is not the bottleneck.  Every server
// answers "getstatus" with a status reply (40 rules and 10 players) and
// "getinfo" with an info reply, each after the delay.
//
// Both sides run as whole processes, measured from start to exit: wall time,
// CPU time (user + system) and peak resident memory come from the child's
// rusage.  The engine's process makes the records and runs one refresh job
// on its main thread as the job's controller (the limits of the run below);
// it also reports the heap it holds per server after the refresh.  Runs:
// - the best limits a user can set: 100 Mbit/s, 256 concurrent queries, no
//   rate limit, socket pool 768; then the same with the pool off (every
//   query opens and closes a socket of its own);
// - the defaults (56 kbit/s: a budget of 7,000 bytes a second, 4 concurrent
//   queries, pool 64) over the first --default-servers servers, since that
//   budget allows only a few servers a second;
// - quakestat "-default q3s -f <list> -maxsim 256 -sendinterval 0 -R -P",
//   which fetches what a refresh fetches (rules and players) but sends two
//   requests per server ("getinfo" and "getstatus") where the job sends one.
// Every reply is checked on both sides: a parsed record with its rules,
// players and slots, a quakestat line with 16 slots and 10 players.  Exits 1
// when a run missed a server.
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
#include <malloc.h>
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

constexpr int kPlayersPerServer = 10;

struct Options {
  int servers = 2000;
  int delayMs = 60;
  int fleetProcesses = 4;
  int fleetThreads = 2;
  int defaultServers = 100;  // the default budget queries a few servers a second
  std::string quakestat = "/usr/bin/quakestat";
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}


// ---- the fleet ------------------------------------------------------------------------------

// Counters the fleet reports over its control pipes.
struct FleetCounts {
  uint64_t statusRequests = 0;
  uint64_t infoRequests = 0;
  uint64_t otherRequests = 0;
  uint64_t replies = 0;
  uint64_t pending = 0;
};

// 40 rules and 10 players, as the footprint goal counts them.
std::string StatusReply(int server) {
  std::string reply = "\xff\xff\xff\xffstatusResponse\n";
  reply += "\\sv_hostname\\^1Bench ^7server " + std::to_string(server);
  reply += "\\mapname\\q3dm17\\sv_maxclients\\16\\g_needpass\\0\\version\\Q3 1.32c linux-i386 May  8 2006";
  reply += "\\protocol\\68\\gamename\\baseq3\\g_gametype\\0\\timelimit\\20\\fraglimit\\30\\dmflags\\0";
  reply += "\\sv_privateClients\\2\\sv_punkbuster\\0\\sv_minRate\\0\\sv_maxRate\\25000\\sv_minPing\\0";
  reply += "\\sv_maxPing\\400\\sv_floodProtect\\1\\sv_allowDownload\\1\\capturelimit\\8\\g_maxGameClients\\0";
  reply += "\\bot_minplayers\\0\\sv_dlRate\\100\\g_allowVote\\1\\admin\\nobody\\url\\http://example.org/";
  reply += "\\g_friendlyFire\\0\\g_teamAutoJoin\\0\\g_teamForceBalance\\1\\g_doWarmup\\1\\g_warmup\\20";
  reply += "\\g_motd\\Welcome\\g_quadfactor\\3\\g_gravity\\800\\g_knockback\\1000\\g_speed\\320";
  reply += "\\g_forcerespawn\\20\\g_inactivity\\0\\g_weaponrespawn\\5\\sv_fps\\20";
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

double ProcessCpuSeconds(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* file = fopen(path, "r");
  if (file == nullptr) return 0;
  char text[1024] = {};
  const size_t n = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[n] = '\0';
  const char* after = strrchr(text, ')');
  unsigned long user = 0, system = 0;
  if (after == nullptr ||
      sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
    return 0;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The fleet: several processes, each binding its share of the servers'
// sockets itself (one process could not hold 50,000 descriptors) and
// answering them from a few threads, epoll over its sockets.
class Fleet {
 public:
  bool Start(int servers, int processes, int threads, int delayMs) {
    for (int k = 0; k < processes; ++k) {
      const int first = servers * k / processes;
      const int count = servers * (k + 1) / processes - first;
      Member member;
      int control[2], report[2];
      if (pipe(control) != 0 || pipe(report) != 0) return false;
      member.pid = fork();
      if (member.pid < 0) return false;
      if (member.pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(control[1]);
        close(report[0]);
        // an earlier member's pipe held open here would never end it
        for (const Member& earlier : m_members) {
          close(earlier.control);
          close(earlier.report);
        }
        Serve(k, first, count, threads, delayMs, control[0], report[1]);
        _exit(0);
      }
      close(control[0]);
      close(report[1]);
      member.control = control[1];
      member.report = report[0];
      std::vector<uint16_t> ports(static_cast<size_t>(count));
      if (!ReadAll(member.report, ports.data(), ports.size() * sizeof(uint16_t))) return false;
      for (uint16_t port : ports) {
        if (port == 0) return false;
        m_keys.push_back(LoopbackAddress(k) + ":" + std::to_string(port));
      }
      m_members.push_back(member);
    }
    return true;
  }

  FleetCounts Counts() const {
    FleetCounts total;
    for (const Member& member : m_members) {
      FleetCounts counts;
      if (write(member.control, "R", 1) != 1 || !ReadAll(member.report, &counts, sizeof counts)) continue;
      total.statusRequests += counts.statusRequests;
      total.infoRequests += counts.infoRequests;
      total.otherRequests += counts.otherRequests;
      total.replies += counts.replies;
      total.pending += counts.pending;
    }
    return total;
  }

  // CPU seconds of each fleet process so far.
  std::vector<double> CpuSeconds() const {
    std::vector<double> seconds;
    for (const Member& member : m_members) seconds.push_back(ProcessCpuSeconds(member.pid));
    return seconds;
  }

  // The most CPU one fleet process used since the earlier reading.
  double BusiestSince(const std::vector<double>& earlier) const {
    const std::vector<double> now = CpuSeconds();
    double most = 0;
    for (size_t i = 0; i < now.size() && i < earlier.size(); ++i) most = std::max(most, now[i] - earlier[i]);
    return most;
  }

  void Stop() {
    for (Member& member : m_members) {
      close(member.control);
      close(member.report);
      waitpid(member.pid, nullptr, 0);
    }
    m_members.clear();
  }

  // "127.0.0.n:port" of every server.
  const std::vector<std::string>& Keys() const { return m_keys; }
  int Processes() const { return static_cast<int>(m_members.size()); }

 private:
  struct Member {
    pid_t pid = -1;
    int control = -1;
    int report = -1;
  };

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

  static bool ReadAll(int fd, void* data, size_t size) {
    size_t got = 0;
    char* bytes = static_cast<char*>(data);
    while (got < size) {
      const ssize_t n = read(fd, bytes + got, size - got);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }

  // Each fleet process has a loopback address of its own: one address has
  // too few ephemeral ports for 50,000 servers.
  static std::string LoopbackAddress(int process) { return "127.0.0." + std::to_string(process + 1); }

  static int BindServerSocket(int process, uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK + static_cast<uint32_t>(process));
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      close(fd);
      return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
  }

  // One fleet process: binds its servers' sockets and reports their ports,
  // then its threads answer while this thread serves the control pipe.
  void Serve(int process, int first, int count, int threads, int delayMs, int control, int report) {
    std::vector<uint16_t> ports(static_cast<size_t>(count), 0);
    std::vector<std::string> status, info;
    for (int i = 0; i < count; ++i) {
      const int fd = BindServerSocket(process, &ports[static_cast<size_t>(i)]);
      if (fd < 0) break;
      m_fds.push_back(fd);
      status.push_back(StatusReply(first + i));
      info.push_back(InfoReply(first + i));
    }
    if (write(report, ports.data(), ports.size() * sizeof(uint16_t)) < 0) return;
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

  std::vector<Member> m_members;
  std::vector<int> m_fds;  // in a fleet process: its servers' sockets
  std::vector<std::string> m_keys;
};

// ---- the engine -----------------------------------------------------------------------------

// What a run reports; the whole process is measured for both sides.
struct RunResult {
  double seconds = 0;     // the process, start to exit
  double jobSeconds = 0;  // the refresh job alone (the engine)
  double cpuSeconds = 0;  // the process, user + system
  long peakRssKb = 0;
  double bytesPerRecord = 0;  // heap in use per server after the refresh (the engine)
  int queried = 0;
  int answered = 0;  // servers whose reply was parsed completely
  FleetCounts requests;
  double fleetCpuSeconds = 0;  // the busiest fleet process during the run
};

// The limits of one engine run.
struct EngineSetting {
  const char* label;
  int speed;       // bits per second
  int concurrent;  // "ConcurrentQueries"
  int pool;        // "SocketPoolMax"; 0 turns the pool off
  int servers;     // how many of the fleet (0: all)
};

void SetUpEngine(const EngineSetting& setting) {
  str_InternInit();
  srv_InitRegistries();
  net_sp_Initialize();
  net_sp_EnableSocketPool(setting.pool > 0 ? 1 : 0);
  if (setting.pool > 0) net_sp_SetSocketPoolMax(setting.pool);
  query_InitEventQueue();
  g_changedServers = std::make_shared<CServerSet>(0);
  g_queryLimits.connectionSpeed = setting.speed;
  g_queryLimits.bytesPerSecond = setting.speed / 8;
  g_queryLimits.concurrentQueries = setting.concurrent;
  g_queryLimits.limitServerQueries = FALSE;
  g_queryLimits.socketPoolMax = setting.pool;
}

bool FullyParsed(CServerRecord* server) {
  return server->answerCount.load() > 0 && server->rulesReceived.load() == 1 &&
         server->playersReceived.load() == 1 && server->currentPlayers.load() == kPlayersPerServer &&
         server->maxPlayers.load() == 16;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// The engine's process: makes the records, runs one refresh job on this
// thread as the job's controller, and writes its figures to the pipe.
void EngineProcess(const EngineSetting& setting, const std::vector<std::string>& keys, int out) {
  SetUpEngine(setting);
  const size_t heapBefore = HeapInUse();
  std::vector<CServerRecord*> servers;
  for (const std::string& key : keys) {
    servers.push_back(srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, SRV_NO_FOLDER,
                                 SRV_NO_FOLDER, GAME_QUAKE3));
  }
  CRefreshJob* job = refresh_CreateJob();
  job->SetServers(servers);
  job->pingFlag = 0;
  job->state = JOBSTATE_BUILDING;
  const Clock::time_point start = Clock::now();
  refresh_JobThread(job);
  RunResult result;
  result.jobSeconds = Seconds(Clock::now() - start);
  while (CJobEvent* event = query_PopEvent()) delete event;
  g_changedServers = std::make_shared<CServerSet>(0);  // the server list would take these
  result.queried = static_cast<int>(servers.size());
  for (CServerRecord* server : servers) result.answered += FullyParsed(server) ? 1 : 0;
  const size_t heapAfter = HeapInUse();
  result.bytesPerRecord =
      servers.empty() ? 0 : static_cast<double>(heapAfter - heapBefore) / static_cast<double>(servers.size());
  if (write(out, &result, sizeof result) != static_cast<ssize_t>(sizeof result)) _exit(3);
  g_shutdown = 1;
  query_JoinAll();
  _exit(0);  // the records stay: the process ends
}

RunResult RunEngine(const EngineSetting& setting, const Fleet& fleet) {
  std::vector<std::string> keys = fleet.Keys();
  if (setting.servers > 0 && static_cast<size_t>(setting.servers) < keys.size())
    keys.resize(static_cast<size_t>(setting.servers));
  RunResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  const FleetCounts before = fleet.Counts();
  const std::vector<double> fleetCpu = fleet.CpuSeconds();
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    EngineProcess(setting, keys, out[1]);
  }
  close(out[1]);
  if (pid < 0) return result;
  RunResult reported;
  const bool got = read(out[0], &reported, sizeof reported) == static_cast<ssize_t>(sizeof reported);
  close(out[0]);
  rusage usage{};
  wait4(pid, nullptr, 0, &usage);
  if (got) result = reported;
  result.seconds = Seconds(Clock::now() - start);
  result.cpuSeconds = CpuSeconds(usage);
  result.peakRssKb = usage.ru_maxrss;
  const FleetCounts after = fleet.Counts();
  result.requests.statusRequests = after.statusRequests - before.statusRequests;
  result.requests.infoRequests = after.infoRequests - before.infoRequests;
  result.fleetCpuSeconds = fleet.BusiestSince(fleetCpu);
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
  const std::vector<double> fleetCpu = fleet.CpuSeconds();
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
    result.peakRssKb = usage.ru_maxrss;
  }
  close(out[0]);
  // an answered server: "Q3S,address,name,map,max,players,ping,retries",
  // checked for the fleet's 16 slots and 10 players
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind("Q3S,", 0) == 0) {
      ++result.queried;
      std::vector<std::string> fields;
      size_t from = 0;
      for (size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
        fields.push_back(line.substr(from, comma - from));
      fields.push_back(line.substr(from));
      if (fields.size() >= 8 && fields[4] == "16" && fields[5] == std::to_string(kPlayersPerServer)) ++result.answered;
    }
    at = end + 1;
  }
  const FleetCounts after = fleet.Counts();
  result.requests.statusRequests = after.statusRequests - before.statusRequests;
  result.requests.infoRequests = after.infoRequests - before.infoRequests;
  result.fleetCpuSeconds = fleet.BusiestSince(fleetCpu);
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
    else if (a == "--fleet-processes")
      o->fleetProcesses = atoi(v);
    else if (a == "--fleet-threads")
      o->fleetThreads = atoi(v);
    else if (a == "--default-servers")
      o->defaultServers = atoi(v);
    else if (a == "--quakestat")
      o->quakestat = v;
    else
      return false;
  }
  return o->servers > 0 && o->delayMs >= 0 && o->fleetProcesses > 0 && o->fleetThreads > 0 &&
         o->defaultServers >= 0;
}

void Print(const char* label, const RunResult& r) {
  const double rate = r.jobSeconds > 0 ? r.queried / r.jobSeconds : (r.seconds > 0 ? r.queried / r.seconds : 0);
  const double cpuPerReply = r.answered > 0 ? r.cpuSeconds * 1e6 / r.answered : 0;
  const double wall = r.seconds > 0 ? r.seconds : 1;
  printf("%-34s %6d  %7.2f s %7.2f s %7.0f/s  %7.2f s %7.0f us  %7.1f MiB", label, r.queried, r.seconds,
         r.jobSeconds, rate, r.cpuSeconds, cpuPerReply, static_cast<double>(r.peakRssKb) / 1024.0);
  if (r.bytesPerRecord > 0)
    printf(" %7.0f B", r.bytesPerRecord);
  else
    printf("       - ");
  printf("  %6d  %5.2f  %3.0f%%\n", r.answered,
         r.queried > 0 ? static_cast<double>(r.requests.statusRequests + r.requests.infoRequests) / r.queried : 0,
         100.0 * r.fleetCpuSeconds / wall);
}

void PrintLoad(const char* when) {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0; }
double CpuPerAnswer(const RunResult& r) { return r.answered > 0 ? r.cpuSeconds / r.answered : 0; }

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is measured
  Options options;
  if (!ReadOptions(argc, argv, &options)) {
    fprintf(stderr,
            "usage: %s [--servers N] [--delay MS] [--fleet-processes N] [--fleet-threads N] [--default-servers N] "
            "[--quakestat PATH]\n",
            argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  Fleet fleet;
  if (!fleet.Start(options.servers, options.fleetProcesses, options.fleetThreads, options.delayMs)) {
    fprintf(stderr, "could not start the fleet (descriptor limit?)\n");
    fleet.Stop();
    return 2;
  }
  char listFile[] = "/tmp/sv_bench_refresh_XXXXXX";
  const int listFd = mkstemp(listFile);
  if (listFd < 0) return 2;
  std::string list;
  for (const std::string& key : fleet.Keys()) list += key + "\n";
  const bool listWritten = write(listFd, list.data(), list.size()) == static_cast<ssize_t>(list.size());
  close(listFd);

  printf("fleet: %d simulated Quake III servers (40 rules, %d players) on 127.0.0.n in %d processes (one address each) of %d threads, "
         "reply delay %d ms\n",
         options.servers, kPlayersPerServer, fleet.Processes(), options.fleetThreads, options.delayMs);
  PrintLoad("before");
  printf("%-34s %6s  %9s %9s %9s  %9s %10s  %11s %9s  %6s  %5s  %4s\n", "run", "queried", "process", "job", "rate",
         "CPU", "CPU/answer", "peak RSS", "B/record", "parsed", "req/s", "fleet");
  const EngineSetting best{"refresh job, best limits, pool 768", 100000000, 256, NET_SP_POOL_LIMIT, 0};
  const EngineSetting unpooled{"refresh job, best limits, no pool", 100000000, 256, 0, 0};
  const EngineSetting defaults{"refresh job, defaults", 56000, 4, 64, options.defaultServers};
  const RunResult pooled = RunEngine(best, fleet);
  Print(best.label, pooled);
  const RunResult plain = RunEngine(unpooled, fleet);
  Print(unpooled.label, plain);
  RunResult byDefault;
  if (options.defaultServers > 0) {
    byDefault = RunEngine(defaults, fleet);
    Print(defaults.label, byDefault);
  }
  bool complete = pooled.answered == options.servers && plain.answered == options.servers &&
                  (options.defaultServers == 0 || byDefault.answered == byDefault.queried);
  const bool haveQuakestat = listWritten && access(options.quakestat.c_str(), X_OK) == 0;
  if (haveQuakestat) {
    const RunResult full = RunQuakestat(options, listFile, true, fleet);
    Print("quakestat -R -P (2 requests/server)", full);
    complete = complete && full.answered == options.servers;
    printf("refresh job (best, pool 768) against quakestat -R -P, same run: wall %.2fx, CPU per answered server "
           "%.2fx, peak RSS %.2fx\n",
           Ratio(pooled.seconds, full.seconds), Ratio(CpuPerAnswer(pooled), CpuPerAnswer(full)),
           Ratio(static_cast<double>(pooled.peakRssKb), static_cast<double>(full.peakRssKb)));
    printf("refresh job (best, no pool) against quakestat -R -P: wall %.2fx, CPU per answered server %.2fx, peak "
           "RSS %.2fx\n",
           Ratio(plain.seconds, full.seconds), Ratio(CpuPerAnswer(plain), CpuPerAnswer(full)),
           Ratio(static_cast<double>(plain.peakRssKb), static_cast<double>(full.peakRssKb)));
  } else {
    printf("quakestat not found at %s: engine only\n", options.quakestat.c_str());
  }
  printf("pool cap: %d sockets / 0.5 s = %d servers/s; the pooled job ran at %.0f%% of it\n", NET_SP_POOL_LIMIT,
         NET_SP_POOL_LIMIT * 2, pooled.jobSeconds > 0 ? 100.0 * pooled.queried / pooled.jobSeconds / (NET_SP_POOL_LIMIT * 2) : 0);
  PrintLoad("after");
  const FleetCounts counts = fleet.Counts();
  if (counts.otherRequests != 0 || counts.pending != 0)
    printf("fleet: %llu unexpected requests, %llu replies not sent\n",
           static_cast<unsigned long long>(counts.otherRequests), static_cast<unsigned long long>(counts.pending));
  fleet.Stop();
  unlink(listFile);
  if (!complete) printf("INCOMPLETE: some servers were not answered or not parsed\n");
  return complete ? 0 : 1;
}
