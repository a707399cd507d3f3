/*
 * Turns the texts of an add-server form into either a refusal or a server placed in a folder. Add
 * resolves the address, builds an "ip:port" key and looks it up in the registry: a known server is
 * moved or refused, while an unknown one goes to AddNew, which stores the folder entry before it
 * creates, registers and starts the record. Name lookup, moving and starting go through m_host.
 * Once AddNew has made a record it sets m_added, and later calls to Add return an empty outcome.
 * The port normaliser and the paste parser are free functions that keep no state.
 */
#include "shell/addservermodel.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/settings.h"
#include "shell/folderstore.h"

namespace {

constexpr int kLeadingZerosDropped = 3;
constexpr size_t kPastedHostMax = 63;
constexpr size_t kIpTextMax = 24;
constexpr size_t kHostNameMax = 96;
constexpr int kRegionSearching = 2;
// Equals the initial value of CAddServerInput::chosenFolder, so a form whose folder was not
// touched counts as having no choice.
constexpr DWORD kNoFolderChosen = static_cast<DWORD>(-1);

// isspace is defined for unsigned char values and EOF; without the cast a byte above 127 could
// arrive as a negative number.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trim(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// An unsigned decimal read: leading blanks, digits until the first other
// character; anything past 65535 or no digits is 0.
unsigned ReadPort(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  unsigned value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    // Testing after each digit keeps value small enough that the next multiplication cannot wrap.
    // "65536" gives 0, and "27015abc" gives 27015.
    if (value > 65535) return 0;
  }
  return value;
}

// A dotted IPv4 address as typed (four numbers); a name that merely looks
// numeric is resolved like any other.
bool IsDottedAddress(const std::string& text) {
  in_addr address;
  return std::count(text.begin(), text.end(), '.') == 3 && inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// The top four bits of a tree code are its kind: 0x50000003 gives 0x5.
DWORD KindOf(DWORD code) { return code >> 28; }

// Kinds from which Add moves a known server into the chosen folder instead of refusing it as a
// duplicate.
bool IsListOrLanKind(DWORD kind) {
  switch (kind) {
    case 0x2: case 0x4: case 0x5: case 0x6: case 0x7: case 0x9: return true;
    default: return false;
  }
}

CAddServerOutcome Refusal(const std::string& text, int focus) {
  CAddServerOutcome outcome;
  outcome.error = text;
  outcome.focus = focus;
  return outcome;
}

}  // namespace

int addr_NormalizeHostPort(char* text, size_t size, DWORD game) {
  if (!text || size == 0) return 0;
  const std::string normalised = addr_NormalizeHostPort(std::string(text, strnlen(text, size)), game);
  // The extra byte is the closing NUL: a result of 10 characters needs a size of at least 11.
  if (normalised.size() + 1 > size) return 0;
  std::memcpy(text, normalised.c_str(), normalised.size() + 1);
  return 1;
}

std::string addr_NormalizeHostPort(const std::string& text, DWORD game) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return text + ":" + std::to_string(game_GetDefaultPort(game, 0));
  std::string port = text.substr(colon + 1);
  // At most three zeros go, so "host:00027015" becomes "host:27015" but "host:000027015" becomes
  // "host:027015".
  for (int i = 0; i < kLeadingZerosDropped && !port.empty() && port[0] == '0'; ++i) port.erase(0, 1);
  return text.substr(0, colon + 1) + port;
}

int addserver_ParsePaste(const char* data, size_t size, std::string* address, unsigned* port) {
  if (!data) return ADDSERVER_PASTE_NONE;
  std::string text(data, strnlen(data, size));
  const size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  text = Trim(text);
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    if (text.empty()) return ADDSERVER_PASTE_NONE;
    *address = text;
    return ADDSERVER_PASTE_ADDRESS;
  }
  const unsigned value = ReadPort(text.substr(colon + 1));
  if (value == 0) return ADDSERVER_PASTE_NONE;
  std::string host = text.substr(0, std::min(colon, kPastedHostMax));
  while (!host.empty() && IsBlank(host.back())) host.pop_back();
  *address = host;
  *port = value;
  return ADDSERVER_PASTE_BOTH;
}

CAddServerOutcome CAddServerFlow::Add(const CAddServerInput& input) {
  if (m_added) return CAddServerOutcome();
  const std::string typed = Trim(input.addressText);
  std::string ipText;
  std::string hostName;
  if (IsDottedAddress(typed)) {
    ipText = typed.substr(0, kIpTextMax);
  } else {
    char resolved[kIpTextMax + 1] = {};
    if (typed.empty() || !m_host->ResolveHost(typed.c_str(), resolved, sizeof(resolved)))
      return Refusal("The server address appears to be invalid and could not be resolved.", ADDSERVER_FOCUS_ADDRESS);
    ipText = resolved;
    hostName = typed.substr(0, kHostNameMax);
  }
  const unsigned port = ReadPort(input.portText);
  if (port == 0) return Refusal("You must enter a port number before you can add this server", ADDSERVER_FOCUS_PORT);
  // Built from the parsed number, not the typed text, so "027015" and "27015" find the same
  // server.
  const std::string key = ipText + ":" + std::to_string(port);

  CServerRecord* known = srv_FindServer(static_cast<int>(input.game), key);
  if (!known) return AddNew(input, key, hostName);
  // Loaded once, so the kind tests and the folder lookup below work on one and the same value.
  const DWORD code = known->treeItemCode.load();
  if (IsListOrLanKind(KindOf(code))) {
    if (input.chosenFolder == kNoFolderChosen)
      return Refusal("You must select or create a folder before you can add this server", ADDSERVER_FOCUS_FOLDER);
    // A move leaves m_added at 0, so the flow still accepts another Add.
    m_host->MoveServerToFolder(known, input.chosenFolder);
    CAddServerOutcome outcome;
    outcome.done = 1;
    outcome.moved = 1;
    outcome.server = known;
    outcome.folder = input.chosenFolder;
    return outcome;
  }
  if (KindOf(code) == FOLDER_KIND_USER) {
    std::string name;
    if (m_settings) m_settings->GetString(folder_Group(folder_SlotOf(code)).c_str(), "Name", &name, "", 0);
    return Refusal("This server already exists a folder named \"" + name + "\".", ADDSERVER_FOCUS_ADDRESS);
  }
  return Refusal("This server already exists.", ADDSERVER_FOCUS_ADDRESS);
}

CAddServerOutcome CAddServerFlow::AddNew(const CAddServerInput& input, const std::string& key,
                                         const std::string& hostName) {
  // Stricter than the check for a known server: the entry is written under this folder's slot, so
  // the code must belong to a user folder.
  if (input.chosenFolder == kNoFolderChosen || !folder_IsUserFolder(input.chosenFolder))
    return Refusal("You must select or create a folder before you can add this server", ADDSERVER_FOCUS_FOLDER);
  if (!m_settings) return Refusal("The settings are not available.", ADDSERVER_FOCUS_NONE);
  const DWORD folder = input.chosenFolder;
  CFolderEntry entry;
  entry.address = key;
  entry.hostName = hostName;
  // Every value of the entry is written or deleted: a freed entry keeps
  // nothing of the server it held before.
  const DWORD slot = folder_AddEntry(m_settings, folder_SlotOf(folder), entry, input.game);
  CServerRecord* record = srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, folder, slot,
                                     static_cast<int>(input.game));
  CAddServerOutcome outcome;
  outcome.done = 1;
  outcome.folder = folder;
  outcome.hostName = hostName;
  outcome.server = record;
  if (!record) return outcome;
  m_added = 1;
  if (!hostName.empty()) srv_SetText(record, SRV_TEXT_HOSTNAME, hostName.c_str());
  // Set, like the host name, before the record is registered and the change is announced.
  record->regionId.store(kRegionSearching);
  srv_RegisterServer(static_cast<int>(input.game), record, 0);
  srv_NotifyChanged(record);
  m_host->StartNewServer(record);
  return outcome;
}
