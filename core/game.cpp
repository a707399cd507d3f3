// The game catalogue: names, keys, ports, flags and player attributes.
#include <strings.h>

#include <cstring>
#include <string>

#include "core/game.h"
#include "core/gametable.h"

namespace {

// Columns: id, display name, game key, query port, LAN query port, packet kinds,
// reply family, flags, query, reply, list, players, names (see core/gametable.h).
constexpr GameTableRow kGames[GAME_TABLE_SIZE] = {
    {0,   "",                                            "",                                      0,     0,     0,  0, GAME_REPLY_NETQUAKE,              "------", "-0--------", "------", "--", "CF--T----------", "---"},
    {1,   "Quake",                                       "Quake",                                 26000, 0,     15, 0, GAME_REPLY_NETQUAKE,              "LNP---", "Q1--------", "------", "--", "CF--T--------I-", "F--"},
    {2,   "QuakeWorld",                                  "QuakeWorld",                            27500, 0,     4,  0, GAME_REPLY_QUAKE,                 "LNP--S", "-0--------", "------", "--", "CF-PT----------", "F--"},
    {3,   "Hexen II",                                    "Hexen2",                                26900, 0,     15, 0, GAME_REPLY_NETQUAKE,              "LNP---", "-0--------", "------", "--", "CF--T--------I-", "F--"},
    {4,   "Jedi Knight",                                 "JediKnight",                            47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "L-P---", "-0--------", "------", "-R", "CF-------------", "---"},
    {5,   "Quake II",                                    "Quake2",                                27910, 0,     4,  0, GAME_REPLY_QUAKE,                 "LNP---", "-0--------", "Q-----", "--", "CF-PT----------", "---"},
    {6,   "Mysteries of the Sith",                       "MOTS",                                  47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "L-P---", "-0--------", "------", "-R", "CF-------------", "---"},
    {7,   "X-Wing vs. Tie Fighter",                      "XVT",                                   47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "--P---", "-0--------", "------", "--", "CF-------------", "---"},
    {8,   "Unreal",                                      "Unreal",                                7778,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PTD---------", "---"},
    {9,   "HexenWorld",                                  "HexenWorld",                            26950, 0,     5,  0, GAME_REPLY_QUAKE,                 "LNP---", "-0--------", "------", "--", "CF-PT----------", "F--"},
    {10,  "SIN",                                         "SIN",                                   22450, 0,     4,  0, GAME_REPLY_QUAKE,                 "LNP---", "-0--------", "QV----", "--", "CF-PT----------", "---"},
    {11,  "Shogo",                                       "Shogo",                                 27888, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {12,  "Heretic II",                                  "Heretic2",                              28910, 0,     4,  0, GAME_REPLY_QUAKE,                 "LNP---", "-0--------", "QV----", "--", "CF-PT----------", "---"},
    {13,  "Half-Life",                                   "HalfLife",                              27015, 0,     12, 0, GAME_REPLY_HALFLIFE,              "LNP---", "S1L-R--2-I", "------", "S-", "CF--T----------", "---"},
    {14,  "Blood II",                                    "Blood2",                                21313, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {15,  "Descent 3",                                   "Descent3",                              6200,  0,     18, 0, GAME_REPLY_NETQUAKE,              "L-P---", "-0--------", "------", "--", "CF--T----------", "---"},
    {16,  "Baldur's Gate",                               "BaldursGate",                           1470,  0,     8,  0, GAME_REPLY_GAMESPY1,              "L-P---", "-0--------", "------", "--", "CF--T----------", "---"},
    {17,  "Starsiege: Tribes",                           "Tribes",                                28001, 0,     18, 0, GAME_REPLY_OWN,                   "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {18,  "Music",                                       "Music",                                 8000,  0,     0,  0, GAME_REPLY_STREAM,                "L-----", "-0--------", "------", "--", "CF--T----------", "---"},
    {19,  "Turok 2",                                     "Turok2",                                12888, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PTD---------", "---"},
    {20,  "X-Wing Alliance",                             "XWA",                                   47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "L-P---", "-0--------", "------", "--", "CF-------------", "---"},
    {21,  "Quake III Arena",                             "Quake3",                                27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "QV----", "--", "CF-PT----------", "-^3"},
    {22,  "Kingpin",                                     "Kingpin",                               31500, 0,     4,  8, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "QV----", "--", "CF-PT----------", "---"},
    {23,  "South Park",                                  "SouthPark",                             10240, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {24,  "Unreal Tournament",                           "UnrealTournament",                      7778,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP--S", "-0--------", "------", "--", "CF-PT----------", "---"},
    {25,  "Nerf Arena Blast",                            "NerfArenaBlast",                        4445,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP--S", "-0--------", "------", "--", "CF-PT----------", "---"},
    {26,  "Rainbow Six",                                 "RainbowSix",                            2348,  0,     17, 0, GAME_REPLY_OWN,                   "LNP---", "-0--------", "------", "--", "CF--T----------", "---"},
    {27,  "The Wheel Of Time",                           "TheWheelOfTime",                        7778,  0,     8,  0, GAME_REPLY_GAMESPY1,              "L-P--S", "-0--------", "------", "--", "CF-PT----------", "---"},
    {28,  "Rainbow Six: Rogue Spear",                    "RogueSpear",                            2346,  0,     17, 0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {29,  "Drakan",                                      "Drakan",                                27046, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {30,  "Re-Volt",                                     "ReVolt",                                47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "L-P---", "-0--------", "------", "--", "CF--T----------", "---"},
    {31,  "Soldier Of Fortune",                          "SoldierOfFortune",                      28910, 0,     8,  0, GAME_REPLY_GAMESPY1,              "L-P---", "-0--------", "QV----", "--", "CF-PT----------", "-c-"},
    {32,  "Force Commander",                             "ForceCommander",                        47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "L-P---", "-0--------", "------", "--", "CF--T----------", "---"},
    {33,  "Aliens vs Predator",                          "AliensversusPredator",                  47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "L-P---", "-0--------", "------", "--", "CF--T----------", "---"},
    {34,  "Elite Force",                                 "EliteForce",                            27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "QV----", "--", "-F-PT----------", "-^3"},
    {35,  "Rune",                                        "Rune",                                  7778,  0,     8,  0, GAME_REPLY_GAMESPY1,              "L-P---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {36,  "No One Lives Forever",                        "NoOneLivesForever",                     27888, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {37,  "Delta Force: Land Warrior",                   "DeltaForceLandWarrior",                 17478, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "LNP---", "-0--------", "------", "--", "CF--T----------", "---"},
    {38,  "Tribes 2",                                    "Tribes2",                               28000, 0,     18, 0, GAME_REPLY_OWN,                   "LNPC--", "r1--------", "------", "--", "CF--T----------", "-tT"},
    {39,  "Return to Castle Wolfenstein",                "ReturntoCastleWolfenstein",             27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "QV----", "--", "CF-PT----------", "-^3"},
    {40,  "Aliens vs Predator 2",                        "AliensversusPredator2",                 27888, 0,     8,  0, GAME_REPLY_GAMESPY1,              "L-P---", "-0--------", "------", "--", "C--PT----------", "---"},
    {41,  "Medal of Honor: Allied Assault",              "MedalofHonorAlliedAssault",             12300, 12203, 8,  0, GAME_REPLY_GAMESPY1_QUAKE_ON_LAN, "LNP---", "-0LK------", "----T-", "--", "CF-PTD---------", "---"},
    {42,  "Jedi Knight II: Jedi Outcast",                "JediKnight2",                           28070, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "QV----", "--", "CF-PT----------", "-^3"},
    {43,  "Serious Sam",                                 "SeriousSam",                            25601, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {44,  "Soldier Of Fortune II",                       "SoldierOfFortune2",                     20100, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "CF-PT----------", "--3"},
    {45,  "Command & Conquer: Renegade",                 "CommandConquerRenegade",                25300, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF--T----------", "---"},
    {46,  "Operation Flashpoint: Cold War Crisis",       "OperationFlashpoint",                   2235,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF--TD---------", "---"},
    {47,  "The Sum of All Fears",                        "SumOfAllFears",                         2348,  0,     17, 0, GAME_REPLY_REDSTORM,              "LNP---", "-0--------", "------", "--", "CF--T----------", "---"},
    {48,  "Unreal Tournament 2003",                      "UnrealTournament2003",                  7787,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP--S", "-0--------", "------", "--", "CFSPT----------", "-e-"},
    {49,  "Neverwinter Nights",                          "NeverwinterNights",                     5121,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LN----", "-0--------", "------", "--", "CF--T----------", "---"},
    {50,  "Freedom Force",                               "FreedomForce",                          5050,  0,     18, 0, GAME_REPLY_OWN,                   "LNP---", "-0--------", "------", "--", "CF--T----------", "---"},
    {51,  "America's Army",                              "ArmyOperations",                        1717,  0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPTDH--------", "-e-"},
    {52,  "Global Operations",                           "GlobalOperations",                      28672, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {53,  "Battlefield 1942",                            "Battlefield1942",                       23000, 22000, 8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "----T-", "--", "CFSP-D---------", "---"},
    {54,  "No One Lives Forever 2",                      "NoOneLivesForever2",                    27889, 0,     8,  0, GAME_REPLY_GAMESPY1,              "L-P---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {55,  "Medal of Honor: Allied Assault Spearhead",    "MedalofHonorAlliedAssaultSpearhead",    12300, 12203, 8,  0, GAME_REPLY_GAMESPY1_QUAKE_ON_LAN, "LNP---", "-0LK------", "-V--T-", "--", "CF-PTD---------", "---"},
    {56,  "IGI-2: Covert Strike",                        "IGI2CovertStrike",                      26001, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PTD---------", "---"},
    {57,  "James Bond 007: Nightfire",                   "JamesBondNightfire",                    6550,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {58,  "Ghost Recon",                                 "GhostRecon",                            2348,  0,     17, 0, GAME_REPLY_REDSTORM,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {59,  "Serious Sam: The Second Encounter",           "SeriousSamSE",                          25601, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {60,  "Command & Conquer: Generals",                 "CommandConquerGenerals",                8086,  0,     0,  0, GAME_REPLY_NETQUAKE,              "-NP---", "-0--------", "------", "--", "CF--T----------", "---"},
    {61,  "Wolfenstein: Enemy Territory",                "WolfensteinEnemyTerritory",             27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "CF-PT----------", "-^E"},
    {62,  "Elite Force II",                              "EliteForce2",                           29253, 0,     2,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "QV----", "--", "-F-PT----------", "-^3"},
    {63,  "Jedi Knight: Jedi Academy",                   "JediKnightJediAcademy",                 29070, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "CF-PT----------", "-^3"},
    {64,  "Halo",                                        "Halo",                                  2302,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPT----------", "---"},
    {65,  "Tron 2.0",                                    "Tron20",                                27888, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "----T-", "--", "CF-PT----------", "---"},
    {66,  "Daikatana",                                   "Daikatana",                             27982, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF--T----------", "---"},
    {67,  "Contract: J.A.C.K.",                          "ContractJACK",                          27888, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {68,  "Call of Duty",                                "CallOfDuty",                            28960, 0,     3,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-P---", "--", "CF-PT----------", "-^3"},
    {69,  "Unreal 2 XMP",                                "Unreal2XMP",                            7778,  0,     13, 0, GAME_REPLY_UNREAL2,               "LNPC--", "U1--R-----", "------", "--", "C-SPT----------", "-2N"},
    {70,  "Medal of Honor: Allied Assault Breakthrough", "MedalofHonorAlliedAssaultBreakthrough", 12300, 12203, 8,  0, GAME_REPLY_GAMESPY1_QUAKE_ON_LAN, "LNP---", "-0LK------", "-V--T-", "--", "CF-PTD---------", "---"},
    {71,  "Vietcong",                                    "Vietcong",                              15425, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {72,  "Unreal Tournament 2004",                      "UnrealTournament2004",                  7787,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP--S", "-0--------", "----T-", "--", "CF-PT----------", "-e-"},
    {73,  "Battlefield Vietnam",                         "BattlefieldVietnam",                    23000, 22000, 9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "CFSP-D---------", "---"},
    {74,  "Far Cry",                                     "FarCry",                                49124, 0,     11, 0, GAME_REPLY_ASE,                   "LNPCA-", "-0--------", "------", "--", "CF-PT----------", "--F"},
    {75,  "Halo Custom Edition",                         "HaloCE",                                2302,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPT----------", "---"},
    {76,  "Painkiller",                                  "Painkiller",                            3455,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LNPC--", "r1--R-----", "------", "--", "C-SPTD---------", "-##"},
    {77,  "Half-Life (WON2)",                            "HalfLife_WON2",                         27015, 0,     12, 0, GAME_REPLY_HALFLIFE,              "LNP---", "U1L-R--2WI", "------", "--", "CF--T----------", "---"},
    {78,  "Doom 3",                                      "Doom3",                                 27666, 0,     14, 0, GAME_REPLY_DOOM3,                 "LNPC--", "-0--------", "------", "--", "---PT----R-----", "-^3"},
    {79,  "Half-Life 2",                                 "HalfLife2",                             27015, 0,     12, 0, GAME_REPLY_SOURCE,                "LNP---", "S1--R--2-I", "------", "S-", "CF--T----------", "---"},
    {80,  "Call of Duty: United Offensive",              "CallOfDutyUnitedOffensive",             28960, 0,     3,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-P---", "--", "CF-PT----------", "-^3"},
    {81,  "Star Wars Battlefront",                       "StarWarsBattlefront",                   3658,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0LK------", "------", "--", "C-SPTD---------", "---"},
    {82,  "Medal of Honor: Pacific Assault",             "MedalofHonorPacificAssault",            13300, 13203, 8,  0, GAME_REPLY_GAMESPY1_QUAKE_ON_LAN, "LNP---", "-0L-------", "----T-", "--", "CF-PT----------", "---"},
    {83,  "Tribes Vengeance",                            "TribesVengeance",                       7778,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPT----------", "---"},
    {84,  "SWAT 4",                                      "SWAT4",                                 10481, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPT----------", "-[-"},
    {85,  "Doom 3: Resurrection of Evil",                "Doom3ROE",                              27666, 0,     14, 0, GAME_REPLY_DOOM3,                 "LNPC--", "-0--------", "------", "--", "---PT----R-----", "-^3"},
    {86,  "Star Wars Republic Commando",                 "StarWarsRepublicCommando",              11138, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPTD---------", "---"},
    {87,  "Nexuiz",                                      "Nexuiz",                                26000, 0,     7,  0, GAME_REPLY_QUAKE,                 "LN-C--", "-0--------", "--P---", "--", "CF--T----------", "-^3"},
    {88,  "Pariah",                                      "Pariah",                                7778,  0,     13, 0, GAME_REPLY_UNREAL2,               "LNP---", "A0--------", "------", "--", "C-SPT----------", "---"},
    {89,  "Battlefield 2",                               "Battlefield2",                          29900, 0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP-A-", "Ga----3-W-", "-----K", "--", "C-SPTD-K-------", "---"},
    {90,  "F.E.A.R.",                                    "FEAR",                                  27888, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "--SPT----------", "---"},
    {91,  "Quake 4",                                     "Quake4",                                28004, 0,     14, 0, GAME_REPLY_DOOM3,                 "LNPC--", "-0--------", "------", "--", "---PT----R-----", "-^4"},
    {92,  "Serious Sam 2",                               "Serious_Sam2",                          25600, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LN----", "-0--------", "------", "--", "CF--T----------", "---"},
    {93,  "Vietcong 2",                                  "Vietcong2",                             19967, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LN----", "-0--------", "------", "--", "CF--T----------", "---"},
    {94,  "Call of Duty 2",                              "CallOfDuty2",                           28960, 0,     3,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-Ps--", "--", "CF-PT----------", "-^3"},
    {95,  "Star Wars Battlefront II",                    "StarWarsBattlefront2",                  3658,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP-A-", "-0LK------", "------", "--", "CFSPTD--O------", "---"},
    {96,  "Warpath",                                     "Warpath",                               7900,  0,     13, 0, GAME_REPLY_UNREAL2,               "-NP---", "A0--------", "------", "--", "C-SPT----------", "---"},
    {97,  "SWAT 4: The Stetchkov Syndicate",             "SWAT4_Stetchkov",                       10481, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPT----------", "-[-"},
    {98,  "Red Orchestra",                               "RedOrchestra",                          7758,  0,     13, 0, GAME_REPLY_UNREAL2,               "LNP---", "U1--RP----", "------", "--", "C-SPT----------", "-e-"},
    {99,  "Ghost Recon Advanced Warfighter",             "GhostReconAdvancedWarfighter",          15250, 0,     9,  0, GAME_REPLY_GAMESPY2,              "-NP---", "-0--------", "------", "--", "CF-PT----------", "---"},
    {100, "Tremulous",                                   "Tremulous",                             30720, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "CF-PT----------", "-^3"},
    {101, "Warsow",                                      "Warsow",                                44400, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "p1--------", "QVP---", "--", "CF-PT----------", "--E"},
    {102, "Prey",                                        "Prey",                                  27719, 0,     14, 0, GAME_REPLY_DOOM3,                 "LNPC--", "-0--------", "------", "--", "---PT----R-----", "-^3"},
    {103, "Titan Quest",                                 "TitanQuest",                            42801, 0,     9,  0, GAME_REPLY_GAMESPY2,              "-NP---", "-0--------", "------", "--", "---------------", "---"},
    {104, "Battlefield 2142",                            "Battlefield2142",                       29900, 0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP-A-", "G4----3---", "-----K", "--", "C-SP-D-K-------", "---"},
    {105, "Armed Assault",                               "ArmedAssault",                          2302,  0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP---", "G4----3---", "------", "--", "CF--T----------", "---"},
    {106, "Rainbow Six: Vegas",                          "RainbowSixVegas",                       0,     0,     0,  0, GAME_REPLY_NETQUAKE,              "-NP---", "-0--------", "------", "--", "CF--T----------", "---"},
    {107, "Alien Arena",                                 "AlienArena",                            27910, 0,     6,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "CF-PT----------", "-^3"},
    {108, "Urban Terror",                                "UrbanTerror",                           27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "p1--------", "QV----", "--", "-F-PT----------", "-^3"},
    {109, "S.T.A.L.K.E.R.: Shadow of Chernobyl",         "STALKER_ShadowChernobyl",               5447,  0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP---", "G4----3---", "-----K", "--", "C-S--D-K-------", "---"},
    {110, "World of Padman",                             "WorldofPadman",                         27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "-F-PT----------", "-^3"},
    {111, "Enemy Territory: Quake Wars",                 "EnemyTerritoryQuakeWars",               27733, 0,     14, 0, GAME_REPLY_DOOM3,                 "LNPCA-", "-0--------", "------", "--", "CF-PTD------E--", "-^E"},
    {112, "Medal of Honor: Airborne",                    "MedalofHonorAirborne",                  0,     0,     0,  0, GAME_REPLY_NETQUAKE,              "--P---", "-0--------", "------", "--", "CF--T----------", "---"},
    {113, "OpenArena",                                   "OpenArena",                             27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "QV----", "--", "-F-PT----------", "-^3"},
    {114, "Unreal Tournament 3",                         "UnrealTournament3",                     6500,  0,     10, 0, GAME_REPLY_GAMESPY2,              "L-P-AS", "G4----3---", "------", "--", "C-SP-D---------", "---"},
    {115, "Call of Duty 4: Modern Warfare",              "CallOfDuty4",                           28960, 0,     3,  0, GAME_REPLY_QUAKE,                 "LNPC--", "s0--------", "Q-Ps--", "--", "CF-PT----------", "-^3"},
    {116, "Crysis",                                      "Crysis",                                64087, 0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP-A-", "G4----3---", "-----K", "--", "C-S--D----NX---", "---"},
    {117, "Crysis Wars",                                 "CrysisWars",                            64100, 0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP-A-", "G4----3---", "-----K", "--", "C-S--D----NX---", "---"},
    {118, "S.T.A.L.K.E.R.: Clear Sky",                   "STALKER_ClearSky",                      5447,  0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP---", "G4----3---", "-----K", "--", "C-S--D-K-------", "---"},
    {119, "Iron Grip: Warlord",                          "IronGripWarlord",                       27960, 0,     2,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "-F-PT----------", "-^3"},
    {120, "Call of Duty: World at War",                  "CallOfDutyWorldAtWar",                  28960, 0,     3,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-Ps--", "--", "-F-PT----------", "-^3"},
    {121, "Left 4 Dead",                                 "Left4Dead",                             27015, 0,     12, 0, GAME_REPLY_SOURCE,                "LNP---", "S1--R--2-I", "------", "S-", "CF--T----------", "---"},
    {122, "Command & Conquer: Red Alert 3",              "CommandConquerRedAlert3",               6500,  0,     9,  0, GAME_REPLY_GAMESPY2,              "-NP---", "-0--------", "------", "--", "CF--T----------", "---"},
    {123, "America's Army 3",                            "AmericasArmy3",                         39300, 0,     18, 0, GAME_REPLY_ATTRIBUTES,            "LNP---", "-0--------", "------", "--", "C-SPT--------IA", "---"},
    {124, "Killing Floor",                               "KillingFloor",                          7708,  0,     13, 0, GAME_REPLY_UNREAL2,               "LNP---", "U1--RP----", "------", "--", "--SPT----------", "-e-"},
    {125, "Wolfenstein",                                 "Wolfenstein",                           27758, 0,     14, 0, GAME_REPLY_DOOM3,                 "LNPCA-", "-0--------", "------", "--", "C--PT----R-----", "-^4"},
    {126, "Left 4 Dead 2",                               "Left4Dead2",                            27015, 0,     12, 0, GAME_REPLY_SOURCE,                "LNP---", "S1--R--2-I", "------", "S-", "CF--T----------", "---"},
};

constexpr bool RowsInIdOrder() {
  for (int i = 0; i < GAME_TABLE_SIZE; ++i) {
    if (kGames[i].id != static_cast<DWORD>(i)) return false;
  }
  return true;
}
static_assert(RowsInIdOrder(), "the row of an id sits at the index of the id");

enum FlagPlace { FLAG_L = 0, FLAG_N, FLAG_P, FLAG_C, FLAG_A, FLAG_S };
enum QueryPlace { QUERY_STEPS = 0, QUERY_MODE };
enum NamesPlace { NAMES_QUAKE_FONT = 0, NAMES_CODES, NAMES_COLOURS };

// The letters of the steps place, indexed by GameQuerySteps, and of the mode place.
constexpr char kStepLetters[] = "-GSUQrpsA";
constexpr char kModeLetters[] = "014a";
static_assert(sizeof kStepLetters == GAME_STEPS_UNTIL_ALL + 2, "one letter per GameQuerySteps");

constexpr size_t Length(const char* text) { return std::char_traits<char>::length(text); }

constexpr bool Contains(const char* letters, char letter) {
  for (; *letters != 0; ++letters) {
    if (*letters == letter) return true;
  }
  return false;
}

// Every flag column has all its places, so a reader never runs off a string.
constexpr bool RowsWellFormed() {
  for (const GameTableRow& row : kGames) {
    if (Length(row.flags) != 6 || Length(row.query) != 10 || Length(row.reply) != 6 || Length(row.list) != 2 ||
        Length(row.players) != 15 || Length(row.names) != 3)
      return false;
    if (!Contains(kStepLetters, row.query[QUERY_STEPS]) || !Contains(kModeLetters, row.query[QUERY_MODE]))
      return false;
  }
  return true;
}
static_assert(RowsWellFormed(), "every flag column of every row has its places");

bool PlaceSet(const char* column, int place) { return column[place] != '-'; }

int TableFlag(DWORD id, FlagPlace place) {
  const GameTableRow* row = game_TableRow(id);
  return row != nullptr && PlaceSet(row->flags, place) ? 1 : 0;
}

// Where a GameFact stands in the row.
struct FactPlace {
  int fact;
  const char* GameTableRow::*column;
  int place;
};
constexpr FactPlace kFactPlaces[] = {
    {GAME_FACT_LAN_FORM, &GameTableRow::query, 2},
    {GAME_FACT_KEEPS_QUERY_AS_LAN, &GameTableRow::query, 3},
    {GAME_FACT_RULES_ON_ANSWER, &GameTableRow::query, 4},
    {GAME_FACT_PLAYERS_ON_ANSWER, &GameTableRow::query, 5},
    {GAME_FACT_GAMESPY3_SPLITS, &GameTableRow::query, 6},
    {GAME_FACT_TWO_PACKET_REPLIES, &GameTableRow::query, 7},
    {GAME_FACT_SECOND_QUERY, &GameTableRow::query, 8},
    {GAME_FACT_LAN_INFO_QUERY, &GameTableRow::query, 9},
    {GAME_FACT_QUAKE3_PLAYER_LINES, &GameTableRow::reply, 0},
    {GAME_FACT_VERSION_KEY_IGNORED, &GameTableRow::reply, 1},
    {GAME_FACT_PROTOCOL_KEY_IGNORED, &GameTableRow::reply, 2},
    {GAME_FACT_SHORT_VERSION, &GameTableRow::reply, 3},
    {GAME_FACT_GAMETYPE_TEXT, &GameTableRow::reply, 4},
    {GAME_FACT_LAN_KEY_VALUE_BODY, &GameTableRow::reply, 5},
    {GAME_FACT_STEAM, &GameTableRow::list, 0},
    {GAME_FACT_RANK_NAMES, &GameTableRow::list, 1},
    {GAME_FACT_QUAKE_FONT_NAMES, &GameTableRow::names, 0},
};
constexpr int kFactCount = static_cast<int>(sizeof kFactPlaces / sizeof kFactPlaces[0]);

constexpr bool FactsInOrder() {
  for (int i = 0; i < kFactCount; ++i) {
    if (kFactPlaces[i].fact != i) return false;
  }
  return true;
}
static_assert(FactsInOrder(), "the place of a fact sits at the index of the fact");

// The players column of the ids outside the table: the attributes that every
// game has unless its row says otherwise, and game 202's ping besides.
constexpr const char* kUnknownPlayers = "CF--T----------";
constexpr const char* kHeavyMetalPlayers = "CF-PT----------";

// The place of each attribute in the players column, -1 for none.
int PlayersPlace(int feature) {
  switch (feature) {
    case GAME_FEATURE_COLOR: return 0;
    case GAME_FEATURE_FRAGS: return 1;
    case GAME_FEATURE_SCORE: return 2;
    case GAME_FEATURE_PING: return 3;
    case GAME_FEATURE_TIMEON: return 4;
    case GAME_FEATURE_DEATHS: return 5;
    case GAME_FEATURE_HONOR: return 6;
    case GAME_FEATURE_SKILL: return 7;
    case GAME_FEATURE_HEROPOINTS: return 8;
    case GAME_FEATURE_RATE: return 9;
    case GAME_FEATURE_RANK: return 10;
    case GAME_FEATURE_HEADSHOTS: return 11;
    case GAME_FEATURE_EXPERIENCE: return 12;
    case GAME_FEATURE_TIP_IP: return 13;
    case GAME_FEATURE_TIP_ACCOUNT: return 14;
    default: return -1;
  }
}

const char* PlayersColumn(DWORD id) {
  if (id <= GAME_MAX_ID) return kGames[id].players;
  return id == GAME_HEAVYMETALFAKK2 ? kHeavyMetalPlayers : kUnknownPlayers;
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

// Heavy Metal: FAKK2 has no row; it writes Quake III codes.
char game_GetNameCodes(DWORD id) {
  if (id == GAME_HEAVYMETALFAKK2) return GAME_NAME_CODES_CARET;
  const GameTableRow* row = game_TableRow(id);
  return row != nullptr ? row->names[NAMES_CODES] : '-';
}

char game_GetNameColours(DWORD id) {
  if (id == GAME_HEAVYMETALFAKK2) return GAME_NAME_COLOURS_QUAKE3;
  const GameTableRow* row = game_TableRow(id);
  return row != nullptr ? row->names[NAMES_COLOURS] : '-';
}

int game_CanSpectate(DWORD id) { return TableFlag(id, FLAG_S); }

int game_UsesDirectPlay(DWORD id) { return game_GetReplyFamily(id, 0) == GAME_REPLY_DIRECTPLAY ? 1 : 0; }

// The backslash lists are the GameSpy v1 replies, whichever parser a LAN
// server's reply goes to.
int game_UsesBackslashProtocol(DWORD id) {
  if (id == GAME_BREED) return 1;
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr) return 0;
  return row->family == GAME_REPLY_GAMESPY1 || row->family == GAME_REPLY_GAMESPY1_QUAKE_ON_LAN ? 1 : 0;
}

int game_HasFeature(DWORD id, int feature) {
  if (feature == GAME_FEATURE_PLAYERS) return HasPlayerList(id);
  const int place = PlayersPlace(feature);
  return place >= 0 && PlaceSet(PlayersColumn(id), place) ? 1 : 0;
}

int game_HasFact(DWORD id, int fact) {
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr || fact < 0 || fact >= kFactCount) return 0;
  const FactPlace& at = kFactPlaces[fact];
  return PlaceSet(row->*at.column, at.place) ? 1 : 0;
}

int game_GetQuerySteps(DWORD id) {
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr) return GAME_STEPS_NONE;
  const char* letter = std::strchr(kStepLetters, row->query[QUERY_STEPS]);
  return letter != nullptr && *letter != 0 ? static_cast<int>(letter - kStepLetters) : GAME_STEPS_NONE;
}

int game_GetDefaultQueryMode(DWORD id, int alternative) {
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr) return GAME_QUERY_STATUS;
  switch (row->query[QUERY_MODE]) {
    case '1': return GAME_QUERY_INFO;
    case '4': return GAME_QUERY_CHALLENGE;
    case 'a': return alternative ? GAME_QUERY_CHALLENGE : GAME_QUERY_STATUS;
    default: return GAME_QUERY_STATUS;
  }
}

GameReplyFamily game_GetReplyFamily(DWORD id, int lanQuery) {
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr) return GAME_REPLY_NETQUAKE;
  if (row->family == GAME_REPLY_GAMESPY1_QUAKE_ON_LAN) {
    return lanQuery ? GAME_REPLY_QUAKE : GAME_REPLY_GAMESPY1;
  }
  return static_cast<GameReplyFamily>(row->family);
}
