// Several datagrams from one server through the receive path of a query
// context: split-reply reassembly, the partial-reply rule, unpacking and the
// parser that the game table picks.
//
// Input: byte 0 picks the game type (1..126, so every row of the game table is
// reachable), byte 1 the query mode (bits 0-2), the LAN flags (bits 3, 4),
// whether an earlier answer counts (bit 5) and whether a descrambling key is
// installed (bit 6; the program ships none, so a made-up one stands in), byte
// 2 the server's player count.
// Then datagrams, each a two-byte little-endian length and that many bytes
// (cut at the end of the input); the length 0xFFFF is a wait in which
// nothing arrived.  Like the query worker, a receive call ends when a reply
// was dispatched or a challenge came, and the next datagram starts a new
// call on the same reassembly state.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/serverreply.h"
#include "tests/fuzz/fuzz_reply.h"

namespace {

constexpr uint16_t kEmptyWait = 0xFFFF;
constexpr int kAttempts = 2;

CServerRecord* RecordFor(int type) {
  static CServerRecord* records[127] = {};
  static bool started = false;
  if (!started) {
    started = true;
    str_InternInit();
    srv_InitRegistries();
    // the registries live for the whole run; freed at exit so the leak check stays quiet
    atexit(srv_FreeRegistries);
  }
  if (records[type] == nullptr) {
    const std::string key = "127.0.0.1:" + std::to_string(20000 + type);
    records[type] = srv_Create("fuzz", nullptr, key.c_str(), nullptr, nullptr, nullptr, 0, 0, type);
  }
  return records[type];
}

void InstallKeystream(bool on) {
  static BYTE table[REPLY_KEYSTREAM_SIZE];
  static bool filled = false;
  if (!filled) {
    filled = true;
    for (int n = 0; n < REPLY_KEYSTREAM_SIZE; ++n) table[n] = static_cast<BYTE>(n * 7 + 3);
  }
  if (on)
    game_SetReplyKeystream("fuzzkey", table);
  else
    game_SetReplyKeystream(nullptr, nullptr);
}

void PrepareRecord(CServerRecord* server, int type, uint8_t flags, uint8_t players) {
  server->gameType = type;
  server->lanFlag = (flags & 0x08) ? 1 : 0;
  server->queryAsLan = (flags & 0x10) ? 1 : 0;
  server->answerCount = (flags & 0x20) ? 1 : 0;
  server->currentPlayers = players;
  server->splitId = 0;
  server->partial = 0;
}

struct Receiver {
  CServerRecord* server;
  int mode;
  CReplyAssembly assembly;
  CReceiveCall call;
  sockaddr_in sender{};
  int pass = 0;
  int32_t challenge = 0;
  uint32_t time = 0;

  void EndCall() {
    call = CReceiveCall();
    pass = 0;
  }

  void Wait() {
    ++pass;
    query_CheckPartialReply(&assembly, &call, server, pass, kAttempts);
    if (call.pendingDispatch) {
      query_DispatchPendingReply(&assembly, &call, server, &sender, time);
      EndCall();
    }
  }

  // An exact copy, so a read past what arrived is a read past the allocation.
  void Arrive(const uint8_t* bytes, int length) {
    std::unique_ptr<BYTE[]> datagram(new BYTE[length > 0 ? length : 1]);
    if (length > 0) memcpy(datagram.get(), bytes, static_cast<size_t>(length));
    pass = 0;
    const ReplyAction action =
        query_HandleDatagram(&assembly, &call, server, mode, datagram.get(), length, &sender, ++time, &challenge);
    if (action != REPLY_HELD && action != REPLY_DISPATCHED_GO_ON) EndCall();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int type = 1 + data[0] % 126;
  CServerRecord* server = RecordFor(type);
  fuzz::ForgetRulesNowAndThen();
  PrepareRecord(server, type, data[1], data[2]);
  InstallKeystream((data[1] & 0x40) != 0);
  auto receiver = std::make_unique<Receiver>();
  receiver->server = server;
  receiver->mode = (data[1] & 7) % 5;
  receiver->sender.sin_family = AF_INET;
  receiver->sender.sin_port = htons(static_cast<uint16_t>(20000 + type));
  receiver->sender.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  size_t at = 3;
  while (at + 2 <= size) {
    const uint16_t length = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
    at += 2;
    if (length == kEmptyWait) {
      receiver->Wait();
      continue;
    }
    const size_t take = std::min<size_t>({length, size - at, static_cast<size_t>(REPLY_DATAGRAM_MAX)});
    receiver->Arrive(data + at, static_cast<int>(take));
    at += take;
  }
  return 0;
}
