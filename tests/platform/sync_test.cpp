/*
 * Checks that the mutex functions accept null handles, let the owner lock again, and keep other
 * threads out.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(Sync, NullHandlesDoNothing) {
  EXPECT_EQ(sync_Lock(nullptr), 0);
  sync_Unlock(nullptr);
  sync_CloseHandle(nullptr);
}

TEST(Sync, OwnerMayLockAgain) {
  SyncHandle h = sync_CreateMutex();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(sync_Lock(h), 1);
  EXPECT_EQ(sync_Lock(h), 1);
  sync_Unlock(h);
  // One unlock for each lock.
  sync_Unlock(h);
  sync_CloseHandle(h);
}

TEST(Sync, ExcludesOtherThreads) {
  SyncHandle h = sync_CreateMutex();
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        SyncGuard guard(h);
        // Not atomic, so without the guard increments would get lost and the sum would miss 8 *
        // 10000.
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  sync_CloseHandle(h);
}
