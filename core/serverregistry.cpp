/*
 * Keeps server records in numbered registries, each pairing a list, where a record has a position,
 * with a map from a text key to the record. Calls first find the registry under the list lock, let
 * that go, then work under the registry's own lock. Where a record's name lock is needed as well,
 * it is taken after the registry's lock, or taken and released before it. Removal empties a
 * position instead of closing the gap, so positions stay valid and counts include the emptied
 * places.
 */
#include "core/serverregistry.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "core/game.h"
#include "core/records.h"

CServerRegistryList g_serverRegistries;

namespace {

// A game's registry can hold thousands of servers.
constexpr size_t kMapBuckets = 256;

int registryCount(CServerRegistry* registry) { return static_cast<int>(registry->records.size()); }

// The caller holds g_serverRegistries.lock.
CServerRegistry* findRegistryLocked(int slot) {
  auto& list = g_serverRegistries.registries;
  // created in slot order, so the slot's own position is the usual answer
  if (slot >= 0 && static_cast<size_t>(slot) < list.size() && list[slot]->slot == slot) return list[slot];
  // Needed once a registry could not be created: if slot 2 failed, slot 3 sits at index 2 and the
  // direct look misses it.
  for (CServerRegistry* registry : list)
    if (registry->slot == slot) return registry;
  return nullptr;
}

// The record's cached position belongs to the registry of its own game; a
// search in any other registry (slot 0 holds servers of every game) must
// leave it alone.
bool ownsCachedPosition(CServerRegistry* registry, CServerRecord* record) {
  return registry->slot != 0 && registry->slot == record->gameType;
}

// The caller holds the registry's lock.
int indexOfLocked(CServerRegistry* registry, CServerRecord* record) {
  const int cached = record->registrySlot;
  // a cached position is trusted only when it still holds the record
  if (registry->slot != 0 && cached >= 0 && cached < registryCount(registry) && registry->records[cached] == record)
    return cached;
  // The first match wins. A record registered at 3 and again at 7 has 7 cached; once 7 is removed,
  // this scan finds 3 and caches that instead.
  int found = -1;
  for (size_t i = 0; i < registry->records.size(); ++i) {
    if (registry->records[i] == record) {
      found = static_cast<int>(i);
      break;
    }
  }
  if (ownsCachedPosition(registry, record)) record->registrySlot = found;
  return found;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads two digits per byte, so "0A" gives 0 * 16 + 10 = 10. On failure, bytes already converted
// stay in out, so its contents count only when the result is true.
bool readHexBytes(const std::string& text, size_t start, int count, BYTE* out) {
  for (int i = 0; i < count; ++i) {
    const size_t at = start + 2 * static_cast<size_t>(i);
    if (at + 1 >= text.size()) return false;
    const int high = hexValue(text[at]);
    const int low = hexValue(text[at + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<BYTE>(high * 16 + low);
  }
  return true;
}

// The IPX socket address as the socket layer keeps it: family, network
// number, node number, socket (the port, network byte order).
struct IpxSocketAddress {
  uint16_t family;
  BYTE network[4];
  BYTE node[6];
  uint16_t socket;
};
// The fields take 2 + 4 + 6 + 2 = 14 bytes.
static_assert(sizeof(IpxSocketAddress) <= 16, "fits the record's 16 bytes");

// An IPX host part: 8 hex digits, one separator, 12 hex digits.
constexpr size_t kIpxHostLength = 21;

// Network and node are filled only for IPX text and stay zero otherwise.
struct ParsedAddress {
  std::string host;
  int port = 0;
  BYTE network[4] = {};
  BYTE node[6] = {};
};

// Splits the text at its last colon. A missing or non-numeric port becomes 0, so "host" and
// "host:" are both accepted with port 0. On a false result out may be partly filled and must not
// be used.
bool parseAddress(const char* text, int ipFlag, int gameType, ParsedAddress* out) {
  std::string all(text);
  size_t colon = all.rfind(':');
  long port = 0;
  if (colon == std::string::npos) {
    out->host = all;
  } else {
    out->host = all.substr(0, colon);
    const char* digits = all.c_str() + colon + 1;
    char* end = nullptr;
    port = std::strtol(digits, &end, 10);
    if (end == digits) port = 0;
  }
  // Also catches a number too big for long, which strtol clamps to the limit of the type.
  if (port < 0 || port > 65535) return false;
  out->port = static_cast<int>(port);
  if (!ipFlag) {
    if (out->host.size() != kIpxHostLength) return false;
    // The network takes characters 0 to 7 and the node starts at 9; the separator at 8 may be any
    // character.
    return readHexBytes(out->host, 0, 4, out->network) && readHexBytes(out->host, 9, 6, out->node);
  }
  // stream hosts are names of any length; only their IP text is cut
  if (gameType == GAME_MUSIC) {
    out->host.resize(std::min(out->host.size(), SRV_IPTEXT_MAX));
    return true;
  }
  return out->host.size() <= SRV_IPTEXT_MAX;
}

// The caller holds the record's name lock.
void applyAddress(CServerRecord* record, const char* text, const ParsedAddress& parsed) {
  // The key keeps the text as given, even where ipText holds a shortened host.
  record->addressKey = text;
  record->ipText = parsed.host;
  record->queryPort = static_cast<uint32_t>(parsed.port);
  // inet_addr already returns network byte order, so the value goes into the socket address below
  // unswapped. A host that is not a dotted address gives INADDR_NONE.
  record->ipAddress = inet_addr(parsed.host.c_str());
  if (record->ipFlag) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(parsed.port));
    address.sin_addr.s_addr = record->ipAddress;
    static_assert(sizeof address <= sizeof record->ipSockAddr, "fits the record's 16 bytes");
    std::memcpy(record->ipSockAddr, &address, sizeof address);
  } else {
    IpxSocketAddress address{};
    address.family = AF_IPX;
    std::memcpy(address.network, parsed.network, sizeof address.network);
    std::memcpy(address.node, parsed.node, sizeof address.node);
    address.socket = htons(static_cast<uint16_t>(parsed.port));
    // The copy below may be shorter than the field, so clearing first keeps old bytes out of its
    // tail.
    std::memset(record->ipxSockAddr, 0, sizeof record->ipxSockAddr);
    std::memcpy(record->ipxSockAddr, &address, sizeof address);
  }
}

// The caller holds the record's name lock.
std::string registryKeyLocked(CServerRecord* record) {
  // Other games are keyed by their address text. A music record is keyed by host, port and website
  // instead: host h, port 8000 and website live give "h:8000/live". Changing any of these fields
  // changes the key, so the map entry has to move with it.
  if (record->gameType != GAME_MUSIC) return record->addressKey;
  char port[16];
  std::snprintf(port, sizeof port, "%u", record->queryPort.load());
  return record->hostName + ":" + port + "/" + record->website;
}

}  // namespace

// ---- the registries ----------------------------------------------------------------

CServerRegistry* srv_NewRegistry(int slot) {
  // Either a registry with a working lock comes back or null does; a half-built one is deleted
  // here.
  CServerRegistry* registry = new (std::nothrow) CServerRegistry;
  if (!registry) return nullptr;
  registry->slot = slot;
  registry->lock = sync_CreateMutex();
  if (!registry->lock) {
    delete registry;
    return nullptr;
  }
  registry->addressMap.reserve(kMapBuckets);
  return registry;
}

void srv_FreeRegistry(CServerRegistry* registry) {
  if (!registry) return;
  sync_CloseHandle(registry->lock);
  delete registry;
}

void srv_InitRegistries() {
  std::unique_lock guard(g_serverRegistries.lock);
  for (int slot = 0; slot < SRV_REGISTRY_COUNT; ++slot) {
    // Existing registries are kept, so calling this again only fills in slots that are absent.
    if (findRegistryLocked(slot)) continue;
    if (CServerRegistry* registry = srv_NewRegistry(slot)) g_serverRegistries.registries.push_back(registry);
  }
}

// srv_GetRegistry hands out pointers that outlive its hold on the list lock, so no other thread
// may still be using a registry when this runs.
void srv_FreeRegistries() {
  std::unique_lock guard(g_serverRegistries.lock);
  for (CServerRegistry* registry : g_serverRegistries.registries) srv_FreeRegistry(registry);
  g_serverRegistries.registries.clear();
}

CServerRegistry* srv_GetRegistry(int slot) {
  if (slot < 0 || slot >= SRV_REGISTRY_COUNT) return nullptr;
  std::shared_lock guard(g_serverRegistries.lock);
  return findRegistryLocked(slot);
}

CServerRegistry* srv_GetOrCreateRegistry(int slot) {
  // Held exclusively from the search to the insertion; otherwise two threads could both miss the
  // slot and add two registries for it.
  std::unique_lock guard(g_serverRegistries.lock);
  if (CServerRegistry* registry = findRegistryLocked(slot)) return registry;
  CServerRegistry* registry = srv_NewRegistry(slot);
  if (registry) g_serverRegistries.registries.push_back(registry);
  return registry;
}

// ---- lookups and registration --------------------------------------------------------

std::string srv_RegistryKey(CServerRecord* record) {
  if (!record || !srv_LockName(record)) return std::string();
  std::string key = registryKeyLocked(record);
  srv_UnlockName(record);
  return key;
}

// addressKey must have the form srv_RegistryKey gives, which for music records is not the address
// text. Where duplicates share a key, the one registered last is found.
CServerRecord* srv_FindServer(int slot, const std::string& addressKey) {
  CServerRegistry* registry = srv_GetRegistry(slot);
  if (!registry || !sync_Lock(registry->lock)) return nullptr;
  auto it = registry->addressMap.find(addressKey);
  CServerRecord* record = it == registry->addressMap.end() ? nullptr : it->second;
  sync_Unlock(registry->lock);
  return record;
}

CServerRecord* srv_FindServerByAddress(int slot, const char* addressKey) {
  if (!addressKey) return nullptr;
  return srv_FindServer(slot, std::string(addressKey));
}

// With check set, a key already in the map blocks the addition. Without it, a duplicate is
// appended and takes over the key, while the older record keeps its position. The count returned
// does not tell whether the record was added: it is also returned when the key was taken.
int srv_RegisterServer(int slot, CServerRecord* record, int check) {
  CServerRegistry* registry = srv_GetRegistry(slot);
  if (!registry || !record) return 0;
  // formed before the registry's lock: nothing takes a name lock and then a
  // registry lock
  std::string key = srv_RegistryKey(record);
  if (!sync_Lock(registry->lock)) return 0;
  if (!check || registry->addressMap.find(key) == registry->addressMap.end()) {
    registry->records.push_back(record);
    if (slot != 0) record->registrySlot = registryCount(registry) - 1;
    registry->addressMap[key] = record;
  }
  const int count = registryCount(registry);
  sync_Unlock(registry->lock);
  return count;
}

int srv_RegistryIndexOf(CServerRegistry* registry, CServerRecord* record) {
  // A null record is refused because it would match an emptied position.
  if (!registry || !record || !sync_Lock(registry->lock)) return -1;
  const int position = indexOfLocked(registry, record);
  sync_Unlock(registry->lock);
  return position;
}

// Returns the list length, which removal does not change, or 0 when the registry cannot be used.
// An invalid or already emptied position removes nothing but still returns the length.
int srv_UnregisterServerAt(int slot, int position) {
  CServerRegistry* registry = srv_GetRegistry(slot);
  if (!registry || !sync_Lock(registry->lock)) return 0;
  const int count = registryCount(registry);
  CServerRecord* record = position >= 0 && position < count ? registry->records[position] : nullptr;
  if (record) {
    auto it = registry->addressMap.find(srv_RegistryKey(record));
    // a duplicate registered later owns the key now: leave its entry
    if (it != registry->addressMap.end() && it->second == record) registry->addressMap.erase(it);
    if (slot != 0 && record->registrySlot == position) record->registrySlot = -1;
    // Erasing would shift later records and make their cached positions wrong. With A, B, C at 0,
    // 1, 2, removing B leaves C at 2 and the length at 3.
    registry->records[position] = nullptr;
  }
  sync_Unlock(registry->lock);
  return count;
}

int srv_UnregisterServer(int slot, CServerRecord* record) {
  CServerRegistry* registry = srv_GetRegistry(slot);
  if (!registry) return 0;
  // The lock is released between the search and the removal. Since removal shifts nothing and
  // additions go at the end, the position still means this record or an emptied place. A record
  // that is not found gives -1, which removes nothing.
  return srv_UnregisterServerAt(slot, srv_RegistryIndexOf(registry, record));
}

// Null means out of range or emptied, so a loop up to the count must skip nulls rather than stop
// at the first.
CServerRecord* srv_RegistryGetAt(CServerRegistry* registry, int position) {
  if (!registry || !sync_Lock(registry->lock)) return nullptr;
  CServerRecord* record =
      position >= 0 && position < registryCount(registry) ? registry->records[position] : nullptr;
  sync_Unlock(registry->lock);
  return record;
}

CServerRecord* srv_GetServerAt(int slot, int position) {
  return srv_RegistryGetAt(srv_GetRegistry(slot), position);
}

int srv_GetServerCount(int slot) {
  CServerRegistry* registry = srv_GetRegistry(slot);
  if (!registry || !sync_Lock(registry->lock)) return 0;
  const int count = registryCount(registry);
  sync_Unlock(registry->lock);
  return count;
}

int srv_ChangeServerAddress(int slot, CServerRecord* record, const char* addressText, const char* hostName) {
  CServerRegistry* registry = srv_GetRegistry(slot);
  if (!registry || !record || !addressText) return 0;
  ParsedAddress parsed;
  // Parsed before any lock is taken, so bad text is refused with nothing changed.
  if (!parseAddress(addressText, record->ipFlag, record->gameType, &parsed)) return 0;
  if (!sync_Lock(registry->lock)) return 0;
  int changed = 0;
  srv_LockName(record);
  const std::string oldKey = registryKeyLocked(record);
  auto it = registry->addressMap.find(oldKey);
  // The map must lead from the old key to this very record; one that is not registered here, or
  // whose key a duplicate has taken, is left as it is.
  if (it != registry->addressMap.end() && it->second == record) {
    // Readers see the old address or the new one whole: both change in
    // one hold of the name lock.
    const std::string oldAddressKey = record->addressKey;
    const std::string oldHostName = record->hostName;
    applyAddress(record, addressText, parsed);
    if (hostName) record->hostName.assign(hostName, std::min(std::strlen(hostName), SRV_HOSTNAME_MAX));
    // The new key can be formed only after the fields are changed, since a music key is built from
    // them; hence the change first and the undo on a clash.
    auto held = registry->addressMap.find(registryKeyLocked(record));
    if (held != registry->addressMap.end() && held->second != record) {
      // The new key is another server's: taking it would drop that server.
      ParsedAddress old;
      if (parseAddress(oldAddressKey.c_str(), record->ipFlag, record->gameType, &old))
        applyAddress(record, oldAddressKey.c_str(), old);
      record->hostName = oldHostName;
    } else {
      // Erase comes before insert because both keys may be equal, for example when the same
      // address is set again. The other way round, the erase would drop the entry just stored.
      registry->addressMap.erase(oldKey);
      registry->addressMap[registryKeyLocked(record)] = record;
      changed = 1;
    }
  }
  srv_UnlockName(record);
  sync_Unlock(registry->lock);
  return changed;
}
