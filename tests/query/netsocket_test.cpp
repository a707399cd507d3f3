// The socket layer's text rules, its receive meter and its address buffers;
// nothing here opens a socket.
#include "query/netsocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/clock.h"

namespace {

// A label longer than 63 bytes fails inside the resolver, so no name query
// leaves the machine.
const std::string kUnresolvable = std::string(64, 'a') + ".invalid";

std::atomic<uint32_t> g_now{0};
uint32_t FakeNow() { return g_now.load(); }

struct DottedCase {
  const char* text;
  int expected;
};

TEST(NetSocketText, IsDottedAddressNeedsThreeOrFivePointsAndATail) {
  const std::string longDigits(2000, '1');
  const std::string longDotted = "1.2.3." + std::string(1100, '4') + ":80";
  const DottedCase cases[] = {
      {"192.168.0.1:27960", 1},    // address and port
      {"10.0.0.1/stream", 1},      // any other character ends the address
      {"10.0.0.1 ", 1},
      {"1.2.3.4.5.6:26000", 1},    // five points
      {"192.168.0.1", 0},          // an address alone
      {"1.2.3.4.5.6", 0},
      {"1.2.3:80", 0},             // two points
      {"1.2.3.4.5:80", 0},         // four points
      {"1.2.3.4.5.6.7:80", 0},     // six points
      {"host.example.com:27960", 0},
      {"localhost:80", 0},
      {":80", 0},
      {"", 0},
      {nullptr, 0},
      {longDigits.c_str(), 0},     // never reaches an end within 1024 characters
      {longDotted.c_str(), 0},     // the colon lies beyond 1024 characters
  };
  for (const DottedCase& c : cases) {
    EXPECT_EQ(net_sp_IsDottedAddress(c.text), c.expected) << (c.text ? std::string(c.text).substr(0, 40) : "null");
  }
}

TEST(NetSocketText, NumericNamesResolveWithoutALookupAndCopiesAreBounded) {
  char buffer[32];
  ASSERT_EQ(net_sp_ResolveHost("127.0.0.1", buffer, sizeof(buffer)), 1);
  EXPECT_STREQ(buffer, "127.0.0.1");

  char small[5] = "xxxx";
  ASSERT_EQ(net_sp_ResolveHost("10.20.30.40", small, sizeof(small)), 1);
  EXPECT_STREQ(small, "10.2");

  EXPECT_EQ(net_sp_ResolveHost(nullptr, buffer, sizeof(buffer)), 0);
  EXPECT_EQ(net_sp_ResolveHost("127.0.0.1", nullptr, 32), 0);
  EXPECT_EQ(net_sp_ResolveHost("127.0.0.1", buffer, 0), 0);
  EXPECT_EQ(net_sp_ResolveHost(kUnresolvable.c_str(), buffer, sizeof(buffer)), 0);
}

TEST(NetSocketText, IpxIsNeverAvailable) { EXPECT_EQ(net_sp_IsIpxAvailable(), 0); }

class NetSocketLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    net_sp_Initialize();
    // No test may reach an outside host.
    net_sp_SetInterfaceTestHost("");
    g_now.store(50000);
    clock_SetSource(FakeNow);
  }
  void TearDown() override {
    clock_SetSource(nullptr);
    net_sp_SetInterfaceTestHost(nullptr);
    net_sp_Shutdown();
  }
};

TEST_F(NetSocketLayer, ReceiveMeterCountsTheLastSecond) {
  struct Step {
    uint32_t at;
    int received;  // -1: nothing received at this moment
    int rate;
  };
  const Step steps[] = {
      {1000, 100, 100},
      {1500, 200, 300},
      {2000, -1, 300},   // the first record is exactly 1000 ms old: it counts
      {2001, -1, 200},   // now it is past the window
      {2500, 50, 250},   // the second is exactly 1000 ms old
      {2501, -1, 50},
      {3501, -1, 0},
  };
  for (const Step& step : steps) {
    g_now.store(step.at);
    if (step.received >= 0) net_sp_CountReceived(step.received);
    EXPECT_EQ(net_sp_GetReceiveRateLocked(), step.rate) << "at " << step.at;
    EXPECT_EQ(net_sp_GetLastReceiveRate(), step.rate);
  }
}

// The bandwidth gate's deadline: when enough of the window's records have
// aged out for the rate to fall below the budget.
TEST_F(NetSocketLayer, BudgetDelayIsWhenTheRateFallsBelowTheBudget) {
  g_now.store(1000);
  net_sp_CountReceived(600);
  g_now.store(1400);
  net_sp_CountReceived(300);
  g_now.store(1700);
  net_sp_CountReceived(200);  // 1100 bytes in the window
  struct Case {
    int budget;
    uint32_t at;
    int delay;
  };
  const Case cases[] = {
      {0, 1700, 0},      // no budget
      {1101, 1700, 0},   // below it already
      {1100, 1700, 301},  // the first record leaves the window at 2001
      {600, 1700, 301},   // 500 left then
      {500, 1700, 701},   // the second has to go too, at 2401
      {200, 1700, 1001},  // and the third, at 2701
      {500, 2001, 400},  // the clock moves on: the first is gone
      {200, 2600, 101},
  };
  for (const Case& c : cases) {
    g_now.store(c.at);
    EXPECT_EQ(net_sp_GetReceiveBudgetDelay(c.budget), c.delay) << c.budget << " at " << c.at;
  }
}

TEST_F(NetSocketLayer, ReceiveMeterSurvivesTheClockWrapping) {
  g_now.store(0xFFFFFF00u);
  net_sp_CountReceived(40);
  g_now.store(0x00000100u);  // 512 ms later
  net_sp_CountReceived(2);
  EXPECT_EQ(net_sp_GetReceiveRateLocked(), 42);
  g_now.store(0x00000400u);
  EXPECT_EQ(net_sp_GetReceiveRateLocked(), 2);
}

TEST_F(NetSocketLayer, MeterIsInertAfterShutdown) {
  net_sp_Shutdown();
  net_sp_CountReceived(10);
  EXPECT_EQ(net_sp_GetReceiveRateLocked(), 0);
  net_sp_Initialize();
}

struct SizeCase {
  int size;
  int result;
  int sizeAfter;
  bool copied;
};

// "0.0.0.0": no interface test runs (it is off), so the interface address
// stays unknown.
TEST_F(NetSocketLayer, InterfaceAddressBufferSizes) {
  ASSERT_EQ(net_sp_ConnectFromBestInterface(nullptr, 80, nullptr, nullptr), -1);  // resets the addresses
  const SizeCase cases[] = {
      {0, 0, 8, false}, {7, 0, 8, false}, {8, 7, 8, true}, {32, 7, 8, true}, {-3, 0, 8, false},
  };
  for (const SizeCase& c : cases) {
    char buffer[32] = "untouched";
    int size = c.size;
    EXPECT_EQ(net_sp_GetInterfaceAddress(buffer, &size), c.result) << c.size;
    EXPECT_EQ(size, c.sizeAfter) << c.size;
    EXPECT_STREQ(buffer, c.copied ? "0.0.0.0" : "untouched") << c.size;
  }
  int size = 32;
  char buffer[32];
  EXPECT_EQ(net_sp_GetInterfaceAddress(nullptr, &size), -1);
  EXPECT_EQ(net_sp_GetInterfaceAddress(buffer, nullptr), -1);
  EXPECT_EQ(net_sp_GetHostAddress(nullptr, &size), -1);
  EXPECT_EQ(net_sp_GetHostAddress(buffer, nullptr), -1);
}

// The host address is this host's last own address (or "0.0.0.0" without
// one), whether or not the interface test could run.
TEST_F(NetSocketLayer, HostAddressIsTheLastOwnAddress) {
  ASSERT_EQ(net_sp_ConnectFromBestInterface(nullptr, 80, nullptr, nullptr), -1);
  const int count = net_sp_GetLocalAddressCount();
  char expected[32] = "0.0.0.0";
  if (count > 0) {
    ASSERT_EQ(net_sp_GetLocalAddressText(count - 1, expected, sizeof(expected)), 1);
  }

  const int length = static_cast<int>(std::string(expected).size());
  char buffer[32] = "";
  int size = 0;
  EXPECT_EQ(net_sp_GetHostAddress(buffer, &size), 0);
  EXPECT_EQ(size, length + 1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(net_sp_GetHostAddress(buffer, &size), length);
  EXPECT_STREQ(buffer, expected);
}

TEST_F(NetSocketLayer, LocalAddressesLeaveLoopbackOutAndStayInRange) {
  const int count = net_sp_GetLocalAddressCount();
  for (int i = 0; i < count; ++i) {
    char text[32];
    ASSERT_EQ(net_sp_GetLocalAddressText(i, text, sizeof(text)), 1);
    EXPECT_NE(std::string(text).rfind("127.", 0), 0u) << text;
    EXPECT_NE(net_sp_GetLocalAddress(i), 0u);
  }
  char text[32] = "untouched";
  EXPECT_EQ(net_sp_GetLocalAddress(count), 0u);
  EXPECT_EQ(net_sp_GetLocalAddress(-1), 0u);
  EXPECT_EQ(net_sp_GetLocalAddressText(count, text, sizeof(text)), 1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(net_sp_GetLocalAddressText(0, nullptr, 32), 0);
}

TEST_F(NetSocketLayer, PoolLimitIsKeptWithinOneTo768) {
  const int cases[][2] = {{64, 64}, {768, 768}, {769, 768}, {100000, 768}, {1, 1}, {0, 1}, {-5, 1}};
  for (const auto& c : cases) {
    net_sp_SetSocketPoolMax(c[0]);
    EXPECT_EQ(net_sp_GetSocketPoolMax(), c[1]) << c[0];
  }
}

TEST(NetSocketArguments, MissingArgumentsFailWithoutSending) {
  const BYTE data[4] = {1, 2, 3, 4};
  sockaddr address{};
  EXPECT_EQ(net_sp_SendDatagram(-1, data, 4, &address, sizeof(address)), 0);
  EXPECT_EQ(net_sp_SendDatagram(3, nullptr, 4, &address, sizeof(address)), 0);
  EXPECT_EQ(net_sp_SendDatagram(3, data, 0, &address, sizeof(address)), 0);
  EXPECT_EQ(net_sp_SendDatagram(3, data, 4, nullptr, sizeof(address)), 0);
  EXPECT_EQ(net_sp_Send(3, nullptr, 4, 1, 0), -1);
  EXPECT_EQ(net_sp_Send(3, data, 0, 1, 0), -1);
  EXPECT_EQ(net_sp_SendTo(3, "127.0.0.1", 9, nullptr, 4, 1, 0), -1);
  EXPECT_EQ(net_sp_SendTo(3, "not an address", 9, data, 4, 1, 0), -1);
  EXPECT_EQ(net_sp_WaitReadable(-1, 0), 0);
  BYTE buffer[8];
  EXPECT_EQ(net_sp_ReceiveFrom(-1, buffer, sizeof(buffer), nullptr, nullptr), 0);
  int waitResult = 5;
  EXPECT_EQ(net_sp_RecvExact(-1, buffer, 8, 3, &waitResult), 0);
  EXPECT_EQ(waitResult, 0);
  net_sp_ReleaseSocket(-1);  // ignored
}

}  // namespace
