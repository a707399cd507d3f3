// Attribute-list replies: sections of 16-bit length-prefixed texts.  An
// "attributeNames" and an "attributeValues" section hold parallel lists;
// attributes whose name begins with "player" end in the player's number.
#include "query/parse_attributes.h"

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

// Turns one attribute-list reply into the settings, rules and players of its server record.
// ReadSections first copies the lists out of the reply, and the record is touched only once a
// known section was seen and a record was found. The pairs are then walked twice: the first pass
// applies server settings and rules, the second sorts player attributes into a table whose size
// and index limits come from the counts left by the first. StorePlayers writes that table to the
// record under the player lock and returns the number of bots.
constexpr int kTextEncoding = 5;     // 16-bit little-endian length, then the characters
constexpr int kTextLimit = 256;
constexpr size_t kMaxPairs = 1024;  // entries beyond these are read and not kept
constexpr int kMaxPlayers = 65;
constexpr size_t kSecondNameMax = 63;

// Both lists start at full size with empty strings, so ReadList can store by index, and an entry
// that one list lacks reads as empty text.
struct AttributeLists {
  std::vector<std::string> names = std::vector<std::string>(kMaxPairs);
  std::vector<std::string> values = std::vector<std::string>(kMaxPairs);
  size_t pairs = 0;
  bool sectionSeen = false;
};

// One list section: a byte that is not used, a 16-bit count, the texts.
void ReadList(ByteReader& r, std::vector<std::string>& list, size_t* pairs) {
  uint16_t count = 0;
  // A section cut before its count sends the reader to the end, which also ends the loop in
  // ReadSections.
  if (!r.skip(1) || !r.u16(count)) {
    r.seek(r.size());
    return;
  }
  // a longer section is cut: its extra entries pair with nothing
  *pairs = count < kMaxPairs ? count : kMaxPairs;
  // Runs to the announced count, not the kept one, so that the reader gets past a long section: of
  // 1030 texts the last 6 are read and dropped, and the next section name is read from behind
  // them.
  for (size_t i = 0; i < count; ++i) {
    std::string text;
    if (!r.prefixed(kTextEncoding, text, kTextLimit)) break;
    if (i < kMaxPairs) list[i] = text;
  }
}

AttributeLists ReadSections(ByteReader& r) {
  AttributeLists lists;
  std::string section;
  while (!r.atEnd() && r.prefixed(kTextEncoding, section, kTextLimit)) {
    if (section == "attributeNames") {
      lists.sectionSeen = true;
      ReadList(r, lists.names, &lists.pairs);
    } else if (section == "attributeValues") {
      lists.sectionSeen = true;
      ReadList(r, lists.values, &lists.pairs);
    } else if (section == "resultCode") {
      lists.sectionSeen = true;
      if (!r.skip(5)) r.seek(r.size());
    }
  }
  return lists;
}

bool Is(const std::string& a, const char* b) { return str_Equal(a.c_str(), b, 0) == 1; }

bool IsPlayerAttribute(const std::string& name) {
  return name.size() >= 6 && str_Equal(name.substr(0, 6).c_str(), "player", 0) == 1;
}

int Number(const std::string& text) { return static_cast<int>(strtol(text.c_str(), nullptr, 10)); }

// "%u": negative texts wrap like the unsigned read they are
uint32_t Unsigned(const std::string& text) { return static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10)); }

// A negative count arrives here as a large unsigned value: "-1" becomes 4294967295 and ends as 65,
// so it cannot turn into a negative table size.
int ClampPlayers(uint32_t value) { return static_cast<int>(value > kMaxPlayers ? kMaxPlayers : value); }

void ApplyServerAttribute(CServerRecord* record, const std::string& name, const std::string& value) {
  if (Is(name, "serverGameName")) {
    std::string text = value.substr(0, SRV_NAME_MAX);
    srv_SetName(record, text.c_str());
    srv_RefreshColoredName(record);
    // Both flags hang on the server name; a reply without that attribute sets neither of them
    // here.
    record->infoReceived = 1;
    record->playersReceived = 1;
  } else if (Is(name, "serverVersion")) {
    srv_SetText(record, SRV_TEXT_VERSION, value.c_str());
  } else if (Is(name, "serverHostPort")) {
    srv_SetText(record, SRV_TEXT_JOINPORT, value.c_str());
  } else if (Is(name, "serverFlagPassword")) {
    // both copies: the list shows one, the connect routine reads the other
    const int flag = !value.empty() && value[0] == '1' ? 1 : 0;
    record->passwordFlag = flag;
    record->passwordFlag2 = flag;
  } else if (Is(name, "serverFlagPunkbuster")) {
    record->punkBuster = !value.empty() && value[0] == '1' ? 1 : 0;
  } else if (Is(name, "serverPlayerCount")) {
    // Stored without a limit; query_ParseAttributeReply clamps both counts after the last pair is
    // applied.
    record->currentPlayers = static_cast<int32_t>(Unsigned(value));
  } else if (Is(name, "serverMaxPlayers")) {
    record->maxPlayers = static_cast<int32_t>(Unsigned(value));
  } else if (Is(name, "serverMapName")) {
    srv_SetMap(record, value.c_str());
  }
}

struct PlayerAttributes {
  std::string soldierName, playerName, teamName, ipAddress;
  int teamIndex = 0, secondsPlayed = 0, score = 0, ping = 0, bot = 0;
};

// The player's number from the trailing digits of the name (0 without any);
// `base` receives the name without them.
int PlayerNumber(const std::string& name, std::string* base) {
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  *base = name.substr(0, digits);
  long number = 0;
  // For "playerScore12" the base is "playerScore" and the number grows from 1 to 12. The cap sits
  // inside the loop so that a long run of digits cannot overflow the multiplication.
  for (size_t i = digits; i < name.size(); ++i) {
    number = number * 10 + (name[i] - '0');
    if (number > 1000000) number = 1000000;  // far past any player table
  }
  return static_cast<int>(number);
}

void ApplyPlayerAttribute(PlayerAttributes& p, const std::string& base, const std::string& value) {
  if (Is(base, "playerSoldierName")) {
    p.soldierName = value;
  } else if (Is(base, "playerName")) {
    p.playerName = value;
  } else if (Is(base, "playerIpAddress")) {
    p.ipAddress = value;
  } else if (Is(base, "playerTimePlayed")) {
    p.secondsPlayed = Number(value);
  } else if (Is(base, "playerTeam")) {
    p.teamName = value;
  } else if (Is(base, "playerTeamIndex")) {
    const int index = Number(value);
    // An index outside 0 to 15 counts as team 0, which keeps the slot computed in TeamCode at 1 or
    // above.
    p.teamIndex = index < 0 || index > 15 ? 0 : index;
  } else if (Is(base, "playerScore")) {
    p.score = Number(value);
  } else if (Is(base, "playerPing")) {
    p.ping = Number(value);
    // The bot mark follows from the ping alone, so a player without a playerPing attribute counts
    // as human.
    p.bot = query_PlayerIsBot(GAME_AMERICASARMY3, p.ping);
  }
}

// The team code of a player; sets the colour of the team's slot.  The slot
// stays inside the record's 16 team slots.
int TeamCode(CServerRecord* record, const PlayerAttributes& p) {
  const std::string& team = p.teamName;
  // COLORREF holds red in its low byte: 0x37AFD4 is red D4, green AF, blue 37. A team name not
  // listed here leaves the colours alone and gets code 1.
  COLORREF color;
  if (Is(team, "spectators"))
    color = 0xFFFFFF;
  else if (Is(team, "gold") || Is(team, "gold team"))
    color = 0x37AFD4;
  else if (Is(team, "black") || Is(team, "black team"))
    color = 0x000000;
  else
    return 1;
  // Index 0 gives slot 1, so slot 0 is not written here; with 16 slots, indexes 14 and 15 both
  // give slot 15.
  const int slot = p.teamIndex + 1 < SRV_TEAM_COUNT ? p.teamIndex + 1 : SRV_TEAM_COUNT - 1;
  record->teamColors[slot] = color;
  return slot;
}

int StorePlayers(CServerRecord* record, const std::vector<PlayerAttributes>& players, int current) {
  int bots = 0;
  // The lock covers the whole loop because the returned player is also written directly. Inside
  // the loop a failed row must use continue, since a return would leave the record locked.
  if (!srv_LockPlayers(record)) return 0;
  for (int i = 0; i < current; ++i) {
    const PlayerAttributes& p = players[static_cast<size_t>(i)];
    const int code = TeamCode(record, p);
    const int seconds = p.secondsPlayed;
    // 7384 seconds give 2 hours, 7384 / 60 - 120 = 3 minutes and 4 seconds.
    const int hours = seconds / 3600;
    CPlayerRecord* player = srv_UpdatePlayer(record, p.soldierName.c_str(), 0, 0, p.ping, p.teamName.c_str(), code,
                                             code, code, hours, seconds / 60 - hours * 60, seconds % 60, 0, i,
                                             nullptr, 0, 0, 0, static_cast<COLORREF>(-1), 0);
    if (player == nullptr) continue;
    player->isBot = p.bot;
    player->extraText = p.playerName.substr(0, kSecondNameMax);
    player->extraText2 = p.ipAddress;
    srv_SetPlayerField(record, PLAYER_FIELD_SCORE, p.score, 0, nullptr, i, 0);
    srv_SetPlayerField(record, PLAYER_FIELD_COUNTER2, 0, 0, nullptr, i, 0);
    srv_SetPlayerField(record, PLAYER_FIELD_RANK, 0, 0, nullptr, i, 0);
    srv_SetPlayerField(record, PLAYER_FIELD_HEADSHOTS, 0, 0, nullptr, i, 0);
    bots += p.bot;
  }
  srv_UnlockPlayers(record);
  return bots;
}

}  // namespace

int query_ParseAttributeReply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  const AttributeLists lists = ReadSections(r);
  if (!lists.sectionSeen) return query_DropReply(reply);

  CServerRecord* record = query_BindReplyRecord(reply, GAME_AMERICASARMY3);
  if (record == nullptr) return query_DropReply(reply);
  // Sampled before query_NoteAnswer does its bookkeeping, so the test sees the count as it stood
  // when this reply arrived.
  const bool firstAnswer = record->answerCount.load() == 0;
  query_NoteAnswer(record, reply);
  if (firstAnswer) {
    record->gameType = GAME_AMERICASARMY3;
    // The sender's address is written under the name lock; when the lock is not obtained, the
    // address stays as it was.
    if (srv_LockName(record)) {
      memcpy(record->ipSockAddr, &reply->ipSockAddr, sizeof reply->ipSockAddr);
      srv_UnlockName(record);
    }
  }
  record->demo = 0;

  srv_BeginRules(record, 1);
  for (size_t i = 0; i < lists.pairs; ++i) {
    const std::string& name = lists.names[i];
    const std::string& value = lists.values[i];
    ApplyServerAttribute(record, name, value);
    if (!name.empty() && !IsPlayerAttribute(name)) srv_SetRule(record, name.c_str(), value.c_str(), 1);
  }
  srv_EndRules(record, 1);

  const int current = ClampPlayers(static_cast<uint32_t>(record->currentPlayers.load()));
  const int maximum = ClampPlayers(static_cast<uint32_t>(record->maxPlayers.load()));
  record->currentPlayers = current;
  record->maxPlayers = maximum;
  srv_ClearPlayersSeen(record);
  // One entry more than the larger count, so the table has an entry even when both counts are 0.
  std::vector<PlayerAttributes> players(static_cast<size_t>((current > maximum ? current : maximum) + 1));

  for (size_t i = 0; i < lists.pairs; ++i) {
    const std::string& name = lists.names[i];
    if (!IsPlayerAttribute(name)) continue;
    std::string base;
    int number = PlayerNumber(name, &base);
    // Numbers start at 0. With 4 players, number 9 lands on entry 3 and overwrites what that entry
    // had. With no players the number becomes -1 and then 0, an entry StorePlayers does not reach.
    if (number >= current) number = current - 1;
    if (number < 0) number = 0;
    ApplyPlayerAttribute(players[static_cast<size_t>(number)], base, lists.values[i]);
  }
  record->bots = StorePlayers(record, players, current);

  srv_PurgeUnseenPlayers(record);
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}
