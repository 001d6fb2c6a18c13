#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/object/containers/element_pool.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

namespace {

// Four threads take and return elements of one thread-safe pool; an element
// is never held by two threads at once and every one comes back.
TEST(ElementPoolThreads, ThreadSafePoolHandsEachElementToOneThread) {
  TrackingTestPool pool;
  kwIntPool ints(&pool);
  ASSERT_EQ(ints.setThreadSafe(true), 0);
  ASSERT_EQ(ints.setCapacity(16), 0);
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 1; t <= 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        int* a = ints.allocate();
        int* b = ints.allocate();
        if (a == nullptr || b == nullptr) {
          clashes.fetch_add(1);
          return;
        }
        *a = t;
        *b = -t;
        std::this_thread::yield();
        if (*a != t || *b != -t) clashes.fetch_add(1);
        ints.deallocate(b);
        ints.deallocate(a);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_EQ(ints.getAllocatedCount(), 0u);
  EXPECT_EQ(ints._capacity, 16u);
  EXPECT_LE(ints._peakAllocatedCount, 8u);
}

}  // namespace
