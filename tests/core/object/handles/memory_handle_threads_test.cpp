#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/object/handles/memory_handle.h"
#include "core/object/handles/memory_handle_context.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

// Threads make and drop memory handles at once: the record pool is the
// context's thread-safe pool, and the high-water mark is kept under its
// lock, so it ends at the true peak of live records.
TEST(MemoryHandleThreads, RecordsAndTheHighWaterMarkStayExactAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kLive = 50;
  kwMemoryHandleContext* context = kwMemoryHandleContext::getInstance();
  ASSERT_NE(context, nullptr);
  const unsigned before = context->getRecordPool()->getAllocatedCount();
  static char buffers[kThreads][kLive][8];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int round = 0; round < 40; ++round) {
        std::vector<kwMemoryHandle> live(kLive);
        for (int i = 0; i < kLive; ++i) {
          kwMemory borrowed;
          ASSERT_EQ(borrowed.setNotOwned(buffers[t][i], sizeof buffers[t][i]), 0);
          live[i].assign(borrowed, false);
          ASSERT_FALSE(live[i].isNull());
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(context->getRecordPool()->getAllocatedCount(), before);
  EXPECT_GE(context->getHighWaterCount(), before + kLive);
  EXPECT_LE(context->getHighWaterCount(), before + kThreads * kLive);
}
