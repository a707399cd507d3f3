// The internet-radio probe against scripted ICY servers on 127.0.0.1: the
// request bytes, the icy- values, redirects, an over-long head, servers that
// close or stay silent, and the music-stream query's record updates.
#include "query/streamprobe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/records.h"
#include "core/serverset.h"
#include "query/querylimits.h"
#include "tests/query/loopback_server.h"

namespace {

using loopback::SendAll;
using loopback::Server;
using Clock = std::chrono::steady_clock;

// Twice the 5000 ms bound used in the timing checks, so a probe that finishes under that bound was
// ended by something other than its time-out.
constexpr DWORD kLongTimeout = 10000;

// Lets InfoPtr release each probe result through http_FreeStreamInfo, even when an ASSERT leaves
// the test early. unique_ptr skips the deleter for a null pointer.
struct InfoDeleter {
  void operator()(CStreamInfo* info) const { http_FreeStreamInfo(info); }
};
using InfoPtr = std::unique_ptr<CStreamInfo, InfoDeleter>;

// Sends the head and then holds the connection open as a live stream does,
// so only the probe's own end rule can end the read early.
Server::Script StreamHead(const std::string& head) {
  // The head is captured by value because the script runs on a later connection, when the caller's
  // string, often a temporary, may be gone.
  return [head](int fd, const std::string&) {
    SendAll(fd, head);
    // The wait is longer than kLongTimeout, so the server does not hang up first and hide a probe
    // that missed the end of the head.
    loopback::WaitForPeerClose(fd, 15000);
  };
}

long MillisecondsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(StreamProbe, SendsThePlayersRequestAndReadsTheIcyValues) {
  const std::string head =
      "ICY 200 OK\r\nicy-notice1:This stream needs a player\r\nICY-NAME:  Radio One\r\nicy-genre:Jazz Rock\r\n"
      "icy-url:http://radio.example\r\nicy-irc:#radio\r\nicy-br:128\r\n\r\n";
  // The 300 bytes after the empty line play the part of stream data. Some may arrive in the same
  // read as the head, which is why received is checked with GE and not for equality.
  Server server(StreamHead(head + std::string(300, '\x7f')));
  Clock::time_point start = Clock::now();
  InfoPtr info(http_ProbeStream("127.0.0.1", server.Port(), kLongTimeout, "/live"));
  EXPECT_LT(MillisecondsSince(start), 5000);  // the empty line ended the read, not the time-out
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->host, "127.0.0.1");
  EXPECT_EQ(info->port, server.Port());
  EXPECT_GE(info->received, static_cast<int32_t>(head.size()));
  // Covers two rules at once: the header name matches in upper case, and the two spaces after the
  // colon are dropped.
  EXPECT_STREQ(info->name, "Radio One");
  EXPECT_STREQ(info->genre, "Jazz Rock");
  EXPECT_STREQ(info->url, "http://radio.example");
  EXPECT_STREQ(info->irc, "#radio");
  EXPECT_EQ(info->bitRate, 128u);
  // A reply without a Location header gives an empty string, not a null pointer.
  EXPECT_STREQ(info->location, "");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "GET /live HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: */*\r\nUser-Agent: WinampMPEG/5.1\r\n"
            "Icy-Metadata:1\r\nConnection: close\r\n\r\n");
}

TEST(StreamProbe, HeadArrivingInPiecesIsReadToItsEnd) {
  Server server([](int fd, const std::string&) {
    // The first cut falls inside the name "icy-name", and the last one splits the closing CR LF CR
    // LF in two. Both are found only if the probe searches the joined bytes and not each piece
    // alone.
    SendAll(fd, "ICY 200 OK\r\nicy-na");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SendAll(fd, "me:Split\r\nicy-br:64\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SendAll(fd, "\r\n");
    loopback::WaitForPeerClose(fd, 15000);
  });
  InfoPtr info(http_ProbeStream("127.0.0.1", server.Port(), kLongTimeout, nullptr));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->name, "Split");
  EXPECT_EQ(info->bitRate, 64u);
  EXPECT_EQ(server.Requests()[0].rfind("GET / HTTP/1.0\r\n", 0), 0u);  // null path: "/"
}

TEST(StreamProbe, LocationInAnyCaseIsTheRedirectTarget) {
  Server server(StreamHead("HTTP/1.0 302 Found\r\nLOCATION: http://127.0.0.1:8001/live\r\nContent-Length: 0\r\n\r\n"));
  Clock::time_point start = Clock::now();
  InfoPtr info(http_ProbeStream("127.0.0.1", server.Port(), kLongTimeout, "/"));
  EXPECT_LT(MillisecondsSince(start), 5000);
  ASSERT_NE(info, nullptr);
  // The probe reports the target and leaves following it to the caller, so name and bit rate below
  // stay empty and 0.
  EXPECT_STREQ(info->location, "http://127.0.0.1:8001/live");
  EXPECT_STREQ(info->name, "");
  EXPECT_EQ(info->bitRate, 0u);
}

TEST(StreamProbe, LongHeadIsCutAt2048BytesAndStillParsed) {
  std::string head = "ICY 200 OK\r\nicy-name:Big\r\nicy-br:64\r\nicy-pad:";
  // The text so far is 45 bytes, so 2055 'p' are added. With no empty line to find, the size limit
  // has to end the read, and the last 52 bytes are left out.
  head += std::string(2100 - head.size(), 'p');  // 2,100 bytes, no empty line
  Server server(StreamHead(head));
  Clock::time_point start = Clock::now();
  InfoPtr info(http_ProbeStream("127.0.0.1", server.Port(), kLongTimeout, "/"));
  EXPECT_LT(MillisecondsSince(start), 5000);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->received, 2048);
  // The terminator sits after the 2048 bytes read, so the head buffer needs room for at least
  // 2049.
  EXPECT_EQ(info->head[2048], '\0');
  EXPECT_EQ(std::string(info->head, 2048), head.substr(0, 2048));
  EXPECT_STREQ(info->name, "Big");
  EXPECT_EQ(info->bitRate, 64u);
}

TEST(StreamProbe, ServerThatClosesOrStaysSilentEndsTheRead) {
  // This script returns at once without sending anything, so the probe sees a close with no data.
  Server closer([](int, const std::string&) {});
  Clock::time_point start = Clock::now();
  InfoPtr closed(http_ProbeStream("127.0.0.1", closer.Port(), kLongTimeout, "/"));
  EXPECT_LT(MillisecondsSince(start), 5000);  // the close ends it, long before the time-out
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(closed->received, 0);

  Server silent([](int fd, const std::string&) { loopback::WaitForPeerClose(fd, 15000); });
  start = Clock::now();
  InfoPtr quiet(http_ProbeStream("127.0.0.1", silent.Port(), 1000, "/"));
  long elapsed = MillisecondsSince(start);
  // The lower bound shows that the probe really waited for its 1000 ms, with 100 ms of slack for
  // timer differences.
  EXPECT_GE(elapsed, 900);
  EXPECT_LT(elapsed, 5000);
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(quiet->received, 0);

  InfoPtr refused(http_ProbeStream("127.0.0.1", loopback::RefusedPort(), kLongTimeout, "/"));
  // A refused connection still yields a result, with nothing received. Null is returned for a null
  // host, so callers must check both the pointer and the count.
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->received, 0);
  EXPECT_EQ(http_ProbeStream(nullptr, 80, 1000, "/"), nullptr);
  http_FreeStreamInfo(nullptr);
}

// Gives each test a new, empty change set and frees the records afterwards, since both are global
// state that would otherwise leak into the next test.
class MusicStreamQuery : public ::testing::Test {
 protected:
  CServerRecord* NewMusicServer(uint16_t port, const char* path) {
    std::string key = "127.0.0.1:" + std::to_string(port);
    CServerRecord* record = srv_Create("Listed Name", path, key.c_str(), nullptr, nullptr, nullptr, 0, 0, 18);
    // EXPECT is needed here because ASSERT macros work only in functions that return void.
    EXPECT_NE(record, nullptr);
    return record;
  }
  void SetUp() override { g_changedServers = std::make_shared<CServerSet>(0); }
  void TearDown() override {
    // The set is dropped before the records are freed, so it is not left holding pointers to them.
    g_changedServers.reset();
    srv_FreeAll();
  }
  static bool Queued(CServerRecord* record) {
    for (int i = 0; i < g_changedServers->GetCount(); i++) {
      if (g_changedServers->GetIncludedAt(i, 1) == record) return true;
    }
    return false;
  }
};

TEST_F(MusicStreamQuery, FollowsOneRedirectAndFillsTheRecord) {
  const std::string head = "ICY 200 OK\r\nicy-name:Station Two\r\nicy-genre:JAZZ\r\nicy-br:96\r\n\r\n";
  // The station has to start first, because its port goes into the Location that the directory
  // sends.
  Server station(StreamHead(head));
  std::string location = "http://127.0.0.1:" + std::to_string(station.Port()) + "/stream2";
  Server directory(StreamHead("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\n"));
  CServerRecord* record = NewMusicServer(directory.Port(), "/listen");
  // Starting at 2 and ending at 3 shows that one query adds a single answer, although two servers
  // were contacted.
  record->answerCount.store(2);

  // The result is the byte count of the station's reply alone, without the redirect's. It can be
  // exact because this script sends nothing after the head.
  EXPECT_EQ(srv_QueryMusicStream(record), static_cast<int>(head.size()));
  std::string name;
  std::string modification;
  srv_GetName(record, &name);
  srv_GetText(record, SRV_TEXT_MODIFICATION, &modification);
  EXPECT_EQ(name, "Station Two");
  // The genre is stored as the modification text in lower case: "JAZZ" becomes "jazz".
  EXPECT_EQ(modification, "jazz");
  EXPECT_EQ(record->bitRate.load(), 96);
  EXPECT_EQ(record->answerCount.load(), 3);
  EXPECT_EQ(record->infoReceived.load(), 1);
  EXPECT_EQ(record->rulesReceived.load(), 1);
  EXPECT_EQ(record->playersReceived.load(), 1);
  EXPECT_EQ(record->lanMissCount.load(), 0);
  ASSERT_EQ(directory.Requests().size(), 1u);
  EXPECT_EQ(directory.Requests()[0].rfind("GET /listen HTTP/1.0\r\n", 0), 0u);
  ASSERT_EQ(station.Requests().size(), 1u);
  EXPECT_EQ(station.Requests()[0].rfind("GET /stream2 HTTP/1.0\r\n", 0), 0u);
  EXPECT_TRUE(Queued(record));  // the list shows the new values
}

TEST_F(MusicStreamQuery, StreamThatDoesNotAnswerShowsAsNotResponding) {
  CServerRecord* record = NewMusicServer(loopback::RefusedPort(), "/");
  // Nonzero starting values make the zeros below prove a reset.
  record->answerCount.store(4);
  record->bitRate.store(128);
  EXPECT_EQ(srv_QueryMusicStream(record), 0);
  EXPECT_EQ(record->answerCount.load(), 0);
  EXPECT_EQ(record->bitRate.load(), 0);
  std::string name;
  srv_GetName(record, &name);
  // A failed query clears the counters but keeps the name from the listing.
  EXPECT_EQ(name, "Listed Name");
  EXPECT_TRUE(Queued(record));
  EXPECT_EQ(srv_QueryMusicStream(nullptr), 0);
}

}  // namespace
