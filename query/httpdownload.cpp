#include "query/httpdownload.h"

#include <curl/curl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "platform/filewriter.h"
#include "query/curlglobal.h"

namespace {

constexpr long kTimeoutSeconds = 10;
constexpr size_t kLocationMax = 1023;     // the header is read into 1,024 bytes
constexpr size_t kDispositionMax = 4095;  // and this one into 4,096
constexpr long kBlockSize = 4096;
constexpr char kAttachmentPrefix[] = "attachment; filename=";
constexpr size_t kAttachmentPrefixLength = sizeof(kAttachmentPrefix) - 1;
constexpr char kTempMark[] = ".svdl-";
constexpr size_t kTempMarkLength = sizeof(kTempMark) - 1;
constexpr size_t kTempRandomLength = 6;  // mkstemp's XXXXXX

struct StatusText {
  int status;
  const char* text;
};
constexpr StatusText kStatusTexts[] = {
    {HTTP_STATUS_CONNECTING, "Connecting to server"},
    {HTTP_STATUS_CONNECTED, "Connected to server"},
    {HTTP_STATUS_RECEIVING, "Receiving data"},
    {HTTP_STATUS_SENDING, "Sending data"},
    {HTTP_STATUS_DONE, "Transfer successful"},
    {HTTP_STATUS_CONNECT_FAILED, "Cannot connect to server"},
    {HTTP_STATUS_NOT_FOUND, "File not found"},
    {HTTP_STATUS_TRANSFER_FAILED, "Transfer failed"},
    {HTTP_STATUS_TOO_LARGE, "File too large"},
};

std::string Cut(const char* text, size_t max) {
  if (text == nullptr) return std::string();
  return std::string(text, strnlen(text, max));
}

void CopyCut(const std::string& text, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  size_t length = std::min(text.size(), size - 1);
  memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// A name chosen by the server is only ever a name inside the caller's folder:
// no folder part, no "..", no hidden file.
std::string PlainBaseName(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string clean;
  for (char c : base) {
    if (static_cast<unsigned char>(c) >= 0x20) clean += c;
  }
  size_t first = clean.find_first_not_of('.');
  if (first == std::string::npos) return std::string();
  clean.erase(0, first);
  while (!clean.empty() && (clean.back() == ' ' || clean.back() == '\t')) clean.pop_back();
  return clean;
}

void SuggestFileName(CHttpRequest* request, const std::string& name) {
  std::string plain = PlainBaseName(name);
  if (plain.empty()) return;
  CopyCut(plain, request->fileNameBuffer, request->fileNameSize);
}

// The name of an "attachment; filename=..." value: a quoted name ends at its
// closing quote, a bare one at the first ';' (parameters that follow are not
// part of the name).
std::string AttachmentName(const std::string& value) {
  if (value.size() <= kAttachmentPrefixLength) return std::string();
  if (strncasecmp(value.c_str(), kAttachmentPrefix, kAttachmentPrefixLength) != 0) return std::string();
  std::string rest = value.substr(kAttachmentPrefixLength);
  if (!rest.empty() && rest[0] == '"') {
    size_t close = rest.find('"', 1);
    return rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return rest.substr(0, rest.find(';'));
}

std::string EscapeBlanks(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    if (c == ' ') {
      escaped += "%20";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string RequestUrl(const CHttpRequest* request) {
  std::string url = request->https ? "https://" : "http://";
  bool literalV6 = request->host.find(':') != std::string::npos;
  url += literalV6 ? "[" + request->host + "]" : request->host;
  url += ":" + std::to_string(request->port);
  url += request->path.empty() ? std::string("/") : EscapeBlanks(request->path);
  return url;
}

// What the latest response head of one connection said.
struct ResponseHead {
  long status = 0;
  bool complete = false;
  bool hasLocation = false;
  std::string location;
  bool hasDisposition = false;
  std::string disposition;
  DWORD contentLength = 0;
  uint64_t announcedLength = 0;  // the same, not cut to 32 bits
  void Reset() { *this = ResponseHead(); }
};

struct Transfer {
  CHttpRequest* request = nullptr;
  ResponseHead head;
  bool connected = false;        // this hop reached the server
  bool connectedPosted = false;  // status 2 goes out once per download
  bool redirected = false;       // the one move allowed has been followed
  bool decided = false;          // the body of this hop was judged
  bool isFile = false;           // the body is the file
  bool outputFailed = false;
  bool tooLarge = false;  // the body passed (or announced more than) the request's ceiling
  uint64_t bodyBytes = 0;
  CReplacementFile output;  // open while the body is the file
  DWORD total = 0;
  DWORD received = 0;
  std::chrono::steady_clock::time_point start;
};

std::string Trimmed(const char* data, size_t length) {
  size_t begin = 0;
  while (begin < length && (data[begin] == ' ' || data[begin] == '\t')) begin++;
  size_t end = length;
  while (end > begin && (data[end - 1] == '\r' || data[end - 1] == '\n' || data[end - 1] == ' ' ||
                         data[end - 1] == '\t')) {
    end--;
  }
  return std::string(data + begin, end - begin);
}

bool HeaderIs(const std::string& name, const char* wanted) { return strcasecmp(name.c_str(), wanted) == 0; }

void ReadHeaderLine(ResponseHead* head, const char* data, size_t length) {
  std::string line = Trimmed(data, length);
  if (line.empty()) {
    head->complete = true;
    return;
  }
  if (line.compare(0, 5, "HTTP/") == 0) {
    head->Reset();  // a new head (after 100 Continue or a proxy's answer)
    size_t blank = line.find(' ');
    if (blank != std::string::npos) head->status = strtol(line.c_str() + blank + 1, nullptr, 10);
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  std::string name = line.substr(0, colon);
  std::string value = Trimmed(line.c_str() + colon + 1, line.size() - colon - 1);
  if (HeaderIs(name, "Location") && !head->hasLocation) {
    head->hasLocation = true;
    head->location = value.substr(0, kLocationMax);
  } else if (HeaderIs(name, "Content-Disposition") && !head->hasDisposition) {
    head->hasDisposition = true;
    head->disposition = value.substr(0, kDispositionMax);
  } else if (HeaderIs(name, "Content-Length")) {
    unsigned long long length = 0;
    if (sscanf(value.c_str(), "%llu", &length) == 1) {
      head->announcedLength = length;
      head->contentLength = static_cast<DWORD>(length);
    }
  }
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  size_t length = size * count;
  ReadHeaderLine(&static_cast<Transfer*>(user)->head, data, length);
  return length;
}

int OnConnected(void* user, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->connected = true;
  if (!transfer->connectedPosted) {
    transfer->connectedPosted = true;
    http_PostProgress(transfer->request->notifyWnd, HTTP_STATUS_CONNECTED, 0, 0, 0.0);
  }
  return CURL_PREREQFUNC_OK;
}

bool IsSuccess(long status) { return status >= 200 && status < 300; }

bool WantsMove(const Transfer& transfer) {
  if (transfer.redirected) return false;
  return (transfer.head.status >= 300 && transfer.head.status < 400) || transfer.head.hasLocation;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The process id in a name "<anything>.svdl-<pid>-XXXXXX", 0 when the name is
// not one of ours.
pid_t TempOwner(const char* name) {
  const char* mark = strstr(name, kTempMark);
  if (mark == nullptr) return 0;
  for (const char* next = strstr(mark + 1, kTempMark); next != nullptr; next = strstr(next + 1, kTempMark)) mark = next;
  const char* digits = mark + kTempMarkLength;
  char* end = nullptr;
  const long pid = strtol(digits, &end, 10);
  if (end == digits || *end != '-' || strlen(end + 1) != kTempRandomLength || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

bool ProcessAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// The file keeps the permissions of the file it replaces.  The process id in
// the temporary file's name lets a later run tell a killed run's leftovers
// from the live downloads of another instance.
int OpenTempFile(Transfer* transfer) {
  const std::string& path = transfer->request->outputFile;
  http_RemoveStaleDownloads(FolderOf(path).c_str());
  const std::string tag = kTempMark + std::to_string(getpid()) + "-";
  return transfer->output.Open(path, filewriter_ModeOf(path, 0644), tag);
}

// Called once the head of a hop is complete: either this body is the file,
// or it is discarded (a move to follow, or an error page).
void DecideBody(Transfer* transfer) {
  if (transfer->decided) return;
  transfer->decided = true;
  if (!IsSuccess(transfer->head.status) || WantsMove(*transfer)) return;
  transfer->isFile = true;
  CHttpRequest* request = transfer->request;
  if (transfer->head.hasDisposition) SuggestFileName(request, AttachmentName(transfer->head.disposition));
  transfer->total = transfer->head.contentLength;
  transfer->start = std::chrono::steady_clock::now();
  if (transfer->head.announcedLength > request->maxBytes) {
    transfer->tooLarge = true;  // refused before a byte is written
    return;
  }
  if (OpenTempFile(transfer) != 0) transfer->outputFailed = true;
}

double RateSince(std::chrono::steady_clock::time_point start, DWORD received) {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // a first block that arrives within the clock's resolution must not divide by zero
  seconds = std::max(seconds, 0.001);
  return received / seconds / 1024.0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  DecideBody(transfer);
  if (!transfer->isFile || transfer->outputFailed || transfer->tooLarge) return 0;  // ends this hop at once
  if (length > transfer->request->maxBytes - transfer->bodyBytes) {
    transfer->tooLarge = true;
    return 0;
  }
  transfer->bodyBytes += length;
  if (transfer->output.Write(data, length) != 0) {
    transfer->outputFailed = true;
    return 0;
  }
  transfer->received += static_cast<DWORD>(length);
  http_PostProgress(transfer->request->notifyWnd, HTTP_STATUS_RECEIVING, transfer->total, transfer->received,
                    RateSince(transfer->start, transfer->received));
  return length;
}

void Configure(CURL* curl, Transfer* transfer, const std::string& url, bool authenticate) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
  // the same 10 s bound a stalled transfer, as it did every blocking call
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kTimeoutSeconds);
  // moves are followed here, so that the moved file's name can be taken
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!transfer->request->trustFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, transfer->request->trustFile.c_str());
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kBlockSize);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, transfer);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, transfer);
  const CHttpRequest* request = transfer->request;
  if (authenticate && !request->user.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, request->user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request->password.c_str());
  }
}

bool IsScheme(const char* scheme, const char* wanted) { return strcasecmp(scheme, wanted) == 0; }

// Whether a move from a URL of the scheme `from` may lead to `to`: http and
// https, but never from https down to http, where anyone on the way could
// replace the file.
bool MoveAllowed(const std::string& from, const char* to) {
  if (IsScheme(to, "https")) return true;
  return IsScheme(to, "http") && !IsScheme(from.c_str(), "https");
}

// The absolute URL a "Location" value leads to, resolved against the URL that
// answered; empty when it is not an http or https URL or would leave https.
std::string ResolveLocation(const std::string& base, const std::string& location, std::string* path) {
  if (location.empty()) return std::string();
  CURLU* url = curl_url();
  if (url == nullptr) return std::string();
  std::string result;
  char* baseScheme = nullptr;
  char* scheme = nullptr;
  char* full = nullptr;
  char* decodedPath = nullptr;
  if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_SCHEME, &baseScheme, 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && MoveAllowed(baseScheme, scheme) &&
      curl_url_get(url, CURLUPART_URL, &full, 0) == CURLUE_OK) {
    result = full;
    if (curl_url_get(url, CURLUPART_PATH, &decodedPath, CURLU_URLDECODE) == CURLUE_OK) *path = decodedPath;
  }
  curl_free(baseScheme);
  curl_free(scheme);
  curl_free(full);
  curl_free(decodedPath);
  curl_url_cleanup(url);
  return result;
}

void StartHop(Transfer* transfer) {
  transfer->head.Reset();
  transfer->connected = false;
  transfer->decided = false;
  transfer->isFile = false;
}

// One GET; the status to end the download with, or 0 when a move is to be
// followed (its absolute URL in *next).
int RunHop(CURL* curl, Transfer* transfer, const std::string& url, bool authenticate, std::string* next) {
  StartHop(transfer);
  curl_easy_reset(curl);
  Configure(curl, transfer, url, authenticate);
  CURLcode result = curl_easy_perform(curl);
  if (!transfer->connected) return transfer->redirected ? HTTP_STATUS_NOT_FOUND : HTTP_STATUS_CONNECT_FAILED;
  if (!transfer->head.complete || transfer->head.status == 0) return HTTP_STATUS_NOT_FOUND;
  DecideBody(transfer);
  if (transfer->isFile) {
    if (transfer->tooLarge) return HTTP_STATUS_TOO_LARGE;
    if (transfer->outputFailed || result != CURLE_OK) return HTTP_STATUS_TRANSFER_FAILED;
    return HTTP_STATUS_DONE;
  }
  if (!WantsMove(*transfer)) return HTTP_STATUS_NOT_FOUND;
  std::string path;
  *next = ResolveLocation(url, transfer->head.location, &path);
  if (next->empty()) return HTTP_STATUS_NOT_FOUND;
  size_t slash = path.find_last_of('/');
  SuggestFileName(transfer->request, slash == std::string::npos ? path : path.substr(slash + 1));
  return 0;
}

int Finish(Transfer* transfer, int status) {
  CHttpRequest* request = transfer->request;
  int ok = 0;
  if (status == HTTP_STATUS_DONE) {
    if (!transfer->output.IsOpen() && OpenTempFile(transfer) != 0) {
      status = HTTP_STATUS_TRANSFER_FAILED;  // an empty file that cannot be created
    } else if (transfer->output.Commit() != 0) {
      status = HTTP_STATUS_TRANSFER_FAILED;
    } else {
      ok = 1;
    }
  }
  transfer->output.Discard();
  const bool bodyBegun =
      status == HTTP_STATUS_DONE || status == HTTP_STATUS_TRANSFER_FAILED || status == HTTP_STATUS_TOO_LARGE;
  DWORD received = bodyBegun ? transfer->received : 0;
  DWORD total = status == HTTP_STATUS_DONE ? transfer->total : 0;
  http_PostProgress(request->notifyWnd, status, total, received, 0.0);
  http_FreeRequest(request);
  return ok;
}

}  // namespace

CHttpRequest* http_CreateRequest() { return new (std::nothrow) CHttpRequest; }

void http_FreeRequest(CHttpRequest* request) { delete request; }

void http_SetCredentials(CHttpRequest* request, const char* user, const char* password) {
  if (request == nullptr) return;
  request->user = Cut(user, HTTP_TEXT_MAX);
  request->password = Cut(password, HTTP_TEXT_MAX);
}

int http_ParseUrl(CHttpRequest* request, const char* url) {
  if (request == nullptr || url == nullptr) return 0;
  std::string text = Cut(url, HTTP_TEXT_MAX);
  size_t at = 0;
  bool schemeGiven = true;
  if (strncasecmp(text.c_str(), "http://", 7) == 0) {
    request->https = 0;
    at = 7;
  } else if (strncasecmp(text.c_str(), "https://", 8) == 0) {
    request->https = 1;
    at = 8;
  } else {
    schemeGiven = false;
  }
  size_t slash = text.find('/', at);
  if (slash != std::string::npos) request->path = text.substr(slash);
  std::string authority = text.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
  size_t atSign = authority.rfind('@');
  if (atSign != std::string::npos) {
    std::string userInfo = authority.substr(0, atSign);
    size_t colon = userInfo.find(':');
    if (colon != std::string::npos) {
      http_SetCredentials(request, userInfo.substr(0, colon).c_str(), userInfo.substr(colon + 1).c_str());
    }
    authority.erase(0, atSign + 1);
  }
  size_t colon = authority.find(':');
  bool portGiven = false;
  if (colon != std::string::npos) {
    unsigned int port = 0;
    if (sscanf(authority.c_str() + colon + 1, "%u", &port) == 1) {
      request->port = port;
      portGiven = true;
    }
    authority.erase(colon);
  }
  // a scheme without a port means that scheme's own port, not the other's
  if (schemeGiven && !portGiven) {
    if (request->https && request->port == 80) request->port = 443;
    if (!request->https && request->port == 443) request->port = 80;
  }
  request->host = authority;
  return 1;
}

int http_RemoveStaleDownloads(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return 0;
  return filewriter_RemoveLeftovers(folder, [](const char* name) {
    const pid_t owner = TempOwner(name);
    return owner != 0 && owner != getpid() && !ProcessAlive(owner);
  });
}

void http_GetUrlFileName(const CHttpRequest* request, char* nameBuffer, int nameSize, char* extBuffer) {
  if (request == nullptr) return;
  const std::string& path = request->path;
  bool extensionSeen = false;
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '.' && !extensionSeen) {
      extensionSeen = true;
      if (extBuffer != nullptr) CopyCut(path.substr(i + 1), extBuffer, 5);
    } else if (path[i] == '/') {
      if (nameBuffer != nullptr && nameSize > 0) CopyCut(path.substr(i + 1), nameBuffer, static_cast<size_t>(nameSize));
      return;
    }
  }
}

void http_PostProgress(HWND window, int status, DWORD total, DWORD received, double rate) {
  if (window == 0) return;
  auto* progress = new (std::nothrow) CHttpProgress;
  if (progress == nullptr) return;
  progress->total = total;
  progress->received = received;
  progress->status = status;
  progress->rate = rate;
  if (!PostMessage(window, WM_SV_DOWNLOADPROGRESS, 0, reinterpret_cast<LPARAM>(progress))) delete progress;
}

void http_GetStatusText(int status, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  const char* text = "";
  for (const StatusText& entry : kStatusTexts) {
    if (entry.status == status) text = entry.text;
  }
  CopyCut(text, buffer, static_cast<size_t>(size));
}

int http_DownloadProc(CHttpRequest* request) {
  if (request == nullptr) return 0;
  Transfer transfer;
  transfer.request = request;
  http_PostProgress(request->notifyWnd, HTTP_STATUS_CONNECTING, 0, 0, 0.0);
  CURL* curl = net_curl_GlobalInit() ? curl_easy_init() : nullptr;
  if (curl == nullptr || request->outputFile.empty()) {
    if (curl != nullptr) curl_easy_cleanup(curl);
    return Finish(&transfer, curl == nullptr ? HTTP_STATUS_CONNECT_FAILED : HTTP_STATUS_TRANSFER_FAILED);
  }
  std::string next;
  int status = RunHop(curl, &transfer, RequestUrl(request), true, &next);
  if (status == 0) {
    // credentials are for the first server only; a move may lead elsewhere
    transfer.redirected = true;
    std::string url = next;
    status = RunHop(curl, &transfer, url, false, &next);
    if (status == 0) status = HTTP_STATUS_NOT_FOUND;
  }
  curl_easy_cleanup(curl);
  return Finish(&transfer, status);
}

int http_Download(CHttpRequest* request) {
  if (request == nullptr) return 0;
  if (request->notifyWnd == 0) return http_DownloadProc(request);
  try {
    std::thread([request] { http_DownloadProc(request); }).detach();
  } catch (...) {
    http_FreeRequest(request);
    return 0;
  }
  return 1;
}
