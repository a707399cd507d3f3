/*
 * Tests a command service that works over Unix sockets, from the client call down to the bytes of
 * a request. The fixture points the runtime folder at a temporary one, starts services there and
 * hands them a shared recorder as the callback's context. Commands go in through the library's
 * client, or through a raw socket where a test needs bytes or behaviour the client does not
 * produce. The recorder then shows what arrived and decides the answer. Services call it from
 * other threads, so its lock guards the state, and each service has to stop before the recorder
 * goes away. The last tests check encoding and decoding without a socket.
 */
#include "platform/dde.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/rundir.h"
#include "tests/support/tempdir.h"

namespace {

// What a service received, and how it answers.
struct Recorder {
  // Guards the fields below once a service can call back. Tests set hold and answer without it
  // only while no callback is running.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<std::string, std::string>> received;  // topic, text
  DWORD answer = DDE_FACK;
  bool hold = false;  // the callback waits until released
  bool inCallback = false;

  // Runs for each delivered command. It stores the text before it waits, so a command counts as
  // received even while its answer is held back.
  static DWORD Execute(void* context, const char* topic, const char* text) {
    Recorder* self = static_cast<Recorder*>(context);
    std::unique_lock<std::mutex> guard(self->lock);
    self->received.emplace_back(topic, text);
    self->inCallback = true;
    self->changed.notify_all();
    // The wait gives up the lock, so Count and Release can run while the callback is held. With
    // hold false it goes straight on.
    self->changed.wait(guard, [self] { return !self->hold; });
    self->inCallback = false;
    return self->answer;
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return received.size();
  }
  void Release() {
    std::lock_guard<std::mutex> guard(lock);
    hold = false;
    changed.notify_all();
  }
};

class DdeTest : public ::testing::Test {
 protected:
  // Sockets are placed below this folder, so the tests do not meet a running program or each
  // other. The old value is copied because setenv may invalidate the pointer from getenv.
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    m_hadOld = old != nullptr;
    if (m_hadOld) m_old = old;
    setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
  }
  void TearDown() override {
    // The services hold a pointer to m_recorder, so they stop here, before the members are
    // destroyed and while the folder variable still names their folder.
    for (DWORD id : m_started) dde_StopServer(id);
    if (m_hadOld) {
      setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
    } else {
      // A variable that was unset is removed again, since an empty value is not the same as none.
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  DWORD Start(const char* service, const char* topic, const DDESERVEROPTIONS* options = nullptr) {
    DWORD id = dde_StartServer(service, topic, &Recorder::Execute, &m_recorder, options);
    // 0 means that the service did not start, so there is nothing to stop later.
    if (id != 0) m_started.push_back(id);
    return id;
  }
  void Stop(DWORD id) {
    dde_StopServer(id);
    // Takes the id off the list, so TearDown does not stop the same service again.
    std::erase(m_started, id);
  }

  TempDir m_dir;
  Recorder m_recorder;

 private:
  std::vector<DWORD> m_started;
  bool m_hadOld = false;
  std::string m_old;
};

// A raw client, for what the library's own client never sends.
int RawConnect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // Limits each read to two seconds. A missing answer then gives -1 instead of a hang, and it
  // stays distinct from 0, which means the service closed the connection.
  timeval wait{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

}  // namespace

TEST_F(DdeTest, ExecuteDeliversTheTextExactly) {
  ASSERT_NE(Start("Sorvenix", "Command"), 0u);
  const std::string longest(kDdeMaxExecuteText, 'x');
  const struct {
    std::string sent;
    std::string delivered;
  } cases[] = {
      {"quit", "quit"},
      {"QUIT", "QUIT"},
      {"Quit", "Quit"},
      {"quit ", "quit "},
      {"\"quit\"", "\"quit\""},
      {"\"sorvenix://1.2.3.4:27960/?game=AlienArena&action=show\"",
       "\"sorvenix://1.2.3.4:27960/?game=AlienArena&action=show\""},
      {"caf\xE9 \x01\x7F", "caf\xE9 \x01\x7F"},
      {longest, longest},
      {longest + "tail", longest},  // cut as the service's buffer cuts it
  };
  // A result of 1 comes from the callback's own answer, so each text is recorded before the next
  // is sent, and the order of the table can be checked below.
  for (const auto& c : cases) {
    EXPECT_EQ(dde_ExecuteCommand("Sorvenix", c.sent.c_str(), "Command", nullptr), 1) << c.sent;
  }
  ASSERT_EQ(m_recorder.Count(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(m_recorder.received[i].first, "Command");
    EXPECT_EQ(m_recorder.received[i].second, cases[i].delivered) << i;
  }
}

TEST_F(DdeTest, NamesMatchWithoutCaseUnlessTheServiceAsksForExactNames) {
  ASSERT_NE(Start("Sorvenix", "Command"), 0u);
  DDESERVEROPTIONS exact;
  exact.matchCase = TRUE;
  ASSERT_NE(Start("sorvenix_trillian", "COMMAND", &exact), 0u);
  const struct {
    const char* service;
    const char* topic;
    BOOL accepted;
  } cases[] = {
      {"Sorvenix", "Command", 1},
      {"SORVENIX", "command", 1},
      {"Sorvenix", "Commands", 0},
      {"Sorvenix", "", 0},
      {"sorvenix_trillian", "COMMAND", 1},
      {"sorvenix_trillian", nullptr, 1},  // the default topic
      {"sorvenix_trillian", "command", 0},
      {"Sorvenix_Trillian", "COMMAND", 0},
      {nullptr, nullptr, 0},  // "mIRC" is not served here
      {"", "Command", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.service ? c.service : "(null)") + "/" + (c.topic ? c.topic : "(null)"));
    // The probe and the command must agree: a service that reports itself as running for a pair of
    // names also accepts commands under it.
    EXPECT_EQ(dde_IsServiceRunning(c.service, c.topic), c.accepted);
    EXPECT_EQ(dde_ExecuteCommand(c.service, "away|none", c.topic, nullptr), c.accepted);
  }
}

TEST_F(DdeTest, EmptyTextsAreNeverSentAndRefusalsReachTheClient) {
  ASSERT_NE(Start("Sorvenix", "Command"), 0u);
  // Both are turned down before they reach the callback, as the count of 0 shows.
  EXPECT_EQ(dde_ExecuteCommand("Sorvenix", "", "Command", nullptr), 0);
  EXPECT_EQ(dde_ExecuteCommand("Sorvenix", nullptr, "Command", nullptr), 0);
  EXPECT_EQ(m_recorder.Count(), 0u);

  // A text that is empty before its first NUL is not acknowledged either.
  const std::string path = dde_SocketPath("Sorvenix");
  DdeRequest request;
  request.service = "Sorvenix";
  request.topic = "Command";
  // The length is given because the literal would otherwise end at its leading NUL. The frame then
  // carries 5 bytes of text that read as an empty string.
  request.text = std::string("\0quit", 5);
  const std::string frame = dde_EncodeRequest(request);
  int fd = RawConnect(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  // Starts at a value that is no answer, so a 0 found afterwards must have come from the service.
  char answer = 9;
  EXPECT_EQ(read(fd, &answer, 1), 1);
  EXPECT_EQ(answer, 0);
  close(fd);
  EXPECT_EQ(m_recorder.Count(), 0u);

  // The command is delivered and counted this time, but the callback's refusal still makes the
  // client return 0.
  m_recorder.answer = DDE_FNOTPROCESSED;
  EXPECT_EQ(dde_ExecuteCommand("Sorvenix", "quit", "Command", nullptr), 0);
  EXPECT_EQ(m_recorder.Count(), 1u);
}

// A service that does not answer costs the client its time-out, no more;
// stopping the service waits for the callback that still runs.
TEST_F(DdeTest, ClientGivesUpAfterItsTimeOutAndStopWaitsForTheCallback) {
  DWORD id = Start("Sorvenix", "Command");
  ASSERT_NE(id, 0u);
  // Set before the command is sent, so the callback is sure to find it and stay inside.
  m_recorder.hold = true;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dde_ExecuteCommand("Sorvenix", "quit", "Command", nullptr), 0);
  long waited = ElapsedMs(start);
  // Allows 5 ms less than the time-out for differences between clocks and rounding.
  EXPECT_GE(waited, static_cast<long>(kDdeTimeoutMs) - 5);
  EXPECT_LT(waited, 1000);
  {
    // The client's time-out does not show how far the service got. Stopping before the callback
    // has begun would not test the wait.
    std::unique_lock<std::mutex> guard(m_recorder.lock);
    m_recorder.changed.wait(guard, [this] { return m_recorder.inCallback; });
  }

  std::atomic<bool> stopped{false};
  // Stopping blocks until the callback returns, and the callback waits for Release below. On the
  // test's own thread this would never end.
  std::thread stopper([&] {
    Stop(id);
    stopped = true;
  });
  // The socket is gone at once, while the callback still runs.
  for (int i = 0; i < 200 && dde_IsServiceRunning("Sorvenix", "Command"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(dde_IsServiceRunning("Sorvenix", "Command"), 0);
  // The name is gone although the stop has not returned, so the callback is still being waited
  // for.
  EXPECT_FALSE(stopped.load());
  m_recorder.Release();
  // Must come before TearDown, because the thread also changes the list of started services.
  stopper.join();
  EXPECT_TRUE(stopped.load());
  std::lock_guard<std::mutex> guard(m_recorder.lock);
  EXPECT_FALSE(m_recorder.inCallback);
}

TEST_F(DdeTest, StoppedServiceIsGoneAndTheNameCanBeServedAgain) {
  DWORD id = Start("Sorvenix", "Command");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(dde_IsServiceRunning("Sorvenix", "Command"), 1);
  // The name differs in case alone and counts as the same service, so the second start fails and
  // the first goes on serving.
  EXPECT_EQ(Start("SORVENIX", "Command"), 0u);  // served already
  Stop(id);
  EXPECT_EQ(dde_IsServiceRunning("Sorvenix", "Command"), 0);
  EXPECT_EQ(dde_ExecuteCommand("Sorvenix", "quit", "Command", nullptr), 0);
  dde_StopServer(id);  // twice, and unknown ids, are ignored
  dde_StopServer(0);
  EXPECT_EQ(m_recorder.Count(), 0u);

  // Stopping has to free the name completely, or this start would fail as the second one above
  // did.
  id = Start("Sorvenix", "Command");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(dde_ExecuteCommand("Sorvenix", "quit", "Command", nullptr), 1);
}

// A program that died leaves its socket behind; the next start replaces it.
TEST_F(DdeTest, AStaleSocketOfADeadServiceIsReplaced) {
  // Creates the folder that holds the sockets, since bind does not create missing folders.
  ASSERT_FALSE(rundir_PrivateFolder(true).empty());
  // Leave a bound socket file at a service's path with no one listening.
  const std::string stale = dde_SocketPath("Stale");
  ASSERT_FALSE(stale.empty());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stale.c_str());
  // Binding creates the file and closing the descriptor does not remove it. As nothing listens, a
  // connection is refused, just as after a crash.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  // The file alone must not count as a running service.
  EXPECT_EQ(dde_IsServiceRunning("Stale", "Command"), 0);
  ASSERT_NE(Start("Stale", "Command"), 0u);
  EXPECT_EQ(dde_ExecuteCommand("Stale", "hello", "Command", nullptr), 1);
}

TEST_F(DdeTest, ConversationsBeyondTheLimitAreRefused) {
  DDESERVEROPTIONS options;
  options.maxConversations = 1;
  ASSERT_NE(Start("sorvenix_trillian", "COMMAND", &options), 0u);
  // Connects and sends nothing, so the conversation stays open and keeps its slot.
  int idle = RawConnect(dde_SocketPath("sorvenix_trillian"));
  ASSERT_GE(idle, 0);
  // The idle client holds the only slot once the service took it.
  bool refused = false;
  // The service takes the connection on its own time, so the probe is repeated for about half a
  // second before the test gives up.
  for (int i = 0; i < 100 && !refused; ++i) {
    refused = dde_IsServiceRunning("sorvenix_trillian", "COMMAND") == 0;
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(refused);
  close(idle);
  bool back = false;
  // The closed slot is also freed with some delay, so the command is tried until it is accepted.
  // The null topic stands for the default one.
  for (int i = 0; i < 100 && !back; ++i) {
    back = dde_ExecuteCommand("sorvenix_trillian", "back|none", nullptr, nullptr) == 1;
    if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(back);
}

TEST_F(DdeTest, MalformedRequestsAreDroppedWithoutAnAnswer) {
  ASSERT_NE(Start("Sorvenix", "Command"), 0u);
  const std::string path = dde_SocketPath("Sorvenix");
  // Lengths are given because the bytes contain NULs. "Command" is a literal of its own, as its C
  // would otherwise be read as part of the escape \x07. The header adds up to 4 + 1 + 2 + 8 + 2 +
  // 7 = 24 bytes.
  std::string tooLong("SVDD\x02\x00\x08Sorvenix\x00\x07" "Command", 24);
  tooLong += std::string("\x00\x01\x00\x01", 4);  // a text of 65537 bytes
  const std::string requests[] = {
      "GET / HTTP/1.0\r\n\r\n",
      std::string("SVDD\x07\x00\x00\x00\x00\x00\x00\x00\x00", 13),  // unknown kind
      std::string("SVDD\x02\x01\x00", 7),                           // a service of 256 bytes
      tooLong,
  };
  for (const std::string& bytes : requests) {
    int fd = RawConnect(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    char answer;
    // 0 means closed without a single byte. A service that merely kept waiting would give -1 after
    // the read time-out.
    EXPECT_EQ(read(fd, &answer, 1), 0);
    close(fd);
  }
  EXPECT_EQ(m_recorder.Count(), 0u);
  // A bad request costs its sender the connection but must not stop the service.
  EXPECT_EQ(dde_ExecuteCommand("Sorvenix", "still there", "Command", nullptr), 1);
}

TEST_F(DdeTest, ManyClientsAtOnce) {
  ASSERT_NE(Start("Sorvenix", "Command"), 0u);
  std::atomic<int> acknowledged{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 6; ++t)
    clients.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        std::string text = "c" + std::to_string(t) + "-" + std::to_string(i);
        // Waits up to 2000 ms in place of the default, because the callbacks pass one lock in turn
        // and a client may queue behind the others.
        acknowledged += dde_ExecuteCommand("Sorvenix", text.c_str(), "Command", nullptr, 2000);
      }
    });
  for (auto& c : clients) c.join();
  // Six clients with 20 commands each make 120. Comparing both counts shows that no command was
  // lost, delivered twice or acknowledged without delivery.
  EXPECT_EQ(acknowledged.load(), 120);
  EXPECT_EQ(m_recorder.Count(), 120u);
}

// Another user may neither quit the program nor hand it a server, even
// where it can reach the socket: the service checks the peer's user id.
TEST_F(DdeTest, AClientOfAnotherUserIsRefused) {
  // Changing to another user needs root, so an ordinary run skips this test.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  ASSERT_NE(Start("Sorvenix", "Command"), 0u);
  const std::string path = dde_SocketPath("Sorvenix");
  // Open the way to the socket, so only the peer check stands.
  ASSERT_EQ(chmod(m_dir.Path().c_str(), 0711), 0);
  ASSERT_EQ(chmod((m_dir.Path() + "/sorvenix").c_str(), 0711), 0);
  ASSERT_EQ(chmod(path.c_str(), 0777), 0);
  DdeRequest request;
  request.service = "Sorvenix";
  request.topic = "Command";
  request.text = "quit";
  // Encoded before the fork, so parent and child have the same bytes.
  const std::string frame = dde_EncodeRequest(request);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group changes first, because the process may no longer change it once it has given up
    // root. The exit codes 10 to 13 tell which step failed.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    // Through the library: the other user's own folder has no such service.
    if (dde_ExecuteCommand("Sorvenix", "quit", "Command", nullptr) != 0) _exit(11);
    int fd = RawConnect(path);
    if (fd < 0) _exit(12);
    // MSG_NOSIGNAL turns a connection closed by the service into an error here. A SIGPIPE would
    // kill the child and fail the check for a normal exit.
    if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) _exit(0);  // reset: refused
    char answer;
    ssize_t got = read(fd, &answer, 1);
    // An answer byte of either value is a failure, since the peer has to be turned away before its
    // request is handled. _exit skips the fixture's clean-up, which belongs to the parent.
    _exit(got <= 0 ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Checked before the exit code, which has a meaning only when the child was not ended by a
  // signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(m_recorder.Count(), 0u);
  // Once the runtime folder is closed again, our own clients find it.
  ASSERT_EQ(chmod(m_dir.Path().c_str(), 0700), 0);
  EXPECT_EQ(dde_ExecuteCommand("Sorvenix", "quit", "Command", nullptr), 1);
}

TEST(DdeWire, RequestsRoundTripAndEveryPrefixAsksForMore) {
  DdeRequest request;
  request.kind = kDdeKindExecute;
  request.service = "Sorvenix";
  request.topic = "Command";
  request.text = std::string("a\0b", 3);
  const std::string frame = dde_EncodeRequest(request);
  // Four bytes of magic and one of kind, then the service and topic with lengths of two bytes, and
  // the text with a length of four: 31 bytes in all.
  ASSERT_EQ(frame.size(), 4u + 1 + 2 + 8 + 2 + 7 + 4 + 3);
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
  // Tries each length from 0 to 30. An incomplete frame gives 0, which tells the reader to wait
  // for more bytes and not to drop the client.
  for (size_t cut = 0; cut < frame.size(); ++cut) {
    DdeRequest out;
    size_t consumed = 0;
    EXPECT_EQ(dde_DecodeRequest(bytes, cut, &out, &consumed), 0) << cut;
  }
  // Two frames in one buffer, as a stream may deliver them. Decoding must stop after the first and
  // report 31 bytes as consumed.
  std::string twice = frame + frame;
  DdeRequest out;
  size_t consumed = 0;
  ASSERT_EQ(dde_DecodeRequest(reinterpret_cast<const uint8_t*>(twice.data()), twice.size(), &out, &consumed), 1);
  EXPECT_EQ(consumed, frame.size());
  EXPECT_EQ(out.service, "Sorvenix");
  EXPECT_EQ(out.topic, "Command");
  // The NUL inside the text survives, because the length decides where the text ends.
  EXPECT_EQ(out.text, request.text);
}

TEST(DdeWire, EncodingRefusesWhatTheFormatCannotCarry) {
  DdeRequest request;
  // One byte over the limit. An empty frame is the sign of refusal, as a valid one has at least
  // its header.
  request.service = std::string(kDdeMaxName + 1, 's');
  EXPECT_EQ(dde_EncodeRequest(request), "");
  request.service = "s";
  request.text = std::string(kDdeMaxFrameText + 1, 't');
  EXPECT_EQ(dde_EncodeRequest(request), "");
  request.text = "t";
  request.kind = kDdeKindConnect;  // a probe carries no text
  EXPECT_EQ(dde_EncodeRequest(request), "");
  // An unknown kind is refused even with the text cleared, so the text cannot be the reason here.
  request.kind = 9;
  request.text.clear();
  EXPECT_EQ(dde_EncodeRequest(request), "");
  // Beyond the name lengths, the path must fit a socket address.
  EXPECT_EQ(dde_ExecuteCommand(std::string(200, 'n').c_str(), "x", "t", nullptr), 0);
}
