/*
 * Runs remote console sessions with game servers: it sends commands, receives the answers on a
 * background thread and can have the server send its log to this host. A session is created,
 * connected, then authenticated; log redirection comes after that, and closing stops the thread
 * before anything is released. The receiver thread parses what arrives on the console and log
 * sockets and appends it to one response queue. Login and log setup take their answers from that
 * same queue on the calling thread, so both need the receiver running. The session's lock guards
 * the queue and the challenge, while the stop, login and window values are atomics.
 */
#include "shell/rcon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "platform/clock.h"
#include "query/netsocket.h"

char g_rconBindAddress[64] = "0.0.0.0";

namespace {

constexpr int kSendAttempts = 3;
constexpr int kSendPauseMs = 10;
// Both silence limits run from the last response taken, not from the start of the wait, so a
// server that keeps sending keeps the wait alive.
constexpr uint32_t kLoginSilenceMs = 8000;
constexpr uint32_t kLogRedirectSilenceMs = 5000;
// Linux would wait about two minutes for an unanswered connect.
constexpr int kConnectTimeoutMs = 10000;
constexpr int kPollMs = 128;
constexpr int kPassPauseMs = 16;
// Timed-out polls a pass waits through while it holds an unfinished packet.
constexpr int kTailPolls = 16;

int FormOf(const CRconSession* session) { return game_GetRconForm(static_cast<DWORD>(session->gameType)); }

// Text longer than the target is cut and still terminated, and null becomes an empty string. The
// size must be that of the whole array.
void CopyText(char* to, size_t size, const char* from) { snprintf(to, size, "%s", from ? from : ""); }

// Accepts dotted IPv4 text only. A host name makes it return false, as no name lookup is done
// here.
bool MakeAddress(const char* dotted, int port, sockaddr_in* address) {
  *address = sockaddr_in{};
  address->sin_family = AF_INET;
  address->sin_port = htons(static_cast<uint16_t>(port));
  return dotted != nullptr && inet_pton(AF_INET, dotted, &address->sin_addr) == 1;
}

// A socket bound to the bind address with any port, or -1: a socket that
// cannot be bound there is not used at all, so its sends fail.
int BoundSocket(int type) {
  // The close-on-exec flag keeps the socket from being inherited by programs this process starts.
  const int handle = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (handle < 0) return -1;
  sockaddr_in local;
  // Port 0 lets the system pick a free port, which BoundPort reads back for the log address.
  if (!MakeAddress(g_rconBindAddress, 0, &local) ||
      bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    close(handle);
    return -1;
  }
  return handle;
}

int BoundPort(int handle) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (handle < 0 || getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

bool BindsOneAddress() { return g_rconBindAddress[0] != 0 && strcmp(g_rconBindAddress, "0.0.0.0") != 0; }

// The address of this host's interface that reaches the server: the server
// sends its log there.  The host name's address would be 127.0.1.1 on
// Debian, which no other host can reach.
void FindLogAddress(CRconSession* session) {
  // With a single bind address the log socket can receive only there, so that address is what the
  // server must be told.
  if (BindsOneAddress()) {
    CopyText(session->localAddress, sizeof session->localAddress, g_rconBindAddress);
    return;
  }
  sockaddr_in server;
  if (!MakeAddress(session->serverAddress, session->serverPort, &server)) return;
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  // Connecting a datagram socket sends nothing. It only makes the system choose the route and with
  // it the local address, which getsockname then reads. If a step fails, localAddress stays as it
  // was.
  if (connect(probe, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0)
    inet_ntop(AF_INET, &local.sin_addr, session->localAddress, sizeof session->localAddress);
  close(probe);
}

bool ConnectBounded(int handle, const char* address, int port) {
  sockaddr_in server;
  if (!MakeAddress(address, port, &server)) return false;
  // The socket is made non-blocking for the connect alone, so that the wait can be limited by poll
  // instead of by the system.
  const int flags = fcntl(handle, F_GETFL);
  if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  bool connected = connect(handle, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd wait{handle, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    // poll reports the socket writable after a failed connect too, so SO_ERROR has to be read to
    // tell success from refusal.
    connected = poll(&wait, 1, kConnectTimeoutMs) == 1 &&
                getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  // The flags are put back before the result is looked at, so the socket is restored after a
  // failed connect as well.
  return fcntl(handle, F_SETFL, flags) == 0 && connected;
}

// ---- the reading pass ----------------------------------------------------------

enum WaitResult { WAIT_ERROR = -1, WAIT_TIMEOUT = 0, WAIT_DATA = 1, WAIT_STOP = 2 };

// Waits for data on the socket or the session's wake-up (the stop).
WaitResult WaitReadable(const CRconSession* session, int handle, int milliseconds) {
  // The wake-up is always entry 0. A negative handle leaves it as the only entry, which turns the
  // call into a pause that a stop can cut short. poll ignores negative descriptors, so without an
  // eventfd a stop is noticed through stopRequest when the wait ends.
  pollfd waits[2] = {{session->wakeEvent, POLLIN, 0}, {handle, POLLIN, 0}};
  const int count = handle < 0 ? 1 : 2;
  const int ready = poll(waits, count, milliseconds);
  // A signal that interrupts the poll counts as a timeout, so the receiver carries on instead of
  // ending its pass with an error.
  if (ready < 0) return errno == EINTR ? WAIT_TIMEOUT : WAIT_ERROR;
  // The stop is tested before the data, so a server that sends without pause cannot hold up the
  // close. The eventfd is not read here, so it stays readable and later waits return at once too.
  if (session->stopRequest.load() || (waits[0].revents & POLLIN)) return WAIT_STOP;
  if (ready == 0) return WAIT_TIMEOUT;
  // A hang-up or socket error counts as data, so the read that follows meets it and reports the
  // end.
  return (waits[1].revents & (POLLIN | POLLHUP | POLLERR)) ? WAIT_DATA : WAIT_ERROR;
}

// A datagram is taken only from the server: the console's from its address
// and port, the log's from its address.  Anyone else could inject answers,
// log lines or a login result.
bool FromServer(const CRconSession* session, const sockaddr_in& sender, int logSocket) {
  sockaddr_in server;
  if (!MakeAddress(session->serverAddress, session->serverPort, &server)) return false;
  if (sender.sin_family != AF_INET || sender.sin_addr.s_addr != server.sin_addr.s_addr) return false;
  return logSocket || sender.sin_port == server.sin_port;
}

// Bytes received into buffer, 0 for a datagram dropped unread, -1 on an
// error or a closed stream.
int Receive(const CRconSession* session, int handle, int logSocket, uint8_t* buffer, int room) {
  // The Source console is a connected stream, so its bytes can come only from the server and need
  // no sender check. A result of 0 means that the server closed the stream, which becomes -1 here,
  // unlike the 0 of a dropped datagram.
  if (!logSocket && FormOf(session) == GAME_RCON_SOURCE) {
    const ssize_t got = recv(handle, buffer, static_cast<size_t>(room), MSG_DONTWAIT);
    return got > 0 ? static_cast<int>(got) : -1;
  }
  sockaddr_in sender{};
  socklen_t length = sizeof sender;
  const ssize_t got =
      recvfrom(handle, buffer, static_cast<size_t>(room), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &length);
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  return FromServer(session, sender, logSocket) ? static_cast<int>(got) : 0;
}

CRconResponse* MakeResponse(const RconMessage& message) {
  auto* response = new CRconResponse;
  response->id = message.id;
  response->kind = message.kind;
  response->length = static_cast<int>(message.text.size());
  // One byte more than the length, for the terminating zero that is copied along. length leaves
  // that byte out. Whoever takes the response from the queue must release it with
  // rcon_FreeResponse.
  response->text = new char[message.text.size() + 1];
  memcpy(response->text, message.text.c_str(), message.text.size() + 1);
  return response;
}

void Queue(CRconSession* session, const std::vector<RconMessage>& messages) {
  // The whole batch goes in under one lock, so its messages stay together and in the order they
  // were parsed.
  SyncGuard hold(session->lock);
  for (const RconMessage& message : messages) session->responses.push_back(MakeResponse(message));
}

// Returns a copy made under the lock, because the login thread may store a new challenge while the
// receiver reads it.
std::string Challenge(CRconSession* session) {
  SyncGuard hold(session->lock);
  return session->challenge;
}

// ---- login and log redirection ---------------------------------------------------

std::string EchoCommand() { return std::string("echo \"") + RCON_PROBE_MARKER + "\""; }

int SendProbe(CRconSession* session) {
  // For Half-Life this only asks for a challenge; the password is tested by the echo that
  // TakeLoginResponse sends once the challenge is there. Source sends the password as its login
  // request. The other forms run a harmless command and judge the login by its answer.
  switch (FormOf(session)) {
    case GAME_RCON_HALFLIFE: return rcon_SendCommand(session, "challenge rcon\n", 0);
    case GAME_RCON_SOURCE: return rcon_SendCommand(session, session->password, 1);
    default: break;
  }
  if (game_HasFact(static_cast<DWORD>(session->gameType), GAME_FACT_RCON_CVARLIST_PROBE))
    return rcon_SendCommand(session, (std::string("cvarlist ") + RCON_PROBE_MARKER).c_str(), 1);
  return rcon_SendCommand(session, EchoCommand().c_str(), 1);
}

void StoreChallenge(CRconSession* session, const char* text) {
  while (*text == ' ') ++text;
  SyncGuard hold(session->lock);
  CopyText(session->challenge, sizeof session->challenge, text);
}

// Positive on purpose: login results are 0 or negative, so the two cannot be confused.
constexpr int kKeepWaiting = 1;

// What one response means to the login probe: a result, or kKeepWaiting.
int TakeLoginResponse(CRconSession* session, const CRconResponse* response) {
  // An auth message settles the login: id -2 gives -4, id -1 gives -1, and other ids mean success.
  // The authenticated flag also goes into later requests and lets the receiver start notifying the
  // window.
  if (response->kind == RCON_KIND_AUTH) {
    if (response->id == -2) return -4;
    if (response->id == -1) return -1;
    session->authenticated.store(1);
    return 0;
  }
  if (response->kind == RCON_KIND_CHALLENGE && FormOf(session) == GAME_RCON_HALFLIFE) {
    // The challenge has to be stored before the echo is sent, because rcon_SendCommand puts the
    // stored one into the request. The login then goes on waiting for the echo's answer.
    StoreChallenge(session, response->text);
    return rcon_SendCommand(session, EchoCommand().c_str(), 1) < 0 ? -3 : kKeepWaiting;
  }
  // With the cvarlist probe, ordinary output proves the login: its closing count line comes only
  // from a command that was run.
  if (response->kind == RCON_KIND_OUTPUT &&
      game_HasFact(static_cast<DWORD>(session->gameType), GAME_FACT_RCON_CVARLIST_PROBE) &&
      strstr(response->text, " total cvars") != nullptr) {
    session->authenticated.store(1);
    return 0;
  }
  return kKeepWaiting;
}

// Lowers both texts and searches. The unsigned char parameter matters, since tolower is undefined
// for the negative values that bytes above 127 can have as plain char.
bool ContainsNoCase(const char* text, const char* part) {
  std::string a(text), b(part);
  for (std::string* s : {&a, &b})
    std::transform(s->begin(), s->end(), s->begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return a.find(b) != std::string::npos;
}

// "logaddress_add" and "logaddress_del" take "address:port"; Half-Life
// servers take the two as separate words.
std::string LogAddressCommand(const CRconSession* session, const char* verb) {
  // With local port 5000 this gives "logaddress_add <address> 5000" for Half-Life and
  // "logaddress_add <address>:5000" for the others. Enabling and disabling both build the text
  // here, so the entry removed matches the one added.
  const char separator = FormOf(session) == GAME_RCON_HALFLIFE ? ' ' : ':';
  return std::string(verb) + " " + session->localAddress + separator + std::to_string(session->localPort);
}

enum AnswerResult { ANSWER_TIMEOUT = -2, ANSWER_TAKEN = 0 };

// Takes responses until the console answer of request id comes (its text
// goes to *text) or the server stays silent too long.
AnswerResult AwaitAnswer(CRconSession* session, int id, std::string* text) {
  uint32_t last = timeGetTime();
  for (;;) {
    CRconResponse* response = rcon_PopResponse(session);
    if (response == nullptr) {
      // The unsigned difference stays right when the millisecond clock wraps round to 0.
      if (timeGetTime() - last > kLogRedirectSilenceMs) return ANSWER_TIMEOUT;
      Sleep(1);
      continue;
    }
    last = timeGetTime();
    // Other responses that arrive meanwhile, log lines among them, restart the silence limit and
    // are freed without being passed on.
    const bool answer = response->kind == RCON_KIND_OUTPUT && response->id == id;
    if (answer) *text = response->text;
    rcon_FreeResponse(response);
    if (answer) return ANSWER_TAKEN;
  }
}

void NoteLogState(CRconSession* session, const std::string& answer) {
  // The negative form must be tested first: "not currently logging" contains "currently log" as
  // well and would otherwise count as on. An answer with neither text leaves logWasOn unchanged.
  if (ContainsNoCase(answer.c_str(), "not currently"))
    session->logWasOn = 0;
  else if (ContainsNoCase(answer.c_str(), "currently log"))
    session->logWasOn = 1;
}

}  // namespace

// Affects only sockets created afterwards; open sessions keep the address they were bound to. Null
// restores the default of all interfaces.
void rcon_SetBindAddress(const char* address) {
  CopyText(g_rconBindAddress, sizeof g_rconBindAddress, address ? address : "0.0.0.0");
}

// Null comes back only when the memory or the lock cannot be had. A socket that could not be bound
// still gives a session, and its sends then return -1.
CRconSession* rcon_CreateSession(int gameType, const char* serverAddress, int port, const char* password) {
  auto* session = new (std::nothrow) CRconSession;
  if (session == nullptr) return nullptr;
  session->lock = sync_CreateMutex();
  if (session->lock == nullptr) {
    delete session;
    return nullptr;
  }
  session->gameType = gameType;
  session->serverPort = port;
  CopyText(session->serverAddress, sizeof session->serverAddress, serverAddress);
  CopyText(session->password, sizeof session->password, password);
  session->wakeEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  session->consoleSocket = BoundSocket(FormOf(session) == GAME_RCON_SOURCE ? SOCK_STREAM : SOCK_DGRAM);
  session->logSocket = BoundSocket(SOCK_DGRAM);
  // The port can be read only now that the log socket is bound. Both values go into the log
  // address commands.
  if (rcon_SupportsLogRedirect(gameType)) {
    session->localPort = BoundPort(session->logSocket);
    FindLogAddress(session);
  }
  return session;
}

int rcon_Connect(CRconSession* session) {
  if (session == nullptr) return 0;
  // Only the Source form has a connection to make. It must be complete before the receiver starts,
  // because the thread reads the socket at once. For datagram forms, a return of 1 says nothing
  // about whether the server answers.
  if (FormOf(session) == GAME_RCON_SOURCE &&
      (session->consoleSocket < 0 || !ConnectBounded(session->consoleSocket, session->serverAddress, session->serverPort)))
    return 0;
  // A joinable thread means that the receiver was already started, so a second call does not start
  // another. The running flag is set before the thread exists, so it cannot overwrite the 0 the
  // thread stores when it ends.
  if (!session->receiver.joinable()) {
    session->receiverRunning.store(1);
    session->receiver = std::thread(rcon_ReceiverThread, session);
  }
  return 1;
}

// Returns a request number for Source, 0 for the datagram forms and -1 on failure, so callers must
// test for a negative value and not for 0. AwaitAnswer compares the result with the id of the
// responses.
int rcon_SendCommand(CRconSession* session, const char* text, int header) {
  if (session == nullptr || text == nullptr || session->consoleSocket < 0) return -1;
  const std::string challenge = Challenge(session);
  RconRequest request;
  request.gameType = session->gameType;
  request.password = session->password;
  request.challenge = challenge.c_str();
  request.command = text;
  request.header = header;
  request.requestId = session->nextRequestId;
  request.authenticated = session->authenticated.load();
  uint8_t bytes[RCON_REQUEST_SIZE];
  const int length = rconwire_BuildRequest(request, bytes);
  if (length < 0) return -1;
  if (FormOf(session) == GAME_RCON_SOURCE) {
    if (net_sp_Send(session->consoleSocket, bytes, length, kSendAttempts, kSendPauseMs) != length) return -1;
    // The number moves on only after the whole request was sent, so a failed send uses none up.
    return session->nextRequestId++;
  }
  const int sent = net_sp_SendTo(session->consoleSocket, session->serverAddress, session->serverPort, bytes, length,
                                 kSendAttempts, kSendPauseMs);
  return sent == length ? 0 : -1;
}

// Results: 0 logged in, -1 or -4 as the auth response says, -2 after 8 seconds of silence, -3 when
// nothing could be sent. Without rcon_Connect no thread fills the queue, and the wait ends in -2.
int rcon_Authenticate(CRconSession* session) {
  if (session == nullptr || SendProbe(session) < 0) return -3;
  uint32_t last = timeGetTime();
  for (;;) {
    CRconResponse* response = rcon_PopResponse(session);
    if (response == nullptr) {
      if (timeGetTime() - last > kLoginSilenceMs) return -2;
      Sleep(1);
      continue;
    }
    last = timeGetTime();
    const int result = TakeLoginResponse(session, response);
    rcon_FreeResponse(response);
    if (result != kKeepWaiting) return result;
  }
}

int rcon_EnableLogRedirect(CRconSession* session) {
  if (session == nullptr) return -3;
  int result = -3;
  // The first step asks for the log state, the second adds this host as a target and the third
  // turns logging on. If the server answers that it is currently logging, logWasOn becomes 1, the
  // address is added, the third step is left out and the result is 0.
  const std::string steps[] = {"log", LogAddressCommand(session, "logaddress_add"), "log on"};
  for (int step = 0; step < 3; ++step) {
    if (step == 2 && session->logWasOn) break;
    const int id = rcon_SendCommand(session, steps[step].c_str(), 1);
    if (id < 0) {
      // result is still -3 until a step was answered, so a failed send before that ends the
      // attempt. After an answer, a failed send only skips its own step, while silence returns -2
      // at any step.
      if (result == -3) break;
      continue;
    }
    std::string answer;
    if (AwaitAnswer(session, id, &answer) == ANSWER_TIMEOUT) return -2;
    result = 0;
    if (step == 0) NoteLogState(session, answer);
  }
  return result;
}

void rcon_DisableLogRedirect(CRconSession* session) {
  // Nothing is sent without a login. Logging is turned off only if it was not on before, so a
  // server that was already logging goes on doing so. The answers are not waited for.
  if (session == nullptr || !session->authenticated.load()) return;
  if (!session->logWasOn) rcon_SendCommand(session, "log off", 1);
  rcon_SendCommand(session, LogAddressCommand(session, "logaddress_del").c_str(), 1);
}

// Never waits: null means that the queue is empty now. A response that is returned belongs to the
// caller.
CRconResponse* rcon_PopResponse(CRconSession* session) {
  if (session == nullptr) return nullptr;
  SyncGuard hold(session->lock);
  if (session->responses.empty()) return nullptr;
  CRconResponse* response = session->responses.front();
  session->responses.pop_front();
  return response;
}

void rcon_FreeResponse(CRconResponse* response) {
  if (response == nullptr) return;
  delete[] response->text;
  delete response;
}

void rcon_CloseSession(CRconSession* session) {
  if (session == nullptr) return;
  // Has to come first, as the commands go out through the console socket that is closed below.
  if (rcon_SupportsLogRedirect(session->gameType)) rcon_DisableLogRedirect(session);
  // A closed socket does not end another thread's poll on Linux: the
  // receiver is woken through the eventfd and joined before the close.
  session->stopRequest.store(1);
  // If no eventfd could be made, the receiver sees stopRequest when its current poll ends, after
  // at most kPollMs.
  if (session->wakeEvent >= 0) {
    const uint64_t one = 1;
    (void)!write(session->wakeEvent, &one, sizeof one);
  }
  // After the join no other thread here uses the sockets, the queue or the lock, so they can be
  // released.
  if (session->receiver.joinable()) session->receiver.join();
  for (int* handle : {&session->consoleSocket, &session->logSocket, &session->wakeEvent}) {
    if (*handle >= 0) close(*handle);
    *handle = -1;
  }
  while (CRconResponse* response = rcon_PopResponse(session)) rcon_FreeResponse(response);
  // Emptying the queue above still takes this lock, so it is closed only now, just before the
  // session goes.
  sync_CloseHandle(session->lock);
  delete session;
}

// Reads one socket until it falls quiet and queues what it could parse. Bytes of an unfinished
// packet are kept at the front of the buffer and the next read is appended to them. With 10 bytes
// held and 50 received, 60 are parsed; if 15 are left over, bytes 45 to 59 move to the front and
// the next read starts at 15.
int rcon_ParseReceived(int socket, CRconSession* session, int logSocket) {
  if (session == nullptr || socket < 0) return 0;
  uint8_t buffer[RCON_RECEIVE_SIZE];
  int tail = 0;
  int idlePolls = 0;
  bool readUsedUp = false;
  int queued = 0;
  for (;;) {
    const WaitResult ready = WaitReadable(session, socket, kPollMs);
    if (ready == WAIT_ERROR || ready == WAIT_STOP) break;
    if (ready == WAIT_TIMEOUT) {
      // With nothing held, the first quiet poll ends the pass. With an unfinished packet it ends
      // on the 17th quiet poll in a row, a little over 2 seconds, or on the second if an earlier
      // read of this pass was used up completely. Bytes still held then are given up, since the
      // buffer lives only for the pass.
      if (tail == 0 || ++idlePolls > (readUsedUp ? 1 : kTailPolls)) break;
      continue;
    }
    idlePolls = 0;
    const int got = Receive(session, socket, logSocket, buffer + tail, RCON_RECEIVE_SIZE - tail);
    if (got < 0) break;
    if (got == 0) continue;
    const int length = tail + got;
    // Taken anew for each read, because the login may store a challenge while the pass is running.
    const std::string challenge = Challenge(session);
    const RconParseContext context{session->gameType, logSocket, challenge.c_str()};
    std::vector<RconMessage> messages;
    tail = rconwire_Parse(context, buffer, length, &messages);
    // Keeps tail below the buffer size, so the next read has room for at least one byte. With no
    // room, a stream read would return 0 and look like a closed connection.
    if (tail >= RCON_RECEIVE_SIZE) tail = 0;  // a full buffer that holds no packet
    // memmove rather than memcpy, since the leftover can overlap the place it moves to.
    memmove(buffer, buffer + length - tail, static_cast<size_t>(tail));
    if (tail == 0) readUsedUp = true;
    if (!messages.empty()) {
      Queue(session, messages);
      queued = 1;
    }
  }
  return queued;
}

void rcon_ReceiverThread(CRconSession* session) {
  while (!session->stopRequest.load()) {
    // One thread serves both sockets in turn, the log after the console has gone quiet. A socket
    // that was not created is negative and its pass returns 0 at once.
    int queued = rcon_ParseReceived(session->consoleSocket, session, 0);
    if (session->stopRequest.load()) break;
    queued |= rcon_ParseReceived(session->logSocket, session, 1);
    const HWND window = session->notifyWindow.load();
    // Nothing is posted before the login, as rcon_Authenticate is then taking the responses
    // itself. One message stands for everything queued in this round, so it may announce several
    // responses.
    if (queued && window != 0 && session->authenticated.load()) PostMessage(window, WM_SV_RCONRECEIVED, 0, 0);
    // Without this pause the loop would spin when both passes return at once, for example after
    // the server closed the stream and with no log socket. A stop cuts it short.
    WaitReadable(session, -1, kPassPauseMs);
  }
  session->receiverRunning.store(0);
}
