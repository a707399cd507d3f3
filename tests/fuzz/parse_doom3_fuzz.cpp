// Arbitrary bytes into the Doom 3 engine parser (see fuzz_reply.h for the input layout).
#include "core/game.h"
#include "query/parse_doom3.h"
#include "tests/fuzz/fuzz_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunParser(data, size, query_ParseDoom3Reply, GAME_DOOM3, 27666);
}
