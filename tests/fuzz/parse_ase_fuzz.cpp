// Arbitrary bytes as an ASE reply: no crash, no hang, no read out of bounds
// (see fuzz_reply.h for the input layout).
#include "core/game.h"
#include "query/parse_ase.h"
#include "tests/fuzz/fuzz_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunWholeReply(data, size, query_ParseAseReply, GAME_FARCRY, 64087);
}
