// Freedom Force answers its session enumeration with a fixed layout: the
// counts, the application GUID and three texts at fixed places, then the
// time limit and the points.
#include "query/parse_freedomforce.h"

#include <cstring>
#include <string>

#include "core/game.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/parse_directplay.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

const BYTE kAnswerMark[4] = {0x00, 0x03, 0x11, 0x00};
// the GUID of the enumeration request, echoed back
const BYTE kGuid[16] = {0x4F, 0x01, 0xA5, 0x04, 0x94, 0xB9, 0xB7, 0x48,
                        0xAE, 0x2B, 0x75, 0x22, 0xA2, 0xF1, 0x56, 0x80};
constexpr int kMaxPlayersAt = 20;
constexpr int kCurrentPlayersAt = 24;
constexpr int kGuidAt = 76;
constexpr int kServerNameAt = 95;
constexpr int kPlayerNameAt = 130;
constexpr int kMapAt = 161;
constexpr int kTimeLimitAt = 192;
constexpr int kPointsAt = 201;
// The points are the last fixed field: a shorter answer is not one.
constexpr int kMinimumLength = kPointsAt + 2;
constexpr size_t kTextLimit = 255;

bool Matches(ByteReader r, int at, const BYTE* bytes, int count) {
  BYTE found[16];
  return r.seek(at) && r.bytes(found, count) && memcmp(found, bytes, static_cast<size_t>(count)) == 0;
}

std::string TextAt(ByteReader r, int at) {
  std::string text;
  if (r.seek(at)) r.cstr(text, kTextLimit);
  return text;
}

int Word(ByteReader r, int at) {
  uint16_t value = 0;
  if (r.seek(at)) r.u16(value);
  return value;
}

}  // namespace

int query_ParseFreedomForceReply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  const ByteReader r(reply->data, reply->length);
  if (r.size() < kMinimumLength || !Matches(r, 0, kAnswerMark, 4) || !Matches(r, kGuidAt, kGuid, 16))
    return query_DropReply(reply);

  CServerRecord* record = query_BindSessionRecord(reply, GAME_FREEDOMFORCE, false);
  if (record == nullptr) return query_DropReply(reply);
  const bool firstAnswer = record->answerCount.load() == 0;
  const int lanFlag = record->lanFlag.load();
  query_NoteAnswer(record, reply);
  record->gameType = GAME_FREEDOMFORCE;
  // an answer over IPX is a LAN answer, whoever asked
  if (firstAnswer) record->lanFlag = reply->ipFlag == 0 ? 1 : lanFlag;

  std::string name = TextAt(r, kServerNameAt).substr(0, SRV_NAME_MAX);
  str_LimitRepeats(name, 3);
  srv_SetName(record, name.c_str());
  srv_RefreshColoredName(record);
  srv_SetMap(record, TextAt(r, kMapAt).c_str());
  record->maxPlayers = static_cast<int8_t>(r.at(kMaxPlayersAt));
  record->currentPlayers = static_cast<int8_t>(r.at(kCurrentPlayersAt));
  record->infoReceived = 1;

  srv_ClearPlayersSeen(record);
  // the answer names one player only
  srv_UpdatePlayer(record, TextAt(r, kPlayerNameAt).c_str(), 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0,
                   0, 0, static_cast<COLORREF>(-1), 1);
  record->playersReceived = 1;

  const std::string timeLimit = std::to_string(Word(r, kTimeLimitAt));
  srv_SetText(record, SRV_TEXT_TIMELIMIT, timeLimit.c_str());
  srv_SetRule(record, "Timelimit", timeLimit.c_str(), 1);
  srv_SetRule(record, "Points", std::to_string(Word(r, kPointsAt)).c_str(), 1);
  record->infoReceived = 1;

  srv_PurgeUnseenPlayers(record);
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}
