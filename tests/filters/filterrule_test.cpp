/*
 * Checks how filter rules go from text to objects and back: tokens, operators, expressions, whole
 * rules, deep copies and the text of numbers. Many tests walk a table whose rows pair an input
 * with its exact result. Whole-rule rows go through Reread, which parses, writes and frees in one
 * step, while other tests hold the parsed objects themselves and release them with the matching
 * free call. The number checks are one shared function that runs twice, once in the locale the
 * program has and once under a comma-decimal locale that a fixture sets and then undoes.
 */
#include "filters/filterrule.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/tempdir.h"

namespace {

// The rule's written line, or "<no rule>".
std::string Reread(const std::string& line) {
  CFilterRule* rule = filter_ParseRule(line.c_str());
  std::string text = "<no rule>";
  // A line that does not parse gives a null rule, so the placeholder text stays and nothing is
  // written. The free below runs in both cases and therefore has to accept null.
  if (rule) filter_RuleToText(rule, &text);
  filter_FreeRule(rule);
  return text;
}

// ---- tokens -------------------------------------------------------------------------

TEST(FilterRuleTest, TokensAreTypedAsTheReaderSeesThem) {
  // Longer than the 256 characters a string token keeps. Its row expects the text cut to 256 but a
  // length of 300, so a reader that steps by the length still passes the whole word.
  const std::string longWord(300, 'w');
  // One row per token. Only the value that belongs to the token's type is filled in; the others
  // are expected empty or zero, because the reader clears the outputs it does not use.
  struct Case {
    std::string text;
    int code;
    std::string string;
    double floatValue;
    int intValue;
    // Characters used up from the start of the text, leading spaces and quotes included: two
    // spaces and "a b" in quotes make 2 + 5 = 7. An unclosed quote counts as 1 although the text
    // after it is still returned, and an alias counts only its own letters, so "modern" gives 3.
    int length;
  } const cases[] = {
      {"2.50", FILTER_NODE_FLOAT, "", 2.5, 0, 4},
      {"-1.25 x", FILTER_NODE_FLOAT, "", -1.25, 0, 5},
      {".", FILTER_NODE_FLOAT, "", 0.0, 0, 1},
      {"-.", FILTER_NODE_FLOAT, "", 0.0, 0, 2},
      {"5.", FILTER_NODE_FLOAT, "", 5.0, 0, 2},
      {"0.1", FILTER_NODE_FLOAT, "", static_cast<double>(0.1f), 0, 3},
      {"-", FILTER_NODE_INTEGER, "", 0.0, 0, 1},
      {"42", FILTER_NODE_INTEGER, "", 0.0, 42, 2},
      {"-007", FILTER_NODE_INTEGER, "", 0.0, -7, 4},
      {"5,5", FILTER_NODE_INTEGER, "", 0.0, 5, 1},
      {"\"5,5\"", FILTER_NODE_STRING, "5,5", 0.0, 0, 5},
      {"+5", FILTER_NODE_STRING, "+5", 0.0, 0, 2},
      {"1e3", FILTER_NODE_STRING, "1e3", 0.0, 0, 3},
      {"0x10", FILTER_NODE_STRING, "0x10", 0.0, 0, 4},
      {"1.2.3", FILTER_NODE_STRING, "1.2.3", 0.0, 0, 5},
      {"--5", FILTER_NODE_STRING, "--5", 0.0, 0, 3},
      {"1\t2", FILTER_NODE_STRING, "1\t2", 0.0, 0, 3},
      {"TRUE", FILTER_NODE_INTEGER, "", 0.0, 1, 4},
      {"false", FILTER_NODE_INTEGER, "", 0.0, 0, 5},
      {"TRUEish", FILTER_NODE_INTEGER, "", 0.0, 1, 4},
      {"\"TRUE\"", FILTER_NODE_STRING, "TRUE", 0.0, 0, 6},
      {"\"12\"", FILTER_NODE_INTEGER, "", 0.0, 12, 4},
      {"\"-.5\"", FILTER_NODE_FLOAT, "", -0.5, 0, 5},
      {"\"\"", FILTER_NODE_STRING, "", 0.0, 0, 2},
      {"\"abc", FILTER_NODE_STRING, "abc", 0.0, 0, 1},
      {"  \"a b\" c", FILTER_NODE_STRING, "a b", 0.0, 0, 7},
      {"modern", FILTER_VAR_MODIFICATION, "", 0.0, 0, 3},
      {"mapcycle", FILTER_VAR_MAP, "", 0.0, 0, 3},
      {"  PLAYERS>4", FILTER_VAR_PLAYERS_ACTIVE, "", 0.0, 0, 9},
      {"avgping", FILTER_VAR_PING_AVERAGE, "", 0.0, 0, 7},
      {"PacketsReceived", FILTER_VAR_IS_ACTIVE, "", 0.0, 0, 15},
      {"g_gametype", FILTER_VAR_GAMETYPE, "", 0.0, 0, 10},
      {"version", FILTER_VAR_VERSION, "", 0.0, 0, 7},
      {"protocol", FILTER_VAR_PROTOCOL, "", 0.0, 0, 8},
      {"[$SERVER_NAME]", FILTER_VAR_NAME, "", 0.0, 0, 14},
      {"[$server_free_public_slots]x", FILTER_VAR_FREE_PUBLIC_SLOTS, "", 0.0, 0, 27},
      {"Left(", FILTER_FUNC_LEFT, "", 0.0, 0, 5},
      {"rule(\"x\")", FILTER_FUNC_RULE, "", 0.0, 0, 5},
      {"left", FILTER_NODE_STRING, "left", 0.0, 0, 4},
      {"abc[$server_name]", FILTER_NODE_STRING, "abc", 0.0, 0, 3},
      {"abc\"def\" x", FILTER_NODE_STRING, "abc\"def\"", 0.0, 0, 8},
      {"[$server_foo]", FILTER_NODE_NONE, "", 0.0, 0, 0},
      {"==", FILTER_NODE_NONE, "", 0.0, 0, 0},
      {"   ", FILTER_NODE_NONE, "", 0.0, 0, 3},
      {"", FILTER_NODE_NONE, "", 0.0, 0, 0},
      {"4294967296", FILTER_NODE_INTEGER, "", 0.0, INT32_MAX, 10},
      {"-99999999999999999999", FILTER_NODE_INTEGER, "", 0.0, INT32_MIN, 21},
      {"2147483647", FILTER_NODE_INTEGER, "", 0.0, INT32_MAX, 10},
      {"-2147483648", FILTER_NODE_INTEGER, "", 0.0, INT32_MIN, 11},
      {std::string(45, '9') + ".5", FILTER_NODE_FLOAT, "", FLT_MAX, 0, 47},
      {"-" + std::string(45, '9') + ".", FILTER_NODE_FLOAT, "", -FLT_MAX, 0, 47},
      {"0." + std::string(60, '0') + "1", FILTER_NODE_FLOAT, "", 0.0, 0, 63},
      {longWord, FILTER_NODE_STRING, std::string(256, 'w'), 0.0, 0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The three outputs start with values that no row expects, so an output the reader forgets to
    // set shows up as a failure.
    char text[FILTER_STRING_SIZE] = "junk";
    double f = 9.0;
    int i = 9;
    EXPECT_EQ(filter_ParseToken(c.text.c_str(), text, sizeof(text), &f, &i), c.code);
    EXPECT_EQ(text, c.string);
    EXPECT_EQ(f, c.floatValue);
    EXPECT_EQ(i, c.intValue);
    EXPECT_EQ(filter_TokenLength(c.text.c_str()), c.length);
    // Every output is optional: with null pointers and size 0 the token must still get the same
    // code.
    EXPECT_EQ(filter_ParseToken(c.text.c_str(), nullptr, 0, nullptr, nullptr), c.code);
  }
  EXPECT_EQ(filter_ParseToken(nullptr, nullptr, 0, nullptr, nullptr), 0);
  // The size counts the terminator, so a buffer of 4 keeps three characters of "abcdef".
  char small[4] = "xyz";
  EXPECT_EQ(filter_ParseToken("abcdef", small, sizeof(small), nullptr, nullptr), FILTER_NODE_STRING);
  EXPECT_STREQ(small, "abc");
}

TEST(FilterRuleTest, CodeClasses) {
  // Walks across both edges of each range: functions are 32 to 36 and variables 64 to 88. The
  // codes between them, such as 37 and 63, belong to neither class, and neither does -1.
  for (int code = -1; code < 100; ++code) {
    EXPECT_EQ(filter_IsFunctionCode(code), code >= 32 && code < 37) << code;
    EXPECT_EQ(filter_IsVariableCode(code), code >= 64 && code <= 88) << code;
  }
}

// ---- operators -------------------------------------------------------------------------

TEST(FilterRuleTest, OperatorsAndTheirLengths) {
  // Leading spaces count towards the length, so "  == 1" gives 4, but only when an operator
  // follows: blanks alone give 0. A word operator must have a space after it, which is why
  // "contains" at the end of the text, or directly before a quote, is no operator. Symbols have no
  // such need, as ">=3" shows.
  struct Case {
    const char* text;
    int code;
    int length;
  } const cases[] = {
      {"==", FILTER_OP_EQUAL, 2},
      {"  == 1", FILTER_OP_EQUAL, 4},
      {"equals x", FILTER_OP_EQUAL, 7},
      {"EQUALS x", FILTER_OP_EQUAL, 7},
      {"=", FILTER_OP_NONE, 0},
      {"= 1", FILTER_OP_NONE, 0},
      {"=>", FILTER_OP_NONE, 0},
      {"!=", FILTER_OP_NOT_EQUAL, 2},
      {"<>", FILTER_OP_NOT_EQUAL, 2},
      {"DoesNotEqual 2", FILTER_OP_NOT_EQUAL, 13},
      {"<", FILTER_OP_LESS, 1},
      {"lessthan 3", FILTER_OP_LESS, 9},
      {"<= 3", FILTER_OP_LESS_EQUAL, 2},
      {">", FILTER_OP_GREATER, 1},
      {"greaterthan 3", FILTER_OP_GREATER, 12},
      {" >=3", FILTER_OP_GREATER_EQUAL, 3},
      {"startswith \"a\"", FILTER_OP_STARTS_WITH, 11},
      {"contains \"a\"", FILTER_OP_CONTAINS, 9},
      {"contains", FILTER_OP_NONE, 0},
      {"contains\"a\"", FILTER_OP_NONE, 0},
      {"lessthan", FILTER_OP_NONE, 0},
      {"", FILTER_OP_NONE, 0},
      {"   ", FILTER_OP_NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(filter_ParseOperator(c.text), c.code);
    EXPECT_EQ(filter_OperatorLength(c.text), c.length);
  }
  EXPECT_EQ(filter_ParseOperator(nullptr), 0);
  EXPECT_EQ(filter_OperatorLength(nullptr), 0);
}

TEST(FilterRuleTest, OperatorAndConjunctionTexts) {
  // Listed in code order starting at code 1, hence the index code - 1 below. A new operator has to
  // go in at the place its code gives it.
  const char* const operators[] = {"==", "!=", "<", "<=", ">", ">=", "startswith", "contains"};
  for (int code = 1; code <= 8; ++code) {
    std::string text;
    EXPECT_EQ(filter_OperatorToText(code, &text), 1);
    EXPECT_EQ(text, operators[code - 1]);
    // The " 1" is needed for the round trip: "startswith" and "contains" are not recognised when
    // nothing follows them.
    EXPECT_EQ(filter_ParseOperator((text + " 1").c_str()), code);
  }
  const char* const conjunctions[] = {"if", "and if", "or if"};
  for (int code = 1; code <= 3; ++code) {
    std::string text;
    EXPECT_EQ(filter_ConjunctionToText(code, &text), 1);
    EXPECT_EQ(text, conjunctions[code - 1]);
  }
  // Codes just outside the valid ranges. The operators end at 8 and the conjunctions at 3, so 9 is
  // swapped for 4 in the second call. A refused code must return 0 and leave the caller's text as
  // it was.
  for (int code : {-1, 0, 9}) {
    std::string text = "kept";
    EXPECT_EQ(filter_OperatorToText(code, &text), 0);
    EXPECT_EQ(filter_ConjunctionToText(code == 9 ? 4 : code, &text), 0);
    EXPECT_EQ(text, "kept");
  }
}

// ---- rules -------------------------------------------------------------------------------

TEST(FilterRuleTest, Conjunctions) {
  // Spaces before the keyword are skipped, but a tab is not. The keyword needs a space after it,
  // so "ifx" and "orif[" fail, and "and if" allows exactly one space inside. A keyword without an
  // expression behind it gives no rule either.
  struct Case {
    const char* line;
    int conjunction;  // 0: no rule
  } const cases[] = {
      {"if 1 == 1", FILTER_CONJ_IF},
      {"IF 1 == 1", FILTER_CONJ_IF},
      {"   if 1 == 1", FILTER_CONJ_IF},
      {"and if 1 == 1", FILTER_CONJ_AND_IF},
      {"AndIf 1 == 1", FILTER_CONJ_AND_IF},
      {"or if 1 == 1", FILTER_CONJ_OR_IF},
      {"ORIF 1 == 1", FILTER_CONJ_OR_IF},
      {"orif[$server_ping] < 100", 0},
      {"if", 0},
      {"if ", 0},
      {"ifx == 1", 0},
      {"and  if 1 == 1", 0},
      {"else if 1 == 1", 0},
      {"\tif 1 == 1", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CFilterRule* rule = filter_ParseRule(c.line);
    // A null rule is mapped to 0, which is none of the three conjunction codes, so one column can
    // hold both outcomes.
    EXPECT_EQ(rule ? rule->conjunction : 0, c.conjunction);
    filter_FreeRule(rule);
  }
  EXPECT_EQ(filter_ParseRule(nullptr), nullptr);
}

TEST(FilterRuleTest, RulesReadAndWriteBack) {
  // The closing quote lies within the part of the line that is read, so the string is recognised
  // as complete and then cut to 256 characters.
  const std::string quoted300 = "if [$server_name] == \"" + std::string(300, 'q') + "\"";
  // Here the closing quote lies beyond the 1,023 characters that are read. The string therefore
  // behaves like any unclosed one in a rule and comes back empty, not shortened.
  const std::string line1500 = "if [$server_name] == \"" + std::string(1500, 'x') + "\"";
  // The written form is normalised: aliases become bracketed names, commas are put between
  // arguments, and arguments beyond those the function takes are dropped. Where no operator was
  // recognised, the word becomes the right side and the writer leaves two spaces in its place, as
  // in the row that ends in "contains". Text after the right side is ignored.
  struct Case {
    std::string line;
    std::string written;
  } const cases[] = {
      {"if [$server_name] == \"12\"", "if [$server_name] == 12"},
      {"IF PLAYERS>4", "if [$server_players_active] > 4"},
      {"and if mapcycle == 1", "and if [$server_map]  \"cycle\""},
      {"if [$server_foo] == 1", "<no rule>"},
      {"if [$server_name] == \"abc", "if [$server_name] == \"\""},
      {"if 2.50 == 2.5", "if 2.5 == 2.5"},
      {"if left([$server_name] 3) == \"abc\"", "if left([$server_name], 3) == \"abc\""},
      {"if TRUE == 1", "if 1 == 1"},
      {"if - == +5", "if 0 == \"+5\""},
      {"if [$server_map] = \"x\"", "<no rule>"},
      {"if [$server_map]", "<no rule>"},
      {"if [$server_name] contains \"x\"", "if [$server_name] contains \"x\""},
      {"if [$server_name] contains", "if [$server_name]  \"contains\""},
      {"if [$server_name] CONTAINS\"x\"", "if [$server_name]  \"CONTAINS\"x\"\""},
      {"or if version startswith 1.", "or if [$server_version] startswith 1.0"},
      {"and if [$server_ping] lessthan 150 and more", "and if [$server_ping] < 150"},
      {"if left(mid([$server_name],1,left(\"abc\" 2)),2)==\"ab\"",
       "if left(mid([$server_name], 1, left(\"abc\", 2)), 2) == \"ab\""},
      {"if mid([$server_name], 1, 2, 3, 4) == \"a\"", "if mid([$server_name], 1, 2) == \"a\""},
      {"if rule(\"sv_hostname\" \"x\") == \"a\"", "if rule(\"sv_hostname\") == \"a\""},
      {"if left() == \"\"", "if left() == \"\""},
      {"if left([$server_name], 3 == \"abc\"", "<no rule>"},
      {"if find(\"a,b)\" , \",\") >= 0", "if find(\"a,b)\", \",\") >= 0"},
      {"if left([$server_foo], 2) == 1", "if left(\"$server_foo]\", 2) == 1"},
      {"if \"a b\" startswith \"a\"", "if \"a b\" startswith \"a\""},
      {quoted300, "if [$server_name] == \"" + std::string(256, 'q') + "\""},
      // typed as text before the cut, so the kept digits are a string that
      // the written form reads back as a number
      {"if " + std::string(256, '7') + "x == 1", "if \"" + std::string(256, '7') + "\" == 1"},
      {"if \"" + std::string(256, '7') + "\" == 1", "if 2147483647 == 1"},
      {line1500, "if [$server_name] == \"\""},
      {std::string(1100, ' ') + "if 1 == 1", "<no rule>"},
  };
  for (const Case& c : cases) {
    // Only the first 80 characters go into the trace, since some rows are more than a thousand
    // long.
    SCOPED_TRACE(c.line.substr(0, 80));
    EXPECT_EQ(Reread(c.line), c.written);
  }
}

// A string that holds a double quote (a rule built from a server's rule
// value, or an unquoted word) is written as it stands and reads back cut.
TEST(FilterRuleTest, AStringWithAQuoteDoesNotReadBack) {
  CFilterRule* rule = filter_NewRule();
  rule->conjunction = FILTER_CONJ_IF;
  // A new rule has no left node, so each node is created before its fields are set. The nodes then
  // hang from the rule and are released through it at the end. The operator is not set here: a new
  // rule starts with FILTER_OP_EQUAL, which gives the "==" in the expected line.
  rule->left = filter_NewNode();
  rule->left->type = FILTER_FUNC_RULE;
  rule->left->arguments.push_back(filter_NewNode());
  rule->left->arguments[0]->type = FILTER_NODE_STRING;
  strcpy(rule->left->arguments[0]->stringValue, "sv_hostname");
  rule->right = filter_NewNode();
  rule->right->type = FILTER_NODE_STRING;
  strcpy(rule->right->stringValue, "My \"Server\"");
  std::string line;
  ASSERT_EQ(filter_RuleToText(rule, &line), 1);
  EXPECT_EQ(line, "if rule(\"sv_hostname\") == \"My \"Server\"\"");
  // The reader ends the string at the first quote after the opening one, so only "My " with its
  // trailing space is kept. The rest of the line is ignored and the rule still parses.
  EXPECT_EQ(Reread(line), "if rule(\"sv_hostname\") == \"My \"");
  filter_FreeRule(rule);
}

TEST(FilterRuleTest, RuleFields) {
  // The alias "map" matches the first three letters of "mapcycle". What follows, "cycle", is not
  // an operator, so the operator stays FILTER_OP_NONE and "cycle" becomes the right side. The "==
  // 1" is never reached.
  CFilterRule* rule = filter_ParseRule("and if mapcycle == 1");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->conjunction, FILTER_CONJ_AND_IF);
  EXPECT_EQ(rule->op, FILTER_OP_NONE);
  EXPECT_EQ(rule->left->type, FILTER_VAR_MAP);
  EXPECT_EQ(rule->right->type, FILTER_NODE_STRING);
  EXPECT_STREQ(rule->right->stringValue, "cycle");
  filter_FreeRule(rule);

  rule = filter_ParseRule("if TRUE == 1");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->left->type, FILTER_NODE_INTEGER);
  EXPECT_EQ(rule->left->intValue, 1);
  EXPECT_EQ(rule->right->type, FILTER_NODE_INTEGER);
  EXPECT_EQ(rule->right->intValue, 1);
  filter_FreeRule(rule);

  // A rule without nodes cannot be written: the writer returns 0 and must not touch the text it
  // was given.
  CFilterRule* fresh = filter_NewRule();
  EXPECT_EQ(fresh->conjunction, 0);
  EXPECT_EQ(fresh->op, FILTER_OP_EQUAL);
  EXPECT_EQ(fresh->left, nullptr);
  std::string text = "kept";
  EXPECT_EQ(filter_RuleToText(fresh, &text), 0);
  EXPECT_EQ(text, "kept");
  filter_FreeRule(fresh);
}

// ---- expressions ---------------------------------------------------------------------------

TEST(FilterRuleTest, ExpressionLengths) {
  // The length function and the parser have to agree on where an expression ends whenever it
  // parses. They can differ only for text that gives no node: two blanks have length 2 but no
  // expression.
  struct Case {
    std::string text;
    int length;
    int used;  // -1: does not parse
    std::string written;
    // Arguments kept in the node, which can be more than are written. The find row parses six but
    // writes three, and the right row parses three but writes two.
    size_t arguments;
  } const cases[] = {
      {"left([$server_name], 3) == 1", 23, 23, "left([$server_name], 3)", 2},
      {"  left([$server_name] 3)x", 24, 24, "left([$server_name], 3)", 2},
      {"left(left(\"a\", 1), 1)x", 21, 21, "left(left(\"a\", 1), 1)", 2},
      {"left(\"a)\", 1) x", 13, 13, "left(\"a)\", 1)", 2},
      {"left([$server_name], 3", 22, 22, "left([$server_name], 3)", 2},
      {"find(\"a\" \"b\" 1 2 3 4)", 21, 21, "find(\"a\", \"b\", 1)", 6},
      {"rule()", 6, 6, "rule()", 0},
      {"mid(,,,)", 8, 8, "mid()", 0},
      {"right(~!@, 2)", 13, 13, "right(\"~\", \"@\")", 3},
      {"\"abc\" rest", 5, 5, "\"abc\"", 0},
      {"  \"abc\"", 7, 7, "\"abc\"", 0},
      {"\"abc", 1, 1, "\"\"", 0},
      {"players>4", 7, 7, "[$server_players_active]", 0},
      {"12 == 3", 2, 2, "12", 0},
      {"[$server_foo]", 0, -1, "", 0},
      {"  ", 2, -1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(filter_ExpressionLength(c.text.c_str()), c.length);
    // A start value no row expects, so a parser that leaves the count unset is noticed. Rows that
    // do not parse leave the loop before it is checked.
    int used = -9;
    CFilterNode* node = filter_ParseExpression(c.text.c_str(), &used);
    if (c.used < 0) {
      EXPECT_EQ(node, nullptr);
      continue;
    }
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(used, c.used);
    std::string written;
    EXPECT_EQ(filter_NodeToText(node, &written), 1);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(node->arguments.size(), c.arguments);
    filter_FreeNode(node);
  }
  // Null gives -1, which keeps it apart from the 0 of a text that starts with no token.
  EXPECT_EQ(filter_ExpressionLength(nullptr), -1);
  EXPECT_EQ(filter_ParseExpression(nullptr, nullptr), nullptr);
}

TEST(FilterRuleTest, LongExpressionsStayInsideTheLine) {
  // 1,500 characters of nested calls: the reader sees the first 1,023.
  std::string text;
  while (text.size() < 1500) text += "left(";
  const int length = filter_ExpressionLength(text.c_str());
  EXPECT_EQ(length, FILTER_LINE_MAX);
  int used = 0;
  CFilterNode* node = filter_ParseExpression(text.c_str(), &used);
  // None of the calls is closed, yet the parse must succeed: the end of the text also ends an
  // argument list, as in the row above without its closing bracket.
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(used, FILTER_LINE_MAX);
  // 204 whole calls; the cut "lef" is the innermost argument.
  int depth = 0;
  // A separate pointer walks down the first arguments, so node still points to the root and the
  // whole tree can be freed.
  const CFilterNode* n = node;
  for (; !n->arguments.empty(); n = n->arguments[0]) ++depth;
  // Each "left(" takes 5 characters, so 1023 / 5 gives 204 calls, and 1023 - 204 * 5 = 3
  // characters are left for "lef".
  EXPECT_EQ(depth, FILTER_LINE_MAX / 5);
  EXPECT_STREQ(n->stringValue, "lef");
  filter_FreeNode(node);
}

TEST(FilterRuleTest, NodeTexts) {
  CFilterNode* call = filter_NewNode();
  call->type = FILTER_FUNC_LEFT;
  call->arguments.push_back(filter_NewNode());  // code 0: writes nothing
  call->arguments.push_back(filter_NewNode());
  call->arguments[1]->type = FILTER_NODE_INTEGER;
  call->arguments[1]->intValue = 3;
  std::string text;
  EXPECT_EQ(filter_NodeToText(call, &text), 1);
  // An argument that writes nothing keeps its place and its comma, so the arguments after it do
  // not move up.
  EXPECT_EQ(text, "left(, 3)");
  // One past the last function code. The node still has its arguments, but without a known name
  // nothing is written and the text stays as it was.
  call->type = 37;
  text = "kept";
  EXPECT_EQ(filter_NodeToText(call, &text), 0);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(filter_NodeToText(nullptr, &text), 0);
  filter_FreeNode(call);

  // Aliases are read, bracketed names written; every variable reads back.
  for (int code = FILTER_VAR_FIRST; code <= FILTER_VAR_LAST; ++code) {
    CFilterNode* node = filter_NewNode();
    node->type = code;
    // The text still holds "kept" on the first pass and the previous name on later ones, so the
    // reading below also depends on the writer replacing the text and not adding to it.
    ASSERT_EQ(filter_NodeToText(node, &text), 1);
    EXPECT_EQ(filter_ParseToken(text.c_str(), nullptr, 0, nullptr, nullptr), code) << text;
    // The length must cover the whole name, otherwise the parser would take its tail for the
    // operator or the right side.
    EXPECT_EQ(filter_TokenLength(text.c_str()), static_cast<int>(text.size()));
    filter_FreeNode(node);
  }
}

TEST(FilterRuleTest, Templates) {
  // All five function codes, the first and last variable, and codes that lie outside both ranges.
  // For the latter the result is 0 and the text must stay "kept".
  struct Case {
    int code;
    const char* text;  // null: no template
  } const cases[] = {
      {32, "rule(\"rule\")"},
      {33, "find(\"source\", \"search\", 0)"},
      {34, "left(\"source\", 1)"},
      {35, "mid(\"source\", 2, 1)"},
      {36, "right(\"source\", 1)"},
      {64, "[$server_players_active]"},
      {88, "[$server_free_public_slots]"},
      {0, nullptr},
      {3, nullptr},
      {37, nullptr},
      {63, nullptr},
      {89, nullptr},
  };
  for (const Case& c : cases) {
    std::string text = "kept";
    EXPECT_EQ(filter_TokenTemplate(c.code, &text), c.text ? 1 : 0) << c.code;
    EXPECT_EQ(text, c.text ? c.text : "kept");
    // Each template reads as one expression of its own code.
    if (!c.text) continue;
    int used = 0;
    CFilterNode* node = filter_ParseExpression(text.c_str(), &used);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type, c.code);
    // The whole template has to be used up. A template that read as its own code but left
    // characters over would pass the type check alone.
    EXPECT_EQ(used, static_cast<int>(text.size()));
    filter_FreeNode(node);
  }
}

// ---- copies ----------------------------------------------------------------------------------

TEST(FilterRuleTest, DeepCopyOutlivesItsSource) {
  // The calls nest on both sides of the outer one, with rule inside find inside left, so a copy
  // that duplicated only the first level of arguments would still share nodes with the source.
  const char* line = "or if left(mid([$server_name], 1, 2), find(\"a\", rule(\"b\"), 0)) startswith \"x\"";
  CFilterRule* source = filter_ParseRule(line);
  ASSERT_NE(source, nullptr);
  std::string expected;
  // Taken while the source is alive, since it is freed before the copies are compared with this
  // text.
  filter_RuleToText(source, &expected);
  CFilterRule* copy = filter_CopyRule(source);
  CFilterNode* node = filter_NewNode();
  // Unlike filter_CopyRule, which returns a new rule, this copies into a node the caller already
  // has. The caller goes on owning that node and frees it below.
  filter_CopyNode(node, source->left);
  filter_FreeRule(source);  // AddressSanitizer sees any node still shared
  std::string text;
  ASSERT_EQ(filter_RuleToText(copy, &text), 1);
  EXPECT_EQ(text, expected);
  ASSERT_EQ(filter_NodeToText(node, &text), 1);
  EXPECT_EQ(text, "left(mid([$server_name], 1, 2), find(\"a\", rule(\"b\"), 0))");

  // Copying over a node replaces its arguments, also with one of them.
  filter_CopyNode(node, node->arguments[0]);
  // The source was a child of the node being overwritten. Its content has to be taken over before
  // the old arguments are released, or the copy would read freed memory. The outer left call is
  // gone and its first argument, mid, stands in its place.
  ASSERT_EQ(filter_NodeToText(node, &text), 1);
  EXPECT_EQ(text, "mid([$server_name], 1, 2)");
  // A node without arguments as source must also remove those the target had, or the three of mid
  // would stay behind a plain string.
  filter_CopyNode(node, copy->right);
  ASSERT_EQ(filter_NodeToText(node, &text), 1);
  EXPECT_EQ(text, "\"x\"");
  EXPECT_TRUE(node->arguments.empty());
  filter_FreeNode(node);
  filter_FreeRule(copy);
  EXPECT_EQ(filter_CopyRule(nullptr), nullptr);
}

// ---- number text ------------------------------------------------------------------------------

struct NumberTextCase {
  double value;
  const char* text;
};
const NumberTextCase kNumberTexts[] = {
    {2.5, "2.5"},
    {3.0, "3.0"},
    {0.0, "0.0"},
    {-1.25, "-1.25"},
    {1e-7, "0.0"},
    {0.000001, "0.000001"},
    {static_cast<double>(0.1f), "0.1"},
    {1234567.0, "1234567.0"},
    {FLT_MAX, "340282346638528859811704183484516925440.0"},
    {-FLT_MAX, "-340282346638528859811704183484516925440.0"},
    {INFINITY, "340282346638528859811704183484516925440.0"},
    {-INFINITY, "-340282346638528859811704183484516925440.0"},
    {NAN, "0.0"},
};

struct NumberReadCase {
  const char* text;
  double value;
};
// Results have float precision even though they are returned as double, hence the cast of 1e-7f.
// Values beyond FLT_MAX are held to it on either side of zero and do not become infinite, also
// when they exceed it only slightly. A lone point counts as zero.
const NumberReadCase kNumberReads[] = {
    {"2.50", 2.5},
    {"-1.25", -1.25},
    {".5", 0.5},
    {".", 0.0},
    {"-.", 0.0},
    {"0.0000001", static_cast<double>(1e-7f)},
    {"340282346638528859811704183484516925440.0", FLT_MAX},
    {"340282356779733661637539395458142568448.0", FLT_MAX},
    {"999999999999999999999999999999999999999999.9", FLT_MAX},
    {"-999999999999999999999999999999999999999999.9", -FLT_MAX},
};

// Kept outside the tests so that the same expectations hold under both locales. The double values
// are compared exactly, without a tolerance.
void ExpectNumberTexts() {
  for (const NumberTextCase& c : kNumberTexts) EXPECT_EQ(filter_FloatText(c.value), c.text) << c.value;
  for (const NumberReadCase& c : kNumberReads) {
    EXPECT_EQ(filter_NumberKind(c.text), FILTER_NODE_FLOAT) << c.text;
    EXPECT_EQ(filter_ReadDecimal(c.text), c.value) << c.text;
  }
  // Takes the numbers through the whole rule reader and writer as well, so a step there that
  // depended on the locale would show even if the two helpers above did not.
  EXPECT_EQ(Reread("if 2.50 == -0.125"), "if 2.5 == -0.125");
  // Written as a subtraction because 2147483648 does not fit an int, so its negated literal would
  // have a wider type.
  EXPECT_EQ(filter_IntegerText(-2147483647 - 1), "-2147483648");
}

TEST(FilterRuleTest, NumberText) { ExpectNumberTexts(); }

// The toolkit may switch LC_NUMERIC to the user's locale; numbers must keep
// their point.  No comma-decimal locale is installed here, so the test makes
// one in a folder of its own (without root) when the system's sources allow.
class CommaLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string command = "localedef -i de_DE -f UTF-8 '" + m_dir.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
    // An installed locale is preferred, and localedef runs only when this fails. A failed
    // setlocale leaves the current locale unchanged.
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
      if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no comma-decimal locale can be made here";
      // Has to come before the second setlocale, which searches this folder for the locale just
      // built. Only this branch sets the variable; an installed locale is found without it.
      setenv("LOCPATH", m_dir.Path().c_str(), 1);
      if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "the comma-decimal locale did not load";
    }
    char probe[32];
    // Proves that the C library now prints a comma. Without this check the test could pass under a
    // locale that uses a point and show nothing.
    snprintf(probe, sizeof(probe), "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5") << "the locale must really use a comma";
  }
  // The locale and the environment belong to the whole process, so both are put back for the tests
  // that follow. This also runs after SetUp has skipped the test.
  void TearDown() override {
    setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
  }
  // A member, so the folder exists before SetUp builds the locale in it and lasts until after
  // TearDown has switched back to "C".
  TempDir m_dir;
};

TEST_F(CommaLocaleTest, NumbersKeepTheirPoint) { ExpectNumberTexts(); }

}  // namespace
