// The remote console's request bytes and answer parsers, without sockets.
// Fixtures follow the protocols' published forms: Quake III out-of-band
// "rcon" packets and their "print" answers, the Half-Life "challenge rcon"
// exchange and its "l" console and "log " lines, the Source RCON packet
// (size, id, type, body, two zero bytes) and the Doom 3 engine's
// connectionless "rcon" and "print" messages.  Every parse case runs whole,
// cut at every byte and split into two reads at every byte, each read in a
// heap block of exactly its size (AddressSanitizer sees any read past it).
#include "shell/rconwire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/game.h"
#include "tests/fuzz/rcon_fuzz_checks.h"
#include "tests/support/bytebuilder.h"

namespace {

const std::string kOob = "\xff\xff\xff\xff";
const std::string kMarker = "console_login_probe";

std::string Request(const RconRequest& request) {
  uint8_t out[RCON_REQUEST_SIZE];
  const int length = rconwire_BuildRequest(request, out);
  return length < 0 ? std::string("<refused>") : std::string(reinterpret_cast<char*>(out), length);
}

RconRequest Make(int game, const char* command, int header = 1, int id = 0, int authenticated = 0) {
  RconRequest r;
  r.gameType = game;
  r.password = "secret";
  r.challenge = "2357111317";
  r.command = command;
  r.header = header;
  r.requestId = id;
  r.authenticated = authenticated;
  return r;
}

std::string Source(int32_t id, int32_t type, const std::string& body) {
  return ByteBuilder().u32(static_cast<uint32_t>(body.size() + 10)).u32(id).u32(type).cstr(body).u8(0).str();
}

TEST(RconRequests, BytesOfEveryForm) {
  const std::string nul(1, '\0');
  const struct {
    const char* name;
    RconRequest request;
    std::string bytes;
  } cases[] = {
      {"quake", Make(21, "status"), kOob + "rcon secret status" + nul},
      {"medal of honor", Make(41, "status"), kOob + "\x02rcon \"secret\" status" + nul},
      {"doom 3", Make(78, "status"), "\xff\xffrcon" + nul + "secret" + nul + "status" + nul},
      {"half-life", Make(13, "status"), kOob + "rcon 2357111317 \"secret\" status" + nul},
      {"half-life raw", Make(13, "challenge rcon\n", 0), kOob + "challenge rcon\n" + nul},
      // Source: the login packet is type 3 with the password as its body,
      // the commands after it type 2, and the ids count up.
      {"source login", Make(79, "secret", 1, 0, 0), Source(0, 3, "secret")},
      {"source command 1", Make(79, "status", 1, 1, 1), Source(1, 2, "status")},
      {"source command 2", Make(121, "users", 1, 2, 1), Source(2, 2, "users")},
      {"no console", Make(18, "status"), "<refused>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Request(c.request), c.bytes) << c.name;
}

// Requests are built in 1024 bytes: the Source and raw Half-Life commands
// are cut to fit, every other form refuses a command that does not.
TEST(RconRequests, LimitsOfTheRequestBuffer) {
  const std::string nul(1, '\0');
  const std::string longCommand(1500, 'x');
  EXPECT_EQ(Request(Make(79, longCommand.c_str(), 1, 1, 1)), Source(1, 2, std::string(1010, 'x')));
  EXPECT_EQ(Request(Make(13, longCommand.c_str(), 0)), kOob + std::string(1019, 'x') + nul);
  // Quake: 4 + "rcon secret " (12) + command + 1 = 1024 fits, one more not.
  const std::string fits(1024 - 17, 'y');
  EXPECT_EQ(Request(Make(21, fits.c_str())).size(), 1024u);
  EXPECT_EQ(Request(Make(21, (fits + "y").c_str())), "<refused>");
  for (int game : {13, 41, 78}) EXPECT_EQ(Request(Make(game, longCommand.c_str())), "<refused>") << game;
}

// ---- parsers ------------------------------------------------------------------

struct ParseCase {
  const char* name;
  int game;
  int log;
  std::string bytes;
  std::vector<RconMessage> expected;
  int tail = 0;
  // The case drops what it holds: a second read starts out of step, so
  // only the first read's messages are compared.
  bool drops = false;
};

struct Parsed {
  std::vector<RconMessage> messages;
  int tail = 0;
};

Parsed ParseRead(const ParseCase& c, const Bytes& bytes, size_t length) {
  const auto exact = ExactCopy(bytes, length);
  RconParseContext context{c.game, c.log, "2357111317"};
  Parsed parsed;
  parsed.tail = rconwire_Parse(context, exact.get(), static_cast<int>(length), &parsed.messages);
  return parsed;
}

bool IsStream(const ParseCase& c) { return game_GetRconForm(c.game) == GAME_RCON_SOURCE && !c.log; }

// Feeds the case as the reading pass does: whole, cut after every byte, and
// in two reads split at every byte with the first read's tail in front of
// the second.  A stream gives the same messages however it is split; a
// datagram dialect never holds bytes back.
void Check(const ParseCase& c) {
  const Bytes bytes(c.bytes.begin(), c.bytes.end());
  const Parsed whole = ParseRead(c, bytes, bytes.size());
  EXPECT_EQ(whole.messages, c.expected) << c.name;
  EXPECT_EQ(whole.tail, c.tail) << c.name;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    const Parsed part = ParseRead(c, bytes, cut);
    EXPECT_LE(part.tail, static_cast<int>(cut)) << c.name << " cut at " << cut;
    if (!IsStream(c)) {
      EXPECT_EQ(part.tail, 0) << c.name << " cut at " << cut;
    }
  }
  for (size_t split = 1; split < bytes.size(); ++split) {
    const Parsed first = ParseRead(c, bytes, split);
    Bytes second(bytes.begin() + static_cast<long>(split - first.tail), bytes.end());
    const Parsed rest = ParseRead(c, second, second.size());
    if (!IsStream(c)) continue;
    if (c.drops) {
      ASSERT_LE(first.messages.size(), c.expected.size()) << c.name << " split at " << split;
      EXPECT_TRUE(std::equal(first.messages.begin(), first.messages.end(), c.expected.begin()))
          << c.name << " split at " << split;
      continue;
    }
    std::vector<RconMessage> both = first.messages;
    both.insert(both.end(), rest.messages.begin(), rest.messages.end());
    EXPECT_EQ(both, c.expected) << c.name << " split at " << split;
    EXPECT_EQ(rest.tail, c.tail) << c.name << " split at " << split;
  }
}

std::string QuakePrint(const std::string& text) { return kOob + "print\n" + text; }

std::vector<ParseCase> QuakeCases() {
  const std::string nul(1, '\0');
  return {
      // ioquake3 servers echo the marker with a line feed and no blank.
      {"echo with a line feed", 21, 0, QuakePrint(kMarker + "\n"), {{0, 2, kMarker + "\n"}}},
      {"echo with a blank", 21, 0, QuakePrint(kMarker + " \n"), {{0, 2, kMarker + " \n"}}},
      {"marker inside a word", 21, 0, QuakePrint(kMarker + "x\n"), {{0, 0, kMarker + "x\n"}}},
      {"marker alone", 21, 0, QuakePrint(kMarker), {{0, 0, kMarker}}},
      {"unknown echo", 21, 0, QuakePrint("Unknown command \"echo\"\n"), {{0, 2, "Unknown command \"echo\"\n"}}},
      {"bad password", 21, 0, QuakePrint("Bad rconpassword.\n"), {{-1, 2, "Bad rconpassword.\n"}}},
      {"invalid password", 68, 0, QuakePrint("Invalid password.\n"), {{-1, 2, "Invalid password.\n"}}},
      {"no password on the server", 21, 0, QuakePrint("No rconpassword set on the server.\n"),
       {{-2, 2, "No rconpassword set on the server.\n"}}},
      {"no password set", 5, 0, QuakePrint("No rconpassword set.\n"), {{-2, 2, "No rconpassword set.\n"}}},
      {"must set", 42, 0, QuakePrint("The server must set 'rcon_password' for clients to use 'rcon'.\n"),
       {{-2, 2, "The server must set 'rcon_password' for clients to use 'rcon'.\n"}}},
      {"console output", 21, 0, QuakePrint("map: oa_dm1\nnum score ping name\n"),
       {{0, 0, "map: oa_dm1\nnum score ping name\n"}}},
      {"rcon packet line skipped", 22, 0, QuakePrint("Rcon Packet from 127.0.0.1\nmap: q2dm1\n"),
       {{0, 0, "map: q2dm1\n"}}},
      {"rcon packet line only", 22, 0, QuakePrint("Rcon Packet from 127.0.0.1"), {}},
      {"empty print", 21, 0, QuakePrint(""), {}},
      {"empty print is the echo", 115, 0, QuakePrint(""), {{0, 2, kMarker + " \n"}}},
      {"medal of honor header", 41, 0, kOob + "\x01print\nmap: obj_team2\n", {{0, 0, "map: obj_team2\n"}}},
      {"garbage before the header", 21, 0, "\x01\x02zz\xff\xff" + QuakePrint("hello\n"), {{0, 0, "hello\n"}}},
      {"two prints", 21, 0, QuakePrint("one\n") + nul + QuakePrint("two\n") + nul,
       {{0, 0, "one\n"}, {0, 0, "two\n"}}},
      {"header only part", 21, 0, kOob + "prin", {}},
  };
}

TEST(RconParsers, Quake) {
  for (const ParseCase& c : QuakeCases()) Check(c);
}

std::vector<ParseCase> HalfLifeCases() {
  const std::string nul(1, '\0');
  return {
      {"challenge", 13, 0, kOob + "challenge rcon 2357111317\n" + nul, {{0, 3, " 2357111317"}}},
      {"echo logs in", 13, 0, kOob + "l" + kMarker + " \n" + nul + nul, {{0, 2, ""}}},
      {"echo then text", 77, 0, kOob + "l" + kMarker + " \n" + nul + "more" + nul, {{0, 2, "more"}}},
      {"other text", 13, 0, kOob + "lmap: de_dust\n" + nul + nul, {{0, 0, "map: de_dust\n"}}},
      {"echo without its line end", 13, 0, kOob + "l" + kMarker + " " + nul + nul, {{0, 0, kMarker + " "}}},
      {"log line on the console", 13, 0, kOob + "lL 12/17/2026 - 20:00:00: say hi\n" + nul + nul, {{0, 0, ""}}},
      {"continuation keeps the kind", 13, 0,
       kOob + "challenge rcon 42\n" + nul + nul + kOob + "more" + nul + nul, {{0, 3, " 42"}, {0, 3, "more"}}},
      {"garbage before the header", 13, 0, "zz\x01" + kOob + "lok\n" + nul + nul, {{0, 0, "ok\n"}}},
      {"text to the end of the read", 13, 0, kOob + "lstatus", {{0, 0, "status"}}},
      {"log line", 13, 1, kOob + "log L 12/17/2026 - 20:00:00: \"Player<2><STEAM_0:1:1><CT>\" say \"hi\"\n" + nul,
       {{0, 99, "L 12/17/2026 - 20:00:00: \"Player<2><STEAM_0:1:1><CT>\" say \"hi\"\n"}}},
      // The server logs our own command with its challenge and password.
      {"own command dropped", 13, 1,
       kOob + "log L 12/17/2026 - 20:00:00: Rcon: \"rcon 2357111317 \"secret\" status\" from \"127.0.0.1:27005\"\n" +
           nul,
       {}},
      {"someone else's command kept", 77, 1, kOob + "log L Rcon: \"rcon 99 \"x\" status\"\n",
       {{0, 99, "L Rcon: \"rcon 99 \"x\" status\"\n"}}},
      {"log read without header", 13, 1, "L 12/17/2026 - 20:00:00: lost\n", {}},
  };
}

TEST(RconParsers, HalfLife) {
  for (const ParseCase& c : HalfLifeCases()) Check(c);
}

std::vector<ParseCase> SourceCases() {
  const auto sized = [](int32_t size) { return ByteBuilder().u32(static_cast<uint32_t>(size)).zeros(12).str(); };
  return {
      // The login: an empty answer, then the authentication result.
      {"login accepted", 79, 0, Source(0, 0, "") + Source(0, 2, ""), {{0, 0, ""}, {0, 2, ""}}},
      {"login refused", 121, 0, Source(0, 0, "") + Source(-1, 2, ""), {{0, 0, ""}, {-1, 2, ""}}},
      {"answer", 126, 0, Source(7, 0, "hostname: x\nmap: de_dust\n"), {{7, 0, "hostname: x\nmap: de_dust\n"}}},
      {"log line in the stream", 79, 0, Source(3, 0, "L 12/17/2026 - 20:00:00: x") + Source(3, 0, "ok"),
       {{3, 0, "ok"}}},
      {"unfinished packet held", 79, 0, Source(1, 0, "one") + Source(2, 0, "two").substr(0, 9), {{1, 0, "one"}}, 9},
      // No packet has these sizes: the held bytes are dropped.
      {"negative size", 79, 0, Source(1, 0, "one") + sized(-1) + Source(2, 0, "two"), {{1, 0, "one"}}, 0, true},
      {"size 9", 79, 0, sized(9) + Source(2, 0, "two"), {}, 0, true},
      {"size 9000", 79, 0, sized(9000) + Source(2, 0, "two"), {}, 0, true},
      {"log datagram", 79, 1, kOob + "RL 12/17/2026 - 20:00:00: server cvars start\n" + std::string(1, '\0'),
       {{0, 99, "L 12/17/2026 - 20:00:00: server cvars start\n"}}},
      {"other datagram on the log socket", 79, 1, kOob + "SsecretL 12/17/2026\n", {}},
  };
}

TEST(RconParsers, Source) {
  for (const ParseCase& c : SourceCases()) Check(c);
}

std::string Doom3Print(uint32_t number, const std::string& text) {
  return ByteBuilder().raw("\xff\xffprint", 7).u8(0).u32(number).cstr(text).str();
}

std::vector<ParseCase> Doom3Cases() {
  return {
      {"refused", 78, 0, Doom3Print(0, "bad rcon password\n"), {{-1, 2, "bad rcon password\n"}}},
      {"echo logs in", 85, 0, Doom3Print(2, kMarker + " \n"), {{0, 2, kMarker + " \n"}}},
      {"echo with another number", 102, 0, Doom3Print(1, kMarker + " \n"), {{0, 2, kMarker + " \n"}}},
      {"echo with more text", 78, 0, Doom3Print(2, kMarker + " \nmore"), {{0, 0, kMarker + " \nmore"}}},
      {"output", 111, 0, Doom3Print(2, "map game/mp/q4dm1\n"), {{0, 0, "map game/mp/q4dm1\n"}}},
      // Games 91 and 125 put a bracketed prefix before their lines; after
      // it the short echo is enough, and the prefix goes from every line.
      {"prefix and short echo", 91, 0, Doom3Print(2, "[Q4]" + kMarker + " \n[Q4]map q4dm1\n"),
       {{0, 2, kMarker + " \nmap q4dm1\n"}}},
      {"prefix and output", 125, 0, Doom3Print(2, "[ETQW] status\n[ETQW] 2 players\n"),
       {{0, 0, " status\n 2 players\n"}}},
      {"short echo without prefix", 91, 0, Doom3Print(2, kMarker + " more"), {{0, 0, kMarker + " more"}}},
      {"prefix kept by other games", 78, 0, Doom3Print(2, "[Q4]" + kMarker + " \n"),
       {{0, 0, "[Q4]" + kMarker + " \n"}}},
      {"garbage before the header", 78, 0, "\xff\xff\xffzz" + Doom3Print(2, "ok"), {{0, 0, "ok"}}},
      {"two prints", 78, 0, Doom3Print(2, "a") + Doom3Print(2, "b"), {{0, 0, "a"}, {0, 0, "b"}}},
      {"too short for a print", 78, 0, ByteBuilder().raw("\xff\xffprint", 7).u8(0).u32(2).str(), {}},
  };
}

TEST(RconParsers, Doom3) {
  for (const ParseCase& c : Doom3Cases()) Check(c);
}

// ---- the fuzz target's seeds -----------------------------------------------------

std::vector<ParseCase> AllCases() {
  std::vector<ParseCase> all;
  for (auto cases : {QuakeCases(), HalfLifeCases(), SourceCases(), Doom3Cases()}) all.insert(all.end(), cases.begin(), cases.end());
  return all;
}

// The fuzz target's checks hold for its seeds (tests/fuzz/corpus/rcon_parse),
// so a seed that stops holding shows in the ordinary run.
TEST(RconFuzzSeeds, Replay) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SV_FUZZ_CORPUS_DIR) / "rcon_parse")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rconfuzz::Check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << entry.path();
    ++count;
  }
  EXPECT_GT(count, 0);
}

// Writes the seeds when SV_FUZZ_SEED_DIR names a folder: each parse case of
// a dialect the target has, split in its middle.
TEST(RconFuzzSeeds, WriteFuzzSeeds) {
  const char* folder = getenv("SV_FUZZ_SEED_DIR");
  if (folder == nullptr) GTEST_SKIP() << "SV_FUZZ_SEED_DIR is not set";
  int n = 0;
  for (const ParseCase& c : AllCases()) {
    for (int d = 0; d < rconfuzz::kDialectCount; ++d) {
      if (rconfuzz::kDialects[d].gameType != c.game || rconfuzz::kDialects[d].logSocket != c.log) continue;
      const std::string input = std::string(1, static_cast<char>(d)) +
                                std::string(1, static_cast<char>(c.bytes.size() / 2)) + c.bytes;
      std::ofstream out(std::string(folder) + "/seed" + std::to_string(++n) + ".bin", std::ios::binary);
      out.write(input.data(), static_cast<std::streamsize>(input.size()));
      ASSERT_TRUE(out.good());
    }
  }
  EXPECT_GT(n, 20);
}

}  // namespace
