// Source and Half-Life servers as they answer today, read by the query
// worker and by quakestat side by side.  The fake server on 127.0.0.1 speaks
// the server queries as Valve's public server query documentation gives
// them: the challenge before the info, players and rules, split replies in
// the Half-Life and the Source form, and compressed Source replies.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/columns.h"
#include "core/game.h"
#include "core/records.h"
#include "tests/query/qstat_runner.h"
#include "tests/query/record_probe.h"
#include "tests/query/worker_fixture.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/fakeserver.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

const std::string kFF4 = "\xff\xff\xff\xff";
// The challenge the fake server hands out, as it travels (4 bytes).
const std::string kChallenge = "\x21\x43\x65\x07";

enum SplitForm { UNSPLIT, HALFLIFE_FORM, SOURCE_FORM };

struct ValveServer {
  int game = GAME_HALFLIFE2;
  bool infoWantsChallenge = true;  // A2S_INFO is answered only with the challenge
  SplitForm split = UNSPLIT;
  int parts = 1;
  bool reversed = false;      // parts sent last first
  bool sizeField = true;      // the Source form's part size (newer engines)
  bool compressed = false;    // bzip2, Source form only
  bool brokenChecksum = false;
  Pairs rules;
};

// Rules enough that every split falls inside a name or value.
Pairs ManyRules() {
  Pairs rules;
  for (int i = 0; i < 24; ++i)
    rules.push_back({"sv_rule_" + std::to_string(i), "value number " + std::to_string(i * 37)});
  rules.push_back({"mp_timelimit", "25"});
  return rules;
}

// A2S_INFO reply: FF FF FF FF 'I', protocol (byte), name, map, folder, game
// (strings), application id (short), players, max. players, bots (bytes),
// server type ('d' dedicated), environment ('l' Linux), visibility, VAC
// (bytes), version (string).
std::string InfoReply() {
  return ByteBuilder()
      .raw(kFF4.data(), 4)
      .text("I")
      .u8(17)
      .cstr("Loopback Source")
      .cstr("de_nuke")
      .cstr("cstrike")
      .cstr("Counter-Strike: Source")
      .u16(240)
      .u8(3)
      .u8(24)
      .u8(1)
      .text("d")
      .text("l")
      .u8(0)
      .u8(1)
      .cstr("1.0.0.70")
      .str();
}

// A2S_PLAYER reply: FF FF FF FF 'D', player count (byte), then per player:
// index (byte), name (string), score (long), duration (float, seconds).
std::string PlayersReply() {
  ByteBuilder b;
  b.raw(kFF4.data(), 4).text("D").u8(3);
  b.u8(0).cstr("Kilo").u32(7).f32(10.0f);
  b.u8(0).cstr("Lima").u32(2).f32(99.0f);
  b.u8(0).cstr("Mike").u32(0).f32(5.5f);
  return b.str();
}

// A2S_RULES reply: FF FF FF FF 'E', rule count (short), then per rule:
// name and value (strings).
std::string RulesReply(const Pairs& rules) {
  ByteBuilder b;
  b.raw(kFF4.data(), 4).text("E").u16(static_cast<uint16_t>(rules.size()));
  for (const auto& rule : rules) b.cstr(rule.first).cstr(rule.second);
  return b.str();
}

// A compressed reply's data: uncompressed size (long), CRC32 of the
// uncompressed data (long), then the bzip2 stream.
std::string Compress(const std::string& data, bool brokenChecksum) {
  std::string packed(data.size() + data.size() / 100 + 600, '\0');
  unsigned int length = static_cast<unsigned int>(packed.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &length, const_cast<char*>(data.data()),
                                     static_cast<unsigned int>(data.size()), 9, 0, 0),
            BZ_OK);
  packed.resize(length);
  uint32_t crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()),
                                             static_cast<uInt>(data.size())));
  if (brokenChecksum) crc ^= 1;
  return ByteBuilder().u32(static_cast<uint32_t>(data.size())).u32(crc).str() + packed;
}

// The split datagrams of a reply, in the order the server sends them.
//   Half-Life form: FE FF FF FF, id (long), packet byte (part number from 0
//                   in the upper 4 bits, part count in the lower 4), data.
//   Source form:    FE FF FF FF, id (long; most significant bit set when
//                   compressed), part count (byte), part number from 0
//                   (byte), maximum part size (short, 1248; absent on older
//                   engines), data.
std::vector<std::string> Split(const ValveServer& v, const std::string& reply) {
  const std::string data = v.compressed ? Compress(reply, v.brokenChecksum) : reply;
  const uint32_t id = 0x0000BEEF | (v.compressed ? 0x80000000u : 0);
  std::vector<std::string> datagrams;
  const size_t piece = (data.size() + static_cast<size_t>(v.parts) - 1) / static_cast<size_t>(v.parts);
  for (int n = 0; n < v.parts; ++n) {
    ByteBuilder b;
    b.hex("fe ff ff ff").u32(id);
    if (v.split == HALFLIFE_FORM) {
      b.u8(static_cast<uint8_t>(n << 4 | v.parts));
    } else {
      b.u8(static_cast<uint8_t>(v.parts)).u8(static_cast<uint8_t>(n));
      if (v.sizeField) b.u16(1248);
    }
    datagrams.push_back(b.str() + data.substr(static_cast<size_t>(n) * piece, piece));
  }
  if (v.reversed) std::reverse(datagrams.begin(), datagrams.end());
  return datagrams;
}

// S2C_CHALLENGE: FF FF FF FF 'A', challenge (long).
std::string ChallengeReply() { return kFF4 + "A" + kChallenge; }

// Requests: A2S_INFO is FF FF FF FF 'T' "Source Engine Query" 00, followed
// by the challenge once the server gave one; A2S_PLAYER ('U') and A2S_RULES
// ('V') carry the challenge (FF FF FF FF or another wrong one asks for it);
// 'W' is the old request for a challenge alone.
fakeserver::Rule ServeValve(const ValveServer& v) {
  fakeserver::Rule rule;
  rule.script = [v](int, const std::string& request, int) {
    using fakeserver::Reply;
    if (request.size() < 5 || request.compare(0, 4, kFF4) != 0) return fakeserver::Answer::Silent();
    const std::string tail = request.size() >= 4 ? request.substr(request.size() - 4) : std::string();
    const bool withChallenge = tail == kChallenge;
    switch (request[4]) {
      case 'T':
        return Reply({!v.infoWantsChallenge || withChallenge ? InfoReply() : ChallengeReply()});
      case 'W':
        return Reply({ChallengeReply()});
      case 'U':
        return Reply({withChallenge ? PlayersReply() : ChallengeReply()});
      case 'V':
        if (!withChallenge) return Reply({ChallengeReply()});
        return Reply(v.split == UNSPLIT ? std::vector<std::string>{RulesReply(v.rules)} : Split(v, RulesReply(v.rules)));
      default:
        return fakeserver::Answer::Silent();
    }
  };
  return rule;
}

class ValveQueryTest : public WorkerTest {
 protected:
  static CServerRecord* Query(const fakeserver::FakeServers& fleet, int game) {
    return QueryToEnd(fleet.AddressKey(0), game);
  }

  // The rules the reply held, without those the parser adds from the info.
  static Pairs SentRules(CServerRecord* record) {
    static const char* const kFromInfo[] = {"protocol", "dedicated", "os", "vac_secure", "version",
                                            "modification_directory", "modification"};
    Pairs rules;
    for (const std::string& key : probe::RuleKeys(record)) {
      if (std::find(std::begin(kFromInfo), std::end(kFromInfo), key) == std::end(kFromInfo))
        rules.push_back({key, probe::Rule(record, key.c_str())});
    }
    return rules;
  }

  static int Requests(const fakeserver::FakeServers& fleet, const std::string& prefix) {
    return fleet.RequestCount(0, prefix);
  }

  // What quakestat read of the same server: its server line and, where it
  // reads the rules, its rules line, which ends with the rules as sent, and
  // the players it asks for after them.
  static void CompareWithQuakestat(const fakeserver::FakeServers& fleet, const char* protocol, CServerRecord* record,
                                   const Pairs& rules, bool readsRules = true) {
    if (!qstat::Available()) return;
    const qstat::RawReport report = qstat::RunRaw(protocol, fleet.AddressKey(0), /*rules=*/true);
    ASSERT_GE(report.server.size(), 6u) << report.output;
    EXPECT_EQ(probe::Name(record), report.server[2]);
    EXPECT_EQ(probe::Map(record), report.server[3]);
    EXPECT_EQ(std::to_string(record->maxPlayers.load()), report.server[4]);
    EXPECT_EQ(std::to_string(record->currentPlayers.load()), report.server[5]);
    if (!readsRules) return;
    ASSERT_GE(report.rules.size(), rules.size()) << report.output;
    const size_t first = report.rules.size() - rules.size();
    for (size_t i = 0; i < rules.size(); ++i)
      EXPECT_EQ(report.rules[first + i], rules[i].first + "=" + rules[i].second) << report.output;
    std::vector<std::string> names;
    for (const probe::Player& p : probe::Players(record)) names.push_back(p.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, qstat::SortedNames(report.rows)) << report.output;
  }
};

TEST_F(ValveQueryTest, ServerThatAsksForItsChallengeReadsAliveWithEverything) {
  ValveServer v;
  v.rules = {{"mp_timelimit", "25"}, {"sv_password", "0"}, {"sv_tags", "alltalk nocrits"}};
  fakeserver::FakeServers fleet(1, 60000);
  fleet.AddRule(-1, ServeValve(v));
  CServerRecord* record = Query(fleet, GAME_HALFLIFE2);

  // the info again with the challenge it asked for, and the same challenge
  // on the rules and players requests
  const std::vector<std::string> requests = fleet.Requests(0);
  const std::string info = kFF4 + "TSource Engine Query" + std::string(1, '\0');
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0], info);
  EXPECT_EQ(requests[1], info + kChallenge);
  EXPECT_EQ(requests[2], kFF4 + "V" + kChallenge);
  EXPECT_EQ(requests[3], kFF4 + "U" + kChallenge);
  EXPECT_GT(record->answerCount.load(), 0);
  EXPECT_EQ(record->infoReceived.load(), 1);
  EXPECT_EQ(probe::Name(record), "Loopback Source");
  EXPECT_EQ(SentRules(record), v.rules);
  EXPECT_EQ(probe::Players(record).size(), 3u);
  EXPECT_EQ(record->bots.load(), 1);
  CompareWithQuakestat(fleet, "a2s", record, v.rules);
}

TEST_F(ValveQueryTest, BotsAreCountedApartFromUsers) {
  ValveServer v;
  v.rules = {{"mp_timelimit", "25"}};
  fakeserver::FakeServers fleet(1, 60000);
  fleet.AddRule(-1, ServeValve(v));
  CServerRecord* record = Query(fleet, GAME_HALFLIFE2);
  const struct {
    int includeBots;
    int users;
  } cases[] = {{0, 2}, {1, 3}};  // 3 players, 1 of them a bot
  for (const auto& c : cases) {
    g_includeBotsInPlayerCount = c.includeBots;
    EXPECT_EQ(Users(record), c.users) << "bots included: " << c.includeBots;
  }
}

TEST_F(ValveQueryTest, SplitRulesGiveExactlyTheRulesSent) {
  struct Case {
    const char* what;
    int game;
    SplitForm form;
    int parts;
    bool reversed;
    bool sizeField;
    const char* quakestat;
    // quakestat 2.17 reads the Half-Life form and the Source form without
    // part size only now and then; its server line is compared all the same
    bool quakestatReadsRules;
  } const cases[] = {
      {"Source form, 2 parts", GAME_HALFLIFE2, SOURCE_FORM, 2, false, true, "a2s", true},
      {"Source form, 2 parts reversed", GAME_HALFLIFE2, SOURCE_FORM, 2, true, true, "a2s", true},
      {"Source form, 3 parts", GAME_LEFT4DEAD2, SOURCE_FORM, 3, false, true, "a2s", true},
      {"Source form, 3 parts reversed", GAME_HALFLIFE2, SOURCE_FORM, 3, true, true, "a2s", true},
      {"Source form of the older engines, no part size", GAME_HALFLIFE2, SOURCE_FORM, 3, true, false, "a2s", false},
      {"Half-Life form, 2 parts", GAME_HALFLIFE, HALFLIFE_FORM, 2, false, true, "hla2s", false},
      {"Half-Life form, 2 parts, second first", GAME_HALFLIFE, HALFLIFE_FORM, 2, true, true, "hla2s", false},
      {"Half-Life form sent by a Source server", GAME_HALFLIFE2, HALFLIFE_FORM, 2, true, true, "a2s", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ValveServer v;
    v.game = c.game;
    v.infoWantsChallenge = c.game != GAME_HALFLIFE;
    v.split = c.form;
    v.parts = c.parts;
    v.reversed = c.reversed;
    v.sizeField = c.sizeField;
    v.rules = ManyRules();
    fakeserver::FakeServers fleet(1, 60000);
    fleet.AddRule(-1, ServeValve(v));
    CServerRecord* record = Query(fleet, c.game);
    EXPECT_EQ(SentRules(record), v.rules);
    EXPECT_EQ(record->rulesReceived.load(), 1);
    // one rules request and one players request: no part was taken for a reply of its own
    EXPECT_EQ(Requests(fleet, kFF4 + "V" + kChallenge), 1);
    EXPECT_EQ(Requests(fleet, kFF4 + "U"), 1);
    EXPECT_EQ(probe::Players(record).size(), 3u);
    CompareWithQuakestat(fleet, c.quakestat, record, v.rules, c.quakestatReadsRules);
  }
}

// quakestat leaves compressed replies unread, so only the worker reads these.
TEST_F(ValveQueryTest, CompressedSplitRulesAreUnpackedOrDropped) {
  ValveServer v;
  v.split = SOURCE_FORM;
  v.parts = 2;
  v.reversed = true;
  v.compressed = true;
  v.rules = ManyRules();
  {
    fakeserver::FakeServers fleet(1, 60000);
    fleet.AddRule(-1, ServeValve(v));
    CServerRecord* record = Query(fleet, GAME_HALFLIFE2);
    EXPECT_EQ(SentRules(record), v.rules);
    EXPECT_EQ(Requests(fleet, kFF4 + "V" + kChallenge), 1);
  }
  v.brokenChecksum = true;
  fakeserver::FakeServers fleet(1, 60000);
  fleet.AddRule(-1, ServeValve(v));
  CServerRecord* record = Query(fleet, GAME_HALFLIFE2);
  // the reply that fails its CRC32 is no answer: asked again, then given up
  EXPECT_TRUE(SentRules(record).empty());
  EXPECT_EQ(record->rulesReceived.load(), 0);
  EXPECT_EQ(Requests(fleet, kFF4 + "V" + kChallenge), 2);
  EXPECT_EQ(Requests(fleet, kFF4 + "U"), 0);
  EXPECT_EQ(record->infoReceived.load(), 1);  // alive by its info
}

}  // namespace
