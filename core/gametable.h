#pragma once
// The game table shared by the catalogue lookups and the query packets.  Only
// core/game*.cpp and core/querypackets.cpp include this; everyone else asks
// through core/game.h.
//
// Each fact of a game is one column of its row, never a list of ids in code.
// The flag columns are strings with one place per fact: the letter of the
// place when the fact holds, a dash when not (the query column's first two
// places hold a value instead).  A new fact is a new place or a new column,
// read through a game_* accessor (most through game_HasFact).
#include "core/game.h"

// Reply family of the games whose servers answer differently when queried as
// LAN servers: GameSpy v1 normally, Quake 2/3 with the LAN flag.
constexpr int GAME_REPLY_GAMESPY1_QUAKE_ON_LAN = 100;

struct GameTableRow {
  DWORD id;
  const char* name;     // display name
  const char* key;      // game key: icon files, gametypes.xml, filter folders
  WORD port;            // default query port
  WORD lanPort;         // query port of a LAN server, 0 when the same
  BYTE packet;          // packet kind of the query, 0 when nothing is sent
  BYTE packet2;         // a second kind sent after the first, else 0
  int family;           // GameReplyFamily or GAME_REPLY_GAMESPY1_QUAKE_ON_LAN
  // The catalogue's flags:
  //   L offered in game lists        N queried by the LAN broadcast
  //   P reports a player list        C names carry colour codes
  //   A needs an account login       S can be joined as a spectator
  const char* flags;
  // How the query worker, the query phase and the LAN broadcast query it:
  //   0 the steps after an answered exchange (GameQuerySteps):
  //       - none               G challenge, then info (GameSpy 3)
  //       S info, challenge, rules, players (Source)
  //       U info, rules, players        Q info, rules, players by index
  //       r info, rules                 p info, players
  //       s status, rules               A the same mode until all are in
  //   1 the first mode: 0 status, 1 info, 4 challenge, a challenge only when
  //     the server's alternative-query flag is set (else status)
  //   2 L the LAN form of the request for a LAN or query-as-LAN server
  //   3 K the query-as-LAN flag is kept (the only games where it means a thing)
  //   4 R an answered rules step marks the rules received
  //   5 P an answered players step marks the players received
  //   6 3 GameSpy 3 split replies and challenge replies
  //   7 2 two-packet replies (0xFE form) and challenge replies (0xFF 'A')
  //   8 W a silent server gets a second query with its alternative request
  //   9 I the LAN broadcast sends the info query, not the status query
  const char* query;
  // What the reply parsers read differently for the game:
  //   0 Q Quake III player lines (not QuakeWorld ones)
  //   1 V the "version" key says nothing while the game is guessed as this one
  //   2 P the "protocol" key says nothing while the game is guessed as this one
  //   3 s "shortversion" is the version text
  //   4 T the GameSpy v1 "gametype" value is the game-type text, not the
  //       modification
  //   5 K a LAN reply of GameSpy 2/3 always has the key/value body
  const char* reply;
  // How the server list shows its servers:
  //   0 S the Steam column is set
  //   1 R the Max Rank column shows rank names
  const char* list;
  // The player attributes of game_HasFeature other than the player list (the
  // P flag), in the players pane's column order:
  //   0 C Color      1 F Frags        2 S Score       3 P Ping
  //   4 T Time On    5 D Deaths       6 H Honor       7 K Skill
  //   8 O Hero Points 9 R Rate        10 N Rank       11 X Headshots
  //   12 E Experience 13 I the tooltip shows the IP   14 A the tooltip shows the account
  // and how the players and teams panes read them:
  //   15 L the frags column is titled "Level"   16 K titled "Kills"
  //   17 1 player team indexes count from 1      18 T team totals are the server's team scores
  //   19 P the Ping cell adds the packet loss    20 G the rank is a grade
  const char* players;
  // How its names carry colours and how they are shown (game_GetNameScheme,
  // game_GetNameStrip, game_GetNameColours, game_GetNameFont,
  // game_GetNameTextHeight, game_GetNameGlyphSet,
  // game_GetGlyphAdvance and the name facts of game_HasFact):
  //   0 the colour codes (GameNameScheme):
  //       - none                       Q '^' and a character, Quake III colours
  //       E '^' and a character, the 32 Enemy Territory colours
  //       4 '^' codes with brightness, RGB and icon codes (Quake 4 colours)
  //       N '^', '#' and an index into the named colours
  //       $ '$' and a digit (Far Cry colours)  # '#' and a character
  //       T single control bytes (Tribes 2)
  //   1 what the plain name loses (GameNameStrip):
  //       - nothing                           ^ '^' codes, "^c" with three more
  //       C the bytes 01 to 1F                T the Tribes 2 control bytes
  //       e ESC and three bytes               3 '^' and two bytes
  //       # '#' and a byte                    [ the [b], [u] and [c=...] tags
  //   2 F the bytes are glyphs of the Quake 1 font: a plain name without
  //       codes that is not UTF-8 text maps them through the name character
  //       table (GAME_STRIP_MAP); without F such a name keeps its bytes
  //   3 P the player-name editor offers the colours of the codes
  //   4 c "^c" and three colour digits are one code while editing
  //   5 S the editor writes code characters from ' ', not from '0'
  //   6 U the names are UTF-8 text: the editor moves by whole characters
  //   7 the default name colour: - white, Y yellow, G green, B light blue
  //   8 the default name background: - dark blue, K black, D dark grey,
  //       T dark teal, S steel blue
  //   9 the font of the names: - the name font, A the second name font,
  //       S the desktop's GUI font
  //   10-11 the height of the name text in pixels, "--" for none
  //   12 the glyph set the names are drawn with, A to J (controls/gfxglyphs),
  //       - for the games drawn in the font of place 9
  //   13-14 the fixed advance of a glyph in pixels, "00" for none
  const char* names;
  // Its server window and remote console (game_GetRconForm and the facts):
  //   0 the console's request form (GameRconForm): - none (no remote
  //       console), Q Quake, H Half-Life, M Medal of Honor, D Doom 3
  //       engine, S Source
  //   1 L the server can send its log to a remote address
  //   2 N the server window's tabbed column starts without the 50 pixels
  //       kept for a frags column
  //   3 C the console's login probe is "cvarlist": its " total cvars"
  //       line proves the password (the echo proves nothing there)
  //   4 E the server answers the probe's echo with an empty print
  //   5 B the console's answers may begin with a bracketed prefix ("[..]")
  //       that is removed from every line
  //   6 P the console listens at the server's connect port (when its text
  //       is a number) instead of the query port
  const char* console;
};

// The row of an id from 1 to 126, null for any other id.
const GameTableRow* game_TableRow(DWORD id);
