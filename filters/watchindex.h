#pragma once
// A look-up over the player-watch list that gives the same answer as trying
// every entry in order (the lowest index whose entry matches), without
// trying them all: entries that must equal the whole name are found by their
// folded text in a hash table, the others are tried in order only while
// their index is below the best exact hit and only when the player's name
// holds their first character.  A query worker asks it for every player of
// every reply, so with thousands of entries the walk was the reply's cost.
//
// Built from the list's slots while the list cannot change; read-only after,
// so any number of threads may ask it at once.
#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "filters/playerwatch.h"

struct CColoredName;

class CWatchIndex {
 public:
  // The slots 0..count-1 of the list; null slots are skipped.  The entries
  // must stay unchanged while the index is used.
  void Build(CPlayerWatchEntry* const* slots, int count);
  // The lowest index whose entry matches the player of the game; -1 when none.
  int Match(int gameType, const CColoredName& player) const;

 private:
  struct Other {
    int index;
    CPlayerWatchEntry* entry;
    unsigned char first;  // folded first character; 0 when the entry has none
    int anywhere;
  };
  int BestExact(int gameType, const CColoredName& player, const std::string& folded, const std::string& raw) const;

  std::vector<CPlayerWatchEntry*> m_slots;
  // Whole-name entries by their text, folded or as written; indices ascending.
  std::unordered_map<std::string, std::vector<int>> m_exactFolded;
  std::unordered_map<std::string, std::vector<int>> m_exactRaw;
  std::vector<Other> m_others;  // index order
};
