// A refresh job over a real OpenArena server (Debian package
// openarena-server) on 127.0.0.1 with bots, checked against what quakestat
// (Debian package qstat) reports for the same server: name, map, player
// count, maximum, password flag, rules and players.  Skipped when either
// program is missing.
//
// The bots are paused over the remote console once they are in, so their
// scores stand still between the job's query and quakestat's.  The server
// drops status, info and console requests beyond its per-address rate, so
// every request of the test is spaced through one RequestSpacer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/namechars.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "query/jobevents.h"
#include "query/netsocket.h"
#include "query/querylimits.h"
#include "query/queryworker.h"
#include "query/refreshjob.h"
#include "query/stopflags.h"
#include "tests/query/qstat_runner.h"
#include "tests/support/openarena.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kConsolePassword = "sorvenix-peer";
const char* const kHostName = "^1Sorvenix ^3Peer^7 Refresh";
const int kBots = 3;

// ---- quakestat's XML, read just far enough ----------------------------------------------

std::string Unescape(const std::string& text) {
  static const struct {
    const char* entity;
    char byte;
  } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& named : kNamed) {
        if (text.compare(i, strlen(named.entity), named.entity) == 0) {
          out += named.byte;
          i += strlen(named.entity);
          replaced = true;
          break;
        }
      }
      const size_t semicolon = text.find(';', i);
      if (!replaced && text.compare(i, 2, "&#") == 0 && semicolon != std::string::npos) {
        const bool hex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
        out += static_cast<char>(strtol(text.c_str() + i + (hex ? 3 : 2), nullptr, hex ? 16 : 10));
        i = semicolon + 1;
        replaced = true;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

struct SeenPlayer {
  std::string name;
  int score = 0;
  int ping = 0;
  bool operator==(const SeenPlayer& other) const {
    return name == other.name && score == other.score && ping == other.ping;
  }
};

struct QstatServer {
  bool up = false;
  std::string name, map;
  int players = -1;
  int maxPlayers = -1;
  std::map<std::string, std::string> rules;
  std::vector<SeenPlayer> playerList;
};

int NumberOf(const std::string& xml, const std::string& tag) {
  const std::string text = qstat::Element(xml, tag);
  return text.empty() ? -1 : atoi(text.c_str());
}

QstatServer ParseReport(const std::string& xml) {
  QstatServer s;
  s.up = xml.find("status=\"UP\"") != std::string::npos;
  const std::string head = xml.substr(0, xml.find("<rules>"));
  s.name = Unescape(qstat::Element(head, "name"));
  s.map = Unescape(qstat::Element(head, "map"));
  s.players = NumberOf(head, "numplayers");
  s.maxPlayers = NumberOf(head, "maxplayers");
  const std::string rules = qstat::Element(xml, "rules");
  for (size_t at = rules.find("<rule name=\""); at != std::string::npos; at = rules.find("<rule name=\"", at)) {
    at += 12;
    const size_t quote = rules.find('"', at);
    const size_t open = rules.find('>', quote);
    const size_t close = rules.find("</rule>", open);
    if (quote == std::string::npos || open == std::string::npos || close == std::string::npos) break;
    s.rules[Unescape(rules.substr(at, quote - at))] = Unescape(rules.substr(open + 1, close - open - 1));
    at = close;
  }
  const std::string players = qstat::Element(xml, "players");
  size_t at = 0;
  for (;;) {
    size_t after = 0;
    const std::string player = qstat::Element(players, "player", at, &after);
    if (after == 0) break;
    s.playerList.push_back(SeenPlayer{Unescape(qstat::Element(player, "name")), NumberOf(player, "score"),
                                      NumberOf(player, "ping")});
    at = after;
  }
  return s;
}

QstatServer AskQuakestat(int port) {
  return ParseReport(qstat::Run({"-q3s", "127.0.0.1:" + std::to_string(port), "-R", "-P", "-xml"}));
}

// Keys of the server's info reply.  quakestat asks for it as well as for the
// status and shows its values in the rules, where a key of both (gamename)
// then carries the info reply's value; a refresh asks for the status only.
std::map<std::string, std::string> InfoKeys(int port) {
  std::map<std::string, std::string> keys;
  const std::string reply = qstat::Exchange(static_cast<uint16_t>(port), "\xff\xff\xff\xffgetinfo\n");
  const size_t start = reply.find('\\');
  if (start == std::string::npos) return keys;
  std::string pairs = reply.substr(start + 1);
  if (!pairs.empty() && pairs.back() == '\n') pairs.pop_back();
  std::vector<std::string> fields(1);
  for (char c : pairs) {
    if (c == '\\')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  for (size_t i = 0; i + 1 < fields.size(); i += 2) keys[fields[i]] = fields[i + 1];
  return keys;
}

std::string Plain(int gameType, const std::string& name) {
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  game_StripColorCodes(static_cast<DWORD>(gameType), buffer.data(), 0);
  return buffer.data();
}

// ---- the record ------------------------------------------------------------------------------

std::map<std::string, std::string> RecordRules(CServerRecord* record) {
  std::map<std::string, std::string> rules;
  srv_LockRules(record);
  for (const CRuleRecord& rule : record->rules) {
    std::string key;
    str_InternGetText(rule.keyIndex, &key);
    rules[key] = rule.value.str();
  }
  srv_UnlockRules(record);
  return rules;
}

std::vector<SeenPlayer> RecordPlayers(CServerRecord* record, int gameType) {
  std::vector<SeenPlayer> players;
  srv_LockPlayers(record);
  for (const CPlayerRecord* player : record->players)
    players.push_back(SeenPlayer{Plain(gameType, player->rawName.str()), player->frags, static_cast<int>(player->ping)});
  srv_UnlockPlayers(record);
  return players;
}

std::ostream& operator<<(std::ostream& out, const SeenPlayer& p) {
  return out << "{" << p.name << "," << p.score << "," << p.ping << "}";
}

// ---- the fixture ---------------------------------------------------------------------------

class RefreshPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
    if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
    str_InternInit();
    srv_InitRegistries();
    net_sp_Initialize();
    net_sp_EnableSocketPool(0);
    query_InitEventQueue();
    query_ClearEvents();
    g_shutdown = 0;
    g_stopRequested = 0;
    g_changedServers = std::make_shared<CServerSet>(0);
    g_queryLimits.bytesPerSecond = 0;
    g_queryLimits.serverQueryTimeout = 1000;
    g_queryLimits.serverQueryAttempts = 2;
    g_queryLimits.concurrentQueries = 256;
    port = openarena::FreeUdpPort();
    ASSERT_GT(port, 0);
    // a password makes the flag 1; devmap lets the remote console pause the bots
    ASSERT_TRUE(server.Start(port, {"+set", "sv_hostname", kHostName, "+set", "sv_maxclients", "9",
                                    "+set", "g_password", "secret", "+set", "rconpassword", kConsolePassword,
                                    "+devmap", "oa_dm1",
                                    "+addbot", "Sarge", "1", "free", "0", "^4Blue^7Sarge",
                                    "+addbot", "Grism", "2",
                                    "+addbot", "Kyonshi", "3"}));
  }
  void TearDown() override {
    server.Stop();
    query_JoinAll();
    if (job != nullptr) refresh_FreeJob(job);
    query_ClearEvents();
    g_changedServers.reset();
    g_queryLimits.bytesPerSecond = 7000;
    g_queryLimits.serverQueryTimeout = 768;
    g_queryLimits.serverQueryAttempts = 1;
    g_queryLimits.concurrentQueries = 4;
    // the whole test, start-up of the server included, stays well inside a minute
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
  }
  static void TearDownTestSuite() { srv_FreeRegistries(); }

  // quakestat's report once every bot is in and their scores stand still;
  // up=false when that did not happen within the limit.
  QstatServer WaitForPausedBots() {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
    QstatServer report;
    while (Clock::now() < end) {
      report = Ask();
      if (report.up && static_cast<int>(report.playerList.size()) == kBots) break;
    }
    if (static_cast<int>(report.playerList.size()) != kBots) return QstatServer{};
    spacer.Reserve(1);
    if (!openarena::Rcon(port, kConsolePassword, "bot_pause 1")) return QstatServer{};
    // a shot fired before the pause may still land
    while (Clock::now() < end) {
      QstatServer next = Ask();
      if (next.up && next.playerList == report.playerList) return next;
      report = next;
    }
    return QstatServer{};
  }

  // Runs a refresh job over the record on its controller thread, as the tree
  // view does; the events it posted, up to its completion event.
  std::vector<int> RunRefresh(CServerRecord* record) {
    job = refresh_CreateJob();
    job->SetServers({record});
    job->pingFlag = 0;
    job->owner = this;
    job->state = JOBSTATE_BUILDING;
    std::vector<int> codes;
    CRecordingTarget window;  // one WM_SV_JOBEVENT per event, as the tree view gets them
    query_SetEventWindow(window.Handle());
    spacer.Reserve(1 + g_queryLimits.serverQueryAttempts.load());  // the status request and its resends
    if (refresh_StartJobThread(refresh_JobThread, job) != 1) return codes;
    for (size_t posted = 1; window.WaitForCount(posted, 10000); ++posted) {
      CJobEvent* event = query_PopEvent();
      if (event == nullptr) continue;
      codes.push_back(event->code);
      delete event;
      if (codes.back() == JOBEVENT_JOB_DONE || codes.back() == JOBEVENT_JOB_STOPPED) break;
    }
    // a job that overran is stopped, so the join stays short
    job->stopRequested = 1;
    query_JoinAll();
    query_SetEventWindow(0);
    return codes;
  }

  // quakestat's report, asked no faster than the server's rate limit allows:
  // it sends a status and an info request, and may resend both once while
  // the server is still loading.
  QstatServer Ask() {
    spacer.Reserve(2);
    QstatServer report = AskQuakestat(port);
    if (!report.up) spacer.Reserve(2);
    return report;
  }

  const Clock::time_point start = Clock::now();
  openarena::Server server;
  openarena::RequestSpacer spacer;  // every request of this test goes to one server from 127.0.0.1
  int port = 0;
  CRefreshJob* job = nullptr;
};

TEST_F(RefreshPeerTest, ARefreshFillsTheRecordAsQuakestatSeesTheServer) {
  const QstatServer before = WaitForPausedBots();
  ASSERT_TRUE(before.up) << "the server did not come up with " << kBots << " paused bots";

  const std::string key = "127.0.0.1:" + std::to_string(port);
  // known as a Quake 3 server: the reply itself tells that it is OpenArena
  CServerRecord* record = srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, SRV_NO_FOLDER,
                                     SRV_NO_FOLDER, GAME_QUAKE3);
  ASSERT_NE(record, nullptr);
  const std::vector<int> events = RunRefresh(record);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), JOBEVENT_QUERY_BEGINS);
  EXPECT_EQ(events.back(), JOBEVENT_JOB_DONE);
  ASSERT_GT(record->answerCount.load(), 0) << "the server did not answer the refresh";

  const QstatServer seen = Ask();
  ASSERT_TRUE(seen.up);
  EXPECT_EQ(seen.playerList, before.playerList) << "the scores moved while the job ran";
  const int type = record->gameType.load();
  EXPECT_EQ(type, static_cast<int>(GAME_OPENARENA));

  std::string name, map;
  srv_GetName(record, &name);
  srv_GetMap(record, &map);
  EXPECT_EQ(name, kHostName);
  EXPECT_EQ(Plain(type, name), Plain(type, seen.name));
  EXPECT_EQ(map, seen.map);
  EXPECT_EQ(record->currentPlayers.load(), seen.players);
  EXPECT_EQ(record->currentPlayers.load(), kBots);
  EXPECT_EQ(record->maxPlayers.load(), seen.maxPlayers);
  EXPECT_EQ(record->passwordFlag.load(), seen.rules.count("g_needpass") == 1 && seen.rules.at("g_needpass") != "0" ? 1 : 0);
  EXPECT_EQ(record->passwordFlag.load(), 1);
  EXPECT_EQ(record->rulesReceived.load(), 1);
  EXPECT_EQ(record->playersReceived.load(), 1);

  // Rules: quakestat folds mapname and sv_maxclients into its own fields and
  // adds the info reply's keys; the server echoes the token of our status
  // request as "challenge", which quakestat's request does not carry.
  spacer.Reserve(1);
  const std::map<std::string, std::string> info = InfoKeys(port);
  ASSERT_FALSE(info.empty());
  const std::map<std::string, std::string> rules = RecordRules(record);
  for (const auto& [ruleKey, value] : rules) {
    SCOPED_TRACE(ruleKey);
    if (ruleKey == "mapname") {
      EXPECT_EQ(value, seen.map);
    } else if (ruleKey == "sv_maxclients") {
      EXPECT_EQ(atoi(value.c_str()), seen.maxPlayers);
    } else if (ruleKey == "challenge") {
      EXPECT_EQ(value, "123456789012");
    } else {
      ASSERT_EQ(seen.rules.count(ruleKey), 1u) << "quakestat does not show the rule";
      if (info.count(ruleKey) == 0) {
        EXPECT_EQ(value, seen.rules.at(ruleKey));
      }
    }
  }
  for (const auto& [ruleKey, value] : seen.rules) {
    if (info.count(ruleKey) == 0) {
      EXPECT_EQ(rules.count(ruleKey), 1u) << "the record misses the rule " << ruleKey;
    }
  }
  EXPECT_GT(rules.size(), 20u);

  // Players, in the server's order; quakestat shows the names without codes.
  std::vector<SeenPlayer> expected;
  for (const SeenPlayer& p : seen.playerList) expected.push_back(SeenPlayer{Plain(type, p.name), p.score, p.ping});
  EXPECT_EQ(RecordPlayers(record, type), expected);
  // the coloured name keeps its codes in the record and loses them on both sides
  EXPECT_EQ(expected.front().name, "BlueSarge");
  srv_LockPlayers(record);
  ASSERT_FALSE(record->players.empty());
  EXPECT_EQ(record->players.front()->rawName, "^4Blue^7Sarge");
  srv_UnlockPlayers(record);
}

}  // namespace
