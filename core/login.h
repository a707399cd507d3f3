#pragma once
// Online-account login of the games that need one: which login fields a game
// uses, their captions and help, the command-line fragment that carries them,
// and the accounts the game itself stored in its profile files under the
// user's documents folder.  game_HasAccountLogin lives in core/game.h.
#include <string>
#include <vector>

#include "platform/types.h"

enum LoginField {
  LOGIN_FIELD_EMAIL = 1,
  LOGIN_FIELD_PLAYERNAME = 2,  // the soldier name for 104
  LOGIN_FIELD_ACCOUNT = 3,
  LOGIN_FIELD_PASSWORD = 4,
};

int game_HasLoginField(DWORD gameType, int field);
// "Caption\nKind.  Help text", or empty when the game does not use the field.
void game_GetLoginFieldHelp(std::string* out, DWORD gameType, int field);

// The game's login fragment with its placeholders replaced by the values (a
// null value gives an empty one).  *console gets 1 for 74, whose fragment is
// one quoted console command, 0 for the others; a game without a fragment
// gives an empty text and leaves *console alone.  Returns 1, or 0 with an
// empty *out when a value could break out of its argument (see
// LoginValueIsSafe in login.cpp): the values come from the user and from
// profile files and end up on a command line.
int game_BuildLoginArguments(DWORD gameType, const char* userName, const char* password,
                             const char* email, const char* playerName, std::string* out, int* console);

// Appends the account names stored in the game's profiles (each once) and
// returns how many were added; *defaultAccount gets the default profile's
// account when one is found.  Games other than 89, 104, 111 and 125 add
// nothing.  The settings page tries variant 0, then variant 1.
int game_ListProfileAccounts(DWORD gameType, int variant, std::vector<std::string>* names,
                             std::string* defaultAccount);
// 104 only: appends the soldier names of the profiles whose account equals
// the filter (every profile with a soldier name when it is null) and returns
// how many were added; *defaultName gets the default profile's soldier name.
int game_GetProfileSoldierName(DWORD gameType, int variant, std::vector<std::string>* names,
                               const char* accountFilter, std::string* defaultName);
