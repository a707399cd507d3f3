#pragma once
// Named command services between programs of the same user: a service
// (a name such as "Sorvenix") serves one topic ("Command"); a client sends
// it one execute text and learns whether the service acknowledged it.
//
// A service is a Unix-domain stream socket in the per-user private folder
// (platform/rundir.h), named after the service without regard to case, as
// service names have always matched.  One connection is one conversation:
// the client sends one frame (below), the service answers with one byte and
// closes.  The service serves on its own thread and refuses every peer whose
// user id (SO_PEERCRED) is not ours, so another user can neither quit the
// program nor hand it a server to join.
//
// Thread rule: the execute callback runs on the service's thread, never on
// the window thread.  It must not touch windows (it posts to them) and must
// not wait for the window thread; dde_StopServer waits for a callback in
// progress, so the callback's context may be freed once it returns.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

// The acknowledgement an execute callback returns.
constexpr DWORD DDE_FACK = 0x8000;
constexpr DWORD DDE_FNOTPROCESSED = 0;

// How long a client waits for the service to take the connection, and then
// for its answer to an execute (the installer and the second instance rely
// on a quick verdict).
constexpr DWORD kDdeTimeoutMs = 256;

// Longest text a service hands its callback: the bytes before the first NUL,
// cut to this many.
constexpr size_t kDdeMaxExecuteText = 1023;

// Called on the service's thread with the topic and the execute text (never
// empty).  Returns DDE_FACK to acknowledge, DDE_FNOTPROCESSED to refuse.
using PFNDDEEXECUTE = DWORD (*)(void* context, const char* topic, const char* text);

struct DDESERVEROPTIONS {
  // Service and topic names match without regard to case unless set; the
  // messenger plug-in compares them exactly.
  BOOL matchCase = FALSE;
  // Conversations open at once; more are refused.
  int maxConversations = 16;
};

// Starts serving the topic under the service name.  Returns the service's
// instance id, 0 when it cannot be started (no private folder, the name is
// served by another process already, a socket error).  Options may be null.
DWORD dde_StartServer(const char* service, const char* topic, PFNDDEEXECUTE callback, void* context,
                      const DDESERVEROPTIONS* options = nullptr);

// Withdraws the service: new clients fail to connect at once; waits for the
// service's thread.  Unknown ids (and 0) are ignored.
void dde_StopServer(DWORD instance);

// Sends the text (service null = "mIRC", topic null = "COMMAND").  Returns 1
// when the service acknowledged it within the time-out, else 0 (also for a
// null or empty text, which is never sent).  The item is accepted for the
// callers' sake; no service reads it.
BOOL dde_ExecuteCommand(const char* service, const char* text, const char* topic, const char* item,
                        DWORD timeoutMs = kDdeTimeoutMs);

// 1 when a conversation with the service on the topic can be opened, else 0.
BOOL dde_IsServiceRunning(const char* service, const char* topic);

// The socket path of a service; empty when there is no private folder or
// the path does not fit a socket address.
std::string dde_SocketPath(const char* service);

// Wire format of a request (integers big-endian):
//   "SVDD", kind (1 byte: 1 open a conversation only, 2 execute),
//   service length (2) and bytes, topic length (2) and bytes,
//   text length (4) and bytes (no terminating NUL; none for kind 1).
// Answer: one byte, 1 accepted (or acknowledged), 0 refused.
constexpr uint8_t kDdeKindConnect = 1;
constexpr uint8_t kDdeKindExecute = 2;
constexpr size_t kDdeMaxName = 255;
constexpr size_t kDdeMaxFrameText = 65536;

struct DdeRequest {
  uint8_t kind = kDdeKindExecute;
  std::string service;
  std::string topic;
  std::string text;
};

// Empty when a field is longer than the format allows or the kind is unknown.
std::string dde_EncodeRequest(const DdeRequest& request);

// 1: one request decoded, *consumed bytes used; 0: more bytes needed;
// -1: malformed (bad magic or kind, a length beyond its limit).
int dde_DecodeRequest(const uint8_t* data, size_t length, DdeRequest* out, size_t* consumed);
