/*
 * Checks a queue of pointers with a fixed capacity, all from one thread. push() and pop() return 0
 * on success and 1 on refusal, and their second argument says whether to wait. A non-zero capacity
 * must be set before activate(), and it can change again only after a release.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/runtime/platform/blocking_queue.h"

namespace {

// Turns a number into a pointer that serves only as a marker and is never dereferenced here.
void* item(uintptr_t n) { return reinterpret_cast<void*>(n); }

TEST(BlockingQueue, RefusesWorkUntilActive) {
  Core::kwQueue queue;
  void* out = nullptr;
  EXPECT_EQ(queue.push(item(1), false), 1);
  EXPECT_EQ(queue.pop(&out, false), 1);
  EXPECT_EQ(queue.activate(), 1);  // capacity 0
  EXPECT_FALSE(queue.isActive());
  ASSERT_EQ(queue.setCapacity(2), 0);
  queue.userInstantiate(false);
  ASSERT_EQ(queue.activate(), 0);
  EXPECT_TRUE(queue.isActive());
  EXPECT_EQ(queue.setCapacity(8), 1);  // refused while active
  EXPECT_EQ(queue.getCapacity(), 2u);
  EXPECT_EQ(queue.pop(nullptr, false), 1);
}

TEST(BlockingQueue, NonBlockingCallsFailAtOnceWhenFullOrEmpty) {
  Core::kwQueue queue;
  queue.setCapacity(2);
  ASSERT_EQ(queue.activate(), 0);
  void* out = nullptr;
  EXPECT_EQ(queue.pop(&out, false), 1);
  EXPECT_EQ(queue.push(item(1), false), 0);
  // Waiting calls appear only where a slot or an item is ready, since no other thread could end
  // the wait.
  EXPECT_EQ(queue.push(item(2), true), 0);
  EXPECT_EQ(queue.push(item(3), false), 1);
  EXPECT_EQ(queue.pop(&out, true), 0);
  EXPECT_EQ(out, item(1));
}

TEST(BlockingQueue, FirstInFirstOutAcrossTheRingsEnd) {
  Core::kwQueue queue;
  queue.setCapacity(3);
  ASSERT_EQ(queue.activate(), 0);
  uintptr_t next = 1;
  uintptr_t expected = 1;
  void* out = nullptr;
  // Fill levels 1, 2 and 3 in turn so that the slots cycle many times.
  for (int round = 0; round < 20; ++round) {
    const int fill = 1 + round % 3;
    for (int i = 0; i < fill; ++i) ASSERT_EQ(queue.push(item(next++), false), 0);
    for (int i = 0; i < fill; ++i) {
      ASSERT_EQ(queue.pop(&out, false), 0);
      ASSERT_EQ(out, item(expected++));
    }
  }
  // The rounds push 6 * (1 + 2 + 3) + 1 + 2 = 39 items, so both counters end at 39: they run on
  // past the capacity of 3.
  EXPECT_EQ(queue._insertElement.load(), next - 1);
  EXPECT_EQ(queue._removeElement.load(), expected - 1);
}

TEST(BlockingQueue, ReleaseDeactivates) {
  Core::kwQueue queue;
  queue.setCapacity(1);
  ASSERT_EQ(queue.activate(), 0);
  queue.userRelease();
  EXPECT_FALSE(queue.isActive());
  EXPECT_EQ(queue.push(item(1), false), 1);
  EXPECT_EQ(queue.setCapacity(4), 0);
  ASSERT_EQ(queue.activate(), 0);  // active again with the new capacity
  for (uintptr_t i = 1; i <= 4; ++i) EXPECT_EQ(queue.push(item(i), false), 0);
  EXPECT_EQ(queue.push(item(5), false), 1);
}

}  // namespace
