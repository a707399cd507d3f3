/*
 * Drives the server reply reader with hand-built datagrams and checks what it holds, drops,
 * reports as a challenge or passes on. Byte builders make the wire forms, Feed hands one datagram
 * at a time to query_HandleDatagram, and a dispatch hook copies the finished reply into a global
 * list that the tests compare. Parts gather in the fixture's assembly object and in fields of the
 * server record, so the order of the Feed calls is part of what is tested, and loops over several
 * cases reset the assembly where an id comes back. Tests of the real parsers remove the hook
 * first. Split header reading, unpacking, descrambling and the reply records are also called
 * directly.
 */
#include "query/serverreply.h"

#include <arpa/inet.h>
#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "tests/support/bytebuilder.h"

namespace {

// A copy of the parts of a reply that the tests compare. It has to be a copy because the reply
// itself is freed before the hook returns.
struct Dispatched {
  DWORD type;
  std::string bytes;
  std::string sender;
  CServerRecord* server;
  uint32_t receiveTime;
};
// Global because the hook is a plain function without a context argument. SetUp empties it, and
// loops that reuse one test clear it again before each case.
std::vector<Dispatched> g_dispatched;

// Stands in for the parser and so takes over the reply, which it must free. The text is built from
// a start and an end pointer, not from a zero-terminated string, so zero bytes inside a reply
// survive and can be compared.
int Capture(CServerReply* reply, DWORD type) {
  g_dispatched.push_back({type, std::string(reply->data, reply->data + reply->length), reply->senderText,
                          reply->server, reply->receiveTime});
  // The argument 1 frees the whole record, where 0 would release only its text. Nothing may read
  // the reply after this line.
  reply->Delete(1);
  return 0;
}

class ServerReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    str_InternInit();
    g_dispatched.clear();
    query_SetDispatchHook(Capture);
    sender.sin_family = AF_INET;
    sender.sin_port = htons(27960);
    sender.sin_addr.s_addr = htonl(0x7F000001);
  }
  void TearDown() override {
    // The hook and the keystream are global to the process, so both are taken out here. A
    // keystream left behind would make a later test descramble data that was never scrambled.
    query_SetDispatchHook(nullptr);
    game_SetReplyKeystream(nullptr, nullptr);
  }

  // The game number is what the tests vary: it selects the split format and the parser. The
  // address is the same for all these records.
  CServerRecord* Server(int game) {
    return srv_Create("s", nullptr, "127.0.0.1:27960", nullptr, nullptr, nullptr, 0x1000000 | game, 0, game);
  }

  // Passes one datagram through the reader as if it had just arrived at time 1234. The result
  // tells whether the reader still waits for parts, dispatched a reply, found a challenge or
  // dropped the data.
  ReplyAction Feed(CServerRecord* server, const Bytes& datagram, int mode = GAME_QUERY_STATUS) {
    // an exact-size copy, so a read past the datagram is a read past the block
    auto copy = ExactCopy(datagram, datagram.size());
    // The assembly and the call are members, so parts fed earlier in the same test are still there
    // for this datagram. The copy lives only until this function returns, so a held part must have
    // been stored elsewhere by then.
    return query_HandleDatagram(&assembly, &call, server, mode, copy.get(), static_cast<int>(datagram.size()),
                                &sender, 1234, &challenge);
  }

  // Holds the parts between datagrams. Tests that reuse a reply id in a loop must call Reset on
  // it, or parts of the previous case could count for the next one.
  CReplyAssembly assembly;
  // State of one receive call, such as the game version and whether a dispatch is done. Some tests
  // use a second one to try other values without touching this.
  CReceiveCall call;
  sockaddr_in sender{};
  // Starts at -1 so that a test can tell a stored challenge from one that was never written.
  int32_t challenge = -1;
};

// A GameSpy third-version split datagram: packet index (from 0), last flag,
// kind, then the part's bytes.
Bytes Gs3Part(int index, bool last, int kind, const Bytes& payload) {
  // The low seven bits carry the index and the top bit marks the last part: index 2 as the last
  // part is written as 0x82, and the reader reports it as part 3.
  return ByteBuilder().hex("00 5d ac 81 01").cstr("splitnum").u8(static_cast<uint8_t>(index | (last ? 0x80 : 0)))
      .u8(static_cast<uint8_t>(kind)).append(payload).bytes();
}

Bytes Text(const char* t) { return ByteBuilder().text(t).bytes(); }

// ---- split header reader -------------------------------------------------------

TEST_F(ServerReplyTest, SplitPacketInfoTable) {
  // Each row lists the expected return value, then part, last flag, kind, count and game version.
  // A return of 0 means no usable split information, but outputs can still be set: the backslash
  // row with a final key and no query id returns 0 with last set to 1.
  struct Case {
    DWORD game;
    Bytes datagram;
    int result, part, last, kind, count;
    uint32_t gameVersion;
  } const cases[] = {
      {89, Gs3Part(0, false, 1, Text("x")), 1, 1, 0, 1, 0, 0},
      {104, Gs3Part(2, true, 0, {}), 1, 3, 1, 0, 0, 0},
      {89, Gs3Part(0x7F, true, 2, {}), 1, 128, 1, 2, 0, 0},
      {89, ByteBuilder().hex("00 5d ac 81 01").text("splitnun").zeros(4).bytes(), 0, 0, 0, 0, 0, 0},
      {89, ByteBuilder().hex("00 5d ac 81").bytes(), 0, 0, 0, 0, 0, 0},  // ends before "splitnum"
      {89, ByteBuilder().hex("00 5d ac 81 01").text("split").bytes(), 0, 0, 0, 0, 0, 0},
      {21, Gs3Part(0, true, 1, {}), 0, 0, 0, 0, 0, 0},
      {123, ByteBuilder().text("J5").zeros(3).u8(0).zeros(4).bytes(), 1, 0, 1, 0, 0, 0},
      {123, ByteBuilder().text("J5").zeros(3).u8(3).zeros(4).u16(1).u16(3).bytes(), 1, 1, 0, 3, 3, 0},
      {123, ByteBuilder().text("J5").zeros(3).u8(3).zeros(4).u16(2).u16(3).bytes(), 1, 2, 1, 3, 3, 0},
      {123, ByteBuilder().text("J5").zeros(3).u8(3).zeros(2).bytes(), 1, 0, 1, 3, 0, 0},  // cut before the numbers
      {24, Text("\\hostname\\A\\gamever\\436\\final\\\\queryid\\12.1"), 1, 1, 1, 12, 0, 436},
      {24, Text("\\hostname\\A\\queryid\\7"), 1, 0, 0, 7, 0, 0},
      {24, Text("\\hostname\\A\\final\\"), 0, 0, 1, 0, 0, 0},
      {24, Text("\\hostname\\a\\ time remaining\\5\\final\\\\queryid\\3.2"), 1, 2, 1, 3, 0, 0},
      {24, Text("\\"), 0, 0, 0, 0, 0, 0},
      {24, Text("x"), 0, 0, 0, 0, 0, 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    auto copy = ExactCopy(c.datagram, c.datagram.size());
    // The start values differ from what the rows expect, so the test also proves that the outputs
    // are written when the function returns 0. A caller may read them without setting them first.
    int part = -1, last = -1, kind = -1, count = -1;
    uint32_t version = 99;
    EXPECT_EQ(game_GetSplitPacketInfo(c.game, copy.get(), static_cast<int>(c.datagram.size()), &part, &last,
                                      &kind, &version, &count),
              c.result)
        << "row " << i;
    EXPECT_EQ(part, c.part) << "row " << i;
    EXPECT_EQ(last, c.last) << "row " << i;
    EXPECT_EQ(kind, c.kind) << "row " << i;
    EXPECT_EQ(count, c.count) << "row " << i;
    EXPECT_EQ(version, c.gameVersion) << "row " << i;
  }
}

// ---- GameSpy third version ----------------------------------------------------------

TEST_F(ServerReplyTest, GameSpy3PartsOutOfOrderAreJoinedOnce) {
  CServerRecord* server = Server(89);
  // Index 2 with the last flag means that three parts are expected. The reply stays held until
  // indexes 0 and 1 are in too, and is then joined by part number, not by arrival.
  EXPECT_EQ(Feed(server, Gs3Part(2, true, 1, Text("CCC"))), REPLY_HELD);
  EXPECT_EQ(Feed(server, Gs3Part(0, false, 1, Text("AAA"))), REPLY_HELD);
  EXPECT_TRUE(g_dispatched.empty());
  EXPECT_EQ(Feed(server, Gs3Part(1, false, 1, Text("BB"))), REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
  EXPECT_EQ(g_dispatched[0].bytes, "AAABBCCC");
  EXPECT_EQ(g_dispatched[0].sender, "127.0.0.1:27960");
  EXPECT_EQ(g_dispatched[0].server, server);
  EXPECT_EQ(g_dispatched[0].receiveTime, 1234u);
  // The id of the split reply is cleared once the reply is out, so the next datagram for this
  // server starts a new one.
  EXPECT_EQ(server->splitId.load(), 0);
}

TEST_F(ServerReplyTest, GameSpy3HeaderByKind) {
  // The stored texts contain zero bytes, so they are built with an explicit length: "player_", a
  // zero and "ab" make 10 bytes. The 16 header bytes are 5 of prefix, 9 for "splitnum" with its
  // zero, one for the number and one for the kind.
  struct Case {
    Bytes datagram;
    std::string stored;
  } const cases[] = {
      // kind 1: 16 header bytes
      {Gs3Part(0, true, 1, ByteBuilder().cstr("player_").text("ab").bytes()), std::string("player_\0ab", 10)},
      // kind 2: the field name, its zero and the entry number go too
      {Gs3Part(0, true, 2, ByteBuilder().cstr("team_t").u8(0).cstr("Red").bytes()), std::string("Red\0", 4)},
      // kind 0: the whole datagram, given two terminating zeros
      {Gs3Part(0, true, 0, Text("hostname")), ByteBuilder().append(Gs3Part(0, true, 0, Text("hostname"))).zeros(2).str()},
      // kind 0 that ends with two zeros already keeps its length
      {Gs3Part(0, true, 0, ByteBuilder().text("x").zeros(2).bytes()),
       ByteBuilder().append(Gs3Part(0, true, 0, ByteBuilder().text("x").zeros(2).bytes())).str()},
      // kind 2 cut inside the field name: nothing is left
      {Gs3Part(0, true, 2, Text("team")), ""},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    // Cleared so that the size check of 1 below counts only this row's reply.
    g_dispatched.clear();
    CServerRecord* server = Server(116);
    EXPECT_EQ(Feed(server, cases[i].datagram), REPLY_DISPATCHED) << "row " << i;
    ASSERT_EQ(g_dispatched.size(), 1u) << "row " << i;
    EXPECT_EQ(g_dispatched[0].bytes, cases[i].stored) << "row " << i;
  }
}

TEST_F(ServerReplyTest, GameSpy3ChallengeAndUnsplitReplies) {
  CServerRecord* server = Server(104);
  // The challenge comes as decimal text after five header bytes and is converted to a signed
  // number, so a minus sign has to survive. It is handed back through the pointer and no reply is
  // dispatched.
  EXPECT_EQ(Feed(server, ByteBuilder().hex("09 f9 a0 00 00").cstr("-4711").bytes(), GAME_QUERY_CHALLENGE),
            REPLY_CHALLENGE);
  EXPECT_EQ(challenge, -4711);
  EXPECT_TRUE(g_dispatched.empty());
  // a reply without split information is a reply of its own
  EXPECT_EQ(Feed(server, ByteBuilder().hex("00 5d ac 81 01").cstr("hostname").cstr("A").bytes(), 1),
            REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
}

TEST_F(ServerReplyTest, PartNumbersAboveNineShareTheLastSlot) {
  CServerRecord* server = Server(89);
  // part 12 (index 11) is the last: it goes to slot 9, parts 1..8 are awaited
  EXPECT_EQ(Feed(server, Gs3Part(11, true, 1, Text("L"))), REPLY_HELD);
  // Indexes 0 to 6 fill slots 1 to 7. Slot 8 is still empty, so each of them is held although the
  // last part is already there.
  for (int index = 0; index < 7; ++index)
    EXPECT_EQ(Feed(server, Gs3Part(index, false, 1, Text("p"))), REPLY_HELD) << index;
  EXPECT_EQ(Feed(server, Gs3Part(7, false, 1, Text("q"))), REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
  // Seven times "p" from slots 1 to 7, "q" from slot 8 and "L" from slot 9: the join follows the
  // slots, and the part that came first stands last.
  EXPECT_EQ(g_dispatched[0].bytes, "pppppppqL");
}

TEST_F(ServerReplyTest, HostilePartNumbersAndCountsStayInsideTheTables) {
  // Every part number and count the wire can say, for each split family;
  // nothing may index past the part table or the store.
  const Bytes big(8000, 'z');
  // Walks the 7-bit index from both ends at once, for example 3 and then 124, while the kind runs
  // through 0 to 3. The assembly is not reset here, so each pair also meets what the earlier ones
  // left behind.
  for (int index = 0; index < 128; ++index) {
    CServerRecord* server = Server(89);
    Feed(server, Gs3Part(index, (index & 1) != 0, index % 4, big));
    Feed(server, Gs3Part(127 - index, true, 1, big));
  }
  // The same values appear once as the part number and once as the count, with the largest 16-bit
  // value in the other field. Zero, the slot limit and values far above it are among them.
  for (uint32_t n : {0u, 1u, 9u, 10u, 0x7FFFu, 0xFFFFu}) {
    CServerRecord* server = Server(123);
    assembly.Reset();
    Feed(server, ByteBuilder().text("J5").zeros(3).u8(3).zeros(4).u16(static_cast<uint16_t>(n)).u16(0xFFFF)
                     .append(big).bytes());
    Feed(server, ByteBuilder().text("J5").zeros(3).u8(3).zeros(4).u16(0xFFFF).u16(static_cast<uint16_t>(n))
                     .append(big).bytes());
  }
  // Query ids are text, so they can be too large for an integer, negative, or lack the number
  // before or after the dot. Converting them must still give a slot inside the table.
  for (const char* id : {"1.4294967295", "4294967295.99999999999", "-5.-7", "3.", ".3", "2.10", "2.9"}) {
    CServerRecord* server = Server(24);
    Feed(server, ByteBuilder().text("\\queryid\\").text(id).text("\\x\\").append(big).bytes());
    Feed(server, ByteBuilder().text("\\final\\\\queryid\\").text(id).bytes());
  }
  // One byte of the store stays unused even when it is full, and the expected count stays below
  // the number of slots. Code that indexes by either value relies on both limits.
  EXPECT_LE(assembly.storedBytes, REPLY_STORE_SIZE - 1);
  EXPECT_LT(assembly.expectedParts, REPLY_MAX_PARTS);
  for (const Dispatched& d : g_dispatched) EXPECT_LE(d.bytes.size(), static_cast<size_t>(REPLY_JOINED_MAX));
}

TEST_F(ServerReplyTest, StoreIsCutAtItsSize) {
  CServerRecord* server = Server(89);
  const Bytes big(6000, 'a');
  // Offers 18000 bytes, more than the store takes. The surplus is cut off and the part still
  // counts as received, which is why the short fourth part below can complete the reply.
  for (int index = 0; index < 3; ++index) Feed(server, Gs3Part(index, false, 1, big));
  EXPECT_EQ(assembly.storedBytes, REPLY_STORE_SIZE - 1);
  EXPECT_EQ(Feed(server, Gs3Part(3, true, 1, Text("end"))), REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
  // the joined reply is cut below 8191 bytes
  EXPECT_EQ(g_dispatched[0].bytes.size(), static_cast<size_t>(REPLY_JOINED_MAX));
}

// ---- backslash replies ----------------------------------------------------------------

TEST_F(ServerReplyTest, BackslashFinalWithQueryIdIsDispatchedAtOnce) {
  CServerRecord* server = Server(24);
  // Set beforehand to show that dispatching a complete reply clears the mark.
  server->partial = 1;
  const Bytes datagram = Text("\\hostname\\A\\final\\\\queryid\\12.1");
  EXPECT_EQ(Feed(server, datagram), REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
  EXPECT_EQ(g_dispatched[0].bytes, ByteBuilder().append(datagram).str());
  EXPECT_EQ(server->partial.load(), 0);
  EXPECT_EQ(server->splitId.load(), 0);
}

TEST_F(ServerReplyTest, BackslashPartsAndANewQueryId) {
  CServerRecord* server = Server(8);
  // Part 2 of reply 5 is held and its id is noted in the server record. The next datagram carries
  // id 7, and the change of id is what makes the reader discard the stored text.
  EXPECT_EQ(Feed(server, Text("\\old\\2\\queryid\\5.2")), REPLY_HELD);
  EXPECT_EQ(server->splitId.load(), 5);
  // part 1 of another reply: the parts of the older one are dropped
  EXPECT_EQ(Feed(server, Text("\\a\\1\\queryid\\7.1")), REPLY_HELD);
  EXPECT_EQ(server->splitId.load(), 7);
  // The final key in part 2 fixes the count at two. Part 1 is already stored, so the reply is
  // complete, and both parts are joined with their query id keys left in.
  EXPECT_EQ(Feed(server, Text("\\b\\2\\final\\\\queryid\\7.2")), REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
  EXPECT_EQ(g_dispatched[0].bytes, "\\a\\1\\queryid\\7.1\\b\\2\\final\\\\queryid\\7.2");
}

TEST_F(ServerReplyTest, KingpinLeadingFinalIsNotTheLastPart) {
  CServerRecord* server = Server(22);
  // For this game a final key at the very start of a datagram does not mark the end, so part 2
  // waits here. In the next datagram the key follows other text and does count.
  EXPECT_EQ(Feed(server, Text("\\final\\\\queryid\\3.2")), REPLY_HELD);
  EXPECT_EQ(Feed(server, Text("\\hostname\\K\\final\\\\queryid\\3.1")), REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
  // the final key of part 1 set the count to 1: part 2 is not joined
  EXPECT_EQ(g_dispatched[0].bytes, "\\hostname\\K\\final\\\\queryid\\3.1");
}

TEST_F(ServerReplyTest, PartialUnrealTournamentReplyIsDispatchedAfterTheWaits) {
  CServerRecord* server = Server(24);
  EXPECT_EQ(Feed(server, Text("\\gamever\\436\\hostname\\U\\queryid\\9.1")), REPLY_HELD);
  EXPECT_EQ(Feed(server, Text("\\player_0\\p\\queryid\\9.2")), REPLY_HELD);
  // The last two numbers are the waits used and the waits allowed. Equal values still mean
  // waiting: 2 of 2 gives 0, and 3 of 2 gives 1 and marks the server as partial.
  EXPECT_EQ(query_CheckPartialReply(&assembly, &call, server, 2, 2), 0);  // waits not used up
  EXPECT_EQ(query_CheckPartialReply(&assembly, &call, server, 3, 2), 1);
  EXPECT_EQ(server->partial.load(), 1);
  EXPECT_EQ(query_DispatchPendingReply(&assembly, &call, server, &sender, 99), REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
  EXPECT_EQ(g_dispatched[0].bytes, "\\gamever\\436\\hostname\\U\\queryid\\9.1\\player_0\\p\\queryid\\9.2");
  // The first call emptied the assembly, so a second one finds nothing to send and does not
  // deliver the same text twice.
  EXPECT_EQ(query_DispatchPendingReply(&assembly, &call, server, &sender, 99), REPLY_HELD);

  // a newer version, or another game, never becomes partial
  CReceiveCall other;
  // The fields are filled by hand, so the version and part checks can be tried without feeding
  // datagrams.
  other.gameVersion = 452;
  other.lastPartNumber = 1;
  EXPECT_EQ(query_CheckPartialReply(&assembly, &other, server, 9, 1), 0);
  other.gameVersion = 400;
  EXPECT_EQ(query_CheckPartialReply(&assembly, &other, Server(8), 9, 1), 0);
}

// ---- Half-Life and Source ---------------------------------------------------------------

// Half-Life form: FE FF FF FF, id (long), packet byte (part number in the
// upper 4 bits, part count in the lower 4), data.
Bytes HalfLifePart(uint32_t id, int number, int count, const std::string& data) {
  // Number and count share one byte: part 1 of 2 becomes 0x12. Each has four bits, so neither may
  // exceed 15.
  return ByteBuilder().hex("fe ff ff ff").u32(id).u8(static_cast<uint8_t>(number << 4 | count)).text(data).bytes();
}

// Source form: FE FF FF FF, id (long, high bit: compressed), part count,
// part number (bytes), part size (short, newer engines), data.
Bytes SourcePart(uint32_t id, int number, int count, const std::string& data, bool sizeField = true) {
  // The count comes before the number here, and each has a whole byte. The size written is a fixed
  // value that does not match the short test data, so the joining tests also show that it is not
  // taken as the length of the part.
  ByteBuilder b;
  b.hex("fe ff ff ff").u32(id).u8(static_cast<uint8_t>(count)).u8(static_cast<uint8_t>(number));
  if (sizeField) b.u16(1248);
  return b.text(data).bytes();
}

// The literal is in two pieces because a hex escape takes all hex digits that follow it: written
// together, the E would become part of the last escape.
const std::string kRulesStart = "\xff\xff\xff\xff" "E";

TEST_F(ServerReplyTest, HalfLifeFormPartsAreJoinedInEitherOrder) {
  // Game 79 appears here and in the Source tests below, so the game number alone cannot tell the
  // two layouts apart. The bytes of the datagrams have to decide.
  const struct {
    int game;
    bool secondFirst;
  } cases[] = {{13, false}, {13, true}, {77, true}, {79, false}, {79, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.game) + (c.secondFirst ? " second first" : " in order"));
    g_dispatched.clear();
    // The cases share id 7, so the assembly must be empty before each of them.
    assembly.Reset();
    CServerRecord* server = Server(c.game);
    const Bytes first = HalfLifePart(7, 0, 2, kRulesStart + "FIRST");
    const Bytes second = HalfLifePart(7, 1, 2, "SECOND");
    EXPECT_EQ(Feed(server, c.secondFirst ? second : first), REPLY_HELD);
    EXPECT_TRUE(g_dispatched.empty());
    EXPECT_EQ(Feed(server, c.secondFirst ? first : second), REPLY_DISPATCHED);
    ASSERT_EQ(g_dispatched.size(), 1u);
    EXPECT_EQ(g_dispatched[0].bytes, kRulesStart + "FIRSTSECOND");
  }
}

TEST_F(ServerReplyTest, HalfLifeFirstPartAloneIsDispatchedWhenTheWaitsAreOver) {
  CServerRecord* server = Server(13);
  EXPECT_EQ(Feed(server, HalfLifePart(7, 0, 2, kRulesStart + "FIRST")), REPLY_HELD);
  // One wait of one allowed is not over; the second one is. After that the first part can be used
  // alone because it carries the start of the reply.
  EXPECT_EQ(query_CheckPartialReply(&assembly, &call, server, 1, 1), 0);  // still waiting
  EXPECT_TRUE(g_dispatched.empty());
  EXPECT_EQ(query_CheckPartialReply(&assembly, &call, server, 2, 1), 1);
  EXPECT_EQ(query_DispatchPendingReply(&assembly, &call, server, &sender, 99), REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
  EXPECT_EQ(g_dispatched[0].bytes, kRulesStart + "FIRST");
  // a second part alone starts nothing that could be read
  CReceiveCall next;
  EXPECT_EQ(Feed(server, HalfLifePart(8, 1, 2, "SECOND")), REPLY_HELD);
  EXPECT_EQ(query_CheckPartialReply(&assembly, &next, server, 2, 1), 0);
}

TEST_F(ServerReplyTest, SourceFormPartsAreJoinedByIdInPartOrder) {
  const struct {
    const char* what;
    std::vector<int> order;
    bool sizeField;
  } cases[] = {
      {"in order", {0, 1, 2}, true},
      {"reversed", {2, 1, 0}, true},
      {"first last", {1, 2, 0}, true},
      {"older engine without part size", {2, 0, 1}, false},
  };
  const std::string pieces[3] = {kRulesStart + "ab", "cdef", "gh"};
  // The cases reuse one id and differ in arrival order and in whether the part size is present.
  // Without that field the data starts two bytes earlier, and the joined text would show a wrong
  // offset at once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_dispatched.clear();
    assembly.Reset();
    CServerRecord* server = Server(79);
    for (size_t i = 0; i < c.order.size(); ++i) {
      const int n = c.order[i];
      // Only the datagram that completes the set of three may dispatch, whichever number it
      // carries.
      EXPECT_EQ(Feed(server, SourcePart(0x1234, n, 3, pieces[n], c.sizeField)),
                i + 1 < c.order.size() ? REPLY_HELD : REPLY_DISPATCHED);
    }
    ASSERT_EQ(g_dispatched.size(), 1u);
    EXPECT_EQ(g_dispatched[0].bytes, pieces[0] + pieces[1] + pieces[2]);
  }
}

TEST_F(ServerReplyTest, SourceFormPartsThatCannotBelongAreDropped) {
  CServerRecord* server = Server(126);
  // a part of another reply starts afresh: the older part never joins
  EXPECT_EQ(Feed(server, SourcePart(1, 1, 2, "OLD")), REPLY_HELD);
  EXPECT_EQ(Feed(server, SourcePart(2, 1, 2, "new")), REPLY_HELD);
  // a repeated part and a part number beyond the count change nothing
  EXPECT_EQ(Feed(server, SourcePart(2, 1, 2, "again")), REPLY_HELD);
  // Numbers start at 0, so a count of 2 allows 0 and 1, and number 2 is outside. The repeated part
  // 1 above does not replace the first copy, as the joined text shows.
  EXPECT_EQ(Feed(server, SourcePart(2, 2, 2, "beyond")), REPLY_HELD);
  EXPECT_EQ(Feed(server, SourcePart(2, 0, 2, kRulesStart)), REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
  EXPECT_EQ(g_dispatched[0].bytes, kRulesStart + "new");
  // more parts than the store has slots: never dispatched
  g_dispatched.clear();
  // One more than the table has slots. The parts are held and not joined in a shortened form, so a
  // reply that could not be complete does not reach the parser.
  const int count = REPLY_MAX_PARTS + 1;
  for (int n = 0; n < count; ++n)
    EXPECT_EQ(Feed(server, SourcePart(3, n, count, n == 0 ? kRulesStart : "x")), REPLY_HELD);
  EXPECT_TRUE(g_dispatched.empty());
  // a first part that is framed neither way is dropped with the reply
  EXPECT_EQ(Feed(server, SourcePart(4, 1, 2, "tail")), REPLY_HELD);
  EXPECT_EQ(Feed(server, SourcePart(4, 0, 2, "no header")), REPLY_DROPPED);
  EXPECT_TRUE(g_dispatched.empty());
}

// A compressed Source reply's data: unpacked size (long), CRC32 (long), bzip2.
Bytes PackSource(const std::string& data, uint32_t crcFlip = 0, int sizeChange = 0) {
  // The bzip2 library asks for room of the input plus 1 percent plus 600 bytes. For the 3005 bytes
  // packed below that is about 631 extra, so 700 is enough; much longer input would need more.
  std::vector<char> packed(data.size() + 700);
  unsigned int length = static_cast<unsigned int>(packed.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &length, const_cast<char*>(data.data()),
                                     static_cast<unsigned int>(data.size()), 9, 0, 0),
            BZ_OK);
  // The checksum covers the unpacked text, so it can be checked only after unpacking. A nonzero
  // crcFlip spoils this field alone and leaves the stream valid; sizeChange does the same for the
  // size.
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()),
                                                   static_cast<uInt>(data.size())));
  return ByteBuilder()
      .u32(static_cast<uint32_t>(static_cast<int>(data.size()) + sizeChange))
      .u32(crc ^ crcFlip)
      .raw(packed.data(), length)
      .bytes();
}

TEST_F(ServerReplyTest, CompressedSourceRepliesAreCheckedAndUnpacked) {
  const std::string reply = kRulesStart + std::string(3000, 'r');
  const Bytes good = PackSource(reply);
  Bytes cut = good;
  // A bzip2 stream ends with a checksum of its own. Without these four bytes the decoder cannot
  // reach the end of the stream, even if all the text has come out.
  cut.resize(cut.size() - 4);
  const struct {
    const char* what;
    Bytes packed;
    // The reply is 5 + 3000 = 3005 bytes, so the row with room for 2000 has to fail while the full
    // data size is enough.
    int capacity;
    int result;
  } cases[] = {
      {"whole", good, REPLY_DATA_SIZE, static_cast<int>(reply.size())},
      {"CRC32 does not match", PackSource(reply, 1), REPLY_DATA_SIZE, -1},
      {"size larger than unpacked", PackSource(reply, 0, 1), REPLY_DATA_SIZE, -1},
      {"size smaller than unpacked", PackSource(reply, 0, -1), REPLY_DATA_SIZE, -1},
      {"stream cut", cut, REPLY_DATA_SIZE, -1},
      {"size above the room", good, 2000, -1},
      {"no stream", ByteBuilder().u32(1).bytes(), REPLY_DATA_SIZE, -1},
  };
  std::vector<BYTE> out(REPLY_DATA_SIZE);
  for (const auto& c : cases) {
    auto copy = ExactCopy(c.packed, c.packed.size());
    EXPECT_EQ(query_UnpackSourceReply(copy.get(), static_cast<int>(c.packed.size()), out.data(), c.capacity),
              c.result)
        << c.what;
  }
  // Compared after the failing rows have used the same buffer, so it also shows that they did not
  // leave other bytes in this range.
  EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(reply.size())), reply);

  // split over two parts (id with the high bit set), second part first
  CServerRecord* server = Server(79);
  // The packed bytes are cut without regard to their content. Neither half can be unpacked alone,
  // so the parts must be joined before the size, checksum and stream are read.
  const size_t half = good.size() / 2;
  const std::string packed(good.begin(), good.end());
  EXPECT_EQ(Feed(server, SourcePart(0x80000005u, 1, 2, packed.substr(half))), REPLY_HELD);
  EXPECT_EQ(Feed(server, SourcePart(0x80000005u, 0, 2, packed.substr(0, half))), REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
  EXPECT_EQ(g_dispatched[0].bytes, reply);
  // a damaged one is dropped: the receive call counts no answer
  const Bytes bad = PackSource(reply, 1);
  const std::string badText(bad.begin(), bad.end());
  EXPECT_EQ(Feed(server, SourcePart(0x80000006u, 1, 2, badText.substr(half))), REPLY_HELD);
  // All parts arrive, but the checksum fails after the join, so the result is a drop and the list
  // keeps its one earlier entry. The same cut position fits because only the checksum field
  // differs between the two packets.
  EXPECT_EQ(Feed(server, SourcePart(0x80000006u, 0, 2, badText.substr(0, half))), REPLY_DROPPED);
  EXPECT_EQ(g_dispatched.size(), 1u);
}

TEST_F(ServerReplyTest, HalfLifeChallengeReplies) {
  CServerRecord* server = Server(13);
  const Bytes reply = ByteBuilder().hex("ff ff ff ff").text("A").u32(0x12345678).bytes();
  // The same datagram gives two results. In challenge mode it is the expected answer; in rules
  // mode it means that the server wants the query repeated with this number, and the partial mark
  // is set.
  EXPECT_EQ(Feed(server, reply, GAME_QUERY_CHALLENGE), REPLY_CHALLENGE);
  EXPECT_EQ(challenge, 0x12345678);
  EXPECT_EQ(server->partial.load(), 0);
  // Put back to -1 so that the next check proves a second write and not the value left by the
  // first.
  challenge = -1;
  EXPECT_EQ(Feed(server, reply, GAME_QUERY_RULES), REPLY_RETRY_CHALLENGE);
  EXPECT_EQ(challenge, 0x12345678);
  EXPECT_EQ(server->partial.load(), 1);
  EXPECT_TRUE(g_dispatched.empty());
  // cut before the challenge bytes: an ordinary reply
  EXPECT_EQ(Feed(server, ByteBuilder().hex("ff ff ff ff").text("A").u16(1).bytes()), REPLY_DISPATCHED);
}

// ---- Unreal Engine 2 players ---------------------------------------------------------------

TEST_F(ServerReplyTest, Unreal2PlayersByForm) {
  // The first byte of a datagram decides how many are needed for 20 players: two when it is 0x80,
  // four when it is 0.
  struct Case {
    uint8_t first;
    int datagrams;
  } const cases[] = {{0x80, 2}, {0x00, 4}};
  for (const Case& c : cases) {
    g_dispatched.clear();
    assembly.Reset();
    // Renewed together with the assembly, so nothing from the row with two datagrams counts toward
    // the row with four.
    call = CReceiveCall();
    CServerRecord* server = Server(69);
    server->currentPlayers = 20;
    for (int n = 1; n <= c.datagrams; ++n) {
      const Bytes datagram = ByteBuilder().u8(c.first).zeros(3).u8(2).fill(8, 'a').text(std::to_string(n)).bytes();
      const ReplyAction expected = n == c.datagrams ? REPLY_DISPATCHED : REPLY_HELD;
      EXPECT_EQ(Feed(server, datagram, GAME_QUERY_PLAYERS), expected) << int(c.first) << " #" << n;
    }
    ASSERT_EQ(g_dispatched.size(), 1u);
    // after the first part 13 bytes are skipped and 8 zero bytes put between
    std::string expected = ByteBuilder().u8(c.first).zeros(3).u8(2).fill(8, 'a').text("1").str();
    // The 13 skipped bytes are 1 + 3 + 1 + 8, which leaves only the digit. Two datagrams therefore
    // give 14 + 8 + 1 = 23 bytes, and four give 14 + 3 * 9 = 41.
    for (int n = 2; n <= c.datagrams; ++n) expected += std::string(8, '\0') + std::to_string(n);
    EXPECT_EQ(g_dispatched[0].bytes, expected);
  }
}

TEST_F(ServerReplyTest, Unreal2InfoAndEmptyPlayerDatagrams) {
  CServerRecord* server = Server(69);
  server->currentPlayers = 40;
  // The fifth byte is the kind: 2 is a player list and 1 is server information. A list of only the
  // header is held while 40 players are expected.
  EXPECT_EQ(Feed(server, ByteBuilder().hex("80 00 00 00 02").bytes(), GAME_QUERY_PLAYERS), REPLY_HELD);
  EXPECT_EQ(Feed(server, ByteBuilder().hex("80 00 00 00 01").text("info").bytes(), GAME_QUERY_PLAYERS),
            REPLY_DISPATCHED_GO_ON);
  ASSERT_EQ(g_dispatched.size(), 1u);
  // With no players expected, one list datagram completes the reply, where the same kind was held
  // above.
  server->currentPlayers = 0;
  EXPECT_EQ(Feed(server, ByteBuilder().hex("80 00 00 00 02").text("x").bytes(), GAME_QUERY_PLAYERS),
            REPLY_DISPATCHED);
  // outside the players mode a datagram is a reply of its own
  EXPECT_EQ(Feed(server, Text("anything"), GAME_QUERY_INFO), REPLY_DISPATCHED);
  EXPECT_EQ(g_dispatched.size(), 3u);
}

// ---- attribute lists (123) ------------------------------------------------------------------

Bytes Compress(const std::string& text) {
  // zlib needs the room for the worst case before it starts, then writes the real length back into
  // the same variable. The vector is cut to that length so no unused bytes follow the stream.
  uLongf size = compressBound(text.size());
  Bytes out(size);
  compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
  out.resize(size);
  return out;
}

TEST_F(ServerReplyTest, AttributeListPartsAndInflate) {
  CServerRecord* server = Server(123);
  const std::string plain = "hostname=Army\nmap=Bridge\n" + std::string(3000, 'x');
  const Bytes packed = Compress(plain);
  const size_t half = packed.size() / 2;
  const Bytes part1(packed.begin(), packed.begin() + static_cast<long>(half));
  const Bytes part2(packed.begin() + static_cast<long>(half), packed.end());
  // The header is 10 bytes, and kind 3 adds the part number and the count, 14 in all. Numbers
  // start at 0 here, so number 1 of 2 is the last part.
  auto header = [](uint16_t number, uint16_t count) {
    return ByteBuilder().text("J5").zeros(3).u8(3).zeros(4).u16(number).u16(count);
  };
  EXPECT_EQ(Feed(server, header(1, 2).append(part2).bytes()), REPLY_HELD);
  // Inflating has to wait until both halves are joined in number order, because the second half is
  // not a stream of its own.
  EXPECT_EQ(Feed(server, header(0, 2).append(part1).bytes()), REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
  EXPECT_EQ(g_dispatched[0].bytes, plain);

  // kind 0 is a single uncompressed packet with the 10-byte header
  EXPECT_EQ(Feed(server, ByteBuilder().text("J5").zeros(3).u8(0).zeros(4).text("plain").bytes()), REPLY_DISPATCHED);
  EXPECT_EQ(g_dispatched[1].bytes, "plain");
  // a stream that does not inflate is passed on as it came
  EXPECT_EQ(Feed(server, ByteBuilder().text("J5").zeros(3).u8(2).zeros(4).text("not zlib").bytes()),
            REPLY_DISPATCHED);
  EXPECT_EQ(g_dispatched[2].bytes, "not zlib");
}

// The inverse of the descrambler, to build scrambled fixtures.
void Scramble(Bytes& data, const char* key, const BYTE* table) {
  // Each byte is combined with its already changed predecessor, so it ends up as the XOR of the
  // bytes up to its place: 1, 2, 4 become 1, 3, 7. The loop must run forward, and the keystream
  // goes on last because the descrambler takes it off first.
  for (size_t n = 1; n < data.size(); ++n) data[n] ^= data[n - 1];
  game_ApplyKeystream(data.data(), static_cast<int>(data.size()), key, table);
}

TEST_F(ServerReplyTest, DescramblerAndKeystream) {
  std::vector<BYTE> table(REPLY_KEYSTREAM_SIZE);
  // The product alone would repeat its low byte every 256 entries. The shifted term breaks that,
  // so reading the table at a wrong offset is likely to show.
  for (size_t n = 0; n < table.size(); ++n) table[n] = static_cast<BYTE>((n * 131 + 7) ^ (n >> 5));
  // The key has 29 characters, but the check below repeats it every 30 bytes. Place 29 is
  // therefore the terminating zero, and place 30 is "a" again.
  const char* key = "abcdefghijklmnopqrstuvwxyz012";

  // the keystream: block byte (key byte XOR table) XOR table byte
  Bytes zero(REPLY_KEYSTREAM_SIZE + 3, 0);
  ASSERT_EQ(game_ApplyKeystream(zero.data(), static_cast<int>(zero.size()), key, table.data()),
            static_cast<int>(zero.size()));
  for (size_t n : {size_t{0}, size_t{29}, size_t{30}, size_t{127}, size_t{128}, size_t{8191}}) {
    // Below 128 both table bytes are the same and cancel, which leaves the key byte: place 0 gives
    // 0x61. At 128 they differ: 0x61 XOR 0x07 XOR 0x83 is 0xE5. Only the places from 128 on show
    // whether the table is read correctly.
    const BYTE block = static_cast<BYTE>(static_cast<BYTE>(key[(n % 128) % 30]) ^ table[n % 128]);
    EXPECT_EQ(zero[n], static_cast<BYTE>(block ^ table[n])) << n;
  }
  EXPECT_EQ(zero[8192], zero[0]);

  Bytes data = ByteBuilder().text("attribute list").bytes();
  const Bytes original = data;
  Scramble(data, key, table.data());
  EXPECT_NE(data, original);
  EXPECT_EQ(game_DescrambleReply(data.data(), static_cast<int>(data.size()), key, table.data()),
            static_cast<int>(data.size()));
  EXPECT_EQ(data, original);

  // Missing data, a missing key and a length of zero are refused with -1, where success returns
  // the number of bytes handled.
  EXPECT_EQ(game_DescrambleReply(nullptr, 4, key, table.data()), -1);
  EXPECT_EQ(game_DescrambleReply(data.data(), 4, nullptr, table.data()), -1);
  EXPECT_EQ(game_DescrambleReply(data.data(), 0, key, table.data()), -1);

  // with the keystream installed a compressed reply is descrambled first
  game_SetReplyKeystream(key, table.data());
  Bytes packed = Compress("scrambled reply");
  Scramble(packed, key, table.data());
  CServerRecord* server = Server(123);
  EXPECT_EQ(Feed(server, ByteBuilder().text("J5").zeros(3).u8(2).zeros(4).append(packed).bytes()), REPLY_DISPATCHED);
  ASSERT_EQ(g_dispatched.size(), 1u);
  EXPECT_EQ(g_dispatched[0].bytes, "scrambled reply");
}

TEST_F(ServerReplyTest, InflateReply) {
  // 20000 equal bytes pack very small, so the output limit can be tested with a short input.
  const Bytes packed = Compress(std::string(20000, 'q'));
  std::vector<BYTE> out(REPLY_DATA_SIZE);
  EXPECT_EQ(query_InflateReply(packed.data(), static_cast<int>(packed.size()), out.data(), REPLY_DATA_SIZE), 20000);
  // too small an output: the stream does not end
  EXPECT_EQ(query_InflateReply(packed.data(), static_cast<int>(packed.size()), out.data(), 100), -1);
  // cut input: the stream does not end
  EXPECT_EQ(query_InflateReply(packed.data(), static_cast<int>(packed.size()) - 3, out.data(), REPLY_DATA_SIZE), -1);
  EXPECT_EQ(query_InflateReply(nullptr, 5, out.data(), REPLY_DATA_SIZE), -1);
  EXPECT_EQ(query_InflateReply(packed.data(), 0, out.data(), REPLY_DATA_SIZE), -1);
  EXPECT_EQ(query_InflateReply(packed.data(), static_cast<int>(packed.size()), nullptr, REPLY_DATA_SIZE), -1);
}

// ---- dispatch --------------------------------------------------------------------------------

TEST_F(ServerReplyTest, ParserTableByGame) {
  EXPECT_EQ(query_GetReplyParser(21, 0), &query_ParseQuake3Reply);
  EXPECT_EQ(query_GetReplyParser(113, 0), &query_ParseQuake3Reply);
  // For game 41 the second argument decides between the Quake 3 parser and another one. The other
  // games listed here are asked with 0.
  EXPECT_EQ(query_GetReplyParser(41, 1), &query_ParseQuake3Reply);
  EXPECT_NE(query_GetReplyParser(41, 0), &query_ParseQuake3Reply);
  for (DWORD game : {0u, 1u, 8u, 13u, 17u, 18u, 26u, 38u, 50u, 74u, 123u, 126u, 127u, 500u}) {
    ASSERT_NE(query_GetReplyParser(game, 0), nullptr) << game;
    EXPECT_NE(query_GetReplyParser(game, 0), &query_ParseQuake3Reply) << game;
  }
}

TEST_F(ServerReplyTest, UnbuiltFamiliesDropAndFreeTheReply) {
  // Without the hook the parser from the table runs.
  query_SetDispatchHook(nullptr);
  // Under AddressSanitizer a reply that is not freed is reported as a leak.
  for (DWORD game : {1u, 8u, 13u, 17u, 26u, 38u, 50u, 69u, 74u, 78u, 79u, 89u, 123u, 4u, 47u, 18u, 300u}) {
    CServerReply* reply = query_NewReplyFrom(reinterpret_cast<const BYTE*>("\\hostname\\x"), 11);
    ASSERT_NE(reply, nullptr);
    // Dispatching takes over the reply even when the result is -1, so the test neither frees nor
    // reads it afterwards.
    EXPECT_EQ(query_DispatchReply(reply, game, 0), -1) << game;
  }
  EXPECT_EQ(query_DispatchReply(nullptr, 21, 0), -1);
}

TEST_F(ServerReplyTest, KingpinQuakeFormGoesToTheQuakeParser) {
  // The real parser has to run here, because the test looks at the name it stores in the server
  // record.
  query_SetDispatchHook(nullptr);
  CServerRecord* server = Server(22);
  const Bytes datagram = ByteBuilder().hex("ff ff ff ff").text("print\n").pair("hostname", "Kingpin Arena")
                             .pair("mapname", "kpdm1").text("\n").bytes();
  EXPECT_EQ(Feed(server, datagram), REPLY_DISPATCHED);
  std::string name;
  srv_GetName(server, &name);
  EXPECT_EQ(name, "Kingpin Arena");
  EXPECT_EQ(call.dispatchDone, 1);
  // The call already counts its dispatch as done, so the same datagram is not parsed a second
  // time.
  EXPECT_EQ(Feed(server, datagram), REPLY_HELD);
}

TEST_F(ServerReplyTest, ReplyRecords) {
  CServerReply* reply = query_NewReplyFrom(reinterpret_cast<const BYTE*>("abc"), 3);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->length, 3);
  // One byte more than the text, for the zero that follows it. Length does not count that byte.
  EXPECT_EQ(reply->capacity, 4);
  EXPECT_EQ(reply->data[3], 0);
  EXPECT_EQ(reply->ipFlag, 1);
  EXPECT_EQ(reply->lanSource, 0);
  EXPECT_EQ(reply->server, nullptr);
  EXPECT_TRUE(reply->senderText.empty());
  reply->senderText = "1.2.3.4:5";
  reply->Delete(0);  // the text only
  EXPECT_TRUE(reply->senderText.empty());
  // Frees the record and returns -1, so the pointer is dead after this line. The Delete with 0
  // above left it usable.
  EXPECT_EQ(query_DropReply(reply), -1);
  EXPECT_EQ(query_DropReply(nullptr), -1);
  // A size has to lie between 1 and REPLY_DATA_SIZE. Outside that range, or without source bytes,
  // the result is null and there is nothing to free.
  EXPECT_EQ(query_NewReply(0), nullptr);
  EXPECT_EQ(query_NewReply(REPLY_DATA_SIZE + 1), nullptr);
  EXPECT_EQ(query_NewReplyFrom(nullptr, 4), nullptr);
  EXPECT_EQ(query_SenderText(&sender), "127.0.0.1:27960");
  EXPECT_EQ(query_SenderText(nullptr), "");
}

}  // namespace
