/*
 * Checks the reg_ functions by staging values in a registry store kept in a temporary directory
 * and comparing what comes back. The fixture points SV_REGISTRY_DIR at that directory before a
 * test body runs, and restores the environment and the program key name afterwards. Awkward bytes
 * go in through regstore_WriteValue, past the reg_ writers, so a test can store text without its
 * zero or under an unexpected type. Subkeys lie below the program's key in HKEY_CURRENT_USER,
 * while reg_ReadMachineString takes a full path in HKEY_LOCAL_MACHINE.
 */
#include "core/registry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/regstore.h"
#include "tests/support/tempdir.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value is copied before setenv runs, because setenv may invalidate the pointer getenv
    // returned.
    const char* old = std::getenv("SV_REGISTRY_DIR");
    if (old) m_oldDir = old;
    setenv("SV_REGISTRY_DIR", m_temp.Path().c_str(), 1);
    // This is a global that reg_SetAppName changes, so it is set on both sides of a test and no
    // test inherits another's name.
    g_regAppName = "Sorvenix";
  }
  void TearDown() override {
    g_regAppName = "Sorvenix";
    // An engaged but empty string means the variable was set to nothing, which is not the same as
    // unset, so the two cases are restored differently.
    if (m_oldDir)
      setenv("SV_REGISTRY_DIR", m_oldDir->c_str(), 1);
    else
      unsetenv("SV_REGISTRY_DIR");
  }

  // Stores the bytes exactly as given and adds no zero; callers that want terminated text append
  // it themselves. A failed ASSERT_TRUE leaves only this helper, and the calling test runs on.
  static void Put(RegHive hive, const std::string& key, const std::string& name, DWORD type, const std::string& bytes) {
    RegValue v;
    v.type = type;
    v.data.assign(bytes.begin(), bytes.end());
    ASSERT_TRUE(regstore_WriteValue(hive, key, name, v));
  }
  // The program key is spelled out here, so values land under Sorvenix even after reg_SetAppName
  // has chosen another name.
  static void PutMine(const std::string& subkey, const std::string& name, DWORD type, const std::string& bytes) {
    Put(HKEY_CURRENT_USER, "Software\\Sorvenix\\" + subkey, name, type, bytes);
  }

  // reg_ReadString's result as a std::string, "<null>" for a null pointer.
  static std::string ReadString(const char* subkey, const char* name, const char* defaultText) {
    // The result is heap memory that the caller must free, hence the copy into a std::string
    // before free.
    char* text = reg_ReadString(subkey, name, defaultText);
    if (!text) return "<null>";
    std::string copy = text;
    free(text);
    return copy;
  }

  // Built before SetUp and destroyed after TearDown, so it outlives the time the environment
  // variable points at it.
  TempDir m_temp;
  std::optional<std::string> m_oldDir;
};

}  // namespace

TEST_F(RegistryTest, SubkeyWithOrWithoutLeadingBackslashIsOneKey) {
  reg_WriteString("Misc", "LastExecutionPath", "/opt/sorvenix");
  reg_WriteString("\\Misc", "Second", "2");
  EXPECT_TRUE(regstore_KeyExists(HKEY_CURRENT_USER, "Software\\Sorvenix\\Misc"));
  // One entry shows that the second write reused the key and did not make a sibling with a
  // backslash in its name.
  EXPECT_EQ(regstore_EnumSubkeys(HKEY_CURRENT_USER, "Software\\Sorvenix"), std::vector<std::string>{"Misc"});
  struct Case {
    const char *subkey, *name, *expected;
  } cases[] = {
      {"Misc", "LastExecutionPath", "/opt/sorvenix"},
      {"\\Misc", "LastExecutionPath", "/opt/sorvenix"},
      {"misc", "lastexecutionpath", "/opt/sorvenix"},
      {"Misc", "Second", "2"},
      {"\\Misc", "Second", "2"},
  };
  // The row in lower case also shows that key and value names are matched without regard to case.
  for (const Case& c : cases) EXPECT_EQ(ReadString(c.subkey, c.name, nullptr), c.expected) << c.subkey;
}

TEST_F(RegistryTest, StringsOf256BytesOrMoreReadAsMissing) {
  const std::string fits(254, 'a');     // 255 bytes with its zero
  const std::string tooLong(255, 'b');  // 256 bytes with its zero
  reg_WriteString("Misc", "Fits", fits.c_str());
  reg_WriteString("Misc", "TooLong", tooLong.c_str());
  // 255 bytes without a zero are still accepted, so the limit counts stored bytes and not
  // characters: 254 characters plus a zero fit, 255 plus a zero do not.
  PutMine("Misc", "NoZero255", REG_BINARY, std::string(255, 'c'));
  Put(HKEY_LOCAL_MACHINE, "Software\\Messenger", "Fits", REG_SZ, fits + '\0');
  Put(HKEY_LOCAL_MACHINE, "Software\\Messenger", "TooLong", REG_SZ, tooLong + '\0');

  EXPECT_EQ(ReadString("Misc", "Fits", "def"), fits);
  EXPECT_EQ(ReadString("Misc", "TooLong", "def"), "def");
  EXPECT_EQ(ReadString("Misc", "NoZero255", "def"), std::string(255, 'c'));
  std::string out;
  EXPECT_EQ(reg_ReadMachineString("Software\\Messenger", "Fits", "def", &out), 1);
  EXPECT_EQ(out, fits);
  EXPECT_EQ(reg_ReadMachineString("Software\\Messenger", "TooLong", "def", &out), 0);
  EXPECT_EQ(out, "def");
  // the long reader is for install paths of any length
  EXPECT_EQ(reg_ReadLongString("Misc", "TooLong", &out), 1);
  EXPECT_EQ(out, tooLong);
  // This reader takes no default, so a missing value clears the output, which still held the 255
  // characters read before.
  EXPECT_EQ(reg_ReadLongString("Misc", "Missing", &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(reg_ReadLongString("Misc", "Fits", nullptr), 0);
}

TEST_F(RegistryTest, ReadStringEndsAtTheFirstZeroAndCopiesTheDefault) {
  PutMine("Misc", "NoZero", REG_BINARY, "abc");
  // The explicit length of 5 keeps the inner zero; built from the bare literal, the string would
  // end after "ab".
  PutMine("Misc", "Embedded", REG_SZ, std::string("ab\0cd", 5));
  // A value with no bytes still exists, so it reads as empty text and not as the default.
  PutMine("Misc", "Empty", REG_SZ, "");
  struct Case {
    const char *subkey, *name, *defaultText, *expected;
  } cases[] = {
      {"Misc", "NoZero", "def", "abc"},
      {"Misc", "Embedded", "def", "ab"},
      {"Misc", "Empty", "def", ""},
      {"Misc", "Missing", "def", "def"},
      {"Misc", "Missing", nullptr, "<null>"},
      {"NoSuchKey", "NoZero", nullptr, "<null>"},
      {"Misc", nullptr, "def", "def"},
      {nullptr, "NoZero", "def", "def"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadString(c.subkey, c.name, c.defaultText), c.expected) << (c.name ? c.name : "(null)");

  const char* defaultText = "fallback";
  char* copy = reg_ReadString("Misc", "Missing", defaultText);
  ASSERT_NE(copy, nullptr);
  // The caller frees whatever it gets, so the default must come back as a fresh copy; freeing the
  // literal itself would be undefined behaviour.
  EXPECT_NE(copy, defaultText);
  EXPECT_STREQ(copy, defaultText);
  free(copy);
}

TEST_F(RegistryTest, WriteStringStoresTheTextAndItsZero) {
  reg_WriteString("Misc", "Eight", "12345678");
  reg_WriteString("Misc", "Null", nullptr);
  reg_WriteString("Misc", nullptr, "ignored");
  struct Case {
    const char* name;
    // Eight characters are stored as nine bytes, and null text as a single zero byte.
    std::vector<BYTE> bytes;
  } cases[] = {
      {"Eight", {'1', '2', '3', '4', '5', '6', '7', '8', 0}},
      {"Null", {0}},
  };
  for (const Case& c : cases) {
    RegValue v;
    ASSERT_TRUE(regstore_ReadValue(HKEY_CURRENT_USER, "Software\\Sorvenix\\Misc", c.name, &v)) << c.name;
    EXPECT_EQ(v.type, static_cast<DWORD>(REG_SZ)) << c.name;
    EXPECT_EQ(v.data, c.bytes) << c.name;
  }
  // Only "Eight" and "Null" exist, so the write with a null name added no value.
  EXPECT_EQ(regstore_EnumValueNames(HKEY_CURRENT_USER, "Software\\Sorvenix\\Misc").size(), 2u);

  reg_WriteString("Fresh", nullptr, "x");  // a null name creates nothing
  EXPECT_FALSE(regstore_KeyExists(HKEY_CURRENT_USER, "Software\\Sorvenix\\Fresh"));
}

TEST_F(RegistryTest, DeleteValueWithCreateFlagMakesAnEmptyKey) {
  // Nothing named "Anything" exists, so the flag's effect is isolated: 1 creates the key on the
  // way to the delete, 0 leaves the store untouched.
  reg_DeleteValue("Created", "Anything", 1);
  EXPECT_TRUE(regstore_KeyExists(HKEY_CURRENT_USER, "Software\\Sorvenix\\Created"));
  EXPECT_TRUE(regstore_EnumValueNames(HKEY_CURRENT_USER, "Software\\Sorvenix\\Created").empty());

  reg_DeleteValue("NotCreated", "Anything", 0);
  EXPECT_FALSE(regstore_KeyExists(HKEY_CURRENT_USER, "Software\\Sorvenix\\NotCreated"));

  reg_WriteString("Settings\\Network", "ConcurrentQueries", "20");
  reg_WriteString("Settings\\Network", "Other", "1");
  // The delete is given another case and a leading backslash, yet it must hit the same value and
  // spare its neighbour "Other".
  reg_DeleteValue("\\settings\\network", "CONCURRENTQUERIES", 0);
  EXPECT_EQ(ReadString("Settings\\Network", "ConcurrentQueries", nullptr), "<null>");
  EXPECT_EQ(ReadString("Settings\\Network", "Other", nullptr), "1");
}

TEST_F(RegistryTest, ReadIntStringParsesLikeDecimalScan) {
  // Leading blanks and a sign are accepted and parsing stops at the first other character, so
  // "12abc" gives 12 while "abc12" gives the default. A number outside the int range also gives
  // the default and is not clamped.
  struct Case {
    DWORD type;
    std::string bytes;
    int expected;
  } cases[] = {
      {REG_SZ, std::string("42\0", 3), 42},
      {REG_SZ, std::string("  7\0", 4), 7},
      {REG_SZ, std::string("-13\0", 4), -13},
      {REG_SZ, std::string("+5\0", 3), 5},
      {REG_SZ, std::string("12abc\0", 6), 12},
      {REG_SZ, std::string("abc12\0", 6), -99},
      {REG_SZ, std::string("\0", 1), -99},
      {REG_SZ, std::string("-\0", 2), -99},
      {REG_SZ, std::string("2147483647\0", 11), INT_MAX},
      {REG_SZ, std::string("-2147483648\0", 12), INT_MIN},
      {REG_SZ, std::string("99999999999\0", 12), -99},
      {REG_DWORD, std::string("\x05\0\0\0", 4), -99},  // raw bytes of 5 are no digits
      {REG_DWORD, std::string("1\0\0\0", 4), 1},      // raw bytes that happen to be "1"
      {REG_SZ, std::string(255, '1') + '\0', -99},      // too long: missing
  };
  int row = 0;
  for (const Case& c : cases) {
    // Names V0, V1 and so on tell which row failed.
    const std::string name = "V" + std::to_string(row++);
    PutMine("Misc", name, c.type, c.bytes);
    EXPECT_EQ(reg_ReadIntString("Misc", name.c_str(), -99), c.expected) << name;
  }
  EXPECT_EQ(reg_ReadIntString("Misc", "Missing", -99), -99);
  EXPECT_EQ(reg_ReadIntString("NoSuchKey", "V0", -99), -99);
  EXPECT_EQ(reg_ReadIntString(nullptr, "V0", -99), -99);
}

TEST_F(RegistryTest, ReadDwordTakesTheFirstFourBytes) {
  // The stored type is not checked, only the length. Bytes 78 56 34 12 are read low byte first as
  // 0x12345678, eight bytes yield their first four, and fewer than four give the default.
  struct Case {
    DWORD type;
    std::string bytes;
    int expected;
  } cases[] = {
      {REG_DWORD, std::string("\x78\x56\x34\x12", 4), 0x12345678},
      {REG_DWORD, std::string("\xFF\xFF\xFF\xFF", 4), -1},
      {REG_BINARY, std::string("\x01\0\0\0\x02\0\0\0", 8), 1},
      {REG_SZ, std::string("1\0", 2), -7},  // shorter than a DWORD
      {REG_BINARY, std::string(), -7},
  };
  int row = 0;
  for (const Case& c : cases) {
    const std::string name = "D" + std::to_string(row++);
    PutMine("Misc", name, c.type, c.bytes);
    EXPECT_EQ(reg_ReadDword("Misc", name.c_str(), -7), c.expected) << name;
  }
  EXPECT_EQ(reg_ReadDword("Misc", "Missing", -7), -7);
  EXPECT_EQ(reg_ReadDword("Misc", nullptr, -7), -7);
  EXPECT_EQ(reg_ReadDword(nullptr, "D0", -7), -7);
}

TEST_F(RegistryTest, ReadBinaryNeedsRoomForTheWholeValue) {
  PutMine("Misc", "Blob", REG_BINARY, std::string("\x00\x01\x02\xFF\x80", 5));
  BYTE buffer[8] = {};
  EXPECT_EQ(reg_ReadBinary("Misc", "Blob", buffer, 5), 5);
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 5), (std::vector<BYTE>{0x00, 0x01, 0x02, 0xFF, 0x80}));
  // A buffer one byte short yields 0 and not a partial count, so 0 stands for failure.
  EXPECT_EQ(reg_ReadBinary("Misc", "Blob", buffer, 4), 0);
  EXPECT_EQ(reg_ReadBinary("Misc", "Missing", buffer, 8), 0);
  EXPECT_EQ(reg_ReadBinary("Misc", "Blob", nullptr, 8), 0);
  EXPECT_EQ(reg_ReadBinary("Misc", nullptr, buffer, 8), 0);
  EXPECT_EQ(reg_ReadBinary(nullptr, "Blob", buffer, 8), 0);
}

TEST_F(RegistryTest, ReadMachineStringReportsWhetherItRead) {
  Put(HKEY_LOCAL_MACHINE, "Software\\Messenger", "Path", REG_SZ, std::string("/opt/messenger\0", 15));
  struct Case {
    const char *key, *name, *defaultText;
    int result;
    const char* out;
  } cases[] = {
      {"Software\\Messenger", "Path", "def", 1, "/opt/messenger"},
      {"software\\messenger", "PATH", nullptr, 1, "/opt/messenger"},
      {"Software\\Messenger", "Missing", "def", 0, "def"},
      {"Software\\Messenger", "Missing", nullptr, 0, ""},
      {"Software\\Nothing", "Path", "def", 0, "def"},
      {nullptr, "Path", "def", 0, "def"},
      {"Software\\Messenger", nullptr, "def", 0, "def"},
  };
  for (const Case& c : cases) {
    // The stale text proves that a failed read overwrites the output, with the default or, if that
    // is null, with nothing.
    std::string out = "stale";
    EXPECT_EQ(reg_ReadMachineString(c.key, c.name, c.defaultText, &out), c.result) << (c.key ? c.key : "(null)");
    EXPECT_EQ(out, c.out) << (c.key ? c.key : "(null)");
  }
  // The value exists, but with nowhere to put it the call reports 0.
  EXPECT_EQ(reg_ReadMachineString("Software\\Messenger", "Path", "def", nullptr), 0);
}

TEST_F(RegistryTest, CreateKeyFollowsTheProgramKeyName) {
  reg_CreateKey(nullptr);
  EXPECT_TRUE(regstore_KeyExists(HKEY_CURRENT_USER, "Software\\Sorvenix"));
  reg_CreateKey("Settings\\Pings");
  EXPECT_TRUE(regstore_KeyExists(HKEY_CURRENT_USER, "Software\\Sorvenix\\Settings\\Pings"));

  reg_SetAppName(nullptr);
  EXPECT_EQ(g_regAppName, "Sorvenix");
  // The trailing backslash must not double the separator: the key checked below is
  // Software\SvUplink\Probe.
  reg_SetAppName("SvUplink\\");
  reg_CreateKey("Probe");
  EXPECT_TRUE(regstore_KeyExists(HKEY_CURRENT_USER, "Software\\SvUplink\\Probe"));
  reg_WriteString("Probe", "Port", "27960");
  EXPECT_EQ(reg_ReadIntString("Probe", "Port", 0), 27960);
  EXPECT_EQ(regstore_EnumSubkeys(HKEY_CURRENT_USER, "Software"), (std::vector<std::string>{"Sorvenix", "SvUplink"}));
}
