// Arbitrary bytes into the Tribes parser (see fuzz_reply.h for the input layout).
#include "core/game.h"
#include "query/parse_tribes.h"
#include "tests/fuzz/fuzz_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunParser(data, size, query_ParseTribesReply, GAME_TRIBES, 28001);
}
