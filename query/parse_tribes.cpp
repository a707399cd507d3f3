// Starsiege: Tribes replies.  A ping reply carries the server name; an info
// reply carries the settings, the teams and the players as byte-prefixed
// strings and single bytes.
#include "query/parse_tribes.h"

#include <cstdlib>
#include <string>

#include "core/game.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

constexpr size_t kTextLimit = 255;
constexpr int kPingReply = 4;
constexpr BYTE kReplyMark = 'c';
constexpr BYTE kLanReplyMark = 0x10;
constexpr int kInfoStart = 4;
constexpr int kPingNameAt = 10;
// Player ids are positions in the list; more than this are not read.
constexpr int kMaxPlayerCount = 64;

// A string behind its length byte.  One that would run past the end of the
// reply is not read (false, the reader at the end): the fields after it are
// gone as well.
bool String(ByteReader& r, std::string& out) {
  out.clear();
  uint8_t length = 0;
  if (!r.peek(length) || 1 + length > r.remaining()) {
    r.seek(r.size());
    return false;
  }
  r.skip(1);
  out = r.textAt(r.pos(), length);
  r.skip(length);
  if (out.size() > kTextLimit) out.resize(kTextLimit);
  return true;
}

// The number after the last blank of a score line ("Name  12"); a tab after
// it ends it.
int LastNumber(const std::string& line) {
  const size_t blank = line.rfind(' ');
  const char* from = line.c_str() + (blank == std::string::npos ? 0 : blank + 1);
  return static_cast<int>(strtol(from, nullptr, 10));
}

void StoreName(CServerRecord* record, std::string name) {
  if (name.size() > SRV_NAME_MAX) name.resize(SRV_NAME_MAX);
  str_LimitRepeats(name, 3);
  srv_SetName(record, name.c_str());
  srv_RefreshColoredName(record);
}

void ReadPingReply(ByteReader& r, CServerRecord* record) {
  if (!r.seek(kPingNameAt)) return;
  std::string name;
  // a name cut by the end of the datagram is still the name
  r.cstr(name, kTextLimit);
  StoreName(record, name);
}

std::string ModificationText(const std::string& kind, const std::string& modification) {
  if (kind.empty()) return modification;
  std::string text = kind;
  if (text.back() != ' ') text += ' ';
  return text + modification;
}

// The fields up to the teams; false when the reply ends among them.
bool ReadSettings(ByteReader& r, CServerRecord* record, int& maxPlayers) {
  std::string text, modification, kind;
  if (!String(r, text)) return false;  // the game's name
  if (!String(r, text)) return false;
  srv_SetText(record, SRV_TEXT_VERSION, text.c_str());
  if (!String(r, text)) return false;
  StoreName(record, text);
  uint8_t dedicated = 0, password = 0;
  int8_t players = 0, maximum = 0;
  if (!r.u8(dedicated)) return false;
  record->dedicated = dedicated != 0 ? 1 : 0;
  if (!r.u8(password)) return false;
  record->passwordFlag = password != 0 ? 1 : 0;
  record->passwordFlag2 = password != 0 ? 1 : 0;
  if (!r.s8(players)) return false;
  record->currentPlayers = players;
  if (!r.s8(maximum)) return false;
  record->maxPlayers = maximum;
  maxPlayers = maximum;
  uint16_t speed = 0;
  if (!r.u16(speed)) return false;
  srv_SetRule(record, "Processor Speed", std::to_string(speed).c_str(), 1);
  if (!String(r, modification) || !String(r, kind)) return false;
  srv_SetText(record, SRV_TEXT_MODIFICATION, ModificationText(kind, modification).c_str());
  if (!String(r, text)) return false;
  srv_SetMap(record, text.c_str());
  if (!String(r, text)) return false;
  for (char& c : text)
    if (c == '\n') c = ' ';
  srv_SetText(record, SRV_TEXT_COMMENTS, text.c_str());
  return true;
}

bool ReadTeams(ByteReader& r, CServerRecord* record) {
  uint8_t teams = 0;
  std::string name, line;
  if (!r.u8(teams) || !String(r, line) || !String(r, line)) return false;
  for (int team = 0; team < teams; ++team) {
    if (!String(r, name) || !String(r, line)) return false;
    // slot 0 holds no team; the record has 16 slots
    const int slot = team + 1;
    if (slot < SRV_TEAM_COUNT) record->teamScores[slot] = LastNumber(line);
  }
  return true;
}

int ReadPlayers(ByteReader& r, CServerRecord* record, int maxPlayers) {
  int bots = 0;
  const int count = maxPlayers < kMaxPlayerCount ? maxPlayers : kMaxPlayerCount;
  for (int id = 0; id < count; ++id) {
    uint8_t pingQuarter = 0, loss = 0, team = 0;
    std::string name, line;
    if (!r.u8(pingQuarter) || !r.u8(loss) || !r.u8(team) || !String(r, name) || !String(r, line)) break;
    const int ping = pingQuarter * 4;
    const int color = team > 7 ? 0 : team + 1;
    const int bot = query_PlayerIsBot(GAME_TRIBES, ping);
    if (!srv_LockPlayers(record)) break;
    CPlayerRecord* player = srv_UpdatePlayer(record, name.c_str(), LastNumber(line), 0, ping, nullptr, color, color, 0,
                                             0, 0, 0, loss, id, nullptr, -1, 0, 0, static_cast<COLORREF>(-1), 0);
    if (player != nullptr) player->isBot = bot;
    srv_UnlockPlayers(record);
    bots += bot;
  }
  return bots;
}

void ReadInfoReply(ByteReader& r, CServerRecord* record) {
  int maxPlayers = 0;
  if (!r.seek(kInfoStart) || !ReadSettings(r, record, maxPlayers) || !ReadTeams(r, record)) return;
  record->playersReceived = 1;
  record->rulesReceived = 1;
  srv_ClearPlayersSeen(record);
  record->bots = ReadPlayers(r, record, maxPlayers);
}

// Every answer of the protocol begins with 'c' (a reply to a request) or 0x10
// (a reply to a LAN ping), the bytes the LAN classification goes by; anything
// else from the server's address is no answer.
bool IsTribesReply(const CServerReply* reply) {
  const BYTE first = reply->data[0];
  return first == kReplyMark || first == kLanReplyMark;
}

}  // namespace

int query_ParseTribesReply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  if (reply->length <= 2 || reply->data == nullptr || !IsTribesReply(reply)) return query_DropReply(reply);
  CServerRecord* record = query_BindReplyRecord(reply, GAME_TRIBES);
  if (record == nullptr) return query_DropReply(reply);
  const bool firstAnswer = record->answerCount.load() == 0;
  query_NoteAnswer(record, reply);
  if (firstAnswer) record->gameType = GAME_TRIBES;

  ByteReader r(reply->data, reply->length);
  if (r.at(1) == kPingReply)
    ReadPingReply(r, record);
  else
    ReadInfoReply(r, record);

  srv_PurgeUnseenPlayers(record);
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}
