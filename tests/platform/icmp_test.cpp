// The pure parts of the ICMP layer: how a raw socket's packets are matched to
// our echo, the status of each ICMP answer and error, and the checksum.
#include "platform/icmp.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Two different bytes, so an identifier read in the wrong byte order (0x3412) would not match.
constexpr uint16_t kId = 0x1234;
constexpr uint16_t kSeq = 7;

// The result is in network byte order, so its bytes in memory already stand as they do in a
// packet.
uint32_t Address(const char* dotted) { return inet_addr(dotted); }

// Appends the high byte first, as on the wire: 0x1234 becomes 12 34 on a host of either byte
// order.
void Put16(Bytes* bytes, uint16_t value) {
  bytes->push_back(static_cast<uint8_t>(value >> 8));
  bytes->push_back(static_cast<uint8_t>(value));
}

// Copies the bytes as they lie in memory; a swap here would reverse an address that Address has
// already put in network order.
void PutAddress(Bytes* bytes, uint32_t address) {
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&address);
  bytes->insert(bytes->end(), raw, raw + 4);
}

// An IPv4 header (checksum left 0: the parser does not check it) with
// optionWords 32-bit words of options.
Bytes IpHeader(const char* source, const char* destination, uint8_t protocol, int optionWords = 0) {
  // The first byte holds version 4 and the header length in 32-bit words: two option words give
  // 0x47, a header of 28 bytes. The length field has four bits, so optionWords may be at most 10.
  // The total length stays 0, so a match has to rest on the size passed to the parser.
  Bytes header = {static_cast<uint8_t>(0x40 | (5 + optionWords)), 0, 0, 0, 0, 0, 0, 0, 64, protocol, 0, 0};
  PutAddress(&header, Address(source));
  PutAddress(&header, Address(destination));
  header.insert(header.end(), static_cast<size_t>(optionWords) * 4, 1);  // NOP options
  return header;
}

// Builds the 8 bytes of an ICMP echo header with the checksum left 0. The checksum test relies on
// that, as the sum must be taken while the field is zero.
Bytes IcmpHeader(uint8_t type, uint8_t code, uint16_t id, uint16_t seq) {
  Bytes header = {type, code, 0, 0};
  Put16(&header, id);
  Put16(&header, seq);
  return header;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// An error report from a router quoting an echo we sent to 10.0.0.9.
Bytes Report(uint8_t type, uint8_t code, uint16_t quotedId = kId, uint16_t quotedSeq = kSeq,
             uint8_t quotedProtocol = 1, const char* quotedDestination = "10.0.0.9") {
  return Join({IpHeader("10.0.0.1", "192.168.1.2", 1), IcmpHeader(type, code, 0, 0),
               IpHeader("192.168.1.2", quotedDestination, quotedProtocol),
               IcmpHeader(8, 0, quotedId, quotedSeq)});
}

// When matches is 0, status and from are not looked at, so those rows hold 0 and nullptr.
struct ParseCase {
  const char* name;
  Bytes packet;
  int matches;
  uint32_t status;
  const char* from;
};

TEST(IcmpParseRaw, MatchesOnlyAnswersToOurEcho) {
  const Bytes echoReply = Join({IpHeader("10.0.0.9", "192.168.1.2", 1), IcmpHeader(0, 0, kId, kSeq), Bytes(32, 0)});
  Bytes truncatedQuote = Report(11, 0);
  // Leaves 54 of 56 bytes, so the quoted sequence number is missing and the report cannot be tied
  // to our echo.
  truncatedQuote.resize(truncatedQuote.size() - 2);
  Bytes overlongHeader = Join({IpHeader("10.0.0.9", "192.168.1.2", 1), IcmpHeader(0, 0, kId, kSeq)});
  overlongHeader[0] = 0x4F;  // claims 60 bytes of header in a packet of 28
  const ParseCase cases[] = {
      {"echo reply", echoReply, 1, ICMP_STATUS_SUCCESS, "10.0.0.9"},
      {"echo reply with IP options",
       Join({IpHeader("10.0.0.9", "192.168.1.2", 1, 2), IcmpHeader(0, 0, kId, kSeq)}), 1, ICMP_STATUS_SUCCESS,
       "10.0.0.9"},
      {"another process's identifier", Join({IpHeader("10.0.0.9", "192.168.1.2", 1), IcmpHeader(0, 0, 0x4321, kSeq)}),
       0, 0, nullptr},
      {"a late reply to an earlier echo", Join({IpHeader("10.0.0.9", "192.168.1.2", 1), IcmpHeader(0, 0, kId, 6)}), 0,
       0, nullptr},
      {"a reply from another host", Join({IpHeader("10.0.0.8", "192.168.1.2", 1), IcmpHeader(0, 0, kId, kSeq)}), 0, 0,
       nullptr},
      {"our own request seen over loopback",
       Join({IpHeader("192.168.1.2", "10.0.0.9", 1), IcmpHeader(8, 0, kId, kSeq)}), 0, 0, nullptr},
      {"time exceeded in transit", Report(11, 0), 1, ICMP_STATUS_TTL_EXPIRED_TRANSIT, "10.0.0.1"},
      {"time exceeded in reassembly", Report(11, 1), 1, ICMP_STATUS_TTL_EXPIRED_REASSEM, "10.0.0.1"},
      {"network unreachable", Report(3, 0), 1, ICMP_STATUS_DEST_NET_UNREACHABLE, "10.0.0.1"},
      {"host unreachable", Report(3, 1), 1, ICMP_STATUS_DEST_HOST_UNREACHABLE, "10.0.0.1"},
      {"host administratively prohibited", Report(3, 13), 1, ICMP_STATUS_DEST_HOST_UNREACHABLE, "10.0.0.1"},
      {"port unreachable", Report(3, 3), 1, ICMP_STATUS_DEST_PORT_UNREACHABLE, "10.0.0.1"},
      {"source quench", Report(4, 0), 1, ICMP_STATUS_SOURCE_QUENCH, "10.0.0.1"},
      {"parameter problem", Report(12, 0), 1, ICMP_STATUS_PARAM_PROBLEM, "10.0.0.1"},
      {"a report about another echo", Report(11, 0, 0x4321), 0, 0, nullptr},
      {"a report about an earlier sequence", Report(11, 0, kId, 6), 0, 0, nullptr},
      {"a report about a UDP datagram", Report(3, 3, kId, kSeq, 17), 0, 0, nullptr},
      {"a report about another destination", Report(11, 0, kId, kSeq, 1, "10.0.0.8"), 0, 0, nullptr},
      {"a report cut inside the quoted echo", truncatedQuote, 0, 0, nullptr},
      {"a redirect is no answer", Report(5, 1), 0, 0, nullptr},
      {"an IP header alone", IpHeader("10.0.0.9", "192.168.1.2", 1), 0, 0, nullptr},
      {"a header longer than the packet", overlongHeader, 0, 0, nullptr},
      {"not IPv4", Join({Bytes{0x65}, Bytes(27, 0)}), 0, 0, nullptr},
      {"empty", Bytes{}, 0, 0, nullptr},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // a copy of exactly the packet's size, so reading past it is caught
    std::vector<uint8_t> exact(c.packet);
    IcmpEchoReply reply;
    // A marker value: a packet that does not match must leave the caller's reply status as it was.
    reply.status = 99;
    EXPECT_EQ(c.matches, icmp_ParseRawPacket(exact.data(), exact.size(), kId, kSeq, Address("10.0.0.9"), &reply));
    if (c.matches) {
      EXPECT_EQ(c.status, reply.status);
      // For an error report this is the router that sent it, not the host that was pinged.
      EXPECT_EQ(Address(c.from), reply.address);
    } else {
      EXPECT_EQ(99u, reply.status);
    }
  }
  IcmpEchoReply reply;
  EXPECT_EQ(0, icmp_ParseRawPacket(nullptr, 40, kId, kSeq, Address("10.0.0.9"), &reply));
  EXPECT_EQ(0, icmp_ParseRawPacket(echoReply.data(), echoReply.size(), kId, kSeq, Address("10.0.0.9"), nullptr));
}

TEST(IcmpStatus, SendErrorsMapToTheirStatus) {
  // Send errors from the socket, as opposed to answers from the network. EIO has no status of its
  // own here and ends as the general failure.
  const struct {
    int error;
    uint32_t status;
  } cases[] = {
      {ENETUNREACH, ICMP_STATUS_DEST_NET_UNREACHABLE}, {EHOSTUNREACH, ICMP_STATUS_DEST_HOST_UNREACHABLE},
      {EMSGSIZE, ICMP_STATUS_PACKET_TOO_BIG},          {ENOBUFS, ICMP_STATUS_NO_RESOURCES},
      {EACCES, ICMP_STATUS_BAD_DESTINATION},           {EIO, ICMP_STATUS_GENERAL_FAILURE},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status, icmp_StatusFromErrno(c.error)) << c.error;
  // For type 3, destination unreachable, the code selects the status: 2 protocol, 4 too big, 5 bad
  // route. Type 8 is an echo request, which is no answer, so it gives the general failure.
  EXPECT_EQ(ICMP_STATUS_SUCCESS, icmp_StatusFromMessage(0, 0));
  EXPECT_EQ(ICMP_STATUS_PACKET_TOO_BIG, icmp_StatusFromMessage(3, 4));
  EXPECT_EQ(ICMP_STATUS_BAD_ROUTE, icmp_StatusFromMessage(3, 5));
  EXPECT_EQ(ICMP_STATUS_DEST_PROT_UNREACHABLE, icmp_StatusFromMessage(3, 2));
  EXPECT_EQ(ICMP_STATUS_GENERAL_FAILURE, icmp_StatusFromMessage(8, 0));
}

TEST(IcmpChecksum, FoldsTheOnesComplementSum) {
  // the worked example of the Internet checksum's description
  const Bytes example = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
  // The 16-bit words 0001, F203, F4F5 and F6F7 add up to 2DDF0. Folding the carry gives DDF0 + 2 =
  // DDF2, and its complement is 220D.
  EXPECT_EQ(0x220D, icmp_Checksum(example.data(), example.size()));
  // an odd length pads with a zero byte
  const Bytes odd = {0x01};
  // The single byte is the high half of the word: 0100, whose complement is FEFF.
  EXPECT_EQ(0xFEFF, icmp_Checksum(odd.data(), odd.size()));
  // a header carrying its own checksum sums to zero
  Bytes echo = IcmpHeader(8, 0, kId, kSeq);
  echo.insert(echo.end(), 32, 0);
  const uint16_t sum = icmp_Checksum(echo.data(), echo.size());
  // Stored high byte first, as the words are summed. The data then adds up to FFFF after folding,
  // and the complement of that is 0.
  echo[2] = static_cast<uint8_t>(sum >> 8);
  echo[3] = static_cast<uint8_t>(sum);
  EXPECT_EQ(0, icmp_Checksum(echo.data(), echo.size()));
}

}  // namespace
