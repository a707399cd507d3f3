// Replays the seeds of the filter-rule fuzz targets through the same checks
// (tests/fuzz/filter_fuzz_checks.h), so that the ordinary test run holds
// them too and a seed that stops holding is seen without a fuzzing run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fuzz/filter_fuzz_checks.h"

namespace {

using Check = std::string (*)(const uint8_t*, size_t);

int ReplaySeeds(const char* target, Check check) {
  const std::filesystem::path folder = std::filesystem::path(SV_FUZZ_CORPUS_DIR) / target;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << entry.path();
    ++count;
  }
  return count;
}

TEST(FilterFuzzSeedsTest, Reader) { EXPECT_GT(ReplaySeeds("filter_reader", filterfuzz::CheckReader), 0); }
TEST(FilterFuzzSeedsTest, RoundTrip) { EXPECT_GT(ReplaySeeds("filter_roundtrip", filterfuzz::CheckRoundTrip), 0); }
TEST(FilterFuzzSeedsTest, Evaluation) { EXPECT_GT(ReplaySeeds("filter_eval", filterfuzz::CheckEvaluation), 0); }

// The checks fail where they should: a rule and a line that do not hold.
TEST(FilterFuzzSeedsTest, ChecksSeeFaults) {
  CFilterNode a, b;
  a.type = b.type = FILTER_NODE_INTEGER;
  b.intValue = 1;
  EXPECT_FALSE(filterfuzz::NodesEqual(&a, &b));
  b.intValue = 0;
  EXPECT_TRUE(filterfuzz::NodesEqual(&a, &b));
  a.type = 99;
  EXPECT_NE(filterfuzz::CheckTree(&a), "");
}

}  // namespace
