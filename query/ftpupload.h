#pragma once
// One-shot FTP upload of a list of local files (the HTML export publishes its
// pages with it).  The FTP client is libcurl; the load/unload pair only
// switches uploads on and off for the life of the main frame, so callers keep
// asking ftp_IsAvailable before they build a job.
//
// Data connections are active (PORT), files are stored relative to the login
// folder, and folders on the way are created first.  With explicit TLS (the
// HTML export's setting FTP_TLS_SETTING, off by default) the client asks for
// TLS before it logs in and protects the data connections too; a server that
// refuses gets neither the password nor a file.
#include <string>
#include <vector>

#include "platform/types.h"

constexpr DWORD FTP_TRANSFER_ASCII = 1;
constexpr DWORD FTP_TRANSFER_BINARY = 2;
// "Settings\HTML" value (bool, default FALSE) that fills CFtpTransfer::explicitTls.
constexpr const char* FTP_TLS_SETTING = "FTP_ExplicitTls";

struct CFtpTransfer {
  std::vector<std::string> localFiles;   // full paths
  std::vector<std::string> remoteNames;  // one per local file; '/' or '\' separate folders
  std::string host;
  std::string user;
  std::string password;
  DWORD port = 21;  // only the low 16 bits are used
  DWORD transferType = FTP_TRANSFER_BINARY;
  // The client name of the original interface; FTP itself carries none, so
  // it is kept for the callers only (empty means "FTP_PutFiles").
  std::string agentName;
  // Receives libcurl's error code (a CURLcode, never 0) when the connection
  // or the login fails; null: not wanted.  Written by the worker thread.
  DWORD* errorCode = nullptr;
  int viaTemporary = 0;  // 1: upload as name.tmp, then rename
  int deleteLocal = 0;   // 1: delete each local file once it is uploaded
  int explicitTls = 0;   // 1: explicit FTPS (AUTH TLS), certificates verified
  // A file of certificates to trust instead of the system's (empty: the
  // system's); for servers of a test.
  std::string trustFile;
};

// 1 when the FTP client is ready (libcurl started and speaks FTP).
int ftp_LoadWininet();
void ftp_UnloadWininet();
int ftp_IsAvailable();

// Port 21, binary, both flags 0; null when memory runs out.
CFtpTransfer* ftp_CreateTransfer();

// The worker-thread function: uploads the job's files in order, frees the
// job and returns the number of files uploaded (0 on every failure).  A local
// file without a remote name is not uploaded.
DWORD ftp_PutFilesThread(CFtpTransfer* job);
