// Folders from the outside: the built Sorvenix starts in a fresh home with
// two empty OpenArena folders; a real OpenArena server on 127.0.0.1 is added
// through the add-server dialog (its address pasted, Enter pressed), its row
// answers and a fake master on loopback gets the submission; the row is
// dragged into the second folder; a click on that folder shows it there; it
// is copied, deleted and pasted into the first folder again; after quit,
// Settings.xml holds the server once, in the first folder.  (The second
// folder is called "Holding": it sorts before "Internet Games", so both
// folders are in view.)
//
// Keys and the mouse go through XTEST (xdotool); the program tells where its
// folders and rows are and what it shows through its test hook
// (SV_TEST_STATE_DIR: "places", "rows", "servers").  The add-server dialog
// submits to the master and the program broadcasts on the LAN, so the test
// runs only inside a private network namespace with nothing but loopback:
// ctest runs it as shell.folders_e2e_gui_test.private_netns.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/clipbrd.h>

#include "core/game.h"
#include "tests/guisupport/gui.h"
#include "tests/shell/program_helpers.h"
#include "tests/support/openarena.h"
#include "tests/support/tempdir.h"

#ifndef SV_SORVENIX_BINARY
#define SV_SORVENIX_BINARY ""
#endif

namespace {

using namespace programtest;

constexpr const char* kHostName = "Sorvenix Folders";
constexpr int kOpenArena = 113;

// ---- a master that takes submissions ---------------------------------------------------

// Plays the master's side of one exchange per connection (challenge, the
// client's answer and path, an empty list) and keeps the paths it was sent.
// Stops by itself after 120 s.
class SubmitMaster {
 public:
  SubmitMaster() {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(m_listen, 4) != 0) return;
    socklen_t size = sizeof local;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&local), &size);
    m_port = ntohs(local.sin_port);
    m_thread = std::thread([this] { Run(); });
  }
  ~SubmitMaster() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) close(m_listen);
  }
  int Port() const { return m_port; }
  std::string Paths() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_paths;
  }

 private:
  static std::string Receive(int fd, size_t wanted) {
    std::string bytes;
    const auto end = Clock::now() + std::chrono::seconds(3);
    char buffer[4096];
    while (bytes.size() < wanted && Clock::now() < end) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 20) != 1) continue;
      const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, wanted - bytes.size()), 0);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }
  static void Send(int fd, const std::string& bytes) { send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  void Serve(int fd) {
    Receive(fd, 4);  // hello
    Send(fd, std::string("\xFE\xFC\xFE\xFF", 4) + std::string(16, '\x11'));
    const std::string answer = Receive(fd, 24);
    std::string path;
    if (answer.size() == 24 && static_cast<unsigned char>(answer[21]) == 0x80) {
      const std::string length = Receive(fd, 4);
      uint32_t size = 0;
      for (size_t i = 0; i < length.size(); ++i) size |= static_cast<uint32_t>(static_cast<unsigned char>(length[i])) << (8 * i);
      path = Receive(fd, std::min<uint32_t>(size, 65536));
    }
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_paths += path + "\n";
    }
    Send(fd, std::string("\xFE\xFB\xFE\xFF", 4) + std::string(4, '\0'));
  }

  void Run() {
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (!m_stop && Clock::now() < end) {
      pollfd wait{m_listen, POLLIN, 0};
      if (poll(&wait, 1, 20) != 1) continue;
      const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Serve(fd);
      close(fd);
    }
  }

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::string m_paths;
  std::thread m_thread;
};

// ---- the settings ------------------------------------------------------------------------

std::string Setting(const std::string& group, const std::string& id, const char* type, const std::string& value) {
  return "\t\t<setting group=\"" + group + "\" id=\"" + id + "\" type=\"" + type + "\">\r\n\t\t\t<value>" + value +
         "</value>\r\n\t\t</setting>\r\n";
}

std::string SettingsFixture(int masterPort) {
  std::string key;
  game_GetCompactName(kOpenArena, &key);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string text = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE sorvenix-data>\r\n<sorvenix-data>\r\n\t<settings>\r\n";
  text += Setting("network", "ConnectionSpeed", "dword", "56000");
  text += Setting("misc", "ShowSplashscreen", "bool", "FALSE");
  text += Setting("pings", "PingServers", "bool", "FALSE");
  text += Setting("masters\\sorvenix", "Count", "dword", "1");
  text += Setting("masters\\sorvenix", "master1", "string", "127.0.0.1");
  text += Setting("masters\\sorvenix", "Port", "dword", std::to_string(masterPort));
  text += Setting("locations\\" + key, "Expand", "bool", "TRUE");
  // Only OpenArena in the tree: both folders stay near its top, away from
  // the margins where a drag scrolls the tree.
  for (DWORD game = 1; game <= GAME_MAX_ID; ++game) {
    std::string other;
    game_GetCompactName(game, &other);
    for (char& c : other) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (game != kOpenArena && !other.empty() && other != key)
      text += Setting("locations\\" + other, "Active", "bool", "FALSE");
  }
  text += Setting("folders", "Count", "dword", "2");
  text += Setting("folders\\0", "Name", "string", "First");
  text += Setting("folders\\0", "GameType", "int", std::to_string(kOpenArena));
  text += Setting("folders\\1", "Name", "string", "Holding");
  text += Setting("folders\\1", "GameType", "int", std::to_string(kOpenArena));
  text += Setting("folders", "SelectedFolder", "dword", std::to_string(0xE0000000u));
  text += "\t</settings>\r\n</sorvenix-data>\r\n";
  return text;
}

// Every (group, id) -> value of a Settings.xml.
std::map<std::pair<std::string, std::string>, std::string> ReadSettings(const std::string& text) {
  std::map<std::pair<std::string, std::string>, std::string> values;
  size_t at = 0;
  while ((at = text.find("<setting group=\"", at)) != std::string::npos) {
    const size_t groupStart = at + 16;
    const size_t groupEnd = text.find('"', groupStart);
    const size_t idStart = text.find("id=\"", groupEnd) + 4;
    const size_t idEnd = text.find('"', idStart);
    const size_t close = text.find("</setting>", idEnd);
    const size_t valueStart = text.find("<value>", idEnd);
    std::string value;
    if (valueStart != std::string::npos && valueStart < close) {
      const size_t valueEnd = text.find("</value>", valueStart);
      value = text.substr(valueStart + 7, valueEnd - valueStart - 7);
    }
    values[{text.substr(groupStart, groupEnd - groupStart), text.substr(idStart, idEnd - idStart)}] = value;
    at = close == std::string::npos ? text.size() : close;
  }
  return values;
}

// The folders whose stored entries hold the key, one element per entry.
std::vector<std::string> EntriesOf(const std::string& settingsText, const std::string& key) {
  std::vector<std::string> groups;
  for (const auto& [name, value] : ReadSettings(settingsText)) {
    if (value == key && name.first.rfind("folders\\", 0) == 0 && name.first.find("\\servers") != std::string::npos &&
        name.second.find('-') == std::string::npos && name.second != "Count")
      groups.push_back(name.first);
  }
  return groups;
}

// ---- the program -------------------------------------------------------------------------

// The program with the places it publishes.
class FoldersProgram : public Program {
 public:
  explicit FoldersProgram(const TempDir& root) : Program(root, SV_SORVENIX_BINARY) {}
  // The place ("folder e0000001", "row0", "list") on the screen.
  bool Place(const std::string& name, wxPoint* point) const {
    for (const std::string& line : Lines(State("places"))) {
      if (line.rfind(name + " ", 0) != 0) continue;
      std::istringstream in(line.substr(name.size() + 1));
      return static_cast<bool>(in >> point->x >> point->y);
    }
    return false;
  }
  // Visible windows of the program with the name.
  std::vector<std::string> Windows(const char* name) const {
    return Lines(Output({kXdotool, "search", "--onlyvisible", "--pid", std::to_string(Pid()), "--name", name}));
  }
  // The smallest of them that is not among those to skip: the toolkit
  // adds a screen-sized helper window with the same name.
  std::string SmallestWindow(const char* name, const std::vector<std::string>& skip = {}) const {
    std::string found;
    long smallest = 0;
    for (const std::string& id : Windows(name)) {
      if (std::find(skip.begin(), skip.end(), id) != skip.end()) continue;
      const wxRect area = WindowArea(id);
      const long size = static_cast<long>(area.width) * area.height;
      if (size > 0 && (found.empty() || size < smallest)) {
        found = id;
        smallest = size;
      }
    }
    return found;
  }
};

// Where the pointer is ("x:96 y:153 screen:0 window:0").
wxPoint Pointer() {
  wxPoint point(-1, -1);
  std::sscanf(Output({kXdotool, "getmouselocation"}).c_str(), "x:%d y:%d", &point.x, &point.y);
  return point;
}

// A click at the point.  `mousemove --sync` waits for the pointer to leave
// where it is, so a move to the very place it already rests (where a drag
// just ended) gives up, and a `click` chained to it is never sent.
void Click(const wxPoint& point) {
  if (Pointer() != point)
    Output({kXdotool, "mousemove", "--sync", std::to_string(point.x), std::to_string(point.y)});
  Output({kXdotool, "click", "1"});
  gui_Pump(300);
}

void Key(const char* key) {
  Output({kXdotool, "key", "--clearmodifiers", key});
  gui_Pump(300);
}

// Drags with the left button in small steps, as a hand does: first a few
// pixels within the list (the drag starts past the toolkit's threshold),
// then to the target, where it rests a moment before the button goes up.
void Drag(const wxPoint& from, const wxPoint& to) {
  const auto move = [](int x, int y) {
    Output({kXdotool, "mousemove", "--sync", std::to_string(x), std::to_string(y)});
    gui_Pump(100);
  };
  move(from.x, from.y);
  Output({kXdotool, "mousedown", "1"});
  gui_Pump(300);
  for (int step = 1; step <= 4; ++step) move(from.x + 3 * step, from.y + 3 * step);
  for (int step = 1; step <= 10; ++step)
    move(from.x + (to.x - from.x) * step / 10, from.y + (to.y - from.y) * step / 10);
  move(to.x + 1, to.y);
  move(to.x, to.y);
  gui_Pump(500);
  Output({kXdotool, "mouseup", "1"});
  gui_Pump(500);
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line == text) return true;
  return false;
}

bool Answered(const FoldersProgram& program, const std::string& key) {
  for (const std::string& line : Lines(program.State("servers")))
    if (line.rfind(key + "\t", 0) == 0 && line.size() >= 2 && line.substr(line.size() - 2) == "\t1") return true;
  return false;
}

// The text on the clipboard (the program is asked for it when it owns it).
std::string ClipboardText() {
  std::string text;
  if (!wxTheClipboard->Open()) return text;
  wxTextDataObject data;
  if (wxTheClipboard->IsSupported(wxDF_TEXT) && wxTheClipboard->GetData(data)) text = data.GetText().utf8_string();
  wxTheClipboard->Close();
  return text;
}

// The list shows the folder with that many rows.
bool Shows(const FoldersProgram& program, const char* folder, int rows) {
  return Contains(Lines(program.State("places")), std::string("shown ") + folder + " " + std::to_string(rows));
}

// ---- the test ----------------------------------------------------------------------------

TEST(FoldersEndToEnd, AddDragCopyDeleteAndPasteAServer) {
  const char* netns = std::getenv("SV_FOLDERS_PRIVATE_NETNS");
  if (!netns || std::strcmp(netns, "1") != 0)
    GTEST_SKIP() << "runs only inside a private network namespace (ctest: shell.folders_e2e_gui_test.private_netns)";
  if (std::strlen(SV_SORVENIX_BINARY) == 0 || access(SV_SORVENIX_BINARY, X_OK) != 0)
    GTEST_SKIP() << "the Sorvenix program is not built";
  if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
  if (access(kXdotool, X_OK) != 0) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";

  const int port = openarena::FreeUdpPort();
  ASSERT_GT(port, 0);
  openarena::Server server;
  ASSERT_TRUE(server.Start(port, {"+set", "sv_hostname", kHostName, "+map", "oa_dm1"}));
  SubmitMaster master;
  ASSERT_GT(master.Port(), 0);
  const std::string key = "127.0.0.1:" + std::to_string(port);

  TempDir root;
  FoldersProgram program(root);
  program.WriteSettings(SettingsFixture(master.Port()));
  program.StartMain();
  ASSERT_GT(program.Pid(), 0);
  ASSERT_TRUE(WaitFor([&] { return Contains(Lines(program.State("status.log")), "Welcome to Sorvenix!"); }, 30))
      << "the program did not start";
  wxPoint list, first, second;
  ASSERT_TRUE(WaitFor([&] { return program.Place("list", &list) && program.Place("folder e0000001", &second); }, 20))
      << "no places published:\n" << program.State("places");
  ASSERT_TRUE(program.Place("folder e0000000", &first));
  std::vector<std::string> mains;
  ASSERT_TRUE(WaitFor([&] { return !(mains = program.Windows("Sorvenix")).empty(); }, 10));
  // No window manager runs under Xvfb: each window is focused directly.
  Output({kXdotool, "windowfocus", "--sync", mains.front()});

  // Insert in the list opens the dialog for the selected folder "First".
  Click(list);
  Key("Insert");
  std::vector<std::string> dialogs;
  ASSERT_TRUE(WaitFor([&] { return !(dialogs = program.Windows("Add Server")).empty(); }, 10)) << "no dialog";
  const std::string dialog = program.SmallestWindow("Add Server");
  Output({kXdotool, "windowfocus", "--sync", dialog});
  // The dialog's size is in dialog units, so its address field sits at the
  // same share of it on any screen: x 110 to 267 of 277, y 72 to 84 of 160.
  const wxRect area = WindowArea(dialog);
  Click(wxPoint(area.x + area.width * 188 / 277, area.y + area.height * 78 / 160));
  // The address with its port, pasted from our clipboard into the address.
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->SetData(new wxTextDataObject(key));
  wxTheClipboard->Close();
  Key("ctrl+v");
  gui_Pump(1000);  // the program asks us for the clipboard
  Key("Return");
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::vector<std::string> shown = program.Windows("Add Server");
        return std::find(shown.begin(), shown.end(), dialog) == shown.end();
      },
      10))
      << "the dialog stayed open; windows: " << [&] {
           std::string names;
           for (const std::string& id : program.Windows(""))
             names += Output({kXdotool, "getwindowname", id});
           return names;
         }();

  ASSERT_TRUE(WaitFor([&] { return Answered(program, key); }, 30)) << program.State("servers");
  ASSERT_TRUE(WaitFor([&] { return program.State("rows").find(kHostName) != std::string::npos; }, 20))
      << program.State("rows");
  ASSERT_TRUE(WaitFor([&] { return master.Paths().find("/ip/127.0.0.1/") != std::string::npos; }, 20))
      << "the master got: " << master.Paths();
  ASSERT_TRUE(WaitFor([&] { return EntriesOf(program.Settings(), key) == std::vector<std::string>{"folders\\0\\servers"}; }, 20))
      << program.Settings();

  // Dragged onto "Holding".
  wxPoint row;
  ASSERT_TRUE(WaitFor([&] { return program.Place("row0", &row); }, 10));
  Output({kXdotool, "windowfocus", "--sync", mains.front()});
  // Where the folders are now: adding the server may have scrolled the tree.
  gui_Pump(1500);
  ASSERT_TRUE(program.Place("folder e0000001", &second));
  ASSERT_TRUE(program.Place("row0", &row));
  Drag(row, second);
  ASSERT_TRUE(WaitFor([&] { return EntriesOf(program.Settings(), key) == std::vector<std::string>{"folders\\1\\servers"}; }, 20))
      << "the drag did not move the server:\n" << program.State("places");

  // After the drag the tree still takes clicks: "Holding" shows the server.
  Click(second);
  ASSERT_TRUE(WaitFor([&] { return Shows(program, "e0000001", 1); }, 10))
      << "a click on the tree after the drag selected nothing:\n" << program.State("places");
  // Copied, deleted (the question answered Yes) and pasted back into "First".
  ASSERT_TRUE(WaitFor([&] { return program.Place("row0", &row); }, 10));
  Click(row);
  Key("ctrl+c");
  ASSERT_TRUE(WaitFor([&] { return ClipboardText().find(key) != std::string::npos; }, 10))
      << "copied: " << ClipboardText();
  const std::vector<std::string> before = program.Windows("Sorvenix");
  Key("Delete");
  std::string question;
  // The question is the new window named after the program.
  ASSERT_TRUE(WaitFor([&] { return !(question = program.SmallestWindow("Sorvenix", before)).empty(); }, 10))
      << "no question";
  Output({kXdotool, "windowfocus", "--sync", question});
  Key("Return");
  ASSERT_TRUE(WaitFor([&] { return Shows(program, "e0000001", 0) && EntriesOf(program.Settings(), key).empty(); }, 20))
      << "the delete left the server:\n" << program.State("places") << program.Settings();
  Output({kXdotool, "windowfocus", "--sync", mains.front()});
  ASSERT_TRUE(program.Place("folder e0000000", &first));
  Click(first);
  ASSERT_TRUE(WaitFor([&] { return Shows(program, "e0000000", 0); }, 10)) << program.State("places");
  Click(list);
  Key("ctrl+v");
  gui_Pump(1000);  // the program asks us for the clipboard
  ASSERT_TRUE(WaitFor([&] { return EntriesOf(program.Settings(), key) == std::vector<std::string>{"folders\\0\\servers"}; }, 20))
      << "the paste did not store the server:\n" << program.State("places") << program.Settings();

  const pid_t quit = program.Start({"quit"});
  ASSERT_GT(quit, 0);
  EXPECT_EQ(Program::WaitForChild(quit, 15), 0);
  EXPECT_EQ(program.WaitForExit(20), 0);
  // Stored once, in the folder it was pasted into.
  EXPECT_EQ(EntriesOf(program.Settings(), key), std::vector<std::string>{"folders\\0\\servers"}) << program.Settings();
}

}  // namespace
