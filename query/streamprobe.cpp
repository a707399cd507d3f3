/*
 * Asks an internet-radio server for its stream, reads the response head and stores what it says in
 * the server record. srv_QueryMusicStream splits the record's address key, calls http_ProbeStream
 * and, when the head gave a redirect target, has FollowRedirect probe once more. A probe connects,
 * sends one request and collects the head into a CStreamInfo that the caller then owns. Only a bit
 * rate other than 0 counts as an answer; without one the record is marked as not answering.
 */
#include "query/streamprobe.h"

#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>

#include "core/recordhelpers.h"
#include "core/records.h"
#include "query/httpdownload.h"
#include "query/querylimits.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kMinTimeoutMs = 1000;
constexpr DWORD kMaxTimeoutMs = 60000;
constexpr size_t kRequestMax = 1023;
constexpr DWORD kExtraTimeoutMs = 4096;

// The connection time-out is given to the connect in whole seconds.
int ConnectSeconds(DWORD timeoutMs) {
  // Whole seconds are cut, not rounded: 4,999 ms gives 4, 500 ms gives 0 and is raised to 1,
  // 90,000 ms gives 90 and is lowered to 60.
  return static_cast<int>(std::clamp<DWORD>(timeoutMs / 1000, 1, 60));
}

// Never negative, because poll takes a negative time-out as a wait without end; a passed deadline
// gives 0, which still picks up bytes already there.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Target needs max + 1 bytes: longer text is cut at max and the terminator follows it.
void CopyText(char* target, size_t max, const char* text, size_t length) {
  length = std::min(length, max);
  memcpy(target, text, length);
  target[length] = '\0';
}

// Position of needle in the first length bytes, without regard to ASCII case;
// -1 when absent.  The head may hold NUL bytes of the stream itself.
long FindNoCase(const char* data, size_t length, const char* needle) {
  size_t needleLength = strlen(needle);
  for (size_t i = 0; i + needleLength <= length; i++) {
    if (strncasecmp(data + i, needle, needleLength) == 0) return static_cast<long>(i);
  }
  return -1;
}

size_t LineLength(const char* data, size_t length) {
  size_t end = 0;
  while (end < length && data[end] != '\r' && data[end] != '\n' && data[end] != '\0') end++;
  return end;
}

// The value after key, cut at the line's end, leading blanks removed.
bool ReadValue(const char* data, size_t length, const char* key, char* target, size_t max) {
  long at = FindNoCase(data, length, key);
  if (at < 0) return false;
  size_t begin = static_cast<size_t>(at) + strlen(key);
  while (begin < length && (data[begin] == ' ' || data[begin] == '\t')) begin++;
  CopyText(target, max, data + begin, LineLength(data + begin, length - begin));
  return true;
}

// The socket is non-blocking so that poll can bound the connect, and it stays so for the later
// reads. The caller closes the returned descriptor.
int ConnectWithin(const addrinfo* address, int seconds) {
  int fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol);
  if (fd < 0) return -1;
  if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd wait{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof(error);
    // A refused connection also ends the wait, so SO_ERROR decides whether the connect succeeded.
    if (poll(&wait, 1, seconds * 1000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
        error == 0) {
      return fd;
    }
  }
  close(fd);
  return -1;
}

// Tries the resolved addresses in order until one connects. Each gets the full time: with 4
// seconds, two silent addresses take 8.
int Connect(const char* host, int port, int seconds) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host, service.c_str(), &hints, &addresses) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = addresses; a != nullptr && fd < 0; a = a->ai_next) fd = ConnectWithin(a, seconds);
  freeaddrinfo(addresses);
  return fd;
}

void SendRequest(int fd, const char* host, const char* path) {
  char request[kRequestMax + 1];
  int length = snprintf(request, sizeof(request),
                        "GET %s HTTP/1.0\r\nHost: %s\r\nAccept: */*\r\nUser-Agent: WinampMPEG/5.1\r\n"
                        "Icy-Metadata:1\r\nConnection: close\r\n\r\n",
                        path, host);
  // snprintf returns the length the whole request would have had, so a 1,500-byte request is held
  // to the 1,023 bytes in the buffer.
  size_t size = std::min(static_cast<size_t>(std::max(length, 0)), kRequestMax);
  // a request that does not go out shows as a read that gets nothing
  (void)send(fd, request, size, MSG_NOSIGNAL);
}

// Reads the response head into info; ends at the close of the connection, at
// a full buffer, at the deadline, or when the head is complete.
void ReadHead(int fd, CStreamInfo* info, Clock::time_point deadline) {
  size_t count = 0;
  long icyAt = -1;
  // Bytes pile up in head, which is searched from its start until "icy-" is found, so a key split
  // between two reads is still recognised.
  while (count < STREAM_HEAD_MAX) {
    pollfd wait{fd, POLLIN, 0};
    int ready = poll(&wait, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t got = recv(fd, info->head + count, STREAM_HEAD_MAX - count, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    count += static_cast<size_t>(got);
    info->head[count] = '\0';
    if (icyAt < 0) icyAt = FindNoCase(info->head, count, "icy-");
    // Once "icy-" is seen, only the blank line ending the head is awaited; a redirect target is no
    // longer looked for.
    if (icyAt >= 0) {
      if (FindNoCase(info->head + icyAt, count - icyAt, "\r\n\r\n") >= 0) break;
      continue;
    }
    // Read again on each pass: a target cut off by the end of one read is overwritten with the
    // longer text.
    ReadValue(info->head, count, "location: ", info->location, STREAM_LOCATION_MAX);
    // a complete head without "icy-" lines has nothing more to give
    if (FindNoCase(info->head, count, "\r\n\r\n") >= 0) break;
  }
  info->received = static_cast<int32_t>(count);
  if (icyAt < 0) return;
  const char* icy = info->head + icyAt;
  size_t rest = count - static_cast<size_t>(icyAt);
  ReadValue(icy, rest, "icy-name:", info->name, STREAM_TEXT_MAX);
  ReadValue(icy, rest, "icy-genre:", info->genre, STREAM_TEXT_MAX);
  ReadValue(icy, rest, "icy-url:", info->url, STREAM_TEXT_MAX);
  ReadValue(icy, rest, "icy-irc:", info->irc, STREAM_TEXT_MAX);
  char bitRate[STREAM_TEXT_MAX + 1] = {};
  unsigned int rate = 0;
  // Leading digits are enough: "128 kbps" gives 128. Text without a number leaves the rate 0,
  // which counts as no answer.
  if (ReadValue(icy, rest, "icy-br:", bitRate, STREAM_TEXT_MAX) && sscanf(bitRate, "%u", &rate) == 1) {
    info->bitRate = rate;
  }
}

void SplitAddressKey(const std::string& key, std::string* host, int* port) {
  size_t colon = key.find(':');
  *host = key.substr(0, colon);
  *port = colon == std::string::npos ? 80 : atoi(key.c_str() + colon + 1);
}

// A redirect names the stream by URL; the stream is asked once more there.
CStreamInfo* FollowRedirect(CStreamInfo* first, DWORD timeoutMs) {
  CHttpRequest* request = http_CreateRequest();
  CStreamInfo* second = nullptr;
  if (request != nullptr && http_ParseUrl(request, first->location) == 1) {
    second = http_ProbeStream(request->host.c_str(), static_cast<int>(request->port), timeoutMs,
                              request->path.c_str());
  }
  http_FreeRequest(request);
  // Freed only now because the URL was read from it; the caller's old pointer is dead, even when
  // null is returned.
  http_FreeStreamInfo(first);
  return second;
}

}  // namespace

CStreamInfo* http_ProbeStream(const char* host, int port, DWORD timeoutMs, const char* path) {
  if (host == nullptr) return nullptr;
  if (path == nullptr || path[0] == '\0') path = "/";
  // Set before connecting, so the connect uses up reading time: at 5,000 ms, a connect of 3
  // seconds leaves 2.
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(std::clamp(timeoutMs, kMinTimeoutMs, kMaxTimeoutMs));
  int fd = Connect(host, port, ConnectSeconds(timeoutMs));
  if (fd >= 0) SendRequest(fd, host, path);
  auto* info = new (std::nothrow) CStreamInfo;
  if (info == nullptr) {
    if (fd >= 0) close(fd);
    return nullptr;
  }
  CopyText(info->host, STREAM_TEXT_MAX, host, strlen(host));
  info->port = port;
  if (fd >= 0) {
    ReadHead(fd, info, deadline);
    close(fd);
  }
  return info;
}

void http_FreeStreamInfo(CStreamInfo* info) { delete info; }

int srv_QueryMusicStream(CServerRecord* record) {
  if (record == nullptr) return 0;
  std::string key;
  std::string path;
  srv_GetAddressKey(record, &key);
  srv_GetText(record, SRV_TEXT_WEBSITE, &path);
  std::string host;
  int port = 80;
  SplitAddressKey(key, &host, &port);
  DWORD timeoutMs = g_queryLimits.serverQueryTimeout.load() + kExtraTimeoutMs;
  CStreamInfo* info = http_ProbeStream(host.c_str(), port, timeoutMs, path.c_str());
  // The second probe gets a full time-out of its own; if it names a further target, that one is
  // not followed.
  if (info != nullptr && info->location[0] != '\0') info = FollowRedirect(info, timeoutMs);
  int result = 0;
  if (info != nullptr && info->bitRate != 0) {
    srv_SetText(record, SRV_TEXT_NAME, info->name);
    srv_SetText(record, SRV_TEXT_MODIFICATION, info->genre);
    record->bitRate.store(static_cast<int32_t>(info->bitRate));
    record->answerCount.fetch_add(1);
    record->infoReceived.store(1);
    record->rulesReceived.store(1);
    record->playersReceived.store(1);
    record->lanMissCount.store(0);
    result = info->received;
  } else {
    // a stream that gave no bit rate did not answer: it keeps its texts
    // and shows as not responding
    if (info != nullptr) record->bitRate.store(0);
    record->answerCount.store(0);
  }
  http_FreeStreamInfo(info);
  // Comes after the stores, so the new values are in place, and runs for a failed probe too.
  srv_NotifyChanged(record);
  return result;
}
