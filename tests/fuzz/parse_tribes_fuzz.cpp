// Arbitrary bytes into the Tribes parser.  The first byte says how the
// reply arrives (for a queried record, with or without an earlier answer in
// the query, or from LAN discovery); the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_tribes.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

CServerRecord* g_record = nullptr;

void InitOnce() {
  if (g_record != nullptr) return;
  str_InternInit();
  srv_InitRegistries();
  // the registry list is a static object destroyed before the leak check
  // at exit, which would then find the registries unreachable
  atexit(srv_FreeRegistries);
  g_record = srv_Create("fuzz", nullptr, "127.0.0.1:28001", nullptr, nullptr, nullptr, 0, 0, GAME_TRIBES);
}

// Random keys would grow the interned key table without end: start it again
// now and then, with every rule that refers to it.
void ForgetRulesNowAndThen() {
  static unsigned runs = 0;
  if (++runs % 4096 != 0) return;
  for (CServerRecord* record : g_serverRecords.Snapshot()) {
    srv_LockRules(record);
    for (CRuleRecord* rule : record->rules) delete rule;
    record->rules.clear();
    srv_UnlockRules(record);
  }
  str_InternFree();
  str_InternInit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitOnce();
  ForgetRulesNowAndThen();
  if (size < 1 || size > REPLY_DATA_SIZE) return 0;
  const uint8_t mode = data[0];
  const int length = static_cast<int>(size - 1);
  // exactly the reply's size, so a read past it is caught
  CServerReply* reply = new CServerReply(length > 0 ? length : 1);
  if (length > 0) memcpy(reply->data, data + 1, static_cast<size_t>(length));
  reply->length = length;
  reply->senderText = "10.0.2." + std::to_string(mode % 8) + ":28001";
  if (mode & 0x80) {
    reply->lanSource = 1;
  } else {
    reply->server = g_record;
    g_record->answerCount = (mode & 2) ? 1 : 0;
    g_record->currentPlayers = (mode & 4) ? 0 : 16;
    // the query worker starts each query's player counter at 0
    if (mode & 8) g_record->replyCount = 0;
  }
  query_ParseTribesReply(reply);
  return 0;
}
