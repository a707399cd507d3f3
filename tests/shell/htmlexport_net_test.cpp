// The export published by FTP to a pyftpdlib server on 127.0.0.1: the HTML
// listing and its details pages into a remote folder (the local copies go),
// the PHP file (the local file stays), and a wrong password that deletes
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "query/ftpupload.h"
#include "shell/htmlexport.h"
#include "shell/jobcontrol.h"
#include "tests/query/pyftpd_server.h"
#include "tests/support/tempdir.h"

namespace {

using pyftpd::FtpServer;

// True for a folder as well as a file; a path that stat cannot reach counts as absent.
bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

class HtmlExportFtp : public ::testing::Test {
 protected:
  // The order matters: the server must be running before its port can go into the config at the
  // end, and the records must be registered before the snapshot copies them.
  void SetUp() override {
    if (!pyftpd::HavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    ASSERT_EQ(ftp_LoadWininet(), 1);
    server = std::make_unique<FtpServer>(serverDir);
    ASSERT_GT(server->Port(), 0);
    str_InternInit();
    srv_InitRegistries();
    ::mkdir(dir.File("app").c_str(), 0755);
    dir.Write("main.html", "<html>\n<!-- Begin: Server Content -->\n<!-- Begin: Server Info -->\n"
                           "<!-- Insert: Server name -->\n<!-- End: Server Info -->\n"
                           "<!-- End: Server Content -->\n</html>\n");
    dir.Write("players.html", "<h1>\n<!-- Insert: Servername -->\n</h1>\n");
    // The two keys differ only in their port, so each server must get a details page of its own:
    // 127-0-0-1-27960.html and 127-0-0-1-27961.html.
    for (int port : {27960, 27961}) {
      const std::string key = "127.0.0.1:" + std::to_string(port);
      CServerRecord* record =
          srv_Create("Box", nullptr, key.c_str(), nullptr, nullptr, nullptr, TREE_CODE_LAN, 0, GAME_QUAKE3);
      srv_RegisterServer(GAME_QUAKE3, record, 0);
      record->answerCount = 1;
    }
    html_TakeSnapshot(&snapshot);
    config.appFolder = dir.File("app");
    config.templateServers = dir.File("main.html");
    config.templateDetails = dir.File("players.html");
    // A nonzero transfer type makes the export hand back a transfer for Publish; with zero,
    // result.transfer stays null.
    config.transferType = 1;
    config.ftpHost = "127.0.0.1";
    config.ftpUser = pyftpd::kUser;
    config.ftpPassword = pyftpd::kPassword;
    config.ftpPort = server->Port();
  }
  void TearDown() override {
    srv_FreeRegistries();
    ftp_UnloadWininet();
  }
  // Runs the upload as the export's thread would; the number uploaded.
  DWORD Publish(const CHtmlExportResult& result) { return ftp_PutFilesThread(result.transfer); }

  // Holds the templates and the app folder where the export writes its local files; serverDir is
  // the server's side, read back below root/.
  TempDir dir;
  TempDir serverDir;
  std::unique_ptr<FtpServer> server;
  CHtmlServerSnapshot snapshot;
  CHtmlExportConfig config;
};

TEST_F(HtmlExportFtp, HtmlPagesGoIntoTheRemoteFolder) {
  config.ftpFilename = "www/list.html";
  CHtmlExportResult result = html_ExportHtml(config, snapshot);
  ASSERT_TRUE(result.ok) << result.statusText;
  ASSERT_NE(result.transfer, nullptr);
  EXPECT_EQ(result.transfer->transferType, FTP_TRANSFER_ASCII);
  // Three files: the listing and one details page for each of the two servers.
  EXPECT_EQ(Publish(result), 3u);
  // The listing must name the second server's page, which shows that its links follow the uploaded
  // file names.
  EXPECT_NE(serverDir.Read("root/www/list.html").find("127-0-0-1-27961.html"), std::string::npos);
  EXPECT_EQ(serverDir.Read("root/www/127-0-0-1-27960.html"), "<h1>\nBox\n</h1>\n");
  EXPECT_TRUE(Exists(serverDir.File("root/www/127-0-0-1-27961.html")));
  // The local files were removed after their upload.
  EXPECT_FALSE(Exists(dir.File("app/temphtml.htm")));
  int status = 0;
  // ls -A also lists dot files, so a count of 0 means that nothing at all is left in the app
  // folder.
  FILE* pipe = popen(("ls -A " + dir.File("app") + " | wc -l").c_str(), "r");
  char count[16] = {};
  ASSERT_NE(pipe, nullptr);
  fgets(count, sizeof count, pipe);
  status = pclose(pipe);
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(count, "0\n");
}

// The PHP export puts all servers into one file, hence one upload. Its arrays count from 0, so
// index 1 is the server on port 27961.
TEST_F(HtmlExportFtp, PhpFileIsUploadedAndKept) {
  config.ftpFilename = "servers.php";
  CHtmlExportResult result = html_ExportPhp(config, snapshot);
  ASSERT_TRUE(result.ok) << result.statusText;
  EXPECT_EQ(Publish(result), 1u);
  EXPECT_NE(serverDir.Read("root/servers.php").find("$servername[1]=\"Box\";"), std::string::npos);
  EXPECT_TRUE(Exists(dir.File("app/temphtml.htm")));
}

TEST_F(HtmlExportFtp, AWrongPasswordDeletesNothing) {
  config.ftpPassword = "wrong";
  CHtmlExportResult result = html_ExportHtml(config, snapshot);
  ASSERT_TRUE(result.ok);
  // The names are copied before Publish hands the transfer to the upload, so nothing here reads
  // the transfer afterwards. The export itself is ok, since logging in belongs to the upload; the
  // failure shows only as 0 files sent.
  const std::vector<std::string> local = result.transfer->localFiles;
  EXPECT_EQ(Publish(result), 0u);
  ASSERT_EQ(local.size(), 3u);
  for (const std::string& file : local) EXPECT_TRUE(Exists(file)) << file;
  EXPECT_FALSE(Exists(serverDir.File("root/servers.html")));
}

}  // namespace
