// Arbitrary bytes into the Quake 2/3 text-protocol parser.  The first byte
// says how the reply arrives: bit 7 from LAN discovery, else for a queried
// record whose starting game type is one of the games the table sends to
// this parser (the low bits pick it; the parser may re-type it); bits 5 and 6
// set an earlier answer and a player count.  The rest is the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "query/serverreply.h"
#include "tests/fuzz/fuzz_reply.h"

namespace {

// Every game the table gives to this parser, as the table says today.
const std::vector<int>& QuakeTypes() {
  static const std::vector<int> types = [] {
    std::vector<int> found;
    for (int type = 1; type <= 126; ++type)
      if (game_GetReplyFamily(static_cast<DWORD>(type), 0) == GAME_REPLY_QUAKE) found.push_back(type);
    if (found.empty()) found.push_back(GAME_QUAKE3);
    return found;
  }();
  return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CServerRecord* record = fuzz::QueriedRecord(GAME_QUAKE3, 27960);
  fuzz::ForgetRulesNowAndThen();
  if (size < 1 || size > REPLY_DATA_SIZE) return 0;
  const uint8_t mode = data[0];
  const std::vector<int>& types = QuakeTypes();
  CServerReply* reply = fuzz::ExactReply(data + 1, static_cast<int>(size - 1),
                                         "10.0.3." + std::to_string(mode % 8) + ":27960");
  if (mode & 0x80) {
    reply->lanSource = 1;
  } else {
    record->gameType = types[(mode & 0x1F) % types.size()];
    record->answerCount = (mode & 0x20) ? 1 : 0;
    record->currentPlayers = (mode & 0x40) ? 0 : 16;
    reply->server = record;
  }
  query_ParseQuake3Reply(reply);
  return 0;
}
