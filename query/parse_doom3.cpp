// Replies of the Doom 3 engine family: a binary header, zero-terminated
// key/value pairs closed by an empty pair, a binary player list closed by
// the client number 32, and for Enemy Territory: Quake Wars a block of match
// state and per-player statistics.
#include "query/parse_doom3.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

constexpr size_t kTextLimit = 255;
// The engine's own client limit: this client number closes the player list.
constexpr int kListEnd = 32;
// Client numbers are player ids; anything beyond the widest engine is noise.
constexpr int kMaxClientNumber = 63;
constexpr int kMaxPlayers = 65;

bool Is(const std::string& text, const char* name) { return str_Equal(text.c_str(), name, 0) == 1; }

bool Begins(const std::string& text, const char* prefix) {
  const size_t n = strlen(prefix);
  return text.size() >= n && str_Equal(text.substr(0, n).c_str(), prefix, 0) == 1;
}

int Number(const std::string& text) { return static_cast<int>(strtol(text.c_str(), nullptr, 10)); }

struct Pair {
  std::string key;
  std::string value;
};

// The pairs from the reader's position; the reader ends after the empty
// pair that closes them (or at the end of the reply).  A pair cut by the end
// of the reply is not taken.
std::vector<Pair> ReadPairs(ByteReader& r) {
  std::vector<Pair> pairs;
  while (!r.atEnd()) {
    Pair p;
    if (!r.cstr(p.key, kTextLimit) || !r.cstr(p.value, kTextLimit)) break;
    if (p.key.empty() && p.value.empty()) break;
    pairs.push_back(std::move(p));
  }
  return pairs;
}

// ---- which game answered --------------------------------------------------------

struct Detection {
  int game = 0;
  bool demo = false;
  double etqwVersion = 1.0;
};

// "etqw 1.5.12642.33243 ..." -> 1.5: the text up to its second point.
double EtqwVersion(const std::string& value) {
  std::string number = value.substr(5);
  const size_t first = number.find('.');
  const size_t second = first == std::string::npos ? std::string::npos : number.find('.', first + 1);
  if (second != std::string::npos) number.resize(second);
  if (number.empty()) return 1.0;
  return strtod(number.c_str(), nullptr);
}

Detection Detect(const std::vector<Pair>& pairs) {
  Detection d;
  for (const Pair& p : pairs) {
    if (Is(p.key, "si_version")) {
      if (Begins(p.value, "wolfmp ")) {
        d.game = GAME_WOLFENSTEIN;
      } else if (Begins(p.value, "quake4 ")) {
        d.game = GAME_QUAKE4;
      } else if (Begins(p.value, "doom ")) {
        d.game = GAME_DOOM3;
      } else if (Begins(p.value, "etqw ")) {
        d.game = GAME_ENEMYTERRITORYQUAKEWARS;
        d.etqwVersion = EtqwVersion(p.value);
      } else if (Begins(p.value, "prey ")) {
        d.game = GAME_PREY;
        if (Begins(p.value, "prey 0.")) d.demo = true;
      }
    } else if (Is(p.key, "gamename")) {
      // the expansion still names the base game
      if (Is(p.value, "baseDOOM-1")) {
        if (d.game != GAME_DOOM3ROE) d.game = GAME_DOOM3;
      } else if (Is(p.value, "baseETQW-1")) {
        d.game = GAME_ENEMYTERRITORYQUAKEWARS;
      } else if (Is(p.value, "basePrey-1")) {
        d.game = GAME_PREY;
      } else if (Is(p.value, "baseQUAKE4-1")) {
        d.game = GAME_QUAKE4;
      }
    } else if (Is(p.key, "fs_game")) {
      if (Is(p.value, "d3xp"))
        d.game = GAME_DOOM3ROE;
      else if (d.game == GAME_DOOM3ROE)
        d.game = GAME_DOOM3;
    }
  }
  return d;
}

// ---- the record -------------------------------------------------------------------

void SetPassword(CServerRecord* record, int flag) {
  // the list shows the first copy, the connect routine reads the second
  record->passwordFlag = flag;
  record->passwordFlag2 = flag;
}

std::string WithoutMapFolder(std::string map) {
  static const char kFolder[] = "game/mp/";
  for (size_t at = map.find(kFolder); at != std::string::npos; at = map.find(kFolder, at))
    map.erase(at, sizeof kFolder - 1);
  return map;
}

void ApplyPair(CServerRecord* record, const Pair& p) {
  const std::string& v = p.value;
  if (Is(p.key, "si_name")) {
    std::string name = v;
    if (name.size() > SRV_NAME_MAX) name.resize(SRV_NAME_MAX);
    str_LimitRepeats(name, 3);
    srv_SetName(record, name.c_str());
    srv_RefreshColoredName(record);
    record->rulesReceived = 1;
  } else if (Is(p.key, "si_version")) {
    srv_SetText(record, SRV_TEXT_VERSION, v.c_str());
  } else if (Is(p.key, "si_maxPlayers")) {
    record->maxPlayers = Number(v);
  } else if (Is(p.key, "si_usepass") || Is(p.key, "si_needpass")) {
    SetPassword(record, Number(v) != 0 ? 1 : 0);
  } else if (Is(p.key, "si_map")) {
    srv_SetMap(record, WithoutMapFolder(v).c_str());
  } else if (Is(p.key, "net_serverDedicated")) {
    record->dedicated = Number(v) != 0 ? 1 : 0;
  } else if (Is(p.key, "si_punkbuster") || Is(p.key, "net_serverPunkbusterEnabled")) {
    record->punkBuster = Number(v) != 0 ? 1 : 0;
  } else if (Is(p.key, "fs_game")) {
    srv_SetText(record, SRV_TEXT_MODIFICATION, v.c_str());
  } else if (Is(p.key, "si_gameType")) {
    srv_SetText(record, SRV_TEXT_GAMETYPE, v.c_str());
  } else if (Is(p.key, "si_fragLimit")) {
    srv_SetText(record, SRV_TEXT_FRAGLIMIT, v.c_str());
  } else if (Is(p.key, "si_privateClients")) {
    record->reservedSlots = Number(v);
  } else if (Is(p.key, "si_timeLimit")) {
    srv_SetText(record, SRV_TEXT_TIMELIMIT, v.c_str());
  }
}

void ClampPlayerCounts(CServerRecord* record) {
  if (record->currentPlayers.load() > kMaxPlayers) record->currentPlayers = kMaxPlayers;
  if (record->maxPlayers.load() > kMaxPlayers) record->maxPlayers = kMaxPlayers;
}

// ---- players ----------------------------------------------------------------------

struct Entry {
  int client = 0;
  int ping = 0;
  int rate = 0;
  std::string name;
  int tagFirst = 0;  // the clan tag goes before the name
  std::string tag;
  int bot = 0;
};

struct EntryForm {
  bool rate;
  bool zeroByte;
  bool tagPosition;
  bool tag;
  bool botByte;
};

EntryForm FormOf(int game, double etqwVersion) {
  const bool etqw = game == GAME_ENEMYTERRITORYQUAKEWARS;
  const bool wolf = game == GAME_WOLFENSTEIN;
  EntryForm f;
  f.rate = !(etqw && etqwVersion >= 1.4);
  f.zeroByte = etqw;
  f.tagPosition = wolf || (etqw && etqwVersion >= 1.2);
  f.tag = game == GAME_QUAKE4 || wolf || (etqw && etqwVersion >= 1.2);
  f.botByte = wolf || etqw;
  return f;
}

// One entry after its client number; false when the reply ends inside it.
bool ReadEntry(ByteReader& r, const EntryForm& f, Entry& e) {
  uint16_t ping = 0;
  if (!r.u16(ping)) return false;
  e.ping = ping;
  if (f.rate) {
    // only the low half of the rate means anything
    uint16_t rate = 0;
    if (!r.u16(rate) || !r.skip(2)) return false;
    e.rate = rate;
  }
  uint8_t c = 0;
  if (f.zeroByte && r.peek(c) && c == 0) r.skip(1);
  if (!r.cstr(e.name, kTextLimit)) return false;
  e.tagFirst = 0;
  if (f.tagPosition) {
    if (!r.u8(c)) return false;
    e.tagFirst = c == 0 ? 1 : 0;
  }
  if (f.tag && !r.cstr(e.tag, kTextLimit)) return false;
  if (f.botByte) {
    if (!r.u8(c)) return false;
    e.bot = c == 1 ? 1 : 0;
  }
  return true;
}

std::string ShownName(const Entry& e) {
  std::string shown;
  if (e.tag.empty() || e.name.empty())
    shown = e.name.empty() ? e.tag : e.name;
  else
    shown = e.tagFirst ? e.tag + " " + e.name : e.name + " " + e.tag;
  if (shown.size() > kTextLimit) shown.resize(kTextLimit);
  return shown;
}

struct ListResult {
  int entries = 0;
  int bots = 0;
  int after = -1;  // position after the client number that closed the list, -1 without one
};

ListResult ReadPlayers(ByteReader& r, CServerRecord* record, int game, const EntryForm& f) {
  ListResult out;
  for (;;) {
    const int at = r.pos();
    uint8_t client = 0;
    if (!r.u8(client)) break;
    if (client == kListEnd || (game == GAME_WOLFENSTEIN && client == 16)) {
      out.after = at + 1;
      break;
    }
    if (client > kMaxClientNumber) break;
    Entry e;
    e.client = client;
    if (!ReadEntry(r, f, e)) break;
    if (!f.botByte) e.bot = query_PlayerIsBot(game, e.ping);
    if (srv_LockPlayers(record)) {
      CPlayerRecord* player = srv_UpdatePlayer(record, ShownName(e).c_str(), 0, 0, e.ping, nullptr, 0, 0, 0, 0, 0,
                                               0, 0, e.client, nullptr, e.rate, 0, 0, static_cast<COLORREF>(-1), 0);
      if (player != nullptr) player->isBot = e.bot;
      srv_UnlockPlayers(record);
    }
    ++out.entries;
    out.bots += e.bot;
  }
  return out;
}

// ---- the Quake Wars block ------------------------------------------------------------
// Offsets count from the byte after the one that closed the player list:
// the OS mask (4 bytes), ranked, time left, game state, server type, one
// more byte, then the statistics entries.

std::string GameState(int bits) {
  static const char* const kNames[4] = {"warmup", "game_in_progress", "game_over", "stopwatch_return_match"};
  std::string text;
  for (int bit = 0; bit < 4; ++bit) {
    if (!(bits & (1 << bit))) continue;
    if (!text.empty()) text += ",";
    text += kNames[bit];
  }
  return text;
}

void ReadMatchState(ByteReader& r, CServerRecord* record, int e) {
  const int ranked = r.at(e + 4);
  if (ranked >= 0) srv_SetRule(record, "si_ranked", (ranked & 1) ? "1" : "0", 1);
  ByteReader left = r.sub(e + 5, 4);
  uint32_t milliseconds = 0;
  if (left.u32(milliseconds))
    srv_SetRule(record, "si_timeleft", std::to_string(milliseconds / 60000u).c_str(), 1);
  const int state = r.at(e + 9);
  if (state >= 0) srv_SetRule(record, "si_gamestate", GameState(state).c_str(), 1);
  const int serverType = r.at(e + 10);
  if (serverType >= 0) srv_SetRule(record, "si_servertype", std::to_string(serverType).c_str(), 1);
}

void ReadStatistics(ByteReader& r, CServerRecord* record, int e) {
  if (!r.seek(e + 12)) return;
  if (!srv_LockPlayers(record)) return;
  int color = 0;
  for (;;) {
    uint8_t client = 0;
    if (!r.u8(client) || client == kListEnd || client > kMaxClientNumber) break;
    float experience = 0;
    std::string team;
    int32_t frags = 0, deaths = 0;
    if (!r.f32(experience) || !r.cstr(team, kTextLimit) || !r.s32(frags) || !r.s32(deaths)) break;
    const char* colorText = "";
    if (team == "strogg") {
      colorText = "Strogg";
      color = 68;
    } else if (team == "gdf") {
      colorText = "GDF";
      color = 238;
    } else if (team.empty()) {
      colorText = "Observer";
      color = 0;
    }
    srv_SetPlayerField(record, PLAYER_FIELD_EXPERIENCE, 0, experience, nullptr, client, 0);
    srv_SetPlayerField(record, PLAYER_FIELD_COLORS, color, 0, colorText, client, 0);
    srv_SetPlayerField(record, PLAYER_FIELD_FRAGS, frags, 0, nullptr, client, 0);
    srv_SetPlayerField(record, PLAYER_FIELD_DEATHS, deaths, 0, nullptr, client, 0);
  }
  srv_UnlockPlayers(record);
}

}  // namespace

int query_ParseDoom3Reply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  if (r.at(0) != 0xFF || r.at(1) != 0xFF) return query_DropReply(reply);
  int x = 0;
  if (r.startsWith("infoResponse", true, 2))
    x = 0;
  else if (r.startsWith("infoExResponse", true, 2))
    x = 2;
  else
    return query_DropReply(reply);

  // The challenge and protocol words tell whether the longer header of the
  // later engines precedes the pairs; a reply too short for them has none.
  const int f = r.at(x + 15);
  const int g = r.at(x + 19);
  const int start = ((f == 7 && g == 1) || (f == 0 && g == 0xFF)) ? x + 31 : x + 23;
  if (!r.seek(start)) r.seek(r.size());
  const std::vector<Pair> pairs = ReadPairs(r);

  const Detection found = Detect(pairs);
  if (found.game == 0) return query_DropReply(reply);
  CServerRecord* record = query_BindReplyRecord(reply, found.game);
  if (record == nullptr) return query_DropReply(reply);
  const bool firstAnswer = record->answerCount.load() == 0;
  query_NoteAnswer(record, reply);
  if (firstAnswer) record->gameType = found.game;
  record->demo = found.demo ? 1 : 0;
  if (found.game == GAME_ENEMYTERRITORYQUAKEWARS) {
    srv_SetTeamName(record, 0, "Observer");
    srv_SetTeamName(record, 4, "Strogg");
    srv_SetTeamName(record, 14, "GDF");
  }

  srv_BeginRules(record, 1);
  for (const Pair& p : pairs) {
    srv_SetRule(record, p.key.c_str(), p.value.c_str(), 1);
    ApplyPair(record, p);
  }
  srv_EndRules(record, 1);
  ClampPlayerCounts(record);
  srv_ClearPlayersSeen(record);

  const ListResult list = ReadPlayers(r, record, found.game, FormOf(found.game, found.etqwVersion));
  record->playersReceived = 1;
  record->currentPlayers = list.entries;
  record->bots = list.bots;
  ClampPlayerCounts(record);
  if (found.game == GAME_ENEMYTERRITORYQUAKEWARS && list.after >= 0) {
    ReadMatchState(r, record, list.after);
    ReadStatistics(r, record, list.after);
  }

  srv_PurgeUnseenPlayers(record);
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}
