#pragma once
// What the tree's start-up uses of game detection.
#include <atomic>
#include <string>

// detect_FindInstalledGame: 1 when the game type has a detection rule, else
// 0; *found is 1 when the game is installed; when found and either store is 1
// or no "FullPath" is stored yet, "FullPath", "StartIn", "CmdLine" and
// "IsDemo" are stored under "Settings\Locations\<game key>".  Null outputs
// are skipped.  Detection installs its implementation here at start-up; while
// none is installed callers treat every game as having no rule.
using DetectFindInstalledGameFunction = int (*)(int gameType, int store, int* found, std::string* fullPath,
                                                std::string* startIn, std::string* commandLine, int* demo);
inline std::atomic<DetectFindInstalledGameFunction> g_detectFindInstalledGame{nullptr};
