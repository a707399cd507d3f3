// The catalogue update over the real HTTP client against a loopback server.
#include "query/modcatalogupdate.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "core/modcatalog.h"
#include "core/settings.h"
#include "tests/support/tempdir.h"

namespace {

// Answers GET requests from a table of paths (others get 404), one request
// per connection, until stopped; every wait is bounded.
class LoopbackHttpServer {
 public:
  // The port is left at 0 so the system picks a free one, and getsockname reads it back. If any
  // step fails, the port stays 0 and no thread starts, which callers detect through Port().
  explicit LoopbackHttpServer(std::map<std::string, std::string> bodies) : m_bodies(std::move(bodies)) {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_socket, 8) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  // The thread is joined before the socket is closed, because Serve polls and accepts on it until
  // it sees the stop flag. After a failed setup there is no thread to join.
  ~LoopbackHttpServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    close(m_socket);
  }
  int Port() const { return m_port; }
  // Returns a copy made under the lock, so a test can compare it while the server thread is still
  // adding paths.
  std::vector<std::string> Paths() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_paths;
  }

 private:
  void Serve() {
    for (int served = 0; served < 32 && !m_stop;) {
      pollfd p{m_socket, POLLIN, 0};
      // The 50 ms limit lets the loop look at the stop flag again, which bounds how long the
      // destructor waits for an idle server.
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept(m_socket, nullptr, nullptr);
      if (client < 0) continue;
      Answer(client);
      // Closing here covers each early return in Answer, including a client that sends nothing for
      // two seconds.
      close(client);
      ++served;
    }
  }
  void Answer(int client) {
    std::string request;
    char buffer[1024];
    // A request may arrive in several pieces, so reading goes on until the blank line that ends
    // the headers, or until 16384 bytes have been collected.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return;
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    // For "GET /icons/gone.ico HTTP/1.1" the first space is at 3, so the path starts at 4. The
    // next space is at 19, which gives 15 characters.
    const size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    {
      // The path is stored before the reply is sent, so a client that has its answer can rely on
      // finding the path in the list.
      std::lock_guard<std::mutex> guard(m_lock);
      m_paths.push_back(path);
    }
    auto found = m_bodies.find(path);
    const std::string body = found == m_bodies.end() ? "not here" : found->second;
    const std::string reply = std::string(found == m_bodies.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                              "\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
    // MSG_NOSIGNAL turns a connection the client has already closed into an error return. Without
    // it, SIGPIPE could end the whole test program.
    send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  std::map<std::string, std::string> m_bodies;
  std::mutex m_lock;
  std::vector<std::string> m_paths;
  int m_socket = -1;
  int m_port = 0;
  // Atomic because the destructor writes it while the server thread reads it.
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST(ModCatalogUpdateNet, DownloadsCatalogueAndChangedIconsOverHttp) {
  TempDir dir;
  setenv("SV_REGISTRY_DIR", dir.File("registry").c_str(), 1);
  setenv("XDG_DATA_HOME", dir.File("userdata").c_str(), 1);
  // Has the same id as the served catalogue but another description, so the name read at the end
  // tells which one is loaded.
  const std::string installed = "<sorvenix-data><server-side-filters>"
                                "<modification id=\"1\" description=\"Old\"/>"
                                "</server-side-filters></sorvenix-data>";
  dir.Write("install/Data/server-side-filters.xml", installed);
  {
    // An empty table answers each request with 404. Using a second server also keeps the icon
    // request apart from the catalogue request in the recorded paths.
    LoopbackHttpServer missing({});
    // The icon URLs name the server's port, so the body is made after it.
    const std::string catalogue =
        "<sorvenix-data><server-side-filters>"
        "<modification id=\"1\" description=\"New\">"
        "<icon url=\"http://127.0.0.1:" + std::to_string(missing.Port()) + "/icons/gone.ico\" checksum=\"1\"/>"
        "</modification></server-side-filters></sorvenix-data>";
    LoopbackHttpServer server({{"/xml/server-side-filters.xml", catalogue}});
    ASSERT_NE(server.Port(), 0);
    ASSERT_NE(missing.Port(), 0);

    CSettingsFramework settings;
    settings.SetString("Settings\\ServerSideFilters", "CatalogueHost",
                       ("127.0.0.1:" + std::to_string(server.Port())).c_str());
    // Must come before the update starts, since the update downloads through the installed
    // function.
    modcat_InstallHttpDownload();
    modcat_Load(dir.File("install/Data/server-side-filters.xml").c_str(),
                dir.File("install/Icons").c_str(), 0, &settings);
    CRecordingTarget window;
    // The checks below follow without a wait, so they depend on the update having finished when
    // this call returns.
    modcat_StartUpdate(window.Handle(), dir.File("install/Icons").c_str(), 0);

    EXPECT_EQ(dir.Read("install/Data/server-side-filters.xml"), catalogue);
    EXPECT_EQ(server.Paths(), std::vector<std::string>{"/xml/server-side-filters.xml"});
    EXPECT_EQ(missing.Paths(), std::vector<std::string>{"/icons/gone.ico"});
    CModificationEntry copy;
    ASSERT_EQ(modcat_GetEntryCopy(1, &copy), 1);
    EXPECT_EQ(copy.name, "New");
    const auto messages = window.Messages();
    // The order counts: the catalogue change is announced first, and the icon message follows even
    // though its download got a 404.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_SV_MODCHANGED);
    EXPECT_EQ(messages[1].message, WM_SV_MODICONLOADED);
    // The 404 left no icon file behind.
    EXPECT_EQ(dir.Read("install/Icons/gone.ico"), "");
    // Drops the catalogue while the settings and the window used with it still exist; both go out
    // of scope right after.
    modcat_FreeAll();
  }

  // A 404 for the catalogue leaves the file as it was.
  {
    // The baseline is the catalogue downloaded in the first block, not the one originally
    // installed.
    const std::string now = dir.Read("install/Data/server-side-filters.xml");
    CSettingsFramework settings;
    LoopbackHttpServer empty({});
    const int port = empty.Port();
    settings.SetString("Settings\\ServerSideFilters", "CatalogueHost", ("127.0.0.1:" + std::to_string(port)).c_str());
    modcat_Load(dir.File("install/Data/server-side-filters.xml").c_str(), nullptr, 0, &settings);
    modcat_StartUpdate(0, "", 0);
    EXPECT_EQ(dir.Read("install/Data/server-side-filters.xml"), now);
    modcat_FreeAll();
  }
  // The download function and the environment variables outlive this test, so they are reset for
  // whatever runs later in the same process.
  modcat_SetDownloadFunction(nullptr);
  unsetenv("SV_REGISTRY_DIR");
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
