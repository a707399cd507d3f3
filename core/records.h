#pragma once
// Server, player and rule records.  Records are created through srv_Create,
// listed in g_serverRecords and freed only at exit (srv_FreeAll), so every
// pointer to a record stays valid for the whole run.  Players and rules are
// freed while the program runs.
//
// Thread rules (every field is shared between the query workers, the LAN
// threads and the window thread):
// - Scalar fields of CServerRecord are atomics: read and write them anywhere.
// - Text fields of CServerRecord (and the word array and the two socket
//   addresses) are read and written only under the record's name lock
//   (srv_LockName), which also guards the coloured-name cache.  srv_GetText /
//   srv_SetText and the named wrappers do that for one field.
// - The players array and every field of its CPlayerRecords are guarded by
//   the players lock; a player's raw name and coloured-name cache are written
//   under the player's own lock as well, so the drawing code may read them
//   holding only that one.
// - The rules array and its CRuleRecords are guarded by the rules lock.  The
//   rules live in the array itself: no pointer or reference into it is kept
//   once the lock is given back.
// Lock order: players or rules lock, then name lock, then a player's lock.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "core/addresskeytext.h"
#include "core/compacttext.h"
#include "platform/sync.h"
#include "platform/types.h"

struct CColoredName;
class CFriendFramework;

constexpr int SRV_TEAM_COUNT = 16;
// Tree item code and folder slot of a record that no folder holds yet.
constexpr DWORD SRV_NO_FOLDER = 0xFFFFFF;

// Text limits in characters.
constexpr size_t SRV_HOSTNAME_MAX = 96;
constexpr size_t SRV_IPTEXT_MAX = 23;
constexpr size_t SRV_NAME_MAX = 96;
constexpr size_t SRV_MODIFICATION_MAX = 63;
constexpr size_t SRV_GAMETYPETEXT_MAX = 31;
constexpr size_t SRV_GAMEMODETEXT_MAX = 31;
constexpr size_t SRV_TEAMNAME_MAX = 15;
constexpr size_t PLAYER_NAME_MAX = 95;
constexpr size_t PLAYER_TEAMNAME_MAX = 27;
constexpr size_t PLAYER_IDTEXT_MAX = 31;

struct CPlayerRecord {
  int32_t playerId = -1;
  CCompactText rawName;    // with the game's colour codes
  CCompactText plainName;  // codes removed, mapped through the name table
  CCompactText teamName;
  CCompactText extraText;  // not read by the core or the query engine
  CCompactText playerIdText;
  int32_t deaths = 0;
  int32_t frags = 0;
  int32_t score = 0;
  int32_t counter1 = 0;  // field code 9, shown nowhere
  int32_t skill = 0;
  int32_t heroPoints = 0;
  int32_t counter2 = 0;  // field code 12, shown nowhere
  uint32_t ping = 0;
  int32_t packetLoss = 0;
  int32_t rate = 0;
  int32_t packedColor = 0;  // top colour in bits 4-7, bottom in bits 0-3
  int32_t bottomColor = 0;  // also the team index for team colours
  int32_t topColor = 0;
  COLORREF teamColor = static_cast<COLORREF>(-1);
  uint32_t reserved1 = 0;
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  CCompactText extraText2;    // not read by the core or the query engine
  CAddressKeyText addressKey;  // the server's key, copied at each update
  CCompactText colorText;      // shown in the Color column instead of the team
  int32_t seen = 0;
  int32_t isBot = 0;
  int32_t level = 0;
  int32_t honor = 0;
  int32_t rank = 0;
  int32_t headshots = 0;
  float experience = 0.0f;
  int32_t nameChanged = 0;  // reset whenever the raw name changes
  uint32_t reserved2 = 0;
  int32_t updateReserved = 0;  // every update resets it
  uint32_t reserved3 = 0;
  // Built when a reader asks for it (srv_RefreshPlayerColoredName), not at
  // each update: a refresh writes many more names than anyone draws.
  CColoredName* coloredName = nullptr;  // guarded by nameLock
  // The player's lock: one of a fixed set of locks shared by all players
  // (chosen by the record's address), so a player costs no lock of its own.
  // It is taken only on its own, never while another player's is held.
  SyncHandle nameLock = nullptr;
};

// A refresh keeps one per player of every server: its texts are sized to
// what arrived (std::strings made it 400 bytes).
static_assert(sizeof(CPlayerRecord) <= 272);

// Rule lists a parser may replace separately (a game that answers an info
// and a status request with two different lists uses two).
constexpr int SRV_RULE_LISTS = 4;
// A list's generation counts modulo 2^30, the width a rule keeps of it; a
// rule left stale is dropped when the next reply of its list ends, long
// before the count comes round.
constexpr uint32_t SRV_RULE_GENERATION_MASK = (1u << 30) - 1;

// Rules are kept by value in their server's array, so a rule is one small
// slot there and a short value (most are) costs no heap block of its own.
struct CRuleRecord {
  int32_t keyIndex = 0;  // index into the interned string table; the rule holds one reference
  // The reply list that set it last (srv_BeginRules) and that list's
  // generation then; list 0: set by a parser outside any list.
  uint32_t list : 2 = 0;
  uint32_t generation : 30 = 0;
  CCompactText value;
};
static_assert(SRV_RULE_LISTS <= 4, "a rule keeps its list in 2 bits");
static_assert(sizeof(CRuleRecord) == 24, "a rule is a key index, its list bits and a 16-byte value");

// A server keeps at most this many rules (as many as the longest list a
// protocol allows); further keys are refused.
constexpr size_t SRV_MAX_RULES = 1024;

// A server address of a master-server list, before a record exists.
struct CServerAddressEntry {
  char ipText[24] = {};
  uint16_t queryPort = 0;
  uint16_t secondPort = 0;
  int32_t gameType = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t flag = 0;
};

struct CServerRecord {
  // ---- texts: only under the name lock ----
  std::string hostName;  // shown in place of the IP text when not empty
  std::string ipText;    // the address key before its first ':'
  std::string addressKey;
  std::string name;
  std::string map;
  std::string joinPortText;
  std::string reservedText;  // not read by the core or the query engine
  std::string challenge;
  std::string sameLevel;
  std::string teamPlay;
  std::string timeLimit;
  std::string fragLimit;
  std::string modeText;
  std::string protocolText;  // lower-case
  std::string modification;  // lower-case
  std::string gameTypeText;
  std::string gameModeText;
  std::string version;
  std::string comments;
  std::string sourceText;
  std::string website;  // for game 18 the stream's URL / path
  // Team names 0 .. SRV_TEAM_COUNT - 1, as many as the highest team named
  // (a team past the end has an empty name).
  std::vector<std::string> teamNames;
  std::vector<uint16_t> words;  // not read by the core or the query engine
  BYTE ipSockAddr[16] = {};   // IP socket address of the last answer
  BYTE ipxSockAddr[16] = {};  // IPX address of the last answer

  // ---- scalars: atomics ----
  std::atomic<uint32_t> queryPort{0};
  std::atomic<int32_t> regionId{0};
  std::atomic<int32_t> currentPlayers{0};
  std::atomic<int32_t> maxPlayers{0};
  std::atomic<int32_t> reservedSlots{0};
  std::atomic<int32_t> bots{0};
  std::atomic<uint32_t> queryScratch[2] = {0, 0};  // cleared before each query
  std::atomic<int32_t> alternativeQuery{0};
  std::atomic<int32_t> partial{0};
  std::atomic<uint32_t> reservedValue1{0};
  std::atomic<int32_t> protocolNumber{0};
  std::atomic<int32_t> ipFlag{0};        // 1 over IP, 0 over IPX
  std::atomic<uint32_t> ipAddress{0};    // network byte order
  std::atomic<int32_t> responseTime{-1};
  std::atomic<int32_t> averageResponseTime{-1};
  std::atomic<int32_t> punkBuster{0};
  std::atomic<uint32_t> lastReplyTime{0};
  std::atomic<int32_t> reservedValue2{0};
  std::atomic<int32_t> teamList{-1};  // Half-Life "mp_teamlist"
  std::atomic<int32_t> infoReceived{0};
  std::atomic<int32_t> rulesReceived{0};
  std::atomic<int32_t> playersReceived{0};
  std::atomic<int32_t> lanMissCount{0};
  std::atomic<int32_t> replyCount{0};
  std::atomic<uint32_t> lastSendTime{0};
  std::atomic<int32_t> splitId{0};
  std::atomic<DWORD> treeItemCode{SRV_NO_FOLDER};
  std::atomic<DWORD> folderSlot{SRV_NO_FOLDER};
  std::atomic<COLORREF> textColor{static_cast<COLORREF>(-1)};
  std::atomic<COLORREF> backgroundColor{static_cast<COLORREF>(-1)};
  std::atomic<int32_t> registrySlot{-1};  // position in its game's registry
  std::atomic<int32_t> watchStatus{0};    // 2 while a server watch is set
  std::atomic<int32_t> reservedValue3{-1};
  std::atomic<int32_t> teamScores[SRV_TEAM_COUNT] = {};
  std::atomic<COLORREF> teamColors[SRV_TEAM_COUNT] = {};
  std::atomic<int32_t> bitRate{0};
  std::atomic<int32_t> reservedValue4{0};
  std::atomic<int32_t> lanFlag{0};
  std::atomic<int32_t> queryAsLan{0};
  std::atomic<int32_t> passwordFlag{0};
  std::atomic<int32_t> passwordFlag2{0};
  std::atomic<int32_t> storedPassword{0};  // 1 when a connect password is stored for it
  std::atomic<int32_t> dedicated{0};
  std::atomic<int32_t> reservedValue5{0};
  std::atomic<int32_t> reservedValue6{0};
  std::atomic<int32_t> maxRank{0};
  std::atomic<int32_t> demo{0};
  std::atomic<int32_t> reservedValues7[4] = {};
  std::atomic<uint32_t> pingBaseTime{0};
  std::atomic<uint32_t> lastPingTime{0};
  std::atomic<int32_t> ping{-1};
  std::atomic<int32_t> maxPing{-1};
  std::atomic<int32_t> averagePing{-1};
  std::atomic<int32_t> reservedValue8{0};
  std::atomic<int32_t> updateInProgress{0};
  std::atomic<int32_t> discoveryGameType{0};  // the original game type id
  std::atomic<int32_t> gameType{0};
  std::atomic<uint32_t> reservedValue9{0};
  std::atomic<int32_t> answerCount{0};  // 0: the server has not answered
  std::atomic<clock_t> clockStamp{0};
  std::atomic<int32_t> modificationId{0};

  // ---- arrays with their locks ----
  std::vector<CPlayerRecord*> players;  // guarded by playersLock
  SyncHandle playersLock = nullptr;
  // Grown by a quarter at a time and trimmed when a reply's list ends, so
  // its places stay close to the rules it holds (see srv_EndRules).
  std::vector<CRuleRecord> rules;  // guarded by rulesLock
  int32_t openRuleList = 0;                          // guarded by rulesLock
  uint32_t ruleListGeneration[SRV_RULE_LISTS] = {};  // guarded by rulesLock
  SyncHandle rulesLock = nullptr;
  CColoredName* coloredName = nullptr;  // guarded by nameLock
  SyncHandle nameLock = nullptr;        // also guards every text above
  // Positions in the filter list of the filters the server matched at its
  // last filtering, ascending; a leaf lock of its own, since the filtering
  // workers rewrite it while the window thread draws the row's colours.
  std::vector<int32_t> matchedFilters;  // guarded by matchedFiltersLock
  std::mutex matchedFiltersLock;
};

// Every record ever created, in creation order.  Records are appended from
// any thread and removed only by srv_FreeAll.  The list outlives static
// destruction, so records of a run that ends without srv_FreeAll stay
// reachable rather than dangling.
class CServerRecordList {
 public:
  void Add(CServerRecord* record);
  size_t GetCount();
  CServerRecord* GetAt(size_t position);  // null when out of range
  std::vector<CServerRecord*> Snapshot();
  std::vector<CServerRecord*> TakeAll();  // empties the list

 private:
  std::mutex m_lock;
  std::vector<CServerRecord*>* m_records = new std::vector<CServerRecord*>;
};
extern CServerRecordList g_serverRecords;

// ---- servers ----------------------------------------------------------------

// Every text may be null.  Never looks for an existing record of the address:
// callers ask the game's registry first.  Null when memory runs out.
CServerRecord* srv_Create(const char* name, const char* url, const char* addressKey, const char* comments,
                          const char* sourceText, const char* modification, DWORD treeItemCode, DWORD folderSlot,
                          int gameTypeId);
void srv_FreeServer(CServerRecord* record);
// At exit, after every thread that uses records has ended.
void srv_FreeAll();
void srv_SetFriendFramework(CFriendFramework* friends);

// ---- locks (1 when owned, 0 for a null record) -------------------------------

int srv_LockPlayers(CServerRecord* record);
void srv_UnlockPlayers(CServerRecord* record);
int srv_LockRules(CServerRecord* record);
void srv_UnlockRules(CServerRecord* record);
int srv_LockName(CServerRecord* record);
void srv_UnlockName(CServerRecord* record);

// ---- text fields --------------------------------------------------------------

enum SrvTextField {
  SRV_TEXT_HOSTNAME,
  SRV_TEXT_IPTEXT,
  SRV_TEXT_ADDRESSKEY,
  SRV_TEXT_NAME,
  SRV_TEXT_MAP,
  SRV_TEXT_JOINPORT,
  SRV_TEXT_RESERVED,
  SRV_TEXT_CHALLENGE,
  SRV_TEXT_SAMELEVEL,
  SRV_TEXT_TEAMPLAY,
  SRV_TEXT_TIMELIMIT,
  SRV_TEXT_FRAGLIMIT,
  SRV_TEXT_MODE,
  SRV_TEXT_PROTOCOL,
  SRV_TEXT_MODIFICATION,
  SRV_TEXT_GAMETYPE,
  SRV_TEXT_GAMEMODE,
  SRV_TEXT_VERSION,
  SRV_TEXT_COMMENTS,
  SRV_TEXT_SOURCE,
  SRV_TEXT_WEBSITE,
  SRV_TEXT_COUNT
};

// Copies one text under the name lock; 1 on success, 0 for a null argument
// or an unknown field.
int srv_GetText(CServerRecord* record, SrvTextField field, std::string* out);
// Sets one text under the name lock with the field's limit and case rule
// (host name 96, IP text 23, name 96, modification 63 lower-case, game-type
// and game-mode texts 31, protocol text lower-case); null empties it.
int srv_SetText(CServerRecord* record, SrvTextField field, const char* text);
// Appends under the name lock (the parsers add administrator lines to the
// comments).
int srv_AppendText(CServerRecord* record, SrvTextField field, const char* text);
int srv_GetName(CServerRecord* record, std::string* out);
int srv_SetName(CServerRecord* record, const char* name);
int srv_GetMap(CServerRecord* record, std::string* out);
int srv_SetMap(CServerRecord* record, const char* map);
int srv_GetAddressKey(CServerRecord* record, std::string* out);
int srv_GetTeamName(CServerRecord* record, int team, std::string* out);
int srv_SetTeamName(CServerRecord* record, int team, const char* text);

// ---- rules --------------------------------------------------------------------

// Position of the rule, -1 for a null argument, a failed lock, no memory or
// a new key past SRV_MAX_RULES.  lock 1 takes the rules lock; lock 0: the
// caller holds it.
int srv_SetRule(CServerRecord* record, const char* key, const char* value, int lock);

// A reply replaces the server's rules: a parser brackets the key/value list
// of one reply with these (list 1 .. SRV_RULE_LISTS - 1), and srv_EndRules
// drops the rules an earlier reply of that list set but this one did not
// send.  Rules set outside a list stay.  Each takes the rules lock.
void srv_BeginRules(CServerRecord* record, int list);
void srv_EndRules(CServerRecord* record, int list);

// ---- players ------------------------------------------------------------------

CPlayerRecord* srv_UpdatePlayer(CServerRecord* record, const char* name, int frags, int deaths, int ping,
                                const char* teamName, int topColor, int bottomColor, int packedColor, int hours,
                                int minutes, int seconds, int packetLoss, int playerId, const char* colorText,
                                int rate, int skill, int heroPoints, COLORREF teamColor, int lock);

enum {
  PLAYER_FIELD_FRAGS = 0,
  PLAYER_FIELD_COLORS = 1,
  PLAYER_FIELD_DEATHS = 2,
  PLAYER_FIELD_PING = 3,
  PLAYER_FIELD_LEVEL = 4,
  PLAYER_FIELD_NAME = 5,
  PLAYER_FIELD_SCORE = 6,
  PLAYER_FIELD_NONE = 7,
  PLAYER_FIELD_HONOR = 8,
  PLAYER_FIELD_COUNTER1 = 9,
  PLAYER_FIELD_SKILL = 10,
  PLAYER_FIELD_HEROPOINTS = 11,
  PLAYER_FIELD_COUNTER2 = 12,
  PLAYER_FIELD_RANK = 13,
  PLAYER_FIELD_HEADSHOTS = 14,
  PLAYER_FIELD_EXPERIENCE = 15,
  PLAYER_FIELD_IDTEXT = 16,
};
CPlayerRecord* srv_SetPlayerField(CServerRecord* record, int field, int intValue, float floatValue,
                                  const char* text, int playerId, int lock);
int srv_ClearPlayersSeen(CServerRecord* record);
void srv_PurgeUnseenPlayers(CServerRecord* record);
int srv_HasPlayer(CServerRecord* record, CPlayerRecord* player);

CPlayerRecord* srv_NewPlayer();
void srv_FreePlayer(CPlayerRecord* player);

// ---- coloured-name caches -------------------------------------------------------

void srv_RefreshColoredName(CServerRecord* record);
void srv_RefreshPlayerColoredName(CPlayerRecord* player, int gameTypeId);

// ---- address entries and helpers ------------------------------------------------

// Free with delete.  Null when memory runs out.
CServerAddressEntry* srv_NewAddressEntry(const char* ipText, uint16_t port, uint16_t secondPort);
// The byte that starts four bits into the two bytes at the pointer.
BYTE util_ReadNibbleShiftedByte(const BYTE* bytes);
