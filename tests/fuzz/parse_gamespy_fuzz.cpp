// Arbitrary bytes into the backslash-protocol parser.  The first byte picks
// how the reply arrives (for which record type, or from LAN discovery); the
// rest is the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_gamespy.h"
#include "query/serverreply.h"
#include "tests/fuzz/fuzz_reply.h"

namespace {

const int kTypes[] = {GAME_UNREAL, GAME_UNREALTOURNAMENT, GAME_BATTLEFIELD1942, GAME_ALIENSVERSUSPREDATOR2,
                      GAME_UNREALTOURNAMENT2004, GAME_ARMYOPERATIONS, GAME_KINGPIN};
constexpr int kTypeCount = sizeof kTypes / sizeof kTypes[0];
CServerRecord* g_records[kTypeCount];

void InitOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  str_InternInit();
  srv_InitRegistries();
  // the registry list is a static object destroyed before the leak check
  // at exit, which would then find the registries unreachable
  atexit(srv_FreeRegistries);
  for (int i = 0; i < kTypeCount; ++i)
    g_records[i] = srv_Create("fuzz", nullptr, "127.0.0.1:7777", nullptr, nullptr, nullptr, 0, 0, kTypes[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitOnce();
  fuzz::ForgetRulesNowAndThen();
  if (size < 1 || size > REPLY_DATA_SIZE) return 0;
  const uint8_t mode = data[0];
  CServerReply* reply =
      fuzz::ExactReply(data + 1, static_cast<int>(size - 1), "10.0.0." + std::to_string(mode % 8) + ":7777");
  if (mode & 0x80) {
    reply->lanSource = 1;
  } else {
    CServerRecord* record = g_records[mode % kTypeCount];
    record->gameType = kTypes[mode % kTypeCount];
    record->answerCount = 0;
    reply->server = record;
  }
  query_ParseGameSpyReply(reply);
  return 0;
}
