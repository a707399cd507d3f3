/*
 * Stores, reads and deletes the passwords and the prompt flag of a server in the settings store.
 * Each srv_ function first has PasswordGroup build the group name from the server's address key,
 * and does without the store when that returns null. Password text passes through the encoder on
 * the way in and the decoder on the way out, and both must use the same PositionMask.
 */
#include "core/passwords.h"

#include <cstdio>

#include "core/records.h"
#include "core/settings.h"

namespace {

// Every encoder and decoder of the program mixes the position with this
// offset; changing it makes every stored password unreadable.
constexpr unsigned kPasswordOffset = 0x53;

// Position 0 gives 0x53; the sum wraps at 256, so position 173 gives 0.
unsigned char PositionMask(size_t position) {
  return static_cast<unsigned char>((position + kPasswordOffset) & 0xFF);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* KindName(int kind) { return kind == SRV_PASSWORD_ADMIN ? "Admin" : "Connect"; }

// Null when there is no record, no settings store or no address key.
CSettingsFramework* PasswordGroup(CServerRecord* record, std::string* group) {
  CSettingsFramework* settings = g_pSettingsFramework;
  std::string key;
  if (!record || !settings || !srv_GetAddressKey(record, &key)) return nullptr;
  *group = "Servers\\" + key + "\\Passwords";
  return settings;
}

}  // namespace

void util_EncodeStoredPassword(const char* text, std::string* encoded) {
  if (!text || !encoded) return;
  encoded->clear();
  for (size_t i = 0; text[i]; ++i) {
    // The byte as unsigned: a signed char would turn bytes above 127 negative.
    unsigned value = static_cast<unsigned char>(text[i]) ^ PositionMask(i);
    char group[4];
    // The value is at most 255, so three digits and the terminator fill the buffer exactly. "A" at
    // position 0 is 65 xor 83 = 18, written as "018".
    std::snprintf(group, sizeof group, "%03u", value);
    encoded->append(group, 3);
  }
}

void util_DecodeStoredPassword(const char* text, std::string* decoded) {
  if (!text || !decoded) return;
  decoded->clear();
  // The digit tests run left to right and stop at the terminator, so a short last group is not
  // read past its end.
  for (const char* p = text; IsDigit(p[0]) && IsDigit(p[1]) && IsDigit(p[2]); p += 3) {
    unsigned n = static_cast<unsigned>((p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0'));
    // Each group decoded so far added one byte, so the decoded size is the position the encoder
    // used: "018" gives 18 xor 83 = 65, "A".
    unsigned char byte = static_cast<unsigned char>((n ^ PositionMask(decoded->size())) & 0xFF);
    if (byte == 0) break;
    decoded->push_back(static_cast<char>(byte));
  }
}

int srv_GetPromptForPassword(CServerRecord* record) {
  if (!record) return 0;
  std::string group;
  CSettingsFramework* settings = PasswordGroup(record, &group);
  // PasswordGroup returns null for a null record too, which is why that case is answered before
  // it; here the default is to ask.
  if (!settings) return 1;
  return settings->GetBool(group.c_str(), "Prompt", TRUE, 1);
}

void srv_SetPromptForPassword(CServerRecord* record, int flag) {
  std::string group;
  CSettingsFramework* settings = PasswordGroup(record, &group);
  if (settings) settings->SetBool(group.c_str(), "Prompt", flag);
}

void srv_GetPassword(CServerRecord* record, int kind, std::string* password) {
  if (!record || !password) return;
  // Cleared before the lookup, so the caller sees no old password when there is no group.
  password->clear();
  std::string group;
  CSettingsFramework* settings = PasswordGroup(record, &group);
  if (!settings) return;
  std::string encoded;
  settings->GetString(group.c_str(), KindName(kind), &encoded, "", 1);
  util_DecodeStoredPassword(encoded.c_str(), password);
}

void srv_SetPassword(CServerRecord* record, int kind, const char* password) {
  if (!password) return;
  std::string group;
  CSettingsFramework* settings = PasswordGroup(record, &group);
  if (!settings) return;
  if (!*password) {
    settings->Delete(group.c_str(), KindName(kind));
    return;
  }
  std::string encoded;
  util_EncodeStoredPassword(password, &encoded);
  settings->SetString(group.c_str(), KindName(kind), encoded.c_str());
}
