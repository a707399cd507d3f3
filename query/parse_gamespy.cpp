// Replies of the backslash key/value protocol: "\key\value\..." with plain
// keys for the server settings and numbered keys for players and teams.
#include "query/parse_gamespy.h"

#include <climits>
#include <cstdlib>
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

constexpr size_t kKeyLimit = 255;
constexpr size_t kValueLimit = 1022;
constexpr int kPlayerSlots = 64;  // player numbers 0..63
constexpr int kNoPlayer = -1;

// ---- small helpers ----------------------------------------------------------------

bool Is(const std::string& text, const char* other) { return str_Equal(text.c_str(), other, 0) == 1; }

bool Begins(const std::string& text, const char* prefix) {
  const size_t n = strlen(prefix);
  return text.size() >= n && str_Equal(text.substr(0, n).c_str(), prefix, 0) == 1;
}

// A decimal number, clamped to the int range; 0 when there is none.
int Number(const char* text) {
  const long long v = strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}
int Number(const std::string& text) { return Number(text.c_str()); }
int NotNegative(int v) { return v < 0 ? 0 : v; }

// The packed colour of a colour index: the index in the low bits and its low
// nibble once more as the top colour.  Unsigned, so a wild index from the
// wire wraps instead of overflowing.
int PackedColor(int c) {
  const uint32_t u = static_cast<uint32_t>(c);
  return static_cast<int>(u + (u & 15u) * 16u);
}

// The player number after a key's prefix: below 0 counts as 0, above 63 as
// 63 (the table of named players has 64 rows).
int PlayerNumber(const std::string& key, size_t prefixLength) {
  const int n = Number(key.c_str() + prefixLength);
  return n < 0 ? 0 : (n >= kPlayerSlots ? kPlayerSlots - 1 : n);
}

// The team slot after a key's prefix, read as unsigned; -1 past the last slot.
int TeamSlot(const std::string& key, size_t prefixLength) {
  const unsigned long long n = strtoull(key.c_str() + prefixLength, nullptr, 10);
  return n < SRV_TEAM_COUNT ? static_cast<int>(n) : -1;
}

// ---- reading the pairs --------------------------------------------------------------------

// These texts after "\" begin the next key even though a blank follows the
// backslash; any other backslash followed by a blank belongs to the value.
bool BeginsNextKey(const ByteReader& r) {
  return r.startsWith(" time remaining\\", true, 1) || r.startsWith(" team scores\\", true, 1) ||
         r.startsWith(" team names\\", true, 1);
}

// Reads "key\value" from the position (just past a separating backslash) and
// steps over the backslash that ends the value.  false when the reply ends
// inside the key: a key without a value at the end is not handled.
bool NextPair(ByteReader& r, std::string& key, std::string& value) {
  value.clear();
  if (r.until("\\", key, kKeyLimit) < 0) return false;
  r.skip(1);
  str_TrimLeftChar(key, ' ');
  std::string part;
  for (;;) {
    const int stop = r.until("\\", part, kValueLimit - value.size());
    value += part;
    if (stop < 0) break;
    uint8_t next;
    if (r.peek(next, 1) && next == ' ' && !BeginsNextKey(r)) {
      if (value.size() < kValueLimit) value += '\\';
      r.skip(1);
      continue;
    }
    r.skip(1);
    break;
  }
  return true;
}

// ---- which game answered -----------------------------------------------------------

struct Detection {
  int guess = 0;
  bool demo = false;
  bool lineReply = false;  // the America's Army one-line reply
};

int GameFromGameName(const std::string& value, bool& demo) {
  struct Row {
    const char* text;
    bool prefix;
    int game;
  };
  static const Row kRows[] = {
      {"armygame", true, 51},     {"avp2", true, 40},        {"bfield1942", true, 53},
      {"blood2", true, 14},       {"bgate", true, 16},       {"ccrenegade", true, 45},
      {"daikatana", false, 66},   {"drakan", true, 29},      {"freedomforce", true, 50},
      {"globalops", true, 52},    {"jbnightfire", true, 57}, {"kingpin", true, 22},
      {"mohaa", false, 41},       {"mohaab", false, 70},     {"mohaas", false, 55},
      {"mohpa", false, 82},       {"nerfarena", true, 25},   {"Neverwinter Nights", true, 49},
      {"nolf", false, 36},        {"nolf2", false, 54},      {"opflash", true, 46},
      {"projectigi2", true, 56},  {"roguespear", true, 28},  {"rune", true, 35},
      {"serioussamse", true, 59}, {"serioussam", true, 43},  {"shogo", true, 11},
      {"sofretail", true, 31},    {"southpark", true, 23},   {"turok2", true, 19},
  };
  for (const Row& row : kRows) {
    if (row.prefix ? Begins(value, row.text) : Is(value, row.text)) return row.game;
  }
  if (value == "unreal2") return 69;  // the only name compared with case
  if (Begins(value, "unreal")) return 8;
  if (Is(value, "ut2")) return 48;
  if (Is(value, "ut2d")) {
    demo = true;
    return 48;
  }
  if (Is(value, "ut2004d")) {
    demo = true;
    return 72;
  }
  if (Is(value, "ut2004")) return 72;
  if (Begins(value, "ut")) return 24;
  if (Begins(value, "wot")) return 27;
  return 0;
}

Detection DetectGame(const ByteReader& reply, int recordType) {
  Detection d;
  d.guess = recordType;
  if (reply.at(0) == 0x00 && reply.at(1) == 0x5D && reply.at(2) == 0xAC && reply.at(3) == 0x81) d.guess = 0;
  if (reply.startsWith("armyops ", false) || reply.startsWith("unreal ", false)) {
    d.guess = GAME_ARMYOPERATIONS;
    d.lineReply = true;
    return d;
  }
  ByteReader r = reply;
  r.skip(1);
  std::string key, value;
  while (NextPair(r, key, value)) {
    if (Is(key, "gamename")) {
      const int game = GameFromGameName(value, d.demo);
      if (game != 0) d.guess = game;
      break;
    }
    if (Is(key, "gamever") && Begins(value, "shogo ")) {
      d.guess = GAME_SHOGO;
    } else if (Is(key, "gametype") &&
               (Is(value, "DiscArena") || Is(value, "DiscTournament") || Is(value, "MultiplayerLightcycles"))) {
      d.guess = GAME_TRON20;
    } else if (Is(key, "vietnam") || Is(key, "hbver") || Is(key, "uver")) {
      d.guess = GAME_VIETCONG;
    }
  }
  return d;
}

// The registries asked, in this order, for a sender when the reply does not
// say which game it is.
const int kSearchOrder[] = {72, 48, 24, 8,  51, 53, 22, 40, 45, 50, 52, 36, 54, 28, 14, 16, 29, 57,
                            41, 70, 55, 82, 25, 49, 46, 56, 35, 43, 59, 11, 23, 65, 19, 71, 27};

CServerRecord* BindRecord(CServerReply* reply, int& guess) {
  if (reply->server != nullptr) return reply->server;
  if (guess != 0) return query_BindReplyRecord(reply, guess);
  // a reply that names no game creates no LAN record: type 0 is no game
  for (int type : kSearchOrder) {
    CServerRecord* record = srv_FindServer(type, reply->senderText);
    if (record != nullptr) {
      guess = type;
      return record;
    }
  }
  return nullptr;
}

// ---- the pairs ---------------------------------------------------------------------------

struct ParseState {
  CServerRecord* record = nullptr;
  int type = 0;
  bool named[kPlayerSlots] = {};
  int characterPlayer = kNoPlayer;
  int bots = 0;
};

void SetField(ParseState& s, int field, int player, int value, const char* text = nullptr) {
  srv_SetPlayerField(s.record, field, value, 0.0f, text, player, 1);
}

void SetPing(ParseState& s, int player, int ping) {
  if (!srv_LockPlayers(s.record)) return;
  CPlayerRecord* p = srv_SetPlayerField(s.record, PLAYER_FIELD_PING, ping, 0.0f, nullptr, player, 0);
  const int bot = (ping == 0 && g_zeroPingPlayersAreBots.load()) ? 1 : 0;
  if (p != nullptr) p->isBot = bot;
  srv_UnlockPlayers(s.record);
  s.bots += bot;
}

void SetPassword(CServerRecord* record, int flag) {
  record->passwordFlag = flag;
  record->passwordFlag2 = flag;
}

void StoreName(CServerRecord* record, std::string name) {
  if (name.size() > SRV_NAME_MAX) name.resize(SRV_NAME_MAX);
  str_LimitRepeats(name, 3);
  srv_SetName(record, name.c_str());
  srv_RefreshColoredName(record);
}

void AppendComment(CServerRecord* record, const char* label, const std::string& value) {
  if (!srv_LockName(record)) return;
  std::string comments;
  srv_GetText(record, SRV_TEXT_COMMENTS, &comments);
  if (comments.find(label) == std::string::npos) {
    std::string line = comments.empty() ? "" : " ";
    line += label;
    line += value;
    srv_AppendText(record, SRV_TEXT_COMMENTS, line.c_str());
  }
  srv_UnlockName(record);
}

void SetPlayerTeam(ParseState& s, int player, const std::string& value) {
  const size_t info = value.find("AGP_TeamInfo");
  const int team = Number(info == std::string::npos ? value : value.substr(info + 12));
  if (s.type == GAME_UNREALTOURNAMENT) {
    static const struct {
      int color;
      const char* text;
    } kTeams[4] = {{4, "Red"}, {14, "Blue"}, {3, "Green"}, {12, "Gold"}};
    const bool known = team >= 0 && team < 4;
    const int color = known ? kTeams[team].color : 0;
    SetField(s, PLAYER_FIELD_COLORS, player, PackedColor(color), known ? kTeams[team].text : "NONE");
    return;
  }
  const int limited = team < 0 ? 0 : (team > 14 ? 14 : team);
  SetField(s, PLAYER_FIELD_COLORS, player, PackedColor(limited));
}

int ColorIndex(const std::string& value) {
  if (Begins(value, "Green")) return 14;
  if (Begins(value, "Red")) return 4;
  if (Begins(value, "Yellow")) return 12;
  if (Begins(value, "Blue")) return 13;
  return Number(value);
}

bool UsesGameTypeText(int type) { return game_HasFact(static_cast<DWORD>(type), GAME_FACT_GAMETYPE_TEXT) != 0; }

// The player-keyed rows.  true when the key was one of them (none of them is
// kept as a rule).
bool ApplyPlayerKey(ParseState& s, const std::string& key, const std::string& value) {
  static const char* const kIgnored[] = {"topstatus_", "skin_", "character_", "keyhash_", "face_",      "goal_",
                                         "leader_",    "mesh_", "ngsecret_",  "class_",   "playertype", "roe_"};
  const int v = Number(value);
  if (Begins(key, "player_")) {
    const int n = PlayerNumber(key, 7);
    SetField(s, PLAYER_FIELD_NAME, n, 0, value.c_str());
    s.named[n] = true;
  } else if (Begins(key, "playername_")) {
    const int n = PlayerNumber(key, 11);
    SetField(s, PLAYER_FIELD_NAME, n, 0, value.c_str());
    s.named[n] = true;
    s.characterPlayer = n;
  } else if (Begins(key, "score_t")) {
    const int slot = TeamSlot(key, 7);
    if (slot >= 0) s.record->teamScores[slot] = v;
  } else if (Begins(key, "scored_")) {
    SetField(s, PLAYER_FIELD_SCORE, PlayerNumber(key, 7), v);
  } else if (Begins(key, "frags_") || Begins(key, "kills_")) {
    SetField(s, PLAYER_FIELD_FRAGS, PlayerNumber(key, 6), v);
  } else if (Begins(key, "score_")) {
    SetField(s, s.type == GAME_BATTLEFIELD1942 ? PLAYER_FIELD_SCORE : PLAYER_FIELD_FRAGS, PlayerNumber(key, 6), v);
  } else if (Begins(key, "team_")) {
    SetPlayerTeam(s, PlayerNumber(key, 5), value);
  } else if (Begins(key, "deaths_")) {
    SetField(s, PLAYER_FIELD_DEATHS, PlayerNumber(key, 7), v);
  } else if (Begins(key, "enemy_")) {
    SetField(s, PLAYER_FIELD_SCORE, PlayerNumber(key, 6), NotNegative(v));
  } else if (Begins(key, "honor_")) {
    SetField(s, PLAYER_FIELD_HONOR, PlayerNumber(key, 6), NotNegative(v));
  } else if (Begins(key, "kia_")) {
    SetField(s, PLAYER_FIELD_DEATHS, PlayerNumber(key, 4), v);
  } else if (Begins(key, "color_")) {
    SetField(s, PLAYER_FIELD_COLORS, PlayerNumber(key, 6), PackedColor(ColorIndex(value)));
  } else if (Begins(key, "ping_")) {
    SetPing(s, PlayerNumber(key, 5), v);
  } else if (Begins(key, "race_")) {
    if (s.type == GAME_ALIENSVERSUSPREDATOR2)
      SetField(s, PLAYER_FIELD_COLORS, PlayerNumber(key, 5), PackedColor(v == 0 ? 4 : (v == 1 ? 13 : 0)));
  } else if (Begins(key, "level_")) {
    SetField(s, PLAYER_FIELD_LEVEL, PlayerNumber(key, 6), v);
  } else if (Begins(key, "charactername")) {
    if (s.characterPlayer != kNoPlayer) SetField(s, PLAYER_FIELD_NAME, s.characterPlayer, 0, value.c_str());
  } else if (Begins(key, "characterlevel")) {
    if (s.characterPlayer != kNoPlayer) SetField(s, PLAYER_FIELD_LEVEL, s.characterPlayer, NotNegative(v));
  } else {
    for (const char* prefix : kIgnored)
      if (Begins(key, prefix)) return true;
    return false;
  }
  return true;
}

// One pair.  Returns true when the pair is also kept as a rule.
bool ApplyPair(ParseState& s, const std::string& key, const std::string& value) {
  CServerRecord* record = s.record;
  if (Begins(key, "queryid")) {
    const float id = static_cast<float>(strtod(value.c_str(), nullptr));
    uint32_t bits;
    memcpy(&bits, &id, sizeof bits);
    record->queryScratch[0] = bits;
    return false;
  }
  if (Is(key, "dedic")) {
    record->dedicated = Number(value) != 0 ? 1 : 0;
  } else if (Is(key, "dedicated")) {
    record->dedicated = Is(value, "YES") ? 1 : (Is(value, "NO") ? 0 : (Number(value) != 0 ? 1 : 0));
  } else if (Begins(key, "gamename")) {
  } else if (Begins(key, "hostname")) {
    StoreName(record, value);
  } else if (Begins(key, "gamever")) {
    srv_SetText(record, SRV_TEXT_VERSION, value.c_str());
    if (Begins(value, "demo ")) record->demo = 1;
  } else if (Begins(key, "hostport")) {
    srv_SetText(record, SRV_TEXT_JOINPORT, value.c_str());
  } else if (Begins(key, "timelimit") || Begins(key, "time limit")) {
    srv_SetText(record, SRV_TEXT_TIMELIMIT, value.c_str());
  } else if (Begins(key, "fraglimit") || Begins(key, "frag limit")) {
    srv_SetText(record, SRV_TEXT_FRAGLIMIT, value.c_str());
  } else if (Begins(key, "PasswordProtection")) {
    if (!value.empty() && value[0] == '1') SetPassword(record, 1);
    if (!value.empty() && value[0] == '0') SetPassword(record, 0);
  } else if (Begins(key, "password")) {
    const char c = value.empty() ? 0 : value[0];
    if (c == '1' || c == 'T' || c == 't') SetPassword(record, 1);
    if (c == '0' || c == 'F' || c == 'f') SetPassword(record, 0);
  } else if (Begins(key, "ChangeLevels")) {
    srv_SetText(record, SRV_TEXT_SAMELEVEL, Is(value, "True") ? "Yes" : "No");
  } else if (Begins(key, "mapname")) {
    srv_SetMap(record, value.c_str());
  } else if (Begins(key, "numplayers")) {
    // the players of the reply before are purged here, not at the end
    srv_PurgeUnseenPlayers(record);
    srv_ClearPlayersSeen(record);
    record->currentPlayers = NotNegative(Number(value));
    return false;
  } else if (Begins(key, "maxplayers")) {
    record->maxPlayers = NotNegative(Number(value));
    return false;
  } else if (Is(key, "reservedslots")) {
    record->reservedSlots = Number(value);
  } else if (Is(key, "sv_punkbuster")) {
    record->punkBuster = Number(value) != 0 ? 1 : 0;
  } else if (Begins(key, "team_t")) {
    const int slot = TeamSlot(key, 6);
    if (slot >= 0) srv_SetTeamName(record, slot, value.c_str());
    return false;
  } else if (Begins(key, "teamname_")) {
    const int slot = TeamSlot(key, 9);
    if (slot >= 0) {
      srv_SetTeamName(record, slot, value.c_str());
      if (Is(value, "axis")) record->teamColors[slot] = 0xFF7F7F;
      if (Is(value, "allied")) record->teamColors[slot] = 0x7F7FFF;
    }
    return false;
  } else if (ApplyPlayerKey(s, key, value)) {
    return false;
  } else if (Begins(key, "details")) {
    srv_SetText(record, SRV_TEXT_COMMENTS, value.c_str());
  } else if (Begins(key, "gametype")) {
    if (UsesGameTypeText(s.type)) {
      std::string text = value.substr(0, SRV_GAMETYPETEXT_MAX);
      str_ToLower(text);
      srv_SetText(record, SRV_TEXT_GAMETYPE, text.c_str());
    } else {
      srv_SetText(record, SRV_TEXT_MODIFICATION, value.c_str());
    }
  } else if (Is(key, "modname") || Begins(key, "gameid")) {
    srv_SetText(record, SRV_TEXT_MODIFICATION, value.c_str());
  } else if (Begins(key, "mutators")) {
    srv_SetText(record, SRV_TEXT_MODE, value.c_str());
  } else if (Begins(key, "adminname")) {
    AppendComment(record, "Admin: ", value);
  } else if (Begins(key, "adminemail")) {
    AppendComment(record, "E-mail: ", value);
  }
  return true;
}

void ReadPairs(ParseState& s, ByteReader r) {
  r.skip(1);  // the leading backslash
  std::string key, value;
  while (NextPair(r, key, value)) {
    if (Is(key, "final")) {
      // the key only ends the reply; it is no setting of the server
      s.record->queryScratch[1] = 1;
      s.record->rulesReceived = 1;
      s.record->playersReceived = 1;
      continue;
    }
    if (ApplyPair(s, key, value)) srv_SetRule(s.record, key.c_str(), value.c_str(), 1);
  }
}

// ---- the America's Army line ------------------------------------------------------------

// "armyops <port> <name> <players>/<max>": the name may hold blanks, so the
// counts are found from the end.
void ReadLineReply(CServerRecord* record, const ByteReader& r) {
  const int start = r.startsWith("armyops ", false) ? 8 : 7;
  const std::string line = r.textAt(start, r.size() - start);
  const size_t portEnd = line.find(' ');
  srv_SetText(record, SRV_TEXT_JOINPORT, line.substr(0, portEnd).c_str());
  if (portEnd == std::string::npos) return;
  size_t countsEnd = line.size();
  const size_t slash = line.rfind('/');
  if (slash != std::string::npos && slash > portEnd) {
    record->maxPlayers = NotNegative(Number(line.substr(slash + 1)));
    countsEnd = slash;
  }
  // the port's blank is found at the latest, so the name may come out empty
  const size_t blank = line.rfind(' ', countsEnd - 1);
  record->currentPlayers = NotNegative(Number(line.substr(blank + 1, countsEnd - blank - 1)));
  StoreName(record, blank > portEnd ? line.substr(portEnd + 1, blank - portEnd - 1) : std::string());
}

}  // namespace

int query_ParseGameSpyReply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  const int recordType = reply->server != nullptr ? reply->server->gameType.load() : 0;
  Detection detection = DetectGame(r, recordType);

  CServerRecord* record = BindRecord(reply, detection.guess);
  if (record == nullptr) return query_DropReply(reply);
  // A reply that names no game keeps the record's type: type 0 would leave
  // the server without a query of its own.
  if (detection.guess != 0) record->gameType = detection.guess;
  query_NoteAnswer(record, reply);
  record->demo = detection.demo ? 1 : 0;

  ParseState state;
  state.record = record;
  state.type = record->gameType.load();
  if (state.type == GAME_UNREALTOURNAMENT) {
    srv_SetTeamName(record, 4, "Red");
    srv_SetTeamName(record, 14, "Blue");
    srv_SetTeamName(record, 3, "Green");
    srv_SetTeamName(record, 12, "Gold");
    srv_SetTeamName(record, 0, "NONE");
  }
  if (detection.lineReply)
    ReadLineReply(record, r);
  else if (r.size() >= 2)
    ReadPairs(state, r);

  record->bots = state.bots;
  for (int n = 0; n < kPlayerSlots; ++n)
    if (state.named[n]) SetField(state, PLAYER_FIELD_NONE, n, 0);
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}
