#pragma once
// Made-up servers for the benchmarks: a random address and game, a name with
// colour codes, a map and figures, registered in the game's registry.  The
// caller puts them in its sets.
#include <cstdio>
#include <random>
#include <string>

#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"

inline CServerRecord* bench_MakeServer(std::mt19937& random, int index, DWORD folder) {
  static const char* const kWords[] = {"Arena", "^1Frag", "Base", "Clan", "Public", "Pro", "^3CTF", "Duel"};
  char key[32];
  const unsigned a = 1 + random() % 223, b = random() % 256, c = random() % 256, d = 1 + random() % 254;
  const unsigned port = 27960 + random() % 10;
  std::snprintf(key, sizeof key, "%u.%u.%u.%u:%u", a, b, c, d, port);
  const int game = 1 + static_cast<int>(random() % 126);
  CServerRecord* s = srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, folder, 0, game);
  s->gameType.store(game);
  const std::string name =
      std::string(kWords[random() % 8]) + " " + kWords[random() % 8] + " #" + std::to_string(index);
  srv_SetName(s, name.c_str());
  srv_SetMap(s, kWords[random() % 8]);
  s->currentPlayers.store(static_cast<int>(random() % 32));
  s->maxPlayers.store(32);
  s->bots.store(static_cast<int>(random() % 4));
  s->ping.store(static_cast<int>(random() % 600) - 1);
  s->responseTime.store(static_cast<int>(random() % 900));
  s->answerCount.store(static_cast<int>(random() % 4 != 0));
  srv_RegisterServer(game, s, 0);
  return s;
}
