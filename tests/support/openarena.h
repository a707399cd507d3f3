#pragma once
// A real OpenArena dedicated server (Debian package openarena-server) on
// 127.0.0.1 for the peer tests.
//
//   if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
//   openarena::Server server;
//   ASSERT_TRUE(server.Start(openarena::FreeUdpPort(), {"+set", "sv_hostname", "Peer", "+map", "oa_dm1"}));
//   ... query 127.0.0.1:server.Port() ...
//
// The server runs in a process group of its own (the start script execs the
// engine, which may start helpers) with a fresh home folder, so no
// configuration of an earlier run leaks in, and its master servers blanked,
// so it never announces itself outside.  The destructor stops the group.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace openarena {

constexpr const char* kServerBinary = "/usr/games/openarena-server";

bool Installed();

// A UDP port that was free a moment ago on 127.0.0.1; 0 when none could be had.
int FreeUdpPort();

class Server {
 public:
  Server() = default;
  ~Server() { Stop(); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Starts the server on 127.0.0.1:port; `words` follow the fixed settings on
  // its command line ("+set", "name", "value", "+map", "oa_dm1", ...).  The
  // server's output goes to /dev/null.  False when it could not be started.
  bool Start(int port, const std::vector<std::string>& words);
  // SIGTERM to the group, SIGKILL after a second; harmless when not running.
  void Stop();

  int Port() const { return m_port; }
  pid_t Pid() const { return m_pid; }

 private:
  TempDir m_home;
  int m_port = 0;
  pid_t m_pid = -1;
};

// The server's limit of connectionless requests (status, info, remote
// console) per sender address: a bucket of 10 that drains by one every
// second; a request that finds it full is dropped without an answer.  A test
// that sends several requests from 127.0.0.1 reserves them here first, so
// none of its own requests is dropped.
class RequestSpacer {
 public:
  // Waits until `count` more requests fit (with a margin for the server's
  // own clock) and counts them as sent now.
  void Reserve(int count);

 private:
  void Drain(int64_t now);
  int m_level = 0;       // requests in the bucket, as the server counts them
  int64_t m_last = 0;    // ms of the last drain
};

// Sends one remote console command (the server needs "+set rconpassword
// <password>"); true when the server answered within timeoutMs.
bool Rcon(int port, const std::string& password, const std::string& command, int timeoutMs = 2000);

// Starts a server on a free port with the console password, two bots
// (Sarge and Grism, joining a moment after the map starts) and the host name,
// and waits up to 40 s until its console answers (any answer: without a
// password it refuses).  The port in *port; false when it never answered.
bool StartConsoleServer(Server* server, RequestSpacer* spacer, const char* hostName, const char* consolePassword,
                        int* port);

}  // namespace openarena
