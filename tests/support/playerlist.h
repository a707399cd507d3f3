#pragma once
// A server's player list as one reply leaves it: exactly these names, in
// this order (player ids 0, 1, ...), the others purged.  Header-only: the
// tests that use it link the core.
#include <initializer_list>

#include "core/records.h"

inline void test_SetPlayers(CServerRecord* server, std::initializer_list<const char*> names) {
  srv_ClearPlayersSeen(server);
  int id = 0;
  for (const char* name : names)
    srv_UpdatePlayer(server, name, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, id++, nullptr, 0, 0, 0, 0, 1);
  srv_PurgeUnseenPlayers(server);
}
