#pragma once
// What the server list uses of joining servers, as stand-ins until the
// launcher is part of the program.
#include <atomic>
#include <string>

#include "core/records.h"

// The clipboard line template when the user set none.
constexpr const char* LAUNCH_DEFAULT_CLIPBOARD_TEMPLATE = "[$server_ip_address]:[$server_port_connect]";

// Replaces the server's variables in the template.  The stand-in knows the
// two of the default clipboard template: the IP text, and the join port
// (the query port when the server reported none); other text stays as it is.
inline void launch_ExpandVariables(const char* text, CServerRecord* server, std::string* out) {
  out->clear();
  if (!text) return;
  std::string ip;
  std::string port;
  if (server) {
    srv_GetText(server, SRV_TEXT_IPTEXT, &ip);
    srv_GetText(server, SRV_TEXT_JOINPORT, &port);
    if (port.empty()) port = std::to_string(server->queryPort.load());
  }
  static const std::string kIp = "[$server_ip_address]";
  static const std::string kPort = "[$server_port_connect]";
  const std::string source = text;
  for (size_t i = 0; i < source.size();) {
    if (source.compare(i, kIp.size(), kIp) == 0) {
      *out += ip;
      i += kIp.size();
    } else if (source.compare(i, kPort.size(), kPort) == 0) {
      *out += port;
      i += kPort.size();
    } else {
      *out += source[i++];
    }
  }
}

class CSorvenixView;

// launch_ConnectToServer (called on the tree view): joins the server by
// starting its game; recordDemo 1 adds the game's demo-recording arguments;
// password null or the connect password; last is 0 from every caller here.
// Once it starts the game it ends every server watch
// (watch_RemoveAllServers).  The launcher installs its implementation here;
// while none is installed nothing is started.
using LaunchConnectToServerFunction = void (*)(CSorvenixView* tree, CServerRecord* server, int recordDemo,
                                               const char* password, int last);
inline std::atomic<LaunchConnectToServerFunction> g_launchConnectToServer{nullptr};

inline void launch_ConnectToServer(CSorvenixView* tree, CServerRecord* server, int recordDemo, const char* password,
                                   int last) {
  if (LaunchConnectToServerFunction connect = g_launchConnectToServer.load())
    connect(tree, server, recordDemo, password, last);
}
