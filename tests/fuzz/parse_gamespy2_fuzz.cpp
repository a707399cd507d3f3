// Arbitrary bytes as a GameSpy 2/3 reply (and, through it, as an ASE reply
// or a Battlefront LAN answer): no crash, no hang, no read out of bounds.
#include <cstdint>
#include <cstdlib>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_gamespy2.h"
#include "query/serverreply.h"
#include "tests/fuzz/fuzz_reply.h"

namespace {

CServerRecord* g_internet = nullptr;
CServerRecord* g_lan = nullptr;

void InitOnce() {
  if (g_internet != nullptr) return;
  str_InternInit();
  srv_InitRegistries();
  // the registry list is a static object destroyed before the leak check at
  // exit, which would then find the registries unreachable
  atexit(srv_FreeRegistries);
  g_internet = srv_Create("fuzz", nullptr, "127.0.0.1:29900", nullptr, nullptr, nullptr, 0x1000059, 0,
                          GAME_BATTLEFIELD2);
  // a LAN record reaches the Battlefront layout for key/value headers too
  g_lan = srv_Create("fuzz lan", nullptr, "127.0.0.2:3658", nullptr, nullptr, nullptr, 0x1000051, 0,
                     GAME_STARWARSBATTLEFRONT);
  g_lan->lanFlag = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitOnce();
  fuzz::ForgetRulesNowAndThen();
  if (size > REPLY_DATA_SIZE) size = REPLY_DATA_SIZE;
  CServerReply* reply = fuzz::ExactReply(data, static_cast<int>(size), "127.0.0.1:29900");
  reply->server = (size & 1) ? g_lan : g_internet;
  reply->server->answerCount = static_cast<int32_t>(size & 2);
  query_ParseGameSpy2Reply(reply);
  return 0;
}
