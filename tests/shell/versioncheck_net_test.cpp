// The version check against a scripted HTTP server on 127.0.0.1: a whole
// page posts one record, a missing or broken page posts none; a manual and an
// automatic check at once each post theirs and leave one page's offers.
#include <gtest/gtest.h>

#include <thread>

#include "core/messages.h"
#include "core/settings.h"
#include "shell/versioncheck.h"
#include "tests/query/loopback_server.h"
#include "tests/shell/test_settings.h"
#include "tests/support/tempdir.h"

namespace {

using loopback::SendAll;
using loopback::Server;

// One well-formed page: a version, a display version and a single MAPSHOT, closed by the --DONE--
// line without which no record is made. Several responses send its exact size as Content-Length.
const std::string kPage =
    "VERSION 0409030000\r\nTEXTVER 4.93\r\nMAPSHOT q3pack 1.6 http://p/q3.svm \"New\"\r\n--DONE--\r\n";

class VersionCheckNet : public ::testing::Test {
 protected:
  // A posted message carries its record as a raw pointer in lParam, and whoever takes the message
  // must free it. Records still in the window, for instance after a failed ASSERT, are freed here.
  void TearDown() override {
    for (const auto& m : window.Messages()) update_FreeVersionInfo(reinterpret_cast<CVersionInfo*>(m.lParam));
    update_FreeMapshotOffers();
  }
  void PointAt(const Server& server) {
    settings->SetString(UPDATE_SETTINGS_GROUP, UPDATE_HOST_SETTING, server.Url("").c_str());
  }
  TempDir dir;
  TestSettings settings{dir};
  CRecordingTarget window;
};

TEST_F(VersionCheckNet, OneRecordForAWholePageNoneOtherwise) {
  const struct {
    const char* name;
    std::string response;
    int posted;
  } cases[] = {
      {"200", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kPage.size()) + "\r\n\r\n" + kPage, 1},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here\n", 0},
      {"cut", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + kPage, 0},
      {"no done", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nVERSION 1\n", 0},
  };
  // "cut" promises 5000 bytes and sends only the page, so even a body that ends in --DONE-- counts
  // as broken when the connection ends early. "no done" is complete as HTTP but not as a page.
  for (const auto& c : cases) {
    window.Clear();
    Server server([&](int fd, const std::string&) { SendAll(fd, c.response); });
    PointAt(server);
    EXPECT_EQ(update_VersionCheckThread(1, window.Handle()), c.posted) << c.name;
    const auto messages = window.Messages();
    ASSERT_EQ(messages.size(), static_cast<size_t>(c.posted)) << c.name;
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].rfind("GET /versioninfo.php HTTP/1.1\r\n", 0), 0u);
    if (c.posted) {
      EXPECT_EQ(messages[0].message, WM_SV_VERSIONINFO);
      const auto* info = reinterpret_cast<CVersionInfo*>(messages[0].lParam);
      EXPECT_EQ(info->displayVersion, "4.93");
      EXPECT_EQ(info->manual, 1);
      update_FreeVersionInfo(reinterpret_cast<CVersionInfo*>(messages[0].lParam));
      // TearDown frees whatever the window still lists, so a record freed here has to leave the
      // list or it would be freed twice.
      window.Clear();
    }
  }
}

TEST_F(VersionCheckNet, OverlappingChecksEachPostAndKeepOnePage) {
  const std::string response =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kPage.size()) + "\r\n\r\n" + kPage;
  Server server([&](int fd, const std::string&) { SendAll(fd, response); });
  PointAt(server);
  std::thread automatic([&] { update_VersionCheckThread(0, window.Handle()); });
  std::thread manual([&] { update_VersionCheckThread(1, window.Handle()); });
  automatic.join();
  manual.join();
  const auto messages = window.Messages();
  ASSERT_EQ(messages.size(), 2u);
  const auto* first = reinterpret_cast<CVersionInfo*>(messages[0].lParam);
  const auto* second = reinterpret_cast<CVersionInfo*>(messages[1].lParam);
  // The two threads may post in either order. One flag is 1 and the other 0, so the sum shows one
  // record of each kind without relying on the order.
  EXPECT_EQ(first->manual + second->manual, 1);
  // Both checks read the same single offer. One left, not two, means a later page's offers replace
  // the earlier ones and are not appended.
  EXPECT_EQ(update_CopyMapshotOffers().size(), 1u);
}

}  // namespace
