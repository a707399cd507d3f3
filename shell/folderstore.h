#pragma once
// The user folders as the settings store keeps them: "Folders" "Count",
// one group "Folders\<slot>" per folder and its entries under
// "Folders\<slot>\Servers" (slot and entry numbers in lower-case hex).
// Free of the window toolkit: the tree view and the server list call it
// and the rules are tested headlessly.  Any thread (the store locks itself).
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/winmsg.h"

class CSettingsFramework;
struct CServerRecord;

constexpr DWORD FOLDER_KIND_USER = 0xE;
constexpr DWORD FOLDER_CODE_BASE = 0xE0000000;
constexpr DWORD FOLDER_NONE = static_cast<DWORD>(-1);

inline DWORD folder_KindOf(DWORD code) { return code >> 28; }
inline DWORD folder_SlotOf(DWORD code) { return code & 0x0FFFFFFF; }
inline bool folder_IsUserFolder(DWORD code) { return folder_KindOf(code) == FOLDER_KIND_USER; }

std::string folder_Group(DWORD slot);
std::string folder_ServersGroup(DWORD slot);

// ---- folders ------------------------------------------------------------------------

// Stores a folder of the game: the first slot below "Count" whose
// "GameType" is 0 or absent, else a new slot at "Count" (which then grows).
// Returns the slot, FOLDER_NONE for game 0, a null name or no store.
DWORD folder_Create(CSettingsFramework* settings, DWORD game, const char* name);
// Removes every value of "Folders\<slot>" and of its "Servers" group, and
// forgets the cached "Query" flag, so a folder made later in the slot
// starts empty.  Returns the number of values removed.
int folder_Delete(CSettingsFramework* settings, DWORD slot);
// Flips "Query" of the folder (code) and forgets the cached flag; returns
// the new flag.
int folder_ToggleQuery(CSettingsFramework* settings, DWORD code);

struct CFolderName {
  DWORD slot = 0;
  std::string name;
};
// The folders of the game in slot order (names may be empty).
std::vector<CFolderName> folder_ListForGame(CSettingsFramework* settings, DWORD game);

// ---- entries ------------------------------------------------------------------------

// The five values an entry keeps beside its address.
struct CFolderEntry {
  std::string address;   // "host:port"
  std::string hostName;  // as the user gave it; empty: none
  std::string comments;
  int region = 0;
  int queryAsLan = 0;  // kept only for games that keep the flag
};
// What a server record says of its entry.
CFolderEntry folder_EntryOfServer(CServerRecord* server);
// The first entry below "Servers" "Count" whose address is empty, else
// "Count"; *appended 1 in that case.
DWORD folder_ChooseEntrySlot(CSettingsFramework* settings, DWORD slot, int* appended);
// Writes the entry's address and writes or deletes each of its other
// values (a value that is empty or 0 is deleted), so nothing of an earlier
// server of the entry stays; "Count" grows when the entry is at "Count".
void folder_WriteEntry(CSettingsFramework* settings, DWORD slot, DWORD entry, const CFolderEntry& values,
                       DWORD game);
// Empties the entry: its address and all its other values.
void folder_ClearEntry(CSettingsFramework* settings, DWORD slot, DWORD entry);
// Stores the entry in the first free entry of the folder; returns it.
DWORD folder_AddEntry(CSettingsFramework* settings, DWORD slot, const CFolderEntry& values, DWORD game);

// ---- import and export --------------------------------------------------------------

// The file dialogs' filter.
constexpr const char* FOLDER_FILE_FILTER = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
constexpr const char* FOLDER_FILE_NAME = "servers.txt";

// "host:port\n" per server in order: the host name when it has one, else
// its IP text.  0, or -1 (errno set) when the file could not be written;
// then a message box says so (owner window).
int folder_ExportServers(const char* path, const std::vector<CServerRecord*>& servers, HWND owner);
// The lines of the file, read in pieces of at most 255 characters, each
// with one trailing control character removed; empty lines are left out.
// -1 and a message box when it cannot be opened.
int folder_ReadImportFile(const char* path, std::vector<std::string>* lines, HWND owner);

// Hands each line to srv_AddAddressToFolder (line, code) on a worker, so
// the window never waits for a name look-up.  Batches run in order on one
// worker.  add: the adder (null: srv_AddAddressToFolder), for tests.
using FolderAddFunction = int (*)(const char* line, DWORD code);
void folder_QueueAddresses(std::vector<std::string> lines, DWORD code, FolderAddFunction add = nullptr);
// Waits until every queued line was handed over.
void folder_WaitForAddresses();
// At exit: ends the worker after the line in progress; queued lines are
// dropped.
void folder_StopAddressWorker();
