// The HTTP download against scripted servers on 127.0.0.1: the progress
// messages of each outcome, moves to another port and relative locations,
// the suggested file name, authentication, and that a failed download never
// touches the previous output file.
#include "query/httpdownload.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "tests/query/loopback_server.h"
#include "tests/support/tempdir.h"
#include "tests/support/tlscert.h"

namespace {

using loopback::SendAll;
using loopback::Server;

std::string Response(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

std::string WithLength(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n";
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// The progress records a window received, taken over (and freed) by the test.
struct Progress {
  std::vector<CHttpProgress> records;
  std::vector<int> Statuses() const {
    std::vector<int> statuses;
    for (const CHttpProgress& p : records) {
      if (statuses.empty() || statuses.back() != p.status) statuses.push_back(p.status);
    }
    return statuses;
  }
  const CHttpProgress& Last() const { return records.back(); }
};

Progress TakeProgress(CRecordingTarget* target) {
  Progress progress;
  for (const CRecordingTarget::Message& m : target->Messages()) {
    EXPECT_EQ(m.message, WM_SV_DOWNLOADPROGRESS);
    std::unique_ptr<CHttpProgress> record(reinterpret_cast<CHttpProgress*>(m.lParam));
    progress.records.push_back(*record);
  }
  target->Clear();
  return progress;
}

class HttpDownloadNet : public ::testing::Test {
 protected:
  // Runs one synchronous download of url into the output file, reporting to
  // the recording window.
  int Download(const std::string& url, char* nameBuffer = nullptr, DWORD nameSize = 0, const char* user = nullptr,
               const char* password = nullptr) {
    CHttpRequest* request = http_CreateRequest();
    EXPECT_EQ(http_ParseUrl(request, url.c_str()), 1);
    request->outputFile = Output();
    request->fileNameBuffer = nameBuffer;
    request->fileNameSize = nameSize;
    request->notifyWnd = m_window.Handle();
    if (user != nullptr) http_SetCredentials(request, user, password);
    return http_DownloadProc(request);
  }
  std::string Output() const { return m_dir.File("out.bin"); }
  size_t FilesInFolder() const {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) count++;
    return count;
  }

  TempDir m_dir;
  CRecordingTarget m_window;
};

TEST_F(HttpDownloadNet, WholeFileWithLengthReportsEveryBlock) {
  const std::string body = Pattern(10000);
  Server server([&](int fd, const std::string&) {
    SendAll(fd, Response("200 OK", WithLength(body), body));
  });
  EXPECT_EQ(Download(server.Url("/files/a.bin")), 1);
  EXPECT_EQ(m_dir.Read("out.bin"), body);
  EXPECT_EQ(FilesInFolder(), 1u);  // no temporary file left behind

  Progress progress = TakeProgress(&m_window);
  EXPECT_EQ(progress.Statuses(), (std::vector<int>{1, 2, 3, 5}));
  DWORD previous = 0;
  for (const CHttpProgress& p : progress.records) {
    if (p.status != HTTP_STATUS_RECEIVING) continue;
    EXPECT_EQ(p.total, 10000u);
    EXPECT_GT(p.received, previous);
    EXPECT_LE(p.received - previous, 4096u);
    EXPECT_GE(p.rate, 0.0);
    EXPECT_LT(p.rate, 1e12);  // finite: never a division by zero
    previous = p.received;
  }
  EXPECT_EQ(progress.Last().total, 10000u);
  EXPECT_EQ(progress.Last().received, 10000u);
  EXPECT_EQ(progress.Last().rate, 0.0);

  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfind("GET /files/a.bin HTTP/1.1\r\n", 0), 0u) << requests[0];
  EXPECT_EQ(requests[0].find("Authorization:"), std::string::npos);
}

TEST_F(HttpDownloadNet, WithoutLengthEveryTotalIsZero) {
  const std::string body = Pattern(9000);
  Server server([&](int fd, const std::string&) { SendAll(fd, Response("200 OK", "", body)); });
  EXPECT_EQ(Download(server.Url("/nolength")), 1);
  EXPECT_EQ(m_dir.Read("out.bin"), body);
  Progress progress = TakeProgress(&m_window);
  EXPECT_EQ(progress.Statuses().back(), HTTP_STATUS_DONE);
  for (const CHttpProgress& p : progress.records) EXPECT_EQ(p.total, 0u);
  EXPECT_EQ(progress.Last().received, 9000u);
}

TEST_F(HttpDownloadNet, EmptyBodyGivesAnEmptyFile) {
  m_dir.Write("out.bin", "old");
  Server server([&](int fd, const std::string&) { SendAll(fd, Response("200 OK", WithLength(""), "")); });
  EXPECT_EQ(Download(server.Url("/empty")), 1);
  EXPECT_EQ(m_dir.Read("out.bin"), "");
  EXPECT_EQ(TakeProgress(&m_window).Statuses(), (std::vector<int>{1, 2, 5}));
}

TEST_F(HttpDownloadNet, SuggestedNameIsAPlainBaseName) {
  struct Case {
    const char* disposition;
    const char* name;  // what the buffer holds afterwards
  };
  const Case cases[] = {
      {"attachment; filename=\"pack.zip\"", "pack.zip"},
      {"ATTACHMENT; FILENAME=pack2.zip", "pack2.zip"},
      {"attachment; filename=\"../../etc/.profile\"", "profile"},
      {"attachment; filename=\"..\\\\evil.exe\"", "evil.exe"},
      {"attachment; filename=\"a.zip\"; size=12", "a.zip"},
      {"attachment; filename=\"..\"", "keep"},  // nothing usable: the buffer stays
      {"inline; filename=\"x.zip\"", "keep"},
      {"attachment; filename=", "keep"},  // not longer than the prefix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disposition);
    Server server([&](int fd, const std::string&) {
      SendAll(fd, Response("200 OK", std::string("Content-Disposition: ") + c.disposition + "\r\n" + WithLength("z"), "z"));
    });
    char name[64] = "keep";
    EXPECT_EQ(Download(server.Url("/get?id=1"), name, sizeof(name)), 1);
    EXPECT_STREQ(name, c.name);
    TakeProgress(&m_window);
  }
  Server server([&](int fd, const std::string&) {
    SendAll(fd, Response("200 OK", "Content-Disposition: attachment; filename=\"averylongname.zip\"\r\n", "z"));
  });
  char small[6] = "";
  EXPECT_EQ(Download(server.Url("/x"), small, sizeof(small)), 1);
  EXPECT_STREQ(small, "avery");
  TakeProgress(&m_window);
}

TEST_F(HttpDownloadNet, MoveToAnotherPortIsFetchedThereWithoutCredentials) {
  const std::string body = Pattern(5000);
  Server target([&](int fd, const std::string&) { SendAll(fd, Response("200 OK", WithLength(body), body)); });
  Server origin([&](int fd, const std::string&) {
    SendAll(fd, Response("302 Found", "Location: " + target.Url("/dl/new%20file.zip") + "\r\n" + WithLength("moved"),
                         "moved"));
  });
  char name[64] = "";
  EXPECT_EQ(Download(origin.Url("/get"), name, sizeof(name), "alice", "s3cret"), 1);
  EXPECT_EQ(m_dir.Read("out.bin"), body);
  EXPECT_STREQ(name, "new file.zip");
  ASSERT_EQ(origin.Requests().size(), 1u);
  ASSERT_EQ(target.Requests().size(), 1u);
  EXPECT_NE(origin.Requests()[0].find("Authorization: Basic "), std::string::npos);
  EXPECT_EQ(target.Requests()[0].rfind("GET /dl/new%20file.zip HTTP/1.1\r\n", 0), 0u) << target.Requests()[0];
  EXPECT_EQ(target.Requests()[0].find("Authorization:"), std::string::npos);
  EXPECT_EQ(TakeProgress(&m_window).Statuses(), (std::vector<int>{1, 2, 3, 5}));
}

TEST_F(HttpDownloadNet, RelativeLocationsResolveAgainstTheRequest) {
  const std::pair<const char*, const char*> cases[] = {
      {"/moved/file.txt", "GET /moved/file.txt "},
      {"other.txt", "GET /dir/other.txt "},
  };
  for (const auto& [location, expected] : cases) {
    SCOPED_TRACE(location);
    Server server([&](int fd, const std::string& request) {
      if (request.rfind("GET /dir/start ", 0) == 0) {
        SendAll(fd, Response("301 Moved Permanently", std::string("Location: ") + location + "\r\n", ""));
      } else {
        SendAll(fd, Response("200 OK", WithLength("payload"), "payload"));
      }
    });
    EXPECT_EQ(Download(server.Url("/dir/start")), 1);
    EXPECT_EQ(m_dir.Read("out.bin"), "payload");
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].rfind(expected, 0), 0u) << requests[1];
    TakeProgress(&m_window);
  }
}

TEST_F(HttpDownloadNet, OneMoveOnlyAndAMoveWithoutTargetIsNotFound) {
  Server loop([&](int fd, const std::string&) { SendAll(fd, Response("302 Found", "Location: /again\r\n", "")); });
  m_dir.Write("out.bin", "previous");
  EXPECT_EQ(Download(loop.Url("/start")), 0);
  EXPECT_EQ(loop.Requests().size(), 2u);
  EXPECT_EQ(TakeProgress(&m_window).Last().status, HTTP_STATUS_NOT_FOUND);

  Server bare([&](int fd, const std::string&) { SendAll(fd, Response("302 Found", "", "")); });
  EXPECT_EQ(Download(bare.Url("/start")), 0);
  EXPECT_EQ(TakeProgress(&m_window).Last().status, HTTP_STATUS_NOT_FOUND);
  EXPECT_EQ(m_dir.Read("out.bin"), "previous");
}

TEST_F(HttpDownloadNet, NotFoundKeepsThePreviousFile) {
  m_dir.Write("out.bin", "previous");
  Server server([&](int fd, const std::string&) {
    SendAll(fd, Response("404 Not Found", WithLength("no such file"), "no such file"));
  });
  EXPECT_EQ(Download(server.Url("/missing")), 0);
  EXPECT_EQ(m_dir.Read("out.bin"), "previous");
  EXPECT_EQ(FilesInFolder(), 1u);
  EXPECT_EQ(TakeProgress(&m_window).Statuses(), (std::vector<int>{1, 2, -2}));
}

TEST_F(HttpDownloadNet, RefusedPortCannotConnect) {
  m_dir.Write("out.bin", "previous");
  std::string url = "http://127.0.0.1:" + std::to_string(loopback::RefusedPort()) + "/f";
  EXPECT_EQ(Download(url), 0);
  EXPECT_EQ(TakeProgress(&m_window).Statuses(), (std::vector<int>{1, -1}));
  EXPECT_EQ(m_dir.Read("out.bin"), "previous");
}

TEST_F(HttpDownloadNet, TlsToAPlainServerCannotConnect) {
  Server server([&](int fd, const std::string&) { SendAll(fd, Response("200 OK", WithLength("x"), "x")); });
  std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/f";
  EXPECT_EQ(Download(url), 0);
  EXPECT_EQ(TakeProgress(&m_window).Statuses(), (std::vector<int>{1, -1}));
}

TEST_F(HttpDownloadNet, CloseInMidBodyFailsAndKeepsThePreviousFile) {
  m_dir.Write("out.bin", "previous");
  const std::string body = Pattern(10000);
  Server server([&](int fd, const std::string&) {
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + body.substr(0, 5000));
  });
  EXPECT_EQ(Download(server.Url("/big")), 0);
  EXPECT_EQ(m_dir.Read("out.bin"), "previous");
  EXPECT_EQ(FilesInFolder(), 1u);
  Progress progress = TakeProgress(&m_window);
  EXPECT_EQ(progress.Statuses(), (std::vector<int>{1, 2, 3, -3}));
  EXPECT_EQ(progress.Last().received, 5000u);
}

// A server that never ends its body: the download stops at the request's
// ceiling, says why, and leaves neither a partial file nor a changed output.
TEST_F(HttpDownloadNet, AnEndlessBodyStopsAtTheCeilingAndLeavesNoFile) {
  m_dir.Write("out.bin", "previous");
  std::atomic<size_t> sent{0};
  Server server([&](int fd, const std::string&) {
    if (!SendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
    const std::string block(65536, 'z');
    // bounded, so a client that never stops cannot keep the test running
    for (int i = 0; i < 4096 && SendAll(fd, block); ++i) sent += block.size();
  });
  CHttpRequest* request = http_CreateRequest();
  http_ParseUrl(request, server.Url("/endless").c_str());
  request->outputFile = Output();
  request->notifyWnd = m_window.Handle();
  request->maxBytes = 1 << 20;
  EXPECT_EQ(http_DownloadProc(request), 0);
  Progress progress = TakeProgress(&m_window);
  EXPECT_EQ(progress.Last().status, HTTP_STATUS_TOO_LARGE);
  EXPECT_LE(progress.Last().received, 1u << 20);
  EXPECT_EQ(m_dir.Read("out.bin"), "previous");
  EXPECT_EQ(FilesInFolder(), 1u);
  char text[64];
  http_GetStatusText(HTTP_STATUS_TOO_LARGE, text, sizeof text);
  EXPECT_STREQ(text, "File too large");
}

TEST_F(HttpDownloadNet, AnAnnouncedLengthOverTheCeilingIsRefusedAtOnce) {
  const std::string body = Pattern(5000);
  Server server([&](int fd, const std::string&) { SendAll(fd, Response("200 OK", WithLength(body), body)); });
  CHttpRequest* request = http_CreateRequest();
  http_ParseUrl(request, server.Url("/f").c_str());
  request->outputFile = Output();
  request->notifyWnd = m_window.Handle();
  request->maxBytes = 4999;
  EXPECT_EQ(http_DownloadProc(request), 0);
  EXPECT_EQ(TakeProgress(&m_window).Last().status, HTTP_STATUS_TOO_LARGE);
  EXPECT_EQ(FilesInFolder(), 0u);
  // exactly the ceiling is allowed
  request = http_CreateRequest();
  http_ParseUrl(request, server.Url("/f").c_str());
  request->outputFile = Output();
  request->maxBytes = 5000;
  EXPECT_EQ(http_DownloadProc(request), 1);
  EXPECT_EQ(m_dir.Read("out.bin"), body);
}

// A run killed in mid-download leaves its temporary file; the next download
// into the folder removes it, but never one of a process still alive.
TEST_F(HttpDownloadNet, PartialFilesOfDeadRunsAreSweptBeforeTheNextDownload) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);  // its id now names no process
  const std::string dead = "cat.xml.svdl-" + std::to_string(child) + "-Ab3dEf";
  const std::string live = "icon.ico.svdl-" + std::to_string(getpid()) + "-Qr5tUv";
  const std::string foreign = "notes.svdl-" + std::to_string(child) + "-x";  // not our pattern
  for (const std::string& name : {dead, live, foreign}) m_dir.Write(name, "partial");
  Server server([&](int fd, const std::string&) { SendAll(fd, Response("200 OK", WithLength("new"), "new")); });
  EXPECT_EQ(Download(server.Url("/f")), 1);
  EXPECT_FALSE(std::filesystem::exists(m_dir.File(dead)));
  EXPECT_TRUE(std::filesystem::exists(m_dir.File(live)));
  EXPECT_TRUE(std::filesystem::exists(m_dir.File(foreign)));
  EXPECT_EQ(m_dir.Read("out.bin"), "new");
  EXPECT_EQ(http_RemoveStaleDownloads(m_dir.Path().c_str()), 0);
  TakeProgress(&m_window);
}

constexpr const char* kPython = "/usr/bin/python3";

// A TLS server on 127.0.0.1 (python3 with a certificate made for the test):
// "/file" is a file, any other path moves to the given URL.  It serves two
// requests, each within 10 s, and ends.
class TlsServer {
 public:
  TlsServer(const TempDir& dir, const std::string& moveTo) : m_log(dir.File("tls.log")) {
    m_cert = dir.File("cert.pem");
    const std::string key = dir.File("key.pem");
    if (!tls_MakeLoopbackCertificate(m_cert, key)) return;
    const std::string script = dir.File("tls.py");
    dir.Write("tls.py", R"(import http.server, ssl, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == '/file':
            self.send_response(200)
            self.send_header('Content-Length', '6')
            self.end_headers()
            self.wfile.write(b'secure')
        else:
            self.send_response(302)
            self.send_header('Location', sys.argv[3])
            self.send_header('Content-Length', '0')
            self.end_headers()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
server.timeout = 10
print(server.server_address[1], flush=True)
for _ in range(2):
    server.handle_request()
)");
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], 1);
      const int log = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (log >= 0) dup2(log, 2);
      close(out[0]);
      execl(kPython, kPython, script.c_str(), m_cert.c_str(), key.c_str(), moveTo.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    // kept open while the server runs: a write into a closed pipe would end it
    m_output = out[0];
    std::string line;
    char piece[32];
    pollfd wait{m_output, POLLIN, 0};
    while (m_pid > 0 && line.find('\n') == std::string::npos && poll(&wait, 1, 10000) == 1) {
      const ssize_t n = read(m_output, piece, sizeof piece);
      if (n <= 0) break;
      line.append(piece, static_cast<size_t>(n));
    }
    if (line.find('\n') != std::string::npos) m_port = atoi(line.c_str());
  }
  ~TlsServer() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) close(m_output);
  }
  int Port() const { return m_port; }
  const std::string& Cert() const { return m_cert; }

 private:
  std::string m_log;  // the server's errors
  std::string m_cert;
  int m_output = -1;
  pid_t m_pid = -1;
  int m_port = 0;
};

// A file asked for over TLS is never fetched in the clear: a move from https
// to http is refused before the http server is asked.
TEST_F(HttpDownloadNet, AMoveFromHttpsToHttpIsRefused) {
  Server plain([&](int fd, const std::string&) { SendAll(fd, Response("200 OK", WithLength("clear"), "clear")); });
  TlsServer tls(m_dir, plain.Url("/file"));
  if (tls.Port() == 0) GTEST_SKIP() << "needs openssl and python3 with ssl";
  const std::string base = "https://127.0.0.1:" + std::to_string(tls.Port());
  auto download = [&](const std::string& path) {
    CHttpRequest* request = http_CreateRequest();
    http_ParseUrl(request, (base + path).c_str());
    request->outputFile = m_dir.File("got.bin");
    request->trustFile = tls.Cert();
    request->notifyWnd = m_window.Handle();
    return http_DownloadProc(request);
  };
  // the certificate is trusted: the TLS server itself serves
  ASSERT_EQ(download("/file"), 1) << m_dir.Read("tls.log");
  EXPECT_EQ(m_dir.Read("got.bin"), "secure");
  TakeProgress(&m_window);

  EXPECT_EQ(download("/moved"), 0);
  EXPECT_EQ(TakeProgress(&m_window).Last().status, HTTP_STATUS_NOT_FOUND);
  EXPECT_TRUE(plain.Requests().empty());
  EXPECT_EQ(m_dir.Read("got.bin"), "secure");
}

TEST_F(HttpDownloadNet, BasicAuthenticationIsSent) {
  Server server([&](int fd, const std::string& request) {
    if (request.find("\r\nAuthorization: Basic YWxpY2U6czNjcmV0\r\n") != std::string::npos) {
      SendAll(fd, Response("200 OK", WithLength("secret"), "secret"));
    } else {
      SendAll(fd, Response("401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n", ""));
    }
  });
  EXPECT_EQ(Download(server.Url("/private"), nullptr, 0, "alice", "s3cret"), 1);
  EXPECT_EQ(m_dir.Read("out.bin"), "secret");
  TakeProgress(&m_window);
  EXPECT_EQ(Download(server.Url("/private")), 0);
  EXPECT_EQ(TakeProgress(&m_window).Last().status, HTTP_STATUS_NOT_FOUND);
  // credentials in the URL are used as well
  std::string url = "http://alice:s3cret@127.0.0.1:" + std::to_string(server.Port()) + "/private";
  EXPECT_EQ(Download(url), 1);
  TakeProgress(&m_window);
}

TEST_F(HttpDownloadNet, OutputThatCannotBeOpenedIsAFailure) {
  Server server([&](int fd, const std::string&) { SendAll(fd, Response("200 OK", WithLength("data"), "data")); });
  CHttpRequest* request = http_CreateRequest();
  http_ParseUrl(request, server.Url("/f").c_str());
  request->outputFile = m_dir.File("no/such/folder/out.bin");
  request->notifyWnd = m_window.Handle();
  EXPECT_EQ(http_DownloadProc(request), 0);
  EXPECT_EQ(TakeProgress(&m_window).Last().status, HTTP_STATUS_TRANSFER_FAILED);
}

TEST_F(HttpDownloadNet, WithAWindowTheDownloadRunsOnItsOwnThread) {
  const std::string body = Pattern(3000);
  Server server([&](int fd, const std::string&) { SendAll(fd, Response("200 OK", WithLength(body), body)); });
  CHttpRequest* request = http_CreateRequest();
  http_ParseUrl(request, server.Url("/async").c_str());
  request->outputFile = Output();
  request->notifyWnd = m_window.Handle();
  EXPECT_EQ(http_Download(request), 1);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  Progress progress;
  while (std::chrono::steady_clock::now() < end) {
    Progress more = TakeProgress(&m_window);
    progress.records.insert(progress.records.end(), more.records.begin(), more.records.end());
    if (!progress.records.empty() && progress.Last().status == HTTP_STATUS_DONE) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(progress.records.empty());
  EXPECT_EQ(progress.Last().status, HTTP_STATUS_DONE);
  EXPECT_EQ(m_dir.Read("out.bin"), body);
}

TEST_F(HttpDownloadNet, WithoutAWindowNothingIsPosted) {
  Server server([&](int fd, const std::string&) { SendAll(fd, Response("200 OK", WithLength("quiet"), "quiet")); });
  CHttpRequest* request = http_CreateRequest();
  http_ParseUrl(request, server.Url("/sync").c_str());
  request->outputFile = Output();
  EXPECT_EQ(http_Download(request), 1);
  EXPECT_EQ(m_dir.Read("out.bin"), "quiet");
  EXPECT_TRUE(m_window.Messages().empty());
}

}  // namespace
