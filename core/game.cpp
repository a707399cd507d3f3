// The game catalogue: names, keys, ports, flags and player attributes.
#include <strings.h>

#include <cstring>
#include <string>

#include "core/game.h"
#include "core/gametable.h"

namespace {

// Columns: id, display name, game key, query port, LAN query port, packet kinds,
// reply family, flags, query, reply, list, players, names, console (see core/gametable.h).
constexpr GameTableRow kGames[GAME_TABLE_SIZE] = {
    {0,   "",                                            "",                                      0,     0,     0,  0, GAME_REPLY_NETQUAKE,              "------", "-0--------", "------", "--", "CF--T----------------", "----------21-00", "-------"},
    {1,   "Quake",                                       "Quake",                                 26000, 0,     15, 0, GAME_REPLY_NETQUAKE,              "LNP---", "Q1--------", "------", "--", "CF--T--------I-------", "--F-------12J12", "-------"},
    {2,   "QuakeWorld",                                  "QuakeWorld",                            27500, 0,     4,  0, GAME_REPLY_QUAKE,                 "LNP--S", "-0--------", "------", "--", "CF-PT----------------", "--F-------12J12", "-------"},
    {3,   "Hexen II",                                    "Hexen2",                                26900, 0,     15, 0, GAME_REPLY_NETQUAKE,              "LNP---", "-0--------", "------", "--", "CF--T--------I-------", "--F-------12A12", "-------"},
    {4,   "Jedi Knight",                                 "JediKnight",                            47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "L-P---", "-0--------", "------", "-R", "CF-------------------", "--------K-12B12", "-------"},
    {5,   "Quake II",                                    "Quake2",                                27910, 0,     4,  0, GAME_REPLY_QUAKE,                 "LNP---", "-0--------", "Q-----", "--", "CF-PT----------------", "--------D-12C12", "Q------"},
    {6,   "Mysteries of the Sith",                       "MOTS",                                  47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "L-P---", "-0--------", "------", "-R", "CF-------------------", "--------K-12B12", "-------"},
    {7,   "X-Wing vs. Tie Fighter",                      "XVT",                                   47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "--P---", "-0--------", "------", "--", "CF-------------------", "--------K-12B12", "-------"},
    {8,   "Unreal",                                      "Unreal",                                7778,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PTD---------------", "--------D-12D12", "-------"},
    {9,   "HexenWorld",                                  "HexenWorld",                            26950, 0,     5,  0, GAME_REPLY_QUAKE,                 "LNP---", "-0--------", "------", "--", "CF-PT----------------", "--F-------12A12", "-------"},
    {10,  "SIN",                                         "SIN",                                   22450, 0,     4,  0, GAME_REPLY_QUAKE,                 "LNP---", "-0--------", "QV----", "--", "CF-PT----------------", "--------D-12C12", "Q------"},
    {11,  "Shogo",                                       "Shogo",                                 27888, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "--------D-12D12", "-------"},
    {12,  "Heretic II",                                  "Heretic2",                              28910, 0,     4,  0, GAME_REPLY_QUAKE,                 "LNP---", "-0--------", "QV----", "--", "CF-PT----------------", "--------D-12C12", "-------"},
    {13,  "Half-Life",                                   "HalfLife",                              27015, 0,     12, 0, GAME_REPLY_HALFLIFE,              "LNP---", "S1L-R--2-I", "------", "S-", "CF--T----------------", "------U-K-21-00", "HL-----"},
    {14,  "Blood II",                                    "Blood2",                                21313, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "--------D-12D12", "-------"},
    {15,  "Descent 3",                                   "Descent3",                              6200,  0,     18, 0, GAME_REPLY_NETQUAKE,              "L-P---", "-0--------", "------", "--", "CF--T----------------", "----------21J00", "-------"},
    {16,  "Baldur's Gate",                               "BaldursGate",                           1470,  0,     8,  0, GAME_REPLY_GAMESPY1,              "L-P---", "-0--------", "------", "--", "CF--T----------------", "----------21J00", "-------"},
    {17,  "Starsiege: Tribes",                           "Tribes",                                28001, 0,     18, 0, GAME_REPLY_OWN,                   "LNP---", "-0--------", "------", "--", "CF-PT-------------TP-", "----------21J00", "-------"},
    {18,  "Music",                                       "Music",                                 8000,  0,     0,  0, GAME_REPLY_STREAM,                "L-----", "-0--------", "------", "--", "CF--T----------------", "------------J08", "-------"},
    {19,  "Turok 2",                                     "Turok2",                                12888, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PTD---------------", "--------D-21J00", "-------"},
    {20,  "X-Wing Alliance",                             "XWA",                                   47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "L-P---", "-0--------", "------", "--", "CF-------------------", "--------K-12B12", "-------"},
    {21,  "Quake III Arena",                             "Quake3",                                27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "QV----", "--", "CF-PT----------------", "Q^-P----D-18E09", "Q------"},
    {22,  "Kingpin",                                     "Kingpin",                               31500, 0,     4,  8, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "QV----", "--", "CF-PT----------------", "--------D-12C12", "Q------"},
    {23,  "South Park",                                  "SouthPark",                             10240, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "--------D-12C12", "-------"},
    {24,  "Unreal Tournament",                           "UnrealTournament",                      7778,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP--S", "-0--------", "------", "--", "CF-PT----------------", "--------D-12D12", "-------"},
    {25,  "Nerf Arena Blast",                            "NerfArenaBlast",                        4445,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP--S", "-0--------", "------", "--", "CF-PT----------------", "--------D-12D12", "-------"},
    {26,  "Rainbow Six",                                 "RainbowSix",                            2348,  0,     17, 0, GAME_REPLY_OWN,                   "LNP---", "-0--------", "------", "--", "CF--T----------------", "----------21J00", "-------"},
    {27,  "The Wheel Of Time",                           "TheWheelOfTime",                        7778,  0,     8,  0, GAME_REPLY_GAMESPY1,              "L-P--S", "-0--------", "------", "--", "CF-PT----------------", "--------D-12D12", "-------"},
    {28,  "Rainbow Six: Rogue Spear",                    "RogueSpear",                            2346,  0,     17, 0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "--------D-21J00", "-------"},
    {29,  "Drakan",                                      "Drakan",                                27046, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "--------D-12J12", "-------"},
    {30,  "Re-Volt",                                     "ReVolt",                                47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "L-P---", "-0--------", "------", "--", "CF--T----------------", "----------21J00", "-------"},
    {31,  "Soldier Of Fortune",                          "SoldierOfFortune",                      28910, 0,     8,  0, GAME_REPLY_GAMESPY1,              "L-P---", "-0--------", "QV----", "--", "CF-PT----------------", "-C------D-12C12", "-------"},
    {32,  "Force Commander",                             "ForceCommander",                        47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "L-P---", "-0--------", "------", "--", "CF--T----------------", "----------21J00", "-------"},
    {33,  "Aliens vs Predator",                          "AliensversusPredator",                  47624, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "L-P---", "-0--------", "------", "--", "CF--T----------------", "----------12J12", "-------"},
    {34,  "Elite Force",                                 "EliteForce",                            27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "QV----", "--", "-F-PT----------------", "Q^------D-18E09", "Q------"},
    {35,  "Rune",                                        "Rune",                                  7778,  0,     8,  0, GAME_REPLY_GAMESPY1,              "L-P---", "-0--------", "------", "--", "CF-PT----------------", "--------D-12D12", "-------"},
    {36,  "No One Lives Forever",                        "NoOneLivesForever",                     27888, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "-------YK-21-00", "-------"},
    {37,  "Delta Force: Land Warrior",                   "DeltaForceLandWarrior",                 17478, 0,     16, 0, GAME_REPLY_DIRECTPLAY,            "LNP---", "-0--------", "------", "--", "CF--T----------------", "----------12J12", "-------"},
    {38,  "Tribes 2",                                    "Tribes2",                               28000, 0,     18, 0, GAME_REPLY_OWN,                   "LNPC--", "r1--------", "------", "--", "CF--T-------------T--", "TT------TA21-00", "-------"},
    {39,  "Return to Castle Wolfenstein",                "ReturntoCastleWolfenstein",             27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "QV----", "--", "CF-PT----------------", "Q^------D-18E09", "Q------"},
    {40,  "Aliens vs Predator 2",                        "AliensversusPredator2",                 27888, 0,     8,  0, GAME_REPLY_GAMESPY1,              "L-P---", "-0--------", "------", "--", "C--PT----------------", "--------K-21-00", "-------"},
    {41,  "Medal of Honor: Allied Assault",              "MedalofHonorAlliedAssault",             12300, 12203, 8,  0, GAME_REPLY_GAMESPY1_QUAKE_ON_LAN, "LNP---", "-0LK------", "----T-", "--", "CF-PTD---------------", "--------D-18F00", "M-----P"},
    {42,  "Jedi Knight II: Jedi Outcast",                "JediKnight2",                           28070, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "QV----", "--", "CF-PT----------------", "Q^------D-18E09", "Q------"},
    {43,  "Serious Sam",                                 "SeriousSam",                            25601, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "-------GD-18E09", "-------"},
    {44,  "Soldier Of Fortune II",                       "SoldierOfFortune2",                     20100, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "CF-PT-------------T--", "Q-------D-18E09", "Q------"},
    {45,  "Command & Conquer: Renegade",                 "CommandConquerRenegade",                25300, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF--T----------------", "----------21-00", "-------"},
    {46,  "Operation Flashpoint: Cold War Crisis",       "OperationFlashpoint",                   2235,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF--TD---------------", "--------D-18F00", "-------"},
    {47,  "The Sum of All Fears",                        "SumOfAllFears",                         2348,  0,     17, 0, GAME_REPLY_REDSTORM,              "LNP---", "-0--------", "------", "--", "CF--T----------------", "--------K-21-00", "-------"},
    {48,  "Unreal Tournament 2003",                      "UnrealTournament2003",                  7787,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP--S", "-0--------", "------", "--", "CFSPT----------------", "-e-----YD-21-00", "-------"},
    {49,  "Neverwinter Nights",                          "NeverwinterNights",                     5121,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LN----", "-0--------", "------", "--", "CF--T----------L-----", "----------21J00", "-------"},
    {50,  "Freedom Force",                               "FreedomForce",                          5050,  0,     18, 0, GAME_REPLY_OWN,                   "LNP---", "-0--------", "------", "--", "CF--T----------------", "--------K-21-00", "-------"},
    {51,  "America's Army",                              "ArmyOperations",                        1717,  0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPTDH--------------", "-e-----GK-18E09", "-------"},
    {52,  "Global Operations",                           "GlobalOperations",                      28672, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "--------S-18H00", "-------"},
    {53,  "Battlefield 1942",                            "Battlefield1942",                       23000, 22000, 8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "----T-", "--", "CFSP-D-----------1---", "--------KS14-00", "-------"},
    {54,  "No One Lives Forever 2",                      "NoOneLivesForever2",                    27889, 0,     8,  0, GAME_REPLY_GAMESPY1,              "L-P---", "-0--------", "------", "--", "CF-PT----------------", "----------21J00", "-------"},
    {55,  "Medal of Honor: Allied Assault Spearhead",    "MedalofHonorAlliedAssaultSpearhead",    12300, 12203, 8,  0, GAME_REPLY_GAMESPY1_QUAKE_ON_LAN, "LNP---", "-0LK------", "-V--T-", "--", "CF-PTD---------------", "--------D-18F00", "M-----P"},
    {56,  "IGI-2: Covert Strike",                        "IGI2CovertStrike",                      26001, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PTD------------T--", "-------BK-21-00", "-------"},
    {57,  "James Bond 007: Nightfire",                   "JamesBondNightfire",                    6550,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "--------K-21-00", "-------"},
    {58,  "Ghost Recon",                                 "GhostRecon",                            2348,  0,     17, 0, GAME_REPLY_REDSTORM,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "--------K-21J00", "-------"},
    {59,  "Serious Sam: The Second Encounter",           "SeriousSamSE",                          25601, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "-------GD-18E09", "-------"},
    {60,  "Command & Conquer: Generals",                 "CommandConquerGenerals",                8086,  0,     0,  0, GAME_REPLY_NETQUAKE,              "-NP---", "-0--------", "------", "--", "CF--T----------------", "----------21-00", "-------"},
    {61,  "Wolfenstein: Enemy Territory",                "WolfensteinEnemyTerritory",             27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "CF-PT----------------", "E^-P-S--D-18E09", "Q--C---"},
    {62,  "Elite Force II",                              "EliteForce2",                           29253, 0,     2,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "QV----", "--", "-F-PT----------------", "Q^------D-18E09", "Q------"},
    {63,  "Jedi Knight: Jedi Academy",                   "JediKnightJediAcademy",                 29070, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "CF-PT----------------", "Q^------D-18E09", "Q------"},
    {64,  "Halo",                                        "Halo",                                  2302,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPT-------------T--", "--------K-21-00", "-------"},
    {65,  "Tron 2.0",                                    "Tron20",                                27888, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "----T-", "--", "CF-PT----------------", "--------K-21-00", "-------"},
    {66,  "Daikatana",                                   "Daikatana",                             27982, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF--T----------------", "----------17G00", "Q-----P"},
    {67,  "Contract: J.A.C.K.",                          "ContractJACK",                          27888, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "--------K-21-00", "-------"},
    {68,  "Call of Duty",                                "CallOfDuty",                            28960, 0,     3,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-P---", "--", "CF-PT----------------", "Q^------D-18E09", "Q------"},
    {69,  "Unreal 2 XMP",                                "Unreal2XMP",                            7778,  0,     13, 0, GAME_REPLY_UNREAL2,               "LNPC--", "U1--R-----", "------", "--", "C-SPT----------------", "N3-P----DA21-00", "-------"},
    {70,  "Medal of Honor: Allied Assault Breakthrough", "MedalofHonorAlliedAssaultBreakthrough", 12300, 12203, 8,  0, GAME_REPLY_GAMESPY1_QUAKE_ON_LAN, "LNP---", "-0LK------", "-V--T-", "--", "CF-PTD---------------", "--------D-18F00", "M-----P"},
    {71,  "Vietcong",                                    "Vietcong",                              15425, 0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP---", "-0--------", "------", "--", "CF-PT----------------", "--------D-21-00", "-------"},
    {72,  "Unreal Tournament 2004",                      "UnrealTournament2004",                  7787,  0,     8,  0, GAME_REPLY_GAMESPY1,              "LNP--S", "-0--------", "----T-", "--", "CF-PT----------------", "-e------D-21-00", "-------"},
    {73,  "Battlefield Vietnam",                         "BattlefieldVietnam",                    23000, 22000, 9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "CFSP-D-----------1---", "--------KS14-00", "-------"},
    {74,  "Far Cry",                                     "FarCry",                                49124, 0,     11, 0, GAME_REPLY_ASE,                   "LNPCA-", "-0--------", "------", "--", "CF-PT----------------", "$--P----K-18E09", "-------"},
    {75,  "Halo Custom Edition",                         "HaloCE",                                2302,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPT-------------T--", "--------K-21-00", "-------"},
    {76,  "Painkiller",                                  "Painkiller",                            3455,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LNPC--", "r1--R-----", "------", "--", "C-SPTD---------------", "##------K-18E09", "-------"},
    {77,  "Half-Life (WON2)",                            "HalfLife_WON2",                         27015, 0,     12, 0, GAME_REPLY_HALFLIFE,              "LNP---", "U1L-R--2WI", "------", "--", "CF--T----------------", "------U-K-21-00", "HL-----"},
    {78,  "Doom 3",                                      "Doom3",                                 27666, 0,     14, 0, GAME_REPLY_DOOM3,                 "LNPC--", "-0--------", "------", "--", "---PT----R-----------", "Q^------D-18E09", "D-N----"},
    {79,  "Half-Life 2",                                 "HalfLife2",                             27015, 0,     12, 0, GAME_REPLY_SOURCE,                "LNP---", "S1--R--2-I", "------", "S-", "CF--T----------------", "------U-K-21-00", "SL-----"},
    {80,  "Call of Duty: United Offensive",              "CallOfDutyUnitedOffensive",             28960, 0,     3,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-P---", "--", "CF-PT----------------", "Q^------D-18E09", "Q------"},
    {81,  "Star Wars Battlefront",                       "StarWarsBattlefront",                   3658,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0LK------", "------", "--", "C-SPTD---------------", "--------K-21-00", "-------"},
    {82,  "Medal of Honor: Pacific Assault",             "MedalofHonorPacificAssault",            13300, 13203, 8,  0, GAME_REPLY_GAMESPY1_QUAKE_ON_LAN, "LNP---", "-0L-------", "----T-", "--", "CF-PT----------------", "--------D-18J00", "-------"},
    {83,  "Tribes Vengeance",                            "TribesVengeance",                       7778,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPT-------------T--", "--------KS14-00", "-------"},
    {84,  "SWAT 4",                                      "SWAT4",                                 10481, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPT----------------", "-[------K-21-00", "-------"},
    {85,  "Doom 3: Resurrection of Evil",                "Doom3ROE",                              27666, 0,     14, 0, GAME_REPLY_DOOM3,                 "LNPC--", "-0--------", "------", "--", "---PT----R-----------", "Q^------D-18E09", "D-N----"},
    {86,  "Star Wars Republic Commando",                 "StarWarsRepublicCommando",              11138, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPTD---------------", "--------K-21-00", "-------"},
    {87,  "Nexuiz",                                      "Nexuiz",                                26000, 0,     7,  0, GAME_REPLY_QUAKE,                 "LN-C--", "-0--------", "--P---", "--", "CF--T----------------", "Q^--------12C12", "-------"},
    {88,  "Pariah",                                      "Pariah",                                7778,  0,     13, 0, GAME_REPLY_UNREAL2,               "LNP---", "A0--------", "------", "--", "C-SPT----------------", "--------K-21-00", "-------"},
    {89,  "Battlefield 2",                               "Battlefield2",                          29900, 0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP-A-", "Ga----3-W-", "-----K", "--", "C-SPTD-K-------------", "--------KS14-00", "-------"},
    {90,  "F.E.A.R.",                                    "FEAR",                                  27888, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "--SPT----------------", "--------K-21-00", "-------"},
    {91,  "Quake 4",                                     "Quake4",                                28004, 0,     14, 0, GAME_REPLY_DOOM3,                 "LNPC--", "-0--------", "------", "--", "---PT----R-----------", "4^-Pc---D-18I12", "D-N--B-"},
    {92,  "Serious Sam 2",                               "Serious_Sam2",                          25600, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LN----", "-0--------", "------", "--", "CF--T----------------", "----------18J09", "-------"},
    {93,  "Vietcong 2",                                  "Vietcong2",                             19967, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LN----", "-0--------", "------", "--", "CF--T----------------", "----------21J00", "-------"},
    {94,  "Call of Duty 2",                              "CallOfDuty2",                           28960, 0,     3,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-Ps--", "--", "CF-PT----------------", "Q^------D-18E09", "Q---E--"},
    {95,  "Star Wars Battlefront II",                    "StarWarsBattlefront2",                  3658,  0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP-A-", "-0LK------", "------", "--", "CFSPTD--O------------", "--------K-21-00", "-------"},
    {96,  "Warpath",                                     "Warpath",                               7900,  0,     13, 0, GAME_REPLY_UNREAL2,               "-NP---", "A0--------", "------", "--", "C-SPT----------------", "--------K-21-00", "-------"},
    {97,  "SWAT 4: The Stetchkov Syndicate",             "SWAT4_Stetchkov",                       10481, 0,     9,  0, GAME_REPLY_GAMESPY2,              "LNP---", "-0--------", "------", "--", "C-SPT----------------", "-[------K-21-00", "-------"},
    {98,  "Red Orchestra",                               "RedOrchestra",                          7758,  0,     13, 0, GAME_REPLY_UNREAL2,               "LNP---", "U1--RP----", "------", "--", "C-SPT----------------", "-e------K-21-00", "-------"},
    {99,  "Ghost Recon Advanced Warfighter",             "GhostReconAdvancedWarfighter",          15250, 0,     9,  0, GAME_REPLY_GAMESPY2,              "-NP---", "-0--------", "------", "--", "CF-PT----------------", "----------21J00", "-------"},
    {100, "Tremulous",                                   "Tremulous",                             30720, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "CF-PT----------------", "Q^------D-18E09", "Q------"},
    {101, "Warsow",                                      "Warsow",                                44400, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "p1--------", "QVP---", "--", "CF-PT----------------", "E--P----D-18E09", "Q------"},
    {102, "Prey",                                        "Prey",                                  27719, 0,     14, 0, GAME_REPLY_DOOM3,                 "LNPC--", "-0--------", "------", "--", "---PT----R-----------", "Q^------D-18E09", "D-N----"},
    {103, "Titan Quest",                                 "TitanQuest",                            42801, 0,     9,  0, GAME_REPLY_GAMESPY2,              "-NP---", "-0--------", "------", "--", "---------------------", "--------K-21-00", "-------"},
    {104, "Battlefield 2142",                            "Battlefield2142",                       29900, 0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP-A-", "G4----3---", "-----K", "--", "C-SP-D-K-------------", "--------KS14-00", "-------"},
    {105, "Armed Assault",                               "ArmedAssault",                          2302,  0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP---", "G4----3---", "------", "--", "CF--T----------------", "--------K-21-00", "-------"},
    {106, "Rainbow Six: Vegas",                          "RainbowSixVegas",                       0,     0,     0,  0, GAME_REPLY_NETQUAKE,              "-NP---", "-0--------", "------", "--", "CF--T----------------", "----------21J00", "-------"},
    {107, "Alien Arena",                                 "AlienArena",                            27910, 0,     6,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "CF-PT----------------", "Q^------D-18E09", "-------"},
    {108, "Urban Terror",                                "UrbanTerror",                           27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "p1--------", "QV----", "--", "-F-PT----------------", "Q^------D-18E09", "Q------"},
    {109, "S.T.A.L.K.E.R.: Shadow of Chernobyl",         "STALKER_ShadowChernobyl",               5447,  0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP---", "G4----3---", "-----K", "--", "C-S--D-K----------T--", "--------K-21-00", "-------"},
    {110, "World of Padman",                             "WorldofPadman",                         27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "-F-PT----------------", "Q^------D-18E09", "Q------"},
    {111, "Enemy Territory: Quake Wars",                 "EnemyTerritoryQuakeWars",               27733, 0,     14, 0, GAME_REPLY_DOOM3,                 "LNPCA-", "-0--------", "------", "--", "CF-PTD------E---K----", "E^-Pc---D-18I12", "D------"},
    {112, "Medal of Honor: Airborne",                    "MedalofHonorAirborne",                  0,     0,     0,  0, GAME_REPLY_NETQUAKE,              "--P---", "-0--------", "------", "--", "CF--T----------------", "----------18J00", "-------"},
    {113, "OpenArena",                                   "OpenArena",                             27960, 0,     1,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "QV----", "--", "-F-PT----------------", "Q^------D-18E09", "-------"},
    {114, "Unreal Tournament 3",                         "UnrealTournament3",                     6500,  0,     10, 0, GAME_REPLY_GAMESPY2,              "L-P-AS", "G4----3---", "------", "--", "C-SP-D---------------", "--------D-21-00", "-------"},
    {115, "Call of Duty 4: Modern Warfare",              "CallOfDuty4",                           28960, 0,     3,  0, GAME_REPLY_QUAKE,                 "LNPC--", "s0--------", "Q-Ps--", "--", "CF-PT----------------", "Q^------D-18E09", "Q---E--"},
    {116, "Crysis",                                      "Crysis",                                64087, 0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP-A-", "G4----3---", "-----K", "--", "C-S--D----NX--------G", "--------KS14-00", "-------"},
    {117, "Crysis Wars",                                 "CrysisWars",                            64100, 0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP-A-", "G4----3---", "-----K", "--", "C-S--D----NX--------G", "--------KS14-00", "-------"},
    {118, "S.T.A.L.K.E.R.: Clear Sky",                   "STALKER_ClearSky",                      5447,  0,     10, 0, GAME_REPLY_GAMESPY2,              "LNP---", "G4----3---", "-----K", "--", "C-S--D-K-------------", "--------K-21-00", "-------"},
    {119, "Iron Grip: Warlord",                          "IronGripWarlord",                       27960, 0,     2,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-----", "--", "-F-PT----------------", "Q^------D-18E09", "Q------"},
    {120, "Call of Duty: World at War",                  "CallOfDutyWorldAtWar",                  28960, 0,     3,  0, GAME_REPLY_QUAKE,                 "LNPC--", "-0--------", "Q-Ps--", "--", "-F-PT----------------", "Q^------D-18E09", "Q---E--"},
    {121, "Left 4 Dead",                                 "Left4Dead",                             27015, 0,     12, 0, GAME_REPLY_SOURCE,                "LNP---", "S1--R--2-I", "------", "S-", "CF--T----------------", "------U-K-21-00", "SL-----"},
    {122, "Command & Conquer: Red Alert 3",              "CommandConquerRedAlert3",               6500,  0,     9,  0, GAME_REPLY_GAMESPY2,              "-NP---", "-0--------", "------", "--", "CF--T----------------", "----------21-00", "-------"},
    {123, "America's Army 3",                            "AmericasArmy3",                         39300, 0,     18, 0, GAME_REPLY_ATTRIBUTES,            "LNP---", "-0--------", "------", "--", "C-SPT--------IA------", "--------K-18I12", "-------"},
    {124, "Killing Floor",                               "KillingFloor",                          7708,  0,     13, 0, GAME_REPLY_UNREAL2,               "LNP---", "U1--RP----", "------", "--", "--SPT----------------", "-e------K-21-00", "-------"},
    {125, "Wolfenstein",                                 "Wolfenstein",                           27758, 0,     14, 0, GAME_REPLY_DOOM3,                 "LNPCA-", "-0--------", "------", "--", "C--PT----R-----------", "4^-Pc---D-18I12", "D-N--B-"},
    {126, "Left 4 Dead 2",                               "Left4Dead2",                            27015, 0,     12, 0, GAME_REPLY_SOURCE,                "LNP---", "S1--R--2-I", "------", "S-", "CF--T----------------", "------U-K-21-00", "SL-----"},
};

// Lookups index the table straight by id, so the id column exists as a cross-check: this walk runs
// at compile time and nothing below reads the column again. A new game is therefore added by
// appending its row and growing GAME_TABLE_SIZE, without reordering the rows already there.
constexpr bool RowsInIdOrder() {
  for (int i = 0; i < GAME_TABLE_SIZE; ++i) {
    // Swapped, repeated and skipped ids all end here. So does a table with fewer rows than
    // GAME_TABLE_SIZE: C++ zero-fills the missing rows at the end, and an id of 0 at index 126,
    // for example, does not match.
    if (kGames[i].id != static_cast<DWORD>(i)) return false;
  }
  return true;
}
// Makes a misplaced row a build error. Without it kGames[21] could hold another game's row, and
// every accessor would answer for the wrong game with no sign at run time.
static_assert(RowsInIdOrder(), "the row of an id sits at the index of the id");

// Places in the six-character flags column. A place counts as set when it holds anything but a
// dash, so the letter itself is for the reader of the table: "LNPC--" sets the first four places
// and clears the last two.
enum FlagPlace { FLAG_L = 0, FLAG_N, FLAG_P, FLAG_C, FLAG_A, FLAG_S };
// The two query places whose letter carries a value. The other eight places of that ten-character
// column are plain yes or no facts, and kFactPlaces addresses them by number from 2 to 9.
enum QueryPlace { QUERY_STEPS = 0, QUERY_MODE };

// The letters of the steps place, indexed by GameQuerySteps, and of the mode place.
constexpr char kStepLetters[] = "-GSUQrpsA";
// These letters are not indexed by an enum. The list only tells RowsWellFormed what is allowed,
// while game_GetDefaultQueryMode gives the meaning in a switch; a letter added here needs a case
// there, or it falls into the default.
constexpr char kModeLetters[] = "014a";
// sizeof counts the terminating zero, so the right side is the last enum value plus one for
// counting from 0 and one for the zero. Here nine letters give 10, which makes the last step value
// 8, the index of 'A'. The assertion catches a missing letter, but not two letters in the wrong
// order.
static_assert(sizeof kStepLetters == GAME_STEPS_UNTIL_ALL + 2, "one letter per GameQuerySteps");

// char_traits is used because its length can be evaluated at compile time (since C++17), which
// standard strlen does not promise; the static_asserts below depend on it.
constexpr size_t Length(const char* text) { return std::char_traits<char>::length(text); }

// Compile-time membership test for the column checks. The terminating zero is not treated as a
// member, so a column that ends too early fails the test instead of matching the end of the letter
// list.
constexpr bool Contains(const char* letters, char letter) {
  for (; *letters != 0; ++letters) {
    if (*letters == letter) return true;
  }
  return false;
}

// Places in the names column, fifteen characters in all. In "Q^-P----D-18E09", Q is the scheme, ^
// the strip, P the palette place, D the background, 18 the height, E the glyph set and 09 the
// advance. Places between them that hold a dash are unset or mean the default.
enum NamesPlace {
  NAMES_SCHEME = 0,
  NAMES_STRIP,
  NAMES_QUAKE_FONT,
  NAMES_PALETTE,
  NAMES_RGB_CODES,
  NAMES_FROM_SPACE,
  NAMES_UTF8,
  NAMES_COLOUR,
  NAMES_BACKGROUND,
  NAMES_FONT,
  NAMES_HEIGHT,  // two places
  // The explicit + 2 skips the second height digit, which has no name of its own; plain counting
  // would put the glyph letter on top of it. The advance at place 13 likewise runs on into place
  // 14, the last of the column.
  NAMES_GLYPHS = NAMES_HEIGHT + 2,
  NAMES_ADVANCE,  // two places
};

// The letters of the names column's value places, indexed by their enums.
// GAME_STRIP_MAP has no letter: the Quake font place gives it.
constexpr char kSchemeLetters[] = "-QE4N$#T";
// The order is the contract, since LetterIndex turns the position into the GameNameStrip value.
// Inserting a letter in the middle shifts the meaning of all letters after it, so the enum has to
// change in the same way.
constexpr char kStripLetters[] = "-^CTe3#[";
// The dash at index 0 stands for the enum's zero value, here and in the other letter lists read
// through LetterIndex, so an unset place needs no special case.
constexpr char kFontLetters[] = "-AS";
// The dash means that names are not drawn with a glyph set. The letters A to J then give 1 to 10,
// so E in a row comes out as 5.
constexpr char kGlyphLetters[] = "-ABCDEFGHIJ";
// Same arithmetic as for the step letters: eight letters and the zero make 9, so the last scheme
// value must be 7. Extending one of these enums at its end without a letter stops the build.
static_assert(sizeof kSchemeLetters == GAME_NAMES_CONTROL_BYTES + 2, "one letter per GameNameScheme");
static_assert(sizeof kStripLetters == GAME_STRIP_TAGS + 2, "one letter per GameNameStrip");
static_assert(sizeof kFontLetters == GAME_NAME_FONT_SYSTEM + 2, "one letter per GameNameFont");
static_assert(sizeof kGlyphLetters == GAME_GLYPHS_J + 2, "one letter per GameGlyphSet");

// One entry of a colour list: the letter used in the names column and the colour it stands for.
// Unlike the enum letters, these are found by searching, so the order of the entries does not
// matter.
struct ColourLetter {
  char letter;
  COLORREF colour;
};
// COLORREF keeps its bytes as 0x00BBGGRR, with red lowest. So Y, 0x00FFFF, is full green and red,
// which is yellow, and B, 0xFF9966, is a light blue. The dash entry is the white used when a row
// chooses no text colour.
constexpr ColourLetter kNameColours[] = {{'-', 0xFFFFFF}, {'Y', 0x00FFFF}, {'G', 0x00FF00}, {'B', 0xFF9966}};
// Backgrounds use the same byte order. The dash has a colour of its own here, distinct from K,
// which is plain black; a row that wants black has to say K.
constexpr ColourLetter kNameBackgrounds[] = {
    {'-', 0x0B0C18}, {'K', 0x000000}, {'D', 0x141414}, {'T', 0x343216}, {'S', 0x9E7233}};

// Returns the entry itself rather than the colour, so that an unknown letter can be told from
// black. The compile-time checks use the null result to reject a row; game_GetNameColours relies
// on those checks and dereferences the result directly. N is deduced, so lists of different
// lengths work.
template <size_t N>
constexpr const ColourLetter* FindColour(const ColourLetter (&colours)[N], char letter) {
  for (const ColourLetter& c : colours) {
    if (c.letter == letter) return &c;
  }
  return nullptr;
}

// Written out because the character test of the C library is not constexpr, and because it accepts
// exactly the characters from which the readers below subtract '0'.
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A height is either two digits or two dashes. Half a height such as "-8" is refused, which lets
// game_GetNameTextHeight look at the tens place alone to see whether there is a height.
constexpr bool HeightPlacesWellFormed(const char* names) {
  const char tens = names[NAMES_HEIGHT];
  const char ones = names[NAMES_HEIGHT + 1];
  // Reached when at least one place is a dash, so equality here means both are. "--" passes, "1-"
  // and "-8" fail, and "18" goes on to the digit test.
  if (tens == '-' || ones == '-') return tens == ones;
  return IsDigit(tens) && IsDigit(ones);
}

// A game drawn with glyphs has no font of its own: the font place stays a dash.
constexpr bool GlyphPlacesWellFormed(const char* names) {
  if (!Contains(kGlyphLetters, names[NAMES_GLYPHS])) return false;
  // Rejects a row that sets both a glyph set and a font. "--------KS14-00" passes with font S and
  // no glyphs; putting J in its glyph place would fail here.
  if (names[NAMES_GLYPHS] != '-' && names[NAMES_FONT] != '-') return false;
  // The advance has no dash form, even for games without glyphs, which write 00.
  // game_GetGlyphAdvance can therefore do its arithmetic with no test beforehand.
  return IsDigit(names[NAMES_ADVANCE]) && IsDigit(names[NAMES_ADVANCE + 1]);
}

constexpr bool NamesWellFormed(const char* names) {
  // The length test has to come first: && stops at the first failure, so a short string is
  // rejected before a later place is indexed. In a constant expression, reading past the end would
  // itself be an error and would hide the message of the static_assert.
  return Length(names) == 15 && GlyphPlacesWellFormed(names) && Contains(kSchemeLetters, names[NAMES_SCHEME]) &&
         Contains(kStripLetters, names[NAMES_STRIP]) && Contains("-F", names[NAMES_QUAKE_FONT]) &&
         Contains(kFontLetters, names[NAMES_FONT]) &&
         FindColour(kNameColours, names[NAMES_COLOUR]) != nullptr &&
         FindColour(kNameBackgrounds, names[NAMES_BACKGROUND]) != nullptr && HeightPlacesWellFormed(names);
}

// The letters of the console column's form place, indexed by GameRconForm.
constexpr char kRconFormLetters[] = "-QHMDS";
// Six letters and the terminating zero make 7, so GAME_RCON_SOURCE is 5, the index of 'S'.
static_assert(sizeof kRconFormLetters == GAME_RCON_SOURCE + 2, "one letter per GameRconForm");
// Places in the seven-character console column. The first holds a letter with a value, read by
// game_GetRconForm; the other six are yes or no facts that callers reach through kFactPlaces and
// game_HasFact.
enum ConsolePlace {
  CONSOLE_FORM = 0,
  CONSOLE_LOG,
  CONSOLE_NARROW_TABS,
  CONSOLE_CVARLIST_PROBE,
  CONSOLE_EMPTY_ECHO,
  CONSOLE_BRACKET_PREFIX,
  CONSOLE_AT_CONNECT_PORT
};

// Only a game with a remote console can have its log sent.
constexpr bool ConsoleWellFormed(const char* console) {
  // Length comes first again, so the indexing after it stays inside the string. "HL-----" passes,
  // since L comes with form H, while "-L-----" fails on the last condition: a log place without a
  // console form.
  return Length(console) == 7 && Contains(kRconFormLetters, console[CONSOLE_FORM]) &&
         Contains("-P", console[CONSOLE_AT_CONNECT_PORT]) &&
         Contains("-N", console[CONSOLE_NARROW_TABS]) && Contains("-C", console[CONSOLE_CVARLIST_PROBE]) &&
         Contains("-E", console[CONSOLE_EMPTY_ECHO]) && Contains("-B", console[CONSOLE_BRACKET_PREFIX]) &&
         Contains("-L", console[CONSOLE_LOG]) && (console[CONSOLE_LOG] == '-' || console[CONSOLE_FORM] != '-');
}

// Every flag column has all its places, so a reader never runs off a string.
constexpr bool RowsWellFormed() {
  // Walks the whole table, row 0 included, because NamesColumn and PlayersColumn read row 0 as
  // well.
  for (const GameTableRow& row : kGames) {
    // The lengths must match the highest place used by the enums, PlayersPlace and kFactPlaces:
    // place 20 for players, 9 for query and 5 for reply, for example. Widening a column means
    // changing its number here and padding every row.
    if (Length(row.flags) != 6 || Length(row.query) != 10 || Length(row.reply) != 6 || Length(row.list) != 2 ||
        Length(row.players) != 21 || !NamesWellFormed(row.names) || !ConsoleWellFormed(row.console))
      return false;
    // Kept apart from the length test so that the query places are read after the query length is
    // known to be right. A letter outside these lists would otherwise turn quietly into the
    // default, as LetterIndex gives 0 and the mode switch gives the status query.
    if (!Contains(kStepLetters, row.query[QUERY_STEPS]) || !Contains(kModeLetters, row.query[QUERY_MODE]))
      return false;
  }
  return true;
}
// Every accessor below reads its places without a bounds test on the strength of this assertion.
static_assert(RowsWellFormed(), "every flag column of every row has its places");

// The C flag and the names column say the same thing twice; they must agree.
constexpr bool CodesAgreeWithScheme() {
  for (const GameTableRow& row : kGames) {
    // Compares whether the two places are set, not which letter they hold. The strip place is left
    // out on purpose: a row such as game 84's, "-[------K-21-00", strips names although it has no
    // scheme and no C flag.
    if ((row.flags[FLAG_C] != '-') != (row.names[NAMES_SCHEME] != '-')) return false;
  }
  return true;
}
// Keeps game_UsesColorCodes and game_GetNameScheme consistent for the games of the table, so that
// a caller may ask either one whether names carry codes.
static_assert(CodesAgreeWithScheme(), "a game has colour codes exactly when its names have a scheme");

// The names column of the ids outside the table: plain names without a
// height, and game 202's Quake III names.  game_HasFact answers 0 for these
// ids, so their fact places stay dashes.
constexpr const char* kUnknownNames = "------------J08";
// Gives game 202 scheme Q, strip ^, background D, height 18, glyph set E and advance 9. This is
// the same column as several Quake-family rows have, for example game 39.
constexpr const char* kHeavyMetalNames = "Q^------D-18E09";
// Checks a names column that belongs to no table row. Being well formed matters as much here as in
// a row, since the name accessors read both through NamesColumn.
constexpr bool StandInWellFormed(const char* names) {
  // These five places are the ones that kFactPlaces takes from the names column. The Quake font
  // place is the most sensitive: game_GetNameStrip reads it for such ids too, so a letter there
  // would change the stripping while game_HasFact still denied the fact.
  return NamesWellFormed(names) && names[NAMES_QUAKE_FONT] == '-' && names[NAMES_PALETTE] == '-' &&
         names[NAMES_RGB_CODES] == '-' && names[NAMES_FROM_SPACE] == '-' && names[NAMES_UTF8] == '-';
}
static_assert(StandInWellFormed(kUnknownNames) && StandInWellFormed(kHeavyMetalNames), "stand-ins hold no facts");

// Gives the name accessors a column for any id, so none of them has to handle a missing row. The
// pointer leads to a string literal and stays valid for the whole run.
const char* NamesColumn(DWORD id) {
  if (id <= GAME_MAX_ID) return kGames[id].names;
  return id == GAME_HEAVYMETALFAKK2 ? kHeavyMetalNames : kUnknownNames;
}

// The index of a place's letter in its letter list; 0 (the dash) for none.
int LetterIndex(const char* letters, char letter) {
  // strchr also finds the terminating zero when asked for it. The test of *at keeps that from
  // being returned as an index one past the last letter; a zero or an unknown letter gives 0. For
  // example, 'M' in "-QHMDS" gives 3.
  const char* at = std::strchr(letters, letter);
  return at != nullptr && *at != 0 ? static_cast<int>(at - letters) : 0;
}

// A place is set by any character other than a dash, which is why rows can use different letters
// for the same fact. The caller must pass a place inside the column; the length checks above
// ensure that for table rows.
bool PlaceSet(const char* column, int place) { return column[place] != '-'; }

// Shared reader of the flags column. Id 0 and ids outside the table give 0 here, so the functions
// that want another answer for them test the row or the id first.
int TableFlag(DWORD id, FlagPlace place) {
  const GameTableRow* row = game_TableRow(id);
  return row != nullptr && PlaceSet(row->flags, place) ? 1 : 0;
}

// Where a GameFact stands in the row.
struct FactPlace {
  int fact;
  // A pointer to a member names a column without naming a row; game_HasFact combines it with the
  // row it looked up. One list can thus cover facts that are spread over six string columns.
  const char* GameTableRow::*column;
  int place;
};
// One entry for each fact, in the order of the GameFact enum, so that the fact is its own index.
// Example with game 13, whose query column is "S1L-R--2-I": place 2 holds L, so GAME_FACT_LAN_FORM
// is set, and place 3 holds a dash, so GAME_FACT_KEEPS_QUERY_AS_LAN is not.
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
    {GAME_FACT_QUAKE_FONT_NAMES, &GameTableRow::names, NAMES_QUAKE_FONT},
    {GAME_FACT_NAME_PALETTE, &GameTableRow::names, NAMES_PALETTE},
    {GAME_FACT_NAME_RGB_CODES, &GameTableRow::names, NAMES_RGB_CODES},
    {GAME_FACT_CODES_FROM_SPACE, &GameTableRow::names, NAMES_FROM_SPACE},
    {GAME_FACT_UTF8_NAMES, &GameTableRow::names, NAMES_UTF8},
    {GAME_FACT_FRAGS_AS_LEVEL, &GameTableRow::players, 15},
    {GAME_FACT_FRAGS_AS_KILLS, &GameTableRow::players, 16},
    {GAME_FACT_TEAMS_FROM_ONE, &GameTableRow::players, 17},
    {GAME_FACT_SERVER_TEAM_SCORES, &GameTableRow::players, 18},
    {GAME_FACT_PING_WITH_LOSS, &GameTableRow::players, 19},
    {GAME_FACT_RANK_GRADES, &GameTableRow::players, 20},
    {GAME_FACT_RCON_LOG_REDIRECT, &GameTableRow::console, CONSOLE_LOG},
    {GAME_FACT_NARROW_SERVER_TABS, &GameTableRow::console, CONSOLE_NARROW_TABS},
    {GAME_FACT_RCON_CVARLIST_PROBE, &GameTableRow::console, CONSOLE_CVARLIST_PROBE},
    {GAME_FACT_RCON_EMPTY_ECHO, &GameTableRow::console, CONSOLE_EMPTY_ECHO},
    {GAME_FACT_RCON_BRACKET_PREFIX, &GameTableRow::console, CONSOLE_BRACKET_PREFIX},
    {GAME_FACT_RCON_AT_CONNECT_PORT, &GameTableRow::console, CONSOLE_AT_CONNECT_PORT},
};
// Counted from the list, so it follows the entries by itself. It is also the upper bound in
// game_HasFact: a fact number at or above it is answered with 0 rather than read past the end.
constexpr int kFactCount = static_cast<int>(sizeof kFactPlaces / sizeof kFactPlaces[0]);

// Compile-time proof that the list can be indexed by fact. It sees the entries that are present,
// so an enum value added at the end without an entry passes here and is then reported as 0 by
// game_HasFact.
constexpr bool FactsInOrder() {
  for (int i = 0; i < kFactCount; ++i) {
    if (kFactPlaces[i].fact != i) return false;
  }
  return true;
}
// Inserting a fact in the middle of the enum without moving the entries stops the build here,
// instead of shifting the answers for all facts after it.
static_assert(FactsInOrder(), "the place of a fact sits at the index of the fact");

// The players column of the ids outside the table: the attributes that every
// game has unless its row says otherwise, and game 202's ping besides.
constexpr const char* kUnknownPlayers = "CF--T----------------";
constexpr const char* kHeavyMetalPlayers = "CF-PT----------------";

// The place of each attribute in the players column, -1 for none.
int PlayersPlace(int feature) {
  // Spelled out as a switch so that the feature numbers need not follow the order of the column.
  // Places 15 to 20 are absent because they hold facts, which kFactPlaces reads. For game 51,
  // "C-SPTDH--------------", the features at places 0 and 2 to 6 are set, and the one at place 1
  // is not.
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
    // Also taken by GAME_FEATURE_PLAYERS, which is kept in the flags column and is answered by
    // game_HasFeature before it comes here.
    default: return -1;
  }
}

// The players counterpart of NamesColumn, with the same bounds: id 0 reads row 0, game 202 has its
// own string and any other id above the table gets the general one. The result is not null and has
// all its places.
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
// Searched after the table, so an alias equal to a table key would be shadowed by it. Note that
// "SeriousSam2" leads to game 59, while game 92 has the key "Serious_Sam2" with an underscore; the
// two must stay different. Games 202 and 203 have no row and can be found by key only through this
// list.
constexpr KeyAlias kKeyAliases[] = {
    {"MOHAA", 41},  {"MOHAAS", 55},         {"MOHAAB", 70},          {"MOHPA", 82},
    {"RTCW", 39},   {"SeriousSam2", 59},    {"HeavyMetalFAKK2", 202}, {"Breed", 203},
};
// Used by game_IdFromCompactName alone. The key itself stays in the table, and game_GetCompactName
// still returns it, so for this game a key does not lead back to its id.
constexpr DWORD kIdNotByKey = 7;

// A display name for an id without a table row. It is kept apart from KeyAlias because names and
// keys are looked up by different functions and compared by different rules.
struct NameAlias {
  const char* name;
  DWORD id;
};
// These two ids can be found by name, but game_GetName does not write a name for them, because it
// serves the table only.
constexpr NameAlias kExtraNames[] = {
    {"Heavy Metal - FAKK2", 202},
    {"Breed", 203},
};
// Excludes the same game from the search by display name. It is a constant of its own because the
// two lookups are independent: allowing the game in one would not allow it in the other.
constexpr DWORD kIdNotByName = 7;

// Feature 0 is 1 for id 0 and for ids outside the table as well.
int HasPlayerList(DWORD id) {
  // The missing row has to be caught first, since TableFlag would turn it into 0. Unknown games
  // are thus taken to have a player list, while a table row without the P flag, such as game 87's
  // "LN-C--", gives 0.
  const GameTableRow* row = game_TableRow(id);
  return row == nullptr ? 1 : TableFlag(id, FLAG_P);
}

}  // namespace

// The gate for most accessors: null means that the id names no game of the table, and each caller
// then gives its own default. The row is static and must not be freed.
const GameTableRow* game_TableRow(DWORD id) {
  // Id 0 is shut out although it has a row, because 0 is the "no game" result of the two lookups.
  // DWORD is unsigned, so a negative number passed in turns into a huge id and is caught by the
  // upper bound.
  if (id < 1 || id > GAME_MAX_ID) return nullptr;
  return &kGames[id];
}

// Id 0 gives an empty text, since row 0 has an empty name.
void game_GetName(DWORD id, std::string* text) {
  // For an id above the table, 202 and 203 included, the caller's string stays as it was. A caller
  // that reuses one string should clear it first, or it will see the previous name.
  if (text == nullptr || id > GAME_MAX_ID) return;
  *text = kGames[id].name;
}

// Returns the key that game_IdFromCompactName accepts, with the exception of game 7. Id 0 gives an
// empty key, and ids above the table leave the string untouched, as in game_GetName.
void game_GetCompactName(DWORD id, std::string* text) {
  if (text == nullptr || id > GAME_MAX_ID) return;
  *text = kGames[id].key;
}

// Turns a key into an id and returns 0 for a null, empty or unknown text. The search is linear,
// which is fine for a table of this size but worth remembering before calling it in a tight loop.
DWORD game_IdFromCompactName(const char* text) {
  if (text == nullptr) return 0;
  // Starts at 1 so that the empty key of row 0 is not a candidate. An empty text then runs through
  // both lists and gives 0.
  for (DWORD id = 1; id <= GAME_MAX_ID; ++id) {
    // The comparison ignores case, so "quake3" and "QUAKE3" both give 21. For game 7 the exclusion
    // is tested first, so its key matches nothing and the search goes on to the aliases, which do
    // not have it either.
    if (id != kIdNotByKey && strcasecmp(text, kGames[id].key) == 0) return id;
  }
  // Runs after the whole table has failed. "mohaa" matches no table key and is found here as game
  // 41, whose full key is "MedalofHonorAlliedAssault".
  for (const KeyAlias& alias : kKeyAliases) {
    if (strcasecmp(text, alias.key) == 0) return alias.id;
  }
  return 0;
}

// Turns a display name into an id, or 0 when nothing matches. It takes the exact spelling that
// game_GetName returns, so a name read from there leads back to its id, except for game 7.
DWORD game_IdFromName(const char* text) {
  if (text == nullptr) return 0;
  for (DWORD id = 1; id <= GAME_MAX_ID; ++id) {
    // Case counts here, unlike for keys: "Quake" gives 1, but "quake" gives 0. Spaces and
    // punctuation have to match as well.
    if (id != kIdNotByName && std::strcmp(text, kGames[id].name) == 0) return id;
  }
  for (const NameAlias& extra : kExtraNames) {
    if (std::strcmp(text, extra.name) == 0) return extra.id;
  }
  return 0;
}

// Returns 0 when no default port is known, which covers id 0, ids outside the table and rows that
// have a 0 in the port column, such as game 106. Callers have to treat 0 as "none" and not as a
// port to send to.
DWORD game_GetDefaultPort(DWORD id, int lan) {
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr) return 0;
  // Most rows have 0 as their LAN port, meaning that it is the same as the normal one. Game 41 has
  // both, so lan gives 12203 and otherwise 12300; game 1 gives 26000 in either case.
  if (lan && row->lanPort != 0) return row->lanPort;
  return row->port;
}

// The default for an unknown id is 1 here, the opposite of most flags. Listing is something a
// table row has to switch off by leaving out the L, as game 60 does with "-NP---".
int game_IsListed(DWORD id) {
  const GameTableRow* row = game_TableRow(id);
  return row == nullptr ? 1 : TableFlag(id, FLAG_L);
}

int game_SupportsLanBroadcast(DWORD id) {
  // This game has no table row, so TableFlag would answer 0; the exception has to come before the
  // lookup.
  if (id == GAME_BREED) return 1;
  return TableFlag(id, FLAG_N);
}

// Agrees with a set scheme in game_GetNameScheme, for the table through CodesAgreeWithScheme and
// for game 202 through the exception on the next line.
int game_UsesColorCodes(DWORD id) {
  if (id == GAME_HEAVYMETALFAKK2) return 1;
  return TableFlag(id, FLAG_C);
}

// Ids without a row give 0, so a login is offered just for games that carry the A in their flags.
int game_HasAccountLogin(DWORD id) { return TableFlag(id, FLAG_A); }

// Reads the last flag place. As with the login flag, a game without a table row gets 0.
int game_CanSpectate(DWORD id) { return TableFlag(id, FLAG_S); }

// The query kind passed as 0 makes no difference, because game_GetReplyFamily looks at it for the
// mixed GameSpy and Quake family alone. Unknown ids come back as the NetQuake family and so give
// 0.
int game_UsesDirectPlay(DWORD id) { return game_GetReplyFamily(id, 0) == GAME_REPLY_DIRECTPLAY ? 1 : 0; }

// The backslash lists are the GameSpy v1 replies, whichever parser a LAN
// server's reply goes to.
int game_UsesBackslashProtocol(DWORD id) {
  // Has no table row whose family could be read, so it is answered ahead of the lookup, which
  // would give 0.
  if (id == GAME_BREED) return 1;
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr) return 0;
  // Reads the family from the row instead of calling game_GetReplyFamily, which would resolve the
  // mixed family to one of its two parsers. Game 41 must give 1 here, whether or not its server is
  // on the LAN.
  return row->family == GAME_REPLY_GAMESPY1 || row->family == GAME_REPLY_GAMESPY1_QUAKE_ON_LAN ? 1 : 0;
}

// Answers for every id, known or not, because both sources below have defaults. This is where it
// differs from game_HasFact, which gives 0 for ids without a row.
int game_HasFeature(DWORD id, int feature) {
  // The player list stands in the flags column and not among the attributes, so it is split off
  // before PlayersPlace, which has no place for it.
  if (feature == GAME_FEATURE_PLAYERS) return HasPlayerList(id);
  const int place = PlayersPlace(feature);
  return place >= 0 && PlaceSet(PlayersColumn(id), place) ? 1 : 0;
}

// Tells whether one yes or no property is set in the row. Facts describe special handling, so "not
// known" and "not set" can share the answer 0.
int game_HasFact(DWORD id, int fact) {
  const GameTableRow* row = game_TableRow(id);
  // Both bounds are tested because fact is a plain signed int that indexes kFactPlaces. The row is
  // tested in the same line, since the expression below dereferences it.
  if (row == nullptr || fact < 0 || fact >= kFactCount) return 0;
  const FactPlace& at = kFactPlaces[fact];
  // row->*at.column picks the string of this row that the entry names. For game 41,
  // GAME_FACT_RCON_AT_CONNECT_PORT picks the console column "M-----P" and place 6, which is set,
  // so the result is 1.
  return PlaceSet(row->*at.column, at.place) ? 1 : 0;
}

// Zero-like answers arise in two ways: an id without a row gives GAME_RCON_NONE, and a dash in the
// row gives index 0. A row such as game 13's, "HL-----", gives 2, the index of 'H'.
int game_GetRconForm(DWORD id) {
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr) return GAME_RCON_NONE;
  return LetterIndex(kRconFormLetters, row->console[CONSOLE_FORM]);
}

// Returns a GameQuerySteps value as an int. Game 38 has 'r' in its steps place, which is index 5
// of the letter list. The upper and lower case letters are different steps, so case must be kept
// when a row is edited.
int game_GetQuerySteps(DWORD id) {
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr) return GAME_STEPS_NONE;
  return LetterIndex(kStepLetters, row->query[QUERY_STEPS]);
}

// Which request opens the conversation with a server. The parameter alternative has an effect just
// for rows with mode 'a', as game 89 has; for all other modes it is ignored.
int game_GetDefaultQueryMode(DWORD id, int alternative) {
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr) return GAME_QUERY_STATUS;
  switch (row->query[QUERY_MODE]) {
    case '1': return GAME_QUERY_INFO;
    case '4': return GAME_QUERY_CHALLENGE;
    // The one mode with two answers: the caller's choice decides between the challenge and the
    // plain status query.
    case 'a': return alternative ? GAME_QUERY_CHALLENGE : GAME_QUERY_STATUS;
    // Within the table this is the '0' mode, since RowsWellFormed allows no letters besides the
    // four.
    default: return GAME_QUERY_STATUS;
  }
}

// Works for any id through NamesColumn. The cast is sound because the letter list was checked
// against the enum's last value: '$' in game 74's column gives 5, and an unset place gives 0.
GameNameScheme game_GetNameScheme(DWORD id) {
  return static_cast<GameNameScheme>(LetterIndex(kSchemeLetters, NamesColumn(id)[NAMES_SCHEME]));
}

// A name without codes is left alone unless its bytes are Quake font glyphs,
// which the name character table turns into text.
GameNameStrip game_GetNameStrip(DWORD id) {
  // Fetched once, because both the strip place and the Quake font place are needed.
  const char* names = NamesColumn(id);
  const auto strip = static_cast<GameNameStrip>(LetterIndex(kStripLetters, names[NAMES_STRIP]));
  // A strip letter in the row wins over the font. Game 1 has "--F-------12J12": its strip place is
  // a dash, which gives GAME_STRIP_KEEP, and the F then changes that to GAME_STRIP_MAP. Game 13
  // has neither, so its names are kept as they are.
  if (strip == GAME_STRIP_KEEP && PlaceSet(names, NAMES_QUAKE_FONT)) return GAME_STRIP_MAP;
  return strip;
}

void game_GetNameColours(DWORD id, COLORREF* text, COLORREF* background) {
  const char* names = NamesColumn(id);
  if (text != nullptr) *text = FindColour(kNameColours, names[NAMES_COLOUR])->colour;
  if (background != nullptr) *background = FindColour(kNameBackgrounds, names[NAMES_BACKGROUND])->colour;
}

// Gives the zero value for games drawn with glyphs as well as for games with no special font.
// game_GetNameGlyphSet tells these two apart.
GameNameFont game_GetNameFont(DWORD id) {
  return static_cast<GameNameFont>(LetterIndex(kFontLetters, NamesColumn(id)[NAMES_FONT]));
}

int game_GetNameTextHeight(DWORD id) {
  const char* names = NamesColumn(id);
  // One place is enough to test, because HeightPlacesWellFormed admits dashes only in pairs.
  if (names[NAMES_HEIGHT] == '-') return -1;
  // Two digit characters become a number: for "18" this is 1 * 10 + 8 = 18, and for "09" it would
  // be 9.
  return (names[NAMES_HEIGHT] - '0') * 10 + (names[NAMES_HEIGHT + 1] - '0');
}

GameGlyphSet game_GetNameGlyphSet(DWORD id) {
  return static_cast<GameGlyphSet>(LetterIndex(kGlyphLetters, NamesColumn(id)[NAMES_GLYPHS]));
}

// A result of 0 does not mean that there are no glyphs: game 15 has "J00", a glyph set with
// advance 0. Whether glyphs are used has to be asked of game_GetNameGlyphSet.
int game_GetGlyphAdvance(DWORD id) {
  const char* names = NamesColumn(id);
  return (names[NAMES_ADVANCE] - '0') * 10 + (names[NAMES_ADVANCE + 1] - '0');
}

// Chooses the parser for a server's reply. An id without a row falls back to the NetQuake family,
// so the caller gets a usable value for any id.
GameReplyFamily game_GetReplyFamily(DWORD id, int lanQuery) {
  const GameTableRow* row = game_TableRow(id);
  if (row == nullptr) return GAME_REPLY_NETQUAKE;
  // This family is a table-only value that has to be resolved here; a caller never receives it.
  // For game 41 a LAN query gives the Quake family and any other query the first GameSpy one.
  if (row->family == GAME_REPLY_GAMESPY1_QUAKE_ON_LAN) {
    return lanQuery ? GAME_REPLY_QUAKE : GAME_REPLY_GAMESPY1;
  }
  // For all other families the kind of query plays no part, and the number in the row is the enum
  // value itself.
  return static_cast<GameReplyFamily>(row->family);
}
