// Arbitrary bytes into the Unreal Engine 2 parser (see fuzz_reply.h for the input layout).
#include "core/game.h"
#include "query/parse_unreal2.h"
#include "tests/fuzz/fuzz_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunParser(data, size, query_ParseUnreal2Reply, GAME_UNREALTOURNAMENT2004, 7778);
}
