#pragma once
// Fuzz drivers for the reply parsers that take a single queried record.
// RunParser: the first input byte says how the reply arrives (for the
// queried record, with or without an earlier answer in the query, or from
// LAN discovery); the rest is the reply.
// RunWholeReply: the whole input is the reply; every seventh input comes
// from an unknown LAN sender, so the record binding (and its cap on new
// records) is exercised as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace fuzz {

inline CServerRecord* QueriedRecord(int gameType, int port, DWORD treeItem = 0) {
  static CServerRecord* record = nullptr;
  if (record != nullptr) return record;
  str_InternInit();
  srv_InitRegistries();
  // the registries live for the whole run; freed at exit so the leak check stays quiet
  atexit(srv_FreeRegistries);
  const std::string key = "127.0.0.1:" + std::to_string(port);
  record = srv_Create("fuzz", nullptr, key.c_str(), nullptr, nullptr, nullptr, treeItem, 0, gameType);
  return record;
}

// Random keys would grow the interned key table without end: start it again
// now and then, with every rule that refers to it.
inline void ForgetRulesNowAndThen() {
  static unsigned runs = 0;
  if (++runs % 4096 != 0) return;
  for (CServerRecord* record : g_serverRecords.Snapshot()) {
    srv_LockRules(record);
    record->rules.clear();
    srv_UnlockRules(record);
    record->teamList = -1;  // Half-Life's team list is one of the rules
  }
  str_InternFree();
  str_InternInit();
}

// A reply of exactly length bytes (so a read past it is caught) from the
// sender.
inline CServerReply* ExactReply(const uint8_t* data, int length, const std::string& sender) {
  CServerReply* reply = new CServerReply(length > 0 ? length : 1);
  if (length > 0) memcpy(reply->data, data, static_cast<size_t>(length));
  reply->length = length;
  reply->senderText = sender;
  return reply;
}

inline int RunParser(const uint8_t* data, size_t size, int (*parser)(CServerReply*), int gameType, int port) {
  CServerRecord* record = QueriedRecord(gameType, port);
  ForgetRulesNowAndThen();
  if (size < 1 || size > REPLY_DATA_SIZE) return 0;
  const uint8_t mode = data[0];
  CServerReply* reply = ExactReply(data + 1, static_cast<int>(size - 1),
                                   "10.0.2." + std::to_string(mode % 8) + ":" + std::to_string(port));
  if (mode & 0x80) {
    reply->lanSource = 1;
  } else {
    reply->server = record;
    record->answerCount = (mode & 2) ? 1 : 0;
    record->currentPlayers = (mode & 4) ? 0 : 16;
    // the query worker starts each query's player counter at 0
    if (mode & 8) record->replyCount = 0;
  }
  parser(reply);
  return 0;
}

// The record is filed under the game's own tree node (kind 0x1).
inline int RunWholeReply(const uint8_t* data, size_t size, int (*parser)(CServerReply*), int gameType, int port) {
  CServerRecord* record = QueriedRecord(gameType, port, 0x1000000u | static_cast<DWORD>(gameType));
  ForgetRulesNowAndThen();
  if (size > REPLY_DATA_SIZE) size = REPLY_DATA_SIZE;
  const bool lan = size % 7 == 0;
  CServerReply* reply = ExactReply(data, static_cast<int>(size),
                                   (lan ? "10.0.0." + std::to_string(size % 200) : std::string("127.0.0.1")) + ":" +
                                       std::to_string(port));
  if (lan) reply->lanSource = 1;
  else reply->server = record;
  parser(reply);
  return 0;
}

}  // namespace fuzz
