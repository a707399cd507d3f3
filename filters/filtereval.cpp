/*
 * Evaluates filter rules against one server record and decides whether a filter matches it. An
 * expression node becomes a fresh value node that holds a text and, where the text reads as a
 * number, the number too; variables are read from the record and functions evaluate their
 * arguments through the same entry point, so calls nest. A rule evaluates both operands, compares
 * the two values by its operator and frees them, and a filter's verdict comes from counting the
 * rules that hold. The source nodes are never changed, which lets threads share one rule tree. The
 * remaining code works on the rules alone, collecting the variables they use and telling whether
 * they test ping.
 */
#include "filters/filtereval.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstring>
#include <new>
#include <string_view>

#include "core/intern.h"
#include "core/neighbours/display.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/querylimits.h"

namespace {

using std::string_view;

// Leaves bytes outside A to Z as they are, so the result doesn't depend on the locale and
// multi-byte text passes through unchanged.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Text longer than FILTER_STRING_SIZE - 1 bytes is cut and the terminator always fits. The copy is
// a memmove because text may lie in value's own buffer, as when filter_EvaluateNode hands a string
// node's text back to setString.
void setText(CFilterNode* value, string_view text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(FILTER_STRING_SIZE - 1));
  memmove(value->stringValue, text.data(), n);
  value->stringValue[n] = '\0';
}

// Keeps the text in step with the number, since a comparison with a string, "starts with" and
// "contains" read only stringValue.
void setInteger(CFilterNode* value, int32_t number) {
  value->type = FILTER_NODE_INTEGER;
  value->intValue = number;
  setText(value, filter_IntegerText(number));
}

// A text result becomes a number when it reads as one; the text stays, so
// comparisons as text see what the server sent.
void setString(CFilterNode* value, string_view text) {
  // Stored first: the kind and the number below are read from the stored copy, so they agree with
  // the text even when it was cut.
  setText(value, text);
  value->type = filter_NumberKind(value->stringValue);
  if (value->type == FILTER_NODE_FLOAT) value->floatValue = filter_ReadDecimal(value->stringValue);
  if (value->type == FILTER_NODE_INTEGER) value->intValue = filter_ReadInteger(value->stringValue);
}

// Casting a double outside the int32_t range is undefined in C++, so the limits are handled before
// the cast. 2.9 gives 2, -2.9 gives -2 and 3e9 gives INT32_MAX.
int32_t truncated(double number) {
  if (std::isnan(number)) return 0;
  if (number >= 2147483647.0) return INT32_MAX;
  if (number <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(number);
}

// ---- variables ---------------------------------------------------------------------

std::string serverText(CServerRecord* server, SrvTextField field) {
  std::string text;
  srv_GetText(server, field, &text);
  return text;
}

int pingServersEnabled() { return g_queryLimits.pingServers.load() == 1; }

// The connect port the server reported, when it gave one; else the port we
// query it on.
int32_t connectPort(CServerRecord* server) {
  const std::string text = serverText(server, SRV_TEXT_JOINPORT);
  uint32_t port = 0;
  // Reads leading digits only, so "27015 x" gives 27015. Empty text, text that doesn't start with
  // a digit and a number too large for 32 bits set an error and lead to the query port, as does 0.
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), port);
  if (r.ec != std::errc() || port == 0) return static_cast<int32_t>(server->queryPort.load());
  return static_cast<int32_t>(port);
}

int32_t integerVariable(int32_t code, CServerRecord* server) {
  CServerRecord& s = *server;
  switch (code) {
    case FILTER_VAR_PLAYERS_ACTIVE:
      // With 12 current players of whom 4 are bots this gives 8, or 12 when bots are to be
      // included.
      return s.currentPlayers.load() - (g_includeBotsInPlayerCount.load() ? 0 : s.bots.load());
    case FILTER_VAR_PLAYERS_MAXIMUM:
      return s.maxPlayers.load();
    case FILTER_VAR_PLAYERS_BOTS:
      return s.bots.load();
    case FILTER_VAR_FREE_SLOTS:
      // Bots count as taken slots here whatever the bot switch says: 16 slots with 12 current
      // players leave 4.
      return s.maxPlayers.load() - s.currentPlayers.load();
    case FILTER_VAR_PING:
      // The response time stands in for a ping of -1 only while pinging is off. With pinging on
      // the -1 stays, and a rule such as ping less than 100 holds for it.
      return (s.ping.load() == -1 && !pingServersEnabled()) ? s.responseTime.load() : s.ping.load();
    case FILTER_VAR_PING_AVERAGE:
      return (s.averagePing.load() == -1 && !pingServersEnabled()) ? s.averageResponseTime.load()
                                                                    : s.averagePing.load();
    case FILTER_VAR_RESPONSETIME:
      return s.responseTime.load();
    case FILTER_VAR_RESPONSETIME_AVERAGE:
      return s.averageResponseTime.load();
    case FILTER_VAR_IS_DEMO:
      return s.demo.load() == 1;
    case FILTER_VAR_IS_DEDICATED:
      return s.dedicated.load() == 1;
    case FILTER_VAR_IS_ACTIVE:
      return s.answerCount.load() > 0;
    case FILTER_VAR_IS_PRIVATE:
      return s.passwordFlag.load() == 1;
    case FILTER_VAR_IS_PUNKBUSTER:
      return s.punkBuster.load() == 1;
    case FILTER_VAR_PORT_CONNECT:
      return connectPort(server);
    case FILTER_VAR_PORT_QUERY:
      return static_cast<int32_t>(s.queryPort.load());
    case FILTER_VAR_REGION_ID:
      return s.regionId.load();
    case FILTER_VAR_FREE_PUBLIC_SLOTS:
      // Can go below zero: 16 slots, 2 of them reserved, with 15 players gives -1.
      return s.maxPlayers.load() - s.reservedSlots.load() - s.currentPlayers.load();
    default:
      return 0;
  }
}

// The text field of a text variable; SRV_TEXT_COUNT for the others.
SrvTextField textField(int32_t code) {
  switch (code) {
    case FILTER_VAR_NAME:
      return SRV_TEXT_NAME;
    case FILTER_VAR_MAP:
      return SRV_TEXT_MAP;
    case FILTER_VAR_GAMETYPE:
      return SRV_TEXT_GAMETYPE;
    case FILTER_VAR_MODIFICATION:
      return SRV_TEXT_MODIFICATION;
    case FILTER_VAR_VERSION:
      return SRV_TEXT_VERSION;
    case FILTER_VAR_PROTOCOL:
      return SRV_TEXT_PROTOCOL;
    case FILTER_VAR_IP_ADDRESS:
      return SRV_TEXT_IPTEXT;
    default:
      return SRV_TEXT_COUNT;
  }
}

void evaluateVariable(CFilterNode* value, CServerRecord* server) {
  // On entry value->type carries the variable's code. It must be read before setString or
  // setInteger replaces it with the code of the result.
  const int32_t code = value->type;
  const SrvTextField field = textField(code);
  if (code == FILTER_VAR_REGION)
    setString(value, server ? filter_RegionName(server->regionId.load()) : "");
  else if (field != SRV_TEXT_COUNT)
    setString(value, server ? serverText(server, field) : std::string());
  else
    setInteger(value, server ? integerVariable(code, server) : 0);
}

// ---- functions -------------------------------------------------------------------------

// One argument of a function call, evaluated.
struct Argument {
  std::string text;
  bool hasNumber = false;
  int32_t number = 0;
};

// A missing argument, or one that can't be evaluated, comes back as empty text with hasNumber
// false; callers use that flag to tell an absent count from a count of 0. The text and number are
// copied out, so the evaluated node is freed here.
Argument evaluateArgument(const CFilterNode* call, size_t index, CServerRecord* server) {
  Argument argument;
  if (index >= call->arguments.size()) return argument;
  CFilterNode* value = filter_EvaluateNode(call->arguments[index], server);
  if (!value) return argument;
  // A function that yielded nothing keeps its function code, fails this test and so counts as
  // empty text.
  if (value->type >= FILTER_NODE_FLOAT && value->type <= FILTER_NODE_STRING) argument.text = value->stringValue;
  if (value->type == FILTER_NODE_FLOAT) argument.number = truncated(value->floatValue);
  if (value->type == FILTER_NODE_INTEGER) argument.number = value->intValue;
  argument.hasNumber = value->type == FILTER_NODE_FLOAT || value->type == FILTER_NODE_INTEGER;
  filter_FreeNode(value);
  return argument;
}

// The result never exceeds length, which keeps the substr calls that use it from throwing. An
// argument that is absent, negative or not a number means position 0.
size_t clampedPosition(const Argument& argument, size_t length) {
  if (!argument.hasNumber || argument.number < 0) return 0;
  return std::min(static_cast<size_t>(argument.number), length);
}

// Rule names are matched without regard to case by upper-casing the name and comparing interned
// key indices instead of strings. A key the intern table doesn't know can't be among the server's
// rules, so the lock isn't taken for it. The first rule with the key wins; no match gives empty
// text.
std::string ruleValue(const std::string& name, CServerRecord* server) {
  std::string key = name;
  str_ToUpper(key);
  const int keyIndex = server ? str_InternFind(key.c_str()) : 0;
  std::string found;
  if (keyIndex == 0 || !srv_LockRules(server)) return found;
  for (const CRuleRecord& rule : server->rules) {
    if (rule.keyIndex != keyIndex) continue;
    // Copied into a string of its own while the lock is held, because the rule list may change
    // once it is released.
    found = rule.value.str();
    break;
  }
  srv_UnlockRules(server);
  return found;
}

// An empty sought text would be found at 0 in any non-empty source, so the callers rule it out
// before calling.
size_t findNoCase(string_view source, string_view sought) {
  const auto equal = [](char a, char b) { return lowerAscii(a) == lowerAscii(b); };
  const auto it = std::search(source.begin(), source.end(), sought.begin(), sought.end(), equal);
  return it == source.end() ? string_view::npos : static_cast<size_t>(it - source.begin());
}

int32_t evaluateFind(const CFilterNode* call, CServerRecord* server) {
  if (call->arguments.size() < 2) return -1;
  const std::string source = evaluateArgument(call, 0, server).text;
  const std::string sought = evaluateArgument(call, 1, server).text;
  const size_t start = clampedPosition(evaluateArgument(call, 2, server), source.size());
  if (sought.empty()) return -1;
  const size_t at = findNoCase(string_view(source).substr(start), sought);
  // The offset counts from the start position, not from the beginning of the source: "match" in
  // "deathmatch" with start 2 gives 3.
  return at == string_view::npos ? -1 : static_cast<int32_t>(at);
}

// Without a count the whole text is returned, while a count that is negative or not a number gives
// empty text.
std::string evaluateLeftOrRight(const CFilterNode* call, CServerRecord* server) {
  if (call->arguments.empty()) return {};
  const std::string source = evaluateArgument(call, 0, server).text;
  if (call->arguments.size() == 1) return source;
  const Argument count = evaluateArgument(call, 1, server);
  const bool left = call->type == FILTER_FUNC_LEFT;
  if (!count.hasNumber || count.number < 0 || (!left && count.number == 0)) return {};
  // Capping at the length keeps source.size() - n from wrapping below zero: the right 9 characters
  // of "dust2" are all 5.
  const size_t n = std::min(static_cast<size_t>(count.number), source.size());
  return left ? source.substr(0, n) : source.substr(source.size() - n);
}

std::string evaluateMid(const CFilterNode* call, CServerRecord* server) {
  if (call->arguments.empty()) return {};
  const std::string source = evaluateArgument(call, 0, server).text;
  const size_t start = clampedPosition(evaluateArgument(call, 1, server), source.size());
  const Argument count = evaluateArgument(call, 2, server);
  // "de_dust2" with start 3 and count 4 gives "dust". A count of 0 gives empty text, whereas a
  // missing or negative count takes the rest; substr itself stops at the end of the source.
  if (count.hasNumber && count.number >= 0) return source.substr(start, static_cast<size_t>(count.number));
  return source.substr(start);
}

// The arguments are taken from call, since value is a copy made without them. Results go through
// setString, so a piece of text that reads as a number compares as one.
void evaluateFunction(CFilterNode* value, const CFilterNode* call, CServerRecord* server) {
  switch (call->type) {
    case FILTER_FUNC_RULE:
      // Without a name the value keeps the function's code and so compares
      // false with anything.
      if (!call->arguments.empty()) setString(value, ruleValue(evaluateArgument(call, 0, server).text, server));
      break;
    case FILTER_FUNC_FIND:
      setInteger(value, evaluateFind(call, server));
      break;
    case FILTER_FUNC_LEFT:
    case FILTER_FUNC_RIGHT:
      setString(value, evaluateLeftOrRight(call, server));
      break;
    case FILTER_FUNC_MID:
      setString(value, evaluateMid(call, server));
      break;
    default:
      break;
  }
}

// ---- comparisons ---------------------------------------------------------------------------

bool isValue(const CFilterNode* value) {
  // Relies on the float, integer and string codes being adjacent. A value that still carries a
  // function's code is turned away here, which makes every comparison with it false.
  return value && value->type >= FILTER_NODE_FLOAT && value->type <= FILTER_NODE_STRING;
}

// ASCII letters as lower case, then byte values.
int compareTextNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Compared as unsigned so that bytes above 127 sort after ASCII where char is signed. The
    // terminator is the lowest value, so "dust" comes before "dust2".
    const unsigned char x = static_cast<unsigned char>(lowerAscii(*a));
    const unsigned char y = static_cast<unsigned char>(lowerAscii(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// -1, 0 or 1 by the value pair's conversion; the caller checked both.
int orderValues(const CFilterNode* left, const CFilterNode* right) {
  const auto sign = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
  const int32_t l = left->type, r = right->type;
  // One string is enough to compare both sides as text: the number 10 orders before "9a" because
  // '1' is below '9'.
  if (l == FILTER_NODE_STRING || r == FILTER_NODE_STRING)
    return compareTextNoCase(left->stringValue, right->stringValue);
  if (l == FILTER_NODE_FLOAT && r == FILTER_NODE_FLOAT) return sign(left->floatValue, right->floatValue);
  // This pair is compared in single precision, where integers beyond 2^24 can round: 16777217
  // equals 16777216.0.
  if (l == FILTER_NODE_FLOAT)
    return sign(static_cast<float>(left->floatValue), static_cast<float>(right->intValue));
  // With the integer on the left the float loses its fraction, so 5 equals 5.9, while 5.9 on the
  // left is greater than 5. Swapping a rule's operands can therefore change its verdict.
  if (r == FILTER_NODE_FLOAT) return sign(left->intValue, truncated(right->floatValue));
  return sign(left->intValue, right->intValue);
}

// Not-a-number orders as neither less nor greater nor equal.
bool unordered(const CFilterNode* left, const CFilterNode* right) {
  // An integer on the left against not-a-number isn't covered: orderValues turns that right side
  // into 0.
  return (left->type == FILTER_NODE_FLOAT && right->type == FILTER_NODE_FLOAT &&
          (std::isnan(left->floatValue) || std::isnan(right->floatValue))) ||
         (left->type == FILTER_NODE_FLOAT && right->type == FILTER_NODE_INTEGER && std::isnan(left->floatValue));
}

template <typename Test>
int compareWith(const CFilterNode* left, const CFilterNode* right, Test test) {
  if (!isValue(left) || !isValue(right)) return 0;
  // Must come before orderValues, whose sign helper finds not-a-number neither less nor greater
  // and would report it as equal.
  if (unordered(left, right)) return 0;
  return test(orderValues(left, right)) ? 1 : 0;
}

}  // namespace

// The result is built in a new node, so the rule's own node can be read by several threads at
// once. Number nodes get their text rebuilt from the number, string nodes are checked for being
// numeric, and variables and functions are replaced by their results.
CFilterNode* filter_EvaluateNode(const CFilterNode* node, CServerRecord* server) {
  if (!node || node->type == FILTER_NODE_NONE) return nullptr;
  CFilterNode* value = filter_NewNode();
  if (!value) return nullptr;
  value->type = node->type;
  value->floatValue = node->floatValue;
  value->intValue = node->intValue;
  memcpy(value->stringValue, node->stringValue, FILTER_STRING_SIZE);
  // The text is terminated before setString measures it below, whatever the source node held.
  value->stringValue[FILTER_STRING_SIZE - 1] = '\0';
  if (node->type == FILTER_NODE_FLOAT)
    setText(value, filter_FloatText(node->floatValue));
  else if (node->type == FILTER_NODE_INTEGER)
    setText(value, filter_IntegerText(node->intValue));
  else if (node->type == FILTER_NODE_STRING)
    setString(value, value->stringValue);
  else if (filter_IsVariableCode(node->type))
    evaluateVariable(value, server);
  else if (filter_IsFunctionCode(node->type))
    evaluateFunction(value, node, server);
  return value;
}

int filter_CompareEqual(const CFilterNode* left, const CFilterNode* right) {
  return compareWith(left, right, [](int order) { return order == 0; });
}
// Built on the negated equality instead of compareWith, so that two floats of which one is
// not-a-number count as different. The check for values has to be repeated here, or a null or an
// unresolved function would count as different too.
int filter_CompareNotEqual(const CFilterNode* left, const CFilterNode* right) {
  if (!isValue(left) || !isValue(right)) return 0;
  return filter_CompareEqual(left, right) ? 0 : 1;
}
int filter_CompareLess(const CFilterNode* left, const CFilterNode* right) {
  return compareWith(left, right, [](int order) { return order < 0; });
}
int filter_CompareLessEqual(const CFilterNode* left, const CFilterNode* right) {
  return compareWith(left, right, [](int order) { return order <= 0; });
}
int filter_CompareGreater(const CFilterNode* left, const CFilterNode* right) {
  return compareWith(left, right, [](int order) { return order > 0; });
}
int filter_CompareGreaterEqual(const CFilterNode* left, const CFilterNode* right) {
  return compareWith(left, right, [](int order) { return order >= 0; });
}

// Works on the text of both sides, numbers included, so 27015 starts with 27. Cutting the text to
// the prefix's length leaves position 0 as the only possible match, and a shorter text finds none.
// An empty prefix never holds.
int filter_CompareStartsWith(const CFilterNode* left, const CFilterNode* right) {
  if (!isValue(left) || !isValue(right) || right->stringValue[0] == '\0') return 0;
  const string_view text = left->stringValue, prefix = right->stringValue;
  return findNoCase(text.substr(0, prefix.size()), prefix) == 0 ? 1 : 0;
}

int filter_CompareContains(const CFilterNode* left, const CFilterNode* right) {
  if (!isValue(left) || !isValue(right) || right->stringValue[0] == '\0') return 0;
  return findNoCase(left->stringValue, right->stringValue) != string_view::npos ? 1 : 0;
}

int filter_Compare(int op, const CFilterNode* left, const CFilterNode* right) {
  using Comparison = int (*)(const CFilterNode*, const CFilterNode*);
  // Indexed by operator code, so the order of the entries must follow the codes from
  // FILTER_OP_EQUAL to FILTER_OP_CONTAINS.
  static const Comparison kComparisons[] = {
      filter_CompareEqual,   filter_CompareNotEqual,     filter_CompareLess,       filter_CompareLessEqual,
      filter_CompareGreater, filter_CompareGreaterEqual, filter_CompareStartsWith, filter_CompareContains,
  };
  if (op < FILTER_OP_EQUAL || op > FILTER_OP_CONTAINS) return 0;
  return kComparisons[op - FILTER_OP_EQUAL](left, right);
}

// Operands are evaluated anew for each call, so a verdict reflects the server at that moment. A
// rule that lacks an operand, or whose operand gives no value, doesn't hold.
int filter_EvaluateRule(const CFilterRule* rule, CServerRecord* server) {
  if (!rule || !rule->left || !rule->right) return 0;
  CFilterNode* left = filter_EvaluateNode(rule->left, server);
  CFilterNode* right = filter_EvaluateNode(rule->right, server);
  const int holds = (left && right) ? filter_Compare(rule->op, left, right) : 0;
  filter_FreeNode(left);
  filter_FreeNode(right);
  return holds;
}

int filter_MatchRules(const std::vector<CFilterRule*>& rules, CServerRecord* server) {
  int holding = 0, required = 0;
  // No early exit: each "or if" that holds makes up for one "if" or
  // "and if" that does not, so every rule counts.
  for (const CFilterRule* rule : rules) {
    holding += filter_EvaluateRule(rule, server);
    if (rule && (rule->conjunction == FILTER_CONJ_IF || rule->conjunction == FILTER_CONJ_AND_IF)) ++required;
  }
  // For "if A, and if B, or if C" two are required: A and C holding match although B fails. The
  // second test matters for a filter made only of "or if" rules, where nothing is required and at
  // least one must still hold.
  return holding >= required && holding > 0 ? 1 : 0;
}

void filter_BuildVariableSet(const std::vector<CFilterRule*>& rules, std::vector<std::string>* set) {
  if (!set) return;
  set->clear();
  const auto add = [set](const CFilterNode* node) {
    if (!node) return;
    if (node->type == FILTER_FUNC_RULE && !node->arguments.empty()) {
      // No server is at hand, so a literal name gives its text, while a name that is itself a text
      // variable gives an empty entry.
      CFilterNode* name = filter_EvaluateNode(node->arguments[0], nullptr);
      set->push_back(isValue(name) ? name->stringValue : "");
      filter_FreeNode(name);
    } else if (filter_IsVariableCode(node->type)) {
      set->push_back("int_Var_Common_" + filter_IntegerText(node->type));
    }
  };
  for (const CFilterRule* rule : rules) {
    if (!rule) continue;
    for (const CFilterNode* operand : {rule->left, rule->right}) {
      if (!operand) continue;
      add(operand);
      // One level down is enough to find the rule inside left(rule("x"), 3), where the operand
      // itself adds nothing. Deeper nesting isn't visited.
      for (const CFilterNode* argument : operand->arguments) add(argument);
    }
  }
}

int filter_RulesNeedPing(const std::vector<CFilterRule*>& rules) {
  for (const CFilterRule* rule : rules) {
    if (!rule) continue;
    // The range test relies on the ping and response time codes being consecutive; a variable code
    // placed between them would count as well.
    for (const CFilterNode* operand : {rule->left, rule->right})
      if (operand && operand->type >= FILTER_VAR_PING && operand->type <= FILTER_VAR_RESPONSETIME_AVERAGE) return 1;
  }
  return 0;
}

const char* filter_RegionName(int regionId) {
  static const char* const kNames[] = {
      "north america", "north america east", "north america west", "south america",
      "australia",     "asia",               "europe",             "africa",
  };
  // The bound must match the number of names, and their order is the mapping: ids start at 1, so 7
  // gives "europe".
  if (regionId < 1 || regionId > 8) return "";
  return kNames[regionId - 1];
}
