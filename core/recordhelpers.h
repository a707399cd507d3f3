#pragma once
// Small operations on server records shared by the query engine, the LAN
// code and the window side: telling the server list that a server changed,
// the ping measured from a reply, expiring LAN servers that stopped
// answering, detaching a record, putting a record into a folder and the
// cache of the folders' "Query" flags.  The main frame's two tray-icon
// helpers live here too.
#include <atomic>
#include <cstdint>

#include "core/game.h"  // HICON
#include "platform/types.h"
#include "platform/winmsg.h"

struct CServerRecord;

// Number of folder indexes whose "Query" flag is cached.
constexpr int FOLDER_QUERY_FLAG_COUNT = 1024;
// A cached byte that has not been read yet.
constexpr BYTE FOLDER_QUERY_FLAG_UNKNOWN = 255;

// One byte per folder index 0 to 1023: 0 or 1 once read, 255 while unknown.
// Any thread may read a flag; the bytes are atomic.
extern std::atomic<BYTE> g_folderQueryFlags[FOLDER_QUERY_FLAG_COUNT];
// timeGetTime() of the latest LAN broadcast; the LAN broadcast sets it, the
// LAN reply threads read it.
extern std::atomic<uint32_t> g_lastBroadcastTime;

// "ServerQueryAttempts" of the query limits, which live in the query
// engine's library above this one: the engine installs a reader at start-up
// (the options pages may change the value while the program runs).  While
// none is installed the LAN expiry counts with 1.
using SrvQueryAttemptsFunction = DWORD (*)();
extern std::atomic<SrvQueryAttemptsFunction> g_srvQueryAttempts;

// Queues the record in g_changedServers for the server list; returns the
// record.  Nothing while the record or the set is missing.  Then calls
// g_srvChangedWake, if installed.
CServerRecord* srv_NotifyChanged(CServerRecord* record);
// The server list's drain installs its wake-up here, so that it sleeps while
// nothing changes instead of looking every few milliseconds.  Called on the
// thread that changed the record; it must not block.
using SrvChangedWakeFunction = void (*)();
extern std::atomic<SrvChangedWakeFunction> g_srvChangedWake;

// Records the round trip of a reply for servers reached over IPX (servers
// reached over IP get their ping from ICMP): last ping time, ping and maximum
// ping (0 to 999 ms) and the running average.  Returns the new average, 0
// when nothing was done.  Any thread; the fields are atomics.
int srv_SetPingFromReply(CServerRecord* record, uint32_t receiveTime);

// Whether a folder's servers are queried by Refresh All, Ping All and the
// folder refresh: "Query" of "Folders\<index>" (default 1, stored when
// absent), cached per index.  Indexes above 1023 always give 1.
int folder_GetQueryFlag(DWORD treeItemCode);
// Forgets the cached flag of the folder (after "Query" was changed).
void folder_InvalidateQueryFlag(DWORD treeItemCode);
// Marks every cached flag unknown (start-up).
void folder_ResetQueryFlags();

// Raises the miss count of every answered server of each game's LAN set;
// a server missing more runs than "ServerQueryAttempts" (at least 1) is
// detached (srv_ReleaseReferences), removed from every set and from its
// game's registry.  A LAN set emptied by the run is reported to the tree view
// with WM_SV_FOLDERNOTEMPTY (0, set id).  Runs on the window thread.
void srv_ExpireLanServers();

// Fires "FOUND_LANSERVER" through the events manager, when there is one.
void srv_FireFoundLanServerEvent();

// Detaches a record before its server or folder is deleted and when it is
// freed: closes its server window (posted WM_CLOSE), removes its server watch
// and makes the friends engine forget it.  The record is not freed.  Returns
// the friends engine's result, 0 without one or for a null record.
int srv_ReleaseReferences(CServerRecord* record);

// Puts the record into a folder: the sets the code's kind asks for, the
// record's tree item code and folder slot, and for a user folder (kind 0xE)
// the folder's text and background colours ("Folders\<index>"
// "TextColor_Normal" and "BackgroundColor_Normal", default -1, stored when
// absent).  Records of any other folder get the colours -1.
void srv_SetFolder(CServerRecord* record, DWORD treeItemCode, DWORD folderSlot);

// ---- tray icons -------------------------------------------------------------------

// The main frame's notification-area icons.  The main frame installs itself
// while its window exists; without it the helpers do nothing.  Called on the
// window thread.
class ITrayIconHost {
 public:
  virtual ~ITrayIconHost() = default;
  // tip holds at most 127 characters.
  virtual void AddTrayIcon(UINT iconId, UINT callbackMessage, const char* tip, HICON icon) = 0;
  virtual void RemoveTrayIcon(UINT iconId) = 0;
};
extern std::atomic<ITrayIconHost*> g_pTrayIconHost;

// Adds a tray icon with the callback message WM_SV_TRAYNOTIFY; the tip is
// cut to 127 characters (null: no tip).
void util_AddTrayIcon(UINT iconId, const char* tip, HICON icon);
// Harmless when there is no such icon.
void util_RemoveTrayIcon(UINT iconId);
