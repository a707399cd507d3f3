// Arbitrary bytes as a Freedom Force answer: no crash, no hang, no read out of bounds.
// Every seventh input comes from an unknown LAN sender, so the record
// binding (and its cap on new records) is exercised as well.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_freedomforce.h"
#include "query/serverreply.h"

namespace {

CServerRecord* g_record = nullptr;

void InitOnce() {
  if (g_record != nullptr) return;
  str_InternInit();
  srv_InitRegistries();
  // the registries live for the whole run; freed at exit so the leak check stays quiet
  atexit(srv_FreeRegistries);
  g_record = srv_Create("fuzz", nullptr, "127.0.0.1:5050", nullptr, nullptr, nullptr, 0x1000032, 0, GAME_FREEDOMFORCE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitOnce();
  if (size > REPLY_DATA_SIZE) size = REPLY_DATA_SIZE;
  CServerReply* reply = new CServerReply(static_cast<int>(size > 0 ? size : 1));
  if (size > 0) memcpy(reply->data, data, size);
  reply->length = static_cast<int32_t>(size);
  if (size % 7 == 0) {
    reply->senderText = "10.0.0." + std::to_string(size % 200) + ":5050";
    reply->lanSource = 1;
  } else {
    reply->senderText = "127.0.0.1:5050";
    reply->server = g_record;
  }
  query_ParseFreedomForceReply(reply);
  return 0;
}
