#pragma once
// The set-up every reply-parser test shares: the intern table and the
// registries in place, the LAN record cap full again, and the two switches a
// test may flip off before and after it.
#include <gtest/gtest.h>

#include "core/intern.h"
#include "core/serverregistry.h"
#include "query/replycommon.h"
#include "query/stopflags.h"

class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    str_InternInit();
    srv_InitRegistries();
    query_ResetLanRecordCap();
    g_zeroPingPlayersAreBots = 0;
    g_shutdown = 0;
  }
  void TearDown() override {
    g_zeroPingPlayersAreBots = 0;
    g_shutdown = 0;
  }
  // The records the tests register stay in the registries until the suite
  // is over; freeing them there leaves nothing of the suite behind at exit.
  static void TearDownTestSuite() { srv_FreeRegistries(); }
};
