/*
 * Uploads the files of a job one after another through a single libcurl handle, so that login,
 * folder commands, transfers and renames can share a connection. ftp_PutFilesThread takes over the
 * job and creates the handle, PutFiles logs in and walks the list, and PutOne takes each file
 * through folder creation, storing and the optional rename. ftp_LoadWininet has to succeed first,
 * because the shared flag g_ftpReady decides whether a job gets a handle at all. A job that gets
 * none uploads nothing but is still freed.
 */
#include "query/ftpupload.h"

#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "query/curlglobal.h"

namespace {

constexpr size_t kRemoteNameMax = 1023;
// what the system's FTP client allowed a connection, a reply and a stall
constexpr long kTimeoutSeconds = 60;

std::atomic<int> g_ftpReady{0};

// libcurl can be built without FTP, so its null-terminated protocol list is searched.
bool SpeaksFtp() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || info->protocols == nullptr) return false;
  for (const char* const* protocol = info->protocols; *protocol != nullptr; protocol++) {
    if (strcmp(*protocol, "ftp") == 0) return true;
  }
  return false;
}

class CurlList {
 public:
  ~CurlList() { curl_slist_free_all(m_list); }
  void Add(const std::string& line) {
    // On failure curl_slist_append returns null and leaves the old list valid, so m_list changes
    // only on success and the destructor can still free the earlier lines.
    curl_slist* grown = curl_slist_append(m_list, line.c_str());
    if (grown != nullptr) m_list = grown;
  }
  curl_slist* Get() const { return m_list; }
  bool Empty() const { return m_list == nullptr; }

 private:
  curl_slist* m_list = nullptr;
};

// One logged-in control connection, kept by libcurl between the steps.
class FtpSession {
 public:
  // The job is held by reference and must outlive the session. The mask keeps the port in 16 bits:
  // 65557 becomes 21.
  FtpSession(CURL* curl, const CFtpTransfer& job)
      : m_curl(curl), m_job(job), m_base("ftp://" + job.host + ":" + std::to_string(job.port & 0xFFFF) + "/") {}

  CURLcode Login() {
    Prepare(m_base);
    // Without NOBODY, a URL ending in '/' would make libcurl fetch a folder listing.
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    return curl_easy_perform(m_curl);
  }

  // Every command either succeeds or, with a leading '*', may fail
  // without failing the others.
  bool Commands(const CurlList& commands) {
    Prepare(m_base);
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    // libcurl keeps the pointer and does not copy the list, so the caller's CurlList must live
    // until the perform returns.
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, commands.Get());
    return curl_easy_perform(m_curl) == CURLE_OK;
  }

  bool Store(const std::string& localFile, const std::string& remoteName) {
    FILE* file = fopen(localFile.c_str(), "rb");
    if (file == nullptr) return false;
    bool ok = false;
    std::string url = m_base + EscapedPath(remoteName);
    if (fseeko(file, 0, SEEK_END) == 0) {
      curl_off_t size = ftello(file);
      // The size was found by seeking to the end; without the rewind the upload would start
      // reading there.
      rewind(file);
      Prepare(url);
      curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
      // No read callback is set, so libcurl reads this FILE* with fread; it must stay open until
      // the perform returns.
      curl_easy_setopt(m_curl, CURLOPT_READDATA, file);
      curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, size);
      curl_easy_setopt(m_curl, CURLOPT_TRANSFERTEXT, m_job.transferType == FTP_TRANSFER_ASCII ? 1L : 0L);
      ok = curl_easy_perform(m_curl) == CURLE_OK;
    }
    fclose(file);
    return ok;
  }

 private:
  void Prepare(const std::string& url) {
    // The reset clears the options of the previous step, such as NOBODY, QUOTE or UPLOAD, but
    // keeps the live connection, so each step must set everything again.
    curl_easy_reset(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_job.user.c_str());
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_job.password.c_str());
    // active data connections, as the export's servers have always been used
    curl_easy_setopt(m_curl, CURLOPT_FTPPORT, "-");
    // names are sent whole, relative to the login folder
    curl_easy_setopt(m_curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kTimeoutSeconds);
    // Together with the next option this aborts a transfer that stays below 1 byte per second for
    // 60 seconds.
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, kTimeoutSeconds);
    if (m_job.explicitTls) {
      // all or nothing: a server that cannot speak TLS never sees the password
      curl_easy_setopt(m_curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
      curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
      if (!m_job.trustFile.empty()) curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_job.trustFile.c_str());
    }
  }

  // Each part is escaped on its own so that '/' remains a separator: "a b/c#.htm" becomes
  // "a%20b/c%23.htm".
  std::string EscapedPath(const std::string& name) const {
    std::string path;
    size_t begin = 0;
    while (true) {
      size_t slash = name.find('/', begin);
      std::string part = name.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
      char* escaped = curl_easy_escape(m_curl, part.c_str(), static_cast<int>(part.size()));
      if (escaped != nullptr) path += escaped;
      curl_free(escaped);
      if (slash == std::string::npos) return path;
      path += '/';
      begin = slash + 1;
    }
  }

  CURL* m_curl;
  const CFtpTransfer& m_job;
  std::string m_base;
};

// The remote name with '/' between its folders; empty when it cannot be sent
// as one command argument.
std::string RemotePath(const std::string& remoteName) {
  std::string path = remoteName.substr(0, kRemoteNameMax);
  // A line end terminates an FTP command, so the rest of such a name would be read as another
  // command.
  if (path.find_first_of("\r\n") != std::string::npos) return std::string();
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// MKD makes one level at a time, so parents come first: "a/b/c.htm" gives "*MKD a", then "*MKD
// a/b". The last part is the file and gets no command.
void AddFolders(const std::string& path, CurlList* commands) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    // a leading '/' or a doubled one names no new folder
    if (slash == 0 || path[slash - 1] == '/') continue;
    commands->Add("*MKD " + path.substr(0, slash));
  }
}

// Trailing dots are dropped before the suffix: "page." becomes "page.tmp", while "index.html"
// becomes "index.html.tmp".
std::string TemporaryName(std::string path) {
  while (!path.empty() && path.back() == '.') path.pop_back();
  return path + ".tmp";
}

bool PutOne(FtpSession* session, const CFtpTransfer& job, const std::string& localFile,
            const std::string& remoteName) {
  std::string path = RemotePath(remoteName);
  if (path.empty()) return false;
  CurlList folders;
  AddFolders(path, &folders);
  // an existing folder fails its MKD, which is fine
  if (!folders.Empty()) session->Commands(folders);
  std::string uploadName = job.viaTemporary ? TemporaryName(path) : path;
  // A failed store returns before the rename, so with a temporary name the file under the final
  // name stays untouched.
  if (!session->Store(localFile, uploadName)) return false;
  if (!job.viaTemporary) return true;
  CurlList rename;
  // RNFR must come directly before RNTO. Neither has a '*', so a refused rename makes the whole
  // file count as failed.
  rename.Add("RNFR " + uploadName);
  rename.Add("RNTO " + path);
  return session->Commands(rename);
}

DWORD PutFiles(CURL* curl, CFtpTransfer* job) {
  FtpSession session(curl, *job);
  CURLcode login = session.Login();
  if (login != CURLE_OK) {
    if (job->errorCode != nullptr) *job->errorCode = static_cast<DWORD>(login);
    return 0;
  }
  DWORD uploaded = 0;
  for (size_t i = 0; i < job->localFiles.size(); i++) {
    if (i >= job->remoteNames.size()) break;
    // One failed file does not stop the rest; it only lowers the returned count.
    if (!PutOne(&session, *job, job->localFiles[i], job->remoteNames[i])) continue;
    uploaded++;
    // a file that did not arrive is kept, whatever the flag says
    if (job->deleteLocal) unlink(job->localFiles[i].c_str());
  }
  return uploaded;
}

}  // namespace

int ftp_LoadWininet() {
  int ready = net_curl_GlobalInit() && SpeaksFtp() ? 1 : 0;
  g_ftpReady.store(ready);
  return ready;
}

// A job that is already running goes on, since the flag is read only once, before its handle is
// created.
void ftp_UnloadWininet() { g_ftpReady.store(0); }

int ftp_IsAvailable() { return g_ftpReady.load(); }

CFtpTransfer* ftp_CreateTransfer() { return new (std::nothrow) CFtpTransfer; }

DWORD ftp_PutFilesThread(CFtpTransfer* job) {
  if (job == nullptr) return 0;
  DWORD uploaded = 0;
  CURL* curl = ftp_IsAvailable() ? curl_easy_init() : nullptr;
  if (curl != nullptr) {
    uploaded = PutFiles(curl, job);
    curl_easy_cleanup(curl);
  }
  // The session refers to the job, so it is freed only after PutFiles has returned.
  delete job;
  return uploaded;
}
