// Tribes 2 answers two requests: a ping answer (first byte 16) with the
// version, the network protocols and the server name, and an info answer
// (first byte 20) with the game, mission and map, the counts and a text
// block of teams and players.  Texts are a length byte and the characters.
#include "query/parse_tribes2.h"

#include <cstdlib>
#include <string>

#include "core/game.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

constexpr BYTE kPingAnswer = 16;
constexpr BYTE kInfoAnswer = 20;
constexpr int kFieldsAt = 6;
constexpr size_t kPlayerNameMax = 255;

// A text: a length byte L, then the characters.  The server sends a byte
// even for an empty text, so a text takes max(L, 1) bytes after its length.
// false when the reply ended inside it (what was there is kept and the
// reader rests at the end).
bool Text(ByteReader& r, std::string& out) {
  out.clear();
  uint8_t length;
  if (!r.u8(length)) return false;
  const int take = length > 0 ? length : 1;
  if (take > r.remaining()) {
    out = r.textAt(r.pos(), length);
    r.seek(r.size());
    return false;
  }
  out = r.textAt(r.pos(), length);
  r.skip(take);
  return true;
}

int Number(const std::string& text) { return static_cast<int>(strtol(text.c_str(), nullptr, 10)); }

// The next line of the block (without its line feed); false at the end.
bool Line(ByteReader& block, std::string& out) {
  if (block.atEnd()) return false;
  block.until("\n", out);
  block.skip(1);
  return true;
}

void StoreName(CServerRecord* record, std::string name) {
  if (name.size() > SRV_NAME_MAX) name.resize(SRV_NAME_MAX);
  str_LimitRepeats(name, 3);
  srv_SetName(record, name.c_str());
  srv_RefreshColoredName(record);
}

void ReadPingAnswer(ByteReader& r, CServerRecord* record) {
  record->infoReceived = 1;
  record->lanMissCount = 0;
  std::string version, name;
  uint32_t minimum, maximum;
  if (!r.seek(kFieldsAt)) return;
  const bool whole = Text(r, version);
  srv_SetText(record, SRV_TEXT_VERSION, version.c_str());
  if (!whole || !r.u32(minimum)) return;
  srv_SetRule(record, "Minimum Network Protocol", std::to_string(static_cast<int32_t>(minimum)).c_str(), 1);
  if (!r.u32(maximum)) return;
  srv_SetRule(record, "Maximum Network Protocol", std::to_string(static_cast<int32_t>(maximum)).c_str(), 1);
  if (!r.skip(4) || r.atEnd()) return;
  Text(r, name);
  StoreName(record, name);
}

// Colour codes of the players of the first four team slots.
int TeamColorCode(CServerRecord* record, const std::string& team) {
  static const int kCodes[4] = {4, 13, 9, 12};
  if (team.empty()) return 0;
  for (int slot = 0; slot < SRV_TEAM_COUNT; ++slot) {
    std::string name;
    srv_GetTeamName(record, slot, &name);
    if (name.size() == team.size() && str_Equal(name.c_str(), team.c_str(), 0) == 1)
      return slot < 4 ? kCodes[slot] : 0;
  }
  return 0;
}

void ReadTeams(ByteReader& block, CServerRecord* record) {
  std::string line;
  if (!Line(block, line)) return;
  const int teams = Number(line);
  for (int n = 0; n < teams && Line(block, line); ++n) {
    const size_t tab = line.find('\t');
    const std::string name = line.substr(0, tab);
    const int score = tab == std::string::npos ? 0 : Number(line.substr(tab + 1));
    // the scores sit one slot above the names; slots end at 15
    if (n < SRV_TEAM_COUNT) srv_SetTeamName(record, n, name.c_str());
    if (n + 1 < SRV_TEAM_COUNT) record->teamScores[n + 1] = score;
  }
}

// One player line: a byte that is not used, the name, 0x11 and one more
// byte, the team name, a TAB, the score.
void ReadPlayers(ByteReader& block, CServerRecord* record) {
  std::string line;
  if (!Line(block, line)) return;
  const int players = Number(line);
  for (int id = 0; id < players && Line(block, line); ++id) {
    ByteReader fields(line.data(), static_cast<int>(line.size()));
    std::string name, team, score;
    fields.skip(1);
    if (fields.until("\x11", name, kPlayerNameMax) == 0x11) fields.skip(2);
    fields.until("\t", team);
    fields.skip(1);
    fields.until("", score);
    const int code = TeamColorCode(record, team);
    srv_UpdatePlayer(record, name.c_str(), Number(score), 0, 0, team.c_str(), 0, code, 0, 0, 0, 0, 0, id, nullptr, 0,
                     0, 0, static_cast<COLORREF>(-1), 1);
  }
}

void ReadInfoAnswer(ByteReader& r, CServerRecord* record) {
  record->playersReceived = 1;
  record->infoReceived = 1;
  record->lanMissCount = 0;
  std::string game, mission, map, info;
  if (!r.seek(kFieldsAt)) return;
  bool whole = Text(r, game);
  whole = whole && Text(r, mission);
  srv_SetText(record, SRV_TEXT_MODIFICATION, (game + " " + mission).c_str());
  if (!whole) return;
  whole = Text(r, map);
  srv_SetMap(record, map.c_str());
  uint8_t status, current, maximum;
  if (!whole || !r.u8(status)) return;
  record->dedicated = (status & 1) ? 1 : 0;
  record->passwordFlag = (status & 2) ? 1 : 0;
  record->passwordFlag2 = (status & 2) ? 1 : 0;
  if (!r.u8(current)) return;
  record->currentPlayers = current;
  if (!r.u8(maximum)) return;
  record->maxPlayers = maximum;
  uint16_t cpu;
  if (!r.skip(1) || !r.u16(cpu)) return;
  srv_SetRule(record, "Processor Speed", std::to_string(cpu).c_str(), 1);
  if (r.atEnd()) return;
  whole = Text(r, info);
  srv_SetText(record, SRV_TEXT_COMMENTS, info.c_str());
  uint16_t blockLength;
  if (!whole || !r.u16(blockLength)) return;
  ByteReader block = r.sub(r.pos(), blockLength);

  ReadTeams(block, record);
  record->playersReceived = 1;
  record->infoReceived = 1;
  srv_ClearPlayersSeen(record);
  ReadPlayers(block, record);
}

}  // namespace

int query_ParseTribes2Reply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  if (r.size() <= 2) return query_DropReply(reply);
  CServerRecord* record = query_BindReplyRecord(reply, GAME_TRIBES2);
  if (record == nullptr) return query_DropReply(reply);

  const bool firstAnswer = record->answerCount.load() == 0;
  // only the two answer kinds count as an answer
  const int infoReceived = record->infoReceived.load();
  const int lanMissCount = record->lanMissCount.load();
  query_NoteAnswer(record, reply);
  record->infoReceived = infoReceived;
  record->lanMissCount = lanMissCount;
  if (firstAnswer) record->gameType = GAME_TRIBES2;

  const int kind = r.at(0);
  if (kind == kPingAnswer)
    ReadPingAnswer(r, record);
  else if (kind == kInfoAnswer)
    ReadInfoAnswer(r, record);

  // a ping answer clears no seen flags: the players of the last info answer stay
  srv_PurgeUnseenPlayers(record);
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}
