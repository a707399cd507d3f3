// The Red Storm answers.  The later form (The Sum of All Fears, Ghost Recon)
// is a run of 32-bit length-prefixed texts and counts followed by a block of
// game settings at fixed places (Ghost Recon's past its player entries move
// with their number); the older form (Rainbow Six, Rogue Spear)
// uses 16-bit length-prefixed texts.  Both are read field by field: the
// first field that the reply does not hold ends the decoding, and what was
// read before it stays.
#include "query/parse_redstorm.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/game.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

constexpr size_t kWorkText = 1023;  // texts are copied through a 1,024-byte buffer
constexpr int kRedStormMaxPlayers = 65;
constexpr int kRainbowMaxPlayers = 32;

// A text of prefixWidth (2 or 4) little-endian length bytes followed by that
// many bytes, taken up to the length or a NUL.  true only when the whole
// text lies inside the reply; the reader then rests after it.  A text that
// runs past the end leaves the reader where it was.
bool LengthText(ByteReader& r, int prefixWidth, std::string& out) {
  out.clear();
  const int start = r.pos();
  int64_t length = 0;
  if (prefixWidth == 4) {
    uint32_t n;
    if (!r.u32(n)) return false;
    length = n;
  } else {
    uint16_t n;
    if (!r.u16(n)) return false;
    length = n;
  }
  // a length from the wire is never trusted past what arrived
  if (length > r.remaining()) {
    r.seek(start);
    return false;
  }
  const int count = static_cast<int>(length);
  const std::string bytes = r.textAt(r.pos(), count);
  r.skip(count);
  const size_t nul = bytes.find('\0');
  out = bytes.substr(0, nul == std::string::npos ? bytes.size() : nul);
  if (out.size() > kWorkText) out.resize(kWorkText);
  return true;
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

void SetPassword(CServerRecord* record, int flag) {
  record->passwordFlag = flag;
  record->passwordFlag2 = flag;
}

std::string Format(const char* format, double value) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string Decimal(int value) { return std::to_string(value); }

const char* TrueFalse(int flag) { return flag != 0 ? "True" : "False"; }

// ---- the later form: the settings block -------------------------------------------------

enum FieldKind {
  FIELD_TIMELIMIT,  // float seconds: "sv_timelimit" and the time-limit text, in minutes
  FIELD_FLAG,       // byte: "True" / "False"
  FIELD_AUTOSTART,  // byte, then float: "No timeout" for byte 0
  FIELD_FLOAT2,     // float "%0.2f"
  FIELD_FLOAT0,     // float "%.0f"
  FIELD_CHOICE,     // byte: choice[1], choice[2], else choice[0]
  FIELD_NUMBER,     // byte "%d"
  FIELD_KITS,       // length text; the fields marked afterKits count from its end
};

struct SettingField {
  int offset;
  FieldKind kind;
  const char* rule;
  const char* choice[3];
  bool afterKits;
};

const SettingField kGhostReconSettings[] = {
    {0, FIELD_TIMELIMIT, "sv_timelimit", {}, false},
    {8, FIELD_FLAG, "Allow voting", {}, false},
    {54, FIELD_AUTOSTART, "Auto-start timer", {}, false},
    {59, FIELD_FLOAT2, "After-action timer", {}, false},
    {63, FIELD_FLOAT0, "Respawn minimum time", {}, false},
    {67, FIELD_FLOAT0, "Respawn maximum time", {}, false},
    {71, FIELD_FLOAT0, "Respawn invulnerability time", {}, false},
    {75, FIELD_CHOICE, "Difficulty", {"Recruit", "Veteran", "Elite"}, false},
    {79, FIELD_NUMBER, "Respawn count", {}, false},
    {83, FIELD_FLAG, "Random insertion zones", {}, false},
    {84, FIELD_FLAG, "Allow observers", {}, false},
    {85, FIELD_FLAG, "Arcade mode", {}, false},
    {86, FIELD_FLAG, "AI backup", {}, false},
    {92, FIELD_CHOICE, "Max IFF", {"Off", "Reticule", "Names"}, false},
    {93, FIELD_FLAG, "Use threat indicator", {}, false},
    {99, FIELD_KITS, "Available kits", {}, false},
    {1, FIELD_CHOICE, "Next map", {"In order", "Random", "Same"}, true},
    {5, FIELD_NUMBER, "Map reps", {}, true},
};

const SettingField kSumOfAllFearsSettings[] = {
    {54, FIELD_AUTOSTART, "Auto-start timer", {}, false},
    {59, FIELD_FLOAT2, "After-action timer", {}, false},
    {63, FIELD_CHOICE, "Difficulty", {"Easy", "Medium", "Hard"}, false},
    {67, FIELD_NUMBER, "Respawn count", {}, false},
    {72, FIELD_FLAG, "Allow observers", {}, false},
    {73, FIELD_FLAG, "Allow auto-targeting", {}, false},
    {74, FIELD_FLAG, "Show all enemies", {}, false},
    {75, FIELD_FLAG, "Arcade mode", {}, false},
    {76, FIELD_FLAG, "AI backup", {}, false},
    {82, FIELD_CHOICE, "Max IFF", {"Off", "Reticule", "Names"}, false},
    {83, FIELD_FLAG, "Use threat indicator", {}, false},
    {89, FIELD_KITS, "Available kits", {}, false},
    {1, FIELD_CHOICE, "Next map", {"In order", "Random", "Same"}, true},
    {5, FIELD_NUMBER, "Map reps", {}, true},
};

// Reads one setting at `at` and stores its rule; false when the reply does
// not hold it.  *kitsEnd receives the end of the kits text.
bool ReadSetting(ByteReader& r, CServerRecord* record, const SettingField& f, int64_t at, int64_t* kitsEnd) {
  if (at < 0 || at >= r.size() || !r.seek(static_cast<int>(at))) return false;
  uint8_t b = 0;
  float value = 0;
  std::string text;
  switch (f.kind) {
    case FIELD_TIMELIMIT: {
      if (!r.f32(value)) return false;
      text = Format("%.0f", value / 60.0);
      srv_SetText(record, SRV_TEXT_TIMELIMIT, text.c_str());
      break;
    }
    case FIELD_FLAG:
      if (!r.u8(b)) return false;
      text = TrueFalse(b);
      break;
    case FIELD_AUTOSTART:
      if (!r.u8(b)) return false;
      if (b == 0) {
        text = "No timeout";
      } else {
        if (!r.f32(value)) return false;
        text = Format("%0.2f", value);
      }
      break;
    case FIELD_FLOAT2:
    case FIELD_FLOAT0:
      if (!r.f32(value)) return false;
      text = Format(f.kind == FIELD_FLOAT2 ? "%0.2f" : "%.0f", value);
      break;
    case FIELD_CHOICE:
      if (!r.u8(b)) return false;
      text = f.choice[b == 1 ? 1 : b == 2 ? 2 : 0];
      break;
    case FIELD_NUMBER:
      if (!r.u8(b)) return false;
      text = Decimal(b);
      break;
    case FIELD_KITS:
      if (!LengthText(r, 4, text)) return false;
      *kitsEnd = r.pos();
      break;
  }
  srv_SetRule(record, f.rule, text.c_str(), 1);
  return true;
}

// Ghost Recon sends 5 bytes per player entry (the server's own slot
// included) from settings offset 8 on; the table's offsets past them are
// those of a reply with one entry, so they move by 5 for every further
// entry.  quakestat reads the block the same way.
constexpr int kPlayerBlockStart = 8;
constexpr int kPlayerEntryBytes = 5;

int64_t PlayerBlockShift(int entries) { return static_cast<int64_t>(kPlayerEntryBytes) * (entries - 1); }

template <size_t N>
void ReadSettings(ByteReader& r, CServerRecord* record, const SettingField (&fields)[N], int64_t base,
                  int64_t shift) {
  int64_t kitsEnd = -1;
  for (const SettingField& f : fields) {
    const int64_t moved = f.offset > kPlayerBlockStart ? shift : 0;
    const int64_t at = f.afterKits ? kitsEnd + f.offset : base + f.offset + moved;
    if (f.afterKits && kitsEnd < 0) return;
    if (!ReadSetting(r, record, f, at, &kitsEnd)) return;
  }
}

const char* StatusText(uint8_t status) {
  // the game's own spelling
  return status == 3 ? "Joining" : status == 4 ? "Playing" : status == 5 ? "Debreifing" : "";
}

const char* ModeText(uint8_t mode) {
  return mode == 2 ? "CO-OP" : mode == 3 ? "Solo" : mode == 4 ? "Team" : "Last Man Standing";
}

const char* RespawnText(uint8_t respawn) {
  return respawn == 1 ? "Individual" : respawn == 2 ? "Team" : respawn == 3 ? "Infinite" : "None";
}

// Everything after the player counts of the later form.
void ReadLaterTail(ByteReader& r, CServerRecord* record, int game, int entries) {
  const int u = r.pos();
  uint16_t port;
  if (!r.seek(u + 9) || !r.u16(port)) return;
  srv_SetText(record, SRV_TEXT_JOINPORT, Decimal(port).c_str());
  std::string text;
  if (!r.seek(u + 17) || !LengthText(r, 4, text) || !LengthText(r, 4, text)) return;
  const int v = r.pos();
  uint8_t dedicated, status, mode;
  if (!r.u8(dedicated)) return;
  srv_SetRule(record, "Dedicated", TrueFalse(dedicated), 1);
  if (!r.seek(v + 5) || !r.u8(status)) return;
  srv_SetRule(record, "Status", StatusText(status), 1);
  if (!r.seek(v + 9) || !r.u8(mode)) return;
  srv_SetText(record, SRV_TEXT_GAMETYPE, ModeText(mode));
  if (!r.seek(v + 13) || !LengthText(r, 4, text)) return;
  srv_SetText(record, SRV_TEXT_COMMENTS, text.c_str());
  uint8_t respawn;
  const int at = r.pos();
  if (!r.u8(respawn)) return;
  srv_SetRule(record, "Respawn", RespawnText(respawn), 1);
  const int64_t base = static_cast<int64_t>(at) + 4;
  if (game == GAME_GHOSTRECON)
    ReadSettings(r, record, kGhostReconSettings, base, PlayerBlockShift(entries));
  else
    ReadSettings(r, record, kSumOfAllFearsSettings, base, 0);
}

void ReadLaterForm(ByteReader& r, CServerRecord* record, int game) {
  std::string name, map, unused, modification;
  if (!r.seek(25) || !LengthText(r, 4, name)) return;
  StoreName(record, name);
  if (!LengthText(r, 4, map)) return;
  srv_SetMap(record, map.c_str());
  if (!LengthText(r, 4, unused) || !LengthText(r, 4, modification)) return;
  srv_SetText(record, SRV_TEXT_MODIFICATION, modification.c_str());
  uint8_t password;
  uint32_t maxPlayers, currentPlayers;
  if (!r.skip(1) || !r.u8(password)) return;
  SetPassword(record, password != 0 ? 1 : 0);
  if (!r.u32(maxPlayers) || !r.u32(currentPlayers)) return;
  const int current = static_cast<int>(currentPlayers > kRedStormMaxPlayers ? kRedStormMaxPlayers : currentPlayers);
  record->maxPlayers = static_cast<int>(maxPlayers > kRedStormMaxPlayers ? kRedStormMaxPlayers : maxPlayers);
  record->currentPlayers = current;
  record->infoReceived = 1;
  srv_ClearPlayersSeen(record);
  int read = 0;
  for (; read < current && !r.atEnd(); ++read) {
    std::string player;
    if (!LengthText(r, 4, player)) break;
    StorePlayer(record, player, read);
  }
  record->playersReceived = 1;
  // a list cut short leaves nothing after it inside the reply
  if (read < current) return;
  ReadLaterTail(r, record, game, current);
}

int LaterGame(const ByteReader& r) {
  if (r.at(7) != 0xF4 || r.at(8) != 3) return 0;
  const int kind = r.at(9);
  if (kind == 13 || kind == 14) return GAME_SUMOFALLFEARS;
  return kind == 20 ? static_cast<int>(GAME_GHOSTRECON) : 0;
}

// ---- the older form ---------------------------------------------------------------------

int OlderGame(const ByteReader& r) {
  const int a = r.at(7), b = r.at(8), c = r.at(9);
  if (a == 0xEF && b == 3 && c == 2) return GAME_RAINBOWSIX;
  if (a == 0xEF && b == 3 && c == 5) return GAME_ROGUESPEAR;
  if (a == 0xF4 && b == 3 && c == 13) return GAME_SUMOFALLFEARS;
  return 0;
}

void ReadOlderForm(ByteReader& r, CServerRecord* record, int game) {
  const bool fears = game == GAME_SUMOFALLFEARS;
  std::string name, comments;
  if (!r.seek(fears ? 12 : 17) || !LengthText(r, 2, name)) return;
  StoreName(record, name);
  if (fears && !r.skip(1)) return;
  if (!LengthText(r, 2, comments)) return;
  if (!fears) srv_SetText(record, SRV_TEXT_COMMENTS, comments.c_str());
  uint16_t port;
  if (!r.u16(port)) return;
  if (fears) srv_SetText(record, SRV_TEXT_JOINPORT, Decimal(port).c_str());

  uint8_t maxPlayers = 16, currentPlayers = 0;
  if (game == GAME_ROGUESPEAR) {
    // two layouts of the count bytes, told apart by the bytes at 10 and 11
    if (!(r.at(10) == 2 && r.at(11) == 2) && !r.skip(1)) return;
    if (!r.u8(maxPlayers) || !r.u8(currentPlayers) || !r.skip(5)) return;
  } else if (!r.u8(currentPlayers)) {
    return;
  }
  const int current = currentPlayers > kRainbowMaxPlayers ? kRainbowMaxPlayers : currentPlayers;
  record->maxPlayers = maxPlayers > kRainbowMaxPlayers ? kRainbowMaxPlayers : maxPlayers;
  record->currentPlayers = current;
  record->infoReceived = 1;
  srv_ClearPlayersSeen(record);
  if (!fears) {
    for (int i = 0; i < current; ++i) {
      std::string player;
      if (!LengthText(r, 2, player)) break;
      StorePlayer(record, player, i);
    }
  }
  record->playersReceived = 1;
}

// Binding and bookkeeping shared by both forms: the game type is set on
// every reply.
CServerRecord* Bind(CServerReply* reply, int game) {
  CServerRecord* record = query_BindReplyRecord(reply, game);
  if (record == nullptr) return nullptr;
  query_NoteAnswer(record, reply);
  record->gameType = game;
  return record;
}

int Finish(CServerRecord* record, CServerReply* reply) {
  srv_PurgeUnseenPlayers(record);
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}

}  // namespace

int query_ParseRedStormReply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  const int game = LaterGame(r);
  if (game == 0) return query_DropReply(reply);
  CServerRecord* record = Bind(reply, game);
  if (record == nullptr) return query_DropReply(reply);
  ReadLaterForm(r, record, game);
  return Finish(record, reply);
}

int query_ParseRainbowSixReply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  const int game = OlderGame(r);
  if (game == 0) return query_DropReply(reply);
  CServerRecord* record = Bind(reply, game);
  if (record == nullptr) return query_DropReply(reply);
  ReadOlderForm(r, record, game);
  return Finish(record, reply);
}
