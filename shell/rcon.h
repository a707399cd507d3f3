#pragma once
// The remote console: one session per connection to a game server's console.
// It proves the administration password, sends commands in the game's own
// request form, and a receiver thread per session reads the answers (and the
// server's log, for the games that can send it here) into a queue that the
// owner empties.  No windows here: the owner learns of new entries through
// WM_SV_RCONRECEIVED (core/messages.h) posted to its notify window.
//
// Lifecycle: rcon_CreateSession, rcon_Connect (starts the receiver),
// rcon_Authenticate (the owner then sets notifyWindow), optionally
// rcon_EnableLogRedirect, rcon_SendCommand / rcon_PopResponse, and
// rcon_CloseSession, which is the only way to free a session.
//
// The games' facts are in their rows of the game table.
#include <atomic>
#include <deque>
#include <thread>

#include "core/game.h"
#include "platform/sync.h"
#include "platform/winmsg.h"
#include "shell/rconwire.h"

// The longest administration password a session keeps (the pane accepts as
// many characters; a shorter copy would send a correct password wrong).
constexpr int RCON_PASSWORD_MAX = 256;

// One queued answer or log line.  Created by the receiver; the one who takes
// it from the session frees it with rcon_FreeResponse.
struct CRconResponse {
  int id = -1;     // 0 mostly; the request id of a Source answer; of an
                   // authentication result -1 bad password, -2 not permitted
  int kind = -1;   // RCON_KIND_*
  int length = 0;  // of text, without its terminator
  char* text = nullptr;  // the answer without protocol header, zero-terminated
};

struct CRconSession {
  SyncHandle lock = nullptr;  // guards responses and challenge
  int consoleSocket = -1;     // TCP for the Source form, else UDP; -1 closed
  int serverPort = 0;
  int logSocket = -1;         // UDP; the server sends its log here
  int localPort = 0;          // of logSocket; 0 when the game cannot send its log
  char localAddress[32] = {};   // the log address given to the server; empty likewise
  char serverAddress[32] = {};  // dotted IPv4
  char password[RCON_PASSWORD_MAX + 1] = {};
  std::atomic<int> authenticated{0};
  int nextRequestId = 0;  // the owner's thread only
  int gameType = 0;
  std::deque<CRconResponse*> responses;  // oldest first, owned
  std::atomic<int> receiverRunning{0};
  std::atomic<int> stopRequest{0};
  std::atomic<HWND> notifyWindow{0};  // set by the owner after the login
  int logWasOn = 0;                   // the owner's thread only
  char challenge[65] = {};            // the Half-Life console challenge
  // Linux backing: a closed socket does not wake another thread's poll, so
  // the receiver also polls this eventfd, which rcon_CloseSession signals.
  int wakeEvent = -1;
  std::thread receiver;
};

// The local address every console and log socket is bound to; "0.0.0.0"
// until rcon_SetBindAddress.  Set at start-up and read when a session is
// made, both on the window thread.
extern char g_rconBindAddress[64];

// The address text, or "0.0.0.0" for null.
void rcon_SetBindAddress(const char* address);

// 1 when the game has a remote console (the Administration tab, the server
// list's remote-administration command), else 0.
inline int rcon_IsSupported(int gameType) {
  return gameType > 0 && game_GetRconForm(static_cast<DWORD>(gameType)) != GAME_RCON_NONE ? 1 : 0;
}

// 1 when the game's server can send its log to the console's receiver.
inline int rcon_SupportsLogRedirect(int gameType) {
  return gameType > 0 && game_HasFact(static_cast<DWORD>(gameType), GAME_FACT_RCON_LOG_REDIRECT) ? 1 : 0;
}

// A new session, or null when it cannot be made.  Socket and bind failures
// are not reported here: the sends fail later.  The password is kept up to
// RCON_PASSWORD_MAX characters, the address up to 31.
CRconSession* rcon_CreateSession(int gameType, const char* serverAddress, int port, const char* password);
// 1, or 0 when the Source form's TCP connect fails (it gives up after 10 s);
// starts the receiver thread unless it runs.
int rcon_Connect(CRconSession* session);
// Sends one request in the game's form: 0 (the Source form: the request id)
// or -1 when nothing was sent.  header 0 sends the Half-Life raw form.
int rcon_SendCommand(CRconSession* session, const char* text, int header);
// Blocks until the login probe has a result: 0 accepted, -1 bad password,
// -2 time-out (no answer for more than 8 s), -3 no session or the probe could
// not be sent, -4 the server does not permit remote administration.
int rcon_Authenticate(CRconSession* session);
// Asks the server to send its log here: 0, -2 time-out (5 s without an
// answer), -3 nothing could be sent.  Blocks like rcon_Authenticate.
int rcon_EnableLogRedirect(CRconSession* session);
// Undoes the redirection of an authenticated session; waits for no answer.
void rcon_DisableLogRedirect(CRconSession* session);
// The oldest queued response, removed from the queue, or null.
CRconResponse* rcon_PopResponse(CRconSession* session);
void rcon_FreeResponse(CRconResponse* response);
// Undoes the log redirection, stops and joins the receiver, closes the
// sockets and frees the session with every queued response.
void rcon_CloseSession(CRconSession* session);
// One reading pass over one of the session's sockets; 1 when it queued at
// least one response.
int rcon_ParseReceived(int socket, CRconSession* session, int logSocket);
// The receiver thread's body.
void rcon_ReceiverThread(CRconSession* session);
