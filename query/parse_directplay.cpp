// Session-enumeration answers of DirectPlay game servers: the application
// GUID names the game, the session name carries the server name and the
// level, and packed entries after it name the players.  Characters are
// 2 bytes wide; only their low byte is used.
#include "query/parse_directplay.h"

#include <cstring>
#include <string>

#include "core/game.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

// Reads one session answer into a server record, using fixed byte offsets up to the session name
// and a running position after it. The GUID picks the game, and that game then decides which
// record is bound and how the settings are named. ReadSessionName splits the text into server name
// and level and hands on the position where ReadPlayers starts to walk the packed entries. The
// length check in query_ParseDirectPlayReply must come before all of this, because the fixed
// fields are used without a test of their own.
constexpr int kGuidAt = 80;
constexpr int kMaxPlayersAt = 96;
constexpr int kCurrentPlayersAt = 100;
constexpr int kFlagsAAt = 124;
constexpr int kFlagsBAt = 125;
constexpr int kMaxRankAt = 130;
constexpr int kSessionNameAt = 136;
// Everything up to the first character of the session name must be there.
constexpr int kMinimumLength = kSessionNameAt + 2;
constexpr size_t kWorkText = 1023;  // the level and other texts
constexpr size_t kPlayerName = 64;

struct GuidRow {
  BYTE guid[16];
  int game;
};

// Rows are compared byte for byte with the reply, so a new row must list its bytes in the order
// they are sent, not in the order of a printed GUID.
const GuidRow kGuids[] = {
    {{0x80, 0xCA, 0x9C, 0x37, 0xDD, 0x8B, 0xD0, 0x11, 0xA0, 0x78, 0x00, 0x40, 0x95, 0xE1, 0x6E, 0xA5},
     GAME_ALIENSVERSUSPREDATOR},
    {{0xE0, 0x74, 0xC6, 0xB7, 0x3A, 0xBD, 0xD1, 0x11, 0xB7, 0xC2, 0x00, 0x00, 0x21, 0xB5, 0x60, 0x39},
     GAME_BALDURSGATE},
    {{0x7C, 0xC4, 0x10, 0x8B, 0x5D, 0x30, 0xD3, 0x11, 0xA3, 0xF1, 0x00, 0x10, 0x5A, 0x07, 0x16, 0xC4},
     GAME_FORCECOMMANDER},
    {{0x60, 0x39, 0xFF, 0xA4, 0x4F, 0x3B, 0xD1, 0x11, 0x96, 0xCB, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}, GAME_MOTS},
    {{0x85, 0x82, 0xB7, 0x6B, 0xDF, 0x71, 0xD2, 0x11, 0xB4, 0x6C, 0x0C, 0x78, 0x0C, 0xC1, 0x08, 0x40}, GAME_REVOLT},
    {{0x20, 0x8C, 0x43, 0x09, 0x6A, 0xE0, 0xCE, 0x11, 0x86, 0x81, 0x00, 0xAA, 0x00, 0x6C, 0x5D, 0x57}, GAME_XVT},
    {{0x20, 0x8C, 0x43, 0x09, 0x1F, 0xE0, 0xCF, 0x11, 0x86, 0x81, 0x11, 0xAA, 0x15, 0x3D, 0x4E, 0x58}, GAME_XWA},
    {{0x5F, 0x5B, 0xD3, 0x06, 0x3E, 0x78, 0x88, 0x48, 0x83, 0xAC, 0xB4, 0x4B, 0xB4, 0xBF, 0xE9, 0x92},
     GAME_DELTAFORCELANDWARRIOR},
};

// The reader is taken by value, so the seek moves a copy and the caller's reader stays where it
// was.
int GameOfGuid(ByteReader r) {
  BYTE guid[16];
  if (!r.seek(kGuidAt) || !r.bytes(guid, 16)) return GAME_JEDIKNIGHT;
  for (const GuidRow& row : kGuids)
    if (memcmp(guid, row.guid, 16) == 0) return row.game;
  // every other session is taken for the game that started the format
  return GAME_JEDIKNIGHT;
}

// Reads 2-byte characters from *pos up to a NUL, one of `stops` or `limit`
// characters.  Returns the character that ended the text (0 for the NUL; the
// position then rests after it, or on the stop character), or -1 when the
// limit or the end of the reply came first (the position rests there).
int ReadWide(const ByteReader& r, int* pos, std::string& out, size_t limit, const char* stops = "",
             bool colonToDash = false) {
  out.clear();
  while (out.size() < limit) {
    const int low = r.at(*pos);
    if (low < 0 || r.at(*pos + 1) < 0) return -1;
    // Must come before the strchr test: strchr also finds the terminator of `stops`, so a NUL
    // would be taken for a stop character and the position would not move past it.
    if (low == 0) {
      *pos += 2;
      return 0;
    }
    if (strchr(stops, low) != nullptr) return low;
    out.push_back(colonToDash && low == ':' ? '-' : static_cast<char>(low));
    *pos += 2;
  }
  // A text of exactly `limit` characters ends here as well, with its NUL still unread.
  return -1;
}

struct SessionName {
  std::string name;
  std::string level;
  bool hasLevel = false;
  int after = 0;  // where the player entries begin
};

SessionName ReadSessionName(const ByteReader& r) {
  SessionName s;
  int pos = kSessionNameAt;
  std::string whole;
  // "Duel:a:b" gives the name "Duel" and the level "a-b": only the first colon splits, later ones
  // become dashes. The limit is the reply size, which 2-byte characters cannot reach, so -1 here
  // means that the reply ended inside the text.
  const int end = ReadWide(r, &pos, whole, static_cast<size_t>(r.size()), ":\n");
  s.name = whole.substr(0, SRV_NAME_MAX);
  if (end == ':' || end == '\n') {
    s.hasLevel = true;
    pos += 2;
    if (ReadWide(r, &pos, s.level, static_cast<size_t>(r.size()), "", true) != 0) pos = r.size();
    // Cut only after reading. A limit passed to ReadWide would leave the position inside a long
    // level, and the player entries would be looked for in the wrong place.
    if (s.level.size() > kWorkText) s.level.resize(kWorkText);
  } else if (end != 0) {
    // With the position at the end of the reply, ReadPlayers finds no entries.
    pos = r.size();
  }
  s.after = pos;
  return s;
}

void StoreName(CServerRecord* record, std::string name) {
  if (name.size() > SRV_NAME_MAX) name.resize(SRV_NAME_MAX);
  str_LimitRepeats(name, 3);
  srv_SetName(record, name.c_str());
  srv_RefreshColoredName(record);
}

void StorePlayer(CServerRecord* record, const std::string& name, int id) {
  srv_UpdatePlayer(record, name.c_str(), 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, id, nullptr, 0, 0, 0,
                   static_cast<COLORREF>(-1), 1);
}

// Passes over one text of a kind-5 entry; the bytes it moved by.
int PassText(const ByteReader& r, int at) {
  int pos = at;
  std::string text;
  // A text with no NUL within the limit counts as 0 bytes, so the entry then moves on by its fixed
  // part only.
  return ReadWide(r, &pos, text, kPlayerName) == 0 ? pos - at : 0;
}

// An entry starts with a 16-bit little-endian size and has its kind at offset 4; its texts begin
// at size + 4. The kinds handled here move the position by at least 37 + size, so the walk always
// advances. A size of 0 or another kind ends it, as the length of such an entry is not known.
void ReadPlayers(const ByteReader& r, CServerRecord* record, int start, int currentPlayers) {
  int pos = start;
  int stored = 0;
  while (pos < r.size()) {
    const int low = r.at(pos), high = r.at(pos + 1), kind = r.at(pos + 4);
    if (low < 0 || high < 0 || kind < 0) break;
    const int size = low | (high << 8);
    if (size == 0) break;
    if (kind == 4 || kind == 12) {
      int at = pos + size + 4;
      std::string name;
      ReadWide(r, &at, name, kPlayerName);
      // The id is the order of storing, from 0, and not a number taken from the entry.
      StorePlayer(record, name, stored);
      if (++stored == currentPlayers) break;
      // The 39 is the fixed 37 plus the 2 bytes of the name's NUL: size 16 and the name "Kyle"
      // give 8 + 39 + 16 = 63.
      pos += 2 * static_cast<int>(name.size()) + 39 + size;
    } else if (kind == 5) {
      // Only with a 7 here do two texts follow. PassText counts their NULs, so the fixed part
      // added below is 37 and not 39.
      if (r.at(pos + 12) == 7) {
        const int first = PassText(r, pos + size + 4);
        const int second = PassText(r, pos + size + 4 + first);
        pos += first + second;
      }
      pos += 37 + size;
    } else if (kind == 15) {
      pos += 37 + size;
    } else {
      break;
    }
  }
}

const char* YesNo(bool yes) { return yes ? "Yes" : "No"; }

const char* RankText(int rank) {
  static const char* const kRanks[] = {"0-Unitiated",  "1-Initiate", "2-Learner",     "3-Apprentice", "4-Journeyman",
                                       "5-Charge",     "6-Disciple", "7-Jedi Master", "8-Jedi Lord"};
  // The rank comes from a signed byte and can be negative, so both ends are tested before it is
  // used as an index.
  return rank >= 0 && rank <= 8 ? kRanks[rank] : "";
}

void StoreSettings(CServerRecord* record, int game, int flagsA, int flagsB, int maxRank) {
  // Team play is on for any bit of flagsB, while the others test single bits of flagsA: 0x18 means
  // a time limit and a frag limit but not the same level.
  const char* teamPlay = YesNo(flagsB != 0);
  const char* sameLevel = YesNo((flagsA & 0x80) != 0);
  const char* timeLimit = YesNo((flagsA & 0x08) != 0);
  const char* fragLimit = YesNo((flagsA & 0x10) != 0);
  srv_SetText(record, SRV_TEXT_TEAMPLAY, teamPlay);
  srv_SetText(record, SRV_TEXT_SAMELEVEL, sameLevel);
  srv_SetText(record, SRV_TEXT_TIMELIMIT, timeLimit);
  srv_SetText(record, SRV_TEXT_FRAGLIMIT, fragLimit);
  srv_SetRule(record, "Teamplay", teamPlay, 1);
  srv_SetRule(record, "Same Level", sameLevel, 1);
  srv_SetRule(record, "Timelimit", timeLimit, 1);
  srv_SetRule(record, "Fraglimit", fragLimit, 1);
  // The personalities bit is inverted: when it is set the rule reads "No".
  if (game == GAME_MOTS)
    srv_SetRule(record, "Personalities", YesNo((flagsB & 0x10) == 0), 1);
  else
    srv_SetRule(record, "Max Rank", RankText(maxRank), 1);
}

CServerRecord* CreateSessionRecord(CServerReply* reply, int gameType, bool zeroPings) {
  if (!query_TakeLanRecordSlot()) return nullptr;
  CServerRecord* record =
      srv_Create(nullptr, nullptr, reply->senderText.c_str(), nullptr, nullptr, nullptr,
                 static_cast<DWORD>(gameType) | REPLY_LAN_FOLDER, SRV_NO_FOLDER, gameType);
  if (record == nullptr) return nullptr;
  if (zeroPings) {
    record->ping = 0;
    record->averagePing = 0;
  }
  record->discoveryGameType = gameType;
  record->ipFlag = reply->ipFlag;
  // Registered last, so the record already carries its pings, discovery type and IP flag when it
  // enters the registry.
  srv_RegisterServer(gameType, record, 1);
  return record;
}

}  // namespace

CServerRecord* query_BindSessionRecord(CServerReply* reply, int gameType, bool zeroPings) {
  if (reply == nullptr) return nullptr;
  if (reply->server != nullptr) return reply->server;
  // The lookup before creating keeps a sender that is already registered for this game from
  // getting a second record.
  CServerRecord* record = srv_FindServer(gameType, reply->senderText);
  return record != nullptr ? record : CreateSessionRecord(reply, gameType, zeroPings);
}

int query_ParseDirectPlayReply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  // The highest fixed offset read below is 130, so this length covers every one of them.
  if (reply->data == nullptr || reply->length < kMinimumLength) return query_DropReply(reply);
  const ByteReader r(reply->data, reply->length);
  const int game = GameOfGuid(r);
  const SessionName session = ReadSessionName(r);

  CServerRecord* record = query_BindSessionRecord(reply, game, true);
  if (record == nullptr) return query_DropReply(reply);
  const bool firstAnswer = record->answerCount.load() == 0;
  // Taken before query_NoteAnswer, because a first answer that came over IP gets this earlier
  // value written back.
  const int lanFlag = record->lanFlag.load();
  query_NoteAnswer(record, reply);
  record->gameType = game;
  if (firstAnswer) {
    // a session answer is a LAN answer when it came over IPX, whoever asked
    record->lanFlag = reply->ipFlag == 0 ? 1 : lanFlag;
    record->demo = session.level == "JK1MPDEM-m4.jkl" ? 1 : 0;
  }

  StoreName(record, session.name);
  // Without a level the map is emptied, so one from an earlier answer does not stay.
  srv_SetMap(record, session.hasLevel ? session.level.c_str() : "");
  const int flagsA = r.at(kFlagsAAt), flagsB = r.at(kFlagsBAt);
  if (game == GAME_REVOLT) srv_SetText(record, SRV_TEXT_MODIFICATION, flagsA == 4 ? "Single Race" : "Battle Tag");
  // The counts and the rank are signed bytes: 0x08 is 8, 0xFF is -1.
  const int currentPlayers = static_cast<int8_t>(r.at(kCurrentPlayersAt));
  const int maxRank = static_cast<int8_t>(r.at(kMaxRankAt));
  record->maxPlayers = static_cast<int8_t>(r.at(kMaxPlayersAt));
  record->currentPlayers = currentPlayers;
  record->maxRank = maxRank;
  record->infoReceived = 1;

  srv_ClearPlayersSeen(record);
  // Stays between srv_ClearPlayersSeen and srv_PurgeUnseenPlayers, and starts where
  // ReadSessionName stopped.
  ReadPlayers(r, record, session.after, currentPlayers);
  record->playersReceived = 1;
  StoreSettings(record, game, flagsA, flagsB, maxRank);

  srv_PurgeUnseenPlayers(record);
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}
