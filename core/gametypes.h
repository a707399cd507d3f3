#pragma once
// Friendly names of the game-type values that servers report ("4" -> "Capture
// the Flag"), per game and optionally per modification or mode, read once at
// start-up from gametypes.xml in the game data folder.  Read-only afterwards,
// so any thread may look names up without a lock.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

struct CGameTypeEntry {
  DWORD gameType = 0;
  std::string modification;  // of the enclosing "types" element; may be empty
  std::string typeName;      // the value as servers report it
  std::string mode;          // may be empty
  std::string friendlyName;
};

// Entries in file order, and the lower-cased keys:
//   "<id>-<type>|<mode or modification>" -> entry
//   "<id>|<modification>"                -> null: the file knows this modification
struct CGameTypeNames {
  std::vector<std::unique_ptr<CGameTypeEntry>> entries;
  std::unordered_map<std::string, CGameTypeEntry*> keys;
};

extern CGameTypeNames g_gameTypeNames;

// Reads "<g_gameDataFolder>\gametypes.xml"; a missing or unreadable file
// leaves the registry empty.  Returns the number of entries held.
int game_LoadGameTypes();
// 1 and the friendly name in *out when found, else 0 with *out unchanged.
// `text` is the server's mode, or its modification when it has no mode.
int game_LookupGameTypeName(DWORD gameType, const char* typeValue, const char* text, std::string* out);
// The same into a buffer (truncated, always terminated; empty when not found).
int game_GetGameTypeFriendlyName(DWORD gameType, const char* typeValue, char* buffer, int bufferSize,
                                 const char* text);
CGameTypeEntry* game_NewGameTypeEntry();
void game_FreeGameTypes();
