/*
 * Checks how filter text turns into values and yes-or-no answers for a server. Expressions and
 * rules are written as text, parsed, evaluated against server records with known fields, and
 * compared with expected results. The fixture makes and frees those records and resets two
 * process-wide settings that change what player counts and pings read as, so each test starts from
 * the same state. Later tests combine several rules, collect the names that rules depend on, and
 * evaluate while another thread rewrites the server.
 */
#include "filters/filtereval.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/intern.h"
#include "core/neighbours/display.h"
#include "core/records.h"
#include "query/querylimits.h"

namespace {

// Owns parsed rules for one filter.
struct Rules {
  // Owning pointers, freed by the destructor, so whatever reads the list must finish before the
  // Rules object goes out of scope.
  std::vector<CFilterRule*> list;
  Rules(std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
      CFilterRule* rule = filter_ParseRule(line);
      EXPECT_NE(rule, nullptr) << line;
      // A line that fails to parse is reported but not stored. The list therefore holds no null
      // pointers, though it may be shorter than the input.
      if (rule) list.push_back(rule);
    }
  }
  ~Rules() {
    for (CFilterRule* rule : list) filter_FreeRule(rule);
  }
};

// "<code>:<text>" of the expression's value.
std::string Value(const char* expression, CServerRecord* server) {
  // Parsing and evaluation give two separate nodes, each freed here. The text is built before
  // either is freed because it reads the value's own string. In the expected texts code 1 is a
  // float, 2 an integer and 3 a string.
  CFilterNode* node = filter_ParseExpression(expression, nullptr);
  if (!node) return "<no expression>";
  CFilterNode* value = filter_EvaluateNode(node, server);
  std::string text = value ? std::to_string(value->type) + ":" + value->stringValue : "<null>";
  filter_FreeNode(value);
  filter_FreeNode(node);
  return text;
}

// Parses one line, evaluates it once and frees it. EXPECT_NE does not stop the function, so a line
// that fails to parse goes on as a null rule, which evaluates to 0.
int Holds(const char* line, CServerRecord* server) {
  CFilterRule* rule = filter_ParseRule(line);
  EXPECT_NE(rule, nullptr) << line;
  const int holds = filter_EvaluateRule(rule, server);
  filter_FreeRule(rule);
  return holds;
}


// Servers made through Server() belong to the fixture and stay valid for the whole test body, so
// tests must not free them.
class FilterEvalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before the test body, and so before any server or rule text is created.
    str_InternInit();
    g_includeBotsInPlayerCount = 0;
    g_queryLimits.pingServers = 0;
  }
  void TearDown() override {
    // Runs after the test body has ended, when its local rules are already gone. The settings are
    // reset here too, so a test may leave them changed.
    for (CServerRecord* s : m_servers) srv_FreeServer(s);
    g_includeBotsInPlayerCount = 0;
    g_queryLimits.pingServers = 0;
  }

  // A server with every field a variable reads set to a known value.
  CServerRecord* Server() {
    CServerRecord* s = srv_Create("Alpha Server", nullptr, "10.0.0.5:27960", nullptr, nullptr, "OSP", 0, 0, 21);
    m_servers.push_back(s);
    srv_SetText(s, SRV_TEXT_MAP, "q3dm17");
    srv_SetText(s, SRV_TEXT_GAMETYPE, "ctf");
    srv_SetText(s, SRV_TEXT_VERSION, "1.32b");
    srv_SetText(s, SRV_TEXT_PROTOCOL, "68");
    // Differs by one from the query port in the address, so a test can tell which of the two ports
    // it got.
    srv_SetText(s, SRV_TEXT_JOINPORT, "27961");
    // These four numbers give the derived counts: 10 players less 3 bots are 7 active, 16 less 10
    // leaves 6 free slots, and 2 reserved ones leave 4 public slots.
    s->currentPlayers = 10;
    s->bots = 3;
    s->maxPlayers = 16;
    s->reservedSlots = 2;
    // Four different numbers, so that reading the wrong one of ping, response time or their
    // averages shows up as a failure.
    s->ping = 40;
    s->averagePing = 45;
    s->responseTime = 60;
    s->averageResponseTime = 65;
    s->demo = 1;
    s->dedicated = 1;
    s->answerCount = 2;
    s->passwordFlag = 1;
    s->punkBuster = 1;
    // Reads back as 7 through the id variable and as "europe" through the name variable.
    s->regionId = 7;
    return s;
  }

  std::vector<CServerRecord*> m_servers;
};


// The expected value is written as Value() prints it, with the type code first. A right text of
// the wrong type therefore fails as well.
struct ValueCase {
  const char* expression;
  std::string value;
};

// The server may be null for expressions that do not need one. A failed case is reported with its
// expression and the remaining cases still run.
void ExpectValues(std::initializer_list<ValueCase> cases, CServerRecord* server) {
  for (const ValueCase& c : cases) EXPECT_EQ(Value(c.expression, server), c.value) << c.expression;
}

// ---- variables ---------------------------------------------------------------------------

TEST_F(FilterEvalTest, EveryVariable) {
  CServerRecord* s = Server();
  ExpectValues({{"[$server_players_active]", "2:7"},
                {"[$server_players_maximum]", "2:16"},
                {"[$server_players_bots]", "2:3"},
                {"[$server_free_slots]", "2:6"},
                {"[$server_name]", "3:Alpha Server"},
                {"[$server_map]", "3:q3dm17"},
                {"[$server_gametype]", "3:ctf"},
                {"[$server_modification]", "3:osp"},
                {"[$server_ping]", "2:40"},
                {"[$server_ping_average]", "2:45"},
                {"[$server_responsetime]", "2:60"},
                {"[$server_responsetime_average]", "2:65"},
                {"[$server_is_demo]", "2:1"},
                {"[$server_is_dedicated]", "2:1"},
                {"[$server_is_active]", "2:1"},
                {"[$server_is_private]", "2:1"},
                {"[$server_is_punkbuster]", "2:1"},
                {"[$server_version]", "3:1.32b"},
                {"[$server_protocol]", "2:68"},
                {"[$server_ip_address]", "3:10.0.0.5"},
                {"[$server_port_connect]", "2:27961"},
                {"[$server_port_query]", "2:27960"},
                {"[$server_region]", "3:europe"},
                {"[$server_region_id]", "2:7"},
                {"[$server_free_public_slots]", "2:4"}},
               s);
  // Without a server every variable is 0 or empty.
  for (int code = FILTER_VAR_FIRST; code <= FILTER_VAR_LAST; ++code) {
    // The variable node is built by hand from its code, without the parser, so the loop reaches
    // every code in the range, including one that has no text form in the list above.
    CFilterNode node;
    node.type = code;
    CFilterNode* value = filter_EvaluateNode(&node, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE((value->type == FILTER_NODE_INTEGER && value->intValue == 0) ||
                (value->type == FILTER_NODE_STRING && value->stringValue[0] == '\0'))
        << code;
    filter_FreeNode(value);
  }
}

TEST_F(FilterEvalTest, VariableFallbacks) {
  CServerRecord* s = Server();
  // With bots included nothing is subtracted, so the count is the full 10 instead of 7.
  g_includeBotsInPlayerCount = 1;
  ExpectValues({{"players", "2:10"}}, s);
  g_includeBotsInPlayerCount = 0;

  // Not pinged: the query's response time stands in, unless pings are on.
  s->ping = -1;
  s->averagePing = -1;
  ExpectValues({{"[$server_ping]", "2:60"}, {"avgping", "2:65"}}, s);
  // With pings on, -1 is passed through as the real state of the ping. The response times 60 and
  // 65 stand in only while pings are off.
  g_queryLimits.pingServers = 1;
  ExpectValues({{"[$server_ping]", "2:-1"}, {"avgping", "2:-1"}}, s);

  // Flags need more than a nonzero value: 2 for demo and PunkBuster and -1 for the password flag
  // all read as 0.
  s->demo = 2;
  s->dedicated = 0;
  s->answerCount = 0;
  s->passwordFlag = -1;
  s->punkBuster = 2;
  ExpectValues({{"[$server_is_demo]", "2:0"},
                {"[$server_is_dedicated]", "2:0"},
                {"packetsreceived", "2:0"},
                {"[$server_is_private]", "2:0"},
                {"[$server_is_punkbuster]", "2:0"}},
               s);

  // An empty, zero or non-numeric join port falls back to the query port from the address, 27960.
  for (const char* port : {"", "0", "abc"}) {
    srv_SetText(s, SRV_TEXT_JOINPORT, port);
    EXPECT_EQ(Value("[$server_port_connect]", s), "2:27960") << port;
  }
  // Indexed by region id. Ids 1 to 8 have names, while 0 and 9 lie just outside and give an empty
  // string.
  const char* const regions[] = {"",          "north america", "north america east", "north america west",
                                 "south america", "australia",  "asia",               "europe",
                                 "africa",    ""};
  for (int id = 0; id <= 9; ++id) {
    s->regionId = id;
    EXPECT_EQ(Value("[$server_region]", s), std::string("3:") + regions[id]) << id;
  }

  // Texts that read as numbers become numbers; the text stays.
  srv_SetText(s, SRV_TEXT_NAME, "0123");
  srv_SetText(s, SRV_TEXT_VERSION, "1.0");
  ExpectValues({{"[$server_name]", "2:0123"}, {"version", "1:1.0"}}, s);
  // The same value serves both ways. Against an integer, "0123" compares as the number 123; with
  // contains, its kept text still has the leading zero, so "01" is found.
  EXPECT_EQ(Holds("if [$server_name] == 123", s), 1);
  EXPECT_EQ(Holds("if [$server_name] contains \"01\"", s), 1);
}

TEST_F(FilterEvalTest, PlayersCountBotsOnlyWhenAsked) {
  CServerRecord* s = Server();
  EXPECT_EQ(Holds("if [$server_players_active] == 7", s), 1);
  // The setting is read at evaluation time, so the same unchanged server now counts 10 players.
  // TearDown resets it.
  g_includeBotsInPlayerCount = 1;
  EXPECT_EQ(Holds("if [$server_players_active] == 10", s), 1);
}

// ---- functions -----------------------------------------------------------------------------

TEST_F(FilterEvalTest, Functions) {
  // The result of find counts from its start position: in "abcabc" from 3, the C at index 5 gives
  // 5 - 3 = 2. Start 1.9 is cut to 1, and a negative or non-numeric start means 0. For left and
  // right a non-numeric count gives an empty text, but a missing count keeps the whole text. For
  // mid a negative or non-numeric count runs to the end, while 0 gives nothing. Results that read
  // as numbers change type, so left("12345", 2) is the integer 12.
  ExpectValues({{"find(\"abcabc\", \"C\", 3)", "2:2"},
                {"find(\"abcabc\", \"c\")", "2:2"},
                {"find(\"abc\", \"\")", "2:-1"},
                {"find(\"abc\")", "2:-1"},
                {"find(\"abc\", \"z\")", "2:-1"},
                {"find(\"ABC\", \"b\", -5)", "2:1"},
                {"find(\"abc\", \"c\", 10)", "2:-1"},
                {"find(\"abc\", \"b\", \"x\")", "2:1"},
                {"find(\"abc\", \"c\", 1.9)", "2:1"},
                {"left(\"abc\", -1)", "3:"},
                {"left(\"abc\", 0)", "3:"},
                {"left(\"abc\", 2)", "3:ab"},
                {"left(\"abc\", 1.9)", "3:a"},
                {"left(\"abc\", \"x\")", "3:"},
                {"left(\"abc\")", "3:abc"},
                {"left()", "3:"},
                {"left(\"12345\", 2)", "2:12"},
                {"left(2.50, 3)", "1:2.5"},
                {"right(\"abc\", 5)", "3:abc"},
                {"right(\"abc\", 0)", "3:"},
                {"right(\"abc\", -1)", "3:"},
                {"right(\"abcdef\", 2)", "3:ef"},
                {"right(\"abc\", \"x\")", "3:"},
                {"right(\"abc\")", "3:abc"},
                {"mid(\"abcdef\", 2, 3)", "3:cde"},
                {"mid(\"abcdef\", 2)", "3:cdef"},
                {"mid(\"abcdef\", 0)", "3:abcdef"},
                {"mid(\"abcdef\")", "3:abcdef"},
                {"mid()", "3:"},
                {"mid(\"abcdef\", -3, 2)", "3:ab"},
                {"mid(\"abcdef\", 10)", "3:"},
                {"mid(\"abcdef\", 1, -1)", "3:bcdef"},
                {"mid(\"abcdef\", 1, \"x\")", "3:bcdef"},
                {"mid(\"abcdef\", 4, 9)", "3:ef"},
                {"mid(\"abc\", 1, 0)", "3:"},
                {"mid(12345, 1, 2)", "2:23"},
                {"rule()", "32:"},
                {"rule(\"sv_hostname\")", "3:"}},
               nullptr);
}

TEST_F(FilterEvalTest, FunctionsReadTheServer) {
  CServerRecord* s = Server();
  // Rule keys are found without regard to case, and values get the same number conversion as other
  // texts, so "12" comes back as an integer.
  srv_SetRule(s, "sv_hostname", "My Host", 1);
  srv_SetRule(s, "g_needpass", "12", 1);
  ExpectValues({{"rule(\"sv_hostname\")", "3:My Host"},
                {"rule(\"SV_HOSTNAME\")", "3:My Host"},
                {"rule(\"g_needpass\")", "2:12"},
                {"rule(\"never_interned_key\")", "3:"},
                {"left([$server_name], 5)", "3:Alpha"},
                {"find([$server_name], \"SERVER\")", "2:6"},
                {"right(rule(\"sv_hostname\"), 4)", "3:Host"}},
               s);
  // A key that exists in the table but not on this server.
  CServerRecord* other = Server();
  srv_SetRule(other, "only_here", "x", 1);
  EXPECT_EQ(Value("rule(\"only_here\")", s), "3:");
  // A key this server lacks reads as an empty string, not as a failed value. Comparing it with ""
  // therefore holds, whether or not another server has the key.
  EXPECT_EQ(Holds("if rule(\"only_here\") == \"\"", s), 1);
  EXPECT_EQ(Holds("if rule(\"missing\") == \"\"", s), 1);
}

// ---- comparisons ------------------------------------------------------------------------------

TEST_F(FilterEvalTest, TypePairs) {
  CServerRecord* s = Server();
  // One text per kind of pair: a name with digits inside it, a map that is plain text, and a
  // version that reads as the float 1.0. Region 0 gives the empty string.
  srv_SetText(s, SRV_TEXT_NAME, "X123");
  srv_SetText(s, SRV_TEXT_MAP, "abc");
  srv_SetText(s, SRV_TEXT_VERSION, "1.0");
  s->regionId = 0;
  // For two numbers the left type decides. 2 < 2.9 fails because 2.9 is cut to 2, yet 2.5 > 2
  // holds because 2 becomes 2.0. 16777217.0 equals 16777216 because a single-precision float
  // cannot hold the odd number and rounds it. Texts compare as if in lower case: "_" (95) sorts
  // before "A" because that counts as "a" (97), although a plain "A" is 65.
  struct Case {
    const char* line;
    int holds;
  } const cases[] = {
      // float, float
      {"if 2.5 == 2.50", 1},
      {"if 2.5 < 2.6", 1},
      {"if 2.5 >= 2.6", 0},
      // float (left), integer (right): the integer as a float
      {"if 1.0 == 1", 1},
      {"if [$server_version] == 1", 1},
      {"if 2.5 > 2", 1},
      {"if 0.1 == 0", 0},
      {"if 16777217.0 == 16777216", 1},
      // integer (left), float (right): the float cut toward zero
      {"if 2 == 2.9", 1},
      {"if -2 == -2.9", 1},
      {"if 3 > 2.9", 1},
      {"if 2 < 2.9", 0},
      // integer, integer
      {"if 10 > 9", 1},
      {"if -1 < 0", 1},
      {"if 2147483647 > -2147483648", 1},
      // any pair with a string: texts, without regard to ASCII case
      {"if [$server_name] contains 12", 1},
      {"if [$server_map] == \"ABC\"", 1},
      {"if [$server_map] != \"ABD\"", 1},
      {"if [$server_map] > 5", 1},
      {"if [$server_map] == 0", 0},
      {"if [$server_map] != 0", 1},
      {"if \"a\" < \"B\"", 1},
      {"if \"Z\" > \"a\"", 1},
      {"if \"abc\" < \"abcd\"", 1},
      {"if \"_\" < \"A\"", 1},
      {"if \"abc\" <= \"ABC\"", 1},
      {"if 10 < \"x\"", 1},
      {"if 2.50 == \"2.5x\"", 0},
      {"if [$server_region] == \"\"", 1},
      // startswith and contains: texts, the right one not empty
      {"if 2.50 startswith \"2.5\"", 1},
      {"if \"ABC\" startswith \"ab\"", 1},
      {"if \"ab\" startswith \"abc\"", 0},
      {"if \"abc\" startswith \"\"", 0},
      {"if \"abc\" contains \"\"", 0},
      {"if \"\" contains \"\"", 0},
      {"if 12345 contains 234", 1},
      {"if \"aBc\" contains \"bC\"", 1},
      // a value that is no float, integer or string makes every comparison false
      {"if rule() == rule()", 0},
      {"if rule() != 1", 0},
      {"if 1 != rule()", 0},
      {"if rule() contains \"\"", 0},
      // no operator
      {"and if mapcycle == 1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Holds(c.line, s), c.holds) << c.line;
}

TEST_F(FilterEvalTest, EveryOperatorOverTheSamePair) {
  CFilterNode two, three;
  two.type = three.type = FILTER_NODE_INTEGER;
  two.intValue = 2;
  three.intValue = 3;
  // Entry op - 1 belongs to operator op, so for 2 against 3 the operators 2, 3 and 4 hold and the
  // other five do not. Renumbering the operators means reordering this table.
  const int expected[] = {0, 1, 1, 1, 0, 0, 0, 0};
  for (int op = 1; op <= 8; ++op) EXPECT_EQ(filter_Compare(op, &two, &three), expected[op - 1]) << op;
  // Codes just outside the range hold for nothing, not even for a node compared with itself.
  for (int op : {0, 9}) EXPECT_EQ(filter_Compare(op, &two, &two), 0);
  // A missing side makes a comparison false, even for "not equal". Inequality is thus not the
  // plain negation of equality.
  EXPECT_EQ(filter_CompareNotEqual(nullptr, &two), 0);
  EXPECT_EQ(filter_CompareEqual(&two, nullptr), 0);
  EXPECT_EQ(filter_EvaluateRule(nullptr, nullptr), 0);
  // A rule with just its left side set, which must evaluate to 0 without needing the right one.
  CFilterRule halfRule;
  halfRule.left = filter_NewNode();
  halfRule.left->type = FILTER_NODE_INTEGER;
  EXPECT_EQ(filter_EvaluateRule(&halfRule, nullptr), 0);
  EXPECT_EQ(filter_EvaluateNode(nullptr, nullptr), nullptr);
  // A node left as constructed has no value and evaluates to null, so callers have to check the
  // result before reading it.
  CFilterNode none;
  EXPECT_EQ(filter_EvaluateNode(&none, nullptr), nullptr);
  // A code outside the language is copied as it is and compares false.
  CFilterNode stray;
  stray.type = 99;
  stray.intValue = 2;
  // The result is a node of its own that must be freed, while stray lives on the stack and must
  // not be.
  CFilterNode* value = filter_EvaluateNode(&stray, nullptr);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->type, 99);
  EXPECT_EQ(filter_CompareNotEqual(value, &two), 0);
  EXPECT_EQ(filter_CompareEqual(value, &two), 0);
  filter_FreeNode(value);
}

// ---- rule combinations --------------------------------------------------------------------------

TEST_F(FilterEvalTest, RuleCombinations) {
  // Each character: I "if", A "and if", O "or if"; then 1 (holds) or 0.
  struct Case {
    std::vector<const char*> rules;
    int matches;
  } const cases[] = {
      {{}, 0},
      {{"I1"}, 1},
      {{"I0"}, 0},
      {{"I1", "A1"}, 1},
      {{"I1", "A0"}, 0},
      {{"I0", "A1", "A1"}, 0},
      // 'if A / and if B / or if C' matches when two of the three hold
      {{"I1", "A1", "O1"}, 1},
      {{"I1", "A1", "O0"}, 1},
      {{"I1", "A0", "O1"}, 1},
      {{"I0", "A1", "O1"}, 1},
      {{"I1", "A0", "O0"}, 0},
      {{"I0", "A1", "O0"}, 0},
      {{"I0", "A0", "O1"}, 0},
      {{"I0", "A0", "O0"}, 0},
      // "or if" only: any one suffices
      {{"O0", "O0"}, 0},
      {{"O0", "O1"}, 1},
      {{"O1"}, 1},
      // a rule without an operator never holds
      {{"IX"}, 0},
      {{"OX", "O1"}, 1},
      {{"I1", "AX"}, 0},
  };
  for (const Case& c : cases) {
    std::vector<CFilterRule*> rules;
    std::string trace;
    for (const char* code : c.rules) {
      trace += std::string(code) + " ";
      const std::string conjunction = code[0] == 'I' ? "if " : code[0] == 'A' ? "and if " : "or if ";
      // Any second character other than 1 or 0, here X, picks a test that parses to a rule without
      // an operator. The parse must succeed, or the assertion below ends the test.
      const std::string test = code[1] == '1' ? "1 == 1" : code[1] == '0' ? "1 == 0" : "mapcycle == 1";
      rules.push_back(filter_ParseRule((conjunction + test).c_str()));
      ASSERT_NE(rules.back(), nullptr);
    }
    // The cases all fit one count: the rules that hold must number at least as many as the "if"
    // and "and if" rules, or at least one where there are none. I1 A0 O1 needs 2 and has 2, so it
    // matches; I0 A1 A1 needs 3 and has 2. The tests compare constants, so no server is needed.
    EXPECT_EQ(filter_MatchRules(rules, nullptr), c.matches) << trace;
    for (CFilterRule* rule : rules) filter_FreeRule(rule);
  }
}

TEST_F(FilterEvalTest, RulesAgainstAServer) {
  CServerRecord* s = Server();
  Rules fast({"if [$server_ping] < 100", "and if [$server_players_active] > 0"});
  // At first 6 free slots fail the first test, but 7 active players satisfy the second, which is
  // enough for a match.
  Rules crowded({"if [$server_free_slots] < 2", "or if players >= 7"});
  EXPECT_EQ(filter_MatchRules(fast.list, s), 1);
  EXPECT_EQ(filter_MatchRules(crowded.list, s), 1);
  s->ping = 150;
  // All 3 remaining players are now bots, so 0 are active and 13 slots are free. Both tests of the
  // crowded filter fail, and so do both of the fast one.
  s->currentPlayers = 3;
  EXPECT_EQ(filter_MatchRules(fast.list, s), 0);
  EXPECT_EQ(filter_MatchRules(crowded.list, s), 0);
}

// ---- variable sets and pings -------------------------------------------------------------------

TEST_F(FilterEvalTest, VariableSet) {
  Rules rules({"if [$server_ping] < 100", "and if left(rule(\"sv_Hostname\"), 3) == [$server_map]",
               "or if rule() == 1", "or if mid(left([$server_name], 2), 1) == rule(5)",
               "or if [$server_ping] > 5"});
  // Starts with a leftover entry to show that building replaces the contents and does not append
  // to them.
  std::vector<std::string> set = {"old"};
  filter_BuildVariableSet(rules.list, &set);
  // Entries follow rule order and repeats stay, so the ping variable is both first and last. Rule
  // keys keep their letter case, the number 5 becomes the text "5", and rule() without a key adds
  // nothing.
  const std::vector<std::string> expected = {"int_Var_Common_72", "sv_Hostname", "int_Var_Common_69", "5",
                                             "int_Var_Common_72"};
  EXPECT_EQ(set, expected);
  filter_BuildVariableSet({}, &set);
  EXPECT_TRUE(set.empty());
  // A null output is accepted; the check is just that the call returns.
  filter_BuildVariableSet(rules.list, nullptr);
}

TEST_F(FilterEvalTest, RulesNeedPing) {
  struct Case {
    // Response times count as needing a ping too, since they can stand in for it. A ping variable
    // counts as a direct side of the comparison, on the left or the right, but not as an argument
    // of left().
    const char* line;
    int needsPing;
  } const cases[] = {
      {"if [$server_ping] < 1", 1},
      {"if avgping < 1", 1},
      {"if [$server_responsetime] < 1", 1},
      {"if 1 < [$server_responsetime_average]", 1},
      {"if left([$server_ping], 1) == 1", 0},
      {"if [$server_players_active] > 1", 0},
      {"if [$server_is_active] == 1", 0},
  };
  for (const Case& c : cases) {
    // The plain first rule makes the search go past the start of the list to find the ping.
    Rules rules({"if 1 == 1", c.line});
    EXPECT_EQ(filter_RulesNeedPing(rules.list), c.needsPing) << c.line;
  }
  EXPECT_EQ(filter_RulesNeedPing({}), 0);
}

// ---- threads ---------------------------------------------------------------------------------------

// Worker threads evaluate while a query thread rewrites the server's texts
// and rules (run under ThreadSanitizer too).
TEST_F(FilterEvalTest, EvaluatesWhileTheServerChanges) {
  CServerRecord* s = Server();
  Rules rules({"if rule(\"sv_hostname\") contains \"host\"", "or if [$server_name] startswith \"A\"",
               "or if find([$server_map], \"dm\") >= 0"});
  std::atomic<bool> stop{false};
  // Each pass changes the values the rules look at, so the outcome of an evaluation depends on
  // timing. That is why no match result is checked. The test takes no lock itself, so the setters
  // and the evaluation have to cope with each other.
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      srv_SetRule(s, "sv_hostname", (i % 2) ? "host" : "other", 1);
      srv_SetText(s, SRV_TEXT_NAME, (i % 2) ? "Alpha" : "Beta");
      srv_SetText(s, SRV_TEXT_MAP, (i % 3) ? "q3dm1" : "ctf");
    }
    // Set after the last write, so the readers overlap the writer until it is done and then leave
    // their loops.
    stop = true;
  });
  std::vector<std::thread> readers;
  std::atomic<int> evaluations{0};
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      // At least once: the writer may be done before a reader starts.
      do {
        filter_MatchRules(rules.list, s);
        evaluations.fetch_add(1);
      } while (!stop.load());
    });
  // The writer ends by itself and sets the stop flag, which the readers wait for. All threads must
  // be joined before the test body ends, because they use its locals by reference and TearDown
  // frees the server.
  writer.join();
  for (std::thread& reader : readers) reader.join();
  EXPECT_GT(evaluations.load(), 0);
}

}  // namespace
