// Arbitrary bytes as an ASE reply: no crash, no hang, no read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_ase.h"
#include "query/serverreply.h"

namespace {

CServerRecord* g_record = nullptr;

void InitOnce() {
  if (g_record != nullptr) return;
  str_InternInit();
  srv_InitRegistries();
  // the registry list is a static object destroyed before the leak check at
  // exit, which would then find the registries unreachable
  atexit(srv_FreeRegistries);
  g_record = srv_Create("fuzz", nullptr, "127.0.0.1:64087", nullptr, nullptr, nullptr, 0x100004A, 0, GAME_FARCRY);
}

// Random keys would grow the interned key table without end: start it again
// now and then, with the rules that refer to it.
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
  if (size > REPLY_DATA_SIZE) size = REPLY_DATA_SIZE;
  CServerReply* reply = new CServerReply(static_cast<int>(size));
  if (size > 0) memcpy(reply->data, data, size);
  reply->length = static_cast<int32_t>(size);
  reply->senderText = "127.0.0.1:64087";
  reply->server = g_record;
  query_ParseAseReply(reply);
  return 0;
}
