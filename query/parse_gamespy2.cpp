// Replies of the GameSpy second and third query protocols.  A header of five
// bytes (0x00 and the echoed request id, whose last two bytes are 0x81 and
// the game type), then NUL-terminated key/value pairs, then either the
// player and team tables of the second version or the column blocks of the
// third (a reply the receive loop joined from "splitnum" datagrams).  The
// binary LAN answer of Star Wars Battlefront has a layout of its own, and
// "EYE1" replies (Painkiller answers both protocols) go to the ASE parser.
#include "query/parse_gamespy2.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/game.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/parse_ase.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

constexpr size_t kTextLimit = 1023;  // keys, values and names: 1,024-byte work buffers
constexpr int kKeyValueStart = 5;
constexpr int kJoinedStart = 16;  // after "splitnum", the packet number and the section id
constexpr int kBattlefrontTexts = 9;
constexpr int kBattlefrontNumbers = 33;
constexpr int kMaxFieldKinds = 16;
constexpr int kMaxShownPlayers = 65;
constexpr int kUnset = -9999;
constexpr int kRed = 4;    // team code of the red side, also its team slot
constexpr int kBlue = 14;  // team code of the blue side, also its team slot
constexpr int kTeamListSize = SRV_TEAM_COUNT;

// ---- small helpers ----------------------------------------------------------------

bool Is(const std::string& text, const char* name) { return str_Equal(text.c_str(), name, 0) == 1; }

// "%d": a decimal number, 0 for text that is not one (clamped to 32 bits).
int Number(const std::string& text) {
  const long long value = strtoll(text.c_str(), nullptr, 10);
  return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int>(value));
}

// "%u": an unsigned decimal number, 0 for text that is not one.
int Unsigned(const std::string& text) {
  return static_cast<int>(static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10)));
}

std::string Lower(std::string text) {
  str_ToLower(text);
  return text;
}

bool IsGameSpy2Game(int type) {
  return game_GetReplyFamily(static_cast<DWORD>(type), 0) == GAME_REPLY_GAMESPY2;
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

std::string GetText(CServerRecord* record, SrvTextField field) {
  std::string text;
  srv_GetText(record, field, &text);
  return text;
}

// ---- the Battlefront LAN answer: realignment ------------------------------------------

// The byte that starts four bits into the bytes at the position; the last
// byte of the reply has no successor, so its high half stands alone.
BYTE ShiftedByteAt(const ByteReader& r, int position) {
  const int next = r.at(position + 1);
  const BYTE pair[2] = {static_cast<BYTE>(r.at(position)), static_cast<BYTE>(next < 0 ? 0 : next)};
  return util_ReadNibbleShiftedByte(pair);
}

// The answer's three texts arrive shifted by half a byte: realigned in place,
// each a length byte, then that many characters (at least one).
void RealignBattlefront(CServerReply* reply) {
  const ByteReader r(reply->data, reply->length);
  int position = kBattlefrontTexts;
  for (int text = 0; text < 3 && position < r.size(); ++text) {
    reply->data[position] = ShiftedByteAt(r, position);
    const int count = std::max<int>(reply->data[position], 1);
    ++position;
    for (int i = 0; i < count && position < r.size(); ++i, ++position)
      reply->data[position] = ShiftedByteAt(r, position);
  }
}

// ---- the key/value section ---------------------------------------------------------

// Reads the next pair; false at the end of the section (an empty key followed
// by an empty value, or in the joined form by the byte 0x01, either stepped
// over) or where the reply ends inside a key.  A value cut by the end of the
// reply is used as far as it goes.
bool NextPair(ByteReader& r, bool joined, std::string& key, std::string& value) {
  value.clear();
  if (!r.cstr(key, kTextLimit)) return false;
  uint8_t next;
  if (key.empty() && (!r.peek(next) || next == 0 || (joined && next == 0x01))) {
    r.skip(1);
    return false;
  }
  r.cstr(value, kTextLimit);
  return true;
}

// ---- which game answered -------------------------------------------------------------

struct Detection {
  int type = 0;
  int demo = 0;
  bool joined = false;  // "splitnum": the third version's joined form
};

void DetectGameName(Detection& d, const std::string& value) {
  static const struct {
    const char* name;
    int type;
    int demo;
  } kNames[] = {{"armygame", 51, 0},     {"battlefield2", 89, 0}, {"battlefield2d", 89, 1}, {"bf2142", 104, 0},
                {"bfvietnam", 73, 0},    {"bfv_ww2mod", 73, 0},   {"poe", 73, 0},          {"contractjack", 67, 0},
                {"contractjackd", 67, 1}, {"fear", 90, 0},        {"feard", 90, 1},         {"stella", 104, 0},
                {"stellad", 104, 1},     {"tribesv", 83, 0},      {"tribesvd", 83, 1}};
  // the first of these keys ends the scan, so the mark is still clear here
  for (const auto& row : kNames) {
    if (!Is(value, row.name)) continue;
    d.type = row.type;
    d.demo = row.demo;
    return;
  }
}

// Reads the pairs once without storing anything.
Detection DetectGame(ByteReader r, int headerType) {
  Detection d;
  d.type = headerType;
  std::string key, value;
  for (;;) {
    if (!r.cstr(key, kTextLimit)) break;
    if (Is(key, "splitnum")) {
      d.joined = true;
      if (!r.skip(2)) break;  // packet number and section id
      continue;
    }
    const bool complete = r.cstr(value, kTextLimit);
    if (key.empty() && value.empty()) break;
    if (Is(key, "gamevariant")) {
      if (d.type == GAME_SWAT4 && Is(value, "SWAT 4X")) d.type = GAME_SWAT4_STETCHKOV;
      else if (d.type == GAME_SWAT4_STETCHKOV && Is(value, "SWAT 4")) d.type = GAME_SWAT4;
    } else if (Is(key, "gamename") || Is(key, "game_id") || Is(key, "gsgamename")) {
      DetectGameName(d, value);
      break;
    } else if (Is(key, "gamever")) {
      if (d.type == GAME_HALO && Is(value, "01.00.00.0609")) d.type = GAME_HALOCE;
    }
    if (!complete) break;
  }
  return d;
}

// ---- the key/value section: the record ------------------------------------------------

struct Section {
  int type = 0;
  std::string teamList[kTeamListSize];  // team names the players refer to
  std::string mapPart, missionPart;     // Armed Assault's map is "map/mission"
  int columnPlayers = 0;                // "numplayers": the size of the column tables
};

const char* OptionName(int id) {
  switch (id) {
    case 0: return "RunSpeed";
    case 3: return "FriendlyFire";
    case 8: return "ScoreLimit";
    case 9: return "TimeLimit";
    case 12: return "NumRounds";
    case 20: return "MaxPlayers";
    case 27: return "UseWeaponRestrictions";
    default: return nullptr;
  }
}

// F.E.A.R.'s "options": "(id)value;(id)(value);..." -> one rule per item.
void StoreOptions(CServerRecord* record, std::string value) {
  if (value.size() > 255) value.resize(255);
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    std::string item = value.substr(start, end - start);
    start = end + 1;
    const size_t close = item.find(')');
    if (close == std::string::npos) continue;
    const size_t open = (!item.empty() && item[0] == '(') ? 1 : 0;
    const std::string id = item.substr(open, close > open ? close - open : 0);
    std::string setting = item.substr(close + 1);
    if (!setting.empty() && setting[0] == '(') {
      setting.erase(0, 1);
      const size_t last = setting.find(')');
      if (last != std::string::npos) setting.resize(last);
    }
    const char* name = OptionName(Number(id));
    srv_SetRule(record, name != nullptr ? name : id.c_str(), setting.c_str(), 1);
  }
}

void SetMapParts(CServerRecord* record, const Section& s) {
  const std::string map = s.mapPart + "/" + s.missionPart;
  srv_SetMap(record, map.c_str());
}

void SetTeam(CServerRecord* record, Section& s, int entry, const std::string& name, bool slotToo) {
  s.teamList[entry] = name;
  if (slotToo) srv_SetTeamName(record, entry, name.c_str());
}

void ApplyPair(CServerRecord* record, Section& s, const std::string& key, const std::string& value) {
  const int type = s.type;
  if (Is(key, "anticheat")) {
    record->punkBuster = Number(value) != 0 ? 1 : 0;
  } else if (Is(key, "hostname")) {
    StoreName(record, value);
    if (type != GAME_PAINKILLER) record->infoReceived = 1;
  } else if (Is(key, "engineversion") || Is(key, "gamever") || Is(key, "vCRC")) {
    srv_SetText(record, SRV_TEXT_VERSION, value.c_str());
  } else if (Is(key, "hostport")) {
    srv_SetText(record, SRV_TEXT_JOINPORT, value.c_str());
  } else if (Is(key, "maxplayers")) {
    record->maxPlayers = Number(value);
  } else if (Is(key, "password") || Is(key, "custom_locked_key") || Is(key, "s7")) {
    SetPassword(record, Number(value) != 0 ? 1 : 0);
  } else if (Is(key, "mapname") || Is(key, "p1073741825")) {
    s.mapPart = value;
    if (type == GAME_ARMEDASSAULT)
      SetMapParts(record, s);
    else
      srv_SetMap(record, value.c_str());
  } else if (Is(key, "mission")) {
    s.missionPart = value;
    if (type == GAME_ARMEDASSAULT) SetMapParts(record, s);
  } else if (Is(key, "bf2_dedicated") || Is(key, "dedicated")) {
    record->dedicated = Number(value) != 0 ? 1 : 0;
  } else if (Is(key, "bIsDedicated")) {
    record->dedicated = Is(value, "True") ? 1 : 0;
  } else if (Is(key, "gamemode") || Is(key, "game_classic") || Is(key, "teamplay")) {
  } else if (Is(key, "modname")) {
    srv_SetText(record, SRV_TEXT_MODIFICATION, value.c_str());
  } else if (Is(key, "numplayers")) {
    record->currentPlayers = Number(value);
    s.columnPlayers = Number(value);
  } else if (Is(key, "NumPrivateConnections")) {
    record->reservedSlots = Unsigned(value);
  } else if (Is(key, "p268435703")) {
    record->bots = Unsigned(value);
  } else if (Is(key, "gametype") || Is(key, "p1073741826")) {
    srv_SetText(record, SRV_TEXT_GAMETYPE, value.c_str());
  } else if (Is(key, "bf2_reservedslots") || Is(key, "bf2142_reservedslots")) {
    record->reservedSlots = Number(value);
  } else if (Is(key, "bf2_team1") || Is(key, "bf2142_team1")) {
    SetTeam(record, s, 1, value, false);
  } else if (Is(key, "bf2_team2") || Is(key, "bf2142_team2")) {
    SetTeam(record, s, 2, value, false);
  } else if (Is(key, "bf2_team3") || Is(key, "bf2142_team3")) {
    SetTeam(record, s, 3, value, false);
  } else if (Is(key, "bf2_team4") || Is(key, "bf2142_team4")) {
    SetTeam(record, s, 4, value, false);
  } else if (Is(key, "teamone") || Is(key, "teamname_0")) {
    SetTeam(record, s, 1, value, true);
  } else if (Is(key, "teamtwo") || Is(key, "teamname_1")) {
    SetTeam(record, s, 2, value, true);
  } else if (Is(key, "teamthree") || Is(key, "teamname_2")) {
    SetTeam(record, s, 3, value, false);
  } else if (Is(key, "teamfour") || Is(key, "teamname_3")) {
    SetTeam(record, s, 4, value, false);
  } else if (Is(key, "teamonescore")) {
    record->teamScores[kRed] = Number(value);
  } else if (Is(key, "teamtwoscore")) {
    record->teamScores[kBlue] = Number(value);
  } else if (Is(key, "gamevariant")) {
    if (GetText(record, SRV_TEXT_MODIFICATION).empty()) srv_SetText(record, SRV_TEXT_MODIFICATION, value.c_str());
  } else if (Is(key, "fraglimit") || Is(key, "p268435704")) {
    srv_SetText(record, SRV_TEXT_FRAGLIMIT, value.c_str());
  } else if (Is(key, "options")) {
    if (type == GAME_FEAR) StoreOptions(record, value);
  } else if (Is(key, "timelimit") || Is(key, "p268435705")) {
    srv_SetText(record, SRV_TEXT_TIMELIMIT, value.c_str());
  }
}

bool MapIsOneOf(const std::string& map, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (Is(map, name)) return true;
  return false;
}

// Expansion packs of the Battlefield games are known by their maps only.
void DetectExpansion(CServerRecord* record, int type) {
  const std::string map = GetText(record, SRV_TEXT_MAP);
  const std::string modification = GetText(record, SRV_TEXT_MODIFICATION);
  if (type == GAME_BATTLEFIELD2 && modification == "bf2") {
    if (MapIsOneOf(map, {"midnight sun", "operation harvest", "operation road rage"}))
      srv_SetText(record, SRV_TEXT_MODIFICATION, "bf2_armored_fury");
    if (MapIsOneOf(map, {"great wall", "operation smoke screen", "taraba quarry"}))
      srv_SetText(record, SRV_TEXT_MODIFICATION, "bf2_euro_force");
  } else if (type == GAME_BATTLEFIELD2142 && modification == "bf2142") {
    if (MapIsOneOf(map, {"bridge_at_remagen", "liberation_of_leipzig", "port_bavaria"}))
      srv_SetText(record, SRV_TEXT_MODIFICATION, "bf2142_northern_strike");
  }
}

// Star Wars Battlefront II names the mode at the end of the map: "..._ctf".
void DetectBattlefront2Mode(CServerRecord* record) {
  const std::string map = GetText(record, SRV_TEXT_MAP);
  const size_t underscore = map.rfind('_');
  if (underscore == std::string::npos) return;
  static const struct {
    const char* suffix;
    const char* mode;
  } kModes[] = {{"_1flag", "1flag"}, {"_ass", "assault"},   {"_con", "conquest"}, {"_ctf", "ctf"},
                {"_eli", "elimination"}, {"_hunt", "hunt"}, {"_obj", "objective"}};
  const std::string suffix = Lower(map.substr(underscore));
  for (const auto& row : kModes)
    if (suffix == row.suffix) srv_SetText(record, SRV_TEXT_GAMETYPE, row.mode);
  srv_SetRule(record, "gametype", GetText(record, SRV_TEXT_GAMETYPE).c_str(), 1);
}

void AfterSection(CServerRecord* record, Section& s) {
  if (s.type == GAME_STALKER_SHADOWCHERNOBYL || s.type == GAME_STALKER_CLEARSKY) {
    s.teamList[1] = "Red";
    s.teamList[2] = "Blue";
  }
  DetectExpansion(record, s.type);
  if (s.type == GAME_STARWARSBATTLEFRONT2) DetectBattlefront2Mode(record);
  if (record->currentPlayers.load() > kMaxShownPlayers) record->currentPlayers = kMaxShownPlayers;
  if (record->maxPlayers.load() > kMaxShownPlayers) record->maxPlayers = kMaxShownPlayers;
}

// ---- storing a player ------------------------------------------------------------------

struct Player {
  int id = 0;
  std::string name;
  std::string idText;
  int frags = 0;
  int deaths = 0;
  int score = 0;
  int ping = 0;
  int skill = 0;
  int honor = 0;
  int heroPoints = 0;
  int rank = 0;
  int headshots = 0;
  int bot = 0;
  int teamCode = 0;
  std::string teamText;
};

// Both player forms store through here; extra fields go by their codes.
void StorePlayer(CServerRecord* record, const Player& p, bool columns) {
  if (!srv_LockPlayers(record)) return;
  CPlayerRecord* player =
      srv_UpdatePlayer(record, p.name.c_str(), p.frags, p.deaths, p.ping, p.teamText.c_str(), p.teamCode, p.teamCode,
                       p.teamCode, 0, 0, 0, 0, p.id, nullptr, -1, p.skill, p.heroPoints, static_cast<COLORREF>(-1), 0);
  if (player != nullptr) {
    player->isBot = p.bot;
    srv_SetPlayerField(record, PLAYER_FIELD_SCORE, p.score, 0.0f, nullptr, p.id, 0);
    if (columns) {
      srv_SetPlayerField(record, PLAYER_FIELD_RANK, p.rank, 0.0f, nullptr, p.id, 0);
      srv_SetPlayerField(record, PLAYER_FIELD_HEADSHOTS, p.headshots, 0.0f, nullptr, p.id, 0);
    } else {
      srv_SetPlayerField(record, PLAYER_FIELD_HONOR, p.honor, 0.0f, nullptr, p.id, 0);
    }
    srv_SetPlayerField(record, PLAYER_FIELD_IDTEXT, 0, 0.0f, p.idText.c_str(), p.id, 0);
  }
  srv_UnlockPlayers(record);
  record->playersReceived = 1;
}

// ---- the second version's player and team tables -----------------------------------------

enum Kind { kIgnored, kName, kIdText, kFrags, kDeaths, kScore, kPing, kTeam, kSkill, kHonor, kHeroPoints };

Kind PlayerFieldKind(const std::string& name) {
  static const struct {
    const char* name;
    Kind kind;
  } kKinds[] = {{"player_", kName}, {"name_", kName},   {"pid_", kIdText},   {"frags_", kFrags},
                {"kills_", kFrags}, {"deaths_", kDeaths}, {"kia_", kDeaths},   {"losses_", kDeaths},
                {"score_", kScore}, {"enemy_", kScore},   {"wins_", kScore},   {"ping_", kPing},
                {"team_", kTeam},   {"skill_", kSkill},   {"honor_", kHonor},  {"heropoints_", kHeroPoints}};
  for (const auto& row : kKinds)
    if (Is(name, row.name)) return row.kind;
  return kIgnored;
}

Kind TeamFieldKind(const std::string& name) {
  if (Is(name, "team_t")) return kName;
  if (Is(name, "score_t")) return kScore;
  return kIgnored;
}

// The field names of a table, up to an empty name.  Only the first 16 get a
// kind; the values of any further field are read and passed over.
struct Fields {
  Kind kinds[kMaxFieldKinds] = {};
  int count = 0;
  Kind at(int field) const { return field < kMaxFieldKinds ? kinds[field] : kIgnored; }
};

Fields ReadFieldNames(ByteReader& r, Kind (*kindOf)(const std::string&)) {
  Fields fields;
  std::string name;
  while (r.cstr(name, kTextLimit) && !name.empty()) {
    if (fields.count < kMaxFieldKinds) fields.kinds[fields.count] = kindOf(name);
    ++fields.count;
  }
  return fields;
}

void TeamOfNumber(int type, const Section& s, int team, Player& p) {
  if (team == 0) {
    p.teamText = "Red";
    p.teamCode = kRed;
  } else if (team == 1 || team == 2) {
    const int code = team == 1 ? kRed : kBlue;
    if (type == GAME_BATTLEFIELDVIETNAM) {
      p.teamText = team == 1 ? "N.V.A." : "U.S.";
    } else if (type == GAME_STARWARSBATTLEFRONT || type == GAME_STARWARSBATTLEFRONT2) {
      p.teamText = team == 1 ? "Empire" : "Rebels";
    } else if (type == GAME_BATTLEFIELD2 || !s.teamList[team].empty()) {
      p.teamText = s.teamList[team];
    } else {
      p.teamText = "Blue";
      p.teamCode = kBlue;
      return;
    }
    p.teamCode = code;
  }
}

int TeamNumber(const Section& s, const std::string& value) {
  if (str_IsInteger(value.c_str())) return Number(value);
  for (int entry = 0; entry < kTeamListSize; ++entry)
    if (Is(s.teamList[entry], value.c_str())) return entry;
  return 0;
}

void ReadGameSpy2Players(ByteReader& r, CServerRecord* record, const Section& s) {
  uint8_t count = 0;
  r.u8(count);
  const Fields fields = ReadFieldNames(r, PlayerFieldKind);
  int bots = 0;
  std::string value;
  for (int index = 0; index < count && !r.atEnd(); ++index) {
    Player p;
    p.id = index;
    p.frags = p.deaths = p.score = kUnset;
    int team = kUnset;
    bool named = false;
    for (int field = 0; field < fields.count && !r.atEnd(); ++field) {
      r.cstr(value, kTextLimit);
      switch (fields.at(field)) {
        case kName: p.name = value; named = true; break;
        case kIdText: p.idText = value; break;
        case kFrags: p.frags = Number(value); break;
        case kDeaths: p.deaths = Number(value); break;
        case kScore: p.score = Number(value); break;
        case kPing:
          if (!value.empty()) {
            p.ping = Number(value);
            if (query_PlayerIsBot(s.type, p.ping)) p.bot = 1;
          }
          break;
        case kTeam: team = TeamNumber(s, value); break;
        case kSkill: p.skill = Number(value); break;
        case kHonor: p.honor = Number(value); break;
        case kHeroPoints: p.heroPoints = Number(value); break;
        case kIgnored: break;
      }
    }
    if (!named) continue;
    TeamOfNumber(s.type, s, team, p);
    StorePlayer(record, p, false);
    bots += p.bot;
  }
  record->bots = bots;
}

void ReadGameSpy2Teams(ByteReader& r, CServerRecord* record) {
  uint8_t count = 0;
  if (!r.skip(1) || !r.u8(count)) return;
  const Fields fields = ReadFieldNames(r, TeamFieldKind);
  std::string value;
  for (int team = 0; team < count && !r.atEnd(); ++team) {
    std::string name;
    bool named = false;
    int score = kUnset;
    for (int field = 0; field < fields.count && !r.atEnd(); ++field) {
      r.cstr(value, kTextLimit);
      if (fields.at(field) == kName) {
        name = value;
        named = true;
      } else if (fields.at(field) == kScore) {
        score = Number(value);
      }
    }
    if (!named || team >= SRV_TEAM_COUNT) continue;
    srv_SetTeamName(record, team, name.c_str());
    record->teamScores[team == 0 ? kRed : (team == 1 ? kBlue : 0)] = score;
  }
}

// ---- the third version's column blocks --------------------------------------------------

enum Column { kColIgnored, kColName, kColIdText, kColScore, kColPing, kColBot, kColTeam, kColHeadshots, kColRank,
              kColDeaths, kColSkill, kColHeroPoints };

Column ColumnOf(const std::string& name) {
  static const struct {
    const char* name;
    Column column;
  } kColumns[] = {{"player_", kColName},         {"pid_", kColIdText},    {"kills_", kColScore},
                  {"score_", kColScore},         {"ping_", kColPing},     {"AIBot_", kColBot},
                  {"team_", kColTeam},           {"rank_", kColRank},     {"headshots_", kColHeadshots},
                  {"deaths_", kColDeaths},       {"skill_", kColSkill},   {"heropoints_", kColHeroPoints}};
  for (const auto& row : kColumns)
    if (Is(name, row.name)) return row.column;
  return kColIgnored;
}

struct ColumnPlayer {
  Player p;
  bool named = false;
  int team = 0;
};

void StoreColumnValue(ColumnPlayer& c, Column column, const std::string& value, int type) {
  switch (column) {
    case kColName: c.p.name = value; c.named = true; break;
    case kColIdText: c.p.idText = value; break;
    case kColScore: c.p.score = Number(value); break;
    case kColPing:
      c.p.ping = Number(value);
      if (query_PlayerIsBot(type, c.p.ping)) c.p.bot = 1;
      break;
    case kColBot: c.p.bot = Number(value) != 0 ? 1 : 0; break;
    case kColTeam: c.team = Number(value); break;
    case kColHeadshots: c.p.headshots = Number(value); break;
    case kColRank: c.p.rank = Number(value); break;
    case kColDeaths: c.p.deaths = Number(value); break;
    case kColSkill: c.p.skill = Number(value); break;
    case kColHeroPoints: c.p.heroPoints = Number(value); break;
    case kColIgnored: break;
  }
}

// The values of one column from its start index on, up to an empty value or
// the player count the reply gave; only the first `stored` players have a
// place in the table, the values of any further ones are passed over.
void ReadColumnValues(ByteReader& r, ColumnPlayer* table, int stored, int sent, Column column, int type) {
  uint8_t start = 0;
  if (!r.u8(start)) return;
  std::string value;
  for (int index = start;; ++index) {
    uint8_t next;
    if (index >= sent) {
      if (r.peek(next) && next == 0) r.skip(1);  // the column's closing empty value
      return;
    }
    const bool complete = r.cstr(value, kTextLimit);
    if (value.empty()) return;
    if (index < stored) StoreColumnValue(table[index], column, value, type);
    if (!complete) return;
  }
}

void ReadTeamScores(ByteReader& r, CServerRecord* record) {
  uint8_t start = 0;
  if (!r.u8(start)) return;
  std::string value;
  for (int index = 0;; ++index) {
    const bool complete = r.cstr(value, kTextLimit);
    if (value.empty()) return;
    if (index == 0) record->teamScores[kRed] = Number(value);
    if (index == 1) record->teamScores[kBlue] = Number(value);
    if (!complete) return;
  }
}

void ReadColumns(ByteReader& r, CServerRecord* record, const Section& s) {
  const int sent = std::max(0, s.columnPlayers);
  if (sent == 0) {
    record->bots = 0;
    if (record->answerCount.load() > 0 && record->infoReceived.load()) record->playersReceived = 1;
    return;
  }
  const int stored = std::min(sent, kMaxShownPlayers);
  ColumnPlayer table[kMaxShownPlayers];
  std::string name;
  while (!r.atEnd()) {
    if (r.at(r.pos()) == 0 && r.at(r.pos() + 1) == 0x02) {
      r.skip(2);  // the team section begins
      continue;
    }
    if (!r.cstr(name, kTextLimit)) break;
    if (Is(name, "artefacts_")) {
      r.skip(std::min(4, r.remaining()));
    } else if (Is(name, "score_t") || Is(name, "t_score_t")) {
      ReadTeamScores(r, record);
    } else if (!name.empty() && name.back() == '_') {
      ReadColumnValues(r, table, stored, sent, ColumnOf(name), s.type);
    } else {
      r.skip(std::min(1, r.remaining()));
    }
  }
  int bots = 0;
  for (int index = 0; index < stored; ++index) {
    ColumnPlayer& c = table[index];
    if (!c.named) continue;
    c.p.id = index;
    c.p.frags = 0;
    const bool listed = c.team >= 0 && c.team < kTeamListSize;
    c.p.teamText = listed ? s.teamList[c.team] : std::string();
    c.p.teamCode = c.team == 1 ? kRed : kBlue;
    StorePlayer(record, c.p, true);
    bots += c.p.bot;
  }
  record->bots = bots;
}

// ---- the Battlefront LAN answer -----------------------------------------------------------

void SetYesNo(CServerRecord* record, const char* key, bool yes, const char* onText, const char* offText) {
  srv_SetRule(record, key, yes ? onText : offText, 1);
}

void ReadBattlefront(ByteReader r, CServerRecord* record) {
  std::string text;
  if (!r.seek(kBattlefrontTexts) || !r.prefixed(0, text, 255)) return;
  StoreName(record, text);
  record->infoReceived = 1;
  if (!r.prefixed(0, text, 255)) return;
  srv_SetText(record, SRV_TEXT_GAMETYPE, text.c_str());
  if (!r.prefixed(0, text, 255)) return;
  srv_SetMap(record, text.c_str());

  const int flagsAt = r.pos();
  uint32_t flags;
  if (!r.u32(flags)) return;
  const int password = (flags & 0x100) ? 1 : 0;
  SetPassword(record, password);
  SetYesNo(record, "Password", password, "Yes", "No");
  SetYesNo(record, "Team Damage", flags & 0x80, "On", "Off");
  SetYesNo(record, "Heroes", flags & 0x40, "On", "Off");
  SetYesNo(record, "Teams", flags & 0x20, "Auto Assign", "Player Select");

  uint32_t aiUnits, reinforcements1, reinforcements2, players, maximum, kind;
  if (!r.seek(std::max(flagsAt + 2, kBattlefrontNumbers)) || !r.u32(aiUnits)) return;
  srv_SetRule(record, "AI Units Per Team", std::to_string(aiUnits).c_str(), 1);
  if (!r.u32(reinforcements1) || !r.u32(reinforcements2)) return;
  const std::string both = std::to_string(reinforcements1) + "/" + std::to_string(reinforcements2);
  srv_SetRule(record, "Reinforcements", both.c_str(), 1);
  if (!r.u32(players)) return;
  record->currentPlayers = static_cast<int32_t>(players);
  if (!r.u32(maximum)) return;
  record->maxPlayers = static_cast<int32_t>(maximum);
  if (!r.u32(kind)) return;
  record->dedicated = kind == 2 ? 1 : 0;
  srv_SetRule(record, "Dedicated Server", kind == 2 ? "Yes" : "No", 1);
}

// ---- the body ---------------------------------------------------------------------------

// Which layout the body has: the key/value form, unless a LAN server of a
// game that also sends the Battlefront answer sent no "hostname" first.
bool KeyValueBody(const CServerRecord* record, const ByteReader& r, int type) {
  if (!record->lanFlag.load() && !record->queryAsLan.load()) return true;
  if (game_HasFact(static_cast<DWORD>(type), GAME_FACT_LAN_KEY_VALUE_BODY)) return true;
  return r.startsWith("hostname", false, kKeyValueStart);
}

void ReadKeyValueBody(ByteReader& r, CServerRecord* record, const Detection& d) {
  Section s;
  s.type = record->gameType.load();
  r.seek(std::min(d.joined ? kJoinedStart : kKeyValueStart, r.size()));
  std::string key, value;
  srv_BeginRules(record, 1);
  while (NextPair(r, d.joined, key, value)) {
    // Unreal Tournament 3 sends the map file there; "p1073741825" has the map
    if (s.type == GAME_UNREALTOURNAMENT3 && Is(key, "mapname")) continue;
    srv_SetRule(record, key.c_str(), value.c_str(), 1);
    ApplyPair(record, s, key, value);
  }
  srv_EndRules(record, 1);
  AfterSection(record, s);
  srv_ClearPlayersSeen(record);
  if (d.joined) {
    ReadColumns(r, record, s);
  } else {
    ReadGameSpy2Players(r, record, s);
    ReadGameSpy2Teams(r, record);
  }
  srv_PurgeUnseenPlayers(record);
}

}  // namespace

int query_ParseGameSpy2Reply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  // Painkiller answers this query in the ASE form; its parser's result stands
  if (r.size() > 6 && r.startsWith("EYE1", false)) return query_ParseAseReply(reply);

  const bool battlefront = r.startsWith("\x03\xFF\xFF", true) && r.at(3) == 0x00 && r.at(4) == 0x00;
  Detection d;
  if (battlefront) {
    RealignBattlefront(reply);
    d.type = GAME_STARWARSBATTLEFRONT;
  } else if (r.at(0) == 0x00 && r.at(3) == 0x81 && IsGameSpy2Game(r.at(4))) {
    d = DetectGame(r.sub(kKeyValueStart, r.size()), r.at(4));
  } else {
    return query_DropReply(reply);
  }

  CServerRecord* record = query_BindReplyRecord(reply, d.type);
  if (record == nullptr) return query_DropReply(reply);
  query_NoteBinaryAnswer(record, reply, d.type);
  record->demo = d.demo;

  const int type = record->gameType.load();
  if (!battlefront && KeyValueBody(record, r, type)) {
    ReadKeyValueBody(r, record, d);
  } else {
    // the Battlefront answer names no players: the record keeps its list
    ReadBattlefront(r, record);
  }
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}
