#pragma once
// The filter rule language: one rule per line, "conjunction left operator
// right", for example 'and if left([$server_name], 3) == "abc"'.  Nodes hold
// literals, function calls and server variables; the readers accept the
// grammar exactly as the filter files and the editor have always written it
// (aliases, word operators, optional commas), and the writers give the one
// canonical form.
//
// Numbers are read and written without the C library's locale (the toolkit
// may set LC_NUMERIC to a comma-decimal locale), and every name is compared
// without regard to ASCII case only.  Where the old C conversions had no
// defined result we fix one: integer text beyond 32 bits saturates, a decimal
// beyond single precision becomes the largest finite float of its sign, and
// "." and "-." read as 0.0.
//
// Nothing here keeps state: every function may run on any thread, and a
// node or rule that no thread changes may be read by many at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Node type codes.
enum : int32_t {
  FILTER_NODE_NONE = 0,
  FILTER_NODE_FLOAT = 1,
  FILTER_NODE_INTEGER = 2,
  FILTER_NODE_STRING = 3,
  FILTER_FUNC_RULE = 32,
  FILTER_FUNC_FIND = 33,
  FILTER_FUNC_LEFT = 34,
  FILTER_FUNC_MID = 35,
  FILTER_FUNC_RIGHT = 36,
  FILTER_VAR_PLAYERS_ACTIVE = 64,
  FILTER_VAR_PLAYERS_MAXIMUM = 65,
  FILTER_VAR_PLAYERS_BOTS = 66,
  FILTER_VAR_FREE_SLOTS = 67,
  FILTER_VAR_NAME = 68,
  FILTER_VAR_MAP = 69,
  FILTER_VAR_GAMETYPE = 70,
  FILTER_VAR_MODIFICATION = 71,
  FILTER_VAR_PING = 72,
  FILTER_VAR_PING_AVERAGE = 73,
  FILTER_VAR_RESPONSETIME = 74,
  FILTER_VAR_RESPONSETIME_AVERAGE = 75,
  FILTER_VAR_IS_DEMO = 76,
  FILTER_VAR_IS_DEDICATED = 77,
  FILTER_VAR_IS_ACTIVE = 78,
  FILTER_VAR_IS_PRIVATE = 79,
  FILTER_VAR_IS_PUNKBUSTER = 80,
  FILTER_VAR_VERSION = 81,
  FILTER_VAR_PROTOCOL = 82,
  FILTER_VAR_IP_ADDRESS = 83,
  FILTER_VAR_PORT_CONNECT = 84,
  FILTER_VAR_PORT_QUERY = 85,
  FILTER_VAR_REGION = 86,
  FILTER_VAR_REGION_ID = 87,
  FILTER_VAR_FREE_PUBLIC_SLOTS = 88,
};
constexpr int32_t FILTER_VAR_FIRST = FILTER_VAR_PLAYERS_ACTIVE;
constexpr int32_t FILTER_VAR_LAST = FILTER_VAR_FREE_PUBLIC_SLOTS;

// Operator codes (0: the line held none, and the rule never holds).
enum : int32_t {
  FILTER_OP_NONE = 0,
  FILTER_OP_EQUAL = 1,
  FILTER_OP_NOT_EQUAL = 2,
  FILTER_OP_LESS = 3,
  FILTER_OP_LESS_EQUAL = 4,
  FILTER_OP_GREATER = 5,
  FILTER_OP_GREATER_EQUAL = 6,
  FILTER_OP_STARTS_WITH = 7,
  FILTER_OP_CONTAINS = 8,
};

// Conjunction codes.
enum : int32_t {
  FILTER_CONJ_NONE = 0,
  FILTER_CONJ_IF = 1,
  FILTER_CONJ_AND_IF = 2,
  FILTER_CONJ_OR_IF = 3,
};

// A node's string buffer: 256 characters and the terminator.
constexpr int FILTER_STRING_SIZE = 257;
// The readers look at no more of a line than this many characters.
constexpr int FILTER_LINE_MAX = 1023;

// One literal, function call or variable.  A node owns its arguments:
// deleting it (filter_FreeNode) deletes them, recursively.
struct CFilterNode {
  int32_t type = FILTER_NODE_NONE;
  double floatValue = 0.0;
  int32_t intValue = 0;
  char stringValue[FILTER_STRING_SIZE] = {};
  std::vector<CFilterNode*> arguments;  // function nodes only

  CFilterNode() = default;
  ~CFilterNode();
  // Owned pointers: copy only through filter_CopyNode.
  CFilterNode(const CFilterNode&) = delete;
  CFilterNode& operator=(const CFilterNode&) = delete;
};

// One rule line.  The rule owns both operands.
struct CFilterRule {
  int32_t conjunction = FILTER_CONJ_NONE;
  int32_t op = FILTER_OP_EQUAL;
  CFilterNode* left = nullptr;
  CFilterNode* right = nullptr;

  CFilterRule() = default;
  ~CFilterRule();
  CFilterRule(const CFilterRule&) = delete;
  CFilterRule& operator=(const CFilterRule&) = delete;
};

// ---- records -------------------------------------------------------------------

// Null when memory runs out.
CFilterNode* filter_NewNode();
CFilterRule* filter_NewRule();
void filter_FreeNode(CFilterNode* node);
void filter_FreeRule(CFilterRule* rule);
// Frees the destination's arguments, copies code, numbers and string, and
// appends deep copies of the source's arguments.  Nothing for a null
// argument or when both are the same node.
void filter_CopyNode(CFilterNode* destination, const CFilterNode* source);
// A new rule with deep copies of the operands; null for a null rule or
// when memory runs out.
CFilterRule* filter_CopyRule(const CFilterRule* rule);

// ---- reading ---------------------------------------------------------------------

// Code of the token at the start of the text (0: none, or a null text).  The
// outs that are given are cleared first; the string out gets the text of a
// string token only, cut to stringCapacity - 1 characters.
int filter_ParseToken(const char* text, char* stringOut, int stringCapacity, double* floatOut, int* intOut);
// Characters of that token, leading blanks included.
int filter_TokenLength(const char* text);
// Characters of the operator at the start, leading blanks included; 0 when
// there is none.
int filter_OperatorLength(const char* text);
int filter_ParseOperator(const char* text);
int filter_IsFunctionCode(int code);
int filter_IsVariableCode(int code);
// Characters of the whole expression at the start (a quoted string with
// both quotes, or a token with its bracketed arguments); -1 for null.
int filter_ExpressionLength(const char* text);
// A new node tree, or null when the text starts with no expression; *used
// (may be null) gets the characters consumed.
CFilterNode* filter_ParseExpression(const char* text, int* used);
// A new rule, or null when the line is no rule.
CFilterRule* filter_ParseRule(const char* line);

// ---- writing ---------------------------------------------------------------------

// Each replaces *out and returns 1, or returns 0 and leaves *out alone for
// a code (or node) that has no text.
int filter_OperatorToText(int code, std::string* out);
int filter_ConjunctionToText(int code, std::string* out);
int filter_NodeToText(const CFilterNode* node, std::string* out);
// "conjunction left operator right", without a line end; 0 (nothing
// written) for a null rule or a conjunction without text.
int filter_RuleToText(const CFilterRule* rule, std::string* out);
// The editor's insertion text for a function or variable code.
int filter_TokenTemplate(int code, std::string* out);

// ---- number text -------------------------------------------------------------------

// A float as text: six decimals with the trailing zeros removed, and one
// "0" after a bare point (2.5 -> "2.5", 3 -> "3.0").  Independent of the
// locale.  An infinity is written as the largest finite float of its sign,
// not-a-number as "0.0".
std::string filter_FloatText(double value);
// The "%d" form.
std::string filter_IntegerText(int32_t value);
// Number recognition of token and value texts: 1 float, 2 integer, 3 text.
// An optional "-", then digits with exactly one "." is a decimal; an
// optional "-", then only digits is an integer, and so is a lone "-".
int filter_NumberKind(const char* text);
// The decimal read at single precision (out of range: the largest finite
// float of its sign; "." and "-." give 0.0) and widened.
double filter_ReadDecimal(const char* text);
// The integer text read with saturation at the 32-bit limits ("-" gives 0).
int32_t filter_ReadInteger(const char* text);
