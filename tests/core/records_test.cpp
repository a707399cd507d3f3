/*
 * Follows server records from creation through text, rule and player updates to their release, and
 * ends with a writer and a reader working on one record at once. srv_Create lists each record in
 * g_serverRecords, and most tests leave theirs there, so the list grows until a test calls
 * srv_FreeAll. Replies come in brackets: rules between srv_BeginRules and srv_EndRules, players
 * between srv_ClearPlayersSeen and srv_PurgeUnseenPlayers, where the closing call drops what was
 * not sent again. Rule keys are held in an intern table shared by all records, which several tests
 * check for leftovers.
 */
#include "core/records.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/colorcode.h"
#include "core/intern.h"
#include "core/neighbours/friends.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/watches.h"

namespace {

class RecordsTest : public ::testing::Test {
 protected:
  // Rules store their keys in the intern table, so it has to be ready before the first
  // srv_SetRule. Records of earlier tests may still hold keys there, which is why tests that look
  // keys up use names of their own, such as those ending in _rl.
  void SetUp() override { str_InternInit(); }

  // The record belongs to g_serverRecords once created; a test that frees it by hand has to take
  // it out of that list first.
  static CServerRecord* Make(const char* key = "10.0.0.5:27960", int game = 21) {
    return srv_Create("Server", nullptr, key, nullptr, nullptr, nullptr, 0x1000000 | game, 0, game);
  }

  // The result of srv_GetText is ignored, so a field it refuses reads as an empty string.
  static std::string Text(CServerRecord* record, SrvTextField field) {
    std::string out;
    srv_GetText(record, field, &out);
    return out;
  }

  // A rule holds only the index of its key; the text is fetched from the intern table. A position
  // past the end throws instead of reading outside the array.
  static std::string RuleKey(CServerRecord* record, int position) {
    std::string key;
    str_InternGetText(record->rules.at(position).keyIndex, &key);
    return key;
  }

  // The keys of the record's rules, in its order.
  static std::vector<std::string> RuleKeys(CServerRecord* record) {
    std::vector<std::string> keys;
    // Held over the whole walk, so that the size and the positions belong to the same state of the
    // array.
    srv_LockRules(record);
    for (size_t i = 0; i < record->rules.size(); ++i) keys.push_back(RuleKey(record, static_cast<int>(i)));
    srv_UnlockRules(record);
    return keys;
  }
};

// ---- creation -------------------------------------------------------------------

TEST_F(RecordsTest, CreateTrimsAndLimitsTheName) {
  // Only a null name gets the default "New server". A name of blanks is trimmed to nothing and
  // stays empty, and a tab inside a name is kept.
  struct Case {
    const char* name;
    std::string expected;
  } const cases[] = {
      {nullptr, "New server"},
      {"  Alpha  ", "Alpha"},
      {"   ", ""},
      {"", ""},
      {"tab\tkept", "tab\tkept"},
  };
  for (const Case& c : cases) {
    CServerRecord* record = srv_Create(c.name, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(record, SRV_TEXT_NAME), c.expected) << (c.name ? c.name : "(null)");
  }
  std::string longName(120, 'n');
  CServerRecord* record = srv_Create(longName.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 1);
  // Of 120 characters 96 remain.
  EXPECT_EQ(Text(record, SRV_TEXT_NAME), std::string(96, 'n'));
}

TEST_F(RecordsTest, CreateSplitsTheAddressKey) {
  // A missing, empty or non-numeric port gives 0. In the last row the text before the colon is cut
  // to 23 characters while the port is still 80, so the split has to be made on the full key and
  // not on the shortened text.
  struct Case {
    const char* key;
    std::string ipText;
    uint32_t port;
  } const cases[] = {
      {"10.0.0.5:27960", "10.0.0.5", 27960},
      {"10.0.0.5", "10.0.0.5", 0},
      {"10.0.0.5:", "10.0.0.5", 0},
      {"10.0.0.5:x", "10.0.0.5", 0},
      {nullptr, "", 0},
      {"123456789012345678901234567890:80", "12345678901234567890123", 80},
  };
  for (const Case& c : cases) {
    CServerRecord* record = Make(c.key);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(record, SRV_TEXT_IPTEXT), c.ipText) << (c.key ? c.key : "(null)");
    EXPECT_EQ(record->queryPort.load(), c.port) << (c.key ? c.key : "(null)");
    // The address key itself is kept whole, even where the IP text was cut.
    EXPECT_EQ(Text(record, SRV_TEXT_ADDRESSKEY), c.key ? c.key : "");
  }
  // The address is stored as inet_addr returns it, in network byte order.
  EXPECT_EQ(Make("10.0.0.5:27960")->ipAddress.load(), inet_addr("10.0.0.5"));
}

TEST_F(RecordsTest, CreateSetsTheDefaults) {
  CServerRecord* record = srv_Create(nullptr, "http://example.org", "1.2.3.4:5", "note", "src",
                                     "OSP_Mod_With_A_Name_That_Runs_Well_Past_Sixty_Three_Characters_Long", 0xE0000003,
                                     7, 21);
  ASSERT_NE(record, nullptr);
  // A new record shows "?" until a map is known, while the host name below starts empty.
  EXPECT_EQ(Text(record, SRV_TEXT_MAP), "?");
  EXPECT_EQ(Text(record, SRV_TEXT_WEBSITE), "http://example.org");
  EXPECT_EQ(Text(record, SRV_TEXT_COMMENTS), "note");
  EXPECT_EQ(Text(record, SRV_TEXT_SOURCE), "src");
  // The modification is stored in lower case and cut to 63 characters, so the closing "long" is
  // lost and the text ends with the underscore.
  EXPECT_EQ(Text(record, SRV_TEXT_MODIFICATION),
            "osp_mod_with_a_name_that_runs_well_past_sixty_three_characters_");
  EXPECT_EQ(Text(record, SRV_TEXT_HOSTNAME), "");
  EXPECT_EQ(record->gameType.load(), 21);
  EXPECT_EQ(record->treeItemCode.load(), 0xE0000003u);
  EXPECT_EQ(record->folderSlot.load(), 7u);
  // -1 marks no position, because 0 is a valid index.
  EXPECT_EQ(record->registrySlot.load(), -1);
  EXPECT_EQ(record->teamList.load(), -1);
  EXPECT_EQ(record->reservedValue3.load(), -1);
  // -1 means not measured yet; 0 would be a legitimate ping.
  for (int value : {record->ping.load(), record->maxPing.load(), record->averagePing.load(),
                    record->responseTime.load(), record->averageResponseTime.load()})
    EXPECT_EQ(value, -1);
  // COLORREF is unsigned, so the cast turns -1 into 0xFFFFFFFF, the mark for no colour of its own.
  // A 0 would mean black.
  EXPECT_EQ(record->textColor.load(), static_cast<COLORREF>(-1));
  EXPECT_EQ(record->backgroundColor.load(), static_cast<COLORREF>(-1));
  for (int team = 0; team < SRV_TEAM_COUNT; ++team) {
    EXPECT_EQ(record->teamColors[team].load(), static_cast<COLORREF>(-1));
    EXPECT_EQ(record->teamScores[team].load(), 0);
  }
  EXPECT_EQ(record->answerCount.load(), 0);
  // Both times start from the same moment, so the record begins with a consistent pair.
  EXPECT_EQ(record->pingBaseTime.load(), record->lastPingTime.load());

  const std::vector<CServerRecord*> all = g_serverRecords.Snapshot();
  // New records are added at the end, which the freeing test also relies on when it looks at the
  // last server asked for.
  EXPECT_EQ(all.back(), record);
}

TEST_F(RecordsTest, TextSettersApplyTheFieldRules) {
  CServerRecord* record = Make();
  // The protocol is the field that gets folded to lower case here; the game type below is only
  // cut, to 31 characters.
  srv_SetText(record, SRV_TEXT_PROTOCOL, "HTTP/1.0");
  EXPECT_EQ(Text(record, SRV_TEXT_PROTOCOL), "http/1.0");
  srv_SetText(record, SRV_TEXT_GAMETYPE, std::string(40, 'g').c_str());
  EXPECT_EQ(Text(record, SRV_TEXT_GAMETYPE), std::string(31, 'g'));
  srv_SetText(record, SRV_TEXT_MAP, nullptr);
  // Null clears the text instead of leaving the old one in place.
  EXPECT_EQ(Text(record, SRV_TEXT_MAP), "");
  srv_SetText(record, SRV_TEXT_COMMENTS, "a");
  srv_AppendText(record, SRV_TEXT_COMMENTS, "b");
  EXPECT_EQ(Text(record, SRV_TEXT_COMMENTS), "ab");
  // Teams run from 0 to 15, so 16 is refused with 0.
  EXPECT_EQ(srv_SetTeamName(record, 16, "x"), 0);
  srv_SetTeamName(record, 15, "Blue team with a long name");
  std::string team;
  srv_GetTeamName(record, 15, &team);
  // The name is cut to 15 characters, which here leaves the blank after "with" at the end: nothing
  // is trimmed after the cut.
  EXPECT_EQ(team, "Blue team with ");
  EXPECT_EQ(srv_GetText(nullptr, SRV_TEXT_NAME, &team), 0);
  // SRV_TEXT_COUNT is one past the last field, so it is refused like a null record.
  EXPECT_EQ(srv_GetText(record, SRV_TEXT_COUNT, &team), 0);
}

// A record keeps room for the teams that were named, not for all sixteen.
TEST_F(RecordsTest, TeamNamesTakeRoomOnlyUpToTheHighestNamedTeam) {
  CServerRecord* record = Make();
  // Filled beforehand to show that reading a team without a name overwrites the output with an
  // empty string.
  std::string team = "stale";
  EXPECT_EQ(srv_GetTeamName(record, 4, &team), 1);
  EXPECT_EQ(team, "");
  EXPECT_EQ(srv_SetTeamName(record, 9, ""), 1);  // an empty name past the end needs no room
  EXPECT_TRUE(record->teamNames.empty());
  srv_SetTeamName(record, 2, "Red");
  srv_SetTeamName(record, 1, "Blue");
  // Naming team 2 makes room for teams 0 to 2. Team 1 fits into that room, so naming it does not
  // grow the array.
  EXPECT_EQ(record->teamNames.size(), 3u);
  // Clearing a name must not disturb the other teams, so Blue is read back afterwards.
  srv_SetTeamName(record, 2, "");
  srv_GetTeamName(record, 2, &team);
  EXPECT_EQ(team, "");
  srv_GetTeamName(record, 1, &team);
  EXPECT_EQ(team, "Blue");
  EXPECT_EQ(srv_GetTeamName(record, -1, &team), 0);
}

// ---- rules ------------------------------------------------------------------------

TEST_F(RecordsTest, KeysDifferingInCaseAreOneRule) {
  CServerRecord* record = Make();
  // srv_SetRule returns the rule's position in this record. Getting 0 both times shows that the
  // second spelling found the first rule.
  EXPECT_EQ(srv_SetRule(record, "sv_hostname_case", "one", 1), 0);
  EXPECT_EQ(srv_SetRule(record, "SV_HOSTNAME_CASE", "two", 1), 0);
  ASSERT_EQ(record->rules.size(), 1u);
  EXPECT_EQ(record->rules[0].value, "two");
  // The value is replaced, but the key keeps the spelling it was first interned with.
  EXPECT_EQ(RuleKey(record, 0), "sv_hostname_case");
  EXPECT_EQ(srv_SetRule(record, "g_gametype_case", "4", 0), 1);
}

TEST_F(RecordsTest, KeyInternedByAnotherServerIsStillAddedToThisOne) {
  CServerRecord* first = Make("10.0.0.1:1");
  CServerRecord* second = Make("10.0.0.2:2");
  // The first server holds the map at position 0 and the frag limit at 1. The second one gets them
  // in the opposite order, so a position taken from the intern table or from the other record
  // would be wrong.
  ASSERT_EQ(srv_SetRule(first, "mapname_shared", "q3dm17", 1), 0);
  ASSERT_EQ(srv_SetRule(first, "fraglimit_shared", "20", 1), 1);

  EXPECT_EQ(srv_SetRule(second, "FRAGLIMIT_SHARED", "30", 1), 0);
  EXPECT_EQ(srv_SetRule(second, "mapname_shared", "q3dm6", 1), 1);
  ASSERT_EQ(second->rules.size(), 2u);
  EXPECT_EQ(second->rules[0].value, "30");
  EXPECT_EQ(second->rules[1].value, "q3dm6");
  // The same key has one index for both servers, although it sits at position 0 in one and 1 in
  // the other.
  EXPECT_EQ(second->rules[0].keyIndex, first->rules[1].keyIndex);

  // Updating the second server must not touch the values of the first: keys are shared, values are
  // not.
  ASSERT_EQ(first->rules.size(), 2u);
  EXPECT_EQ(first->rules[0].value, "q3dm17");
  EXPECT_EQ(first->rules[1].value, "20");
}

TEST_F(RecordsTest, SetRuleRefusesNullArguments) {
  CServerRecord* record = Make();
  // Refusal is -1, because 0 is the position of the first rule.
  EXPECT_EQ(srv_SetRule(nullptr, "k", "v", 1), -1);
  EXPECT_EQ(srv_SetRule(record, nullptr, "v", 1), -1);
  EXPECT_EQ(srv_SetRule(record, "k", nullptr, 1), -1);
  EXPECT_TRUE(record->rules.empty());
}

using Keys = std::vector<std::string>;

// A reply replaces what the last reply of its list set; rules set outside a
// list and rules of the other list stay.
TEST_F(RecordsTest, ARuleListReplacesTheOneBefore) {
  CServerRecord* record = Make("10.0.0.9:1");
  // Sends one complete reply of a list. Whatever the list set earlier and does not name now is
  // removed by srv_EndRules.
  auto reply = [record](int list, const Keys& keys) {
    srv_BeginRules(record, list);
    for (const std::string& key : keys) srv_SetRule(record, key.c_str(), "v", 1);
    srv_EndRules(record, list);
  };
  // Set outside any list, so no reply of either list may remove it.
  srv_SetRule(record, "derived", "d", 1);
  reply(1, {"a_rl", "b_rl", "c_rl"});
  reply(2, {"info_rl", "a_rl"});
  EXPECT_EQ(RuleKeys(record), (Keys{"derived", "a_rl", "b_rl", "c_rl", "info_rl"}));
  // List 1 no longer sends a_rl and b_rl. Only b_rl goes, since list 2 has taken a_rl over. c_rl
  // keeps its place and d_rl is added at the end.
  reply(1, {"c_rl", "d_rl"});
  EXPECT_EQ(RuleKeys(record), (Keys{"derived", "a_rl", "c_rl", "info_rl", "d_rl"}))
      << "a_rl was set last by list 2, which has not spoken since";
  // An empty reply is still a reply: it removes both a_rl and info_rl, which list 2 set last.
  reply(2, {});
  EXPECT_EQ(RuleKeys(record), (Keys{"derived", "c_rl", "d_rl"}));
  // The keys nobody holds left the intern table.
  EXPECT_EQ(str_InternFind("b_rl"), 0);
  EXPECT_EQ(str_InternFind("info_rl"), 0);
  EXPECT_NE(str_InternFind("d_rl"), 0);
  // Lists outside the range change nothing.
  srv_BeginRules(record, 0);
  // Valid lists run from 1 to SRV_RULE_LISTS - 1, so this pair tries the value just outside at
  // each end.
  srv_EndRules(record, SRV_RULE_LISTS);
  srv_BeginRules(nullptr, 1);
  srv_EndRules(nullptr, 1);
  EXPECT_EQ(RuleKeys(record).size(), 3u);
}

// A server that sends ever more keys keeps at most SRV_MAX_RULES; inside a
// list, new keys take the places of keys this reply has not sent again.
TEST_F(RecordsTest, RulesOfAServerAreCapped) {
  CServerRecord* record = Make("10.0.0.9:2");
  // Ten keys more than the limit are offered; the surplus is refused and the size stays at the
  // limit.
  for (size_t i = 0; i < SRV_MAX_RULES + 10; ++i)
    srv_SetRule(record, ("cap_" + std::to_string(i)).c_str(), "v", 1);
  EXPECT_EQ(record->rules.size(), SRV_MAX_RULES);
  EXPECT_EQ(srv_SetRule(record, "cap_one_more", "v", 1), -1);
  // A refused key must not stay interned. Otherwise a server sending endless new keys would still
  // fill the shared table.
  EXPECT_EQ(str_InternFind("cap_one_more"), 0);
  EXPECT_EQ(srv_SetRule(record, "cap_0", "again", 1), 0) << "a known key is still updated";

  CServerRecord* listed = Make("10.0.0.9:3");
  // The second round meets a full record and brings only new keys. Each one has to take the place
  // of a key from round 0 that this reply has not sent, or it would be refused at the limit.
  for (int round = 0; round < 2; ++round) {
    srv_BeginRules(listed, 1);
    for (size_t i = 0; i < SRV_MAX_RULES; ++i)
      srv_SetRule(listed, ("round" + std::to_string(round) + "_" + std::to_string(i)).c_str(), "v", 1);
    srv_EndRules(listed, 1);
  }
  const Keys keys = RuleKeys(listed);
  ASSERT_EQ(keys.size(), SRV_MAX_RULES);
  // The new keys stand in the order they were sent, from the first to the last, although they
  // moved into places left by others.
  EXPECT_EQ(keys.front(), "round1_0");
  EXPECT_EQ(keys.back(), "round1_" + std::to_string(SRV_MAX_RULES - 1));
}

// The array of 40 rules keeps about 40 places (a quarter more at most),
// however it got there: grown inside a list, grown outside any list, or left
// by a reply that sent fewer rules than the one before.
TEST_F(RecordsTest, RulesKeepLittleMoreRoomThanTheyUse) {
  struct Case {
    const char* what;
    int list;  // 0: set outside any list
    size_t firstReply;
    size_t secondReply;
  };
  // 57 is chosen because it lies above the 50 places allowed for 40 rules: a reply shrinking from
  // 57 to 40 has to give memory back too, not only the large drop from 300.
  const Case cases[] = {
      {"a list of 40", 1, 40, 40},
      {"a list of 300, then of 40", 1, 300, 40},
      {"a list of 57, then of 40", 2, 57, 40},
      {"40 rules outside any list", 0, 40, 40},
  };
  int port = 10;
  for (const Case& c : cases) {
    // A separate port gives each row a record with its own address and an array that has not grown
    // before.
    CServerRecord* record = Make(("10.0.0.9:" + std::to_string(++port)).c_str());
    for (size_t count : {c.firstReply, c.secondReply}) {
      // For list 0 this call and srv_EndRules do nothing, so the rules count as set outside any
      // list. The second reply then updates the same keys in place.
      srv_BeginRules(record, c.list);
      for (size_t i = 0; i < count; ++i) srv_SetRule(record, ("room_" + std::to_string(i)).c_str(), "value", 1);
      srv_EndRules(record, c.list);
    }
    srv_LockRules(record);
    EXPECT_EQ(record->rules.size(), 40u) << c.what;
    // 40 rules plus a quarter make 50.
    EXPECT_LE(record->rules.capacity(), 50u) << c.what;
    srv_UnlockRules(record);
  }
}

// A list's generation wraps at the width a rule keeps; the reply after the
// wrap still drops what the one before it set and did not send again.
TEST_F(RecordsTest, ARuleListStillReplacesAcrossTheGenerationWrap) {
  CServerRecord* record = Make("10.0.0.9:4");
  srv_LockRules(record);
  // Starts the list just before the wrap. The three replies then use the generations
  // SRV_RULE_GENERATION_MASK, 0 and 1, so the second one must recognise rules marked with the
  // highest value as older.
  record->ruleListGeneration[1] = SRV_RULE_GENERATION_MASK - 1;
  srv_UnlockRules(record);
  for (const Keys& keys : {Keys{"wrap_a", "wrap_b"}, Keys{"wrap_b", "wrap_c"}, Keys{"wrap_c"}}) {
    srv_BeginRules(record, 1);
    for (const std::string& key : keys) srv_SetRule(record, key.c_str(), "v", 1);
    srv_EndRules(record, 1);
    EXPECT_EQ(RuleKeys(record), keys);
  }
  // Ending at 1 after three replies shows that the counter wraps to 0 and does not skip it.
  EXPECT_EQ(record->ruleListGeneration[1], 1u);
}

// ---- players ------------------------------------------------------------------------

CPlayerRecord* Update(CServerRecord* record, const char* name, int id, int frags = 0, int rate = 0,
                      const char* team = nullptr, const char* colorText = nullptr) {
  // Arguments that no test varies get fixed values; the final 1 marks the player as seen. A null
  // team or colour text, the default, leaves what the player already has.
  return srv_UpdatePlayer(record, name, frags, 1, 50, team, 2, 3, 0x23, 0, 1, 2, 0, id, colorText, rate, 0, 0,
                          static_cast<COLORREF>(-1), 1);
}

TEST_F(RecordsTest, UpdatePlayerAddsThenUpdatesInPlace) {
  CServerRecord* record = Make();
  CPlayerRecord* a = Update(record, "^1Red^7Nm", 4, 10, 2500, "Red", "ct");
  CPlayerRecord* b = Update(record, "Bob", 9);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The raw name keeps its colour codes and the plain name is derived from it by dropping ^1 and
  // ^7.
  EXPECT_EQ(a->rawName, "^1Red^7Nm");
  EXPECT_EQ(a->plainName, "RedNm");
  EXPECT_EQ(a->teamName, "Red");
  EXPECT_EQ(a->colorText, "ct");
  EXPECT_EQ(a->rate, 2500);
  EXPECT_EQ(a->addressKey.str(), "10.0.0.5:27960");
  EXPECT_EQ(a->seen, 1);

  // Players are matched by id, so the same id returns the same object and pointers held by others
  // stay valid across updates.
  CPlayerRecord* again = Update(record, "^1Red^7Nm", 4, 11, -1);
  EXPECT_EQ(again, a);
  EXPECT_EQ(a->frags, 11);
  EXPECT_EQ(a->rate, 2500) << "a negative rate is not stored";
  EXPECT_EQ(a->teamName, "Red") << "a null team name leaves it";
  EXPECT_EQ(a->colorText, "ct");
  ASSERT_EQ(record->players.size(), 2u);
  EXPECT_EQ(record->players[0], a);
  EXPECT_EQ(record->players[1], b);
  // Without a name nothing is added and the result is null.
  EXPECT_EQ(srv_UpdatePlayer(record, nullptr, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 1, nullptr, 0, 0, 0, 0, 1),
            nullptr);
}

TEST_F(RecordsTest, NameChangeFlagIgnoresCase) {
  CServerRecord* record = Make();
  CPlayerRecord* player = Update(record, "Player", 1);
  // Set by hand, because the test is about which updates reset it. A change of case leaves it at 1
  // although the new spelling is stored; a really different name sets it to 0.
  player->nameChanged = 1;
  Update(record, "PLAYER", 1);
  EXPECT_EQ(player->nameChanged, 1);
  EXPECT_EQ(player->rawName, "PLAYER");
  Update(record, "Other", 1);
  EXPECT_EQ(player->nameChanged, 0);
}

TEST_F(RecordsTest, PurgeRemovesPlayersMissingFromTheReply) {
  CServerRecord* record = Make();
  for (int id = 0; id < 5; ++id) Update(record, "p", id);
  // Kept only to compare addresses. After the purge the player may no longer exist, so it must not
  // be dereferenced.
  CPlayerRecord* gone = record->players[2];

  srv_ClearPlayersSeen(record);
  // Id 2 is left out of this reply; the others are marked as seen again.
  for (int id : {0, 1, 3, 4}) Update(record, "p", id);
  srv_PurgeUnseenPlayers(record);

  ASSERT_EQ(record->players.size(), 4u);
  std::vector<int> ids;
  for (CPlayerRecord* player : record->players) ids.push_back(player->playerId);
  // The remaining players close up without changing their order.
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(srv_HasPlayer(record, record->players[0]), 1);
  EXPECT_EQ(srv_HasPlayer(record, gone), 0);
  EXPECT_EQ(srv_ClearPlayersSeen(nullptr), 0);
}

// A reply of the given player ids, as the parsers send it.
void Reply(CServerRecord* record, int first, int count) {
  // The order matters: clearing the marks first leaves only players of this reply marked, and the
  // purge then removes the rest. Without the clearing, players who left would still count as seen.
  srv_ClearPlayersSeen(record);
  for (int id = first; id < first + count; ++id) Update(record, "p", id);
  srv_PurgeUnseenPlayers(record);
}

TEST_F(RecordsTest, PurgeGivesBackLargeSlackOfThePlayersArray) {
  struct Case {
    int before;             // players of the reply before
    int now;                // players of this reply (the first ones stay)
    size_t capacityBefore;  // what the array holds after the reply before
    size_t capacity;        // and after this one
  };
  // Example: adding 10 players one by one grows the array to 16, and the purge cuts it back to 10.
  // From 12 to 10 the two spare places are kept. Adding an eleventh to a full array of 10 doubles
  // it to 20, and the purge reduces it to 11.
  const Case cases[] = {
      {0, 10, 0, 10},   // grown by doubling to 16, given back
      {40, 2, 40, 2},   // a crowd left
      {12, 10, 12, 12}, // two left: small slack is kept
      {10, 11, 10, 11}, // one joined: grown to 20, given back
      {3, 0, 3, 0},
  };
  for (const Case& c : cases) {
    CServerRecord* record = Make();
    // A row starting from 0 keeps the untouched array of a new record, whose capacity is 0.
    if (c.before > 0) Reply(record, 0, c.before);
    // A precondition of the row: with another starting capacity the final one would prove nothing.
    ASSERT_EQ(record->players.capacity(), c.capacityBefore) << c.before << " -> " << c.now;
    Reply(record, 0, c.now);
    EXPECT_EQ(record->players.size(), static_cast<size_t>(c.now));
    EXPECT_EQ(record->players.capacity(), c.capacity) << c.before << " -> " << c.now;
  }
}

TEST_F(RecordsTest, PlayerTextsAreKeptWholeUpToTheirLimits) {
  // Distinct characters, so a cut in the wrong place shows.
  auto text = [](size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) out += static_cast<char>('a' + i % 26);
    return out;
  };
  // Most lengths stand in neighbouring pairs, to catch a text that loses or gains one character at
  // a boundary; 400 is far beyond the limits.
  for (size_t length : {size_t{14}, size_t{15}, size_t{27}, size_t{28}, size_t{94}, size_t{95}, size_t{96},
                        size_t{400}}) {
    CServerRecord* record = Make();
    const std::string name = text(length);
    CPlayerRecord* player = Update(record, name.c_str(), 1, 0, 0, name.c_str(), name.c_str());
    ASSERT_NE(player, nullptr);
    // The id text is not among the arguments of the update, so it is set separately for the same
    // player id.
    srv_SetPlayerField(record, PLAYER_FIELD_IDTEXT, 0, 0, name.c_str(), 1, 1);
    // substr returns the whole string when the limit exceeds its length, so one check serves short
    // and long names.
    EXPECT_EQ(player->rawName, name.substr(0, PLAYER_NAME_MAX)) << length;
    EXPECT_EQ(player->plainName, name.substr(0, PLAYER_NAME_MAX)) << length;
    EXPECT_EQ(player->teamName, name.substr(0, PLAYER_TEAMNAME_MAX)) << length;
    EXPECT_EQ(player->playerIdText, name.substr(0, PLAYER_IDTEXT_MAX)) << length;
    EXPECT_EQ(player->colorText, name) << "the colour text has no limit";
  }
}

TEST_F(RecordsTest, SetPlayerFieldCodes) {
  struct Case {
    int field;
    int value;
    const char* text;
    // A lambda without captures converts to a plain function pointer, so each row can carry its
    // own checks.
    void (*check)(const CPlayerRecord*);
  } const cases[] = {
      {0, 7, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->frags, 7); }},
      {1, 0x3C, "blue", [](const CPlayerRecord* p) {
         // The packed colour splits into two halves of four bits: 0x3C gives 3 for the top and 12
         // for the bottom. The text is stored along with it.
         EXPECT_EQ(p->packedColor, 0x3C);
         EXPECT_EQ(p->topColor, 3);
         EXPECT_EQ(p->bottomColor, 12);
         EXPECT_EQ(p->colorText, "blue");
       }},
      {2, 4, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->deaths, 4); }},
      {3, 120, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->ping, 120u); }},
      {4, 9, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->level, 9); }},
      {5, 0, "^2Green", [](const CPlayerRecord* p) {
         // Setting the name this way derives the plain name too, as a full update does.
         EXPECT_EQ(p->rawName, "^2Green");
         EXPECT_EQ(p->plainName, "Green");
       }},
      {5, 0, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->rawName, ""); }},
      {6, 33, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->score, 33); }},
      {7, 33, nullptr, [](const CPlayerRecord* p) {
         // Code 7 stores nothing. The value 33 is the one used for code 6, so landing in the score
         // would show here.
         EXPECT_EQ(p->rawName, "");
         EXPECT_EQ(p->score, 0);
       }},
      {8, 2, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->honor, 2); }},
      {9, 3, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->counter1, 3); }},
      {10, 4, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->skill, 4); }},
      {11, 5, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->heroPoints, 5); }},
      {12, 6, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->counter2, 6); }},
      {13, 7, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->rank, 7); }},
      {14, 8, nullptr, [](const CPlayerRecord* p) { EXPECT_EQ(p->headshots, 8); }},
      {15, 0, nullptr, [](const CPlayerRecord* p) { EXPECT_FLOAT_EQ(p->experience, 1.5f); }},
      {16, 0, "0123456789012345678901234567890123456789", [](const CPlayerRecord* p) {
         // Of the 40 characters 31 are kept.
         EXPECT_EQ(p->playerIdText, "0123456789012345678901234567890");
       }},
      {17, 99, "x", [](const CPlayerRecord* p) {
         // A code past the last known one leaves the fields alone, yet the player is still created
         // and marked as seen.
         EXPECT_EQ(p->frags, 0);
         EXPECT_EQ(p->rawName, "");
       }},
  };
  for (const Case& c : cases) {
    CServerRecord* record = Make();
    // Every row passes 1.5, but only field 15 takes its value from the floating-point argument.
    // The player does not exist yet, so the call also has to add it.
    CPlayerRecord* player = srv_SetPlayerField(record, c.field, c.value, 1.5f, c.text, 42, 1);
    ASSERT_NE(player, nullptr) << "field " << c.field;
    SCOPED_TRACE("field " + std::to_string(c.field));
    EXPECT_EQ(player->playerId, 42);
    EXPECT_EQ(player->seen, 1);
    // A player added through a single field gets the mark for no team colour, not 0, which would
    // be black.
    EXPECT_EQ(player->teamColor, static_cast<COLORREF>(-1));
    EXPECT_EQ(record->players.size(), 1u);
    c.check(player);
  }
}

TEST_F(RecordsTest, SetPlayerFieldMarksAnExistingPlayerSeen) {
  CServerRecord* record = Make();
  CPlayerRecord* player = Update(record, "Keep", 3, 5);
  srv_ClearPlayersSeen(record);
  // Setting one field finds the player by id and marks it as seen again, which is enough to keep
  // it through a purge. The frags from the earlier update stay at 5.
  EXPECT_EQ(srv_SetPlayerField(record, 6, 12, 0, nullptr, 3, 1), player);
  EXPECT_EQ(player->seen, 1);
  EXPECT_EQ(player->frags, 5);
  EXPECT_EQ(player->score, 12);
  EXPECT_EQ(srv_SetPlayerField(nullptr, 0, 0, 0, nullptr, 3, 1), nullptr);
}

// ---- coloured-name caches ----------------------------------------------------------

TEST_F(RecordsTest, ServerColoredNameFollowsNameAndGame) {
  CServerRecord* record = Make("10.0.0.9:1", 21);
  srv_SetName(record, "^1Red");
  srv_RefreshColoredName(record);
  // Valid only until the cache is rebuilt, so it is used no further than the unchanged refresh
  // below.
  CColoredName* first = record->coloredName;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->plainText, "Red");

  srv_RefreshColoredName(record);
  EXPECT_EQ(record->coloredName, first) << "unchanged name keeps its cache";

  // Only the case differs. That still needs a new cache, because the drawn text changes, whereas
  // the players' name-changed flag ignores case.
  srv_SetName(record, "^1red");
  srv_RefreshColoredName(record);
  ASSERT_NE(record->coloredName, nullptr);
  // Checks the content and not the pointer, since a rebuilt cache could be given the address of
  // the old one.
  EXPECT_EQ(record->coloredName->rawText, "^1red") << "compared case-sensitively";

  // The game decides how a name is read: game 21 takes ^1 as a colour code, while game 1 shows it
  // as ordinary text. A change of game alone must therefore rebuild the cache.
  record->gameType = 1;
  srv_RefreshColoredName(record);
  EXPECT_EQ(record->coloredName->gameType, 1u);
  EXPECT_EQ(record->coloredName->plainText, "^1red");
}

// Updates leave the cache to the reader: a refresh writes far more names
// than anyone draws.
TEST_F(RecordsTest, PlayerColoredNameFollowsTheLatestNameWhenAskedFor) {
  CServerRecord* record = Make("10.0.0.9:2", 21);
  CPlayerRecord* player = Update(record, "^4Blue", 1);
  EXPECT_EQ(player->coloredName, nullptr);
  srv_RefreshPlayerColoredName(player, 21);
  ASSERT_NE(player->coloredName, nullptr);
  EXPECT_EQ(player->coloredName->plainText, "Blue");
  // The update leaves the cache showing the old name; the next refresh notices the difference and
  // rebuilds it.
  Update(record, "^4Navy", 1);
  srv_RefreshPlayerColoredName(player, 21);
  EXPECT_EQ(player->coloredName->plainText, "Navy");
  srv_RefreshPlayerColoredName(player, 1);
  EXPECT_EQ(player->coloredName->plainText, "^4Navy");
}

// ---- freeing ---------------------------------------------------------------------------

struct RecordingFriends : CFriendFramework {
  std::vector<CServerRecord*> removed;
  void OnServerQueried(CServerRecord*) override {}
  int RemoveServer(CServerRecord* server) override {
    removed.push_back(server);
    return 7;
  }
};

// Answers every key with the same window and notes the keys in the order they were asked for. The
// number of close messages can then be compared with the number of records.
struct FakeFrame : CMainFrame {
  HWND window = 0;
  std::vector<std::string> asked;
  HWND FindServerWindow(const char* addressKey) override {
    asked.push_back(addressKey ? addressKey : "(null)");
    return window;
  }
};

// Global because the watch hook is a plain function. The test clears it before use.
std::vector<CServerRecord*> g_unwatched;
void* RecordUnwatch(CServerRecord* server) {
  g_unwatched.push_back(server);
  return nullptr;
}

TEST_F(RecordsTest, FreeAllDetachesAndFreesEveryRecord) {
  // records of earlier tests go too; only this one is checked closely
  CServerRecord* record = Make("10.1.1.1:27960", 21);
  srv_SetRule(record, "k_free", "v", 1);
  Update(record, "^1x", 1);
  srv_RefreshColoredName(record);

  // Two separate receivers: one is reached through g_pFriendFramework, the other through
  // srv_SetFriendFramework. Both have to hear about each record.
  RecordingFriends engine;
  RecordingFriends recorded;
  FakeFrame frame;
  CRecordingTarget serverWindow;
  frame.window = serverWindow.Handle();
  g_pFriendFramework = &engine;
  g_pMainFrame = &frame;
  g_watchRemoveServer = &RecordUnwatch;
  srv_SetFriendFramework(&recorded);
  g_unwatched.clear();
  // Taken before freeing, as the list is empty afterwards. It includes records that earlier tests
  // left behind.
  const size_t count = g_serverRecords.GetCount();

  // From here on the record pointer is dangling; the checks below use only counts and copied
  // texts.
  srv_FreeAll();

  // The neighbours are locals of this test, so the globals must not keep pointing at them. The
  // next test also expects no friends list to be set.
  g_pFriendFramework = nullptr;
  g_pMainFrame = nullptr;
  g_watchRemoveServer = nullptr;
  srv_SetFriendFramework(nullptr);

  EXPECT_EQ(g_serverRecords.GetCount(), 0u);
  EXPECT_EQ(engine.removed.size(), count);
  EXPECT_EQ(recorded.removed.size(), count);
  EXPECT_EQ(g_unwatched.size(), count);
  ASSERT_EQ(frame.asked.size(), count);
  // Records are released in list order, so the one created last is asked for last.
  EXPECT_EQ(frame.asked.back(), "10.1.1.1:27960");
  const auto messages = serverWindow.Messages();
  ASSERT_EQ(messages.size(), count);
  EXPECT_EQ(messages[0].message, WM_CLOSE);
  EXPECT_EQ(str_InternFind("k_free"), 0) << "the interned strings went with the records";
}

TEST_F(RecordsTest, FreeServerWithoutNeighboursSkipsThem) {
  CServerRecord* record = Make();
  Update(record, "p", 1);
  srv_SetRule(record, "k", "v", 1);
  // States the premise: with no friends list present, freeing has to manage without one.
  EXPECT_EQ(g_pFriendFramework.load(), nullptr);
  // the record stays listed, so take it out before freeing it by hand
  std::vector<CServerRecord*> all = g_serverRecords.TakeAll();
  // TakeAll emptied the list, so all other records go back in. Had the freed record stayed listed,
  // a later srv_FreeAll would free it a second time.
  for (CServerRecord* other : all)
    if (other != record) g_serverRecords.Add(other);
  srv_FreeServer(record);
  srv_FreeServer(nullptr);
}

// ---- helpers ---------------------------------------------------------------------------

TEST_F(RecordsTest, NibbleShiftedByte) {
  // The low half of the second byte becomes the high half of the result, and the high half of the
  // first byte the low one: 0x12, 0x34 gives 4 and 1, so 0x41. For 0x0F, 0xF0 both halves used are
  // 0.
  struct Case {
    BYTE first, second, expected;
  } const cases[] = {
      {0x12, 0x34, 0x41}, {0xF0, 0x0F, 0xFF}, {0x0F, 0xF0, 0x00}, {0xA5, 0x5A, 0xAA},
  };
  for (const Case& c : cases) {
    const BYTE bytes[2] = {c.first, c.second};
    EXPECT_EQ(util_ReadNibbleShiftedByte(bytes), c.expected);
  }
  EXPECT_EQ(util_ReadNibbleShiftedByte(nullptr), 0);
}

TEST_F(RecordsTest, AddressEntry) {
  CServerAddressEntry* entry = srv_NewAddressEntry("192.168.100.200:27960-way-too-long", 27960, 0);
  ASSERT_NE(entry, nullptr);
  // The text is cut to 23 characters but not split at the colon, unlike the key given to
  // srv_Create. The port comes only from its own argument.
  EXPECT_STREQ(entry->ipText, "192.168.100.200:27960-w");
  EXPECT_EQ(entry->queryPort, 27960);
  EXPECT_EQ(entry->gameType, 0);
  // The entry belongs to the caller, who has to delete it.
  delete entry;
  entry = srv_NewAddressEntry(nullptr, 1, 2);
  EXPECT_STREQ(entry->ipText, "");
  // The third argument is the second port, not a game type.
  EXPECT_EQ(entry->secondPort, 2);
  delete entry;
}

// ---- threads ---------------------------------------------------------------------------

// A worker fills the record the way a parser does while the window thread
// reads it the way the lists and panes do.  Run under ThreadSanitizer.
TEST_F(RecordsTest, WorkerWritesWhileViewsRead) {
  CServerRecord* record = Make("10.2.2.2:27960", 21);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 400; ++i) {
      const std::string n = "^" + std::to_string(i % 8) + "Name" + std::to_string(i);
      srv_SetName(record, n.c_str());
      // Both threads refresh the cache of the same record, so either may find a name the other has
      // just replaced.
      srv_RefreshColoredName(record);
      srv_SetMap(record, i % 2 ? "q3dm17" : "q3dm6");
      srv_SetText(record, SRV_TEXT_VERSION, n.c_str());
      record->currentPlayers = i % 16;
      record->ping = i % 999;
      record->answerCount++;
      srv_SetRule(record, "sv_maxclients_thread", std::to_string(i).c_str(), 1);
      srv_ClearPlayersSeen(record);
      // The id changes with every turn, so the purge removes the player of the turn before, while
      // the one with id 100 is updated in place. This makes the reader meet players that are
      // disappearing.
      Update(record, n.c_str(), i % 5);
      Update(record, "stay", 100);
      srv_PurgeUnseenPlayers(record);
    }
    done = true;
  });
  size_t seen = 0;
  while (!done) {
    std::string name;
    srv_GetName(record, &name);
    srv_RefreshColoredName(record);
    // The lock keeps the worker from replacing the cached name while its cells are counted. The
    // pointer has to be read under the lock, not before it.
    srv_LockName(record);
    // No cache may exist at this moment, for example when the name has just changed, so the
    // pointer is checked first.
    if (record->coloredName) seen += record->coloredName->cells.size();
    srv_UnlockName(record);
    // These fields are atomic and are read without a lock.
    seen += static_cast<size_t>(record->currentPlayers.load() + record->ping.load());
    srv_LockRules(record);
    for (const CRuleRecord& rule : record->rules) seen += rule.value.size();
    srv_UnlockRules(record);
    // Held while the players are used, because the worker's purge could otherwise take one away in
    // the middle of the loop. The coloured name is refreshed under this same lock.
    srv_LockPlayers(record);
    for (CPlayerRecord* player : record->players) {
      srv_RefreshPlayerColoredName(player, 21);
      seen += player->plainName.size();
    }
    srv_UnlockPlayers(record);
  }
  // After the join no other thread touches the record, so the sizes below can be read without
  // locks.
  worker.join();
  EXPECT_GT(seen, 0u);
  // The last turn, i = 399, leaves the player with id 4 and the one with id 100. The single rule
  // was updated 400 times and never added twice.
  EXPECT_EQ(record->players.size(), 2u);
  EXPECT_EQ(record->rules.size(), 1u);
}

}  // namespace
