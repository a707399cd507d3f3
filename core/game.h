#pragma once
// The game catalogue: every per-game answer of the system is a lookup here by
// game type id.  Ids 1 to 126 name the games of the table; 0 is no game (any
// game in filters and watches).  Ids 202 and 203 are known only to the key and
// display-name lookups and to the few sets that name them.  Everything except
// the two icon tables is constant.
#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "platform/types.h"

// Game type ids, named after the game key.
enum GameId : DWORD {
  GAME_NONE = 0,
  GAME_QUAKE = 1,
  GAME_QUAKEWORLD = 2,
  GAME_HEXEN2 = 3,
  GAME_JEDIKNIGHT = 4,
  GAME_QUAKE2 = 5,
  GAME_MOTS = 6,
  GAME_XVT = 7,
  GAME_UNREAL = 8,
  GAME_HEXENWORLD = 9,
  GAME_SIN = 10,
  GAME_SHOGO = 11,
  GAME_HERETIC2 = 12,
  GAME_HALFLIFE = 13,
  GAME_BLOOD2 = 14,
  GAME_DESCENT3 = 15,
  GAME_BALDURSGATE = 16,
  GAME_TRIBES = 17,
  GAME_MUSIC = 18,
  GAME_TUROK2 = 19,
  GAME_XWA = 20,
  GAME_QUAKE3 = 21,
  GAME_KINGPIN = 22,
  GAME_SOUTHPARK = 23,
  GAME_UNREALTOURNAMENT = 24,
  GAME_NERFARENABLAST = 25,
  GAME_RAINBOWSIX = 26,
  GAME_THEWHEELOFTIME = 27,
  GAME_ROGUESPEAR = 28,
  GAME_DRAKAN = 29,
  GAME_REVOLT = 30,
  GAME_SOLDIEROFFORTUNE = 31,
  GAME_FORCECOMMANDER = 32,
  GAME_ALIENSVERSUSPREDATOR = 33,
  GAME_ELITEFORCE = 34,
  GAME_RUNE = 35,
  GAME_NOONELIVESFOREVER = 36,
  GAME_DELTAFORCELANDWARRIOR = 37,
  GAME_TRIBES2 = 38,
  GAME_RETURNTOCASTLEWOLFENSTEIN = 39,
  GAME_ALIENSVERSUSPREDATOR2 = 40,
  GAME_MEDALOFHONORALLIEDASSAULT = 41,
  GAME_JEDIKNIGHT2 = 42,
  GAME_SERIOUSSAM = 43,
  GAME_SOLDIEROFFORTUNE2 = 44,
  GAME_COMMANDCONQUERRENEGADE = 45,
  GAME_OPERATIONFLASHPOINT = 46,
  GAME_SUMOFALLFEARS = 47,
  GAME_UNREALTOURNAMENT2003 = 48,
  GAME_NEVERWINTERNIGHTS = 49,
  GAME_FREEDOMFORCE = 50,
  GAME_ARMYOPERATIONS = 51,
  GAME_GLOBALOPERATIONS = 52,
  GAME_BATTLEFIELD1942 = 53,
  GAME_NOONELIVESFOREVER2 = 54,
  GAME_MEDALOFHONORALLIEDASSAULTSPEARHEAD = 55,
  GAME_IGI2COVERTSTRIKE = 56,
  GAME_JAMESBONDNIGHTFIRE = 57,
  GAME_GHOSTRECON = 58,
  GAME_SERIOUSSAMSE = 59,
  GAME_COMMANDCONQUERGENERALS = 60,
  GAME_WOLFENSTEINENEMYTERRITORY = 61,
  GAME_ELITEFORCE2 = 62,
  GAME_JEDIKNIGHTJEDIACADEMY = 63,
  GAME_HALO = 64,
  GAME_TRON20 = 65,
  GAME_DAIKATANA = 66,
  GAME_CONTRACTJACK = 67,
  GAME_CALLOFDUTY = 68,
  GAME_UNREAL2XMP = 69,
  GAME_MEDALOFHONORALLIEDASSAULTBREAKTHROUGH = 70,
  GAME_VIETCONG = 71,
  GAME_UNREALTOURNAMENT2004 = 72,
  GAME_BATTLEFIELDVIETNAM = 73,
  GAME_FARCRY = 74,
  GAME_HALOCE = 75,
  GAME_PAINKILLER = 76,
  GAME_HALFLIFE_WON2 = 77,
  GAME_DOOM3 = 78,
  GAME_HALFLIFE2 = 79,
  GAME_CALLOFDUTYUNITEDOFFENSIVE = 80,
  GAME_STARWARSBATTLEFRONT = 81,
  GAME_MEDALOFHONORPACIFICASSAULT = 82,
  GAME_TRIBESVENGEANCE = 83,
  GAME_SWAT4 = 84,
  GAME_DOOM3ROE = 85,
  GAME_STARWARSREPUBLICCOMMANDO = 86,
  GAME_NEXUIZ = 87,
  GAME_PARIAH = 88,
  GAME_BATTLEFIELD2 = 89,
  GAME_FEAR = 90,
  GAME_QUAKE4 = 91,
  GAME_SERIOUS_SAM2 = 92,
  GAME_VIETCONG2 = 93,
  GAME_CALLOFDUTY2 = 94,
  GAME_STARWARSBATTLEFRONT2 = 95,
  GAME_WARPATH = 96,
  GAME_SWAT4_STETCHKOV = 97,
  GAME_REDORCHESTRA = 98,
  GAME_GHOSTRECONADVANCEDWARFIGHTER = 99,
  GAME_TREMULOUS = 100,
  GAME_WARSOW = 101,
  GAME_PREY = 102,
  GAME_TITANQUEST = 103,
  GAME_BATTLEFIELD2142 = 104,
  GAME_ARMEDASSAULT = 105,
  GAME_RAINBOWSIXVEGAS = 106,
  GAME_ALIENARENA = 107,
  GAME_URBANTERROR = 108,
  GAME_STALKER_SHADOWCHERNOBYL = 109,
  GAME_WORLDOFPADMAN = 110,
  GAME_ENEMYTERRITORYQUAKEWARS = 111,
  GAME_MEDALOFHONORAIRBORNE = 112,
  GAME_OPENARENA = 113,
  GAME_UNREALTOURNAMENT3 = 114,
  GAME_CALLOFDUTY4 = 115,
  GAME_CRYSIS = 116,
  GAME_CRYSISWARS = 117,
  GAME_STALKER_CLEARSKY = 118,
  GAME_IRONGRIPWARLORD = 119,
  GAME_CALLOFDUTYWORLDATWAR = 120,
  GAME_LEFT4DEAD = 121,
  GAME_COMMANDCONQUERREDALERT3 = 122,
  GAME_AMERICASARMY3 = 123,
  GAME_KILLINGFLOOR = 124,
  GAME_WOLFENSTEIN = 125,
  GAME_LEFT4DEAD2 = 126,
  GAME_HEAVYMETALFAKK2 = 202,
  GAME_BREED = 203,
};

// Highest id of the tables that are indexed by id (names, ports, icons, flags).
constexpr DWORD GAME_MAX_ID = 126;
// Size of a table indexed by id 0 to GAME_MAX_ID.
constexpr int GAME_TABLE_SIZE = 127;

// Which parser reads a game's replies.
enum GameReplyFamily {
  GAME_REPLY_NETQUAKE = 0,   // NetQuake and the ids outside 1..126
  GAME_REPLY_QUAKE,          // Quake 2/3
  GAME_REPLY_GAMESPY1,       // backslash key/value lists
  GAME_REPLY_HALFLIFE,
  GAME_REPLY_SOURCE,
  GAME_REPLY_DOOM3,
  GAME_REPLY_UNREAL2,
  GAME_REPLY_GAMESPY2,       // GameSpy second and third versions
  GAME_REPLY_ASE,
  GAME_REPLY_DIRECTPLAY,
  GAME_REPLY_REDSTORM,
  GAME_REPLY_ATTRIBUTES,     // attribute lists (123)
  GAME_REPLY_OWN,            // a format of its own per game: 17, 26, 38, 50
  GAME_REPLY_STREAM,         // 18: probed over HTTP, never over UDP
};

// The steps of a query after an answered exchange (game_GetQuerySteps).
enum GameQuerySteps {
  GAME_STEPS_NONE = 0,               // one exchange
  GAME_STEPS_CHALLENGE_INFO,         // after the challenge the info query
  GAME_STEPS_SOURCE,                 // info; a challenge while none is known; rules; players
  GAME_STEPS_INFO_RULES_PLAYERS,
  GAME_STEPS_PLAYERS_BY_INDEX,       // info; rules with the challenge text; each player in turn
  GAME_STEPS_INFO_RULES,
  GAME_STEPS_INFO_PLAYERS,
  GAME_STEPS_STATUS_RULES,           // rules only after a status query
  GAME_STEPS_UNTIL_ALL,              // the same mode until info, rules and players are in
};

// Yes-or-no facts of game_HasFact.
enum GameFact {
  GAME_FACT_LAN_FORM = 0,            // LAN or query-as-LAN servers get the LAN form
  GAME_FACT_KEEPS_QUERY_AS_LAN,      // the query-as-LAN flag is kept and offered
  GAME_FACT_RULES_ON_ANSWER,         // an answered rules step marks the rules received
  GAME_FACT_PLAYERS_ON_ANSWER,       // an answered players step marks the players received
  GAME_FACT_GAMESPY3_SPLITS,         // GameSpy 3 split replies and challenges
  GAME_FACT_TWO_PACKET_REPLIES,      // 0xFE two-packet replies and 0xFF 'A' challenges
  GAME_FACT_SECOND_QUERY,            // a silent server is asked again with its alternative request
  GAME_FACT_LAN_INFO_QUERY,          // the LAN broadcast sends the info query
  GAME_FACT_QUAKE3_PLAYER_LINES,     // Quake III player lines, not QuakeWorld ones
  GAME_FACT_VERSION_KEY_IGNORED,     // "version" says nothing while guessed as this game
  GAME_FACT_PROTOCOL_KEY_IGNORED,    // "protocol" says nothing while guessed as this game
  GAME_FACT_SHORT_VERSION,           // "shortversion" is the version text
  GAME_FACT_GAMETYPE_TEXT,           // GameSpy v1 "gametype" is the game-type text
  GAME_FACT_LAN_KEY_VALUE_BODY,      // a GameSpy 2/3 LAN reply always has the key/value body
  GAME_FACT_STEAM,                   // the server list's Steam column
  GAME_FACT_RANK_NAMES,              // the Max Rank column shows rank names
  GAME_FACT_QUAKE_FONT_NAMES,        // names are bytes of the Quake 1 font (the name character table)
  GAME_FACT_NAME_PALETTE,            // the player-name editor offers the colours of the codes
  GAME_FACT_NAME_RGB_CODES,          // "^c" and three colour digits are one code while editing
  GAME_FACT_CODES_FROM_SPACE,        // the editor writes code characters from ' ', not '0'
  GAME_FACT_UTF8_NAMES,              // names are UTF-8 text: a visible character is a sequence
  GAME_FACT_FRAGS_AS_LEVEL,          // the players pane titles the frags "Level"
  GAME_FACT_FRAGS_AS_KILLS,          // the players pane titles the frags "Kills"
  GAME_FACT_TEAMS_FROM_ONE,          // player team indexes count from 1: team t is index t + 1
  GAME_FACT_SERVER_TEAM_SCORES,      // a team's total is the server's own team score
  GAME_FACT_PING_WITH_LOSS,          // the Ping cell adds the packet loss
  GAME_FACT_RANK_GRADES,             // the player's rank is a grade (PVT, CPL, SGT, LT)
  GAME_FACT_RCON_LOG_REDIRECT,       // the remote console can have the server's log sent here
  GAME_FACT_NARROW_SERVER_TABS,      // the server window's tabbed column starts 50 pixels narrower
  GAME_FACT_RCON_CVARLIST_PROBE,     // the console login is proven by "cvarlist" (its " total cvars")
  GAME_FACT_RCON_EMPTY_ECHO,         // the console answers the login's echo with an empty print
  GAME_FACT_RCON_BRACKET_PREFIX,     // console answers may begin with a bracketed prefix to remove
  GAME_FACT_RCON_AT_CONNECT_PORT,    // the console listens at the connect port, not the query port
};

// The request form of a game's remote console (game_GetRconForm).
enum GameRconForm {
  GAME_RCON_NONE = 0,  // the game has no remote console
  GAME_RCON_QUAKE,
  GAME_RCON_HALFLIFE,
  GAME_RCON_MOHAA,
  GAME_RCON_DOOM3,
  GAME_RCON_SOURCE,
};

// How a game's names carry colours (game_GetNameScheme).
enum GameNameScheme {
  GAME_NAMES_PLAIN = 0,           // no codes
  GAME_NAMES_QUAKE3,              // '^' and a character: the 8 Quake III colours
  GAME_NAMES_ENEMY_TERRITORY,     // '^' and a character: the 32 Enemy Territory colours
  GAME_NAMES_QUAKE4,              // '^' codes with brightness, RGB and icon codes
  GAME_NAMES_NAMED_COLOURS,       // '^', '#' and an index into the named colours
  GAME_NAMES_DOLLAR,              // '$' and a digit: the Far Cry colours
  GAME_NAMES_HASH,                // '#' and a character: the Quake III colours
  GAME_NAMES_CONTROL_BYTES,       // single control bytes (Tribes 2)
};

// What the plain text of a name loses (game_GetNameStrip).
enum GameNameStrip {
  GAME_STRIP_KEEP = 0,   // nothing, and nothing is mapped
  GAME_STRIP_CARET,      // "^x", "^c" with three more, a trailing "^"
  GAME_STRIP_CONTROL,    // the bytes 01 to 1F
  GAME_STRIP_TRIBES2,    // the bytes 08 0B 0C 0E 10 11
  GAME_STRIP_ESCAPE,     // ESC and three bytes
  GAME_STRIP_CARET3,     // "^" and two bytes
  GAME_STRIP_HASH,       // "#x"
  GAME_STRIP_TAGS,       // [b], [u] and [c=xxxxxx]
  GAME_STRIP_MAP,        // no codes, Quake font bytes: mapping puts each through the table
};

// The font that names are drawn in (game_GetNameFont).
enum GameNameFont {
  GAME_NAME_FONT = 0,        // the name font
  GAME_NAME_FONT_SECOND,     // the second name font
  GAME_NAME_FONT_SYSTEM,     // the desktop's GUI font
};

// The glyph set a game's names are drawn with (game_GetNameGlyphSet); the
// games without one are drawn in their name font.
enum GameGlyphSet {
  GAME_GLYPHS_NONE = 0,
  GAME_GLYPHS_A,
  GAME_GLYPHS_B,
  GAME_GLYPHS_C,
  GAME_GLYPHS_D,
  GAME_GLYPHS_E,
  GAME_GLYPHS_F,
  GAME_GLYPHS_G,
  GAME_GLYPHS_H,
  GAME_GLYPHS_I,
  GAME_GLYPHS_J,
};

// Player attributes of game_HasFeature.
enum GameFeature {
  GAME_FEATURE_PLAYERS = 0,      // reports a player list (Players pane)
  GAME_FEATURE_PING = 1,
  GAME_FEATURE_DEATHS = 2,
  GAME_FEATURE_HONOR = 3,
  GAME_FEATURE_SCORE = 4,        // exports write the score as the player's score
  GAME_FEATURE_TIP_IP = 5,       // player tooltip shows "Ip: %s"
  GAME_FEATURE_FRAGS = 6,        // "Level" for 49, "Kills" for 111
  GAME_FEATURE_RATE = 7,
  GAME_FEATURE_COLOR = 8,
  GAME_FEATURE_SKILL = 9,
  GAME_FEATURE_HEROPOINTS = 10,
  GAME_FEATURE_TIMEON = 11,
  GAME_FEATURE_RANK = 14,
  GAME_FEATURE_HEADSHOTS = 15,
  GAME_FEATURE_EXPERIENCE = 16,
  GAME_FEATURE_TIP_ACCOUNT = 17, // player tooltip shows "Account: %s"
};

// ---- names and keys -------------------------------------------------------

// Sets *text to the display name.  Id 0 empties it; an id above 126 leaves it
// unchanged; a null pointer does nothing.
void game_GetName(DWORD id, std::string* text);
// The same for the game key ("Quake3").
void game_GetCompactName(DWORD id, std::string* text);
// Id of a game key or alias, without regard to case; 0 for none or null.
// "XVT" is not accepted.
DWORD game_IdFromCompactName(const char* text);
// Id of a display name, compared exactly; 0 for none or null.  The name of
// game 7 is not accepted.
DWORD game_IdFromName(const char* text);

// ---- per-game answers -----------------------------------------------------

// Query port of a new server; with lan 1 the LAN port where the game has one.
// 0 for 0, 106, 112 and every id above 126.
DWORD game_GetDefaultPort(DWORD id, int lan);
// Offered in game lists (L).  1 for unknown ids too.
int game_IsListed(DWORD id);
// Queried by the LAN broadcast (N); 1 for 203.
int game_SupportsLanBroadcast(DWORD id);
// Names carry colour codes (C); 1 for 202.  colorcode_UsesCodes answers this.
int game_UsesColorCodes(DWORD id);
// Needs an account login (A).  Defined here with the rest of the flags.
int game_HasAccountLogin(DWORD id);
// Can be joined as a spectator (S).
int game_CanSpectate(DWORD id);
// Found by DirectPlay session enumeration; the worker never waits for a reply.
int game_UsesDirectPlay(DWORD id);
// Backslash key/value replies, possibly in several datagrams; 1 for 203.
int game_UsesBackslashProtocol(DWORD id);
// 1 or 0 for a GameFeature; every unknown feature gives 0.
int game_HasFeature(DWORD id, int feature);
// 1 or 0 for a GameFact; 0 for every unknown fact and every id outside 1..126.
int game_HasFact(DWORD id, int fact);
// The GameRconForm of a game; GAME_RCON_NONE outside 1..126.
int game_GetRconForm(DWORD id);
// The GameQuerySteps of a game; GAME_STEPS_NONE outside 1..126.
int game_GetQuerySteps(DWORD id);
// The GameQueryMode of a game's first exchange.  alternative: the server's
// alternative-query flag, which turns game 89's status query into a challenge.
int game_GetDefaultQueryMode(DWORD id, int alternative);
// The names column.  The ids outside 1..126 read as games without codes,
// except 202, which reads as a Quake III game.  The strip rule is
// GAME_STRIP_MAP for a game without codes whose names are Quake font bytes.
GameNameScheme game_GetNameScheme(DWORD id);
GameNameStrip game_GetNameStrip(DWORD id);
// The default colour and background of a name; either pointer may be null.
void game_GetNameColours(DWORD id, COLORREF* text, COLORREF* background);
GameNameFont game_GetNameFont(DWORD id);
// Pixels, or -1 for the ids that have no height.
int game_GetNameTextHeight(DWORD id);
// The glyph set of a game's names; GAME_GLYPHS_NONE for the games drawn in a
// font.  The ids outside 1..126 read as set J, except 202 (set E).
GameGlyphSet game_GetNameGlyphSet(DWORD id);
// The fixed pixels a glyph of the game's names moves on; 0 when the game has
// none (a font game, or a glyph game that moves by its set's widths).
int game_GetGlyphAdvance(DWORD id);
// The parser family for a game's replies.  lanQuery: the server's LAN flag or
// query-as-LAN flag, which sends 41, 55, 70 and 82 to the Quake 2/3 parser.
GameReplyFamily game_GetReplyFamily(DWORD id, int lanQuery);

// ---- icons ----------------------------------------------------------------

// An icon as the window side made it; the catalogue only keeps and frees it.
using HICON = void*;

// The window side supplies the image format; until it installs a loader the
// tables stay empty.
class IGameIconLoader {
 public:
  virtual ~IGameIconLoader() = default;
  // Loads the icon of one size (16 or 32 pixels) from a native path; null when
  // the file holds none.
  virtual HICON LoadIcon(const std::string& nativePath, int size) = 0;
  virtual void DestroyIcon(HICON icon) = 0;
};

// Installs the loader (null removes it).  Call before game_LoadIcons; keep it
// alive until game_FreeIcons has run.
void game_SetIconLoader(IGameIconLoader* loader);
// Empties both icon tables without destroying anything (start-up, before the
// icons are loaded).
void game_ClearIcons();
// Fills the tables from the *.ico files of a folder (a system path); a file is
// matched to a game by its key or alias without regard to case, and a later
// file of the same game replaces (and frees) the icons of an earlier one.
// Returns the number of files taken: 0 while no loader is installed, -1 for a
// null folder.
int game_LoadIcons(const char* folder);
// Destroys every icon of both tables and empties the slots (at exit).
void game_FreeIcons();
// The 32-pixel icon when size is 32, else the 16-pixel one; null outside
// 1..126 or for an empty slot.  The catalogue keeps ownership.
HICON game_GetIcon(DWORD id, int size);

// ---- query packets ----------------------------------------------------------

// Query modes of game_SendQuery.
enum GameQueryMode {
  GAME_QUERY_STATUS = 0,
  GAME_QUERY_INFO = 1,
  GAME_QUERY_PLAYERS = 2,
  GAME_QUERY_RULES = 3,
  GAME_QUERY_CHALLENGE = 4,
};

// Sends one datagram; 1 when every byte went out, else 0.  The socket layer
// installs its own (net_sp_SendDatagram); until then a plain sendto is used.
using GameSendFunction = int (*)(int socket, const BYTE* data, int length,
                                 const struct sockaddr* address, int addressLength);
// Null restores the plain sendto.
void game_SetSendFunction(GameSendFunction send);

// Builds and sends a game's query datagram(s) to dest.  listenerPort is the
// local DirectPlay reply port (only the enumeration request carries it); text
// is game 1's player number / rule name (null is empty); challenge -1 while
// none is known, 0 for none; alternative is the server's alternative-query
// flag.  Returns the send result of the datagram that decides, 0 when nothing
// is sent.  dest is never changed.
int game_SendQuery(DWORD id, int* socket, const struct sockaddr* dest, int destLength,
                   WORD listenerPort, int lan, int mode, const char* text,
                   int32_t challenge, int alternative);
