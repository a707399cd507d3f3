/*
 * Turns a server record into the list of editable items and applies an edited item back to the
 * record. props_BuildItems walks the fixed table kItems and lets FillValue read the present
 * values. props_ApplyEdit trims and compares the texts, then either sets one field and sends the
 * change notice, or goes through Rekey when the address or query port changes. Rekey is the step
 * with an order to keep: the conflict check and the key change come first, and the folder entry,
 * window key, passwords and new query follow only when they succeed.
 */
#include "shell/serverpropertiesmodel.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "core/neighbours/regions.h"
#include "core/passwords.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/settings.h"
#include "core/strutil.h"
#include "shell/folderstore.h"

namespace {

// One row of the item table. A row gives its description either behind a line break in prompt or
// in description of its own.
struct ItemText {
  int id;
  const char* category;
  int kind;
  const char* prompt;       // caption and description in one text, or the caption alone
  const char* description;  // null when the prompt holds it
};

// The row order is the display order, and rows of one category stand together because the pane
// opens a new heading whenever the category changes.
constexpr ItemText kItems[] = {
    {PROP_COMMENTS, "General", PROP_KIND_TEXT, "Comments\nString.  Comments and/or information about this server.",
     nullptr},
    {PROP_ADDRESS, "Network", PROP_KIND_TEXT,
     "IP Address\nNetwork address (x.x.x.x).  The TCP/IP network address for this server.", nullptr},
    {PROP_QUERY_PORT, "Network", PROP_KIND_NUMBER,
     "Query Port\nNumber (1-65535).  The UDP port that will respond to server queries and return server, player, "
     "and rule information.  (ie. \"26000\").",
     nullptr},
    {PROP_CONNECT_PORT, "Network", PROP_KIND_NUMBER,
     "Connect Port\nNumber (1-65535).  The port to connect to when joining this server.  (ie. \"26000\").", nullptr},
    {PROP_QUERY_AS_LAN, "Network", PROP_KIND_BOOL, "Query as LAN Server",
     "BOOL (True/False).  This server is on your LAN and requires specially formatted LAN queries to be seen."},
    {PROP_LOCATION, "Region", PROP_KIND_CHOICE, "Location", "Selection.  The geographic location of this server."},
    {PROP_CONNECT_PASSWORD, "Security", PROP_KIND_PASSWORD,
     "Connect Password\nString.  Password to use when connecting to this server.", nullptr},
    {PROP_PROMPT_PASSWORD, "Security", PROP_KIND_BOOL, "Prompt for Connect Password",
     "BOOL (True/False).  Display server password dialog when connecting to this server."},
    {PROP_ADMIN_PASSWORD, "Security", PROP_KIND_PASSWORD,
     "Administration Password\nString.  Password to use when administering this server.", nullptr},
};

// Longest resolved address that is kept, in characters; it equals what the pane's 25-byte lookup
// buffer can hold.
constexpr size_t kResolvedMax = 24;

// Removes white space at both ends and leaves inner spaces: "  my server " gives "my server", and
// a text of blanks gives "". The casts to unsigned char are needed because isspace is undefined
// for negative char values.
std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string BoolText(int value) { return value ? "True" : "False"; }

// Upper and lower case count the same; a text other than "true" gives 0.
int IsTrueText(const std::string& text) { return strcasecmp(text.c_str(), "TRUE") == 0 ? 1 : 0; }

std::string Text(CServerRecord* server, SrvTextField field) {
  std::string text;
  srv_GetText(server, field, &text);
  return text;
}

// The join port is stored as text and may be empty; the query port then serves for connecting too.
// A join port of "26001" gives 26001, while a text without leading digits gives 0.
unsigned ConnectPortOf(CServerRecord* server) {
  const std::string join = Text(server, SRV_TEXT_JOINPORT);
  if (join.empty()) return server->queryPort.load();
  return static_cast<unsigned>(std::strtoul(join.c_str(), nullptr, 10));
}

// Fills an item's shown value from the server.
void FillValue(CServerRecord* server, CServerPropertyItem* item) {
  const int game = server->gameType.load();
  std::string password;
  switch (item->id) {
    case PROP_COMMENTS: item->text = Text(server, SRV_TEXT_COMMENTS); break;
    case PROP_ADDRESS:
      item->text = Text(server, SRV_TEXT_HOSTNAME);
      // The host name is preferred, and the numeric address is shown only when the name is empty.
      if (item->text.empty()) item->text = Text(server, SRV_TEXT_IPTEXT);
      break;
    case PROP_QUERY_PORT: item->value = static_cast<int>(server->queryPort.load()); break;
    case PROP_CONNECT_PORT:
      item->value = static_cast<int>(ConnectPortOf(server));
      // Shown but never editable; props_ApplyEdit has no case for this item.
      item->editable = 0;
      break;
    case PROP_QUERY_AS_LAN:
      item->value = server->queryAsLan.load() ? 1 : 0;
      // Whether the flag can be edited depends on the game, while its value is shown either way.
      item->editable = game_HasFact(static_cast<DWORD>(game), GAME_FACT_KEEPS_QUERY_AS_LAN);
      break;
    // Negative region ids are shown as 0, which the pane displays as no choice.
    case PROP_LOCATION: item->value = std::max(0, server->regionId.load()); break;
    case PROP_CONNECT_PASSWORD: srv_GetPassword(server, SRV_PASSWORD_CONNECT, &item->text); break;
    case PROP_ADMIN_PASSWORD: srv_GetPassword(server, SRV_PASSWORD_ADMIN, &item->text); break;
    case PROP_PROMPT_PASSWORD: item->value = srv_GetPromptForPassword(server); break;
    default: break;
  }
  // Runs after the switch because the text is derived from the value: 26000 becomes "26000" and a
  // bool of 1 becomes "True".
  if (item->kind == PROP_KIND_NUMBER) item->text = std::to_string(item->value);
  if (item->kind == PROP_KIND_BOOL) item->text = BoolText(item->value);
}

// The server's folder entry, for a server of a user folder only (the low
// bits of other codes are a game id, not a folder).
void WriteFolderEntry(CServerRecord* server) {
  CSettingsFramework* settings = g_pSettingsFramework;
  const DWORD code = server->treeItemCode.load();
  // Without settings, or for a server outside the user folders, the edit stays in the record and
  // nothing is written here.
  if (!settings || !folder_IsUserFolder(code)) return;
  folder_WriteEntry(settings, folder_SlotOf(code), server->folderSlot.load(), folder_EntryOfServer(server),
                    static_cast<DWORD>(server->gameType.load()));
}

// Re-keys the server with a new address (and host name) or a new port.
// Checked first: a key held by another server of the game is refused.
int Rekey(IServerPropertiesHost* host, CServerRecord* server, const std::string& ipText, const char* hostName,
          unsigned port, const CShownPasswords& shown) {
  const int game = server->gameType.load();
  // Read before the change, since the window registry needs the key under which the window is
  // still registered.
  const std::string oldKey = Text(server, SRV_TEXT_ADDRESSKEY);
  // The key is the address text, a colon and the decimal port, so port 26000 ends it with
  // ":26000".
  const std::string newKey = ipText + ":" + std::to_string(port);
  CServerRecord* holder = srv_FindServer(game, newKey);
  // Finding the server itself is no conflict, as when a newly typed name resolves to the address
  // it already has.
  if (holder && holder != server) {
    host->ShowError(kPropsServerExists);
    return PROPS_REFUSED;
  }
  if (!srv_ChangeServerAddress(game, server, newKey.c_str(), hostName)) {
    // Lost to a concurrent registration, or the record is in no registry.
    host->ShowError(holder ? kPropsServerExists : kPropsUnresolved);
    return PROPS_REFUSED;
  }
  // From here on the record carries its new key. The folder entry is taken from the record, so it
  // must be written after the change.
  WriteFolderEntry(server);
  host->RekeyWindow(oldKey.c_str(), newKey.c_str());
  // The passwords and the prompt setting are set again from the caller's values, after the key
  // change, so that they go with the new key.
  srv_SetPassword(server, SRV_PASSWORD_CONNECT, shown.connect.c_str());
  srv_SetPassword(server, SRV_PASSWORD_ADMIN, shown.admin.c_str());
  srv_SetPromptForPassword(server, shown.prompt);
  host->Requery(server);
  srv_NotifyChanged(server);
  return PROPS_REKEYED;
}

int ApplyAddress(IServerPropertiesHost* host, CServerRecord* server, const std::string& text,
                 const CShownPasswords& shown) {
  std::string resolved;
  // An empty result counts as a failed lookup even when the host reports success.
  if (!host->Resolve(text.c_str(), &resolved) || resolved.empty()) {
    host->ShowError(kPropsUnresolved);
    return PROPS_REFUSED;
  }
  if (resolved.size() > kResolvedMax) resolved.resize(kResolvedMax);
  // A dotted address gives an empty host name; a typed name is kept, cut to SRV_HOSTNAME_MAX
  // bytes. The query port stays as it is.
  const std::string hostName = props_IsDottedAddress(text) ? std::string() : text.substr(0, SRV_HOSTNAME_MAX);
  return Rekey(host, server, resolved, hostName.c_str(), server->queryPort.load(), shown);
}

int ApplyPort(IServerPropertiesHost* host, CServerRecord* server, const std::string& text,
              const CShownPasswords& shown) {
  const unsigned port = props_ReadQueryPort(text);
  // An unusable port text is ignored without a message, unlike an address that cannot be resolved.
  if (port == 0) return PROPS_UNCHANGED;
  // Uses the numeric address already in the record, so a port change needs no lookup; the null
  // host name says that no new name was given.
  return Rekey(host, server, Text(server, SRV_TEXT_IPTEXT), nullptr, port, shown);
}

}  // namespace

// "Connect Port\nNumber" gives the caption "Connect Port" and the description "Number". Without a
// line break the whole text is the caption and the description is emptied.
void props_SplitPrompt(const char* text, std::string* caption, std::string* description) {
  const char* newline = std::strchr(text, '\n');
  if (!newline) {
    *caption = text;
    description->clear();
    return;
  }
  caption->assign(text, static_cast<size_t>(newline - text));
  description->assign(newline + 1);
}

std::vector<CServerPropertyItem> props_BuildItems(CServerRecord* server) {
  std::vector<CServerPropertyItem> items;
  if (!server) return items;
  for (const ItemText& entry : kItems) {
    CServerPropertyItem item;
    item.id = entry.id;
    item.category = entry.category;
    item.kind = entry.kind;
    props_SplitPrompt(entry.prompt, &item.caption, &item.description);
    // Rows with their own description have no line break in the prompt, so the split left the
    // description empty and it is filled here.
    if (entry.description) item.description = entry.description;
    FillValue(server, &item);
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<CRegionChoice> props_LocationChoices(CRegionFramework* regions) {
  std::vector<CRegionChoice> choices;
  if (!regions) return choices;
  for (int id = 0; id < 1000; ++id) {
    if (id == 2) continue;  // "Searching..." is a state, not a place
    CRegionChoice choice;
    choice.id = id;
    // Ids without a name are left out, so positions in the result do not equal region ids.
    if (regions->GetRegionName(id, &choice.name)) choices.push_back(std::move(choice));
  }
  return choices;
}

unsigned props_ReadQueryPort(const std::string& text) {
  if (!str_IsInteger(text.c_str())) return 0;
  // strtoll reports overflow only through errno, which must be cleared first. A number too large
  // for long long comes back as the largest one and is capped like 70000, which gives 65535; one
  // far below zero gives 0.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value <= 0) return 0;
  if (value > 65535 || errno == ERANGE) return 65535;
  return static_cast<unsigned>(value);
}

int props_IsDottedAddress(const std::string& text) {
  in_addr address;
  // inet_pton accepts only four decimal parts of 0 to 255, so a name with three dots still gives
  // 0.
  return std::count(text.begin(), text.end(), '.') == 3 && inet_pton(AF_INET, text.c_str(), &address) == 1 ? 1 : 0;
}

void props_ApplyRegion(CServerRecord* server, int regionId) {
  if (!server) return;
  // Stored first, because the folder entry is built from the record. A regionId of 0 stands for no
  // choice.
  server->regionId.store(regionId);
  WriteFolderEntry(server);
  srv_NotifyChanged(server);
}

int props_ApplyEdit(IServerPropertiesHost* host, CServerRecord* server, int itemId, const std::string& oldText,
                    const std::string& newText, const CShownPasswords& shown) {
  if (!host || !server) return PROPS_UNCHANGED;
  const std::string before = Trimmed(oldText);
  const std::string text = Trimmed(newText);
  // Compared after trimming, so adding a blank at the end is no change and sends no notice.
  if (before == text) return PROPS_UNCHANGED;
  switch (itemId) {
    // Address and port return directly: Rekey sends the change notice itself on success, and a
    // refused edit must not send one. The other handled items share the notice after the switch.
    case PROP_ADDRESS: return ApplyAddress(host, server, text, shown);
    case PROP_QUERY_PORT: return ApplyPort(host, server, text, shown);
    case PROP_QUERY_AS_LAN:
      server->queryAsLan.store(IsTrueText(text));
      WriteFolderEntry(server);
      break;
    case PROP_CONNECT_PASSWORD:
      srv_SetPassword(server, SRV_PASSWORD_CONNECT, text.c_str());
      // Keeps the record's flag in step with the password: 0 after clearing it, 1 otherwise.
      server->storedPassword.store(text.empty() ? 0 : 1);
      break;
    case PROP_ADMIN_PASSWORD: srv_SetPassword(server, SRV_PASSWORD_ADMIN, text.c_str()); break;
    case PROP_PROMPT_PASSWORD: srv_SetPromptForPassword(server, IsTrueText(text)); break;
    case PROP_COMMENTS:
      srv_SetText(server, SRV_TEXT_COMMENTS, text.c_str());
      WriteFolderEntry(server);
      break;
    default: return PROPS_UNCHANGED;
  }
  srv_NotifyChanged(server);
  return PROPS_CHANGED;
}
