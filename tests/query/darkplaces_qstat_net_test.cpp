// A DarkPlaces-engine server (game 87) read by the query worker and by
// quakestat side by side.  The fake server on 127.0.0.1 answers "getinfo" as
// the Quake III and DarkPlaces getinfo format has it; DarkPlaces counts its
// bots among the clients and names them in a "bots" key, and its names carry
// Quake III "^" colour codes.
#include <gtest/gtest.h>

#include <string>

#include "core/columns.h"
#include "core/game.h"
#include "core/records.h"
#include "tests/query/qstat_runner.h"
#include "tests/query/record_probe.h"
#include "tests/query/worker_fixture.h"
#include "tests/support/fakeserver.h"

namespace {

const std::string kOob = "\xff\xff\xff\xff";

// The request is FF FF FF FF "getinfo" (an optional challenge after a blank);
// the answer FF FF FF FF "infoResponse" 0A and the server's info string,
// "\key\value" pairs without a trailing line feed.
const std::string kInfo =
    "\\gamename\\Nexuiz\\modname\\data\\gameversion\\20000\\sv_maxclients\\16\\clients\\4\\bots\\3"
    "\\mapname\\dance\\hostname\\^1Red ^7Room\\protocol\\3";

using DarkPlacesTest = WorkerTest;

TEST_F(DarkPlacesTest, BotsKeyAndColourCodesReadAsQuakestatReadsThem) {
  fakeserver::FakeServers fleet(1, 60000);
  fleet.AddRule(-1, fakeserver::When(kOob + "getinfo", fakeserver::Reply({kOob + "infoResponse\n" + kInfo})));
  CServerRecord* record = QueryToEnd(fleet.AddressKey(0), GAME_NEXUIZ);
  ASSERT_EQ(record->gameType.load(), GAME_NEXUIZ);
  EXPECT_EQ(record->currentPlayers.load(), 4);
  EXPECT_EQ(record->bots.load(), 3);

  // 4 clients, 3 of them bots
  const struct {
    int includeBots;
    int users;
  } cases[] = {{0, 1}, {1, 4}};
  for (const auto& c : cases) {
    g_includeBotsInPlayerCount = c.includeBots;
    EXPECT_EQ(Users(record), c.users) << "bots included: " << c.includeBots;
  }
  int number = 0;
  std::string name;
  EXPECT_EQ(srv_GetColumnValue(SRV_COLUMN_NAME, record, &number, &name), 0);
  EXPECT_EQ(name, "Red Room");

  if (!qstat::Available()) return;
  fleet.AddRule(-1, fakeserver::When(kOob + "getstatus", fakeserver::Reply({kOob + "statusResponse\n" + kInfo + "\n"})));
  const qstat::RawReport report = qstat::RunRaw("nexuizs", fleet.AddressKey(0), /*rules=*/true);
  ASSERT_GE(report.server.size(), 6u) << report.output;
  EXPECT_EQ(name, report.server[2]);
  EXPECT_EQ(probe::Map(record), report.server[3]);
  EXPECT_EQ(std::to_string(record->maxPlayers.load()), report.server[4]);
  EXPECT_EQ(std::to_string(record->currentPlayers.load()), report.server[5]);
  EXPECT_NE(report.output.find("bots=3"), std::string::npos) << report.output;
}

}  // namespace
