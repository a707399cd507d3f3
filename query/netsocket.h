#pragma once
// The socket layer: a pool of UDP sockets for the query workers, a meter of
// received bytes that gates the query rate, sends and receives with bounded
// retries and waits, name resolution, this host's own addresses and the
// choice of the local interface for outgoing connections.
//
// Sockets are file descriptors; -1 is no socket.  Any thread may call the
// layer once net_sp_Initialize has run; net_sp_Shutdown closes it at exit.
// IPX does not exist here: net_sp_IsIpxAvailable gives 0 and no IPX path is
// ever taken.
#include <sys/socket.h>

#include <cstdint>

#include "platform/types.h"

constexpr int SV_INVALID_SOCKET = -1;
constexpr int NET_SP_POOL_LIMIT = 768;
// Where the interface test connects (port 80) unless the user chose another.
constexpr const char* NET_SP_DEFAULT_INTERFACE_TEST_HOST = "www.example.com";

// Creates the layer's locks (each only once) and makes the query packet
// builder send through net_sp_SendDatagram.
void net_sp_Initialize();
// Closes every pooled socket, frees the queues and the meter and closes the
// locks.  A waiting acquire gives up with -1.
void net_sp_Shutdown();

int net_sp_IsIpxAvailable();

// ---- socket pool -------------------------------------------------------------

// The local address pooled sockets bind to; null gives "0.0.0.0".
void net_sp_SetBindAddress(const char* address);
// 1: released sockets go back to the pool; 0: they are closed.
void net_sp_EnableSocketPool(int enable);
// Values above 768 become 768 and values below 1 become 1 (a limit of 0
// would make every waiting acquire wait for ever).
void net_sp_SetSocketPoolMax(int count);
int net_sp_GetSocketPoolMax();
// Sockets the pool holds, in use or not.
int net_sp_GetPooledSocketCount();

// A UDP socket bound to the bind address on an ephemeral port, with any
// stale datagrams drained; -1 when none can be had.  A pooled socket is
// handed out again only when 500 ms have passed since it was last handed
// out.  With wait 1 the call waits for a free socket while the pool is full;
// with wait 0 it gives -1 at once.  A socket that cannot be created or bound
// gives -1 (never a dead socket) and is recorded for net_sp_TakeFailureNotice.
int net_sp_AcquireSocket(int wait);
// -1 is ignored.  A socket of the pool is queued as returned (it becomes free
// at a later acquire); any other socket is closed.
void net_sp_ReleaseSocket(int socket);

// errno of the latest socket creation or bind failure (0 while none happened).
int net_sp_GetLastError();
// 1 once for a run of failures, with the errno in *error (may be null): the
// shell tells the user once instead of every server looking dead.  A later
// failure is reported again only after a socket could be made in between.
int net_sp_TakeFailureNotice(int* error);

// ---- datagrams and waits -----------------------------------------------------

// 1 when every byte went out; 0 for a missing argument, socket -1 or a
// failed or short send.
int net_sp_SendDatagram(int socket, const BYTE* data, int length, const struct sockaddr* address,
                        int addressLength);
// Waits for readability (1000 ms per wait, up to 61 waits), then receives one
// datagram; returns its length, 0 on failure.  Nothing is counted by the
// receive meter: only the caller knows whether the sender is the one it
// asked, and only such datagrams may slow the queries down
// (net_sp_CountReceived).  address and addressLength may be null.
int net_sp_ReceiveFrom(int socket, void* buffer, int size, struct sockaddr* address, int* addressLength);
// 1 when the socket is readable within the time, else 0.
int net_sp_WaitReadable(int socket, int milliseconds);

// ---- receive meter -----------------------------------------------------------

void net_sp_CountReceived(int bytes);
// Bytes received in the last 1000 ms (records exactly 1000 ms old count).
int net_sp_GetReceiveRate();
int net_sp_GetReceiveRateLocked();
// 0 when the rate is below the budget (bytes per second), else the
// milliseconds until enough of the window's bytes have aged out for it to
// be (at least 1).  New bytes only move that time later.
int net_sp_GetReceiveBudgetDelay(int budget);
// The rate of the latest computation.
int net_sp_GetLastReceiveRate();

// ---- stream sends and receives -----------------------------------------------

// Sends, trying up to attempts times (at least once) with a pause of waitMs
// (1 when 0 or less) after each failure; bytes sent or -1.  -1 for missing
// data or a length below 1.
int net_sp_Send(int socket, const void* data, int length, int attempts, int waitMs);
int net_sp_SendTo(int socket, const char* address, int port, const void* data, int length, int attempts,
                  int waitMs);
// Receives until wanted bytes are in, giving up after tries waits of 1 s in
// a row without data, on a wait error or when the peer closes.  *waitResult
// (may be null) gets the last wait's result (-1 error, 0 time-out, 1 data).
// Returns the bytes received.
int net_sp_RecvExact(int socket, void* buffer, int wanted, int tries, int* waitResult);

// ---- names and addresses ---------------------------------------------------------

// 1 with the first IPv4 address of the name as dotted text (cut to size,
// always terminated); 0 when it cannot be resolved.  The name is cut at 256
// bytes.
int net_sp_ResolveHost(const char* host, char* buffer, int size);
// 1 when the text starts with digits and points holding exactly 3 or 5
// points, followed by some other character (an address with ":port"); a text
// of digits and points alone gives 0.  At most 1024 characters are read.
int net_sp_IsDottedAddress(const char* text);

// This host's IPv4 addresses, loopback left out, in interface order.
int net_sp_GetLocalAddressCount();
// In network byte order; 0 when out of range.
uint32_t net_sp_GetLocalAddress(int index);
// Dotted text of the address (empty when out of range), cut to size and
// always terminated; 1 when a buffer was given.
int net_sp_GetLocalAddressText(int index, char* buffer, int size);

// A TCP socket connected to host:port from the best local interface, or -1.
// With several own addresses it starts at the last one beginning with
// prefix (without a prefix: the last one not beginning "192.168.") and tries
// each from there; the one that connects becomes the interface and host
// address.  fallback (dotted) is used when the host cannot be resolved.
int net_sp_ConnectFromBestInterface(const char* host, int port, const char* prefix, const char* fallback);

// The host the interface test connects to on port 80; null restores the
// default, an empty text turns the test off (it then fails without sending).
void net_sp_SetInterfaceTestHost(const char* host);
// Determines the interface and host addresses once.  With two or more own
// addresses this connects to the interface test host: call it only when the
// user asks for the local address.  A failed test is tried again next time.
void net_sp_DetectLocalAddress();
// Determine the addresses (see above), then copy the text when *size is at
// least its length + 1 and return the length; else 0.  *size becomes the
// length + 1.  -1 for a missing argument.
int net_sp_GetInterfaceAddress(char* buffer, int* size);
int net_sp_GetHostAddress(char* buffer, int* size);
