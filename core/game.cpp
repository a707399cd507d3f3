// The game catalogue: names, keys, ports, flags and player attributes.
#include <strings.h>

#include <cstring>

#include "core/game.h"
#include "core/gametable.h"

namespace {

constexpr GameTableRow kGames[GAME_TABLE_SIZE] = {
    {0, "", "", 0, 0, 0, 0, GAME_REPLY_NETQUAKE, "------"},
    {1, "Quake", "Quake", 26000, 0, 15, 0, GAME_REPLY_NETQUAKE, "LNP---"},
    {2, "QuakeWorld", "QuakeWorld", 27500, 0, 4, 0, GAME_REPLY_QUAKE, "LNP--S"},
    {3, "Hexen II", "Hexen2", 26900, 0, 15, 0, GAME_REPLY_NETQUAKE, "LNP---"},
    {4, "Jedi Knight", "JediKnight", 47624, 0, 16, 0, GAME_REPLY_DIRECTPLAY, "L-P---"},
    {5, "Quake II", "Quake2", 27910, 0, 4, 0, GAME_REPLY_QUAKE, "LNP---"},
    {6, "Mysteries of the Sith", "MOTS", 47624, 0, 16, 0, GAME_REPLY_DIRECTPLAY, "L-P---"},
    {7, "X-Wing vs. Tie Fighter", "XVT", 47624, 0, 16, 0, GAME_REPLY_DIRECTPLAY, "--P---"},
    {8, "Unreal", "Unreal", 7778, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {9, "HexenWorld", "HexenWorld", 26950, 0, 5, 0, GAME_REPLY_QUAKE, "LNP---"},
    {10, "SIN", "SIN", 22450, 0, 4, 0, GAME_REPLY_QUAKE, "LNP---"},
    {11, "Shogo", "Shogo", 27888, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {12, "Heretic II", "Heretic2", 28910, 0, 4, 0, GAME_REPLY_QUAKE, "LNP---"},
    {13, "Half-Life", "HalfLife", 27015, 0, 12, 0, GAME_REPLY_HALFLIFE, "LNP---"},
    {14, "Blood II", "Blood2", 21313, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {15, "Descent 3", "Descent3", 6200, 0, 18, 0, GAME_REPLY_NETQUAKE, "L-P---"},
    {16, "Baldur's Gate", "BaldursGate", 1470, 0, 8, 0, GAME_REPLY_GAMESPY1, "L-P---"},
    {17, "Starsiege: Tribes", "Tribes", 28001, 0, 18, 0, GAME_REPLY_OWN, "LNP---"},
    {18, "Music", "Music", 8000, 0, 0, 0, GAME_REPLY_STREAM, "L-----"},
    {19, "Turok 2", "Turok2", 12888, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {20, "X-Wing Alliance", "XWA", 47624, 0, 16, 0, GAME_REPLY_DIRECTPLAY, "L-P---"},
    {21, "Quake III Arena", "Quake3", 27960, 0, 1, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {22, "Kingpin", "Kingpin", 31500, 0, 4, 8, GAME_REPLY_GAMESPY1, "LNP---"},
    {23, "South Park", "SouthPark", 10240, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {24, "Unreal Tournament", "UnrealTournament", 7778, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP--S"},
    {25, "Nerf Arena Blast", "NerfArenaBlast", 4445, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP--S"},
    {26, "Rainbow Six", "RainbowSix", 2348, 0, 17, 0, GAME_REPLY_OWN, "LNP---"},
    {27, "The Wheel Of Time", "TheWheelOfTime", 7778, 0, 8, 0, GAME_REPLY_GAMESPY1, "L-P--S"},
    {28, "Rainbow Six: Rogue Spear", "RogueSpear", 2346, 0, 17, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {29, "Drakan", "Drakan", 27046, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {30, "Re-Volt", "ReVolt", 47624, 0, 16, 0, GAME_REPLY_DIRECTPLAY, "L-P---"},
    {31, "Soldier Of Fortune", "SoldierOfFortune", 28910, 0, 8, 0, GAME_REPLY_GAMESPY1, "L-P---"},
    {32, "Force Commander", "ForceCommander", 47624, 0, 16, 0, GAME_REPLY_DIRECTPLAY, "L-P---"},
    {33, "Aliens vs Predator", "AliensversusPredator", 47624, 0, 16, 0, GAME_REPLY_DIRECTPLAY, "L-P---"},
    {34, "Elite Force", "EliteForce", 27960, 0, 1, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {35, "Rune", "Rune", 7778, 0, 8, 0, GAME_REPLY_GAMESPY1, "L-P---"},
    {36, "No One Lives Forever", "NoOneLivesForever", 27888, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {37, "Delta Force: Land Warrior", "DeltaForceLandWarrior", 17478, 0, 16, 0, GAME_REPLY_DIRECTPLAY, "LNP---"},
    {38, "Tribes 2", "Tribes2", 28000, 0, 18, 0, GAME_REPLY_OWN, "LNPC--"},
    {39, "Return to Castle Wolfenstein", "ReturntoCastleWolfenstein", 27960, 0, 1, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {40, "Aliens vs Predator 2", "AliensversusPredator2", 27888, 0, 8, 0, GAME_REPLY_GAMESPY1, "L-P---"},
    {41, "Medal of Honor: Allied Assault", "MedalofHonorAlliedAssault", 12300, 12203, 8, 0, GAME_REPLY_GAMESPY1_QUAKE_ON_LAN, "LNP---"},
    {42, "Jedi Knight II: Jedi Outcast", "JediKnight2", 28070, 0, 1, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {43, "Serious Sam", "SeriousSam", 25601, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {44, "Soldier Of Fortune II", "SoldierOfFortune2", 20100, 0, 1, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {45, "Command & Conquer: Renegade", "CommandConquerRenegade", 25300, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {46, "Operation Flashpoint: Cold War Crisis", "OperationFlashpoint", 2235, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {47, "The Sum of All Fears", "SumOfAllFears", 2348, 0, 17, 0, GAME_REPLY_REDSTORM, "LNP---"},
    {48, "Unreal Tournament 2003", "UnrealTournament2003", 7787, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP--S"},
    {49, "Neverwinter Nights", "NeverwinterNights", 5121, 0, 9, 0, GAME_REPLY_GAMESPY2, "LN----"},
    {50, "Freedom Force", "FreedomForce", 5050, 0, 18, 0, GAME_REPLY_OWN, "LNP---"},
    {51, "America's Army", "ArmyOperations", 1717, 0, 10, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {52, "Global Operations", "GlobalOperations", 28672, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {53, "Battlefield 1942", "Battlefield1942", 23000, 22000, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {54, "No One Lives Forever 2", "NoOneLivesForever2", 27889, 0, 8, 0, GAME_REPLY_GAMESPY1, "L-P---"},
    {55, "Medal of Honor: Allied Assault Spearhead", "MedalofHonorAlliedAssaultSpearhead", 12300, 12203, 8, 0, GAME_REPLY_GAMESPY1_QUAKE_ON_LAN, "LNP---"},
    {56, "IGI-2: Covert Strike", "IGI2CovertStrike", 26001, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {57, "James Bond 007: Nightfire", "JamesBondNightfire", 6550, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {58, "Ghost Recon", "GhostRecon", 2348, 0, 17, 0, GAME_REPLY_REDSTORM, "LNP---"},
    {59, "Serious Sam: The Second Encounter", "SeriousSamSE", 25601, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {60, "Command & Conquer: Generals", "CommandConquerGenerals", 8086, 0, 0, 0, GAME_REPLY_NETQUAKE, "-NP---"},
    {61, "Wolfenstein: Enemy Territory", "WolfensteinEnemyTerritory", 27960, 0, 1, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {62, "Elite Force II", "EliteForce2", 29253, 0, 2, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {63, "Jedi Knight: Jedi Academy", "JediKnightJediAcademy", 29070, 0, 1, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {64, "Halo", "Halo", 2302, 0, 9, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {65, "Tron 2.0", "Tron20", 27888, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {66, "Daikatana", "Daikatana", 27982, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {67, "Contract: J.A.C.K.", "ContractJACK", 27888, 0, 9, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {68, "Call of Duty", "CallOfDuty", 28960, 0, 3, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {69, "Unreal 2 XMP", "Unreal2XMP", 7778, 0, 13, 0, GAME_REPLY_UNREAL2, "LNPC--"},
    {70, "Medal of Honor: Allied Assault Breakthrough", "MedalofHonorAlliedAssaultBreakthrough", 12300, 12203, 8, 0, GAME_REPLY_GAMESPY1_QUAKE_ON_LAN, "LNP---"},
    {71, "Vietcong", "Vietcong", 15425, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP---"},
    {72, "Unreal Tournament 2004", "UnrealTournament2004", 7787, 0, 8, 0, GAME_REPLY_GAMESPY1, "LNP--S"},
    {73, "Battlefield Vietnam", "BattlefieldVietnam", 23000, 22000, 9, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {74, "Far Cry", "FarCry", 49124, 0, 11, 0, GAME_REPLY_ASE, "LNPCA-"},
    {75, "Halo Custom Edition", "HaloCE", 2302, 0, 9, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {76, "Painkiller", "Painkiller", 3455, 0, 9, 0, GAME_REPLY_GAMESPY2, "LNPC--"},
    {77, "Half-Life (WON2)", "HalfLife_WON2", 27015, 0, 12, 0, GAME_REPLY_HALFLIFE, "LNP---"},
    {78, "Doom 3", "Doom3", 27666, 0, 14, 0, GAME_REPLY_DOOM3, "LNPC--"},
    {79, "Half-Life 2", "HalfLife2", 27015, 0, 12, 0, GAME_REPLY_SOURCE, "LNP---"},
    {80, "Call of Duty: United Offensive", "CallOfDutyUnitedOffensive", 28960, 0, 3, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {81, "Star Wars Battlefront", "StarWarsBattlefront", 3658, 0, 9, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {82, "Medal of Honor: Pacific Assault", "MedalofHonorPacificAssault", 13300, 13203, 8, 0, GAME_REPLY_GAMESPY1_QUAKE_ON_LAN, "LNP---"},
    {83, "Tribes Vengeance", "TribesVengeance", 7778, 0, 9, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {84, "SWAT 4", "SWAT4", 10481, 0, 9, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {85, "Doom 3: Resurrection of Evil", "Doom3ROE", 27666, 0, 14, 0, GAME_REPLY_DOOM3, "LNPC--"},
    {86, "Star Wars Republic Commando", "StarWarsRepublicCommando", 11138, 0, 9, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {87, "Nexuiz", "Nexuiz", 26000, 0, 7, 0, GAME_REPLY_QUAKE, "LN----"},
    {88, "Pariah", "Pariah", 7778, 0, 13, 0, GAME_REPLY_UNREAL2, "LNP---"},
    {89, "Battlefield 2", "Battlefield2", 29900, 0, 10, 0, GAME_REPLY_GAMESPY2, "LNP-A-"},
    {90, "F.E.A.R.", "FEAR", 27888, 0, 9, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {91, "Quake 4", "Quake4", 28004, 0, 14, 0, GAME_REPLY_DOOM3, "LNPC--"},
    {92, "Serious Sam 2", "Serious_Sam2", 25600, 0, 9, 0, GAME_REPLY_GAMESPY2, "LN----"},
    {93, "Vietcong 2", "Vietcong2", 19967, 0, 9, 0, GAME_REPLY_GAMESPY2, "LN----"},
    {94, "Call of Duty 2", "CallOfDuty2", 28960, 0, 3, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {95, "Star Wars Battlefront II", "StarWarsBattlefront2", 3658, 0, 9, 0, GAME_REPLY_GAMESPY2, "LNP-A-"},
    {96, "Warpath", "Warpath", 7900, 0, 13, 0, GAME_REPLY_UNREAL2, "-NP---"},
    {97, "SWAT 4: The Stetchkov Syndicate", "SWAT4_Stetchkov", 10481, 0, 9, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {98, "Red Orchestra", "RedOrchestra", 7758, 0, 13, 0, GAME_REPLY_UNREAL2, "LNP---"},
    {99, "Ghost Recon Advanced Warfighter", "GhostReconAdvancedWarfighter", 15250, 0, 9, 0, GAME_REPLY_GAMESPY2, "-NP---"},
    {100, "Tremulous", "Tremulous", 30720, 0, 1, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {101, "Warsow", "Warsow", 44400, 0, 1, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {102, "Prey", "Prey", 27719, 0, 14, 0, GAME_REPLY_DOOM3, "LNPC--"},
    {103, "Titan Quest", "TitanQuest", 42801, 0, 9, 0, GAME_REPLY_GAMESPY2, "-NP---"},
    {104, "Battlefield 2142", "Battlefield2142", 29900, 0, 10, 0, GAME_REPLY_GAMESPY2, "LNP-A-"},
    {105, "Armed Assault", "ArmedAssault", 2302, 0, 10, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {106, "Rainbow Six: Vegas", "RainbowSixVegas", 0, 0, 0, 0, GAME_REPLY_NETQUAKE, "-NP---"},
    {107, "Alien Arena", "AlienArena", 27910, 0, 6, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {108, "Urban Terror", "UrbanTerror", 27960, 0, 1, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {109, "S.T.A.L.K.E.R.: Shadow of Chernobyl", "STALKER_ShadowChernobyl", 5447, 0, 10, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {110, "World of Padman", "WorldofPadman", 27960, 0, 1, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {111, "Enemy Territory: Quake Wars", "EnemyTerritoryQuakeWars", 27733, 0, 14, 0, GAME_REPLY_DOOM3, "LNPCA-"},
    {112, "Medal of Honor: Airborne", "MedalofHonorAirborne", 0, 0, 0, 0, GAME_REPLY_NETQUAKE, "--P---"},
    {113, "OpenArena", "OpenArena", 27960, 0, 1, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {114, "Unreal Tournament 3", "UnrealTournament3", 6500, 0, 10, 0, GAME_REPLY_GAMESPY2, "L-P-AS"},
    {115, "Call of Duty 4: Modern Warfare", "CallOfDuty4", 28960, 0, 3, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {116, "Crysis", "Crysis", 64087, 0, 10, 0, GAME_REPLY_GAMESPY2, "LNP-A-"},
    {117, "Crysis Wars", "CrysisWars", 64100, 0, 10, 0, GAME_REPLY_GAMESPY2, "LNP-A-"},
    {118, "S.T.A.L.K.E.R.: Clear Sky", "STALKER_ClearSky", 5447, 0, 10, 0, GAME_REPLY_GAMESPY2, "LNP---"},
    {119, "Iron Grip: Warlord", "IronGripWarlord", 27960, 0, 2, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {120, "Call of Duty: World at War", "CallOfDutyWorldAtWar", 28960, 0, 3, 0, GAME_REPLY_QUAKE, "LNPC--"},
    {121, "Left 4 Dead", "Left4Dead", 27015, 0, 12, 0, GAME_REPLY_SOURCE, "LNP---"},
    {122, "Command & Conquer: Red Alert 3", "CommandConquerRedAlert3", 6500, 0, 9, 0, GAME_REPLY_GAMESPY2, "-NP---"},
    {123, "America's Army 3", "AmericasArmy3", 39300, 0, 18, 0, GAME_REPLY_ATTRIBUTES, "LNP---"},
    {124, "Killing Floor", "KillingFloor", 7708, 0, 13, 0, GAME_REPLY_UNREAL2, "LNP---"},
    {125, "Wolfenstein", "Wolfenstein", 27758, 0, 14, 0, GAME_REPLY_DOOM3, "LNPCA-"},
    {126, "Left 4 Dead 2", "Left4Dead2", 27015, 0, 12, 0, GAME_REPLY_SOURCE, "LNP---"},
};

constexpr bool RowsInIdOrder() {
  for (int i = 0; i < GAME_TABLE_SIZE; ++i) {
    if (kGames[i].id != static_cast<DWORD>(i)) return false;
  }
  return true;
}
static_assert(RowsInIdOrder(), "the row of an id sits at the index of the id");

enum FlagColumn { FLAG_L = 0, FLAG_N, FLAG_P, FLAG_C, FLAG_A, FLAG_S };

int TableFlag(DWORD id, FlagColumn column) {
  const GameTableRow* row = game_TableRow(id);
  return row != nullptr && row->flags[column] != '-' ? 1 : 0;
}

// Keys that the lookup accepts besides the table's own.  Game 7's key is
// deliberately absent from the lookup, so it cannot be named by its key.
struct KeyAlias {
  const char* key;
  DWORD id;
};
constexpr KeyAlias kKeyAliases[] = {
    {"MOHAA", 41},  {"MOHAAS", 55},         {"MOHAAB", 70},          {"MOHPA", 82},
    {"RTCW", 39},   {"SeriousSam2", 59},    {"HeavyMetalFAKK2", 202}, {"Breed", 203},
};
constexpr DWORD kIdNotByKey = 7;

struct NameAlias {
  const char* name;
  DWORD id;
};
constexpr NameAlias kExtraNames[] = {
    {"Heavy Metal - FAKK2", 202},
    {"Breed", 203},
};
constexpr DWORD kIdNotByName = 7;

// An inclusive run of ids, so the feature lists read like their definition.
struct IdRun {
  DWORD first;
  DWORD last;
};

template <size_t N>
bool InRuns(DWORD id, const IdRun (&runs)[N]) {
  for (const IdRun& run : runs) {
    if (id >= run.first && id <= run.last) return true;
  }
  return false;
}

template <size_t N>
bool InList(DWORD id, const DWORD (&ids)[N]) {
  for (DWORD listed : ids) {
    if (listed == id) return true;
  }
  return false;
}

constexpr DWORD kDirectPlayGames[] = {4, 6, 7, 20, 30, 32, 33, 37};
constexpr DWORD kBackslashGames[] = {8,  11, 14, 16, 19, 22, 23, 24, 25, 27, 28, 29,
                                     31, 35, 36, 40, 41, 43, 45, 46, 48, 52, 53, 54,
                                     55, 56, 57, 59, 65, 66, 70, 71, 72, 82, 203};

// Feature 0 (a player list) follows the P column; the features below are the
// player columns and tooltips.
constexpr IdRun kPingGames[] = {
    {2, 2},     {5, 5},     {8, 12},    {14, 14},   {17, 17},   {19, 19},   {21, 25},
    {27, 29},   {31, 31},   {34, 36},   {39, 44},   {48, 48},   {51, 59},   {61, 65},
    {67, 76},   {78, 78},   {80, 86},   {88, 91},   {94, 102},  {104, 104}, {107, 108},
    {110, 111}, {113, 115}, {119, 120}, {123, 125}, {202, 202},
};
constexpr DWORD kDeathsGames[] = {8,  19, 41, 46,  51,  53,  55,  56,  70,  73,  76,
                                  81, 86, 89, 95, 104, 109, 111, 114, 116, 117, 118};
constexpr DWORD kHonorGames[] = {51};
constexpr DWORD kScoreGames[] = {48, 51, 53, 64, 69, 73, 75,  76,  81,  83,  84,  86,  88,  89,
                                 90, 95, 96, 97, 98, 104, 109, 114, 116, 117, 118, 123, 124};
constexpr DWORD kTipIpGames[] = {1, 3, 123};
constexpr IdRun kNoFragsGames[] = {
    {40, 40}, {51, 51}, {64, 64},   {69, 69},   {75, 76},   {78, 78},   {81, 81},
    {83, 86}, {88, 91}, {96, 98},   {102, 104}, {109, 109}, {114, 114}, {116, 118},
    {123, 125},
};
constexpr DWORD kRateGames[] = {78, 85, 91, 102, 125};
constexpr DWORD kNoColorGames[] = {34, 62, 78, 85, 90, 91, 102, 103, 108, 110, 113, 119, 120, 124};
constexpr DWORD kSkillGames[] = {89, 104, 109, 118};
constexpr DWORD kHeroPointsGames[] = {95};
constexpr DWORD kNoTimeOnGames[] = {4, 6, 7, 20, 53, 73, 103, 104, 109, 114, 116, 117, 118};
constexpr DWORD kRankGames[] = {116, 117};
constexpr DWORD kHeadshotsGames[] = {116, 117};
constexpr DWORD kExperienceGames[] = {111};
constexpr DWORD kTipAccountGames[] = {123};

// Feature 0 is 1 for id 0 and for ids outside the table as well.
int HasPlayerList(DWORD id) {
  const GameTableRow* row = game_TableRow(id);
  return row == nullptr ? 1 : TableFlag(id, FLAG_P);
}

}  // namespace

const GameTableRow* game_TableRow(DWORD id) {
  if (id < 1 || id > GAME_MAX_ID) return nullptr;
  return &kGames[id];
}

void game_GetName(DWORD id, std::string* text) {
  if (text == nullptr || id > GAME_MAX_ID) return;
  *text = kGames[id].name;
}

void game_GetCompactName(DWORD id, std::string* text) {
  if (text == nullptr || id > GAME_MAX_ID) return;
  *text = kGames[id].key;
}

DWORD game_IdFromCompactName(const char* text) {
  if (text == nullptr) return 0;
  for (DWORD id = 1; id <= GAME_MAX_ID; ++id) {
    if (id != kIdNotByKey && strcasecmp(text, kGames[id].key) == 0) return id;
  }
  for (const KeyAlias& alias : kKeyAliases) {
    if (strcasecmp(text, alias.key) == 0) return alias.id;
  }
  return 0;
}

DWORD game_IdFromName(const char* text) {
  if (text == nullptr) return 0;
  for (DWORD id = 1; id <= GAME_MAX_ID; ++id) {
    if (id != kIdNotByName && std::strcmp(text, kGames[id].name) == 0) return id;
  }
  for (const NameAlias& extra : kExtraNames) {
    if (std::strcmp(text, extra.name) == 0) return extra.id;
  }
  return 0;
}

DWORD game_GetDefaultPort(DWORD id, int lan) {
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr) return 0;
  if (lan && row->lanPort != 0) return row->lanPort;
  return row->port;
}

int game_IsListed(DWORD id) {
  const GameTableRow* row = game_TableRow(id);
  return row == nullptr ? 1 : TableFlag(id, FLAG_L);
}

int game_SupportsLanBroadcast(DWORD id) {
  if (id == GAME_BREED) return 1;
  return TableFlag(id, FLAG_N);
}

int game_UsesColorCodes(DWORD id) {
  if (id == GAME_HEAVYMETALFAKK2) return 1;
  return TableFlag(id, FLAG_C);
}

int game_HasAccountLogin(DWORD id) { return TableFlag(id, FLAG_A); }

int game_CanSpectate(DWORD id) { return TableFlag(id, FLAG_S); }

int game_UsesDirectPlay(DWORD id) { return InList(id, kDirectPlayGames) ? 1 : 0; }

int game_UsesBackslashProtocol(DWORD id) { return InList(id, kBackslashGames) ? 1 : 0; }

int game_HasFeature(DWORD id, int feature) {
  bool has = false;
  switch (feature) {
    case GAME_FEATURE_PLAYERS: return HasPlayerList(id);
    case GAME_FEATURE_PING: has = InRuns(id, kPingGames); break;
    case GAME_FEATURE_DEATHS: has = InList(id, kDeathsGames); break;
    case GAME_FEATURE_HONOR: has = InList(id, kHonorGames); break;
    case GAME_FEATURE_SCORE: has = InList(id, kScoreGames); break;
    case GAME_FEATURE_TIP_IP: has = InList(id, kTipIpGames); break;
    case GAME_FEATURE_FRAGS: has = !InRuns(id, kNoFragsGames); break;
    case GAME_FEATURE_RATE: has = InList(id, kRateGames); break;
    case GAME_FEATURE_COLOR: has = !InList(id, kNoColorGames); break;
    case GAME_FEATURE_SKILL: has = InList(id, kSkillGames); break;
    case GAME_FEATURE_HEROPOINTS: has = InList(id, kHeroPointsGames); break;
    case GAME_FEATURE_TIMEON: has = !InList(id, kNoTimeOnGames); break;
    case GAME_FEATURE_RANK: has = InList(id, kRankGames); break;
    case GAME_FEATURE_HEADSHOTS: has = InList(id, kHeadshotsGames); break;
    case GAME_FEATURE_EXPERIENCE: has = InList(id, kExperienceGames); break;
    case GAME_FEATURE_TIP_ACCOUNT: has = InList(id, kTipAccountGames); break;
    default: break;
  }
  return has ? 1 : 0;
}

GameReplyFamily game_GetReplyFamily(DWORD id, int lanQuery) {
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr) return GAME_REPLY_NETQUAKE;
  if (row->family == GAME_REPLY_GAMESPY1_QUAKE_ON_LAN) {
    return lanQuery ? GAME_REPLY_QUAKE : GAME_REPLY_GAMESPY1;
  }
  return static_cast<GameReplyFamily>(row->family);
}
