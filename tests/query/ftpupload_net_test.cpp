// The FTP upload against a pyftpdlib server that each test starts on
// 127.0.0.1 (a free port, a temporary root, one user).  The server logs every
// command it receives, so the tests see the folders made, the temporary
// names and the data-connection mode.  Skipped when python3-pyftpdlib is
// not installed.
#include "query/ftpupload.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/support/tlscert.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kUser = "uploader";
constexpr const char* kPassword = "pa55word";

constexpr const char* kServerScript = R"PY(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
root, log, user, password = sys.argv[1:5]
Handler = FTPHandler
if len(sys.argv) > 5:
    from pyftpdlib.handlers import TLS_FTPHandler as Handler
    Handler.certfile = sys.argv[5]
    Handler.tls_control_required = True
    Handler.tls_data_required = True
class Logged(Handler):
    def pre_process_command(self, line, cmd, arg):
        with open(log, "a") as f:
            f.write(line + "\n")
        return super().pre_process_command(line, cmd, arg)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
Logged.authorizer = authorizer
Logged.auth_failed_timeout = 0
logging.disable(logging.CRITICAL)
server = FTPServer(("127.0.0.1", 0), Logged)
print(server.address[1], flush=True)
server.serve_forever(timeout=0.2)
)PY";

bool HavePyftpdlib() {
  std::string command = std::string(kPython) + " -c 'import pyftpdlib' >/dev/null 2>&1";
  return access(kPython, X_OK) == 0 && system(command.c_str()) == 0;
}

// One pyftpdlib process; stopped (by its pid) when the object goes.
class FtpServer {
 public:
  // With a certificate file the server speaks explicit TLS only.
  explicit FtpServer(const TempDir& dir, const std::string& cert = std::string())
      : m_root(dir.File("root")), m_log(dir.File("commands.log")) {
    dir.Write("root/.keep", "");
    dir.Write("server.py", kServerScript);
    std::string script = dir.File("server.py");
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a crashed test
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      if (cert.empty())
        execl(kPython, kPython, script.c_str(), m_root.c_str(), m_log.c_str(), kUser, kPassword, nullptr);
      else
        execl(kPython, kPython, script.c_str(), m_root.c_str(), m_log.c_str(), kUser, kPassword, cert.c_str(),
              nullptr);
      _exit(127);
    }
    close(out[1]);
    m_port = ReadPort(out[0]);
    close(out[0]);
  }
  ~FtpServer() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  int Port() const { return m_port; }
  std::string Root(const std::string& name) const { return m_root + "/" + name; }
  std::vector<std::string> Commands() const {
    std::ifstream in(m_log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Saw(const std::string& line) const {
    for (const std::string& seen : Commands()) {
      if (seen == line) return true;
    }
    return false;
  }
  bool SawVerb(const std::string& verb) const {
    for (const std::string& seen : Commands()) {
      if (seen.rfind(verb, 0) == 0) return true;
    }
    return false;
  }

 private:
  static int ReadPort(int fd) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 100) != 1) continue;
      char buffer[64];
      ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return atoi(text.c_str());
  }

  std::string m_root;
  std::string m_log;
  pid_t m_pid = -1;
  int m_port = 0;
};

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class FtpUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    ASSERT_EQ(ftp_LoadWininet(), 1);
    m_server = std::make_unique<FtpServer>(m_dir);
    ASSERT_GT(m_server->Port(), 0);
  }
  void TearDown() override { m_server.reset(); }

  CFtpTransfer* NewJob() {
    CFtpTransfer* job = ftp_CreateTransfer();
    job->host = "127.0.0.1";
    job->port = static_cast<DWORD>(m_server->Port());
    job->user = kUser;
    job->password = kPassword;
    return job;
  }
  std::string Local(const std::string& name, const std::string& bytes) {
    m_dir.Write("local/" + name, bytes);
    return m_dir.File("local/" + name);
  }

  TempDir m_dir;
  std::unique_ptr<FtpServer> m_server;
};

TEST_F(FtpUpload, CreatesJobsWithTheirDefaults) {
  std::unique_ptr<CFtpTransfer> job(ftp_CreateTransfer());
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->port, 21u);
  EXPECT_EQ(job->transferType, FTP_TRANSFER_BINARY);
  EXPECT_EQ(job->errorCode, nullptr);
  EXPECT_EQ(job->viaTemporary, 0);
  EXPECT_EQ(job->deleteLocal, 0);
  EXPECT_EQ(job->explicitTls, 0);
  EXPECT_TRUE(job->localFiles.empty());
  EXPECT_TRUE(job->agentName.empty());
}

TEST_F(FtpUpload, UploadsIntoNewFoldersUnderTemporaryNames) {
  std::string page(70000, 'h');
  CFtpTransfer* job = NewJob();
  job->viaTemporary = 1;
  job->localFiles = {Local("servers.html", page), Local("style.css", "body{}"), Local("index.txt", "idx")};
  job->remoteNames = {"html/sub/servers.html", "html\\sub\\style.css", "index."};
  EXPECT_EQ(ftp_PutFilesThread(job), 3u);

  EXPECT_EQ(ReadFile(m_server->Root("html/sub/servers.html")), page);
  EXPECT_EQ(ReadFile(m_server->Root("html/sub/style.css")), "body{}");
  EXPECT_EQ(ReadFile(m_server->Root("index.")), "idx");
  EXPECT_FALSE(Exists(m_server->Root("html/sub/servers.html.tmp")));
  EXPECT_FALSE(Exists(m_server->Root("index.tmp")));

  EXPECT_TRUE(m_server->Saw("MKD html"));
  EXPECT_TRUE(m_server->Saw("MKD html/sub"));
  EXPECT_TRUE(m_server->Saw("STOR html/sub/servers.html.tmp"));
  EXPECT_TRUE(m_server->Saw("RNFR html/sub/servers.html.tmp"));
  EXPECT_TRUE(m_server->Saw("RNTO html/sub/servers.html"));
  EXPECT_TRUE(m_server->Saw("STOR index.tmp"));
  EXPECT_TRUE(m_server->Saw("RNTO index."));
  EXPECT_TRUE(m_server->Saw("TYPE I"));
  // active data connections only
  EXPECT_TRUE(m_server->SawVerb("EPRT") || m_server->SawVerb("PORT"));
  EXPECT_FALSE(m_server->SawVerb("PASV") || m_server->SawVerb("EPSV"));
  // one login for the whole job
  int logins = 0;
  for (const std::string& line : m_server->Commands()) logins += line.rfind("USER ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(logins, 1);
  // without the delete flag the local files stay
  EXPECT_TRUE(Exists(m_dir.File("local/servers.html")));
}

TEST_F(FtpUpload, FoldersAreMadeFromTheFirstOneOnAndTextMode) {
  CFtpTransfer* job = NewJob();
  job->transferType = FTP_TRANSFER_ASCII;
  job->localFiles = {Local("c.html", "line\n")};
  job->remoteNames = {"a/b/c.html"};
  EXPECT_EQ(ftp_PutFilesThread(job), 1u);
  EXPECT_TRUE(m_server->Saw("MKD a"));
  EXPECT_TRUE(m_server->Saw("MKD a/b"));
  EXPECT_TRUE(m_server->Saw("STOR a/b/c.html"));
  EXPECT_TRUE(m_server->Saw("TYPE A"));
  EXPECT_FALSE(m_server->SawVerb("RNFR"));
  EXPECT_TRUE(Exists(m_server->Root("a/b/c.html")));
}

TEST_F(FtpUpload, FailedFileIsSkippedAndKeptWhileTheNextIsUploadedAndDeleted) {
  m_dir.Write("root/blocker", "a file where a folder should go");
  CFtpTransfer* job = NewJob();
  job->deleteLocal = 1;
  std::string first = Local("first.html", "one");
  std::string second = Local("second.html", "two");
  std::string missing = m_dir.File("local/never-written.html");
  job->localFiles = {first, missing, second};
  job->remoteNames = {"blocker/first.html", "missing.html", "ok/second.html"};
  EXPECT_EQ(ftp_PutFilesThread(job), 1u);
  EXPECT_EQ(ReadFile(m_server->Root("ok/second.html")), "two");
  EXPECT_TRUE(Exists(first));  // its upload failed: it is kept
  EXPECT_FALSE(Exists(second));
}

TEST_F(FtpUpload, WrongPasswordStoresTheErrorAndTouchesNothing) {
  DWORD error = 0;
  CFtpTransfer* job = NewJob();
  job->password = "wrong";
  job->errorCode = &error;
  job->deleteLocal = 1;
  std::string file = Local("page.html", "page");
  job->localFiles = {file};
  job->remoteNames = {"page.html"};
  EXPECT_EQ(ftp_PutFilesThread(job), 0u);
  EXPECT_NE(error, 0u);
  EXPECT_TRUE(Exists(file));
  EXPECT_FALSE(m_server->SawVerb("STOR"));
  EXPECT_FALSE(Exists(m_server->Root("page.html")));
}

TEST_F(FtpUpload, WithoutTheClientNothingIsSent) {
  ftp_UnloadWininet();
  EXPECT_EQ(ftp_IsAvailable(), 0);
  CFtpTransfer* job = NewJob();
  job->localFiles = {Local("page.html", "page")};
  job->remoteNames = {"page.html"};
  EXPECT_EQ(ftp_PutFilesThread(job), 0u);
  EXPECT_FALSE(m_server->SawVerb("USER"));
  EXPECT_EQ(ftp_LoadWininet(), 1);
  EXPECT_EQ(ftp_IsAvailable(), 1);
  EXPECT_EQ(ftp_PutFilesThread(nullptr), 0u);
}

// Explicit FTPS: against a plain server the option refuses to log in (the
// password never goes out in the clear); against a TLS-only server it uploads
// where the plain client is turned away.
TEST_F(FtpUpload, ExplicitTlsNeverSendsThePasswordInTheClear) {
  CFtpTransfer* job = NewJob();
  job->explicitTls = 1;
  job->localFiles = {Local("page.html", "page")};
  job->remoteNames = {"page.html"};
  EXPECT_EQ(ftp_PutFilesThread(job), 0u);
  EXPECT_TRUE(m_server->SawVerb("AUTH"));
  EXPECT_FALSE(m_server->SawVerb("PASS"));
  EXPECT_FALSE(Exists(m_server->Root("page.html")));
}

// Against a server that takes logins only over TLS, the plain client is
// turned away before its password, and the TLS client (trusting the test's
// certificate) logs in inside TLS and asks for protected data connections.
// The upload itself is not checked: the test server's TLS data connections
// do not work with the pyOpenSSL at hand.
TEST_F(FtpUpload, ExplicitTlsLogsInToATlsOnlyServer) {
  const std::string cert = m_dir.File("cert.pem");
  if (!tls_MakeLoopbackCertificate(cert, cert)) GTEST_SKIP() << "needs openssl";
  auto job = [&](const FtpServer& server, int explicitTls) {
    CFtpTransfer* made = NewJob();
    made->port = static_cast<DWORD>(server.Port());
    made->explicitTls = explicitTls;
    made->trustFile = cert;
    made->localFiles = {Local("secret.html", "sealed")};
    made->remoteNames = {"secret.html"};
    return made;
  };
  {
    TempDir dir;
    FtpServer tls(dir, cert);
    ASSERT_GT(tls.Port(), 0);
    EXPECT_EQ(ftp_PutFilesThread(job(tls, 0)), 0u);
    EXPECT_TRUE(tls.SawVerb("USER"));
    EXPECT_FALSE(tls.SawVerb("PASS"));  // refused before the password
  }
  {
    TempDir dir;
    FtpServer tls(dir, cert);
    ASSERT_GT(tls.Port(), 0);
    ftp_PutFilesThread(job(tls, 1));
    const std::vector<std::string> commands = tls.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0].rfind("AUTH ", 0), 0u);  // TLS before anything else
    EXPECT_TRUE(tls.SawVerb("PASS"));              // accepted: it came over TLS
    EXPECT_TRUE(tls.Saw("PROT P"));
  }
}

TEST_F(FtpUpload, LocalFilesBeyondTheRemoteNamesAreNotUploaded) {
  CFtpTransfer* job = NewJob();
  job->localFiles = {Local("a.html", "a"), Local("b.html", "b")};
  job->remoteNames = {"a.html"};
  EXPECT_EQ(ftp_PutFilesThread(job), 1u);
  EXPECT_TRUE(Exists(m_server->Root("a.html")));
  EXPECT_FALSE(Exists(m_server->Root("b.html")));
}

}  // namespace
