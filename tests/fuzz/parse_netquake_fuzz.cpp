// Arbitrary bytes into the NetQuake parser (see fuzz_reply.h for the input layout).
#include "core/game.h"
#include "query/parse_netquake.h"
#include "tests/fuzz/fuzz_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunParser(data, size, query_ParseNetQuakeReply, GAME_QUAKE, 26000);
}
