// The replies that only LAN discovery receives: Descent 3's game info, the
// bracketed chunk lists ("[NAME:...][LEVL:...]") and the fixed "SERV"
// record.  A datagram shorter than its layout is dropped: no field past the
// received length is taken as anything.
#include <climits>
#include <cstring>
#include <string>

#include "core/game.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/lanlistener.h"
#include "query/replycommon.h"
#include "query/serverreply.h"
#include "query/stopflags.h"

namespace {

constexpr int kServMinLength = 195;  // the layout reaches byte 194
constexpr int kChunkStart = 2;       // after 00 02

// True means the caller must return at once and leave the reply alone: in the shutdown case it has
// already been handed to query_DropReply here.
bool LanIgnored(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return true;
  if (g_lanShutdown.load()) {
    query_DropReply(reply);
    return true;
  }
  return false;
}

// Takes the name by value because it is edited in place. The cut to SRV_NAME_MAX comes first, so
// the repeat limiting works on text of bounded length, and the coloured name is refreshed only
// after the new name is stored.
void StoreServerName(CServerRecord* record, std::string name) {
  if (name.size() > SRV_NAME_MAX) name.resize(SRV_NAME_MAX);
  str_LimitRepeats(name, 3);
  srv_SetName(record, name.c_str());
  srv_RefreshColoredName(record);
}

// atoi's reading of a value, clamped instead of overflowing.
int Decimal(const std::string& text, size_t from = 0) {
  size_t i = from;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // At most one sign is consumed, so "+-5" reads as 0, as does a text without digits or a start at
  // its end.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Pinning the value one above INT_MAX keeps the next multiplication far inside long long
    // however many digits follow. The extra one lets "-2147483648" come out as exactly INT_MIN,
    // while the same digits without a sign clamp to INT_MAX.
    if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool KeyIs(const std::string& key, const char* name) { return str_Equal(key.c_str(), name, 0) == 1; }

bool KeyBegins(const std::string& key, const char* prefix) {
  const size_t n = strlen(prefix);
  return key.size() >= n && str_Equal(key.substr(0, n).c_str(), prefix, 0) == 1;
}

const char* YesNo(int flag) { return flag != 0 ? "Yes" : "No"; }

// ---- chunk lists --------------------------------------------------------------------------------

// The part of a level path after its last backslash; a backslash in front
// does not count.
std::string LevelName(const std::string& value) {
  // "maps\dm1" gives "dm1" and "\dm1" stays whole; a text ending in a later backslash gives an
  // empty name.
  const size_t mark = value.rfind('\\');
  if (mark == std::string::npos || mark == 0) return value;
  return value.substr(mark + 1);
}

// Chunks take effect in the order they arrive, so a repeated key overwrites the earlier value. A
// key that matches no branch changes nothing.
void ApplyChunk(CServerRecord* record, const std::string& key, const std::string& value) {
  if (KeyIs(key, "NAME")) {
    StoreServerName(record, value);
  } else if (KeyIs(key, "LEVL")) {
    srv_SetMap(record, LevelName(value).c_str());
  } else if (KeyBegins(key, "PLRS")) {
    record->currentPlayers = Decimal(value);
    // No chunk read here carries a player limit, so a fixed one is set together with the count.
    record->maxPlayers = 32;
  } else if (KeyBegins(key, "PLRN")) {
    // The digits after the four letters number the player: "PLRN3" names player 3, and a bare
    // "PLRN" counts as 0.
    srv_UpdatePlayer(record, value.c_str(), 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, Decimal(key, 4), nullptr, 0, 0,
                     0, 0, 1);
  } else if (KeyBegins(key, "PLRF")) {
    // Uses the same numbering as the name chunk, so "PLRF3" carries the frags of the player named
    // by "PLRN3".
    srv_SetPlayerField(record, PLAYER_FIELD_FRAGS, Decimal(value), 0.0f, nullptr, Decimal(key, 4), 1);
  }
}

// A small state machine that collects one key and one value at a time and hands each pair over
// only at its closing bracket. Bytes between chunks are skipped, and a chunk cut off by the end of
// the datagram is never applied.
void ReadChunks(CServerRecord* record, const ByteReader& r) {
  enum { kOutside, kKey, kValue } state = kOutside;
  std::string key, value;
  for (int i = kChunkStart; i < r.size(); ++i) {
    const char c = static_cast<char>(r.at(i));
    // An opening bracket restarts collection in whatever state, even inside a value, so an
    // unclosed chunk is lost without spoiling the next one.
    if (c == '[') {
      key.clear();
      value.clear();
      state = kKey;
    } else if (c == ':' && state == kKey) {
      // Only the first colon separates: in "[NAME:a:b]" the second one arrives in the value state
      // and the name becomes "a:b".
      state = kValue;
    } else if (c == ']' && state == kValue) {
      ApplyChunk(record, key, value);
      state = kOutside;
    } else if (state == kKey) {
      key += c;
    } else if (state == kValue) {
      value += c;
    }
  }
}

}  // namespace

// ---- Descent 3 --------------------------------------------------------------------------------------

int lan_ParseDescent3Reply(CServerReply* reply) {
  if (LanIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  if (r.at(0) != 0x1F || r.at(3) != 0xCF || !r.seek(20)) return query_DropReply(reply);
  // Everything is read into locals before a record is bound, so a truncated reply leaves the
  // record untouched.
  std::string name, map, third;
  // each text is followed by its zero and one byte more
  if (!r.cstr(name, SRV_NAME_MAX) || !r.skip(1) || !r.cstr(map) || !r.skip(1) || !r.cstr(third))
    return query_DropReply(reply);
  // the counts lie 3 and 5 bytes past the third text's zero
  int8_t current = 0, maximum = 0;
  // With the third text's zero at offset 60 the reader stands at 61; the skips then put the two
  // counts at 63 and 65. Both are signed bytes.
  if (!r.skip(2) || !r.s8(current) || !r.skip(1) || !r.s8(maximum)) return query_DropReply(reply);

  CServerRecord* record = query_BindReplyRecord(reply, GAME_DESCENT3);
  if (record == nullptr) return query_DropReply(reply);
  query_NoteAnswer(record, reply);
  StoreServerName(record, name);
  srv_SetMap(record, map.c_str());
  record->currentPlayers = current;
  record->maxPlayers = maximum;
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}

// ---- chunk lists ----------------------------------------------------------------------------------------

int lan_ParseChunkedReply(CServerReply* reply) {
  if (LanIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  if (r.at(0) != 0x00 || r.at(1) != 0x02) return query_DropReply(reply);
  CServerRecord* record = query_BindReplyRecord(reply, GAME_SHOGO);
  if (record == nullptr) return query_DropReply(reply);
  query_NoteAnswer(record, reply);
  // Clearing the marks before the chunks are read and purging afterwards removes players this
  // reply no longer names. The three calls must stay in this order.
  srv_ClearPlayersSeen(record);
  ReadChunks(record, r);
  srv_PurgeUnseenPlayers(record);
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}

// ---- "SERV" -----------------------------------------------------------------------------------------------

int lan_ParseServReply(CServerReply* reply) {
  if (LanIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  // This length check is what allows the fixed offsets below to be read without testing each one.
  if (!r.startsWith("SERV") || r.size() < kServMinLength) return query_DropReply(reply);
  CServerRecord* record = query_BindReplyRecord(reply, GAME_SOUTHPARK);
  if (record == nullptr) return query_DropReply(reply);
  query_NoteAnswer(record, reply);

  // Sign-extends the byte, so 0xFF reads as -1 rather than 255.
  auto signedAt = [&](int position) { return static_cast<int>(static_cast<int8_t>(r.at(position))); };
  const std::string timeLimit = std::to_string(signedAt(142));
  srv_SetText(record, SRV_TEXT_TIMELIMIT, timeLimit.c_str());
  srv_SetRule(record, "Time Limit", timeLimit.c_str(), 1);
  const std::string koLimit = std::to_string(signedAt(136));
  srv_SetText(record, SRV_TEXT_FRAGLIMIT, koLimit.c_str());
  srv_SetRule(record, "KO Limit", koLimit.c_str(), 1);
  record->playersReceived = 1;
  srv_ClearPlayersSeen(record);
  record->maxPlayers = signedAt(194);
  record->currentPlayers = signedAt(134);

  std::string player, name;
  // The text starts at offset 68 and may run to the end of the datagram; the minimum length leaves
  // at least 127 bytes for it.
  r.sub(68, r.size() - 68).cstr(player);
  // an empty slot is no player
  if (!player.empty())
    srv_UpdatePlayer(record, player.c_str(), 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 1);
  // The server name follows directly after the four letters of the tag.
  r.sub(4, r.size() - 4).cstr(name, SRV_NAME_MAX);
  StoreServerName(record, name);
  srv_SetText(record, SRV_TEXT_TEAMPLAY, YesNo(r.at(132)));
  srv_SetRule(record, "Team Game", YesNo(r.at(132)), 1);
  srv_SetRule(record, "Team Frag", YesNo(r.at(133)), 1);
  record->rulesReceived = 1;

  // Runs even when the slot was empty, so a player kept from an earlier reply does not linger.
  srv_PurgeUnseenPlayers(record);
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}
