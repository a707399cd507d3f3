/*
 * Checks a global table that gives each distinct text, ignoring case, a positive index and hands
 * the text back for that index. str_Intern adds a text or takes another hold on it, str_InternFind
 * looks without adding, and str_InternRelease drops one hold. The fixture creates the table before
 * each test and frees it afterwards, so indexes start again at 1 and tests can rely on exact
 * values.
 */
#include "core/intern.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "core/strutil.h"

namespace {

class InternTable : public ::testing::Test {
 protected:
  void SetUp() override { str_InternInit(); }
  void TearDown() override { str_InternFree(); }

  static std::string Text(int index) {
    std::string out = "<unchanged>";
    return str_InternGetText(index, &out) ? out : "<none>";
  }
};

}  // namespace

TEST_F(InternTable, CaseBlindLookupKeepsFirstText) {
  int mapname = str_Intern("Mapname");
  EXPECT_GT(mapname, 0);
  struct Case {
    const char* text;
    int sameAsMapname;
  };
  const Case cases[] = {{"MAPNAME", 1}, {"mapname", 1}, {"Mapname", 1}, {"map name", 0}, {"Mapnam", 0}};
  // Texts that don't match are added as entries of their own, which must not disturb the first
  // one.
  for (const auto& c : cases) EXPECT_EQ(str_Intern(c.text) == mapname, c.sameAsMapname == 1) << c.text;
  EXPECT_EQ(Text(mapname), "Mapname");
  EXPECT_EQ(str_InternFind("MAPNAME"), mapname);
  EXPECT_EQ(str_InternFindUnlocked("mapNAME"), mapname);
}

// Zero means no index, so callers can test the result directly; failed reads also leave the output
// string as it was.
TEST_F(InternTable, NothingFoundIsZero) {
  EXPECT_EQ(str_InternFind("never interned"), 0);
  EXPECT_EQ(str_Intern(nullptr), 0);
  EXPECT_EQ(str_InternFind(nullptr), 0);

  std::string out = "kept";
  EXPECT_EQ(str_InternGetText(0, &out), 0);
  EXPECT_EQ(str_InternGetText(-1, &out), 0);
  EXPECT_EQ(str_InternGetText(999, &out), 0);
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(str_InternGetText(str_Intern("x"), nullptr), 0);
}

// An empty text is a real key, unlike null, but it has no index until it is interned.
TEST_F(InternTable, EmptyTextGetsAnIndexOfItsOwn) {
  EXPECT_EQ(str_InternFind(""), 0);
  int empty = str_Intern("");
  EXPECT_GT(empty, 0);
  EXPECT_EQ(str_Intern(""), empty);
  EXPECT_EQ(str_InternFind(""), empty);
  EXPECT_EQ(Text(empty), "");
}

TEST_F(InternTable, IndexesAreConsecutive) {
  EXPECT_EQ(str_Intern("a"), 1);
  EXPECT_EQ(str_Intern("b"), 2);
  EXPECT_EQ(str_Intern("A"), 1);
  EXPECT_EQ(str_Intern("c"), 3);
  EXPECT_EQ(Text(3), "c");
  EXPECT_EQ(Text(4), "<none>");
}

// Keys are told apart by their first 511 characters; a long key must be
// found again instead of growing the table on every reply.
TEST_F(InternTable, LongKeysAreFoundAgain) {
  // The key has 516 characters, so its tail lies beyond the compared part, yet the stored text
  // keeps it.
  const std::string longKey = std::string(511, 'k') + "-tail";
  int index = str_Intern(longKey.c_str());
  EXPECT_EQ(str_Intern(longKey.c_str()), index);
  EXPECT_EQ(str_InternFind(longKey.c_str()), index);
  std::string upper = longKey;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(str_Intern(upper.c_str()), index);
  EXPECT_EQ(str_Intern((std::string(511, 'k') + "-other").c_str()), index);
  EXPECT_EQ(Text(index), longKey);
  // With 510 characters the key is truly different and takes the next index. The one after that is
  // still free, so the repeated calls above added nothing.
  EXPECT_NE(str_Intern(std::string(510, 'k').c_str()), index);
  EXPECT_EQ(Text(index + 2), "<none>");
}

// Each str_Intern holds the text; the last release takes it out of the
// table, and its index is handed to the next new text.
TEST_F(InternTable, ReleasedTextsLeaveTheTable) {
  const int held = str_Intern("held");
  const int twice = str_Intern("twice");
  EXPECT_EQ(str_Intern("TWICE"), twice);
  EXPECT_EQ(str_InternCount(), 2);
  // Bytes count characters without terminators: 4 for "held" and 5 for "twice". The second hold on
  // "twice" adds none.
  EXPECT_EQ(str_InternBytes(), 9u);

  // Two calls interned this text, so the first release leaves it findable and the second removes
  // it.
  str_InternRelease(twice);
  EXPECT_EQ(str_InternFind("twice"), twice);
  str_InternRelease(twice);
  EXPECT_EQ(str_InternFind("twice"), 0);
  EXPECT_EQ(Text(twice), "<none>");
  EXPECT_EQ(str_InternCount(), 1);
  EXPECT_EQ(str_InternBytes(), 4u);
  str_InternRelease(twice);  // one release too many changes nothing
  str_InternRelease(0);
  str_InternRelease(-3);
  str_InternRelease(9999);
  EXPECT_EQ(Text(held), "held");

  // The freed index now names another text, so an index must not be used after its last hold is
  // released.
  EXPECT_EQ(str_Intern("newcomer"), twice);
  EXPECT_EQ(Text(twice), "newcomer");
  EXPECT_EQ(str_InternCount(), 2);
}

// A second init must not wipe the table, or indexes already handed out would lose their texts.
TEST_F(InternTable, InitTwiceKeepsTheTable) {
  int index = str_Intern("kept");
  str_InternInit();
  EXPECT_EQ(str_InternFind("kept"), index);
}

// Uses no fixture, so the table does not exist while these calls run; they must fail quietly
// instead of creating it.
TEST(InternTableLifetime, WithoutInitNothingIsInterned) {
  EXPECT_EQ(str_Intern("early"), 0);
  EXPECT_EQ(str_InternFind("early"), 0);
  std::string out;
  EXPECT_EQ(str_InternGetText(1, &out), 0);
}

TEST_F(InternTable, ThreadsInterningTheSameKeysShareIndexes) {
  const int kKeys = 200;
  const int kThreads = 8;
  // Sized before the threads start, and each thread writes only its own row, so the results need
  // no lock.
  std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kKeys));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &seen] {
      for (int k = 0; k < kKeys; ++k) {
        // each thread walks the keys from a different place and spelling
        int key = (k + t * 25) % kKeys;
        std::string text = (t % 2 ? "KEY_" : "key_") + std::to_string(key);
        seen[t][key] = str_Intern(text.c_str());
        std::string back;
        str_InternGetText(seen[t][key], &back);
      }
    });
  for (auto& thread : threads) thread.join();

  std::vector<bool> used(kKeys + 1, false);
  for (int k = 0; k < kKeys; ++k) {
    int index = seen[0][k];
    // Both bounds must hold before the index is used as a subscript into used, which has slots 0
    // to 200.
    ASSERT_GE(index, 1);
    ASSERT_LE(index, kKeys);
    EXPECT_FALSE(used[index]) << "index given twice: " << index;
    used[index] = true;
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][k], index) << "key " << k << " thread " << t;
    // Either spelling may have been stored first, depending on which thread won, so the comparison
    // has to ignore case.
    EXPECT_EQ(str_Equal(Text(index).c_str(), ("key_" + std::to_string(k)).c_str(), 0), 1);
  }
  EXPECT_EQ(Text(kKeys + 1), "<none>");
}
