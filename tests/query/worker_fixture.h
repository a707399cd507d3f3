#pragma once
// What the tests that run the query worker against a loopback fake server
// share: fresh registries and sockets, no bandwidth gate, one resend, and a
// query of one record run to its end (bounded).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/columns.h"
#include "core/intern.h"
#include "core/neighbours/display.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "platform/clock.h"
#include "query/netsocket.h"
#include "query/querylimits.h"
#include "query/queryphase.h"
#include "query/queryworker.h"
#include "query/stopflags.h"

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    str_InternInit();
    srv_InitRegistries();
    net_sp_Initialize();
    net_sp_EnableSocketPool(0);
    g_shutdown = 0;
    g_stopRequested = 0;
    g_changedServers = std::make_shared<CServerSet>(0);
    g_queryLimits.bytesPerSecond = 0;
    g_queryLimits.serverQueryTimeout = 500;
    g_queryLimits.serverQueryAttempts = 1;
  }
  void TearDown() override {
    g_queryLimits.bytesPerSecond = 7000;
    g_queryLimits.serverQueryTimeout = 768;
    g_includeBotsInPlayerCount = 0;
    g_changedServers.reset();
  }
  static void TearDownTestSuite() { srv_FreeRegistries(); }

  // A record of the game for the server at addressKey, queried by the query
  // worker to its end.
  static CServerRecord* QueryToEnd(const std::string& addressKey, int game) {
    CServerRecord* record =
        srv_Create(nullptr, nullptr, addressKey.c_str(), nullptr, nullptr, nullptr, SRV_NO_FOLDER, SRV_NO_FOLDER, game);
    std::unique_ptr<CServerQuery> query(query_NewContext(record));
    EXPECT_EQ(query_StartWorker(query.get()), 1);
    const auto start = std::chrono::steady_clock::now();
    while (!query->done.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) Sleep(1);
    EXPECT_EQ(query->done.load(), 1);
    return record;
  }

  // The server list's Users column of the record.
  static int Users(CServerRecord* record) {
    int users = -1;
    std::string text;
    srv_GetColumnValue(SRV_COLUMN_USERS, record, &users, &text);
    return users;
  }
};
