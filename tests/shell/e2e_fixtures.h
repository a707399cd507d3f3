#pragma once
// What the end-to-end tests of the built program share: Settings.xml
// fixtures and quakestat's view of a real OpenArena server.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/query/qstat_runner.h"
#include "tests/shell/program_helpers.h"
#include "tests/support/openarena.h"

namespace e2e {

constexpr int kOpenArena = 113;                // game type id
constexpr unsigned kFolderCode = 0xE0000000u;  // user folder, slot 0

// One setting as the program writes it.  Groups are "Settings\" dropped and
// lower-case: a group read from the file is taken as it stands, so a value
// under "Settings\Network" here would never be found.
inline std::string Setting(const std::string& group, const std::string& id, const char* type,
                           const std::string& value) {
  return "\t\t<setting group=\"" + group + "\" id=\"" + id + "\" type=\"" + type + "\">\r\n\t\t\t<value>" + value +
         "</value>\r\n\t\t</setting>\r\n";
}

// A whole Settings.xml around the settings.
inline std::string SettingsFile(const std::string& settings) {
  return "<?xml version=\"1.0\"?>\r\n<!DOCTYPE sorvenix-data>\r\n<sorvenix-data>\r\n\t<settings>\r\n" + settings +
         "\t</settings>\r\n</sorvenix-data>\r\n";
}

// Not a first run, no splash, no pings, and the OpenArena server on the
// port in user folder 0, which is selected.
inline std::string LoopbackFolder(int port) {
  // A stored connection speed: not a first run (no wizard, no detection).
  std::string text = Setting("network", "ConnectionSpeed", "dword", "56000");
  text += Setting("misc", "ShowSplashscreen", "bool", "FALSE");
  text += Setting("pings", "PingServers", "bool", "FALSE");
  // quakestat counts the server's bots as players; so does the list then.
  text += Setting("servers", "IncludeBotsInPlayerCount", "bool", "TRUE");
  text += Setting("folders", "Count", "dword", "1");
  text += Setting("folders\\0", "Name", "string", "Loopback");
  text += Setting("folders\\0", "GameType", "int", std::to_string(kOpenArena));
  text += Setting("folders\\0", "Query", "bool", "TRUE");
  text += Setting("folders\\0\\servers", "Count", "dword", "1");
  text += Setting("folders\\0\\servers", "0", "string", "127.0.0.1:" + std::to_string(port));
  text += Setting("folders", "SelectedFolder", "dword", std::to_string(kFolderCode));
  return text;
}

// quakestat's view of the server: name, map and players.
struct Seen {
  std::string name, map;
  int players = -1;
};

inline Seen AskQuakestat(int port) {
  const std::string xml = qstat::Run({"-q3s", "127.0.0.1:" + std::to_string(port), "-xml"});
  Seen seen;
  if (xml.find("status=\"UP\"") == std::string::npos) return seen;
  seen.name = qstat::Element(xml, "name");
  seen.map = qstat::Element(xml, "map");
  const std::string players = qstat::Element(xml, "numplayers");
  seen.players = players.empty() ? -1 : atoi(players.c_str());
  return seen;
}

constexpr int kBots = 2;

// Starts the OpenArena server on the port with two bots and waits (20 s at
// most) until quakestat sees both; *seen is quakestat's last view.
inline bool StartBotServer(openarena::Server* server, int port, const char* hostName, Seen* seen) {
  if (!server->Start(port, {"+set", "sv_hostname", hostName, "+set", "sv_maxclients", "8", "+map", "oa_dm1",
                            "+addbot", "Sarge", "1", "+addbot", "Grism", "1"}))
    return false;
  return programtest::WaitFor(
      [&] {
        *seen = AskQuakestat(port);
        return seen->players == kBots;
      },
      20);
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line == text) return true;
  return false;
}

}  // namespace e2e
