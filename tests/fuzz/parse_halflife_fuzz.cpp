// Arbitrary bytes into the Half-Life and Source parsers.  The first byte
// picks the parser and how the reply arrives (for a queried record or from
// LAN discovery); the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_halflife.h"
#include "query/serverreply.h"
#include "tests/fuzz/fuzz_reply.h"

namespace {

CServerRecord* g_halfLife = nullptr;
CServerRecord* g_source = nullptr;

void InitOnce() {
  if (g_halfLife != nullptr) return;
  str_InternInit();
  srv_InitRegistries();
  // the registry list is a static object destroyed before the leak check
  // at exit, which would then find the registries unreachable
  atexit(srv_FreeRegistries);
  g_halfLife = srv_Create("fuzz", nullptr, "127.0.0.1:27015", nullptr, nullptr, nullptr, 0, 0, GAME_HALFLIFE);
  g_source = srv_Create("fuzz", nullptr, "127.0.0.1:27016", nullptr, nullptr, nullptr, 0, 0, GAME_HALFLIFE2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitOnce();
  fuzz::ForgetRulesNowAndThen();
  if (size < 1 || size > REPLY_DATA_SIZE) return 0;
  const uint8_t mode = data[0];
  const bool source = (mode & 1) != 0;
  CServerReply* reply =
      fuzz::ExactReply(data + 1, static_cast<int>(size - 1), "10.0.1." + std::to_string(mode % 8) + ":27015");
  if (mode & 0x80) {
    reply->lanSource = 1;
  } else {
    reply->server = source ? g_source : g_halfLife;
    reply->server->answerCount = (mode & 2) ? 1 : 0;
  }
  if (source)
    query_ParseSourceReply(reply);
  else
    query_ParseHalfLifeReply(reply);
  return 0;
}
