#pragma once
// The add-server dialog's rules without its window: the host-and-port
// normalisation the folder loader shares, the paste of an address, and the
// "&Add" flow (check, refuse duplicates or move a known server, store the
// entry, create the record and start it).  CAddServer (shell/addserver)
// feeds it the controls' texts and shows what it decides.
#include <string>

#include "platform/types.h"

class CSettingsFramework;
struct CServerRecord;

// Normalises "host", "host:port" in place (text holds size bytes): no colon
// past the first character appends ":" and the game's default query port;
// otherwise up to three leading zeros of the port go.  0 when the result
// would not fit (the text is then unchanged), else 1.
int addr_NormalizeHostPort(char* text, size_t size, DWORD game);
std::string addr_NormalizeHostPort(const std::string& text, DWORD game);

// What a paste puts into the dialog: ADDSERVER_PASTE_NONE changes nothing;
// _ADDRESS sets the address only; _BOTH the address and the port.
enum { ADDSERVER_PASTE_NONE = 0, ADDSERVER_PASTE_ADDRESS = 1, ADDSERVER_PASTE_BOTH = 2 };
// The pasted bytes (up to NUL or size): the text to the first CR or LF,
// trimmed; with a colon the port after it (0: nothing) and the host before
// it (at most 63 characters, trailing blanks removed).
int addserver_ParsePaste(const char* data, size_t size, std::string* address, unsigned* port);

// The field that gets the focus after a refusal.
enum { ADDSERVER_FOCUS_NONE = 0, ADDSERVER_FOCUS_ADDRESS, ADDSERVER_FOCUS_PORT, ADDSERVER_FOCUS_FOLDER };

// What the flow asks of the program; the dialog's host is the real one,
// tests give fakes.
class IAddServerHost {
 public:
  virtual ~IAddServerHost() = default;
  // 1 with the dotted address of the name.
  virtual int ResolveHost(const char* name, char* buffer, int size) = 0;
  // The server list moves a known server into the folder.
  virtual void MoveServerToFolder(CServerRecord* server, DWORD folder) = 0;
  // A new record was stored and registered: ping, select, query and submit
  // it to the master server.
  virtual void StartNewServer(CServerRecord* server) = 0;
};

struct CAddServerInput {
  DWORD game = 0;
  DWORD chosenFolder = static_cast<DWORD>(-1);  // the folder list's choice
  std::string addressText;
  std::string portText;
};

struct CAddServerOutcome {
  int done = 0;            // 1: the dialog closes
  std::string error;       // the error box's text when not done
  int focus = ADDSERVER_FOCUS_NONE;
  CServerRecord* server = nullptr;  // the server added or moved
  DWORD folder = 0xFFFFFF;          // the result folder
  std::string hostName;             // the typed name when one was resolved
  int moved = 0;                    // a known server was moved
};

class CAddServerFlow {
 public:
  CAddServerFlow(CSettingsFramework* settings, IAddServerHost* host) : m_settings(settings), m_host(host) {}
  // "&Add".  Once a server was added, further presses do nothing (done 0,
  // no error).
  CAddServerOutcome Add(const CAddServerInput& input);
  int HasAdded() const { return m_added; }

 private:
  CAddServerOutcome AddNew(const CAddServerInput& input, const std::string& key, const std::string& hostName);

  CSettingsFramework* m_settings;
  IAddServerHost* m_host;
  int m_added = 0;
};
