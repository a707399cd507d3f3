#pragma once
// One-shot HTTP/HTTPS download of a URL into a local file, with progress
// messages to a window.  The transfer runs on libcurl: a 10 s connect
// time-out, TLS peer and host verification on, and redirects followed by this
// module itself (libcurl's own following stays off, so the file name the
// redirect suggests can be taken).
//
// The download writes into a temporary file in the output's folder and
// renames it over the output only when the whole body arrived: a 404 or a
// broken transfer never destroys the previous file.  The temporary file is
// named "<output>.svdl-<process id>-XXXXXX" and removed on every failure;
// one that a killed run left behind is removed by the next download into the
// same folder (http_RemoveStaleDownloads).
//
// Every body has a ceiling (CHttpRequest::maxBytes): one announced or grown
// beyond it ends the download with HTTP_STATUS_TOO_LARGE.  A move from https
// to http is refused (HTTP_STATUS_NOT_FOUND): a file asked for over TLS is
// never fetched in the clear.
#include <cstdint>
#include <string>

#include "platform/types.h"
#include "platform/winmsg.h"

constexpr size_t HTTP_TEXT_MAX = 255;
// The ceiling of a request that does not set its own: enough for catalogues,
// lists and icons.  A pack is downloaded with its declared size plus a margin.
constexpr uint64_t HTTP_DEFAULT_MAX_BYTES = 4u << 20;

// Status codes of the progress messages (the last one posted is 5, -1, -2,
// -3 or -4).
constexpr int HTTP_STATUS_CONNECTING = 1;
constexpr int HTTP_STATUS_CONNECTED = 2;
constexpr int HTTP_STATUS_RECEIVING = 3;
constexpr int HTTP_STATUS_SENDING = 4;  // never posted by this module
constexpr int HTTP_STATUS_DONE = 5;
constexpr int HTTP_STATUS_CONNECT_FAILED = -1;
constexpr int HTTP_STATUS_NOT_FOUND = -2;
constexpr int HTTP_STATUS_TRANSFER_FAILED = -3;
constexpr int HTTP_STATUS_TOO_LARGE = -4;

struct CHttpRequest {
  std::string host;  // at most 255 characters
  int https = 0;
  unsigned int port = 80;
  std::string path;        // begins with '/', at most 255 characters
  std::string outputFile;  // local path, at most 255 characters
  // Caller-owned buffer that receives the file name the server suggests
  // (null: none); always a plain base name, terminated within fileNameSize.
  char* fileNameBuffer = nullptr;
  DWORD fileNameSize = 0;
  HWND notifyWnd = 0;  // 0: run synchronously, post nothing
  std::string user;    // empty: no authentication
  std::string password;
  // The most bytes the body may have.
  uint64_t maxBytes = HTTP_DEFAULT_MAX_BYTES;
  // A file of certificates to trust instead of the system's (empty: the
  // system's); for servers of a test.
  std::string trustFile;
};

// lParam of WM_SV_DOWNLOADPROGRESS; allocated with new by the download and
// deleted by the receiver.
struct CHttpProgress {
  DWORD total = 0;  // "Content-Length", 0 when unknown
  DWORD received = 0;
  int32_t status = 0;
  double rate = 0.0;  // kilobytes (1,024 bytes) per second since the start
};

// Null when memory runs out.  Freed by the download, or by http_FreeRequest
// when the caller decides not to download.
CHttpRequest* http_CreateRequest();
void http_FreeRequest(CHttpRequest* request);

// 0 when either argument is null, else 1.  Scheme (http:// or https://,
// without regard to case; none keeps the https flag), user:password@,
// host, :port and path, as far as present; absent parts keep their values.
int http_ParseUrl(CHttpRequest* request, const char* url);
// Copies both (at most 255 characters); a null argument empties its field.
void http_SetCredentials(CHttpRequest* request, const char* user, const char* password);
// From the path: nameBuffer receives the text after the last '/' (cut to
// nameSize, terminated), extBuffer (at least 5 bytes) at most 4 characters
// after the last '.'.  Either buffer may be null.
void http_GetUrlFileName(const CHttpRequest* request, char* nameBuffer, int nameSize, char* extBuffer);

// 0 for a null request.  Without a notify window: runs http_DownloadProc and
// returns its result.  With one: starts a detached worker running
// http_DownloadProc and returns 1.  The request is freed in every case.
int http_Download(CHttpRequest* request);
// 1 when the whole file arrived and replaced the output, else 0; frees the
// request.
int http_DownloadProc(CHttpRequest* request);

// Removes the temporary files that downloads of runs no longer alive left in
// the folder (native path); files of this process and of live ones stay.
// Returns the number removed.
int http_RemoveStaleDownloads(const char* folder);

// Posts a new CHttpProgress with WM_SV_DOWNLOADPROGRESS (wParam 0) to the
// window; a 0 window posts nothing.  A record the window does not take is
// freed here.
void http_PostProgress(HWND window, int status, DWORD total, DWORD received, double rate);
// The status text (cut to size, terminated); a null buffer or a size of 0 or
// less does nothing.
void http_GetStatusText(int status, char* buffer, int size);
