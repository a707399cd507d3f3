// The game catalogue: the table row of every id, the lookups by key and name,
// the flag columns against the sets that restate them, and the icon tables.
#include <sys/stat.h>

#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/game.h"
#include "tests/support/tempdir.h"

namespace {

// One expected catalogue entry. The values are written out by hand here so that a slip in the
// catalogue itself is caught by comparison, not copied along.
struct GameRow {
  DWORD id;
  const char* name;
  const char* key;
  // The port expected when game_GetDefaultPort is called with 0 as its second argument; lanPort is
  // the answer for 1. They differ for a few games, such as 41 with 12300 and 12203.
  DWORD port;
  DWORD lanPort;
  // Six characters read by position through Flag: listed, LAN broadcast, player list feature,
  // colour codes, account login, spectating. A dash means no, and the letters themselves are not
  // compared.
  const char* flags;  // L N P C A S
  GameReplyFamily family;
  // The reply family for a LAN query. It equals family except for games 41, 55, 70 and 82, which
  // answer as GAME_REPLY_QUAKE on a LAN and as GAME_REPLY_GAMESPY1 otherwise.
  GameReplyFamily lanFamily;
};

// Rows stand in id order without gaps, so the row at index i has id i + 1. A new game goes at the
// end, and the count of 126 in the first test and the upper bound of inTable in
// FlagColumnsAgreeWithTheirSets have to grow with it.
const GameRow kGameRows[] = {
    {1, "Quake", "Quake", 26000, 26000, "LNP---", GAME_REPLY_NETQUAKE, GAME_REPLY_NETQUAKE},
    {2, "QuakeWorld", "QuakeWorld", 27500, 27500, "LNP--S", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {3, "Hexen II", "Hexen2", 26900, 26900, "LNP---", GAME_REPLY_NETQUAKE, GAME_REPLY_NETQUAKE},
    {4, "Jedi Knight", "JediKnight", 47624, 47624, "L-P---", GAME_REPLY_DIRECTPLAY, GAME_REPLY_DIRECTPLAY},
    {5, "Quake II", "Quake2", 27910, 27910, "LNP---", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {6, "Mysteries of the Sith", "MOTS", 47624, 47624, "L-P---", GAME_REPLY_DIRECTPLAY, GAME_REPLY_DIRECTPLAY},
    {7, "X-Wing vs. Tie Fighter", "XVT", 47624, 47624, "--P---", GAME_REPLY_DIRECTPLAY, GAME_REPLY_DIRECTPLAY},
    {8, "Unreal", "Unreal", 7778, 7778, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {9, "HexenWorld", "HexenWorld", 26950, 26950, "LNP---", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {10, "SIN", "SIN", 22450, 22450, "LNP---", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {11, "Shogo", "Shogo", 27888, 27888, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {12, "Heretic II", "Heretic2", 28910, 28910, "LNP---", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {13, "Half-Life", "HalfLife", 27015, 27015, "LNP---", GAME_REPLY_HALFLIFE, GAME_REPLY_HALFLIFE},
    {14, "Blood II", "Blood2", 21313, 21313, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {15, "Descent 3", "Descent3", 6200, 6200, "L-P---", GAME_REPLY_NETQUAKE, GAME_REPLY_NETQUAKE},
    {16, "Baldur's Gate", "BaldursGate", 1470, 1470, "L-P---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {17, "Starsiege: Tribes", "Tribes", 28001, 28001, "LNP---", GAME_REPLY_OWN, GAME_REPLY_OWN},
    {18, "Music", "Music", 8000, 8000, "L-----", GAME_REPLY_STREAM, GAME_REPLY_STREAM},
    {19, "Turok 2", "Turok2", 12888, 12888, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {20, "X-Wing Alliance", "XWA", 47624, 47624, "L-P---", GAME_REPLY_DIRECTPLAY, GAME_REPLY_DIRECTPLAY},
    {21, "Quake III Arena", "Quake3", 27960, 27960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {22, "Kingpin", "Kingpin", 31500, 31500, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {23, "South Park", "SouthPark", 10240, 10240, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {24, "Unreal Tournament", "UnrealTournament", 7778, 7778, "LNP--S", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {25, "Nerf Arena Blast", "NerfArenaBlast", 4445, 4445, "LNP--S", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {26, "Rainbow Six", "RainbowSix", 2348, 2348, "LNP---", GAME_REPLY_OWN, GAME_REPLY_OWN},
    {27, "The Wheel Of Time", "TheWheelOfTime", 7778, 7778, "L-P--S", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {28, "Rainbow Six: Rogue Spear", "RogueSpear", 2346, 2346, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {29, "Drakan", "Drakan", 27046, 27046, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {30, "Re-Volt", "ReVolt", 47624, 47624, "L-P---", GAME_REPLY_DIRECTPLAY, GAME_REPLY_DIRECTPLAY},
    {31, "Soldier Of Fortune", "SoldierOfFortune", 28910, 28910, "L-P---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {32, "Force Commander", "ForceCommander", 47624, 47624, "L-P---", GAME_REPLY_DIRECTPLAY, GAME_REPLY_DIRECTPLAY},
    {33, "Aliens vs Predator", "AliensversusPredator", 47624, 47624, "L-P---", GAME_REPLY_DIRECTPLAY, GAME_REPLY_DIRECTPLAY},
    {34, "Elite Force", "EliteForce", 27960, 27960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {35, "Rune", "Rune", 7778, 7778, "L-P---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {36, "No One Lives Forever", "NoOneLivesForever", 27888, 27888, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {37, "Delta Force: Land Warrior", "DeltaForceLandWarrior", 17478, 17478, "LNP---", GAME_REPLY_DIRECTPLAY, GAME_REPLY_DIRECTPLAY},
    {38, "Tribes 2", "Tribes2", 28000, 28000, "LNPC--", GAME_REPLY_OWN, GAME_REPLY_OWN},
    {39, "Return to Castle Wolfenstein", "ReturntoCastleWolfenstein", 27960, 27960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {40, "Aliens vs Predator 2", "AliensversusPredator2", 27888, 27888, "L-P---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {41, "Medal of Honor: Allied Assault", "MedalofHonorAlliedAssault", 12300, 12203, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_QUAKE},
    {42, "Jedi Knight II: Jedi Outcast", "JediKnight2", 28070, 28070, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {43, "Serious Sam", "SeriousSam", 25601, 25601, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {44, "Soldier Of Fortune II", "SoldierOfFortune2", 20100, 20100, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {45, "Command & Conquer: Renegade", "CommandConquerRenegade", 25300, 25300, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {46, "Operation Flashpoint: Cold War Crisis", "OperationFlashpoint", 2235, 2235, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {47, "The Sum of All Fears", "SumOfAllFears", 2348, 2348, "LNP---", GAME_REPLY_REDSTORM, GAME_REPLY_REDSTORM},
    {48, "Unreal Tournament 2003", "UnrealTournament2003", 7787, 7787, "LNP--S", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {49, "Neverwinter Nights", "NeverwinterNights", 5121, 5121, "LN----", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {50, "Freedom Force", "FreedomForce", 5050, 5050, "LNP---", GAME_REPLY_OWN, GAME_REPLY_OWN},
    {51, "America's Army", "ArmyOperations", 1717, 1717, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {52, "Global Operations", "GlobalOperations", 28672, 28672, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {53, "Battlefield 1942", "Battlefield1942", 23000, 22000, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {54, "No One Lives Forever 2", "NoOneLivesForever2", 27889, 27889, "L-P---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {55, "Medal of Honor: Allied Assault Spearhead", "MedalofHonorAlliedAssaultSpearhead", 12300, 12203, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_QUAKE},
    {56, "IGI-2: Covert Strike", "IGI2CovertStrike", 26001, 26001, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {57, "James Bond 007: Nightfire", "JamesBondNightfire", 6550, 6550, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {58, "Ghost Recon", "GhostRecon", 2348, 2348, "LNP---", GAME_REPLY_REDSTORM, GAME_REPLY_REDSTORM},
    {59, "Serious Sam: The Second Encounter", "SeriousSamSE", 25601, 25601, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {60, "Command & Conquer: Generals", "CommandConquerGenerals", 8086, 8086, "-NP---", GAME_REPLY_NETQUAKE, GAME_REPLY_NETQUAKE},
    {61, "Wolfenstein: Enemy Territory", "WolfensteinEnemyTerritory", 27960, 27960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {62, "Elite Force II", "EliteForce2", 29253, 29253, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {63, "Jedi Knight: Jedi Academy", "JediKnightJediAcademy", 29070, 29070, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {64, "Halo", "Halo", 2302, 2302, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {65, "Tron 2.0", "Tron20", 27888, 27888, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {66, "Daikatana", "Daikatana", 27982, 27982, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {67, "Contract: J.A.C.K.", "ContractJACK", 27888, 27888, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {68, "Call of Duty", "CallOfDuty", 28960, 28960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {69, "Unreal 2 XMP", "Unreal2XMP", 7778, 7778, "LNPC--", GAME_REPLY_UNREAL2, GAME_REPLY_UNREAL2},
    {70, "Medal of Honor: Allied Assault Breakthrough", "MedalofHonorAlliedAssaultBreakthrough", 12300, 12203, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_QUAKE},
    {71, "Vietcong", "Vietcong", 15425, 15425, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {72, "Unreal Tournament 2004", "UnrealTournament2004", 7787, 7787, "LNP--S", GAME_REPLY_GAMESPY1, GAME_REPLY_GAMESPY1},
    {73, "Battlefield Vietnam", "BattlefieldVietnam", 23000, 22000, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {74, "Far Cry", "FarCry", 49124, 49124, "LNPCA-", GAME_REPLY_ASE, GAME_REPLY_ASE},
    {75, "Halo Custom Edition", "HaloCE", 2302, 2302, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {76, "Painkiller", "Painkiller", 3455, 3455, "LNPC--", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {77, "Half-Life (WON2)", "HalfLife_WON2", 27015, 27015, "LNP---", GAME_REPLY_HALFLIFE, GAME_REPLY_HALFLIFE},
    {78, "Doom 3", "Doom3", 27666, 27666, "LNPC--", GAME_REPLY_DOOM3, GAME_REPLY_DOOM3},
    {79, "Half-Life 2", "HalfLife2", 27015, 27015, "LNP---", GAME_REPLY_SOURCE, GAME_REPLY_SOURCE},
    {80, "Call of Duty: United Offensive", "CallOfDutyUnitedOffensive", 28960, 28960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {81, "Star Wars Battlefront", "StarWarsBattlefront", 3658, 3658, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {82, "Medal of Honor: Pacific Assault", "MedalofHonorPacificAssault", 13300, 13203, "LNP---", GAME_REPLY_GAMESPY1, GAME_REPLY_QUAKE},
    {83, "Tribes Vengeance", "TribesVengeance", 7778, 7778, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {84, "SWAT 4", "SWAT4", 10481, 10481, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {85, "Doom 3: Resurrection of Evil", "Doom3ROE", 27666, 27666, "LNPC--", GAME_REPLY_DOOM3, GAME_REPLY_DOOM3},
    {86, "Star Wars Republic Commando", "StarWarsRepublicCommando", 11138, 11138, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {87, "Nexuiz", "Nexuiz", 26000, 26000, "LN-C--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {88, "Pariah", "Pariah", 7778, 7778, "LNP---", GAME_REPLY_UNREAL2, GAME_REPLY_UNREAL2},
    {89, "Battlefield 2", "Battlefield2", 29900, 29900, "LNP-A-", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {90, "F.E.A.R.", "FEAR", 27888, 27888, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {91, "Quake 4", "Quake4", 28004, 28004, "LNPC--", GAME_REPLY_DOOM3, GAME_REPLY_DOOM3},
    {92, "Serious Sam 2", "Serious_Sam2", 25600, 25600, "LN----", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {93, "Vietcong 2", "Vietcong2", 19967, 19967, "LN----", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {94, "Call of Duty 2", "CallOfDuty2", 28960, 28960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {95, "Star Wars Battlefront II", "StarWarsBattlefront2", 3658, 3658, "LNP-A-", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {96, "Warpath", "Warpath", 7900, 7900, "-NP---", GAME_REPLY_UNREAL2, GAME_REPLY_UNREAL2},
    {97, "SWAT 4: The Stetchkov Syndicate", "SWAT4_Stetchkov", 10481, 10481, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {98, "Red Orchestra", "RedOrchestra", 7758, 7758, "LNP---", GAME_REPLY_UNREAL2, GAME_REPLY_UNREAL2},
    {99, "Ghost Recon Advanced Warfighter", "GhostReconAdvancedWarfighter", 15250, 15250, "-NP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {100, "Tremulous", "Tremulous", 30720, 30720, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {101, "Warsow", "Warsow", 44400, 44400, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {102, "Prey", "Prey", 27719, 27719, "LNPC--", GAME_REPLY_DOOM3, GAME_REPLY_DOOM3},
    {103, "Titan Quest", "TitanQuest", 42801, 42801, "-NP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {104, "Battlefield 2142", "Battlefield2142", 29900, 29900, "LNP-A-", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {105, "Armed Assault", "ArmedAssault", 2302, 2302, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {106, "Rainbow Six: Vegas", "RainbowSixVegas", 0, 0, "-NP---", GAME_REPLY_NETQUAKE, GAME_REPLY_NETQUAKE},
    {107, "Alien Arena", "AlienArena", 27910, 27910, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {108, "Urban Terror", "UrbanTerror", 27960, 27960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {109, "S.T.A.L.K.E.R.: Shadow of Chernobyl", "STALKER_ShadowChernobyl", 5447, 5447, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {110, "World of Padman", "WorldofPadman", 27960, 27960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {111, "Enemy Territory: Quake Wars", "EnemyTerritoryQuakeWars", 27733, 27733, "LNPCA-", GAME_REPLY_DOOM3, GAME_REPLY_DOOM3},
    {112, "Medal of Honor: Airborne", "MedalofHonorAirborne", 0, 0, "--P---", GAME_REPLY_NETQUAKE, GAME_REPLY_NETQUAKE},
    {113, "OpenArena", "OpenArena", 27960, 27960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {114, "Unreal Tournament 3", "UnrealTournament3", 6500, 6500, "L-P-AS", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {115, "Call of Duty 4: Modern Warfare", "CallOfDuty4", 28960, 28960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {116, "Crysis", "Crysis", 64087, 64087, "LNP-A-", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {117, "Crysis Wars", "CrysisWars", 64100, 64100, "LNP-A-", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {118, "S.T.A.L.K.E.R.: Clear Sky", "STALKER_ClearSky", 5447, 5447, "LNP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {119, "Iron Grip: Warlord", "IronGripWarlord", 27960, 27960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {120, "Call of Duty: World at War", "CallOfDutyWorldAtWar", 28960, 28960, "LNPC--", GAME_REPLY_QUAKE, GAME_REPLY_QUAKE},
    {121, "Left 4 Dead", "Left4Dead", 27015, 27015, "LNP---", GAME_REPLY_SOURCE, GAME_REPLY_SOURCE},
    {122, "Command & Conquer: Red Alert 3", "CommandConquerRedAlert3", 6500, 6500, "-NP---", GAME_REPLY_GAMESPY2, GAME_REPLY_GAMESPY2},
    {123, "America's Army 3", "AmericasArmy3", 39300, 39300, "LNP---", GAME_REPLY_ATTRIBUTES, GAME_REPLY_ATTRIBUTES},
    {124, "Killing Floor", "KillingFloor", 7708, 7708, "LNP---", GAME_REPLY_UNREAL2, GAME_REPLY_UNREAL2},
    {125, "Wolfenstein", "Wolfenstein", 27758, 27758, "LNPCA-", GAME_REPLY_DOOM3, GAME_REPLY_DOOM3},
    {126, "Left 4 Dead 2", "Left4Dead2", 27015, 27015, "LNP---", GAME_REPLY_SOURCE, GAME_REPLY_SOURCE},
};

// "2, 5, 8-12" -> {2, 5, 8, 9, 10, 11, 12}
std::set<DWORD> Ids(const char* list) {
  // A set, so an id written twice or covered by two ranges counts once. An empty list gives an
  // empty set, which the tables use for "no game".
  std::set<DWORD> ids;
  const char* p = list;
  // Each round reads one number or range and then steps over the commas and spaces behind it.
  // Lists may hold nothing else: at another character strtoul converts nothing, p stays where it
  // is and the loop would not end.
  while (*p != '\0') {
    char* end = nullptr;
    const unsigned long first = std::strtoul(p, &end, 10);
    unsigned long last = first;
    p = end;
    // For "8-12" first is 8 and p stops at the dash, so the second number is read from just behind
    // it and last becomes 12. Without a dash last stays equal to first and one id is added. The
    // dash has to follow the first number directly.
    if (*p == '-') {
      last = std::strtoul(p + 1, &end, 10);
      p = end;
    }
    for (unsigned long id = first; id <= last; ++id) ids.insert(static_cast<DWORD>(id));
    while (*p == ',' || *p == ' ') ++p;
  }
  return ids;
}

// The ids a check walks: the table, no game, and unknown ids on both sides of
// the two extra ids.
std::vector<DWORD> ProbeIds() {
  std::vector<DWORD> ids;
  // Runs past 255 on purpose: an id cut down to one byte would make 257 answer like game 1. The
  // range also takes in 127, the first id after the table, and the extra ids 202 and 203.
  for (DWORD id = 0; id <= 260; ++id) ids.push_back(id);
  ids.push_back(1000);
  // The largest DWORD, which would turn into -1 in a signed int and could slip below a check that
  // tests the upper bound alone.
  ids.push_back(0xFFFFFFFFu);
  return ids;
}

// The column counts from 0 in the order L N P C A S and must be below 6. For "LNP--S" column 5 is
// true and column 3 is false.
bool Flag(const GameRow& row, int column) { return row.flags[column] != '-'; }

TEST(GameCatalogue, EveryRowAnswersItsTableValues) {
  // Guards the table's own length, since a missing last row would otherwise just shorten the loop.
  ASSERT_EQ(126u, sizeof(kGameRows) / sizeof(kGameRows[0]));
  for (size_t i = 0; i < sizeof(kGameRows) / sizeof(kGameRows[0]); ++i) {
    const GameRow& row = kGameRows[i];
    SCOPED_TRACE(row.id);
    // An assertion that stops the test, because a row out of order would make the failures after
    // it misleading.
    ASSERT_EQ(i + 1, row.id);
    // Filled beforehand so that a getter which leaves its output alone is noticed.
    std::string name = "old";
    std::string key = "old";
    game_GetName(row.id, &name);
    game_GetCompactName(row.id, &key);
    EXPECT_EQ(row.name, name);
    EXPECT_EQ(row.key, key);
    EXPECT_EQ(row.port, game_GetDefaultPort(row.id, 0));
    EXPECT_EQ(row.lanPort, game_GetDefaultPort(row.id, 1));
    // Comparing with 1 makes the expected yes exact: another non-zero answer would fail a row that
    // has the flag.
    EXPECT_EQ(Flag(row, 0), game_IsListed(row.id) == 1);
    EXPECT_EQ(Flag(row, 1), game_SupportsLanBroadcast(row.id) == 1);
    // The third column is checked through the general feature query, unlike its neighbours, which
    // have functions of their own.
    EXPECT_EQ(Flag(row, 2), game_HasFeature(row.id, GAME_FEATURE_PLAYERS) == 1);
    EXPECT_EQ(Flag(row, 3), game_UsesColorCodes(row.id) == 1);
    EXPECT_EQ(Flag(row, 4), game_HasAccountLogin(row.id) == 1);
    EXPECT_EQ(Flag(row, 5), game_CanSpectate(row.id) == 1);
    EXPECT_EQ(row.family, game_GetReplyFamily(row.id, 0));
    EXPECT_EQ(row.lanFamily, game_GetReplyFamily(row.id, 1));
  }
}

TEST(GameCatalogue, KeysAndNamesLeadBackToTheirId) {
  for (const GameRow& row : kGameRows) {
    SCOPED_TRACE(row.id);
    // Game 7 is deliberately unreachable by its key and by its name.
    const DWORD expected = row.id == GAME_XVT ? 0 : row.id;
    std::string upper = row.key;
    std::string lower = row.key;
    // The cast to unsigned char is required by toupper and tolower, whose behaviour is undefined
    // for negative values other than EOF.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(expected, game_IdFromCompactName(row.key));
    EXPECT_EQ(expected, game_IdFromCompactName(upper.c_str()));
    EXPECT_EQ(expected, game_IdFromCompactName(lower.c_str()));
    // Names are looked up just as written, while keys are also tried in upper and lower case,
    // because only the key lookup ignores case.
    EXPECT_EQ(expected, game_IdFromName(row.name));
  }
}

TEST(GameCatalogue, KeyLookupKnowsTheAliasesAndNothingElse) {
  // Near misses matter here: "SeriousSam2" is an alias of game 59, while "Serious_Sam2" with the
  // underscore is the key of game 92. Spaces are not trimmed or ignored, so "Quake3 " and "Quake
  // 3" find nothing. Ids 202 and 203 can be reached by key although they have no row in the table.
  // 0 means no game, for a null key as well.
  const std::pair<const char*, DWORD> cases[] = {
      {"MOHAA", 41},          {"mohaas", 55},           {"MohaaB", 70},   {"MOHPA", 82},
      {"rtcw", 39},           {"SeriousSam2", 59},      {"SeriousSamSE", 59},
      {"Serious_Sam2", 92},   {"HeavyMetalFAKK2", 202}, {"BREED", 203},   {"battlefield2", 89},
      {"XVT", 0},             {"xvt", 0},               {"", 0},          {"Quake3 ", 0},
      {"Quake 3", 0},         {"Quake", 1},             {"HalfLife_WON2", 77},
  };
  for (const auto& [text, id] : cases) EXPECT_EQ(id, game_IdFromCompactName(text)) << text;
  EXPECT_EQ(0u, game_IdFromCompactName(nullptr));
}

TEST(GameCatalogue, NameLookupIsExact) {
  // Exact means letter case and spacing too: "Battlefield 2" is game 89, but "battlefield 2" and
  // the key "Battlefield2" give 0. Games 202 and 203 have names that the lookup knows.
  const std::pair<const char*, DWORD> cases[] = {
      {"Battlefield 2", 89},          {"battlefield 2", 0},          {"Battlefield2", 0},
      {"X-Wing vs. Tie Fighter", 0},  {"Heavy Metal - FAKK2", 202},  {"Breed", 203},
      {"breed", 0},                   {"", 0},                        {"Baldur's Gate", 16},
      {"Command & Conquer: Renegade", 45},
  };
  for (const auto& [text, id] : cases) EXPECT_EQ(id, game_IdFromName(text)) << text;
  EXPECT_EQ(0u, game_IdFromName(nullptr));
}

TEST(GameCatalogue, NamesOfIdsOutsideTheTable) {
  // Both getters share one signature and one contract, so they run through the same checks. A null
  // output must be accepted even for a known game.
  for (auto get : {game_GetName, game_GetCompactName}) {
    std::string text = "unchanged";
    get(0, &text);
    // Id 0 stands for no game and clears the text, unlike an unknown id, which leaves the caller's
    // text as it was.
    EXPECT_EQ("", text);
    // 202 and 203 belong to the unknown ids here: the lookups lead to them, but the getters do not
    // lead back to a name or key.
    for (DWORD id : {127u, 202u, 203u, 1000u}) {
      text = "unchanged";
      get(id, &text);
      EXPECT_EQ("unchanged", text) << id;
    }
    get(21, nullptr);
  }
}

TEST(GameCatalogue, DefaultPorts) {
  // Picks the games whose two ports differ, the table games 106 and 112 that have no port, and ids
  // around the table's end: 126 answers 27015, while 127, 202 and 203 answer 0.
  struct {
    DWORD id;
    int lan;
    DWORD port;
  } const cases[] = {
      {41, 1, 12203}, {41, 0, 12300}, {55, 1, 12203}, {70, 1, 12203}, {82, 1, 13203},
      {82, 0, 13300}, {53, 1, 22000}, {73, 1, 22000}, {73, 0, 23000}, {21, 1, 27960},
      {106, 0, 0},    {112, 1, 0},    {0, 0, 0},      {127, 0, 0},    {202, 0, 0},
      {203, 1, 0},    {126, 0, 27015},
  };
  for (const auto& c : cases) EXPECT_EQ(c.port, game_GetDefaultPort(c.id, c.lan)) << c.id << " " << c.lan;
}

// The flag columns of the table against the lists that state the same sets
// elsewhere, over every id including those outside the table.
TEST(GameCatalogue, FlagColumnsAgreeWithTheirSets) {
  // The ids with a dash in the first column. An id outside the table counts as listed, so the
  // check below expects 1 even for id 0 and id 1000.
  const std::set<DWORD> unlisted = Ids("7, 60, 96, 99, 103, 106, 112, 122");
  const std::set<DWORD> colour = Ids(
      "21, 34, 38, 39, 42, 44, 61, 62, 63, 68, 69, 74, 76, 78, 80, 85, 87, 91, 94, 100, 101, 102, 107, "
      "108, 110, 111, 113, 115, 119, 120, 125, 202");
  const std::set<DWORD> account = Ids("74, 89, 95, 104, 111, 114, 116, 117, 125");
  const std::set<DWORD> spectate = Ids("2, 24, 25, 27, 48, 72, 114");
  const std::set<DWORD> noLan = Ids("4, 6, 7, 15, 16, 18, 20, 27, 30, 31, 32, 33, 35, 40, 54, 112, 114");
  const std::set<DWORD> directPlay = Ids("4, 6, 7, 20, 30, 32, 33, 37");
  // The 203 at the end has no table row, which is why the comparison with the reply family further
  // down is limited to ids in the table.
  const std::set<DWORD> backslash = Ids(
      "8, 11, 14, 16, 19, 22, 23, 24, 25, 27, 28, 29, 31, 35, 36, 40, 41, 43, 45, 46, 48, 52, 53, 54, 55, 56, "
      "57, 59, 65, 66, 70, 71, 72, 82, 203");
  for (DWORD id : ProbeIds()) {
    SCOPED_TRACE(id);
    // The last table id is written out here and has to move when a game is added.
    const bool inTable = id >= 1 && id <= 126;
    EXPECT_EQ(unlisted.count(id) == 0, game_IsListed(id) == 1);
    EXPECT_EQ(colour.count(id) == 1, game_UsesColorCodes(id) == 1);
    EXPECT_EQ(account.count(id) == 1, game_HasAccountLogin(id) == 1);
    EXPECT_EQ(spectate.count(id) == 1, game_CanSpectate(id) == 1);
    // Inside the table the list names the games without LAN broadcast, so a game missing from it
    // is expected to support it. Outside the table the expectation turns round: 203 is the one id
    // that does.
    EXPECT_EQ((inTable && noLan.count(id) == 0) || id == 203, game_SupportsLanBroadcast(id) == 1);
    EXPECT_EQ(directPlay.count(id) == 1, game_UsesDirectPlay(id) == 1);
    EXPECT_EQ(backslash.count(id) == 1, game_UsesBackslashProtocol(id) == 1);
    if (inTable) {
      // The backslash games are exactly those read by the GameSpy v1 parser.
      EXPECT_EQ(game_GetReplyFamily(id, 0) == GAME_REPLY_GAMESPY1, game_UsesBackslashProtocol(id) == 1);
      // Ties the DirectPlay list to the family column: a game given that family without being
      // added to the list, or the other way round, fails here.
      EXPECT_EQ(game_GetReplyFamily(id, 0) == GAME_REPLY_DIRECTPLAY, game_UsesDirectPlay(id) == 1);
    } else {
      EXPECT_EQ(id == 203, game_UsesBackslashProtocol(id) == 1);
      // Ids without a row fall back to the NetQuake family, which games such as 1 and 3 really
      // have. The family alone therefore does not tell whether an id is known.
      EXPECT_EQ(GAME_REPLY_NETQUAKE, game_GetReplyFamily(id, 1));
    }
  }
}

// One feature number with the ids that have it, or with the ids that lack it when except is set.
// Either form covers each probed id, so a feature given to a game by mistake is caught as well as
// one left out.
struct FeatureCase {
  int feature;
  const char* ids;
  bool except;  // "every id except": 1 for id 0 and unknown ids too
};

// An exception list keeps a row short when most ids have the feature. Feature 0 names 18, 49, 87,
// 92 and 93, the same five games that have a dash in the P column of kGameRows. An empty list with
// except false says that no id has the feature, as for 12, 13, 18 and the invalid number -1.
const FeatureCase kFeatureCases[] = {
    {0, "18, 49, 87, 92, 93", true},
    {1,
     "2, 5, 8-12, 14, 17, 19, 21-25, 27-29, 31, 34-36, 39-44, 48, 51-59, 61-65, 67-76, 78, 80-86, "
     "88-91, 94-102, 104, 107, 108, 110, 111, 113-115, 119, 120, 123-125, 202",
     false},
    {2, "8, 19, 41, 46, 51, 53, 55, 56, 70, 73, 76, 81, 86, 89, 95, 104, 109, 111, 114, 116, 117, 118",
     false},
    {3, "51", false},
    {4,
     "48, 51, 53, 64, 69, 73, 75, 76, 81, 83, 84, 86, 88, 89, 90, 95, 96, 97, 98, 104, 109, 114, 116, "
     "117, 118, 123, 124",
     false},
    {5, "1, 3, 123", false},
    {6, "40, 51, 64, 69, 75, 76, 78, 81, 83-86, 88-91, 96-98, 102-104, 109, 114, 116-118, 123-125", true},
    {7, "78, 85, 91, 102, 125", false},
    {8, "34, 62, 78, 85, 90, 91, 102, 103, 108, 110, 113, 119, 120, 124", true},
    {9, "89, 104, 109, 118", false},
    {10, "95", false},
    {11, "4, 6, 7, 20, 53, 73, 103, 104, 109, 114, 116, 117, 118", true},
    {12, "", false},
    {13, "", false},
    {14, "116, 117", false},
    {15, "116, 117", false},
    {16, "111", false},
    {17, "123", false},
    {18, "", false},
    {-1, "", false},
};

TEST(GameCatalogue, PlayerAttributes) {
  for (const FeatureCase& c : kFeatureCases) {
    const std::set<DWORD> listed = Ids(c.ids);
    for (DWORD id : ProbeIds()) {
      // With except set, being listed means no. For feature 0, id 49 is listed and expects 0,
      // while id 1000 is not listed and expects 1.
      const bool expected = c.except ? listed.count(id) == 0 : listed.count(id) == 1;
      EXPECT_EQ(expected ? 1 : 0, game_HasFeature(id, c.feature)) << "feature " << c.feature << " id " << id;
    }
  }
  // Game 49 shows that the two features are independent: it has frags although it has no player
  // list.
  EXPECT_EQ(1, game_HasFeature(49, GAME_FEATURE_FRAGS));
  EXPECT_EQ(0, game_HasFeature(49, GAME_FEATURE_PLAYERS));
}

// The query columns against the lists of the query worker, the query phase,
// the split replies and the LAN broadcast.
TEST(GameCatalogue, QuerySteps) {
  // The lists do not overlap, so at most one rule applies to an id. Keep it that way when adding a
  // game: with an id in two lists the later entry would decide the expected value.
  const std::pair<int, const char*> steps[] = {
      {GAME_STEPS_CHALLENGE_INFO, "89, 104, 105, 109, 114, 116, 117, 118"},
      {GAME_STEPS_SOURCE, "13, 79, 121, 126"},
      {GAME_STEPS_INFO_RULES_PLAYERS, "69, 77, 98, 124"},
      {GAME_STEPS_PLAYERS_BY_INDEX, "1"},
      {GAME_STEPS_INFO_RULES, "38, 76"},
      {GAME_STEPS_INFO_PLAYERS, "101, 108"},
      {GAME_STEPS_STATUS_RULES, "115"},
      {GAME_STEPS_UNTIL_ALL, "88, 96"},
  };
  for (DWORD id : ProbeIds()) {
    // What remains for ids in none of the lists, including 0 and the ids outside the table.
    int expected = GAME_STEPS_NONE;
    for (const auto& [rule, ids] : steps)
      if (Ids(ids).count(id) == 1) expected = rule;
    EXPECT_EQ(expected, game_GetQuerySteps(id)) << id;
  }
}

TEST(GameCatalogue, DefaultQueryModes) {
  // These thirteen ids are those of five step lists in QuerySteps taken together: SOURCE,
  // INFO_RULES_PLAYERS, PLAYERS_BY_INDEX, INFO_RULES and INFO_PLAYERS. A game moved into or out of
  // one of those lists probably needs the same look here.
  const std::set<DWORD> info = Ids("1, 13, 38, 69, 76, 77, 79, 98, 101, 108, 121, 124, 126");
  // The ids of the CHALLENGE_INFO steps without 89, which starts with a status query unless the
  // second argument is 1.
  const std::set<DWORD> challenge = Ids("104, 105, 109, 114, 116, 117, 118");
  for (DWORD id : ProbeIds()) {
    SCOPED_TRACE(id);
    int expected = GAME_QUERY_STATUS;
    if (info.count(id) == 1) expected = GAME_QUERY_INFO;
    if (challenge.count(id) == 1) expected = GAME_QUERY_CHALLENGE;
    EXPECT_EQ(expected, game_GetDefaultQueryMode(id, 0));
    // Only game 89 asks for a challenge first because of its alternative-query flag.
    EXPECT_EQ(id == 89 ? GAME_QUERY_CHALLENGE : expected, game_GetDefaultQueryMode(id, 1));
  }
}

// A fact with the ids that have it. There is no exception form as in FeatureCase, so an id missing
// from the list is expected to answer 0.
struct FactCase {
  int fact;
  const char* ids;
};

// The last two rows ask for numbers just outside the facts, -1 and one past
// GAME_FACT_RCON_AT_CONNECT_PORT, and expect no for each id. A fact added behind that one takes
// the number of the final row, which then has to move on. Several facts share the list 13, 77, 79,
// 121, 126, yet each is stated separately because they are separate columns.
const FactCase kFactCases[] = {
    {GAME_FACT_LAN_FORM, "13, 41, 55, 70, 77, 81, 82, 95"},
    {GAME_FACT_KEEPS_QUERY_AS_LAN, "41, 55, 70, 81, 95"},
    {GAME_FACT_RULES_ON_ANSWER, "13, 69, 76, 77, 79, 98, 121, 124, 126"},
    {GAME_FACT_PLAYERS_ON_ANSWER, "98, 124"},
    {GAME_FACT_GAMESPY3_SPLITS, "89, 104, 105, 109, 114, 116, 117, 118"},
    {GAME_FACT_TWO_PACKET_REPLIES, "13, 77, 79, 121, 126"},
    {GAME_FACT_SECOND_QUERY, "77, 89"},
    {GAME_FACT_LAN_INFO_QUERY, "13, 77, 79, 121, 126"},
    {GAME_FACT_QUAKE3_PLAYER_LINES,
     "5, 10, 12, 21, 22, 31, 34, 39, 42, 44, 61, 62, 63, 68, 80, 94, 100, 101, 107, 108, 110, 113, 115, 119, 120"},
    {GAME_FACT_VERSION_KEY_IGNORED, "10, 12, 21, 22, 31, 34, 39, 42, 55, 62, 70, 101, 108, 113"},
    {GAME_FACT_PROTOCOL_KEY_IGNORED, "68, 80, 87, 94, 101, 115, 120"},
    {GAME_FACT_SHORT_VERSION, "94, 115, 120"},
    {GAME_FACT_GAMETYPE_TEXT, "41, 53, 55, 65, 70, 72, 82"},
    {GAME_FACT_LAN_KEY_VALUE_BODY, "89, 104, 109, 116, 117, 118"},
    {GAME_FACT_STEAM, "13, 79, 121, 126"},
    {GAME_FACT_RANK_NAMES, "4, 6"},
    // the NetQuake and QuakeWorld protocols: Quake, QuakeWorld, Hexen II, HexenWorld
    {GAME_FACT_QUAKE_FONT_NAMES, "1, 2, 3, 9"},
    {GAME_FACT_NAME_PALETTE, "21, 61, 69, 74, 91, 101, 111, 125"},
    {GAME_FACT_NAME_RGB_CODES, "91, 111, 125"},
    {GAME_FACT_CODES_FROM_SPACE, "61"},
    {GAME_FACT_UTF8_NAMES, "13, 77, 79, 121, 126"},
    {GAME_FACT_FRAGS_AS_LEVEL, "49"},
    {GAME_FACT_FRAGS_AS_KILLS, "111"},
    {GAME_FACT_TEAMS_FROM_ONE, "53, 73"},
    {GAME_FACT_SERVER_TEAM_SCORES, "17, 38, 44, 56, 64, 75, 83, 109"},
    {GAME_FACT_PING_WITH_LOSS, "17"},
    {GAME_FACT_RANK_GRADES, "116, 117"},
    {GAME_FACT_RCON_LOG_REDIRECT, "13, 77, 79, 121, 126"},
    {GAME_FACT_NARROW_SERVER_TABS, "78, 85, 91, 102, 125"},
    {GAME_FACT_RCON_CVARLIST_PROBE, "61"},
    {GAME_FACT_RCON_EMPTY_ECHO, "94, 115, 120"},
    {GAME_FACT_RCON_BRACKET_PREFIX, "91, 125"},
    {GAME_FACT_RCON_AT_CONNECT_PORT, "41, 55, 66, 70"},
    {-1, ""},
    {GAME_FACT_RCON_AT_CONNECT_PORT + 1, ""},
};

TEST(GameCatalogue, FactColumns) {
  for (const FactCase& c : kFactCases) {
    const std::set<DWORD> listed = Ids(c.ids);
    // The count in a set is 0 or 1, so the comparison also demands that game_HasFact answers
    // exactly 0 or 1.
    for (DWORD id : ProbeIds())
      EXPECT_EQ(listed.count(id), static_cast<size_t>(game_HasFact(id, c.fact))) << "fact " << c.fact << " id " << id;
  }
}

// A value column against the id lists that give it: every id of a list has
// the list's value, every other probed id the fallback.
template <typename T>
struct ValueList {
  // The value that the listed ids must have. The type varies with the column: an enumeration, a
  // colour or a plain height.
  T value;
  const char* ids;
};

// Read is a function or lambda that takes an id and returns the column's value. Callers name T
// themselves, which matters for the colours: a literal such as 0xFFFFFF would otherwise make T an
// int instead of a COLORREF.
template <typename T, typename Read>
void ExpectValues(const char* what, T fallback, std::initializer_list<ValueList<T>> lists, Read read) {
  for (DWORD id : ProbeIds()) {
    T expected = fallback;
    for (const ValueList<T>& list : lists) {
      // The loop does not stop at a match, so if an id stood in two lists the later one would
      // count.
      if (Ids(list.ids).count(id) == 1) expected = list.value;
    }
    EXPECT_EQ(expected, read(id)) << what << " of id " << id;
  }
}

TEST(GameCatalogue, NameColumns) {
  // The first of six columns, each with its fallback and its exceptions. Id 202 appears among the
  // Quake 3 names although it has no table row, so the name functions must know it separately.
  ExpectValues<GameNameScheme>(
      "scheme", GAME_NAMES_PLAIN,
      {{GAME_NAMES_QUAKE3,
        "21, 34, 39, 42, 44, 62, 63, 68, 78, 80, 85, 87, 94, 100, 102, 107, 108, 110, 113, 115, 119, 120, 202"},
       {GAME_NAMES_ENEMY_TERRITORY, "61, 101, 111"},
       {GAME_NAMES_QUAKE4, "91, 125"},
       {GAME_NAMES_NAMED_COLOURS, "69"},
       {GAME_NAMES_DOLLAR, "74"},
       {GAME_NAMES_HASH, "76"},
       {GAME_NAMES_CONTROL_BYTES, "38"}},
      game_GetNameScheme);
  // Stripping is a column of its own and does not follow from the scheme: games 44, 74 and 101
  // have a colour scheme but keep their names as they are, while game 48 has no scheme and still
  // strips escapes.
  ExpectValues<GameNameStrip>(
      "strip", GAME_STRIP_KEEP,
      {{GAME_STRIP_CARET,
        "21, 34, 39, 42, 61, 62, 63, 68, 78, 80, 85, 87, 91, 94, 100, 102, 107, 108, 110, 111, 113, 115, 119, "
        "120, 125, 202"},
       {GAME_STRIP_MAP, "1, 2, 3, 9"},
       {GAME_STRIP_CONTROL, "31"},
       {GAME_STRIP_TRIBES2, "38"},
       {GAME_STRIP_ESCAPE, "48, 51, 72, 98, 124"},
       {GAME_STRIP_CARET3, "69"},
       {GAME_STRIP_HASH, "76"},
       {GAME_STRIP_TAGS, "84, 97"}},
      game_GetNameStrip);
  // A COLORREF holds red in its lowest byte, so 0x00FFFF is yellow and 0xFF9966 is a light blue
  // with red 0x66, green 0x99 and blue 0xFF.
  ExpectValues<COLORREF>(
      "name colour", 0xFFFFFF, {{0x00FFFF, "36, 48"}, {0x00FF00, "43, 51, 59"}, {0xFF9966, "56"}}, [](DWORD id) {
        // 1 is a colour found in none of the lists, so an output that was not written fails. The
        // null argument checks at the same time that either colour can be asked for alone.
        COLORREF text = 1;
        game_GetNameColours(id, &text, nullptr);
        return text;
      });
  // The fallback also holds for id 0 and for unknown ids such as 203, whereas 202 is listed with
  // the 0x141414 games.
  ExpectValues<COLORREF>(
      "background", 0x0B0C18,
      {{0x000000,
        "4, 6, 7, 13, 20, 36, 40, 47, 50, 51, 53, 56, 57, 58, 64, 65, 67, 73, 74, 75, 76, 77, 79, 81, 83, 84, 86, "
        "88, 89, 90, 95, 96, 97, 98, 103, 104, 105, 109, 116, 117, 118, 121, 123, 124, 126"},
       {0x141414,
        "5, 8, 10, 11, 12, 14, 19, 21, 22, 23, 24, 25, 27, 28, 29, 31, 34, 35, 39, 41, 42, 43, 44, 46, 48, 55, 59, "
        "61, 62, 63, 68, 69, 70, 71, 72, 78, 80, 82, 85, 91, 94, 100, 101, 102, 107, 108, 110, 111, 113, 114, 115, "
        "119, 120, 125, 202"},
       {0x343216, "38"},
       {0x9E7233, "52"}},
      [](DWORD id) {
        COLORREF background = 1;
        game_GetNameColours(id, nullptr, &background);
        return background;
      });
  // The seven games with the system font are the same seven that have a text height of 14 in the
  // next check, so the two lists are best changed together.
  ExpectValues<GameNameFont>("font", GAME_NAME_FONT,
                             {{GAME_NAME_FONT_SECOND, "38, 69"},
                              {GAME_NAME_FONT_SYSTEM, "53, 73, 83, 89, 104, 116, 117"}},
                             game_GetNameFont);
  // -1 means that no height is set. Id 0 does have one, 21, and so does 202 with 18; within the
  // table game 18 is the one left at -1.
  ExpectValues<int>(
      "text height", -1,
      {{21,
        "0, 13, 15, 16, 17, 19, 26, 28, 30, 32, 36, 38, 40, 45, 47-50, 54, 56, 57, 58, 60, 64, 65, 67, 69, 71, 72, "
        "75, 77, 79, 81, 84, 86, 88, 90, 93, 95-99, 103, 105, 106, 109, 114, 118, 121, 122, 124, 126"},
       {12, "1-12, 14, 20, 22-25, 27, 29, 31, 33, 35, 37, 87"},
       {18,
        "21, 34, 39, 41-44, 46, 51, 52, 55, 59, 61, 62, 63, 68, 70, 74, 76, 78, 80, 82, 85, 91, 92, 94, 100, 101, "
        "102, 107, 108, 110-113, 115, 119, 120, 123, 125, 202"},
       {14, "53, 73, 83, 89, 104, 116, 117"},
       {17, "66"}},
      game_GetNameTextHeight);
}

// The player-name editor's caret-pair family is the three caret schemes
// together, and the colour-code games are exactly the games with a scheme.
TEST(GameCatalogue, NameSchemesAgreeWithTheCodeLists) {
  // Stated as one list so that it can be held against the three schemes: 23 Quake 3 ids, 3 of
  // Enemy Territory and 2 of Quake 4 make these 28.
  const std::set<DWORD> caretPairs = Ids(
      "21, 34, 39, 42, 44, 61, 62, 63, 68, 78, 80, 85, 87, 91, 94, 100, 101, 102, 107, 108, 110, 111, 113, 115, "
      "119, 120, 125, 202");
  for (DWORD id : ProbeIds()) {
    const GameNameScheme scheme = game_GetNameScheme(id);
    const bool caret =
        scheme == GAME_NAMES_QUAKE3 || scheme == GAME_NAMES_ENEMY_TERRITORY || scheme == GAME_NAMES_QUAKE4;
    EXPECT_EQ(caretPairs.count(id) == 1, caret) << id;
    // The other four schemes add one game each, 38, 69, 74 and 76, which brings the colour-code
    // games to 32. A game given a scheme without its colour flag fails here.
    EXPECT_EQ(game_UsesColorCodes(id) == 1, scheme != GAME_NAMES_PLAIN) << id;
  }
}

// The GameSpy 2 parser takes a reply by the game id in its header when the
// id is one of the family's.
TEST(GameCatalogue, GameSpy2Family) {
  // Repeats the family column of kGameRows as a list, and the loop also confirms that ids outside
  // the table are not in the family. The family is read with 0 as second argument, the non-LAN
  // answer.
  const std::set<DWORD> family = Ids(
      "49, 51, 64, 67, 73, 75, 76, 81, 83, 84, 86, 89, 90, 92, 93, 95, 97, 99, 103, 104, 105, 109, 114, 116, "
      "117, 118, 122");
  for (DWORD id : ProbeIds()) EXPECT_EQ(family.count(id) == 1, game_GetReplyFamily(id, 0) == GAME_REPLY_GAMESPY2) << id;
}

// Icons: a loader that hands out numbered handles and records what happens
// to them, so a leaked or doubly freed icon shows.
class FakeIconLoader : public IGameIconLoader {
 public:
  // Keeps the file name behind the last slash; without a slash rfind gives npos, and adding 1
  // wraps to 0, which keeps the whole string. A size set to fail returns before anything is
  // recorded, so it appears neither in loads nor in live. Each handle is a separate allocation,
  // which makes handles distinct and lets the tests compare them.
  HICON LoadIcon(const std::string& nativePath, int size) override {
    const std::string file = nativePath.substr(nativePath.rfind('/') + 1);
    if (failSize == size) return nullptr;
    loads.push_back(file + "@" + std::to_string(size));
    auto* icon = new int(static_cast<int>(loads.size()));
    live.insert(icon);
    return icon;
  }
  void DestroyIcon(HICON icon) override {
    auto* handle = static_cast<int*>(icon);
    // erase gives 0 for a handle that is not in the set, and this is how a second release of the
    // same icon is noticed.
    EXPECT_EQ(1u, live.erase(handle)) << "destroyed an icon it never made, or twice";
    delete handle;
    ++destroyed;
  }
  // Successful loads in call order, written like "quake3.ico@16".
  std::vector<std::string> loads;
  std::set<int*> live;
  int destroyed = 0;
  // The icon size whose load returns null. 0 lets each load succeed, as the sizes used here are 16
  // and 32.
  int failSize = 0;
};

class GameIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    // The icon slots and the loader are kept by the catalogue between calls, not by this fixture,
    // so each test begins by clearing what an earlier one may have left.
    game_ClearIcons();
    game_SetIconLoader(&m_loader);
    ASSERT_EQ(0, mkdir(m_dir.File("Game Icons").c_str(), 0700));
  }
  void TearDown() override {
    // The order matters: the icons go back through the loader, so it must still be set while they
    // are freed. It is then unset because m_loader ends with the fixture and the catalogue would
    // keep a dangling pointer.
    game_FreeIcons();
    game_SetIconLoader(nullptr);
    // Whatever is still live now was loaded but not handed back, so this is the leak check for
    // each test of the fixture.
    EXPECT_TRUE(m_loader.live.empty());
  }
  // The content is arbitrary, because the fake loader looks at the path and does not open the
  // file.
  void AddFile(const std::string& name) { m_dir.Write("Game Icons/" + name, "icon"); }
  // The folder as the system writes it: backslashes, and not the case on disk.
  std::string SystemFolder() const { return m_dir.Path() + "\\GAME ICONS"; }

  TempDir m_dir;
  FakeIconLoader m_loader;
};

TEST_F(GameIcons, FilesAreMatchedByKeyOrAliasWithoutRegardToCase) {
  AddFile("quake3.ico");
  AddFile("HALFLIFE2.ICO");
  AddFile("mohaa.ico");
  AddFile("readme.txt.ico");
  AddFile("XVT.ico");
  AddFile("Breed.ico");
  AddFile(".ico");
  AddFile("Quake2.txt");
  // A folder with a fitting name must be passed over; game 5 is expected to have no icon below.
  ASSERT_EQ(0, mkdir(m_dir.File("Game Icons/Quake2.ico").c_str(), 0700));

  // Three files count: quake3, HALFLIFE2 and the alias mohaa. The others fail for different
  // reasons: "readme.txt" is no key, XVT resolves to 0, Breed leads to 203, which has no icon
  // slot, ".ico" has an empty key, and Quake2.txt has the wrong extension.
  EXPECT_EQ(3, game_LoadIcons(SystemFolder().c_str()));

  EXPECT_NE(nullptr, game_GetIcon(21, 16));
  EXPECT_NE(nullptr, game_GetIcon(21, 32));
  EXPECT_NE(game_GetIcon(21, 16), game_GetIcon(21, 32));
  EXPECT_NE(nullptr, game_GetIcon(79, 16));
  EXPECT_NE(nullptr, game_GetIcon(41, 32));
  EXPECT_EQ(nullptr, game_GetIcon(5, 16));
  EXPECT_EQ(nullptr, game_GetIcon(7, 16));
  EXPECT_EQ(nullptr, game_GetIcon(203, 16));
  EXPECT_EQ(nullptr, game_GetIcon(0, 16));
  // Three files at two sizes each. A load for one of the rejected files would raise this number
  // even if its icon were freed again.
  EXPECT_EQ(6u, m_loader.loads.size());

  game_FreeIcons();
  EXPECT_EQ(nullptr, game_GetIcon(21, 16));
  EXPECT_EQ(nullptr, game_GetIcon(41, 32));
  // Freeing empties the slots and destroys each of the six icons once.
  EXPECT_EQ(6, m_loader.destroyed);
}

// The key's file and an alias's file fill the same slots; the icons that are
// replaced are freed, not dropped.
TEST_F(GameIcons, AnAliasReplacingAnIconFreesIt) {
  AddFile("MOHAA.ico");
  AddFile("MedalofHonorAlliedAssault.ico");
  // The result counts files, not games: both belong to game 41. Four icons are loaded, and
  // whichever file comes second replaces the pair of the first, so two are destroyed and two stay
  // live whatever order the folder is read in.
  EXPECT_EQ(2, game_LoadIcons(SystemFolder().c_str()));
  EXPECT_EQ(2, m_loader.destroyed);
  EXPECT_EQ(2u, m_loader.live.size());
  // Looks the slot's handle up among the live ones, so a slot still pointing at a destroyed icon
  // would fail.
  EXPECT_EQ(1u, m_loader.live.count(static_cast<int*>(game_GetIcon(41, 16))));
  EXPECT_EQ(1u, m_loader.live.count(static_cast<int*>(game_GetIcon(41, 32))));
}

TEST_F(GameIcons, ASizeThatFailsToLoadLeavesItsSlotEmpty) {
  AddFile("Doom3.ico");
  m_loader.failSize = 32;
  // The file counts as taken although just one of its two sizes loaded. The trailing backslash
  // checks that the folder may be given with or without one.
  EXPECT_EQ(1, game_LoadIcons((SystemFolder() + "\\").c_str()));
  EXPECT_NE(nullptr, game_GetIcon(78, 16));
  EXPECT_EQ(nullptr, game_GetIcon(78, 32));
}

TEST_F(GameIcons, NothingIsTakenWithoutAFolderOrALoader) {
  AddFile("Quake3.ico");
  // A null folder is told apart by -1, whereas a missing folder or an absent loader simply takes
  // no files and returns 0.
  EXPECT_EQ(-1, game_LoadIcons(nullptr));
  EXPECT_EQ(0, game_LoadIcons((m_dir.Path() + "\\missing").c_str()));
  game_SetIconLoader(nullptr);
  EXPECT_EQ(0, game_LoadIcons(SystemFolder().c_str()));
  EXPECT_EQ(nullptr, game_GetIcon(21, 16));
  // m_loader was installed during the first two calls, so this shows that neither of them reached
  // the point of loading.
  EXPECT_TRUE(m_loader.loads.empty());
}

}  // namespace
