#pragma once
// Passwords the program remembers per server ("Connect" to join, "Admin" for
// remote administration, and the "Prompt" flag), kept in the settings store
// under "Servers\<address key>\Passwords".  Stored passwords (and the games'
// account passwords) are kept in a reversible text form: three decimal
// digits per byte.  This only keeps them from being read at a glance; it is
// not encryption.
#include <string>

struct CServerRecord;

enum { SRV_PASSWORD_CONNECT = 0, SRV_PASSWORD_ADMIN = 1 };

// 1 (ask before connecting) when nothing is stored; 0 for a null record.
int srv_GetPromptForPassword(CServerRecord* record);
void srv_SetPromptForPassword(CServerRecord* record, int flag);
// kind 1 is the "Admin" password, any other kind "Connect".  *password is
// empty when none is stored.
void srv_GetPassword(CServerRecord* record, int kind, std::string* password);
// An empty password deletes the stored one.
void srv_SetPassword(CServerRecord* record, int kind, const char* password);

// Every byte 1 to 255 round-trips; the encoded text is three times as long.
void util_EncodeStoredPassword(const char* text, std::string* encoded);
// Reads whole three-digit groups only: a shorter last group, a group that is
// not three digits or one that decodes to a zero byte ends the text.
void util_DecodeStoredPassword(const char* text, std::string* decoded);
