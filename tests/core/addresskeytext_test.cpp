/*
 * Checks that a CAddressKeyText returns exactly the text it was given, whichever way it holds it.
 * The table assigns each key to a fresh object and looks at the text, the comparison, emptiness
 * and the storage used. The other test reuses one object, so leftovers of an earlier key would
 * show.
 */
#include "core/addresskeytext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AddressKeyText, EveryKeyReadsBackAsStored) {
  struct Case {
    std::string key;
    bool inPlace;  // no heap block
  };
  // A long dotted key stays in place only if its numbers print back as the same text: 020 would
  // return as 20, and port 65536 is one above the 16-bit limit.
  const Case cases[] = {
      {"", true},
      {"192.168.100.200:27960", true},
      {"0.0.0.0:0", true},
      {"255.255.255.255:65535", true},
      {"127.0.0.1:27960", true},
      // Not the text a dotted key prints as: kept as text.
      {"256.168.100.200:27960", false},
      {"192.168.100.200:65536", false},
      {"192.168.100.020:27960", false},
      {"192.168.100.200:027960", false},
      {"192.168.100.200:27960x", false},
      {"+192.168.100.20:27960", false},
      {"192.168.100:27960", false},
      {"192.168.100.200:", false},
      {"1.2.3.4", true},
      {"radio.example.org:8000/stream", false},
      {"host:80", true},
      // Texts that start like the packed form.
      {std::string("\x01\x7f\x00\x00\x01\x6d\x38", 7), true},
      {std::string("\x02", 1) + "a", true},
  };
  for (const Case& c : cases) {
    CAddressKeyText stored;
    stored = c.key;
    EXPECT_EQ(stored.str(), c.key);
    EXPECT_TRUE(stored == c.key);
    EXPECT_EQ(stored.empty(), c.key.empty());
    EXPECT_EQ(stored.InPlace(), c.inPlace) << c.key;
  }
}

TEST(AddressKeyText, ReassignedKeyReplacesTheOldOne) {
  CAddressKeyText stored("10.0.0.5:27960");
  stored = "a.long.host.name.example:27960";
  EXPECT_EQ(stored.str(), "a.long.host.name.example:27960");
  EXPECT_FALSE(stored == "10.0.0.5:27960");
  stored = "10.0.0.6:27961";
  EXPECT_EQ(stored.str(), "10.0.0.6:27961");
  stored = "";
  EXPECT_TRUE(stored.empty());
}

}  // namespace
