/*
 * Builds the login part of a game's command line and finds account names in the profiles that
 * games keep under the documents folder. For the command line, a per-game template is expanded in
 * one pass, and each value is checked against the place where it lands before it is inserted. For
 * the profiles, two layouts are searched: numbered folders whose files hold prefixed lines, and
 * account folders whose own names are the accounts. The listing functions append to the caller's
 * vector, so several calls can fill one list. No state is kept between calls.
 */
#include "core/login.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/game.h"
#include "platform/paths.h"

namespace {

// ---- command-line fragments -------------------------------------------------

const char* LoginFragment(DWORD gameType) {
  // The double quotes in these texts also steer the checks: ExpandFragment counts them to know
  // whether a placeholder stands inside quotes, which decides how strictly its value is tested. In
  // the text for 95 the e-mail is the one placeholder outside quotes.
  switch (gameType) {
    case 74:
      return "\"ubilogin [$authentication_username] [$authentication_password]\"";
    case 89:
      return "+menu 2 +playerName \"[$authentication_username]\" +playerPassword \"[$authentication_password]\"";
    case 95:
      return "-name \"[$authentication_username]\" -ppass \"[$authentication_password]\" "
             "-email [$authentication_email]";
    case 104:
      return "+eaAccountName \"[$authentication_username]\" +eaAccountPassword \"[$authentication_password]\" "
             "+soldierName \"[$authentication_playername]\"";
    case 111:
      return "+seta com_usefastvidrestart 1 +seta com_allowconsole 1 +set net_accountName "
             "\"[$authentication_username]\" +set net_accountPassword \"[$authentication_password]\"";
    case 114:
      return "-login=\"[$authentication_username]\" -password=\"[$authentication_password]\"";
    case 116:
    case 117:
      return "+login \"[$authentication_username]\" \"[$authentication_password]\"";
    case 125:
      return "+seta com_allowconsole 1 +set net_accountName \"[$authentication_username]\" "
             "+set net_accountPassword \"[$authentication_password]\"";
    default:
      return "";
  }
}

// A value must stay one argument (or one console command for 74) however the
// game splits its command line:
//  - no double quote, ';', byte below 0x20 (line ends, tabs) or 0x7F: they
//    close the quoted argument or start another console command;
//  - no trailing backslash: under the Windows argument rules it escapes the
//    closing quote;
//  - no leading '+': the engines read an argument that starts with '+' as a
//    console command of its own;
//  - outside quotes (the e-mail of 95) also no blank and no leading '-'.
bool LoginValueIsSafe(const std::string& value, bool quoted) {
  // The bytes are compared as unsigned char: as signed ones, the bytes of non-ASCII letters would
  // be negative, fall below 0x20 and be refused.
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7F || c == '"' || c == ';') return false;
    if (!quoted && c == ' ') return false;
  }
  if (value.empty()) return true;
  if (value.back() == '\\' || value.front() == '+') return false;
  if (!quoted && value.front() == '-') return false;
  return true;
}

struct Placeholder {
  const char* text;
  const char* value;
};

// One pass over the fragment, so placeholder text inside a value is never
// expanded again.
bool ExpandFragment(const char* fragment, const Placeholder* placeholders, int count, std::string* result) {
  // Follows the template's own quotes only; a value can't change it, because LoginValueIsSafe
  // refuses a double quote. For 95 it is true at the user name and the password and false again at
  // the e-mail.
  bool quoted = false;
  for (const char* p = fragment; *p;) {
    const Placeholder* match = nullptr;
    for (int i = 0; i < count && !match; ++i)
      if (std::strncmp(p, placeholders[i].text, std::strlen(placeholders[i].text)) == 0) match = &placeholders[i];
    if (!match) {
      if (*p == '"') quoted = !quoted;
      result->push_back(*p++);
      continue;
    }
    const std::string value = match->value ? match->value : "";
    // A refusal leaves *result partly filled; game_BuildLoginArguments passes a local string and
    // drops it.
    if (!LoginValueIsSafe(value, quoted)) return false;
    result->append(value);
    p += std::strlen(match->text);
  }
  return true;
}

// ---- profile files -------------------------------------------------------------

// The documents folder as the platform gives it, or empty.
std::string DocumentsFolder() {
  std::string folder = path_DocumentsFolder();
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

std::string ProfilePath(const std::string& documents, const char* gameFolder, const char* file) {
  return path_ToNative(path_Join(documents, std::string(gameFolder) + "\\Profiles\\" + file));
}

// Profile 7 is looked for in 0007\Profile.con. The longest int takes 11 characters, so with the 12
// of the file part and the terminator the name needs at most 24 of the 32 bytes.
std::string ProfileNumberPath(const std::string& documents, const char* gameFolder, int number) {
  char name[32];
  std::snprintf(name, sizeof(name), "%04d\\Profile.con", number);
  return ProfilePath(documents, gameFolder, name);
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A game's profile is read only when it is a regular file: a FIFO in its
// place must not block the reader.
FILE* OpenForReading(const std::string& path) {
  const int fd = path_OpenRegularFile(path);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  // fdopen takes over the descriptor only when it succeeds; after a failure it is still open and
  // has to be closed here.
  if (!file) close(fd);
  return file;
}

// The text after a prefix (matched without regard to case) with the line end
// and the surrounding double quotes removed; false when the line does not
// begin with the prefix.
bool PrefixValue(const char* line, const char* prefix, std::string* value) {
  // With the prefix "LocalProfile.setName " the line LocalProfile.setName "Bob" gives Bob. The
  // line end is removed first, since the closing quote is the last character only once it is gone.
  // *value is written on a match alone.
  const size_t n = std::strlen(prefix);
  if (strncasecmp(line, prefix, n) != 0) return false;
  std::string v = line + n;
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  size_t start = 0;
  while (start < v.size() && v[start] == '"') ++start;
  size_t end = v.size();
  while (end > start && v[end - 1] == '"') --end;
  *value = v.substr(start, end - start);
  return true;
}

// Values of the first lines beginning with each prefix; stops once all are
// known.  Lines are read in pieces of at most 1,023 bytes.
void ReadProfileValues(const std::string& path, const char* const* prefixes, std::string* values, int count) {
  FilePtr file(OpenForReading(path));
  if (!file) return;
  // A flag is kept for each prefix because a found value may be empty: the first matching line
  // counts even then, and a later one doesn't replace it.
  std::vector<bool> known(count, false);
  int missing = count;
  char line[1024];
  while (missing > 0 && std::fgets(line, sizeof(line), file.get())) {
    for (int i = 0; i < count; ++i) {
      if (known[i] || !PrefixValue(line, prefixes[i], &values[i])) continue;
      known[i] = true;
      --missing;
    }
  }
}

// A Global.con with GlobalSettings.SetDefaultUser "0003" gives 3, as %u reads decimal digits past
// leading zeros. Without the file or a number the answer is 0, which matches no profile because
// the loops over profiles start at 1.
unsigned DefaultProfileNumber(const std::string& documents, const char* gameFolder) {
  const char* prefix[] = {"GlobalSettings.SetDefaultUser "};
  std::string value;
  ReadProfileValues(ProfilePath(documents, gameFolder, "Global.con"), prefix, &value, 1);
  unsigned number = 0;
  if (std::sscanf(value.c_str(), "%u", &number) != 1) number = 0;
  return number;
}

constexpr int kMaxProfileNumber = 127;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

int ListBattlefieldAccounts(const char* gameFolder, const char* accountPrefix, std::vector<std::string>* names,
                            std::string* defaultAccount) {
  const std::string documents = DocumentsFolder();
  if (documents.empty()) return 0;
  const unsigned defaultNumber = DefaultProfileNumber(documents, gameFolder);
  int added = 0;
  // Each number is tried, since a gap, such as 0001 and 0003 without 0002, doesn't end the list.
  for (int number = 1; number <= kMaxProfileNumber; ++number) {
    std::string account;
    ReadProfileValues(ProfileNumberPath(documents, gameFolder, number), &accountPrefix, &account, 1);
    if (account.empty()) continue;
    if (!Contains(*names, account)) {
      names->push_back(account);
      ++added;
    }
    // Runs for a duplicate too: the default profile's account is reported even when an earlier
    // profile or call already listed that name.
    if (defaultAccount && static_cast<unsigned>(number) == defaultNumber) *defaultAccount = account;
  }
  return added;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CanOpen(const std::string& path) {
  FilePtr file(OpenForReading(path));
  return file != nullptr;
}

// Subfolder names, ordered without regard to case as the games' own file
// system lists them, so that "the last one found" is the same on every run.
std::vector<std::string> SubfolderNames(const std::string& folder) {
  std::vector<std::string> result;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return result;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (IsDirectory(folder + "/" + entry->d_name)) result.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(result.begin(), result.end(), [](const std::string& a, const std::string& b) {
    // Names equal but for case are ordered by their bytes: "Bob" comes before "bob", so of these
    // two ListSdnetAccounts meets "bob" last. Without the second test std::sort could leave them
    // in either order.
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  return result;
}

// Every account folder of the game's "sdnet" folder that holds a readable
// base\profile.cfg; the last new one is the default.
int ListSdnetAccounts(const char* sdnetFolder, std::vector<std::string>* names, std::string* defaultAccount) {
  const std::string documents = DocumentsFolder();
  if (documents.empty()) return 0;
  const std::string sdnet = path_ToNative(path_Join(documents, sdnetFolder));
  int added = 0;
  for (const std::string& name : SubfolderNames(sdnet)) {
    if (!CanOpen(path_ToNative(path_Join(sdnet + "/" + name, "base\\profile.cfg")))) continue;
    // A name already in the list is passed over before the default is set, so when nothing new
    // turns up *defaultAccount keeps what the caller had in it.
    if (Contains(*names, name)) continue;
    names->push_back(name);
    ++added;
    if (defaultAccount) *defaultAccount = name;
  }
  return added;
}

const char* Battlefield2142Folder(int variant) {
  return variant == 1 ? "Battlefield 2142 Demo" : "Battlefield 2142";
}

}  // namespace

int game_HasLoginField(DWORD gameType, int field) {
  switch (field) {
    case LOGIN_FIELD_EMAIL:
      return gameType == 95 ? 1 : 0;
    case LOGIN_FIELD_PLAYERNAME:
      return (gameType == 104 || gameType == 109 || gameType == 118) ? 1 : 0;
    case LOGIN_FIELD_ACCOUNT:
    case LOGIN_FIELD_PASSWORD:
      return game_HasAccountLogin(gameType) ? 1 : 0;
    default:
      return 0;
  }
}

void game_GetLoginFieldHelp(std::string* out, DWORD gameType, int field) {
  if (!out) return;
  out->clear();
  // An unknown field, or one the game doesn't use, ends here with an empty text, so the switch
  // below needs no default.
  if (!game_HasLoginField(gameType, field)) return;
  switch (field) {
    case LOGIN_FIELD_EMAIL:
      *out = "Email Address\nString.  The email address registered to the specified account.";
      break;
    case LOGIN_FIELD_PLAYERNAME:
      *out = gameType == 104 ? "Soldier\nString.  The soldier (player name) to use to play this game."
                             : "Player Name\nString.  The player name to use to play this game.";
      break;
    case LOGIN_FIELD_ACCOUNT:
      if (gameType == 74)
        *out = "User Name\nSelection.  The user name of your online account with the game's publisher, "
               "required to login to this game.";
      else if (gameType == 116 || gameType == 117)
        *out = "Nickname\nString.  The nickname required to login to this game.";
      else
        *out = "Account Name\nSelection.  The account required to login to this game.";
      break;
    case LOGIN_FIELD_PASSWORD:
      if (gameType == 74)
        *out = "Password\nString.  The password of your online account with the game's publisher, "
               "required to login to this game.";
      else
        *out = "Password\nString.  The account password required to login to this game.";
      break;
  }
}

int game_BuildLoginArguments(DWORD gameType, const char* userName, const char* password, const char* email,
                             const char* playerName, std::string* out, int* console) {
  const char* fragment = LoginFragment(gameType);
  // The order is free, but the count passed to ExpandFragment must equal the number of entries. No
  // text here is the beginning of another, so at most one can match at a position.
  const Placeholder placeholders[] = {
      {"[$authentication_username]", userName},
      {"[$authentication_password]", password},
      {"[$authentication_email]", email},
      {"[$authentication_playername]", playerName},
  };
  std::string result;
  // With an empty template the expansion loop never runs: the values go unchecked, the text is
  // empty and the result is still 1.
  if (!ExpandFragment(fragment, placeholders, 4, &result)) {
    if (out) out->clear();
    return 0;
  }
  if (out) *out = result;
  if (*fragment && console) *console = gameType == 74 ? 1 : 0;
  return 1;
}

int game_ListProfileAccounts(DWORD gameType, int variant, std::vector<std::string>* names,
                             std::string* defaultAccount) {
  if (!names) return 0;
  switch (gameType) {
    case 89:
      // The blank that ends each prefix is part of the match. Without it the value would begin
      // with that blank, and PrefixValue would leave the opening quote in place.
      return ListBattlefieldAccounts("Battlefield 2", "LocalProfile.setGamespyNick ", names, defaultAccount);
    case 104:
      return ListBattlefieldAccounts(Battlefield2142Folder(variant), "LocalProfile.setEAOnlineMasterAccount ",
                                     names, defaultAccount);
    case 111:
      return ListSdnetAccounts(variant == 0 ? "id Software\\Enemy Territory - QUAKE Wars Demo\\sdnet"
                                            : "id Software\\Enemy Territory - QUAKE Wars\\sdnet",
                               names, defaultAccount);
    case 125:
      return ListSdnetAccounts("id Software\\WolfMP\\sdnet", names, defaultAccount);
    default:
      return 0;
  }
}

int game_GetProfileSoldierName(DWORD gameType, int variant, std::vector<std::string>* names,
                               const char* accountFilter, std::string* defaultName) {
  if (!names || gameType != 104) return 0;
  const std::string documents = DocumentsFolder();
  if (documents.empty()) return 0;
  const char* gameFolder = Battlefield2142Folder(variant);
  const unsigned defaultNumber = DefaultProfileNumber(documents, gameFolder);
  // values[0] and values[1] below follow the order of this array, so the two must change together.
  const char* prefixes[] = {"LocalProfile.setEAOnlineMasterAccount ", "LocalProfile.setName "};
  int added = 0;
  for (int number = 1; number <= kMaxProfileNumber; ++number) {
    std::string values[2];
    ReadProfileValues(ProfileNumberPath(documents, gameFolder, number), prefixes, values, 2);
    const std::string& account = values[0];
    const std::string& soldier = values[1];
    // Names aren't compared with those already listed, unlike in the account lists: two profiles
    // with the same soldier name add it twice.
    if (soldier.empty()) continue;
    // The comparison is exact, case included. An empty filter isn't the same as null: it keeps
    // just the profiles whose account is missing or empty.
    if (accountFilter && account != accountFilter) continue;
    names->push_back(soldier);
    ++added;
    // Reached after the filter, so a default profile that belongs to another account leaves
    // *defaultName untouched.
    if (defaultName && static_cast<unsigned>(number) == defaultNumber) *defaultName = soldier;
  }
  return added;
}
