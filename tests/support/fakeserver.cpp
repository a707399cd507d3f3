/*
 * Plays several UDP servers on loopback ports from one worker thread and answers datagrams by
 * scripted rules. Run alternates between sending what is due and polling the sockets; Serve logs
 * each request and picks an answer, Schedule turns that into timed entries in m_pending, and
 * SendDue sends them. One mutex guards rules, logs and pending entries, while the request total
 * and the stop flag are atomics. Sockets are opened before the thread starts and closed after it
 * is joined. The thread also ends by itself once its lifetime or request limit is passed.
 */
#include "tests/support/fakeserver.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace fakeserver {

namespace {

using Clock = std::chrono::steady_clock;

// Limit of the log per server. requestTotal keeps counting beyond it, so a count with an empty
// prefix can exceed the number of logged requests.
constexpr size_t kKeptRequests = 4096;
constexpr int kIdleWaitMs = 20;

int OpenLoopbackSocket(uint16_t* port) {
  // Non-blocking, because Serve reads until recvfrom fails; a blocking socket would hang the loop
  // there.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  // The address was bound with port 0, so the system chose a free port, which has to be read back.
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  *port = ntohs(address.sin_port);
  return fd;
}

bool Begins(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// The vector gets its final size before the thread starts, so the thread can use its elements'
// sockets without the lock. A negative count gives no servers. A socket that failed to open stays
// at -1, which poll ignores.
FakeServers::FakeServers(int count, int lifetimeMs, int maxRequests)
    : m_lifetimeMs(lifetimeMs), m_maxRequests(maxRequests) {
  m_servers.resize(static_cast<size_t>(std::max(count, 0)));
  for (Server& server : m_servers) server.fd = OpenLoopbackSocket(&server.port);
  // A second source port, so strays reach the client from an address it never asked.
  m_strayFd = OpenLoopbackSocket(&m_strayPort);
  m_thread = std::thread([this] { Run(); });
}

FakeServers::~FakeServers() {
  Stop();
  for (Server& server : m_servers)
    if (server.fd >= 0) close(server.fd);
  if (m_strayFd >= 0) close(m_strayFd);
}

// May be called again, as the destructor does: after the first join the thread is no longer
// joinable.
void FakeServers::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

void FakeServers::AddRule(int server, Rule rule) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_rules.push_back(RuleEntry{server, std::move(rule), 0});
}

void FakeServers::ClearRules() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_rules.clear();
}

uint16_t FakeServers::Port(int server) const { return m_servers.at(static_cast<size_t>(server)).port; }

std::string FakeServers::AddressKey(int server) const { return "127.0.0.1:" + std::to_string(Port(server)); }

uint16_t FakeServers::StrayPort() const { return m_strayPort; }

int FakeServers::RequestCount(int server, const std::string& prefix) const {
  std::lock_guard<std::mutex> guard(m_lock);
  const Server& s = m_servers.at(static_cast<size_t>(server));
  if (prefix.empty()) return s.requestTotal;
  int count = 0;
  for (const std::string& request : s.requests)
    if (Begins(request, prefix)) ++count;
  return count;
}

std::vector<std::string> FakeServers::Requests(int server) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_servers.at(static_cast<size_t>(server)).requests;
}

int FakeServers::TotalRequests() const { return m_total.load(); }

bool FakeServers::WaitForRequests(int count, int limitMs) const {
  std::unique_lock<std::mutex> guard(m_lock);
  // Serve raises the total before it takes the lock to notify, so a waiter cannot miss the wakeup.
  // The result is false when the time runs out first.
  return m_requested.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return m_total.load() >= count; });
}

void FakeServers::Run() {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(m_lifetimeMs);
  std::vector<pollfd> waits;
  // Same order as m_servers, so the index in waits is also the server index.
  for (const Server& server : m_servers) waits.push_back(pollfd{server.fd, POLLIN, 0});
  while (!m_stop.load() && Clock::now() < end) {
    SendDue();
    for (pollfd& wait : waits) wait.revents = 0;
    if (poll(waits.data(), waits.size(), NextWaitMs()) <= 0) continue;
    for (size_t i = 0; i < waits.size(); ++i)
      if (waits[i].revents & POLLIN) Serve(static_cast<int>(i));
  }
}

void FakeServers::Serve(int index) {
  Server& server = m_servers[static_cast<size_t>(index)];
  char buffer[65536];
  for (;;) {
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t n = recvfrom(server.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) return;
    // With a limit of 2 the requests see 0 and 1 and are served; the third sees 2, gets no answer
    // and ends the thread.
    if (m_total.fetch_add(1) >= m_maxRequests) {
      m_stop = true;
      return;
    }
    const std::string request(buffer, static_cast<size_t>(n));
    Answer answer = Answer::Silent();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      ++server.requestTotal;
      m_requested.notify_all();
      if (server.requests.size() < kKeptRequests) server.requests.push_back(request);
      for (RuleEntry& entry : m_rules) {
        // Server -1 in a rule stands for every server. The first rule that fits ends the search
        // even while it is dropping requests, so the order of AddRule calls decides.
        if ((entry.server != -1 && entry.server != index) || !Begins(request, entry.rule.prefix)) continue;
        const int matched = entry.matched++;
        // With dropFirst 2, matches 0 and 1 stay silent and a script first runs with matched = 2.
        // It runs under m_lock and must not call members that take that lock.
        if (matched >= entry.rule.dropFirst)
          answer = entry.rule.script ? entry.rule.script(index, request, matched) : entry.rule.answer;
        break;
      }
    }
    // Outside the guarded block, since Schedule takes the same mutex itself.
    Schedule(index, from, answer);
  }
}

void FakeServers::Schedule(int index, const sockaddr_in& to, const Answer& answer) {
  if (answer.silent) return;
  const int fd = m_servers[static_cast<size_t>(index)].fd;
  Clock::time_point due = Clock::now() + std::chrono::milliseconds(answer.delayMs);
  std::lock_guard<std::mutex> guard(m_lock);
  for (const std::string& stray : answer.strays)
    m_pending.push_back(Pending{due, m_strayFd, to, stray, answer.afterRequests});
  // Order may rearrange, repeat or leave out replies. Order {2, 0} with delay 5 and gap 10 sends
  // reply 2 after 5 ms and reply 0 after 15 ms. An index out of range is skipped and uses up no
  // gap.
  std::vector<int> order = answer.order;
  if (order.empty())
    for (size_t i = 0; i < answer.replies.size(); ++i) order.push_back(static_cast<int>(i));
  for (int i : order) {
    if (i < 0 || static_cast<size_t>(i) >= answer.replies.size()) continue;
    // The count is of extra copies: duplicates = 1 sends the reply twice, both due at the same
    // time.
    for (int copy = 0; copy <= answer.duplicates; ++copy)
      m_pending.push_back(Pending{due, fd, to, answer.replies[static_cast<size_t>(i)], answer.afterRequests});
    due += std::chrono::milliseconds(answer.gapMs);
  }
  const int replies = static_cast<int>(
      std::count_if(m_pending.begin(), m_pending.end(), [this](const Pending& p) { return p.fd != m_strayFd; }));
  m_maxPending = std::max(m_maxPending, replies);
}

// The total covers all servers and already includes the request being answered.
bool FakeServers::Released(const Pending& pending) const { return m_total.load() >= pending.afterRequests; }

int FakeServers::MaxPendingReplies() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_maxPending;
}

void FakeServers::SendDue() {
  std::vector<Pending> due;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const Clock::time_point now = Clock::now();
    // stable: datagrams due at the same time leave in the order scheduled
    auto split = std::stable_partition(m_pending.begin(), m_pending.end(),
                                       [this, now](const Pending& p) { return p.due <= now && Released(p); });
    due.assign(std::make_move_iterator(m_pending.begin()), std::make_move_iterator(split));
    m_pending.erase(m_pending.begin(), split);
  }
  // After a late pass, entries with different due times can leave together, so they are put in
  // time order; ties keep their order. Sending happens without the lock.
  std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
  for (const Pending& p : due)
    sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
}

int FakeServers::NextWaitMs() const {
  std::lock_guard<std::mutex> guard(m_lock);
  int wait = kIdleWaitMs;
  const Clock::time_point now = Clock::now();
  for (const Pending& p : m_pending) {
    if (!Released(p)) continue;  // a request wakes the loop
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p.due - now).count();
    // An overdue entry gives 0, so poll returns at once. Fractions are cut off: 7.6 ms left waits
    // 7, then the loop polls without waiting until the entry is due.
    wait = std::min<int>(wait, left < 0 ? 0 : static_cast<int>(left));
  }
  return wait;
}

}  // namespace fakeserver
