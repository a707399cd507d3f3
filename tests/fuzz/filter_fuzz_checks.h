#pragma once
// The properties the filter-rule fuzz targets check, shared with the unit
// test that replays their seeds.  Each check returns "" when the input holds
// and otherwise says what failed.
//
// - Reader: at every offset of the text, the token, operator and expression
//   lengths and the characters an expression consumes stay within what
//   remains of the (1,023-character) line, and every node read has a code
//   of the language.
// - Round trip: a rule read from the text, written, read and written again
//   gives the same line; a rule built directly from the bytes in canonical
//   form reads back equal to itself.  Only the language's own exceptions
//   stay out: a string holding a double quote (or cut to number text), and
//   a line longer than the reader takes.
// - Evaluation: a rule read from the first line of the input, against a
//   server whose fields the other lines give, evaluates without fault, and
//   agrees with its written form (unless a float literal does not survive
//   the six-decimal number text, another limit of the language).
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/intern.h"
#include "core/neighbours/display.h"
#include "core/records.h"
#include "filters/filtereval.h"
#include "filters/filterrule.h"
#include "query/querylimits.h"

namespace filterfuzz {

// Inputs beyond this add nothing: the reader looks at 1,023 characters.
constexpr size_t kMaxInput = 4096;

// The input as a NUL-terminated text in a heap block of exactly its size,
// so that AddressSanitizer sees any read past the terminator.
inline std::unique_ptr<char[]> ExactText(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text(new char[size + 1]);
  if (size > 0) memcpy(text.get(), data, size);
  text[size] = '\0';
  return text;
}

inline bool IsLanguageCode(int code) {
  return (code >= FILTER_NODE_FLOAT && code <= FILTER_NODE_STRING) || filter_IsFunctionCode(code) ||
         filter_IsVariableCode(code);
}

inline std::string CheckTree(const CFilterNode* node) {
  if (!IsLanguageCode(node->type)) return "a node of code " + std::to_string(node->type);
  if (strnlen(node->stringValue, FILTER_STRING_SIZE) >= static_cast<size_t>(FILTER_STRING_SIZE))
    return "an unterminated string";
  if (!node->arguments.empty() && !filter_IsFunctionCode(node->type)) return "arguments on a non-function";
  for (const CFilterNode* argument : node->arguments) {
    if (!argument) return "a null argument";
    std::string failure = CheckTree(argument);
    if (!failure.empty()) return failure;
  }
  return "";
}

inline bool Within(int length, size_t remaining) { return length >= 0 && static_cast<size_t>(length) <= remaining; }

inline std::string CheckReader(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return "";
  std::unique_ptr<char[]> text = ExactText(data, size);
  const size_t length = strlen(text.get());
  for (size_t offset = 0; offset <= length; ++offset) {
    const char* at = text.get() + offset;
    const size_t remaining = std::min(length - offset, static_cast<size_t>(FILTER_LINE_MAX));
    const std::string where = " at offset " + std::to_string(offset);
    char token[FILTER_STRING_SIZE];
    const int code = filter_ParseToken(at, token, sizeof(token), nullptr, nullptr);
    if (code != 0 && !IsLanguageCode(code)) return "token code " + std::to_string(code) + where;
    if (!Within(filter_TokenLength(at), remaining)) return "token length" + where;
    if (!Within(filter_OperatorLength(at), remaining)) return "operator length" + where;
    if ((filter_OperatorLength(at) == 0) != (filter_ParseOperator(at) == 0)) return "operator and length" + where;
    if (!Within(filter_ExpressionLength(at), remaining)) return "expression length" + where;
    int used = -1;
    CFilterNode* node = filter_ParseExpression(at, &used);
    std::string failure = !Within(used, remaining) ? "used" + where : "";
    if (failure.empty() && node && used > filter_ExpressionLength(at)) failure = "used beyond the expression" + where;
    if (failure.empty() && node) failure = CheckTree(node);
    filter_FreeNode(node);
    if (!failure.empty()) return failure;
    CFilterRule* rule = filter_ParseRule(at);
    if (rule) failure = CheckTree(rule->left) + CheckTree(rule->right);
    filter_FreeRule(rule);
    if (!failure.empty()) return failure + where;
  }
  return "";
}

// ---- round trip ------------------------------------------------------------------------

inline bool NodesEqual(const CFilterNode* a, const CFilterNode* b) {
  if (!a || !b) return a == b;
  if (a->type != b->type || a->arguments.size() != b->arguments.size()) return false;
  if (a->type == FILTER_NODE_FLOAT && a->floatValue != b->floatValue) return false;
  if (a->type == FILTER_NODE_INTEGER && a->intValue != b->intValue) return false;
  if (a->type == FILTER_NODE_STRING && strcmp(a->stringValue, b->stringValue) != 0) return false;
  for (size_t i = 0; i < a->arguments.size(); ++i)
    if (!NodesEqual(a->arguments[i], b->arguments[i])) return false;
  return true;
}

inline bool RulesEqual(const CFilterRule* a, const CFilterRule* b) {
  return a->conjunction == b->conjunction && a->op == b->op && NodesEqual(a->left, b->left) &&
         NodesEqual(a->right, b->right);
}

// A string holding a double quote cannot be written so that it reads back,
// nor can one whose text reads as a number (a token longer than 256
// characters typed as text and then cut to digits): any quoted number text
// reads as that number.
inline bool HoldsQuotedString(const CFilterNode* node) {
  if (!node) return false;
  if (node->type == FILTER_NODE_STRING &&
      (strchr(node->stringValue, '"') || filter_NumberKind(node->stringValue) != FILTER_NODE_STRING))
    return true;
  for (const CFilterNode* argument : node->arguments)
    if (HoldsQuotedString(argument)) return true;
  return false;
}

inline std::string Written(const CFilterRule* rule) {
  std::string line;
  filter_RuleToText(rule, &line);
  return line;
}

// The written line of a rule that the language can write back, or "" for
// one of its exceptions.
inline std::string WritableLine(const CFilterRule* rule) {
  if (HoldsQuotedString(rule->left) || HoldsQuotedString(rule->right)) return "";
  std::string line = Written(rule);
  return line.size() <= static_cast<size_t>(FILTER_LINE_MAX) ? line : "";
}

inline std::string CheckTextRoundTrip(const char* text) {
  CFilterRule* rule = filter_ParseRule(text);
  if (!rule) return "";
  const std::string first = WritableLine(rule);
  filter_FreeRule(rule);
  if (first.empty()) return "";
  CFilterRule* again = filter_ParseRule(first.c_str());
  if (!again) return "the written line '" + first + "' is no rule";
  const std::string second = Written(again);
  filter_FreeRule(again);
  if (second != first) return "'" + first + "' writes back as '" + second + "'";
  return "";
}

// Bytes in order, zeros once they run out.
class ByteSource {
 public:
  ByteSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    return value;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// A float in the form the number text keeps: one pass through the text is
// the fixed point.
inline double CanonicalFloat(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof(value));
  if (value != value) value = static_cast<float>(static_cast<int32_t>(bits)) / 1024.0f;
  return filter_ReadDecimal(filter_FloatText(value).c_str());
}

inline CFilterNode* BuildNode(ByteSource& bytes, int depth) {
  CFilterNode* node = filter_NewNode();
  const int kind = bytes.Byte() % 5;
  if (kind == 0) {
    node->type = FILTER_NODE_FLOAT;
    node->floatValue = CanonicalFloat(bytes.Word());
  } else if (kind == 1 || (kind == 4 && depth >= 4)) {
    node->type = FILTER_NODE_INTEGER;
    node->intValue = static_cast<int32_t>(bytes.Word());
  } else if (kind == 2) {
    node->type = FILTER_NODE_STRING;
    const size_t length = bytes.Byte();
    std::string text;
    for (size_t i = 0; i < length && i < FILTER_STRING_SIZE - 1; ++i) {
      const char c = static_cast<char>(bytes.Byte());
      text += (c == '"' || c == '\0') ? 'x' : c;
    }
    // A string that reads as a number is read back as that number.
    if (filter_NumberKind(text.c_str()) != FILTER_NODE_STRING) text.insert(0, "s");
    text.resize(std::min(text.size(), static_cast<size_t>(FILTER_STRING_SIZE - 1)));
    memcpy(node->stringValue, text.c_str(), text.size() + 1);
  } else if (kind == 3) {
    node->type = FILTER_VAR_FIRST + bytes.Byte() % (FILTER_VAR_LAST - FILTER_VAR_FIRST + 1);
  } else {
    node->type = FILTER_FUNC_RULE + bytes.Byte() % 5;
    const int limit = node->type == FILTER_FUNC_RULE ? 1 : (node->type == FILTER_FUNC_LEFT || node->type == FILTER_FUNC_RIGHT) ? 2 : 3;
    const int count = bytes.Byte() % (limit + 1);
    for (int i = 0; i < count; ++i) node->arguments.push_back(BuildNode(bytes, depth + 1));
  }
  return node;
}

inline std::string CheckBuiltRoundTrip(const uint8_t* data, size_t size) {
  ByteSource bytes(data, size);
  CFilterRule* rule = filter_NewRule();
  rule->conjunction = FILTER_CONJ_IF + bytes.Byte() % 3;
  rule->op = bytes.Byte() % 9;
  rule->left = BuildNode(bytes, 0);
  rule->right = BuildNode(bytes, 0);
  const std::string line = WritableLine(rule);
  std::string failure;
  if (!line.empty()) {
    CFilterRule* again = filter_ParseRule(line.c_str());
    if (!again || !RulesEqual(rule, again)) failure = "the built rule '" + line + "' reads back otherwise";
    filter_FreeRule(again);
  }
  filter_FreeRule(rule);
  return failure;
}

inline std::string CheckRoundTrip(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return "";
  std::unique_ptr<char[]> text = ExactText(data, size);
  std::string failure = CheckTextRoundTrip(text.get());
  if (failure.empty()) failure = CheckBuiltRoundTrip(data, size);
  return failure;
}

// ---- evaluation ------------------------------------------------------------------------------

// One record reused for every input: records live until the program ends.
inline CServerRecord* FuzzServer() {
  static CServerRecord* server = [] {
    str_InternInit();
    return srv_Create("fuzz", nullptr, "127.0.0.1:27960", nullptr, nullptr, nullptr, 0, 0, 21);
  }();
  return server;
}

inline int32_t FieldNumber(const std::string& text) {
  int32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// "key=value" lines: text fields, numbers and "rule:KEY=value".
inline void ApplyField(CServerRecord* s, const std::string& key, const std::string& value) {
  struct TextField {
    const char* key;
    SrvTextField field;
  };
  static const TextField kTexts[] = {
      {"name", SRV_TEXT_NAME},       {"map", SRV_TEXT_MAP},           {"gametype", SRV_TEXT_GAMETYPE},
      {"mod", SRV_TEXT_MODIFICATION}, {"version", SRV_TEXT_VERSION},  {"protocol", SRV_TEXT_PROTOCOL},
      {"joinport", SRV_TEXT_JOINPORT},
  };
  struct NumberField {
    const char* key;
    std::atomic<int32_t> CServerRecord::*member;
  };
  static const NumberField kNumbers[] = {
      {"players", &CServerRecord::currentPlayers}, {"max", &CServerRecord::maxPlayers},
      {"reserved", &CServerRecord::reservedSlots}, {"bots", &CServerRecord::bots},
      {"ping", &CServerRecord::ping},              {"avgping", &CServerRecord::averagePing},
      {"response", &CServerRecord::responseTime},  {"avgresponse", &CServerRecord::averageResponseTime},
      {"demo", &CServerRecord::demo},              {"dedicated", &CServerRecord::dedicated},
      {"answers", &CServerRecord::answerCount},    {"password", &CServerRecord::passwordFlag},
      {"pb", &CServerRecord::punkBuster},          {"region", &CServerRecord::regionId},
  };
  if (key.rfind("rule:", 0) == 0) {
    srv_SetRule(s, key.c_str() + 5, value.c_str(), 1);
    return;
  }
  for (const TextField& t : kTexts)
    if (key == t.key) srv_SetText(s, t.field, value.c_str());
  for (const NumberField& n : kNumbers)
    if (key == n.key) (s->*n.member).store(FieldNumber(value));
  if (key == "port") s->queryPort = static_cast<uint32_t>(FieldNumber(value));
  if (key == "countbots") g_includeBotsInPlayerCount = FieldNumber(value);
  if (key == "pingservers") g_queryLimits.pingServers = FieldNumber(value);
}

inline void ResetServer(CServerRecord* s) {
  for (int field = SRV_TEXT_NAME; field <= SRV_TEXT_VERSION; ++field)
    srv_SetText(s, static_cast<SrvTextField>(field), "");
  for (std::atomic<int32_t>* n : {&s->currentPlayers, &s->maxPlayers, &s->reservedSlots, &s->bots, &s->demo,
                                  &s->dedicated, &s->answerCount, &s->passwordFlag, &s->punkBuster, &s->regionId})
    n->store(0);
  for (std::atomic<int32_t>* n : {&s->ping, &s->averagePing, &s->responseTime, &s->averageResponseTime})
    n->store(-1);
  s->queryPort = 27960;
  g_includeBotsInPlayerCount = 0;
  g_queryLimits.pingServers = 0;
}

inline void FillServer(CServerRecord* s, const std::string& lines) {
  ResetServer(s);
  srv_BeginRules(s, 1);
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    const size_t equals = line.find('=');
    if (equals != std::string::npos) ApplyField(s, line.substr(0, equals), line.substr(equals + 1));
    start = end + 1;
  }
  // Rules of an earlier input that this one did not send go.
  srv_EndRules(s, 1);
}

// Float literals whose six-decimal text reads back as another value make a
// rule and its written form differ by design.
inline bool FloatsSurviveText(const CFilterNode* node) {
  if (!node) return true;
  if (node->type == FILTER_NODE_FLOAT &&
      filter_ReadDecimal(filter_FloatText(node->floatValue).c_str()) != node->floatValue)
    return false;
  for (const CFilterNode* argument : node->arguments)
    if (!FloatsSurviveText(argument)) return false;
  return true;
}

inline std::string CheckEvaluation(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return "";
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t lineEnd = std::min(input.find('\n'), input.size());
  CServerRecord* server = FuzzServer();
  FillServer(server, lineEnd < input.size() ? input.substr(lineEnd + 1) : std::string());
  std::unique_ptr<char[]> line = ExactText(data, lineEnd);
  CFilterRule* rule = filter_ParseRule(line.get());
  if (!rule) return "";
  const int holds = filter_EvaluateRule(rule, server);
  for (const CFilterNode* operand : {rule->left, rule->right}) filter_FreeNode(filter_EvaluateNode(operand, server));
  std::vector<std::string> set;
  filter_BuildVariableSet({rule}, &set);
  filter_RulesNeedPing({rule});
  std::string failure;
  const std::string written = WritableLine(rule);
  if (!written.empty() && FloatsSurviveText(rule->left) && FloatsSurviveText(rule->right)) {
    CFilterRule* again = filter_ParseRule(written.c_str());
    if (!again)
      failure = "the written line '" + written + "' is no rule";
    else if (filter_EvaluateRule(again, server) != holds)
      failure = "'" + std::string(line.get()) + "' and its written form '" + written + "' disagree";
    filter_FreeRule(again);
  }
  filter_FreeRule(rule);
  return failure;
}

}  // namespace filterfuzz

// The libFuzzer entry of one check: a failure is reported and aborts.
#define FILTER_FUZZ_TARGET(check)                                       \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    const std::string failure = filterfuzz::check(data, size);          \
    if (!failure.empty()) {                                             \
      fprintf(stderr, "%s\n", failure.c_str());                         \
      abort();                                                          \
    }                                                                   \
    return 0;                                                           \
  }
