#pragma once
// A fleet of fake game servers on 127.0.0.1 for the query tests: N UDP
// responders, each on a port of its own, that answer requests by script.
//
//   FakeServers fleet(2);
//   fleet.AddRule(-1, When("\xff\xff\xff\xffgetstatus", Reply({statusReply})));
//   fleet.AddRule(1, When("", Answer::Silent()));         // server 1 never answers
//   ... query fleet.AddressKey(0) ...
//   EXPECT_EQ(fleet.RequestCount(0), 1);
//
// A rule matches requests that begin with its prefix; the first matching rule
// (in the order added) answers.  An answer can be delayed, dropped (for the
// first n matching requests or always), duplicated, sent in another order,
// and preceded by stray datagrams that come from another socket (so from
// another port) to the requester's address.  A script may build the answer
// from the request.  Requests that no rule matches are counted and not
// answered.
//
// Bounded: one thread serves every responder; it handles at most
// maxRequests requests, keeps at most 4096 requests per server and stops by
// itself after lifetimeMs.  The destructor stops it.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakeserver {

struct Answer {
  std::vector<std::string> replies;  // datagrams, in order
  int delayMs = 0;                   // before the first reply
  int gapMs = 0;                     // between replies
  bool silent = false;               // send nothing
  int duplicates = 0;                // each reply goes out this many more times
  std::vector<int> order;            // indexes into replies: the order they are sent in
  std::vector<std::string> strays;   // sent first, from another port
  // Held (after its delay) until the servers together received this many
  // requests: the event that a test waits for, not a time.
  int afterRequests = 0;

  static Answer Silent() {
    Answer answer;
    answer.silent = true;
    return answer;
  }
};

// Builds an answer from the server's index, the request and how many
// requests this rule has matched before it (0 for the first).
using Script = std::function<Answer(int server, const std::string& request, int matched)>;

struct Rule {
  std::string prefix;  // "" matches every request
  Answer answer;
  int dropFirst = 0;   // the first n matching requests get no answer
  Script script;       // when set, replaces answer
};

// An answer with these datagrams, after delayMs.
inline Answer Reply(std::vector<std::string> replies, int delayMs = 0) {
  Answer answer;
  answer.replies = std::move(replies);
  answer.delayMs = delayMs;
  return answer;
}

// A rule that gives requests beginning with prefix the answer.
inline Rule When(std::string prefix, Answer answer) {
  Rule rule;
  rule.prefix = std::move(prefix);
  rule.answer = std::move(answer);
  return rule;
}

// Each server answers a Quake III "getstatus" with a status naming it
// "Fake <index>" on q3dm6 with 12 slots, after delayMs.
inline Rule Quake3StatusRule(int delayMs = 0) {
  const std::string oob = "\xff\xff\xff\xff";
  Rule rule;
  rule.prefix = oob + "getstatus";
  rule.script = [delayMs, oob](int server, const std::string&, int) {
    return Reply({oob + "statusResponse\n\\sv_hostname\\Fake " + std::to_string(server) +
                  "\\mapname\\q3dm6\\sv_maxclients\\12\n"},
                 delayMs);
  };
  return rule;
}

class FakeServers {
 public:
  explicit FakeServers(int count = 1, int lifetimeMs = 20000, int maxRequests = 100000);
  ~FakeServers();
  FakeServers(const FakeServers&) = delete;
  FakeServers& operator=(const FakeServers&) = delete;

  // server -1: every server.
  void AddRule(int server, Rule rule);
  void ClearRules();

  int Count() const { return static_cast<int>(m_servers.size()); }
  uint16_t Port(int server) const;
  // "127.0.0.1:port", the address key of a record for this server.
  std::string AddressKey(int server) const;
  // Requests that server received that begin with prefix.
  int RequestCount(int server, const std::string& prefix = std::string()) const;
  std::vector<std::string> Requests(int server) const;
  int TotalRequests() const;
  // Blocks until the servers together received count requests; false when
  // limitMs of real time ran out first.
  bool WaitForRequests(int count, int limitMs = 10000) const;
  // Port the strays come from.
  uint16_t StrayPort() const;
  // The most replies (strays left out) that waited for their time at once:
  // with one-reply answers and a delay, the most queries that were in flight.
  int MaxPendingReplies() const;

  void Stop();

 private:
  struct Server {
    int fd = -1;
    uint16_t port = 0;
    std::vector<std::string> requests;
    int requestTotal = 0;
  };
  struct RuleEntry {
    int server;
    Rule rule;
    int matched = 0;
  };
  struct Pending {
    std::chrono::steady_clock::time_point due;
    int fd;
    sockaddr_in to;
    std::string bytes;
    int afterRequests = 0;
  };

  void Run();
  void Serve(int index);
  bool Released(const Pending& pending) const;
  void Schedule(int index, const sockaddr_in& to, const Answer& answer);
  void SendDue();
  int NextWaitMs() const;

  std::vector<Server> m_servers;
  int m_strayFd = -1;
  uint16_t m_strayPort = 0;
  mutable std::mutex m_lock;  // rules, requests, pending
  mutable std::condition_variable m_requested;  // a request arrived
  std::vector<RuleEntry> m_rules;
  std::vector<Pending> m_pending;
  int m_maxPending = 0;  // guarded by m_lock
  std::atomic<int> m_total{0};
  std::atomic<bool> m_stop{false};
  const int m_lifetimeMs;
  const int m_maxRequests;
  std::thread m_thread;
};

}  // namespace fakeserver
