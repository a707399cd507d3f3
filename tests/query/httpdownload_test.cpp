// URL parsing, file names from paths, status texts and progress posting of
// the HTTP download (no network).
#include "query/httpdownload.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/messages.h"

namespace {

// Hands the request back through http_FreeRequest, the counterpart of http_CreateRequest, so a
// test that stops early at a failed ASSERT still releases it.
struct RequestDeleter {
  void operator()(CHttpRequest* request) const { http_FreeRequest(request); }
};
using RequestPtr = std::unique_ptr<CHttpRequest, RequestDeleter>;

RequestPtr NewRequest() { return RequestPtr(http_CreateRequest()); }

TEST(HttpRequest, StartsEmptyOnPort80) {
  RequestPtr request = NewRequest();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->host, "");
  EXPECT_EQ(request->https, 0);
  EXPECT_EQ(request->port, 80u);
  EXPECT_EQ(request->path, "");
  EXPECT_EQ(request->fileNameBuffer, nullptr);
  EXPECT_EQ(request->notifyWnd, 0u);
  EXPECT_EQ(request->user, "");
}

// One parse to try: the https flag and port set on the request beforehand, then what each field
// must hold afterwards. The start values let a row tell a field the URL sets from one it leaves
// alone.
struct UrlCase {
  const char* url;
  int startHttps;
  unsigned startPort;
  int https;
  unsigned port;
  const char* host;
  const char* path;
  const char* user;
  const char* password;
};

TEST(HttpParseUrl, ReadsEachPart) {
  // The second row starts from flag 1 and port 443 and must end at 0 and 80, so an http scheme
  // resets both. In the last row only the first ':' of the user information divides it: "a:b:c"
  // gives user "a" and password "b:c".
  const UrlCase cases[] = {
      {"https://bob:pw@files.example.org:8443/a/b.zip", 0, 80, 1, 8443, "files.example.org", "/a/b.zip", "bob", "pw"},
      {"HTTP://Example.org/x?y=1", 1, 443, 0, 80, "Example.org", "/x?y=1", "", ""},
      // no scheme: flag and port stay
      {"host/file", 1, 8080, 1, 8080, "host", "/file", "", ""},
      {"host/file", 0, 80, 0, 80, "host", "/file", "", ""},
      // user information without ':' sets no credentials
      {"http://justuser@host/f", 0, 80, 0, 80, "host", "/f", "", ""},
      // an unreadable port leaves the port as it was
      {"http://host:abc/f", 0, 80, 0, 80, "host", "/f", "", ""},
      // an https URL without a port goes to the https port
      {"https://host/f", 0, 80, 1, 443, "host", "/f", "", ""},
      {"http://host:81", 0, 80, 0, 81, "host", "", "", ""},
      {"http://a:b:c@host/f", 0, 80, 0, 80, "host", "/f", "a", "b:c"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    RequestPtr request = NewRequest();
    request->https = c.startHttps;
    request->port = c.startPort;
    // The result is 1 for every row, also for the one whose port is unreadable.
    EXPECT_EQ(http_ParseUrl(request.get(), c.url), 1);
    EXPECT_EQ(request->https, c.https);
    EXPECT_EQ(request->port, c.port);
    EXPECT_EQ(request->host, c.host);
    EXPECT_EQ(request->path, c.path);
    EXPECT_EQ(request->user, c.user);
    EXPECT_EQ(request->password, c.password);
  }
}

TEST(HttpParseUrl, KeepsPathWhenTheUrlHasNoneAndRejectsNulls) {
  RequestPtr request = NewRequest();
  // A path is set first because a fresh request has an empty one, which could not show whether the
  // parser kept the path or cleared it.
  request->path = "/old";
  EXPECT_EQ(http_ParseUrl(request.get(), "http://host"), 1);
  EXPECT_EQ(request->path, "/old");
  EXPECT_EQ(http_ParseUrl(request.get(), nullptr), 0);
  EXPECT_EQ(http_ParseUrl(nullptr, "http://host/"), 0);
}

TEST(HttpParseUrl, ReadsAtMost255Characters) {
  RequestPtr request = NewRequest();
  std::string url = "http://host/" + std::string(400, 'p');
  EXPECT_EQ(http_ParseUrl(request.get(), url.c_str()), 1);
  EXPECT_EQ(request->path.size(), 255u - 11u);
}

TEST(HttpSetCredentials, CopiesCutsAndEmpties) {
  RequestPtr request = NewRequest();
  std::string longName(300, 'u');
  http_SetCredentials(request.get(), longName.c_str(), "pw");
  EXPECT_EQ(request->user.size(), 255u);
  EXPECT_EQ(request->password, "pw");
  // Null must empty both fields. Leaving them alone would carry the earlier user and password into
  // the next use of the request.
  http_SetCredentials(request.get(), nullptr, nullptr);
  EXPECT_EQ(request->user, "");
  EXPECT_EQ(request->password, "");
}

TEST(HttpGetUrlFileName, TakesNameAndExtensionFromTheEnd) {
  struct Case {
    const char* path;
    int nameSize;
    const char* name;
    const char* ext;
  };
  const Case cases[] = {
      {"/x/y.tar.gz", 64, "y.tar.gz", "gz"},
      {"/dir.d/file", 64, "file", "-"},      // a dot before the last '/' is no extension
      {"/a/archive.longext", 64, "archive.longext", "long"},
      {"/a/abcdefgh", 4, "abc", "-"},        // cut to the buffer, terminated
      {"noslash.txt", 64, "-", "txt"},       // no '/': no name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RequestPtr request = NewRequest();
    request->path = c.path;
    // Both buffers start as "-", so a row that expects "-" shows that the function left that
    // buffer untouched, not that it wrote an empty string.
    char name[64] = "-";
    // Room for four characters and the terminator, which is why "longext" comes back as "long".
    // The function is given no size for this buffer.
    char ext[5] = "-";
    http_GetUrlFileName(request.get(), name, c.nameSize, ext);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(ext, c.ext);
  }
  RequestPtr request = NewRequest();
  request->path = "/a/b.c";
  // Nothing is checked afterwards; the call passes by returning without touching either null
  // buffer.
  http_GetUrlFileName(request.get(), nullptr, 0, nullptr);  // either buffer may be absent
}

TEST(HttpGetStatusText, GivesTheTableTextCut) {
  // The codes 0 and 6 lie just outside the positive texts and must give an empty string.
  const std::pair<int, const char*> cases[] = {
      {1, "Connecting to server"}, {2, "Connected to server"}, {3, "Receiving data"},
      {4, "Sending data"},         {5, "Transfer successful"}, {-1, "Cannot connect to server"},
      {-2, "File not found"},      {-3, "Transfer failed"},    {0, ""},
      {6, ""},
  };
  for (const auto& [status, text] : cases) {
    // The "x" makes the empty results count: a function that wrote nothing for an unknown code
    // would leave it there.
    char buffer[64] = "x";
    http_GetStatusText(status, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, text) << status;
  }
  // Five bytes hold four characters and the terminator, so "Transfer successful" becomes "Tran".
  char small[5] = "zzzz";
  http_GetStatusText(5, small, sizeof(small));
  EXPECT_STREQ(small, "Tran");
  // With size 0 there is no room even for a terminator, so the earlier "Tran" must survive.
  http_GetStatusText(5, small, 0);
  EXPECT_STREQ(small, "Tran");
  http_GetStatusText(5, nullptr, 10);
}

TEST(HttpPostProgress, PostsARecordOnlyToANamedWindow) {
  CRecordingTarget target;
  http_PostProgress(0, 3, 10, 5, 1.5);  // nothing to post to, nothing leaks
  http_PostProgress(target.Handle(), 3, 1000, 500, 2.5);
  std::vector<CRecordingTarget::Message> messages = target.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_SV_DOWNLOADPROGRESS);
  EXPECT_EQ(messages[0].wParam, 0u);
  // The message carries a heap record in lParam and its receiver has to free it, so the test takes
  // ownership before looking at the fields.
  std::unique_ptr<CHttpProgress> progress(reinterpret_cast<CHttpProgress*>(messages[0].lParam));
  EXPECT_EQ(progress->total, 1000u);
  EXPECT_EQ(progress->received, 500u);
  EXPECT_EQ(progress->status, 3);
  EXPECT_DOUBLE_EQ(progress->rate, 2.5);
  HWND gone;
  {
    CRecordingTarget closed;
    // The handle is copied out and its target destroyed at the end of the block, which leaves a
    // handle that no longer names a window.
    gone = closed.Handle();
  }
  http_PostProgress(gone, 5, 0, 0, 0.0);  // a window that went away: the record is freed here
}

TEST(HttpDownload, NullRequestFails) {
  // Both entry points must turn a null request away with 0 before reading a field from it.
  EXPECT_EQ(http_Download(nullptr), 0);
  EXPECT_EQ(http_DownloadProc(nullptr), 0);
}

}  // namespace
