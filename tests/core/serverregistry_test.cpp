/*
 * Checks the server registries, which hold records by position and by address key, one registry
 * per slot. A record made by srv_Create is registered in a slot, found by key or position, moved
 * to another address and unregistered, while its registrySlot field caches its position.
 * Unregistering empties a position without closing the gap, and many of the expected counts rest
 * on that. The last two tests run the same calls from several threads at once.
 */
#include "core/serverregistry.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/records.h"

namespace {

// Serves both as the registry slot and as the game number given to srv_Create.
constexpr int kQuake3 = 21;

class RegistryTest : public ::testing::Test {
 protected:
  // Registries are rebuilt for each test, so the first record registered in a slot gets position
  // 0.
  void SetUp() override { srv_InitRegistries(); }
  void TearDown() override { srv_FreeRegistries(); }

  // Only the key and game vary. The record comes back unregistered, and tests that change an
  // address set ipFlag themselves. The port is taken from the key, so Key(1) gives a queryPort of
  // 27960.
  static CServerRecord* Make(const std::string& key, int game = kQuake3) {
    return srv_Create("s", nullptr, key.c_str(), nullptr, nullptr, nullptr, 0x10000000 | game, 0, game);
  }
  static std::string Key(int i) { return "10.0.0." + std::to_string(i) + ":27960"; }
  static std::string Text(CServerRecord* record, SrvTextField field) {
    std::string out;
    srv_GetText(record, field, &out);
    return out;
  }
};

TEST_F(RegistryTest, OneRegistryPerSlot) {
  for (int slot = 0; slot < SRV_REGISTRY_COUNT; ++slot) {
    CServerRegistry* registry = srv_GetRegistry(slot);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->slot, slot);
  }
  // Valid slots run from 0 to SRV_REGISTRY_COUNT - 1, and anything outside yields null.
  EXPECT_EQ(srv_GetRegistry(160), nullptr);
  EXPECT_EQ(srv_GetRegistry(-1), nullptr);
  EXPECT_EQ(srv_GetOrCreateRegistry(5), srv_GetRegistry(5));
  // A second call must not append another set of registries.
  srv_InitRegistries();
  EXPECT_EQ(g_serverRegistries.registries.size(), static_cast<size_t>(SRV_REGISTRY_COUNT));
  // A bad slot counts as empty, so a loop over its positions ends at once.
  EXPECT_EQ(srv_GetServerCount(160), 0);
  EXPECT_EQ(srv_GetServerAt(160, 0), nullptr);
}

TEST_F(RegistryTest, RegisterAndFind) {
  CServerRecord* a = Make(Key(1));
  CServerRecord* b = Make(Key(2));
  // The result is the number of positions after the call, so a newly added record sits at the
  // result minus one.
  EXPECT_EQ(srv_RegisterServer(kQuake3, a, 1), 1);
  EXPECT_EQ(srv_RegisterServer(kQuake3, b, 1), 2);
  EXPECT_EQ(a->registrySlot.load(), 0);
  EXPECT_EQ(b->registrySlot.load(), 1);

  struct Case {
    int slot;
    const char* key;
    CServerRecord* expected;
  } const cases[] = {
      {kQuake3, "10.0.0.1:27960", a},
      {kQuake3, "10.0.0.2:27960", b},
      {kQuake3, "10.0.0.3:27960", nullptr},
      {kQuake3, "10.0.0.1:27961", nullptr},
      {kQuake3, nullptr, nullptr},
      {5, "10.0.0.1:27960", nullptr},
      {160, "10.0.0.1:27960", nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(srv_FindServerByAddress(c.slot, c.key), c.expected) << c.slot << " " << (c.key ? c.key : "(null)");
  EXPECT_EQ(srv_GetServerAt(kQuake3, 1), b);
  EXPECT_EQ(srv_GetServerAt(kQuake3, 2), nullptr);
  EXPECT_EQ(srv_GetServerAt(kQuake3, -1), nullptr);
  // 0 means refused; a successful call returns at least 1.
  EXPECT_EQ(srv_RegisterServer(kQuake3, nullptr, 1), 0);
  EXPECT_EQ(srv_RegisterServer(160, a, 1), 0);
}

TEST_F(RegistryTest, DuplicateKeys) {
  CServerRecord* first = Make(Key(1));
  CServerRecord* second = Make(Key(1));
  CServerRecord* third = Make(Key(1));
  EXPECT_EQ(srv_RegisterServer(kQuake3, first, 1), 1);
  // The last argument chooses whether an existing key blocks the registration.
  EXPECT_EQ(srv_RegisterServer(kQuake3, second, 0), 2) << "without the check both are kept";
  EXPECT_EQ(srv_FindServer(kQuake3, Key(1)), second) << "the map points to the later one";
  EXPECT_EQ(srv_RegisterServer(kQuake3, third, 1), 2) << "with the check nothing is added";
  // The call returned 2 just as the successful one before it did, so the count cannot tell that
  // the record was turned away; its position of -1 can.
  EXPECT_EQ(third->registrySlot.load(), -1);
  EXPECT_EQ(srv_FindServer(kQuake3, Key(1)), second);

  // Unregistering the earlier duplicate leaves the later one's entry.
  EXPECT_EQ(srv_UnregisterServer(kQuake3, first), 2);
  EXPECT_EQ(srv_FindServer(kQuake3, Key(1)), second);
  // The count stays at 2 because both positions remain, now empty. This time the key's entry
  // belongs to the record being removed, so it goes too.
  EXPECT_EQ(srv_UnregisterServer(kQuake3, second), 2);
  EXPECT_EQ(srv_FindServer(kQuake3, Key(1)), nullptr);
}

TEST_F(RegistryTest, UnregisteringEmptiesThePositionOnly) {
  std::vector<CServerRecord*> records;
  for (int i = 0; i < 10; ++i) {
    records.push_back(Make(Key(i)));
    srv_RegisterServer(kQuake3, records.back(), 1);
  }
  EXPECT_EQ(srv_UnregisterServerAt(kQuake3, 5), 10);
  EXPECT_EQ(srv_GetServerCount(kQuake3), 10);
  EXPECT_EQ(srv_GetServerAt(kQuake3, 5), nullptr);
  // Later records do not move up, which keeps the positions they have cached correct.
  EXPECT_EQ(srv_GetServerAt(kQuake3, 6), records[6]);
  EXPECT_EQ(srv_FindServer(kQuake3, Key(5)), nullptr);
  EXPECT_EQ(records[5]->registrySlot.load(), -1);
  EXPECT_EQ(srv_RegistryIndexOf(srv_GetRegistry(kQuake3), records[5]), -1);

  // Emptied, out-of-range and already removed positions change nothing, and the calls return the
  // unchanged count.
  EXPECT_EQ(srv_UnregisterServerAt(kQuake3, 5), 10) << "again: nothing left to remove";
  EXPECT_EQ(srv_UnregisterServerAt(kQuake3, 10), 10);
  EXPECT_EQ(srv_UnregisterServerAt(kQuake3, -1), 10);
  EXPECT_EQ(srv_UnregisterServer(kQuake3, records[5]), 10);

  // re-registering appends: positions are never reused
  EXPECT_EQ(srv_RegisterServer(kQuake3, records[5], 1), 11);
  // Position 5 stays empty, and the record gets the next free number at the end, 10.
  EXPECT_EQ(records[5]->registrySlot.load(), 10);
  EXPECT_EQ(srv_FindServer(kQuake3, Key(5)), records[5]);
}

TEST_F(RegistryTest, SlotZeroLeavesTheCachedPositionAlone) {
  // Three fillers push the record to position 3 here while it has position 0 in slot 0, so mixing
  // up the two registries would show.
  std::vector<CServerRecord*> filler;
  for (int i = 0; i < 3; ++i) {
    filler.push_back(Make(Key(100 + i)));
    srv_RegisterServer(kQuake3, filler.back(), 1);
  }
  CServerRecord* record = Make(Key(1));
  srv_RegisterServer(0, record, 1);
  srv_RegisterServer(kQuake3, record, 1);
  EXPECT_EQ(record->registrySlot.load(), 3);

  // A record can be in slot 0 and in one other registry, but it has a single cached position. A
  // lookup in slot 0 must therefore return 0 without writing it over the cached 3.
  EXPECT_EQ(srv_RegistryIndexOf(srv_GetRegistry(0), record), 0);
  EXPECT_EQ(record->registrySlot.load(), 3);
  EXPECT_EQ(srv_RegistryIndexOf(srv_GetRegistry(kQuake3), record), 3);

  // Removal from slot 0 clears neither the cached position nor the entry in the other registry.
  srv_UnregisterServer(0, record);
  EXPECT_EQ(srv_FindServer(0, Key(1)), nullptr);
  EXPECT_EQ(record->registrySlot.load(), 3);
  EXPECT_EQ(srv_FindServer(kQuake3, Key(1)), record);
  srv_UnregisterServer(kQuake3, record);
  EXPECT_EQ(srv_GetServerAt(kQuake3, 3), nullptr);
  EXPECT_EQ(record->registrySlot.load(), -1);
}

TEST_F(RegistryTest, StaleCachedPositionIsNotTrusted) {
  CServerRecord* a = Make(Key(1));
  CServerRecord* b = Make(Key(2));
  srv_RegisterServer(kQuake3, a, 1);
  srv_RegisterServer(kQuake3, b, 1);
  b->registrySlot = 0;  // as if it pointed at a's position
  // The lookup compares the record at the cached position with b, finds a there, searches on to
  // position 1 and repairs the cache. Believing the 0 would let a later removal of b empty a's
  // position.
  EXPECT_EQ(srv_RegistryIndexOf(srv_GetRegistry(kQuake3), b), 1);
  EXPECT_EQ(b->registrySlot.load(), 1);
  srv_UnregisterServer(kQuake3, b);
  EXPECT_EQ(srv_GetServerAt(kQuake3, 0), a);
  EXPECT_EQ(srv_FindServer(kQuake3, Key(1)), a);
  EXPECT_EQ(srv_RegistryIndexOf(nullptr, a), -1);
}

TEST_F(RegistryTest, StreamKeyIsHostPortAndPath) {
  // The low byte 0x12 of the type value is 18, the same number as the game argument and the slot
  // used below.
  CServerRecord* stream = srv_Create("radio", "live.mp3", "radio.example.org:8000/live.mp3", nullptr, nullptr, nullptr,
                                     0x20000012, 0, 18);
  // The host part of the key comes from this text field, so it is set before the key is asked for.
  srv_SetText(stream, SRV_TEXT_HOSTNAME, "radio.example.org");
  EXPECT_EQ(srv_RegistryKey(stream), "radio.example.org:8000/live.mp3");
  srv_RegisterServer(18, stream, 1);
  EXPECT_EQ(srv_FindServerByAddress(18, "radio.example.org:8000/live.mp3"), stream);
}

TEST_F(RegistryTest, ChangeAddressOfAnIpServer) {
  CServerRecord* record = Make(Key(1));
  // Makes the new address be parsed as an IP text; with 0 it is parsed as IPX, as a later test
  // shows.
  record->ipFlag = 1;
  srv_RegisterServer(kQuake3, record, 1);

  // One call must bring the map entry, the texts, the port, the numeric address and the socket
  // address into step, and the old key must stop matching.
  ASSERT_EQ(srv_ChangeServerAddress(kQuake3, record, "192.168.1.20:27961"), 1);
  EXPECT_EQ(srv_FindServer(kQuake3, Key(1)), nullptr);
  EXPECT_EQ(srv_FindServer(kQuake3, "192.168.1.20:27961"), record);
  EXPECT_EQ(Text(record, SRV_TEXT_ADDRESSKEY), "192.168.1.20:27961");
  EXPECT_EQ(Text(record, SRV_TEXT_IPTEXT), "192.168.1.20");
  EXPECT_EQ(record->queryPort.load(), 27961u);
  // inet_addr returns network byte order, and the field holds the address in that order.
  EXPECT_EQ(record->ipAddress.load(), inet_addr("192.168.1.20"));
  sockaddr_in address;
  // The stored bytes are copied into a real sockaddr_in and not read through a cast pointer.
  std::memcpy(&address, record->ipSockAddr, sizeof address);
  EXPECT_EQ(address.sin_family, AF_INET);
  EXPECT_EQ(ntohs(address.sin_port), 27961);
  EXPECT_EQ(address.sin_addr.s_addr, inet_addr("192.168.1.20"));

  ASSERT_EQ(srv_ChangeServerAddress(kQuake3, record, "192.168.1.21"), 1);
  EXPECT_EQ(record->queryPort.load(), 0u) << "no ':' gives port 0";
  EXPECT_EQ(srv_FindServer(kQuake3, "192.168.1.21"), record);
}

TEST_F(RegistryTest, ChangeAddressRefusals) {
  CServerRecord* record = Make(Key(1));
  record->ipFlag = 1;
  srv_RegisterServer(kQuake3, record, 1);
  CServerRecord* unregistered = Make(Key(2));
  unregistered->ipFlag = 1;

  struct Case {
    int slot;
    CServerRecord* record;
    const char* text;
  } const cases[] = {
      {kQuake3, record, "10.0.0.9:65536"},
      {kQuake3, record, "10.0.0.9:-1"},
      {kQuake3, record, "a-host-name-far-too-long-for-the-ip-text:27960"},
      {kQuake3, record, nullptr},
      {kQuake3, unregistered, "10.0.0.9:27960"},
      {5, record, "10.0.0.9:27960"},
      {160, record, "10.0.0.9:27960"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(srv_ChangeServerAddress(c.slot, c.record, c.text), 0) << (c.text ? c.text : "(null)");
  }
  // A refusal must leave the key, the port and the map entry as they were, with no half-made
  // change.
  EXPECT_EQ(Text(record, SRV_TEXT_ADDRESSKEY), Key(1));
  EXPECT_EQ(record->queryPort.load(), 27960u);
  EXPECT_EQ(srv_FindServer(kQuake3, Key(1)), record);
  EXPECT_EQ(Text(unregistered, SRV_TEXT_ADDRESSKEY), Key(2));
  // The highest port is accepted, which also shows that the earlier refusals did not block the
  // record.
  EXPECT_EQ(srv_ChangeServerAddress(kQuake3, record, "10.0.0.9:65535"), 1);
}

// A key held by another server is refused whole: taking it dropped that
// server from the registry.
TEST_F(RegistryTest, ChangeAddressToAnotherServersKeyIsRefused) {
  CServerRecord* record = Make(Key(1));
  CServerRecord* other = Make(Key(2));
  record->ipFlag = 1;
  other->ipFlag = 1;
  srv_SetText(record, SRV_TEXT_HOSTNAME, "one.example.org");
  srv_RegisterServer(kQuake3, record, 1);
  srv_RegisterServer(kQuake3, other, 1);

  // The new host name travels with the refused address, so it must not be stored either; the
  // checks below expect "one.example.org" still.
  EXPECT_EQ(srv_ChangeServerAddress(kQuake3, record, Key(2).c_str(), "two.example.org"), 0);
  EXPECT_EQ(srv_FindServer(kQuake3, Key(2)), other);
  EXPECT_EQ(srv_FindServer(kQuake3, Key(1)), record);
  EXPECT_EQ(Text(record, SRV_TEXT_ADDRESSKEY), Key(1));
  EXPECT_EQ(Text(record, SRV_TEXT_HOSTNAME), "one.example.org");
  EXPECT_EQ(record->queryPort.load(), 27960u);

  // The same key again is no collision; the host name changes with it.
  EXPECT_EQ(srv_ChangeServerAddress(kQuake3, record, Key(1).c_str(), ""), 1);
  // An empty host name is taken as a value and replaces the old one.
  EXPECT_EQ(Text(record, SRV_TEXT_HOSTNAME), "");
  EXPECT_EQ(srv_FindServer(kQuake3, Key(1)), record);
  EXPECT_EQ(srv_ChangeServerAddress(kQuake3, record, "10.0.0.9:27960", "nine.example.org"), 1);
  EXPECT_EQ(Text(record, SRV_TEXT_HOSTNAME), "nine.example.org");
}

TEST_F(RegistryTest, ChangeAddressOfAnIpxServer) {
  CServerRecord* record = Make("00000001:0000000000aa:26000", 5);
  record->ipFlag = 0;
  srv_RegisterServer(5, record, 1);

  // This node part has the right length of 12 but ends in "xz", while the next one is hexadecimal
  // with only 8 digits.
  EXPECT_EQ(srv_ChangeServerAddress(5, record, "0000000a:00a0c91234xz:26001"), 0) << "not hexadecimal";
  EXPECT_EQ(srv_ChangeServerAddress(5, record, "0000000a:00a0c912:26001"), 0) << "too short";
  EXPECT_EQ(srv_ChangeServerAddress(5, record, "10.0.0.1:26001"), 0) << "an IP text for an IPX server";

  ASSERT_EQ(srv_ChangeServerAddress(5, record, "0000000a:00a0c9123456:26001"), 1);
  EXPECT_EQ(srv_FindServer(5, "0000000a:00a0c9123456:26001"), record);
  EXPECT_EQ(Text(record, SRV_TEXT_IPTEXT), "0000000a:00a0c9123456");
  EXPECT_EQ(record->queryPort.load(), 26001u);
  // The layout is a two-byte family with its low byte first, four network bytes, six node bytes
  // and the port with its high byte first: 26001 is 0x6591, stored as 65 91.
  const BYTE expected[14] = {AF_IPX & 0xFF, 0, 0x00, 0x00, 0x00, 0x0a, 0x00, 0xa0, 0xc9, 0x12, 0x34, 0x56, 0x65, 0x91};
  EXPECT_EQ(std::memcmp(record->ipxSockAddr, expected, sizeof expected), 0);
}

// ---- threads ---------------------------------------------------------------------------

TEST_F(RegistryTest, SameKeyFromEightThreadsIsRegisteredOnce) {
  constexpr int kThreads = 8;
  std::vector<CServerRecord*> records;
  for (int i = 0; i < kThreads; ++i) records.push_back(Make(Key(7)));
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it; the other locals are
    // shared by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, i] {
      ready++;
      // Threads spin here until the eighth has started, so that the registrations overlap as much
      // as possible.
      while (ready.load() < kThreads) {
      }
      srv_RegisterServer(kQuake3, records[i], 1);
    });
  }
  for (std::thread& t : threads) t.join();

  // Looking for the key and adding the record must be one step. If two threads could both find the
  // key absent, the count would exceed 1.
  EXPECT_EQ(srv_GetServerCount(kQuake3), 1);
  CServerRecord* winner = srv_GetServerAt(kQuake3, 0);
  EXPECT_EQ(srv_FindServer(kQuake3, Key(7)), winner);
  int cached = 0;
  // The winner varies between runs, so the test only checks that a single record holds position 0;
  // the losers keep -1.
  for (CServerRecord* record : records) cached += record->registrySlot.load() == 0 ? 1 : 0;
  EXPECT_EQ(cached, 1);
}

// Writers register, unregister and re-key while a reader walks the registry
// by position and looks addresses up.  Run under ThreadSanitizer.
TEST_F(RegistryTest, WritersAndReadersShareARegistry) {
  constexpr int kWriters = 4;
  constexpr int kPerWriter = 50;
  // Records are made and flagged before a thread starts, and a writer only registers, removes or
  // re-keys its own.
  std::vector<std::vector<CServerRecord*>> own(kWriters);
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kPerWriter; ++i) {
      own[w].push_back(Make("10.9." + std::to_string(w) + "." + std::to_string(i) + ":27960"));
      own[w].back()->ipFlag = 1;
    }
  std::atomic<int> running{kWriters};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        CServerRecord* record = own[w][i];
        srv_RegisterServer(kQuake3, record, 1);
        // Of the indexes 0 to 49, 17 are removed again, 17 move to a 10.8 address with port 1 and
        // 16 keep their first key.
        if (i % 3 == 0) srv_UnregisterServer(kQuake3, record);
        if (i % 3 == 1)
          srv_ChangeServerAddress(kQuake3, record, ("10.8." + std::to_string(w) + "." + std::to_string(i) + ":1").c_str());
      }
      running--;
    });
  }
  int walked = 0;
  while (running.load() > 0) {
    // The count never shrinks, so positions below it remain valid during the walk, though a writer
    // may have emptied some.
    const int count = srv_GetServerCount(kQuake3);
    for (int i = 0; i < count; ++i) {
      if (CServerRecord* record = srv_GetServerAt(kQuake3, i)) {
        // A writer may remove or re-key the record between reading its key and looking it up, so a
        // miss here is no failure. That is why walked is only required not to be negative.
        walked += srv_FindServer(kQuake3, srv_RegistryKey(record)) ? 1 : 0;
        // The result is ignored; the call is made because it can rewrite the cached position while
        // writers use it.
        srv_RegistryIndexOf(srv_GetRegistry(kQuake3), record);
      }
    }
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GE(walked, 0);

  // Removed records still count: 4 writers times 50 gives 200 positions.
  EXPECT_EQ(srv_GetServerCount(kQuake3), kWriters * kPerWriter);
  int live = 0;
  for (int i = 0; i < kWriters * kPerWriter; ++i) live += srv_GetServerAt(kQuake3, i) ? 1 : 0;
  // Rounds 50 / 3 up: 52 / 3 is 17, matching indexes 0, 3 and so on to 48. That leaves 4 * (50 -
  // 17) = 132 live records.
  const int removedPerWriter = (kPerWriter + 2) / 3;
  EXPECT_EQ(live, kWriters * (kPerWriter - removedPerWriter));
  for (int w = 0; w < kWriters; ++w) {
    // Index 1 stands for the re-keyed records, found only under the new key, 2 for the untouched
    // ones and 0 for the removed ones.
    EXPECT_EQ(srv_FindServer(kQuake3, "10.8." + std::to_string(w) + ".1:1"), own[w][1]);
    EXPECT_EQ(srv_FindServer(kQuake3, "10.9." + std::to_string(w) + ".1:27960"), nullptr);
    EXPECT_EQ(srv_FindServer(kQuake3, "10.9." + std::to_string(w) + ".2:27960"), own[w][2]);
    EXPECT_EQ(srv_FindServer(kQuake3, "10.9." + std::to_string(w) + ".0:27960"), nullptr);
  }
}

}  // namespace
