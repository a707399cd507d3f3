#pragma once
// Operations that find, create, re-query or add a server by its address,
// shared by the query engine and the window side: re-querying a server with
// a ping, finding or creating the record of a typed address, the start-up
// action, and adding an address to a user folder.
//
// Name resolution, the re-query schedulers and the ICMP service belong to the
// query engine, a library above this one; it installs them through the hooks
// below at start-up.  While a hook is missing its service is skipped, and a
// host name cannot be resolved.
#include <atomic>
#include <string>

#include "platform/types.h"
#include "platform/winmsg.h"

struct CServerRecord;

// 1 with the first IPv4 address of the host as dotted text (cut to size,
// terminated); 0 when it cannot be resolved.
using SrvResolveHostFunction = int (*)(const char* host, char* buffer, int size);
extern std::atomic<SrvResolveHostFunction> g_srvResolveHost;

// Adds the server to the re-query scheduler of that number (1 is the
// one-shot query queue); 1 when added.
using SrvAddToSchedulerFunction = int (*)(CServerRecord* server, int scheduler);
extern std::atomic<SrvAddToSchedulerFunction> g_srvAddToScheduler;

// Queues one ICMP ping of the server; with a window the result is posted to
// it as WM_SV_PINGDONE.
using SrvQueuePingFunction = int (*)(CServerRecord* server, HWND window);
extern std::atomic<SrvQueuePingFunction> g_srvQueuePing;

// The re-query scheduler that queries each added server once, soon.
constexpr int SRV_ONESHOT_SCHEDULER = 1;

// The start-up action: a server named on the command line or handed over by
// a second instance.  Replaced on the window thread while the tree's start-up
// thread may still be carrying out the one before, so a replaced action is
// kept until exit (srv_ReplaceStartupAction), never freed under a reader.
struct CStartupAction {
  std::string address;  // host name or dotted address
  int port = 0;
  int gameType = 0;
  int showOnly = 0;  // 1: select the server, do not connect
  // Not owning; set by srv_RunStartupAction on whichever thread runs it.
  std::atomic<CServerRecord*> server{nullptr};
};
extern std::atomic<CStartupAction*> g_pStartupAction;

// Makes the action (may be null) the current one; the one it replaces stays
// allocated until srv_FreeStartupActions.
void srv_ReplaceStartupAction(CStartupAction* action);
// At exit, once no thread runs an action any more: frees the current and
// every replaced action.
void srv_FreeStartupActions();

// Queues the server in the one-shot query queue and for an ICMP ping
// without a notify window, each while its service exists.
void srv_RequeryAndPing(CServerRecord* record);

// The record of "host:port" in the game's registry, else a new one (kind 0x2
// of the game, IP flag 1, join port text the port) that is registered.  The
// server is queued for a query and a ping, then the calling thread sleeps
// 64 ms to give the first answer a chance.  Null when the host is missing,
// the port is not 1 to 65535 or the game has no registry.  The last argument
// is not used.
CServerRecord* srv_OpenByAddress(int gameType, const char* host, int port, int unused = 0);

// Opens the server of g_pStartupAction (when set) into its server field;
// selects it in the server list (WM_SV_SELECTSERVER) and, unless the action
// is show-only, sleeps 256 ms and asks the tree view to connect to it
// (WM_SV_CONNECT).
void srv_RunStartupAction();

// Adds "host" or "host:port" (port 0 or none: the game's default query
// port) to the user folder of the tree item code: stores the entry under
// "Folders\<index>\Servers", moves a known record of the address into the
// folder or creates and registers one, tells the server list and queues the
// server for a query.  Returns 1 when the server was added; 0 when the code
// is no user folder, the folder has no game type, the host is empty, too
// long or cannot be resolved, the port is above 65535, the address is
// already in this folder (a new host name is still taken) or belongs to
// another user folder.
int srv_AddAddressToFolder(const char* text, DWORD treeItemCode);
