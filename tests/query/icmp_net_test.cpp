// Real ICMP echoes to 127.0.0.1 over each way of sending them that this
// process may use: the ICMP datagram socket (run it through
// tests/query/run_in_netns.sh, which opens it up in a private network
// namespace) and the raw socket (root).  A way that is refused here is
// skipped, saying why.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "core/records.h"
#include "platform/icmp.h"
#include "query/pingframework.h"
#include "query/textoutput.h"

namespace {

// Held in network byte order, the form that inet_addr gives and sockaddr_in expects, so it can be
// compared directly with the address in a reply.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Polls about every 5 ms on the calling thread. The predicate is tried before the clock is read,
// so a condition that comes true during the last sleep still counts. The steady clock keeps
// changes of the system time from altering the wait.
template <typename Predicate>
bool WaitFor(Predicate predicate, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The kernel separates the two group numbers with a tab, which is turned into a space for the
// message. If the file can't be read the result is an empty string.
std::string PingGroupRange() {
  std::ifstream file("/proc/sys/net/ipv4/ping_group_range");
  std::string range;
  std::getline(file, range);
  for (char& c : range) if (c == '\t') c = ' ';
  return range;
}

std::string WhyRefused(int path) {
  if (path == ICMP_PATH_DATAGRAM) {
    return "ICMP datagram sockets are refused: net.ipv4.ping_group_range is \"" + PingGroupRange() +
           "\" and this process's group is " + std::to_string(getgid()) +
           " (tests/query/run_in_netns.sh runs this test where they are allowed)";
  }
  return "raw ICMP sockets need CAP_NET_RAW (run as root)";
}

// NI_NAMEREQD makes the lookup fail when there is no name. Without it the numeric address would
// come back as text, and the trace route test would expect a host name line that is never sent.
std::string NameOf(uint32_t address) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_addr.s_addr = address;
  char host[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress, host, sizeof host, nullptr, 0,
                  NI_NAMEREQD) != 0) {
    return "";
  }
  return host;
}

// Each test runs once for each path in the suite's parameters. SetUp chooses the path before it
// fetches the layer, and the tests use that layer without freeing it. No TearDown undoes the
// choice; the next SetUp makes its own.
class IcmpNetTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const int path = GetParam();
    // Both a skip and a fatal failure in SetUp keep the test body from running, so the bodies can
    // use m_layer without checking it for null.
    if (!icmp_CanOpen(path)) {
      // the namespace script promises the datagram path: a refusal there is
      // a failure, not a skip
      if (path == ICMP_PATH_DATAGRAM && std::getenv("SV_ICMP_REQUIRE_DATAGRAM")) FAIL() << WhyRefused(path);
      GTEST_SKIP() << WhyRefused(path);
    }
    ASSERT_EQ(1, icmp_SetPath(path));
    m_layer = icmp_GetSystemLayer();
    ASSERT_NE(nullptr, m_layer);
  }

  IIcmpLayer* m_layer = nullptr;
};

TEST_P(IcmpNetTest, AnEchoToLoopbackIsAnswered) {
  const IcmpHandle handle = m_layer->Open();
  ASSERT_NE(ICMP_INVALID_HANDLE, handle);
  // the system's time-to-live, then one: loopback is no hop
  for (int ttl : {0, 1, 64}) {
    SCOPED_TRACE(ttl);
    IcmpEchoReply reply;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, m_layer->SendEcho(handle, kLoopback, ttl, 32, 500, &reply));
    EXPECT_EQ(ICMP_STATUS_SUCCESS, reply.status);
    EXPECT_EQ(kLoopback, reply.address);
    EXPECT_LT(reply.roundTripTime, 500u);
    // The whole call is timed as well as the reported round trip: SendEcho has to return when the
    // answer comes, not sit out its 500 ms timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  }
  m_layer->Close(handle);
}

TEST_P(IcmpNetTest, HandlesUsedAtOnceEachGetTheirOwnReplies) {
  // a raw socket sees every echo reply of the host, the other handle's too
  constexpr int kEchoes = 20;
  // Each thread raises only its own counter, so a reply lost to the other handle shows as fewer
  // than 20 on one side.
  std::atomic<int> answered[2] = {0, 0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    // The index is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([this, t, &answered] {
      const IcmpHandle handle = m_layer->Open();
      // A failed Open ends the thread with its counter at 0, which the comparisons after the join
      // report.
      if (handle == ICMP_INVALID_HANDLE) return;
      for (int i = 0; i < kEchoes; ++i) {
        IcmpEchoReply reply;
        if (m_layer->SendEcho(handle, kLoopback, 0, 32, 500, &reply) && reply.status == ICMP_STATUS_SUCCESS) {
          answered[t]++;
        }
      }
      m_layer->Close(handle);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(kEchoes, answered[0].load());
  EXPECT_EQ(kEchoes, answered[1].load());
}

TEST_P(IcmpNetTest, InAPrivateNamespaceAnOutsideAddressIsUnreachable) {
  // only the namespace script guarantees that no route leads off the machine
  if (!std::getenv("SV_ICMP_PRIVATE_NETNS")) GTEST_SKIP() << "needs the private namespace of run_in_netns.sh";
  const IcmpHandle handle = m_layer->Open();
  ASSERT_NE(ICMP_INVALID_HANDLE, handle);
  IcmpEchoReply reply;
  EXPECT_EQ(0, m_layer->SendEcho(handle, inet_addr("192.0.2.1"), 0, 32, 500, &reply));
  EXPECT_EQ(ICMP_STATUS_DEST_NET_UNREACHABLE, reply.status);
  m_layer->Close(handle);
}

TEST_P(IcmpNetTest, AnEchoThatOutlivesItsTimeToLiveIsAnsweredByTheHop) {
  const char* target = std::getenv("SV_ICMP_HOP_TARGET");
  if (!target) GTEST_SKIP() << "needs the forwarding hop that run_in_netns.sh sets up where it can";
  const IcmpHandle handle = m_layer->Open();
  ASSERT_NE(ICMP_INVALID_HANDLE, handle);
  for (int i = 0; i < 3; ++i) {
    IcmpEchoReply reply;
    // A time-to-live of 1 runs out at the first router. Its answer counts as a reply, so the call
    // returns 1 although the target was not reached; only the status and the address tell the two
    // apart.
    EXPECT_EQ(1, m_layer->SendEcho(handle, inet_addr(target), 1, 32, 500, &reply));
    EXPECT_EQ(ICMP_STATUS_TTL_EXPIRED_TRANSIT, reply.status);
    EXPECT_NE(0u, reply.address);
    EXPECT_NE(inet_addr(target), reply.address);
    EXPECT_LT(reply.roundTripTime, 500u);
  }
  // the answer to a time-to-live of one does not linger for the next echo
  IcmpEchoReply reply;
  // The same handle is used again on purpose: an expiry answer left over from the loop would
  // appear here as the wrong status.
  EXPECT_EQ(1, m_layer->SendEcho(handle, kLoopback, 0, 32, 500, &reply));
  EXPECT_EQ(ICMP_STATUS_SUCCESS, reply.status);
  m_layer->Close(handle);
}

TEST_P(IcmpNetTest, PingingLoopbackSetsTheStatisticsAndTellsTheWindow) {
  CPingFramework pinger;
  ASSERT_EQ(1, pinger.IsAvailable());
  CServerRecord* server = srv_Create("Local", nullptr, "127.0.0.1:27960", nullptr, nullptr, nullptr, 0xE0000001, 1, 21);
  // This call does its work before it returns, so the figures can be read straight away. The test
  // passes no open handle of its own.
  EXPECT_EQ(1, pinger.PingServer(server, ICMP_INVALID_HANDLE));
  EXPECT_GE(server->ping.load(), 0);
  EXPECT_LE(server->ping.load(), 999);
  EXPECT_GE(server->averagePing.load(), 0);
  // The maximum has to take in the ping just measured, so it can't be lower.
  EXPECT_GE(server->maxPing.load(), server->ping.load());

  CRecordingTarget window;
  ASSERT_EQ(1, pinger.QueuePing(server, window.Handle()));
  // A queued ping reports later through the window, so the test waits up to 5 seconds. The ASSERT
  // also guards the index below, which needs at least one message.
  ASSERT_TRUE(WaitFor([&] { return !window.Messages().empty(); }, 5000));
  const auto message = window.Messages()[0];
  EXPECT_EQ(WM_SV_PINGDONE, message.message);
  EXPECT_EQ(1u, message.wParam);
  // The message carries the pointer of the very record that was queued, so that record must still
  // exist when the window handles it.
  EXPECT_EQ(reinterpret_cast<LPARAM>(server), message.lParam);
}

TEST_P(IcmpNetTest, ATraceRouteToLoopbackIsOneHop) {
  CPingFramework pinger;
  CServerRecord* server = srv_Create("Local", nullptr, "127.0.0.1:27960", nullptr, nullptr, nullptr, 0xE0000001, 1, 21);
  CRecordingTarget window;
  ASSERT_EQ(1, pinger.StartTraceRoute(server, window.Handle()));
  ASSERT_TRUE(WaitFor(
      [&] {
        // The closing line is looked for only in the newest message. The predicate merely peeks at
        // the text; ownership is taken once, after the wait, since polling sees the same pointers
        // again and again.
        const auto messages = window.Messages();
        return !messages.empty() &&
               reinterpret_cast<CTextOutputLine*>(messages.back().lParam)->text == "Trace route complete.";
      },
      20000));
  std::vector<std::unique_ptr<CTextOutputLine>> lines;
  for (const auto& message : window.Messages()) {
    EXPECT_EQ(WM_SV_TRACEROUTETEXT, message.message);
    // Every text line arrives as a heap object that its receiver frees. Collecting them in
    // unique_ptrs does so even if a later ASSERT ends the test.
    lines.emplace_back(reinterpret_cast<CTextOutputLine*>(message.lParam));
  }
  const std::string name = NameOf(kLoopback);
  // Heading, hop, "Resolving hostnames..." and closing line make four; a host name for loopback
  // adds a fifth. The count is asserted because the checks below index into the list.
  ASSERT_EQ(name.empty() ? 4u : 5u, lines.size());
  EXPECT_EQ("Tracing a route to 127.0.0.1:27960 over a maximum of 30 hops\r\n", lines[0]->text);
  // The hop line holds the hop number, three round trip times and the address, separated by tabs,
  // with one more tab at the end. The times vary, so they are matched by pattern.
  EXPECT_TRUE(std::regex_match(lines[1]->text, std::regex("1\t[0-9]+ ms\t[0-9]+ ms\t[0-9]+ ms\t127\\.0\\.0\\.1\t")))
      << lines[1]->text;
  EXPECT_EQ("\r\nResolving hostnames...", lines[2]->text);
  if (!name.empty()) {
    // The name comes in a message of its own after the hop line, with a line index and newLine at
    // 0.
    EXPECT_EQ(name, lines[3]->text);
    EXPECT_EQ(2, lines[3]->lineIndex);
    EXPECT_EQ(1, lines[3]->bold);
    EXPECT_EQ(0, lines[3]->newLine);
  }
  EXPECT_EQ("Trace route complete.", lines.back()->text);
  EXPECT_EQ(1, lines.back()->bold);
}

INSTANTIATE_TEST_SUITE_P(Paths, IcmpNetTest, ::testing::Values(ICMP_PATH_DATAGRAM, ICMP_PATH_RAW),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Names the runs by path, so a failure reads for example
                           // "AnEchoToLoopbackIsAnswered/Raw" and not "/1". GoogleTest accepts
                           // only letters, digits and underscores in such names.
                           return std::string(info.param == ICMP_PATH_DATAGRAM ? "Datagram" : "Raw");
                         });

}  // namespace
