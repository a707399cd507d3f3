#pragma once
// The single-instance command service and the start-up URLs.
//
// The first instance serves the command service "Sorvenix", topic
// "Command" (platform/dde.h).  A second instance hands its command line to
// it and ends; the installer sends "quit" before it replaces files.  The
// running instance understands "quit" (without regard to case), which asks
// the main frame to close, and a start-up URL naming a game server, which
// becomes g_pStartupAction for the tree view to open, select and (unless the
// URL says "show") connect to.  Any other text is acknowledged and ignored.
//
// Windows of another process cannot be posted to here, so the running
// instance also serves "Sorvenix Window", topic "Activate": an execute on it
// stands for WM_SV_ACTIVATEINSTANCE posted to the window titled "Sorvenix".
//
// Threads: the service calls back on its own thread.  That thread only
// copies the text and posts it to the command window (cmd_SetCommandWindow),
// so the start-up action is replaced, and every window is reached, on the
// window thread alone.
#include <string>

#include "core/addresshelpers.h"
#include "platform/types.h"
#include "platform/winmsg.h"

constexpr const char* APP_PRODUCT_NAME = "Sorvenix";
constexpr const char* APP_INSTANCE_MUTEX_NAME = "Sorvenix Instance Mutex";
constexpr const char* CMD_SERVICE_NAME = "Sorvenix";
constexpr const char* CMD_TOPIC_NAME = "Command";
constexpr const char* CMD_WINDOW_SERVICE_NAME = "Sorvenix Window";
constexpr const char* CMD_WINDOW_TOPIC_NAME = "Activate";
// The text a second instance sends to the window service.
constexpr const char* CMD_ACTIVATE_TEXT = "activate";

// Service thread to the command window: lParam is a std::string* with the
// execute text, owned by the receiver (cmd_OnCommandWindowMessage).
constexpr UINT WM_SV_DDECOMMAND = WM_USER + 3989;

// At most this many "name=value" pairs of a URL's query are read.
constexpr int CMD_MAX_QUERY_PAIRS = 64;

// ---- URLs ---------------------------------------------------------------------------

struct CUrlScheme {
  const char* prefix;
  int gameType;  // 0: the game comes from "game="
};
constexpr int CMD_SCHEME_COUNT = 6;
// In the order they are tested.
extern const CUrlScheme g_urlSchemes[CMD_SCHEME_COUNT];

// The position in g_urlSchemes of the scheme the text begins with, -1 when
// none.  The text is compared as it is (callers lower-case it first).
int cmd_FindScheme(const char* text);

// 1 for a host name (letters, digits, '-' and '.' in labels of 1 to 63
// characters, at most 95 characters, not all digits and dots) or a dotted
// IPv4 address of four numbers 0 to 255.
int cmd_IsValidHost(const std::string& host);

// Reads what follows the scheme ("host:port/?game=key&action=show") into the
// action.  An address or port that is not valid (cmd_IsValidHost, port 1 to
// 65535) leaves the address empty and the port 0, so no server is opened.
void cmd_ParseUrlRest(const std::string& rest, CStartupAction* action);

// The start-up action of a text, or null when the text names no scheme (or
// memory runs out).  The text is lower-cased; leading and then trailing
// double quotes are removed, and with trimBlanks (the command service) the
// white space inside them too.  The caller owns the result.
CStartupAction* cmd_MakeStartupAction(const char* text, int trimBlanks);

// ---- the running instance --------------------------------------------------------------

// Where the service thread posts what arrives (0: nowhere, the text is still
// acknowledged).  The window side sets it before the service starts.
void cmd_SetCommandWindow(HWND window);
HWND cmd_GetCommandWindow();

// Starts both services; the command service's instance id (0 when it could
// not be started).
DWORD cmd_StartService();
// Withdraws both services and waits for a callback in progress; the command
// service's id 0 is ignored.
void cmd_StopService(DWORD instance);

// The service callbacks (service thread).  An execute on the command topic
// is acknowledged (DDE_FACK) whether or not it means anything.
DWORD cmd_ServiceExecute(void* context, const char* topic, const char* text);
DWORD cmd_WindowServiceExecute(void* context, const char* topic, const char* text);

// The command window's handling of WM_SV_DDECOMMAND and
// WM_SV_ACTIVATEINSTANCE (window thread).  Takes over the text of
// WM_SV_DDECOMMAND.  1 when the message was one of them.
int cmd_OnCommandWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);

// The command callback (window thread): "quit" posts WM_SV_QUIT to the main
// frame; a URL replaces g_pStartupAction and posts WM_SV_RUNSTARTUPACTION
// to the tree view.
void app_OnDdeCommand(const char* text);

// ---- the second instance ------------------------------------------------------------

// Hands the command line to the running instance; when it is empty or the
// service did not acknowledge it, asks the running window to come to the
// front.  1 when either was acknowledged.
int cmd_HandOver(const char* commandLine);
