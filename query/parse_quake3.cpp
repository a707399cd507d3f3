// Replies of the text protocol family of the Quake engines: QuakeWorld "n"
// replies, Quake 2 "print" replies, Quake 3 "infoResponse" and
// "statusResponse" and their many derivatives.  A header, a key/value section
// "\key\value\..." ended by a line feed, then one line per player.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/game.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

constexpr int kMinimumLength = 32;
constexpr size_t kFieldLimit = 255;  // keys, values and player fields
constexpr int kNameScanLimit = 254;

// ---- small helpers --------------------------------------------------------------

bool Is(const std::string& key, const char* name) { return str_Equal(key.c_str(), name, 0) == 1; }

bool Begins(const std::string& value, const char* text) {
  const size_t n = strlen(text);
  return value.size() >= n && str_Equal(value.substr(0, n).c_str(), text, 0) == 1;
}

int Number(const std::string& text) { return static_cast<int>(strtol(text.c_str(), nullptr, 10)); }

bool HasFact(int type, GameFact fact) { return game_HasFact(static_cast<DWORD>(type), fact) != 0; }

// ---- header -----------------------------------------------------------------------

struct Header {
  int start = 6;
  int guess = GAME_QUAKEWORLD;
  bool infoReply = false;
};

// Start of the pairs after "...Response" at `at` with the given length: past
// the line feed that usually follows, and past a doubled backslash.
int AfterResponse(const ByteReader& r, int lineFeedAt) {
  const int b = r.at(lineFeedAt) == '\n' ? lineFeedAt + 1 : lineFeedAt;
  return (r.at(b) == '\\' && r.at(b + 1) == '\\') ? b + 2 : b + 1;
}

// Every reply of the family is out of band: four 0xFF bytes, or two before
// the "infoResponse" of the short form.  Anything else from the server's
// address is noise and no answer.
bool HasFamilyHeader(const ByteReader& r) {
  if (r.at(0) != 0xFF || r.at(1) != 0xFF) return false;
  return (r.at(2) == 0xFF && r.at(3) == 0xFF) || r.startsWith("infoResponse", false, 2);
}

Header ReadHeader(const ByteReader& r) {
  Header h;
  if (r.at(4) == 0xFF && r.at(5) == 'n') {
    h.start = 7;
    h.guess = GAME_HEXENWORLD;
  } else if (r.at(4) == 'p') {
    const int n = r.find('\n', 4);
    if (n < 0) {
      h.start = r.size();
    } else if (r.at(n + 1) == '\\') {
      h.start = n + 2;
    } else {
      const int m = r.find('\n', n + 1);
      h.start = m < 0 ? r.size() : (r.at(m + 1) == '\\' ? m + 2 : m + 1);
    }
  } else if (r.startsWith("infoResponse", false, 2)) {
    h.start = 24;
    h.infoReply = true;
  } else if (r.startsWith("infoResponse", false, 4)) {
    h.start = AfterResponse(r, 16);
    h.infoReply = true;
  } else if (r.startsWith("statusResponse", false, 4)) {
    h.start = AfterResponse(r, 18);
  } else if (r.startsWith("statusResponse", false, 5)) {
    h.start = AfterResponse(r, 19);
  }
  if (h.start > r.size()) h.start = r.size();
  return h;
}

// ---- the key/value section -------------------------------------------------------------

// Reads the next pair; false at the end of the section, the reader then
// resting on the line feed that ended it (or at the end of the reply).
bool NextPair(ByteReader& r, std::string& key, std::string& value) {
  key.clear();
  value.clear();
  for (;;) {
    uint8_t c;
    if (!r.peek(c) || c == '\n') return false;
    // Old servers put caption lines where a key would begin.
    const bool infoLine = r.startsWith("info string", false);
    if (!infoLine && !r.startsWith("keys and values", false)) break;
    const int lineFeed = r.find('\n', r.pos());
    if (lineFeed < 0) {
      r.seek(r.size());
      return false;
    }
    r.seek(lineFeed + 1);
    if (infoLine && r.peek(c) && c == '\\') r.skip(1);
  }
  int stop = r.until("\\\n", key, kFieldLimit);
  if (stop == '\\') {
    r.skip(1);
    stop = r.until("\\\n", value, kFieldLimit);
  }
  // a backslash directly before a line feed closes the section as well; the
  // reader then rests on that line feed
  if (stop == '\\') r.skip(1);
  return true;
}

// ---- pass 1: which game answered --------------------------------------------------------

struct Detection {
  int guess = 0;
  bool decided = false;
  bool matched = false;  // some key or value said something about the game
};

void DetectVersion(Detection& d, const std::string& value) {
  if (HasFact(d.guess, GAME_FACT_VERSION_KEY_IGNORED)) return;
  d.matched = true;
  struct Row {
    const char* prefix;
    int game;
  };
  static const Row kFirst[] = {{"(internal)JAmp:", 63}, {"ET ", 61}, {"ETTV ", 61}, {"GTV ", 21},
                               {"JAmp:", 63},           {"JK2MP:", 42}};
  static const Row kOthers[] = {{"CNQ3", 21},
                                {"Q3", 21},
                                {"SOF2MP ", 44},
                                {"ST:V HM", 34},
                                {"tremulous ", 100},
                                {"Elite Force II ", 62},
                                {"Iron Grip: Warlord ", 119},
                                {"Wolf", 39},
                                {"Medal of Honor Allied Assault", 41},
                                {"Medal of Honor Breakthrough", 70},
                                {"Medal of Honor Spearhead", 55},
                                {"Medal of Honor Pacific Assault", 82}};
  bool found = false;
  for (const Row& row : kFirst) {
    if (Begins(value, row.prefix)) {
      d.guess = row.game;
      found = true;
      break;
    }
  }
  if (!found && Begins(value, "IOQ3")) {
    d.guess = value.find("+oa") != std::string::npos ? GAME_OPENARENA : GAME_QUAKE3;
    found = true;
  }
  if (!found) {
    d.guess = GAME_QUAKE2;
    if (Begins(value, "R1Q2 ")) {
      d.decided = true;
    } else {
      for (const Row& row : kOthers) {
        if (Begins(value, row.prefix)) {
          d.guess = row.game;
          break;
        }
      }
    }
  }
  if (!value.empty() && value[0] == '5') d.guess = GAME_HERETIC2;
}

bool DetectProtocol(Detection& d, const std::string& value) {
  if (HasFact(d.guess, GAME_FACT_PROTOCOL_KEY_IGNORED)) return false;
  if (value == "3" || value == "4" || value == "6") {
    if (d.guess != GAME_HERETIC2) d.guess = GAME_SIN;
  } else if (value == "31" || value == "33") {
    d.guess = GAME_SOLDIEROFFORTUNE;
  } else if (value == "32") {
    if (d.guess != GAME_KINGPIN) d.guess = GAME_SOLDIEROFFORTUNE;
  } else if (value == "34") {
    d.guess = GAME_QUAKE2;
  } else {
    return true;  // the key was this row's, the value says nothing
  }
  d.matched = true;
  return true;
}

void DetectGameName(Detection& d, const std::string& value) {
  struct Row {
    const char* text;
    int game;
  };
  static const Row kPrefixes[] = {{"Heretic2", 12}, {"baseoa", 113}, {"baseq3", 21}, {"baseEF", 34}, {"sof2mp", 44}};
  static const Row kEquals[] = {{"Nexuiz", 87},
                                {"Warsow", 101},
                                {"q3ut4", 108},
                                {"CoD:United Offensive", 80},
                                {"call of duty 2", 94},
                                {"call of duty 4", 115},
                                {"call of duty: world at war", 120},
                                {"call of duty", 68},
                                {"igwarlord", 119},
                                {"wop", 110}};
  int game = 0;
  for (const Row& row : kPrefixes)
    if (game == 0 && Begins(value, row.text)) game = row.game;
  for (const Row& row : kEquals)
    if (game == 0 && Is(value, row.text)) game = row.game;
  if (game == 0) return;
  // an OpenArena server still names the base game it derives from
  if (!(game == GAME_QUAKE3 && d.guess == GAME_OPENARENA)) d.guess = game;
  d.decided = true;
  d.matched = true;
}

Detection DetectGame(ByteReader r, const Header& h) {
  Detection d;
  d.guess = h.guess;
  std::string key, value, gameDir, gameName;
  while (NextPair(r, key, value)) {
    if (Is(key, "challenge")) {
      if (d.decided) continue;
      static const struct {
        const char* id;
        int game;
      } kEchoes[] = {{"x44", 68}, {"x50", 80}, {"x5e", 94}, {"x73", 115}, {"x78", 120}};
      for (const auto& echo : kEchoes) {
        if (Is(value, echo.id)) {
          d.guess = echo.game;
          d.matched = true;
        }
      }
    } else if (Is(key, "game_version")) {
      if (Begins(value, "SOF2MP-")) {
        d.guess = GAME_SOLDIEROFFORTUNE2;
        d.matched = true;
      }
    } else if (Is(key, "version")) {
      DetectVersion(d, value);
    } else if (Is(key, "dialog")) {
      if (!value.empty() && value[0] == '2') {
        d.guess = GAME_SIN;
        d.matched = true;
      }
    } else if (Is(key, "protocol") && DetectProtocol(d, value)) {
    } else if (Is(key, "bloodlimit") || Is(key, "cashlimit") || Is(key, "dm_locational_damage")) {
      d.guess = GAME_KINGPIN;
      d.matched = true;
    } else if (Is(key, "ctf_sintek_skin")) {
      d.guess = GAME_SIN;
      d.matched = true;
    } else if (Is(key, "mapname")) {
      if (Begins(value, "ra2map")) {
        d.guess = GAME_QUAKE2;
        d.decided = true;
        d.matched = true;
      }
    } else if (Is(key, "gamedir")) {
      gameDir = value;
    } else if (Is(key, "game")) {
      if (!d.decided && (Is(value, "arena") || Is(value, "q3ut4"))) {
        d.guess = Is(value, "arena") ? GAME_ALIENARENA : GAME_URBANTERROR;
        d.decided = true;
        d.matched = true;
      }
    } else if (Is(key, "gamename")) {
      gameName = value;
      DetectGameName(d, value);
    }
  }
  if (d.guess == GAME_QUAKE2 && Is(gameName, "data1") && Is(gameDir, "arena")) d.guess = GAME_ALIENARENA;
  return d;
}

// ---- pass 2: the record -----------------------------------------------------------------

struct ReplyState {
  int type = 0;
  double teamFormat = 1.0;  // the team form of game type 44's players
  int botsKey = -1;         // the "bots" key's count, -1 when the reply had none
};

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

void StoreName(CServerRecord* record, std::string name, bool trimControls) {
  if (trimControls) {
    str_TrimLeftRange(name, 1, 31);
    str_TrimRightRange(name, 1, 31);
  }
  if (name.size() > SRV_NAME_MAX) name.resize(SRV_NAME_MAX);
  str_LimitRepeats(name, 3);
  srv_SetName(record, name.c_str());
  srv_RefreshColoredName(record);
}

void ApplyPair(CServerRecord* record, ReplyState& s, const std::string& key, const std::string& value) {
  const int type = s.type;
  if (Is(key, "bluescore")) {
    record->teamScores[14] = Number(value);
  } else if (Is(key, "mode_current")) {
    srv_SetText(record, SRV_TEXT_MODE, value.c_str());
  } else if (Is(key, "timelimit")) {
    srv_SetText(record, SRV_TEXT_TIMELIMIT, value.c_str());
  } else if (Is(key, "teamplay")) {
    srv_SetText(record, SRV_TEXT_TEAMPLAY, value.c_str());
  } else if (Is(key, "g_gametypestring")) {
    srv_SetText(record, SRV_TEXT_MODIFICATION, value.c_str());
  } else if (Is(key, "g_gametype") || (type == GAME_WARSOW && Is(key, "gametype")) || Is(key, "mp_gametype")) {
    srv_SetText(record, SRV_TEXT_GAMETYPE, value.c_str());
  } else if (Is(key, "pswrd") || Is(key, "g_needpass")) {
    const int flag = (!value.empty() && value[0] == '0') ? 0 : 1;
    record->passwordFlag = flag;
    record->passwordFlag2 = flag;
  } else if (Is(key, "needpass")) {
    const char c = value.empty() ? 0 : value[0];
    const int flag = ((c & 1) && c != '0') ? 1 : 0;
    record->passwordFlag = flag;
    record->passwordFlag2 = flag;
  } else if (Is(key, "game_version")) {
    if (Begins(value, "sof2mp-")) {
      const std::string number = value.substr(7);
      s.teamFormat = number.empty() ? 1.0 : strtod(number.c_str(), nullptr);
      if (s.teamFormat > 1.0) {
        srv_SetTeamName(record, 0, "Observers");
        srv_SetTeamName(record, 1, "Red");
        srv_SetTeamName(record, 2, "Blue");
      }
    }
  } else if (Is(key, "players_allies") || Is(key, "players_axis")) {
  } else if (Is(key, "redscore")) {
    record->teamScores[4] = Number(value);
  } else if (HasFact(type, GAME_FACT_SHORT_VERSION) && Is(key, "shortversion")) {
    srv_SetText(record, SRV_TEXT_VERSION, value.c_str());
  } else if (Is(key, "*version") || Is(key, "version")) {
    srv_SetText(record, SRV_TEXT_VERSION, value.c_str());
  } else if (Is(key, "*gamedir") || Is(key, "gamedir") || Is(key, "gamename")) {
    srv_SetText(record, SRV_TEXT_MODIFICATION, value.c_str());
  } else if (Is(key, "protocol")) {
    srv_SetText(record, SRV_TEXT_PROTOCOL, value.c_str());
  } else if (Is(key, "clients")) {
    record->currentPlayers = Number(value);
  } else if (Is(key, "bots")) {
    // DarkPlaces servers count their bots among the clients and name them here
    const int bots = Number(value);
    s.botsKey = bots > 0 ? bots : 0;
    record->bots = s.botsKey;
  } else if (Is(key, "sv_maxclients") || Is(key, "maxclients")) {
    record->maxPlayers = Number(value);
  } else if (Is(key, "sv_privateclients")) {
    record->reservedSlots = Number(value);
  } else if (Is(key, "sv_punkbuster")) {
    record->punkBuster = Number(value) != 0 ? 1 : 0;
  } else if (Is(key, "fraglimit")) {
    srv_SetText(record, SRV_TEXT_FRAGLIMIT, value.c_str());
  } else if (Is(key, "map") || Is(key, "mapname")) {
    srv_SetMap(record, value.c_str());
  } else if (Is(key, "sv_hostname")) {
    StoreName(record, value, type == GAME_RETURNTOCASTLEWOLFENSTEIN);
  } else if (Is(key, "hostname")) {
    StoreName(record, value, false);
  } else if (Is(key, "website") || Is(key, "web") || Is(key, "site") || Is(key, "url")) {
    srv_SetText(record, SRV_TEXT_WEBSITE, value.c_str());
  } else if (Is(key, "admin")) {
    AppendComment(record, "Admin: ", value);
  } else if (Is(key, "e-mail")) {
    AppendComment(record, "E-mail: ", value);
  } else if (type == GAME_WARSOW && Is(key, "fs_game")) {
    srv_SetText(record, SRV_TEXT_MODIFICATION, value.c_str());
  } else if (Is(key, "features")) {
    AppendComment(record, "Features: ", value);
  }
}

// ---- players ---------------------------------------------------------------------------

struct PlayerLine {
  std::string name;
  int frags = 0;
  int ping = 0;
  int top = 0;
  int bottom = 0;
  int packed = 0;
  const char* colorText = nullptr;
  COLORREF teamColor = static_cast<COLORREF>(-1);
};

struct ListResult {
  int lines = 0;
  int bots = 0;
};

void StorePlayer(CServerRecord* record, const PlayerLine& p, int id, int type, ListResult& out) {
  if (!srv_LockPlayers(record)) return;
  CPlayerRecord* player = srv_UpdatePlayer(record, p.name.c_str(), p.frags, 0, p.ping, nullptr, p.top, p.bottom,
                                           p.packed, 0, 0, 0, 0, id, p.colorText, -1, 0, 0, p.teamColor, 0);
  const int bot = query_PlayerIsBot(type, p.ping);
  if (player != nullptr) player->isBot = bot;
  srv_UnlockPlayers(record);
  out.bots += bot;
}

// Reads up to the next blank (or line feed) and steps over one blank.
std::string Field(ByteReader& r) {
  std::string text;
  if (r.until(" \n", text, kFieldLimit) == ' ') r.skip(1);
  return text;
}

// Moves past the next line feed (to the end when there is none).
void NextLine(ByteReader& r) {
  const int lineFeed = r.find('\n', r.pos());
  r.seek(lineFeed < 0 ? r.size() : lineFeed + 1);
}

const COLORREF kWarsowTeamColors[4] = {0x7F7F7F, 0x000000, 0x2341FF, 0xFF3E96};

void ReadQuake3Players(ByteReader& r, CServerRecord* record, const ReplyState& s, ListResult& out) {
  const int type = s.type;
  if (type == GAME_WARSOW) {
    for (int slot = 0; slot < 4; ++slot) record->teamColors[slot] = kWarsowTeamColors[slot];
  }
  while (!r.atEnd()) {
    if (type == GAME_WARSOW && r.startsWith("\\challenge\\")) break;
    uint8_t first;
    if (r.peek(first) && first == '\n') {
      // an empty line names nobody
      r.skip(1);
      continue;
    }
    PlayerLine p;
    p.frags = Number(Field(r));
    p.ping = Number(Field(r));
    if (type == GAME_SOLDIEROFFORTUNE2 && s.teamFormat > 1.0) {
      const int team = Number(Field(r));
      p.top = team == 1 ? 4 : team == 2 ? 14 : 0;
      p.colorText = team == 1 ? "Red" : team == 2 ? "Blue" : "Observers";
    }
    uint8_t c;
    if (r.peek(c) && c == '"') r.skip(1);
    const int start = r.pos();
    int end = -1, next = -1;
    for (int i = start; i < r.size() && i - start < kNameScanLimit; ++i) {
      if (r.at(i) != '"') continue;
      if (r.at(i + 1) == '\n') {
        end = i;
        next = i + 2;
      } else if (type == GAME_ALIENARENA && r.at(i + 1) == ' ') {
        end = i;
        // a second quoted field (the address) follows the name
        const int open = r.find('"', i + 2);
        const int close = open < 0 ? -1 : r.find('"', open + 1);
        const int lineFeed = close < 0 ? -1 : r.find('\n', close);
        next = lineFeed < 0 ? r.size() : lineFeed + 1;
      } else if (type == GAME_WARSOW && r.at(i + 1) == ' ' && r.at(i + 3) == '\n') {
        end = i;
        next = i + 4;
        const int team = r.at(i + 2);
        const int value = team == '1' ? 1 : team == '2' ? 2 : team == '3' ? 3 : 0;
        static const char* const kTeamTexts[4] = {"Spectator", "None", "Alpha", "Beta"};
        p.top = value;
        p.colorText = kTeamTexts[value];
        p.teamColor = kWarsowTeamColors[value];
      }
      if (end >= 0) break;
    }
    if (end < 0) {
      // no closing quote: the name runs to its limit, the line feed or the end
      end = start;
      while (end < r.size() && end - start < kNameScanLimit && r.at(end) != '\n') ++end;
      r.seek(end);
      NextLine(r);
      next = r.pos();
    }
    p.name = r.textAt(start, end - start);
    p.bottom = p.packed = p.top;
    r.seek(next < r.size() ? next : r.size());
    StorePlayer(record, p, out.lines, type, out);
    ++out.lines;
  }
}

// A field of a QuakeWorld player line; numbers longer than 4 characters read
// as 9999.
int QwNumber(ByteReader& r) {
  const std::string text = Field(r);
  return text.size() > 4 ? 9999 : Number(text);
}

std::string QwQuoted(ByteReader& r) {
  std::string text;
  uint8_t c;
  if (r.peek(c) && c == '"') {
    r.skip(1);
    if (r.until("\"\n", text, kFieldLimit) == '"') r.skip(1);
    if (r.peek(c) && c == ' ') r.skip(1);
    return text;
  }
  return Field(r);
}

void ReadQuakeWorldPlayers(ByteReader& r, CServerRecord* record, const ReplyState& s, ListResult& out) {
  while (!r.atEnd()) {
    const int lineFeed = r.find('\n', r.pos());
    const int lineEnd = lineFeed < 0 ? r.size() : lineFeed;
    if (lineEnd - r.pos() <= 1) break;
    // the line is read on its own, so no field runs into the next line
    ByteReader line = r.sub(r.pos(), lineEnd - r.pos());
    PlayerLine p;
    QwNumber(line);  // user id
    p.frags = QwNumber(line);
    QwNumber(line);  // connect time
    p.ping = QwNumber(line);
    p.name = QwQuoted(line);
    QwQuoted(line);  // skin
    p.top = QwNumber(line);
    p.bottom = QwNumber(line);
    p.packed = p.bottom + (p.top & 15) * 16;
    StorePlayer(record, p, out.lines, s.type, out);
    ++out.lines;
    r.seek(lineFeed < 0 ? r.size() : lineFeed + 1);
  }
}

bool UsesQuake3PlayerLines(int type) { return HasFact(type, GAME_FACT_QUAKE3_PLAYER_LINES); }

}  // namespace

int query_ParseQuake3Reply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  if (reply->length < kMinimumLength || reply->data == nullptr) return query_DropReply(reply);
  ByteReader r(reply->data, reply->length);
  if (!HasFamilyHeader(r)) return query_DropReply(reply);
  const Header header = ReadHeader(r);
  r.seek(header.start);
  const Detection detection = DetectGame(r, header);

  CServerRecord* record = query_BindReplyRecord(reply, detection.guess);
  if (record == nullptr) return query_DropReply(reply);
  query_NoteAnswer(record, reply);
  // A reply that names no game is no reason to re-type a known server: the
  // header's guess would send it another game's query, which it never answers.
  if (detection.matched || record->gameType.load() == 0) record->gameType = detection.guess;

  ReplyState state;
  state.type = record->gameType.load();
  std::string key, value;
  // An info reply lists fewer keys than a status reply: each replaces only
  // what the last reply of its own kind set.
  const int list = header.infoReply ? 2 : 1;
  srv_BeginRules(record, list);
  while (NextPair(r, key, value)) {
    srv_SetRule(record, key.c_str(), value.c_str(), 1);
    ApplyPair(record, state, key, value);
  }
  srv_EndRules(record, list);
  record->rulesReceived = 1;

  if (!r.atEnd()) {
    r.skip(1);  // the line feed that ended the pairs
    srv_ClearPlayersSeen(record);
    ListResult list;
    if (UsesQuake3PlayerLines(state.type))
      ReadQuake3Players(r, record, state, list);
    else
      ReadQuakeWorldPlayers(r, record, state, list);
    if (!(state.type == GAME_URBANTERROR && header.infoReply)) record->playersReceived = 1;
    if (game_HasFeature(static_cast<DWORD>(state.type), GAME_FEATURE_PLAYERS) == 1)
      record->currentPlayers = list.lines;
    // the server's own count knows bots that answer pings like players
    record->bots = state.botsKey >= 0 ? state.botsKey : list.bots;
    srv_PurgeUnseenPlayers(record);
    query_AfterPlayers(record, reply);
  }
  return query_FinishReply(record, reply);
}
