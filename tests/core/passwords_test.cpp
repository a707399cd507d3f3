// Stored server passwords: the text encoding and the per-server values in the
// settings store.
#include "core/passwords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/records.h"
#include "core/settings.h"
#include "tests/support/tempdir.h"

namespace {

// Records live until exit, as in the program.
class FreeRecordsAtExit : public testing::Environment {
 public:
  // Runs once after the last test of the whole program, so the records that SetUp creates for each
  // test pile up until then instead of being freed per test.
  void TearDown() override { srv_FreeAll(); }
};
// GoogleTest takes ownership of the environment and deletes it, so the pointer is only there to
// make the registration run during static initialisation, before the tests start.
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecordsAtExit);

std::string Encode(const std::string& text) {
  // The filler text makes a call that leaves the output alone show up as a mismatch in the
  // comparisons.
  std::string out = "untouched";
  util_EncodeStoredPassword(text.c_str(), &out);
  return out;
}

std::string Decode(const std::string& text) {
  std::string out = "untouched";
  util_DecodeStoredPassword(text.c_str(), &out);
  return out;
}

TEST(StoredPasswordEncoding, KnownTexts) {
  struct Row {
    std::string plain;
    std::string encoded;
  };
  // Each byte is XORed with a mask that starts at 0x53 and grows by one per position, then written
  // as three decimal digits. For "aa", 0x61 ^ 0x53 = 50 and 0x61 ^ 0x54 = 53, which gives
  // "050053". A byte equal to its mask gives "000".
  const Row rows[] = {
      {"", ""},
      {"a", "050"},
      {"aa", "050053"},  // the same byte gives another group one place on
      {"\x01", "082"},
      {"\xFF", "172"},
      {"\x53", "000"},
      {"Pass word!", "003053038037119047054040063125"},
      {"\xE9t\xE9", "186032188"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Encode(row.plain), row.encoded) << row.plain;
    EXPECT_EQ(Decode(row.encoded), row.plain) << row.encoded;
  }
}

TEST(StoredPasswordEncoding, EveryByteRoundTripsAtEveryPosition) {
  std::string all;
  for (int b = 1; b <= 255; ++b) all.push_back(static_cast<char>(b));
  // Long enough for the position mask to wrap past 255.
  std::string text = all + all;
  std::string encoded = Encode(text);
  // The 510 bytes become 1530 digits. The mask reaches 0xFF at index 172 and starts again from 0
  // at index 173.
  EXPECT_EQ(encoded.size(), 3 * text.size());
  EXPECT_EQ(encoded.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(Decode(encoded), text);
  for (int b = 1; b <= 255; ++b) {
    std::string single(1, static_cast<char>(b));
    EXPECT_EQ(Decode(Encode(single)), single) << b;
  }
}

TEST(StoredPasswordEncoding, MalformedStoredTexts) {
  struct Row {
    const char* what;
    std::string stored;
    std::string decoded;
  };
  // Decoding stops at the first group that is incomplete, holds a non-digit or yields a zero byte,
  // and keeps what came before. The valid "050" after the bad group is therefore not decoded. A
  // group above 255 keeps its low byte: 999 is 0xE7 modulo 256, and 0xE7 ^ 0x53 = 0xB4.
  const Row rows[] = {
      {"short group", "05", ""},
      {"whole groups only", "05005", "a"},
      {"not a digit", "050x50050", "a"},
      {"zero byte ends the text", "050084050", "a"},  // 84 ^ 0x54 = 0
      {"above 255 wraps", "999", "\xB4"},
  };
  for (const Row& row : rows) EXPECT_EQ(Decode(row.stored), row.decoded) << row.what;
}

TEST(StoredPasswordEncoding, NullArgumentsDoNothing) {
  std::string out = "untouched";
  util_EncodeStoredPassword(nullptr, &out);
  util_DecodeStoredPassword(nullptr, &out);
  EXPECT_EQ(out, "untouched");
  util_EncodeStoredPassword("a", nullptr);
  util_DecodeStoredPassword("050", nullptr);
}

// A settings store in a temporary folder with its own registry files.
class ServerPasswords : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("SV_REGISTRY_DIR");
    if (old) m_oldRegistryDir = old;
    // The old value is copied first, because the pointer from getenv may not survive setenv. The
    // variable is set before the store is constructed, so it is in place whenever the store looks
    // it up.
    setenv("SV_REGISTRY_DIR", m_dir.Path().c_str(), 1);
    m_settings = new CSettingsFramework;
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    g_pSettingsFramework = m_settings;
    // The address must match the one in kGroup, since the passwords are filed under it.
    m_record = srv_Create("Alpha", nullptr, "10.0.0.5:27960", nullptr, nullptr, nullptr, 0xE0000001, 1, 21);
    ASSERT_NE(m_record, nullptr);
  }
  void TearDown() override {
    // The global is cleared before the delete so that it never points to a destroyed store.
    g_pSettingsFramework = nullptr;
    delete m_settings;
    if (m_oldRegistryDir.empty()) unsetenv("SV_REGISTRY_DIR");
    else setenv("SV_REGISTRY_DIR", m_oldRegistryDir.c_str(), 1);
  }
  // Reads the store directly, without decoding, so tests can compare the digits as they are kept.
  std::string Stored(const char* id) {
    std::string value = "absent";
    m_settings->GetString(kGroup, id, &value, nullptr, 0);
    return value;
  }

  static constexpr const char* kGroup = "Servers\\10.0.0.5:27960\\Passwords";
  TempDir m_dir;
  std::string m_oldRegistryDir;
  CSettingsFramework* m_settings = nullptr;
  CServerRecord* m_record = nullptr;
};

TEST_F(ServerPasswords, PromptDefaultsToAskingAndIsStored) {
  // This check has to come before the first read, because reading a missing value writes the
  // default 1 into the store.
  EXPECT_EQ(m_settings->Exists(kGroup, "Prompt"), 0);
  EXPECT_EQ(srv_GetPromptForPassword(m_record), 1);
  EXPECT_EQ(m_settings->Exists(kGroup, "Prompt"), 1);
  srv_SetPromptForPassword(m_record, 0);
  EXPECT_EQ(srv_GetPromptForPassword(m_record), 0);
  EXPECT_EQ(srv_GetPromptForPassword(nullptr), 0);
  srv_SetPromptForPassword(nullptr, 1);
}

TEST_F(ServerPasswords, KindsAreStoredEncodedAndApart) {
  srv_SetPassword(m_record, SRV_PASSWORD_ADMIN, "rcon\xE9");
  srv_SetPassword(m_record, SRV_PASSWORD_CONNECT, "aa");
  srv_SetPassword(m_record, 7, "Pass word!");  // any other kind is "Connect"
  EXPECT_EQ(Stored("Admin"), Encode("rcon\xE9"));
  // The kind 7 write replaced the earlier "aa" under the same value name, while Admin kept its
  // own.
  EXPECT_EQ(Stored("Connect"), "003053038037119047054040063125");

  std::string password;
  srv_GetPassword(m_record, SRV_PASSWORD_ADMIN, &password);
  EXPECT_EQ(password, "rcon\xE9");
  srv_GetPassword(m_record, 0, &password);
  EXPECT_EQ(password, "Pass word!");
}

TEST_F(ServerPasswords, EmptyPasswordDeletesTheValue) {
  srv_SetPassword(m_record, SRV_PASSWORD_CONNECT, "secret");
  srv_SetPassword(m_record, SRV_PASSWORD_CONNECT, "");
  // Checked before srv_GetPassword, which would create the value again.
  EXPECT_EQ(m_settings->Exists(kGroup, "Connect"), 0);
  std::string password = "stale";
  srv_GetPassword(m_record, SRV_PASSWORD_CONNECT, &password);
  EXPECT_EQ(password, "");
  EXPECT_EQ(m_settings->Exists(kGroup, "Connect"), 1);  // the empty default is stored
  EXPECT_EQ(Stored("Connect"), "");
}

TEST_F(ServerPasswords, NullArgumentsDoNothing) {
  srv_SetPassword(m_record, SRV_PASSWORD_CONNECT, "secret");
  // A null password leaves the stored one alone, unlike an empty string, which deletes it.
  srv_SetPassword(m_record, SRV_PASSWORD_CONNECT, nullptr);
  srv_SetPassword(nullptr, SRV_PASSWORD_CONNECT, "other");
  std::string password = "untouched";
  srv_GetPassword(nullptr, SRV_PASSWORD_CONNECT, &password);
  EXPECT_EQ(password, "untouched");
  srv_GetPassword(m_record, SRV_PASSWORD_CONNECT, nullptr);
  srv_GetPassword(m_record, SRV_PASSWORD_CONNECT, &password);
  EXPECT_EQ(password, "secret");
}

TEST_F(ServerPasswords, WithoutASettingsStoreNothingIsKept) {
  // Only the global is cleared; m_settings still holds the store, so TearDown can delete it.
  g_pSettingsFramework = nullptr;
  srv_SetPassword(m_record, SRV_PASSWORD_CONNECT, "secret");
  std::string password = "stale";
  srv_GetPassword(m_record, SRV_PASSWORD_CONNECT, &password);
  EXPECT_EQ(password, "");
  EXPECT_EQ(srv_GetPromptForPassword(m_record), 1);
}

}  // namespace
