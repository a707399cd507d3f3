#pragma once
// Test-side helpers for the reply parsers: a reply in a heap block of exactly
// its size (so AddressSanitizer sees a read past the end), and read-outs of
// what a parser stored in a record.
#include <cstring>
#include <string>
#include <vector>

#include "core/intern.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/serverreply.h"
#include "tests/support/bytebuilder.h"

namespace recordview {

// The first `length` bytes of `bytes` as a reply for `server` (null: a reply
// from a sender without a queried record).
inline CServerReply* ExactReply(const Bytes& bytes, size_t length, CServerRecord* server, const std::string& sender) {
  CServerReply* reply = new CServerReply(static_cast<int>(length > 0 ? length : 1));
  if (length > 0) memcpy(reply->data, bytes.data(), length);
  reply->length = static_cast<int32_t>(length);
  reply->server = server;
  reply->senderText = sender;
  reply->receiveTime = 1000;
  return reply;
}

inline std::string Text(CServerRecord* record, SrvTextField field) {
  std::string out;
  srv_GetText(record, field, &out);
  return out;
}
inline std::string Name(CServerRecord* record) { return Text(record, SRV_TEXT_NAME); }
inline std::string Map(CServerRecord* record) { return Text(record, SRV_TEXT_MAP); }
inline std::string TeamName(CServerRecord* record, int slot) {
  std::string out;
  srv_GetTeamName(record, slot, &out);
  return out;
}

// The value of a rule, "(none)" when the record has none.
inline std::string Rule(CServerRecord* record, const char* key) {
  srv_LockRules(record);
  std::string found = "(none)";
  for (const CRuleRecord& rule : record->rules) {
    std::string k;
    str_InternGetText(rule.keyIndex, &k);
    if (str_Equal(k.c_str(), key, 0)) found = rule.value.str();
  }
  srv_UnlockRules(record);
  return found;
}

// The keys of the record's rules, in its order.
inline std::vector<std::string> RuleKeys(CServerRecord* record) {
  std::vector<std::string> keys;
  srv_LockRules(record);
  for (const CRuleRecord& rule : record->rules) {
    std::string k;
    str_InternGetText(rule.keyIndex, &k);
    keys.push_back(k);
  }
  srv_UnlockRules(record);
  return keys;
}

}  // namespace recordview
