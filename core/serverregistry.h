#pragma once
// Per-game server registries: for each game slot 0 to 159 (the slot is the
// game type id) the known server records by position plus a map from address
// key to record.  Parsers, the LAN and master-list code and the folder loader
// look an address up before they create a record and register what they
// create; job builders walk a registry by position.  Unregistering empties a
// position; positions are never reused and never move, so a walk by position
// stays valid while servers come and go.  Registries never own records.
//
// Each registry has its own lock, held by each operation for its own
// duration; no operation holds two registry locks.  An operation may take a
// record's name lock while holding a registry lock, so never call these
// functions while holding a record's name lock.
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sync.h"
#include "platform/types.h"

struct CServerRecord;

constexpr int SRV_REGISTRY_COUNT = 160;

struct CServerRegistry {
  int slot = 0;
  std::vector<CServerRecord*> records;  // a position emptied by unregistering holds null
  SyncHandle lock = nullptr;
  std::unordered_map<std::string, CServerRecord*> addressMap;
};

// The registries in slot order (the registry of slot n at position n).
// Created when the main frame creates its client area, freed when it is
// destroyed; use the functions below rather than the array.
struct CServerRegistryList {
  std::shared_mutex lock;
  // Never destroyed: registries not freed by srv_FreeRegistries (a test or a
  // fuzz target that ends without it) stay reachable at exit instead of
  // being reported as leaked after static destruction.
  std::vector<CServerRegistry*>& registries = *new std::vector<CServerRegistry*>;
};
extern CServerRegistryList g_serverRegistries;

void srv_InitRegistries();
void srv_FreeRegistries();
// Null outside 0 to 159 or before srv_InitRegistries.
CServerRegistry* srv_GetRegistry(int slot);
CServerRegistry* srv_GetOrCreateRegistry(int slot);
CServerRegistry* srv_NewRegistry(int slot);
void srv_FreeRegistry(CServerRegistry* registry);

// The key a record is registered under: for game 18 "host:port/path" of its
// host name, query port and website text, else its address key.
std::string srv_RegistryKey(CServerRecord* record);

CServerRecord* srv_FindServer(int slot, const std::string& addressKey);
CServerRecord* srv_FindServerByAddress(int slot, const char* addressKey);

// Registers the record under its key (with check 1 only when the key is not
// registered yet; the check and the append happen under one hold of the
// lock).  Returns the number of positions afterwards, 0 when there is no
// registry or its lock cannot be taken.
int srv_RegisterServer(int slot, CServerRecord* record, int check);
// The record's position, -1 when absent or for a null registry.
int srv_RegistryIndexOf(CServerRegistry* registry, CServerRecord* record);
// Both return the number of positions, which never changes by unregistering.
int srv_UnregisterServerAt(int slot, int position);
int srv_UnregisterServer(int slot, CServerRecord* record);

CServerRecord* srv_RegistryGetAt(CServerRegistry* registry, int position);
CServerRecord* srv_GetServerAt(int slot, int position);
// Emptied positions included; 0 without a registry.
int srv_GetServerCount(int slot);

// Re-keys a registered record after the user changed its address
// ("host:port"; for IPX servers "nnnnnnnn:nnnnnnnnnnnn:port").  The record's
// address key, IP text, query port, IP address, socket address and map key
// follow, and with a host name (not null; empty: none) the host name, all in
// one hold of the record's name lock.  Returns 1 when changed; 0 (nothing
// changed) when the record is not registered under its current key in the
// slot, another record holds the new key, the host part does not fit (or is
// no IPX address for an IPX server) or the port is not 0 to 65535.
int srv_ChangeServerAddress(int slot, CServerRecord* record, const char* addressText,
                            const char* hostName = nullptr);
