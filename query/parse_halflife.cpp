// Binary replies of the Half-Life engine family: info, rules and players
// replies, in the Half-Life and the Source forms.
#include "query/parse_halflife.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/addresshelpers.h"
#include "core/game.h"
#include "core/neighbours/friends.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

constexpr size_t kTextLimit = 255;        // info and rules strings
constexpr size_t kSourceNameLimit = 511;  // player names of the Source form
constexpr size_t kHalfLifeNameLimit = 255;

enum Engine { ENGINE_HALFLIFE, ENGINE_SOURCE };
enum ReplyKind { KIND_NONE, KIND_INFO, KIND_RULES, KIND_PLAYERS };

// Bytes at 8 of a split rules reply (0xFE form): which of the two parts.
constexpr int kFirstPart = 2;
constexpr int kSecondPart = 18;

bool Is(const std::string& text, const char* other) { return str_Equal(text.c_str(), other, 0) == 1; }

ReplyKind KindOf(const ByteReader& r, Engine engine) {
  const int form = r.at(4);
  if (r.at(0) == 0xFF && (form == 'I' || (engine == ENGINE_HALFLIFE && (form == 'C' || form == 'm')))) return KIND_INFO;
  if ((r.at(0) == 0xFF && form == 'E') || (r.at(0) == 0xFE && (r.at(8) == kFirstPart || r.at(8) == kSecondPart)))
    return KIND_RULES;
  if (form == 'D') return KIND_PLAYERS;
  return KIND_NONE;
}

// The game of a Source info reply, from its application id and description.
int SourceGameType(const ByteReader& reply) {
  ByteReader r = reply;
  std::string text;
  if (!r.seek(6)) return GAME_HALFLIFE2;
  for (int skipped = 0; skipped < 3; ++skipped)
    if (!r.cstr(text, kTextLimit)) return GAME_HALFLIFE2;
  std::string description;
  uint16_t application;
  if (!r.cstr(description, kTextLimit) || !r.u16(application)) return GAME_HALFLIFE2;
  if (application == 500) return GAME_LEFT4DEAD;
  if (application == 550) return GAME_LEFT4DEAD2;
  if (application == 1200 && Is(description, "Red Orchestra")) return GAME_REDORCHESTRA;
  return GAME_HALFLIFE2;
}

// ---- binding and bookkeeping ----------------------------------------------------------

CServerRecord* BindHalfLife(CServerReply* reply) {
  if (reply->server != nullptr) return reply->server;
  CServerRecord* record = srv_FindServer(GAME_HALFLIFE, reply->senderText);
  if (record == nullptr) record = srv_FindServer(GAME_HALFLIFE_WON2, reply->senderText);
  if (record == nullptr) record = query_BindReplyRecord(reply, GAME_HALFLIFE);
  return record;
}

// type 0: the reply is no info reply and does not say which game it is.
CServerRecord* BindSource(CServerReply* reply, int type) {
  if (reply->server != nullptr) return reply->server;
  if (type != 0) return query_BindReplyRecord(reply, type);
  static const int kTypes[] = {GAME_HALFLIFE2, GAME_LEFT4DEAD, GAME_LEFT4DEAD2, GAME_REDORCHESTRA};
  for (int known : kTypes) {
    CServerRecord* record = srv_FindServer(known, reply->senderText);
    if (record != nullptr) return record;
  }
  return query_BindReplyRecord(reply, GAME_HALFLIFE2);
}

// The shared bookkeeping, except that only info replies mark the info as
// received and set the last reply time, and a reply of no known kind leaves
// the LAN miss counter alone.
void NoteAnswer(CServerRecord* record, CServerReply* reply, ReplyKind kind) {
  const int infoReceived = record->infoReceived.load();
  const uint32_t lastReplyTime = record->lastReplyTime.load();
  const int lanMissCount = record->lanMissCount.load();
  query_NoteAnswer(record, reply);
  if (kind != KIND_INFO) {
    record->infoReceived = infoReceived;
    record->lastReplyTime = lastReplyTime;
  }
  if (kind == KIND_NONE) record->lanMissCount = lanMissCount;
}

// ---- info replies ---------------------------------------------------------------------

// Reads the fields of an info reply in order; once one runs past the end of
// the reply, that one is taken as far as it goes and every later one fails.
class InfoFields {
 public:
  explicit InfoFields(ByteReader& r) : m_r(r) {}
  bool text(std::string& out) {
    if (!m_ok || m_r.atEnd()) return m_ok = false;
    m_ok = m_r.cstr(out, kTextLimit);
    return true;
  }
  bool byte(uint8_t& out) { return m_ok && (m_ok = m_r.u8(out)); }
  bool word(uint16_t& out) { return m_ok && (m_ok = m_r.u16(out)); }

 private:
  ByteReader& m_r;
  bool m_ok = true;
};

void StoreName(CServerRecord* record, std::string name) {
  if (name.size() > SRV_NAME_MAX) name.resize(SRV_NAME_MAX);
  str_LimitRepeats(name, 3);
  srv_SetName(record, name.c_str());
  srv_RefreshColoredName(record);
}

void StoreProtocol(CServerRecord* record, uint8_t protocol) {
  char text[8];
  snprintf(text, sizeof text, "%u", static_cast<unsigned>(protocol));
  srv_SetText(record, SRV_TEXT_PROTOCOL, text);
  srv_SetRule(record, "protocol", text, 1);
}

void SetPassword(CServerRecord* record, int flag) {
  record->passwordFlag = flag;
  record->passwordFlag2 = flag;
}

void ReadInfo(CServerRecord* record, CServerReply* reply, ByteReader& r, Engine engine) {
  const int form = r.at(4);
  r.seek(5);
  InfoFields f(r);
  std::string text, folder, description;
  uint8_t b = 0;
  uint16_t application = 0;
  bool haveApplication = false;
  if (form == 'I') {
    if (f.byte(b)) StoreProtocol(record, b);
  } else {
    f.text(text);  // the server's own address text
  }
  if (f.text(text)) StoreName(record, text);
  if (f.text(text)) srv_SetMap(record, text.c_str());
  if (f.text(folder)) {
    std::string mode = folder.substr(0, SRV_GAMEMODETEXT_MAX);
    str_ToLower(mode);
    srv_SetText(record, SRV_TEXT_GAMEMODE, mode.c_str());
  }
  if (f.text(description)) srv_SetText(record, SRV_TEXT_MODIFICATION, description.c_str());
  if (form == 'I') haveApplication = f.word(application);
  if (f.byte(b)) record->currentPlayers = b;
  if (f.byte(b)) record->maxPlayers = b;
  if (form == 'I') {
    if (f.byte(b) && engine == ENGINE_HALFLIFE) record->bots = b;
  } else {
    if (f.byte(b)) StoreProtocol(record, b);
  }
  if (form != 'C') {
    if (f.byte(b)) {
      record->dedicated = b == 'd' ? 1 : 0;
      if (engine == ENGINE_HALFLIFE) srv_SetRule(record, "dedicated", b == 'd' ? "1" : "0", 1);
    }
    if (f.byte(b)) srv_SetRule(record, "os", b == 'w' ? "windows" : "linux", 1);
    if (f.byte(b)) SetPassword(record, b != 0 ? 1 : 0);
    if (f.byte(b)) srv_SetRule(record, "vac_secure", b != 0 ? "1" : "0", 1);
    if (form == 'I' && f.text(text)) {
      srv_SetText(record, SRV_TEXT_VERSION, text.c_str());
      if (engine == ENGINE_SOURCE) srv_SetRule(record, "version", text.c_str(), 1);
    }
  }
  if (engine == ENGINE_SOURCE && haveApplication && application == 215 && Is(folder, "insurgency")) {
    srv_SetText(record, SRV_TEXT_GAMETYPE, description.c_str());
    srv_SetText(record, SRV_TEXT_MODIFICATION, "insurgency");
  }
  if (reply->lanSource == 1) srv_RequeryAndPing(record);
  srv_SetPingFromReply(record, reply->receiveTime);
}

// ---- rules replies --------------------------------------------------------------------

int RulesStart(const ByteReader& r, Engine engine) {
  if (r.at(0) == 0xFF) return 7;
  if (r.at(8) == kSecondPart) return 9;
  if (engine == ENGINE_HALFLIFE) return 16;
  return (r.at(10) == 0xFF && r.at(11) == 0xFF) ? 16 : 19;
}

void ApplyRule(CServerRecord* record, const std::string& key, const std::string& value, int position) {
  if (Is(key, "mp_timelimit")) {
    srv_SetText(record, SRV_TEXT_TIMELIMIT, value.c_str());
  } else if (Is(key, "mp_fraglimit")) {
    srv_SetText(record, SRV_TEXT_FRAGLIMIT, value.c_str());
  } else if (Is(key, "mp_teamplay")) {
    srv_SetText(record, SRV_TEXT_TEAMPLAY, value.c_str());
  } else if (Is(key, "sv_password") || Is(key, "pswrd")) {
    SetPassword(record, (!value.empty() && value[0] == '1') ? 1 : 0);
  } else if (Is(key, "reserve_slots")) {
    record->reservedSlots = static_cast<int32_t>(strtol(value.c_str(), nullptr, 10));
  } else if (Is(key, "ctf_teamlist")) {
    const size_t split = value.find(';');
    if (split != std::string::npos && split > 0) {
      srv_SetTeamName(record, 0, value.substr(0, split).c_str());
      srv_SetTeamName(record, 1, value.substr(split + 1).c_str());
    }
  } else if (Is(key, "mp_teamlist")) {
    record->teamList = position;
  }
}

void ReadRules(CServerRecord* record, ByteReader& r, Engine engine) {
  const int start = RulesStart(r, engine);
  if (r.at(0) != 0xFE || r.at(8) != kSecondPart) record->rulesReceived = 1;
  std::string text;
  srv_GetText(record, SRV_TEXT_GAMEMODE, &text);
  srv_SetRule(record, "modification_directory", text.c_str(), 1);
  srv_GetText(record, SRV_TEXT_MODIFICATION, &text);
  srv_SetRule(record, "modification", text.c_str(), 1);
  if (!r.seek(start)) return;
  std::string key, value;
  while (r.remaining() >= 2) {
    if (!r.cstr(key, kTextLimit)) break;  // a key cut by the end has no value
    const bool complete = r.cstr(value, kTextLimit);
    ApplyRule(record, key, value, srv_SetRule(record, key.c_str(), value.c_str(), 1));
    if (!complete) break;
  }
}

// ---- players replies ------------------------------------------------------------------

struct Entry {
  uint8_t index = 0;
  std::string name;
  int32_t frags = 0;
  float seconds = 0.0f;
};

bool ReadEntry(ByteReader& r, Entry& e, size_t nameLimit) {
  return r.u8(e.index) && r.cstr(e.name, nameLimit) && r.s32(e.frags) && r.f32(e.seconds);
}

void StoreEntry(CServerRecord* record, const Entry& e, int id) {
  // the time may be anything a server sends: NaN and negatives count as 0
  const float limit = 2147483520.0f;  // the largest float below 2^31
  const float t = e.seconds > 0.0f ? (e.seconds < limit ? e.seconds : limit) : 0.0f;
  const int total = static_cast<int>(t);
  srv_UpdatePlayer(record, e.name.c_str(), e.frags, 0, 0, nullptr, 0, 0, 0, total / 3600, total / 60 % 60, total % 60,
                   0, id, nullptr, -1, 0, 0, static_cast<COLORREF>(-1), 1);
}

void ReadPlayers(CServerRecord* record, ByteReader& r, Engine engine) {
  record->playersReceived = 1;
  const int count = r.at(5);
  if (count >= 0) record->currentPlayers = count;
  srv_ClearPlayersSeen(record);
  if (count > 0 && r.seek(6)) {
    const size_t nameLimit = engine == ENGINE_SOURCE ? kSourceNameLimit : kHalfLifeNameLimit;
    Entry e;
    for (int running = 0; r.remaining() >= 2; ++running) {
      if (!ReadEntry(r, e, nameLimit)) break;  // an entry cut by the end is not stored
      int id;
      if (engine == ENGINE_SOURCE) {
        str_TrimRightChar(e.name, '\r');
        id = e.index >= 1 ? e.index : running;
      } else {
        id = e.index != 0 ? e.index - 1 : running;
      }
      StoreEntry(record, e, id);
    }
  }
  srv_PurgeUnseenPlayers(record);
  // a players reply carries no round trip of its own: no ping from it
  CFriendFramework* friends = g_pFriendFramework.load();
  if (friends != nullptr) friends->OnServerQueried(record);
}

int Parse(CServerReply* reply, Engine engine) {
  if (query_ReplyIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  const ReplyKind kind = KindOf(r, engine);
  CServerRecord* record;
  if (engine == ENGINE_HALFLIFE) {
    record = BindHalfLife(reply);
  } else {
    // Only an info reply says which game answered; the bytes of the other
    // kinds at the same places are player and rule data.
    const int type = kind == KIND_INFO ? SourceGameType(r) : 0;
    record = BindSource(reply, type);
    if (record != nullptr && type != 0 && record->answerCount.load() == 0) record->gameType = type;
  }
  if (record == nullptr) return query_DropReply(reply);
  NoteAnswer(record, reply, kind);
  switch (kind) {
    case KIND_INFO: ReadInfo(record, reply, r, engine); break;
    case KIND_RULES: ReadRules(record, r, engine); break;
    case KIND_PLAYERS: ReadPlayers(record, r, engine); break;
    case KIND_NONE: break;
  }
  return query_FinishReply(record, reply);
}

}  // namespace

int query_ParseHalfLifeReply(CServerReply* reply) { return Parse(reply, ENGINE_HALFLIFE); }

int query_ParseSourceReply(CServerReply* reply) { return Parse(reply, ENGINE_SOURCE); }
