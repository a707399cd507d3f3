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

#include "tests/query/pyftpd_server.h"
#include "tests/support/tempdir.h"
#include "tests/support/tlscert.h"

namespace {

using pyftpd::FtpServer;
using pyftpd::HavePyftpdlib;
using pyftpd::kPassword;
using pyftpd::kUser;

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
