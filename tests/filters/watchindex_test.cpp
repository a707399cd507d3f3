/*
 * Tests the index by comparing it with a plain scan of the same list: both must name the lowest
 * slot whose entry fits the player, or -1. Random entries and players are built from a few
 * letters, parsed for their game and run through both. A second, hand-made case fixes what happens
 * when a partial and a whole-name entry both match.
 */
#include "filters/watchindex.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/colorcode.h"
#include "filters/playerwatch.h"

namespace {

constexpr int kQuake3 = 21;
constexpr int kOtherGame = 5;

struct NameDeleter {
  void operator()(CColoredName* name) const { colorcode_FreeName(name); }
};
using NamePtr = std::unique_ptr<CColoredName, NameDeleter>;
struct EntryDeleter {
  void operator()(CPlayerWatchEntry* entry) const {
    colorcode_FreeName(entry->parsedName);
    delete entry;
  }
};
using EntryPtr = std::unique_ptr<CPlayerWatchEntry, EntryDeleter>;

// Names from a small alphabet with colour codes, so that entries and players
// meet often: whole names, parts, other letter case and other colours.
std::string RandomName(std::mt19937& random, size_t minLength, size_t maxLength) {
  static const char kLetters[] = "abAB^1";
  std::string name;
  const size_t length = minLength + random() % (maxLength - minLength + 1);
  // A colour code adds two characters at once, so a name can end one over its length: at 4 of 5, a
  // code makes it 6.
  while (name.size() < length) {
    const char c = kLetters[random() % 6];
    if (c == '^') {
      name += '^';
      name += static_cast<char>('1' + random() % 3);
    } else {
      name += c;
    }
  }
  return name;
}

EntryPtr RandomEntry(std::mt19937& random) {
  EntryPtr entry(new CPlayerWatchEntry);
  entry->name = RandomName(random, 2, 5);
  // Gives the other game, 0 and the main game about a third each; 0 fits every game.
  entry->GameType = static_cast<int>(random() % 3 == 0 ? kOtherGame : random() % 2 == 0 ? 0 : kQuake3);
  entry->MatchAnywhere = static_cast<int>(random() % 3 == 0);
  entry->MatchAll = entry->MatchAnywhere ? 1 : static_cast<int>(random() % 2);
  // Mostly real masks; now and then 0/0 (any name) or a count below 0.
  entry->MatchStart = static_cast<int>(random() % 3) + 1 - (random() % 12 == 0 ? 3 : 0);
  // Runs from 0 to 2, or from -1 to 1 about one time in twelve; MatchStart runs from 1 to 3, or
  // from -2 to 0.
  entry->MatchEnd = static_cast<int>(random() % 3) + (random() % 12 == 0 ? -1 : 0);
  entry->MatchTextColor = static_cast<int>(random() % 2);
  entry->MatchIsCaseSensitive = static_cast<int>(random() % 2);
  entry->parsedName = colorcode_ParseName(static_cast<DWORD>(entry->GameType), entry->name.c_str());
  return entry;
}

// What the list's answer means: the lowest index whose entry is for the game
// and matches.
int FirstMatchInOrder(const std::vector<CPlayerWatchEntry*>& slots, int gameType, const CColoredName& player) {
  for (size_t i = 0; i < slots.size(); ++i) {
    const CPlayerWatchEntry* e = slots[i];
    if (e && (e->GameType == 0 || e->GameType == gameType) && watch_EntryMatches(*e, player)) return static_cast<int>(i);
  }
  return -1;
}

TEST(WatchIndex, GivesTheFirstMatchingEntryOfTheListInOrder) {
  int matched = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    std::vector<EntryPtr> owned;
    std::vector<CPlayerWatchEntry*> slots;
    const int count = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      // The entry is owned even when its slot is null, so it is still freed. Growth of the vector
      // moves the owners, not the entries, so the slot pointers stay valid.
      owned.push_back(RandomEntry(random));
      // Deleted slots stay in place as null.
      slots.push_back(random() % 10 == 0 ? nullptr : owned.back().get());
    }
    CWatchIndex index;
    index.Build(slots.data(), count);
    for (int n = 0; n < 300; ++n) {
      const int game = n % 2 ? kQuake3 : kOtherGame;
      NamePtr player(colorcode_ParseName(static_cast<DWORD>(game), RandomName(random, 0, 7).c_str()));
      const int expected = FirstMatchInOrder(slots, game, *player);
      ASSERT_EQ(index.Match(game, *player), expected) << "seed " << seed << " player \"" << player->rawText << "\"";
      matched += expected >= 0;
    }
  }
  // The table is worth something only if players match at many places.
  EXPECT_GT(matched, 2000);
  // Of 40 times 300, or 12,000, players more than 2,000 must miss, so that the answer -1 is tested
  // as well.
  EXPECT_LT(matched, 10000);
}

TEST(WatchIndex, AnEarlierPartialEntryWinsOverALaterWholeName) {
  CPlayerWatchEntry part, whole;
  part.name = "ob";
  part.MatchAnywhere = 1;
  whole.name = "Bob";
  for (CPlayerWatchEntry* e : {&part, &whole}) e->parsedName = colorcode_ParseName(kQuake3, e->name.c_str());
  // Both entries match "bob", so position alone must decide, and index 0 is right in either order.
  CPlayerWatchEntry* slots[] = {&whole, &part};
  CPlayerWatchEntry* reversed[] = {&part, &whole};
  NamePtr player(colorcode_ParseName(kQuake3, "bob"));
  CWatchIndex first, second;
  first.Build(slots, 2);
  second.Build(reversed, 2);
  EXPECT_EQ(first.Match(kQuake3, *player), 0);
  EXPECT_EQ(second.Match(kQuake3, *player), 0);
  // These entries live on the stack without EntryDeleter, so their parsed names are freed by hand.
  for (CPlayerWatchEntry* e : {&part, &whole}) colorcode_FreeName(e->parsedName);
}

}  // namespace
