/*
 * Checks a bounded queue of pointers under real threads. One test holds a consumer on an empty
 * queue until a single push frees it; the other runs three producers against two consumers on a
 * ring of five slots. Items are plain integers cast to pointers, so none may be dereferenced. Both
 * tests set the capacity before they activate the queue, and they join their threads before
 * reading the final results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/runtime/platform/blocking_queue.h"
#include "tests/support/test_memory_context.h"

namespace {

void* item(uintptr_t n) { return reinterpret_cast<void*>(n); }

// The ring is a list in the Default pool.
class BlockingQueueThreads : public testing::Test {
 protected:
  BlockingQueueThreads() { kwtest::ensureMemoryContext(); }
};

TEST_F(BlockingQueueThreads, BlockingPopWaitsForAPush) {
  Core::kwQueue queue;
  queue.setCapacity(4);
  ASSERT_EQ(queue.activate(), 0);
  std::atomic<bool> popped{false};
  void* out = nullptr;
  std::thread consumer([&] {
    EXPECT_EQ(queue.pop(&out, true), 0);
    popped.store(true);
  });
  // Gives the consumer many chances to run, so a pop that failed to wait would very likely have
  // set the flag by now.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_FALSE(popped.load());
  ASSERT_EQ(queue.push(item(42), true), 0);
  consumer.join();
  EXPECT_TRUE(popped.load());
  EXPECT_EQ(out, item(42));
}

TEST_F(BlockingQueueThreads, ProducersAndConsumersLoseNothingAndKeepOrder) {
  // Small ring, many items: producers block on a full ring and consumers on
  // an empty one, over and over. Items carry (producer, sequence); each
  // consumer sees every producer's items in increasing order.
  constexpr int kProducers = 3;
  constexpr int kConsumers = 2;
  constexpr uintptr_t kPerProducer = 5000;
  Core::kwQueue queue;
  queue.setCapacity(5);
  ASSERT_EQ(queue.activate(), 0);

  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&queue, p] {
      for (uintptr_t s = 1; s <= kPerProducer; ++s) {
        // Producer 1 with sequence 5 travels as 0x100000005. Sequences start at 1, so producer 0
        // never pushes a null pointer and the zeroed last array sits below any first item.
        ASSERT_EQ(queue.push(item((static_cast<uintptr_t>(p) << 32) | s), true), 0);
      }
    });
  }
  std::atomic<uintptr_t> total{0};
  std::atomic<int> orderFaults{0};
  constexpr uintptr_t kItems = kProducers * kPerProducer;
  std::atomic<uintptr_t> taken{0};
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&] {
      uintptr_t last[kProducers] = {};
      // A ticket is claimed before each pop, so exactly 15000 pops are made and no consumer blocks
      // for an item that will never come.
      while (taken.fetch_add(1) < kItems) {
        void* out = nullptr;
        ASSERT_EQ(queue.pop(&out, true), 0);
        const uintptr_t v = reinterpret_cast<uintptr_t>(out);
        const int producer = static_cast<int>(v >> 32);
        const uintptr_t sequence = v & 0xFFFFFFFFu;
        if (sequence <= last[producer]) orderFaults.fetch_add(1);
        last[producer] = sequence;
        total.fetch_add(sequence);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(orderFaults.load(), 0);
  // Each producer contributes 1 + 2 + ... + 5000 = 12502500, so three give 37507500.
  EXPECT_EQ(total.load(), kProducers * kPerProducer * (kPerProducer + 1) / 2);
  void* out = nullptr;
  EXPECT_EQ(queue.pop(&out, false), 1);
}

}  // namespace
