/*
 * Finds the first player-watch entry that matches a name while testing few of them. Build sorts
 * the usable slots into two hash tables of whole names and an ordered list of the rest; Match
 * takes the best whole-name hit, then scans the list for a lower index. These steps only narrow
 * the field, as watch_EntryMatches confirms each candidate. The index keeps pointers to the
 * entries, so they must outlive its use.
 */
#include "filters/watchindex.h"

#include <algorithm>

#include "core/colorcode.h"

namespace {

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

std::string TextOf(const CColoredName& name, bool fold) {
  std::string text;
  text.reserve(name.cells.size());
  for (const CColoredCell& cell : name.cells) text.push_back(static_cast<char>(fold ? FoldAscii(cell.character) : cell.character));
  return text;
}

bool ForGame(const CPlayerWatchEntry& entry, int gameType) { return entry.GameType == 0 || entry.GameType == gameType; }

}  // namespace

void CWatchIndex::Build(CPlayerWatchEntry* const* slots, int count) {
  // A negative count gives an empty index instead of a reversed range.
  m_slots.assign(slots, slots + std::max(count, 0));
  m_exactFolded.clear();
  m_exactRaw.clear();
  m_others.clear();
  // Going upwards keeps the index lists ascending, which the early exits in BestExact and Match
  // depend on.
  for (int i = 0; i < static_cast<int>(m_slots.size()); ++i) {
    CPlayerWatchEntry* entry = m_slots[static_cast<size_t>(i)];
    if (!entry || !entry->parsedName) continue;
    const CColoredName& name = *entry->parsedName;
    const bool fold = !entry->MatchIsCaseSensitive;
    if (!entry->MatchAnywhere && entry->MatchAll) {
      (fold ? m_exactFolded : m_exactRaw)[TextOf(name, fold)].push_back(i);
      continue;
    }
    if (entry->MatchAnywhere && name.cells.empty()) continue;  // an empty text occurs nowhere
    // Stays 0, which turns the first-character test off, when the entry gives no character to look
    // for.
    unsigned char first = 0;
    if (!name.cells.empty() && (entry->MatchAnywhere || entry->MatchStart > 0))
      first = fold ? FoldAscii(name.cells.front().character) : name.cells.front().character;
    m_others.push_back({i, entry, first, entry->MatchAnywhere});
  }
}

int CWatchIndex::BestExact(int gameType, const CColoredName& player, const std::string& folded,
                           const std::string& raw) const {
  int best = -1;
  auto consider = [&](const std::unordered_map<std::string, std::vector<int>>& table, const std::string& key) {
    const auto found = table.find(key);
    if (found == table.end()) return;
    for (int index : found->second) {
      // Both look-ups share best, so the second can only replace it with a lower index.
      if (best >= 0 && index >= best) return;
      const CPlayerWatchEntry& entry = *m_slots[static_cast<size_t>(index)];
      if (ForGame(entry, gameType) && watch_EntryMatches(entry, player)) {
        best = index;
        return;
      }
    }
  };
  consider(m_exactFolded, folded);
  consider(m_exactRaw, raw);
  return best;
}

int CWatchIndex::Match(int gameType, const CColoredName& player) const {
  const std::string folded = TextOf(player, true);
  const std::string raw = TextOf(player, false);
  const int best = BestExact(gameType, player, folded, raw);
  // The player's characters as written and folded: an entry whose first
  // character is in neither cannot match.
  std::bitset<256> present;
  // Both texts have one character per cell, so k fits both. "Ab" sets 'A', 'a' and 'b', serving
  // case-sensitive and folded entries alike.
  for (size_t k = 0; k < raw.size(); ++k) {
    present.set(static_cast<unsigned char>(raw[k]));
    present.set(static_cast<unsigned char>(folded[k]));
  }
  for (const Other& other : m_others) {
    // With best 7 and list indices 3 and 9, entry 3 is tried and 9 ends the scan.
    if (best >= 0 && other.index >= best) break;
    if (other.first && !present.test(other.first)) continue;
    if (other.anywhere && other.entry->parsedName->cells.size() > player.cells.size()) continue;
    if (ForGame(*other.entry, gameType) && watch_EntryMatches(*other.entry, player)) return other.index;
  }
  return best;
}
