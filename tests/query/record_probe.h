#pragma once
// Test-side helpers for the binary reply parsers: replies in heap blocks of
// exactly their size (so AddressSanitizer sees a read past the end), and
// read-outs of what a parser stored in a record.
#include <cstring>
#include <string>
#include <vector>

#include "core/intern.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/serverreply.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/recordview.h"

namespace probe {

// The first `length` bytes of `bytes` as a reply for `server` (null: a reply
// from a sender without a queried record).
inline CServerReply* Reply(const Bytes& bytes, size_t length, CServerRecord* server,
                           const char* sender = "127.0.0.1:2348") {
  return recordview::ExactReply(bytes, length, server, sender);
}

inline CServerReply* Reply(const Bytes& bytes, CServerRecord* server, const char* sender = "127.0.0.1:2348") {
  return Reply(bytes, bytes.size(), server, sender);
}

using recordview::Map;
using recordview::Name;
using recordview::Rule;
using recordview::RuleKeys;
using recordview::Text;

struct Player {
  int id;
  std::string name, teamName, extraText, extraText2;
  int frags, ping, top, bottom, packed, isBot, score, hours, minutes, seconds;
};

inline std::vector<Player> Players(CServerRecord* record) {
  std::vector<Player> out;
  srv_LockPlayers(record);
  for (CPlayerRecord* p : record->players)
    out.push_back({p->playerId, p->rawName.str(), p->teamName.str(), p->extraText.str(), p->extraText2.str(), p->frags,
                   static_cast<int>(p->ping), p->topColor, p->bottomColor, p->packedColor, p->isBot, p->score,
                   p->hours, p->minutes, p->seconds});
  srv_UnlockPlayers(record);
  return out;
}

inline std::vector<std::string> PlayerNames(CServerRecord* record) {
  std::vector<std::string> names;
  for (const Player& p : Players(record)) names.push_back(p.name);
  return names;
}

// Little-endian 2-byte characters of an 8-bit text, without a terminator.
inline ByteBuilder& Wide(ByteBuilder& b, const std::string& text) {
  for (unsigned char c : text) b.u8(c).u8(0);
  return b;
}

}  // namespace probe
