// The readable watch on the window thread's event loop, over a real
// loopback datagram socket: quiet, it never calls back; the first datagram
// calls back once, and the watch then rests until it is renewed, however
// long the datagram waits unread.
#include "shell/readablewatch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/guisupport/gui.h"

namespace {

class ReadableWatchGui : public ::testing::Test {
 protected:
  void SetUp() override {
    m_receiver = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    m_sender = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(m_receiver, 0);
    ASSERT_GE(m_sender, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(m_receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(m_receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
    m_address = address;
  }
  void TearDown() override {
    m_watch.Stop();
    if (m_receiver >= 0) close(m_receiver);
    if (m_sender >= 0) close(m_sender);
  }
  void Send() {
    ASSERT_EQ(sendto(m_sender, "x", 1, 0, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address), 1);
  }

  int m_receiver = -1;
  int m_sender = -1;
  sockaddr_in m_address{};
  int m_calls = 0;
  CReadableWatch m_watch{[this] { ++m_calls; }};
};

TEST_F(ReadableWatchGui, CallsBackOncePerWatchWhenADatagramArrives) {
  m_watch.Watch({m_receiver});
  EXPECT_TRUE(m_watch.IsWatching());
  gui_Pump(200);
  EXPECT_EQ(m_calls, 0);  // quiet: no call

  Send();
  ASSERT_TRUE(gui_PumpUntil([this] { return m_calls > 0; }, 5000));
  EXPECT_FALSE(m_watch.IsWatching());
  gui_Pump(200);  // still unread: the ended watch stays quiet
  EXPECT_EQ(m_calls, 1);

  // watched again while the datagram still waits: at once
  m_watch.Watch({m_receiver});
  ASSERT_TRUE(gui_PumpUntil([this] { return m_calls > 1; }, 5000));
  char byte = 0;
  EXPECT_EQ(recv(m_receiver, &byte, 1, 0), 1);

  // stopped before a datagram: no call
  m_watch.Watch({m_receiver});
  m_watch.Stop();
  Send();
  gui_Pump(200);
  EXPECT_EQ(m_calls, 2);
}

}  // namespace
