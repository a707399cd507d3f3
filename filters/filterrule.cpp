/*
 * Turns a line of filter text into a rule with two operand trees, and turns such trees back into
 * one standard spelling. Reading climbs from scanToken, which classifies a single token, through
 * expressionLength, which finds where an expression ends, to parseExpression, which builds the
 * nodes; filter_ParseRule then joins conjunction, operand, operator and operand by adding up the
 * lengths consumed. Writing goes through appendNode, which descends the same trees. The name
 * tables serve both directions and several are indexed by code, so they must change together with
 * the codes in the header. Whoever receives a tree owns it and frees it.
 */
#include "filters/filterrule.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

namespace {

using std::string_view;

struct NamedCode {
  const char* name;
  int32_t code;
};

// Looked for in this order; a name is matched as a prefix of the token.
const NamedCode kFunctions[] = {
    {"find(", FILTER_FUNC_FIND},   {"left(", FILTER_FUNC_LEFT}, {"mid(", FILTER_FUNC_MID},
    {"right(", FILTER_FUNC_RIGHT}, {"rule(", FILTER_FUNC_RULE},
};

// Index: code - FILTER_VAR_FIRST.
const char* const kVariableNames[] = {
    "[$server_players_active]",
    "[$server_players_maximum]",
    "[$server_players_bots]",
    "[$server_free_slots]",
    "[$server_name]",
    "[$server_map]",
    "[$server_gametype]",
    "[$server_modification]",
    "[$server_ping]",
    "[$server_ping_average]",
    "[$server_responsetime]",
    "[$server_responsetime_average]",
    "[$server_is_demo]",
    "[$server_is_dedicated]",
    "[$server_is_active]",
    "[$server_is_private]",
    "[$server_is_punkbuster]",
    "[$server_version]",
    "[$server_protocol]",
    "[$server_ip_address]",
    "[$server_port_connect]",
    "[$server_port_query]",
    "[$server_region]",
    "[$server_region_id]",
    "[$server_free_public_slots]",
};
// Catches a variable code added without its name, or the reverse; it checks the count, not the
// order, which must follow the codes.
static_assert(sizeof(kVariableNames) / sizeof(kVariableNames[0]) == FILTER_VAR_LAST - FILTER_VAR_FIRST + 1);

// Older files name some variables by the game's own key.
const NamedCode kAliases[] = {
    {"players", FILTER_VAR_PLAYERS_ACTIVE}, {"map", FILTER_VAR_MAP},
    {"g_gametype", FILTER_VAR_GAMETYPE},    {"mod", FILTER_VAR_MODIFICATION},
    {"avgping", FILTER_VAR_PING_AVERAGE},   {"packetsreceived", FILTER_VAR_IS_ACTIVE},
    {"version", FILTER_VAR_VERSION},        {"protocol", FILTER_VAR_PROTOCOL},
};

// Here the code is the integer value itself; scanToken moves it into intValue.
const NamedCode kBooleans[] = {{"TRUE", 1}, {"FALSE", 0}};

// The word forms carry their trailing blank, so "contains" at the end of a
// line or before a quote is no operator.
const NamedCode kOperators[] = {
    {"contains ", FILTER_OP_CONTAINS},  {"doesnotequal ", FILTER_OP_NOT_EQUAL}, {"equals ", FILTER_OP_EQUAL},
    {"greaterthan ", FILTER_OP_GREATER}, {"lessthan ", FILTER_OP_LESS},         {"startswith ", FILTER_OP_STARTS_WITH},
    {"<>", FILTER_OP_NOT_EQUAL},         {"!=", FILTER_OP_NOT_EQUAL},           {"==", FILTER_OP_EQUAL},
    {">=", FILTER_OP_GREATER_EQUAL},     {"<=", FILTER_OP_LESS_EQUAL},          {">", FILTER_OP_GREATER},
    {"<", FILTER_OP_LESS},
};

// Index: code - FILTER_OP_EQUAL. The word forms have no trailing blank here, because
// filter_RuleToText puts one after the operator, and the reader needs it.
const char* const kOperatorTexts[] = {"==", "!=", "<", "<=", ">", ">=", "startswith", "contains"};

// The trailing blank is part of each name, so a conjunction directly followed by a quote or
// bracket makes the line no rule.
const NamedCode kConjunctions[] = {
    {"if ", FILTER_CONJ_IF},       {"andif ", FILTER_CONJ_AND_IF}, {"and if ", FILTER_CONJ_AND_IF},
    {"orif ", FILTER_CONJ_OR_IF}, {"or if ", FILTER_CONJ_OR_IF},
};

// Index: code - FILTER_CONJ_IF.
const char* const kConjunctionTexts[] = {"if", "and if", "or if"};

// Written out instead of calling tolower, whose result depends on the C locale.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(string_view text, string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lowerAscii(text[i]) != lowerAscii(prefix[i])) return false;
  return true;
}

// The readers' work area: what a 1,024-byte buffer holds of the text.
string_view workArea(const char* text) { return {text, strnlen(text, FILTER_LINE_MAX)}; }

// A tab is no blank here, nor is it a delimiter, so it becomes part of a bare word.
size_t blanksAt(string_view text) {
  size_t n = 0;
  while (n < text.size() && text[n] == ' ') ++n;
  return n;
}

// The comparison signs end a bare word, so 5>=3 splits without blanks. A quote or "(" does not end
// one.
bool isDelimiter(char c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '!' || c == ')' || c == ',' || c == '<' || c == '=' ||
         c == '>' || c == '[';
}

// Exactly one point makes a decimal, so "1.2.3" stays text, as does an empty string.
int numberKind(string_view text) {
  size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  int points = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '.')
      ++points;
    else if (text[i] < '0' || text[i] > '9')
      return FILTER_NODE_STRING;
  }
  if (points == 1) return FILTER_NODE_FLOAT;
  if (points == 0 && !text.empty()) return FILTER_NODE_INTEGER;
  return FILTER_NODE_STRING;
}

// Reads at float precision and then widens, so "0.1" comes back as the float nearest to 0.1, not
// the double.
double readDecimal(string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (text.size() == static_cast<size_t>(negative) + 1 && text.back() == '.') return 0.0;
  float value = 0.0f;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value,
                                                   std::chars_format::fixed);
  // from_chars leaves the value untouched when the number is out of range and does not tell which
  // way, so the digits must decide.
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range either way: a digit other than 0 before the point means
    // too large, else too small.
    const string_view whole = text.substr(0, text.find('.'));
    const bool large = whole.find_first_of("123456789") != string_view::npos;
    value = large ? FLT_MAX : 0.0f;
    if (negative) value = -value;
  } else if (r.ec != std::errc()) {
    value = 0.0f;
  }
  // from_chars also accepts the word "inf" as a success, and filter_ReadDecimal passes its text on
  // without checking its kind, so an infinity can arrive here.
  if (std::isinf(value)) value = value > 0 ? FLT_MAX : -FLT_MAX;
  return static_cast<double>(value);
}

// Stops at the first character that is no digit: "12abc" gives 12, and "-" gives 0.
int32_t readInteger(string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  int64_t value = 0;
  for (size_t i = negative ? 1 : 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at each step keeps a long run of digits from overflowing 64 bits. The cap is one
    // above INT32_MAX so that "-2147483648" is still reached exactly; without the sign, the final
    // clamp brings it down to 2147483647.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// One token as the reader sees it.
struct Token {
  int32_t code = FILTER_NODE_NONE;
  // Set even when the code is FILTER_NODE_NONE: it then counts just the blanks and may be 0, so
  // loops must force their own progress.
  size_t length = 0;  // leading blanks included
  // A view into the scanned text, valid no longer than that text. A decimal is converted from it
  // later, by readDecimal.
  string_view text;   // a literal's text, quotes removed
  int32_t intValue = 0;
};

// Quoted and bare literals both come through here, so "12" in quotes is an integer token too.
void typeLiteral(Token& token) {
  token.code = numberKind(token.text);
  if (token.code == FILTER_NODE_INTEGER) token.intValue = readInteger(token.text);
}

// The first matching entry wins, which is why the operator table lists ">=" before ">" and "<>"
// before "<". The token is left untouched when nothing matches.
bool matchName(string_view rest, size_t blanks, const NamedCode* names, size_t count, Token& token) {
  for (size_t i = 0; i < count; ++i) {
    if (!startsWithNoCase(rest, names[i].name)) continue;
    token.code = names[i].code;
    token.length = blanks + strlen(names[i].name);
    return true;
  }
  return false;
}

// The closing bracket belongs to the name, so [$server_ping] cannot match the start of
// [$server_ping_average]. The aliases have no such end mark and come second.
bool matchVariable(string_view rest, size_t blanks, Token& token) {
  for (int32_t code = FILTER_VAR_FIRST; code <= FILTER_VAR_LAST; ++code) {
    const char* name = kVariableNames[code - FILTER_VAR_FIRST];
    if (!startsWithNoCase(rest, name)) continue;
    token.code = code;
    token.length = blanks + strlen(name);
    return true;
  }
  return matchName(rest, blanks, kAliases, std::size(kAliases), token);
}

// The order of the tests matters: a quote is tried first, so "map" in quotes is text while a bare
// map is the variable, and names come before bare words, which would otherwise swallow them.
Token scanToken(string_view text) {
  Token token;
  const size_t blanks = blanksAt(text);
  token.length = blanks;
  if (blanks == text.size()) return token;
  const string_view rest = text.substr(blanks);
  if (rest[0] == '"') {
    const size_t close = rest.find('"', 1);
    token.text = rest.substr(1, close == string_view::npos ? string_view::npos : close - 1);
    // Without a closing quote the length covers just the opening one, as in expressionLength,
    // although the text runs to the end.
    token.length = blanks + (close == string_view::npos ? 1 : close + 1);
    typeLiteral(token);
    return token;
  }
  if (matchName(rest, blanks, kFunctions, std::size(kFunctions), token)) return token;
  if (matchVariable(rest, blanks, token)) return token;
  if (matchName(rest, blanks, kBooleans, std::size(kBooleans), token)) {
    token.intValue = token.code;
    token.code = FILTER_NODE_INTEGER;
    return token;
  }
  size_t end = 0;
  while (end < rest.size() && !isDelimiter(rest[end])) ++end;
  token.text = rest.substr(0, end);
  token.length = blanks + end;
  // With end at 0 the next character is a delimiter such as "," or ")"; the code stays
  // FILTER_NODE_NONE and the caller decides what to do with it.
  if (end > 0) typeLiteral(token);
  return token;
}

bool isFunction(int32_t code) { return code >= FILTER_FUNC_RULE && code <= FILTER_FUNC_RIGHT; }

// The capacity includes the terminator, so a node's 257-byte buffer takes 256 characters.
void copyCut(string_view text, char* out, int capacity) {
  if (!out || capacity <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Finds the end without building nodes, by stepping over whole tokens, so a ")" inside a quoted
// argument does not close the call. For left([$server_name], 3) the position goes 5, 19, 20, 22,
// and the bracket makes it 23.
size_t expressionLength(string_view text) {
  const size_t blanks = blanksAt(text);
  if (blanks < text.size() && text[blanks] == '"') {
    const size_t close = text.find('"', blanks + 1);
    return close == string_view::npos ? blanks + 1 : close + 1;
  }
  const Token first = scanToken(text);
  size_t pos = first.length;
  if (!isFunction(first.code)) return pos;
  while (pos < text.size()) {
    if (text[pos] == ')') return pos + 1;
    const string_view rest = text.substr(pos);
    const Token next = scanToken(rest);
    // A nested call is measured by recursion, so its ")" does not end the outer one. A comma has
    // token length 0, and the minimum of 1 keeps the loop moving.
    pos += isFunction(next.code) ? expressionLength(rest) : std::max<size_t>(next.length, 1);
  }
  // A call that is never closed takes the rest of the text.
  return text.size();
}

// Sets just the field that belongs to the type; functions and variables need no more than their
// code.
void fillNode(CFilterNode* node, const Token& token) {
  node->type = token.code;
  if (token.code == FILTER_NODE_FLOAT) node->floatValue = readDecimal(token.text);
  if (token.code == FILTER_NODE_INTEGER) node->intValue = token.intValue;
  if (token.code == FILTER_NODE_STRING) copyCut(token.text, node->stringValue, FILTER_STRING_SIZE);
}

// Returns a tree the caller owns, or null when no token starts the text or memory runs out; *used
// is set in either case.
CFilterNode* parseExpression(string_view text, size_t* used) {
  // Cut to this one expression first, so the argument loop cannot run on into the operator or the
  // other operand.
  text = text.substr(0, expressionLength(text));
  const Token first = scanToken(text);
  size_t pos = first.length;
  CFilterNode* node = first.code != FILTER_NODE_NONE ? new (std::nothrow) CFilterNode : nullptr;
  if (node) fillNode(node, first);
  // Commas and blanks between arguments are skipped like any stray
  // character, so they are optional, and every argument found is kept.
  while (node && isFunction(node->type) && pos < text.size()) {
    const string_view rest = text.substr(pos);
    const Token next = scanToken(rest);
    // The scan here merely tells whether an argument starts; the recursive call reads it again
    // from the same position, leading blanks included.
    if (next.code != FILTER_NODE_NONE) {
      size_t argumentUsed = 0;
      if (CFilterNode* argument = parseExpression(rest, &argumentUsed)) node->arguments.push_back(argument);
      pos += std::max<size_t>(argumentUsed, 1);
    } else if (text[pos] == ')') {
      ++pos;
      break;
    } else {
      pos += std::max<size_t>(next.length, 1);
    }
  }
  *used = pos;
  return node;
}

// Without an operator the result is 0 even if blanks were skipped; the operand reader skips them
// again itself.
size_t operatorAt(string_view text, int32_t* code) {
  const size_t blanks = blanksAt(text);
  Token token;
  if (!matchName(text.substr(blanks), blanks, kOperators, std::size(kOperators), token)) {
    *code = FILTER_OP_NONE;
    return 0;
  }
  *code = token.code;
  return token.length;
}

// Applies to writing alone: parseExpression keeps surplus arguments, and appendNode leaves them
// out.
int functionArgumentLimit(int32_t code) {
  switch (code) {
    case FILTER_FUNC_RULE:
      return 1;
    case FILTER_FUNC_LEFT:
    case FILTER_FUNC_RIGHT:
      return 2;
    default:
      return 3;
  }
}

// The name includes its "(", so appendNode adds just the closing bracket. It is null for other
// codes, hence the isFunction test before the call.
const char* functionName(int32_t code) {
  for (const NamedCode& f : kFunctions)
    if (f.code == code) return f.name;
  return nullptr;
}

// Appends to out, and returns false before adding anything when the node is null or its code has
// no text.
bool appendNode(const CFilterNode* node, std::string& out) {
  if (!node) return false;
  switch (node->type) {
    case FILTER_NODE_FLOAT:
      out += filter_FloatText(node->floatValue);
      return true;
    case FILTER_NODE_INTEGER:
      out += filter_IntegerText(node->intValue);
      return true;
    case FILTER_NODE_STRING:
      out += '"';
      out += node->stringValue;
      out += '"';
      return true;
    default:
      break;
  }
  if (filter_IsVariableCode(node->type)) {
    out += kVariableNames[node->type - FILTER_VAR_FIRST];
    return true;
  }
  if (!isFunction(node->type)) return false;
  out += functionName(node->type);
  const size_t count = std::min<size_t>(node->arguments.size(), functionArgumentLimit(node->type));
  for (size_t i = 0; i < count; ++i) {
    std::string argument;
    // Built in a string of its own, so an argument without text adds no separator.
    if (!appendNode(node->arguments[i], argument)) continue;
    if (i > 0) out += ", ";
    out += argument;
  }
  out += ')';
  return true;
}

}  // namespace

CFilterNode::~CFilterNode() {
  for (CFilterNode* argument : arguments) delete argument;
}

CFilterRule::~CFilterRule() {
  delete left;
  delete right;
}

CFilterNode* filter_NewNode() { return new (std::nothrow) CFilterNode; }
CFilterRule* filter_NewRule() { return new (std::nothrow) CFilterRule; }
void filter_FreeNode(CFilterNode* node) { delete node; }
void filter_FreeRule(CFilterRule* rule) { delete rule; }

void filter_CopyNode(CFilterNode* destination, const CFilterNode* source) {
  if (!destination || !source || destination == source) return;
  // The copies are made before the old arguments go, since the source may
  // be one of them.
  std::vector<CFilterNode*> arguments;
  for (const CFilterNode* argument : source->arguments) {
    CFilterNode* copy = filter_NewNode();
    if (!copy) continue;
    filter_CopyNode(copy, argument);
    arguments.push_back(copy);
  }
  // Number and string fields are saved for the same reason: the source may be freed with the old
  // arguments.
  CFilterNode fields;
  fields.type = source->type;
  fields.floatValue = source->floatValue;
  fields.intValue = source->intValue;
  memcpy(fields.stringValue, source->stringValue, FILTER_STRING_SIZE);
  // Guarantees a terminator whatever the source buffer holds, since appendNode reads it as a C
  // string.
  fields.stringValue[FILTER_STRING_SIZE - 1] = '\0';
  // If the source lay below the destination, it is gone after this loop, and the caller must not
  // use it again.
  for (CFilterNode* argument : destination->arguments) delete argument;
  // The freed pointers leave with the local vector, which does not delete what they point to.
  destination->arguments.swap(arguments);
  destination->type = fields.type;
  destination->floatValue = fields.floatValue;
  destination->intValue = fields.intValue;
  memcpy(destination->stringValue, fields.stringValue, FILTER_STRING_SIZE);
}

CFilterRule* filter_CopyRule(const CFilterRule* rule) {
  if (!rule) return nullptr;
  CFilterRule* copy = filter_NewRule();
  if (!copy) return nullptr;
  copy->conjunction = rule->conjunction;
  copy->op = rule->op;
  const CFilterNode* const sources[] = {rule->left, rule->right};
  CFilterNode** const targets[] = {&copy->left, &copy->right};
  for (int i = 0; i < 2; ++i) {
    // An operand missing in the source stays null in the copy.
    if (!sources[i]) continue;
    *targets[i] = filter_NewNode();
    if (!*targets[i]) {
      // The rule's destructor also frees a left operand that was already copied.
      delete copy;
      return nullptr;
    }
    filter_CopyNode(*targets[i], sources[i]);
  }
  return copy;
}

// Reads one token: for a function it returns the code without looking at the arguments. A quoted
// number is reported as a number, and the string out stays empty.
int filter_ParseToken(const char* text, char* stringOut, int stringCapacity, double* floatOut, int* intOut) {
  if (stringOut && stringCapacity > 0) stringOut[0] = '\0';
  if (floatOut) *floatOut = 0.0;
  if (intOut) *intOut = 0;
  if (!text) return FILTER_NODE_NONE;
  const Token token = scanToken(workArea(text));
  if (token.code == FILTER_NODE_STRING) copyCut(token.text, stringOut, stringCapacity);
  if (token.code == FILTER_NODE_FLOAT && floatOut) *floatOut = readDecimal(token.text);
  if (token.code == FILTER_NODE_INTEGER && intOut) *intOut = token.intValue;
  return token.code;
}

int filter_TokenLength(const char* text) {
  return text ? static_cast<int>(scanToken(workArea(text)).length) : 0;
}

int filter_OperatorLength(const char* text) {
  int32_t code = 0;
  return text ? static_cast<int>(operatorAt(workArea(text), &code)) : 0;
}

int filter_ParseOperator(const char* text) {
  int32_t code = FILTER_OP_NONE;
  if (text) operatorAt(workArea(text), &code);
  return code;
}

int filter_IsFunctionCode(int code) { return isFunction(code) ? 1 : 0; }
int filter_IsVariableCode(int code) { return code >= FILTER_VAR_FIRST && code <= FILTER_VAR_LAST ? 1 : 0; }

int filter_ExpressionLength(const char* text) {
  return text ? static_cast<int>(expressionLength(workArea(text))) : -1;
}

CFilterNode* filter_ParseExpression(const char* text, int* used) {
  if (used) *used = 0;
  if (!text) return nullptr;
  size_t consumed = 0;
  CFilterNode* node = parseExpression(workArea(text), &consumed);
  if (used) *used = static_cast<int>(consumed);
  return node;
}

// Each part starts where the previous one ended. In 'and if left([$server_name], 3) == "abc"' the
// conjunction takes 7 characters, the left operand 23 (position 30), the operator with its blank 3
// (position 33), and the right operand the rest.
CFilterRule* filter_ParseRule(const char* line) {
  if (!line) return nullptr;
  const string_view text = workArea(line);
  const size_t blanks = blanksAt(text);
  Token conjunction;
  if (!matchName(text.substr(blanks), blanks, kConjunctions, std::size(kConjunctions), conjunction)) return nullptr;
  CFilterRule* rule = filter_NewRule();
  if (!rule) return nullptr;
  rule->conjunction = conjunction.code;
  size_t pos = conjunction.length;
  size_t used = 0;
  rule->left = parseExpression(text.substr(pos), &used);
  pos += used;
  // A missing operator does not reject the line: op becomes FILTER_OP_NONE, replacing the default
  // of equal, and the right operand is read from the same place.
  pos += operatorAt(text.substr(pos), &rule->op);
  // Whatever follows the right operand is ignored.
  rule->right = parseExpression(text.substr(pos), &used);
  // Both operands are required; deleting the rule frees the one that was read.
  if (!rule->left || !rule->right) {
    delete rule;
    return nullptr;
  }
  return rule;
}

int filter_OperatorToText(int code, std::string* out) {
  if (!out || code < FILTER_OP_EQUAL || code > FILTER_OP_CONTAINS) return 0;
  *out = kOperatorTexts[code - FILTER_OP_EQUAL];
  return 1;
}

int filter_ConjunctionToText(int code, std::string* out) {
  if (!out || code < FILTER_CONJ_IF || code > FILTER_CONJ_OR_IF) return 0;
  *out = kConjunctionTexts[code - FILTER_CONJ_IF];
  return 1;
}

// Built in a local string and swapped in at the end, so *out keeps its content on failure.
int filter_NodeToText(const CFilterNode* node, std::string* out) {
  if (!out) return 0;
  std::string text;
  if (!appendNode(node, text)) return 0;
  out->swap(text);
  return 1;
}

int filter_RuleToText(const CFilterRule* rule, std::string* out) {
  std::string conjunction;
  if (!rule || !out || !filter_ConjunctionToText(rule->conjunction, &conjunction)) return 0;
  std::string left, op, right;
  // The results of these three calls are not checked: a part without text stays empty and its
  // surrounding blanks remain.
  filter_NodeToText(rule->left, &left);
  filter_OperatorToText(rule->op, &op);
  filter_NodeToText(rule->right, &right);
  *out = conjunction + ' ' + left + ' ' + op + ' ' + right;
  return 1;
}

// The templates are indexed by code - FILTER_FUNC_RULE, so they stand in code order, unlike
// kFunctions.
int filter_TokenTemplate(int code, std::string* out) {
  static const char* const kTemplates[] = {
      "rule(\"rule\")", "find(\"source\", \"search\", 0)", "left(\"source\", 1)", "mid(\"source\", 2, 1)",
      "right(\"source\", 1)",
  };
  if (!out) return 0;
  if (isFunction(code)) {
    *out = kTemplates[code - FILTER_FUNC_RULE];
    return 1;
  }
  if (!filter_IsVariableCode(code)) return 0;
  *out = kVariableNames[code - FILTER_VAR_FIRST];
  return 1;
}

std::string filter_FloatText(double value) {
  if (std::isnan(value)) return "0.0";
  if (std::isinf(value)) value = value > 0 ? FLT_MAX : -FLT_MAX;
  // Room for the largest double in fixed notation with six decimals.
  char buffer[400];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
  std::string text(buffer, r.ptr);
  while (!text.empty() && text.back() == '0') text.pop_back();
  // The trimming stops at the point, so zeros of the whole part survive: 100.000000 becomes "100."
  // and then "100.0". Keeping the point makes numberKind read the text back as a decimal, not an
  // integer.
  if (!text.empty() && text.back() == '.') text += '0';
  return text;
}

std::string filter_IntegerText(int32_t value) {
  char buffer[16];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), value);
  // to_chars writes no terminator, so the end comes from r.ptr. The longest text, "-2147483648",
  // has 11 characters.
  return std::string(buffer, r.ptr);
}

// These three take the whole text, without the FILTER_LINE_MAX limit of the line readers.
int filter_NumberKind(const char* text) { return text ? numberKind(text) : FILTER_NODE_STRING; }
double filter_ReadDecimal(const char* text) { return text ? readDecimal(text) : 0.0; }
int32_t filter_ReadInteger(const char* text) { return text ? readInteger(text) : 0; }
