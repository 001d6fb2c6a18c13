#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/text/string_pool.h"
#include "tests/support/test_memory_pool.h"

using namespace Core;

namespace {

// Many threads intern and release the same few texts, so that counts keep
// dropping to zero while other threads look the texts up again. A release
// that frees an entry another thread has just found shows up as a text that
// changed under its holder, a double removal (count and free list out of
// step) or, under ThreadSanitizer, a race on freed entry memory.
TEST(StringPoolThreads, InternAndReleaseRaceKeepsEntriesIntact) {
  kwTestMemoryPool memory("TestString");
  kwStringPool pool(&memory);
  ASSERT_EQ(pool.setSizes(1024, 8), 0);
  ASSERT_EQ(pool.initialize(), 0);
  pool.setLockMode(true);

  const std::vector<std::string> texts = {"Sg::kwModelNode", "_position", "_rotation",
                                          "levels:/Global/global.kwz"};
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::atomic<int> wrongText{0};
  std::atomic<int> nullText{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string& text = texts[static_cast<size_t>(i + t) % texts.size()];
        const char* a = pool.intern(text.c_str());
        if (a == nullptr) {
          nullText.fetch_add(1);
          continue;
        }
        // Every other round holds a second reference across the first
        // release, so drops from 2 and from 1 interleave.
        const char* b = (i & 1) ? pool.intern(text.c_str()) : nullptr;
        if (std::strcmp(a, text.c_str()) != 0) wrongText.fetch_add(1);
        pool.release(kwStringPool::entryOf(a), nullptr);
        if (b != nullptr) {
          if (std::strcmp(b, text.c_str()) != 0) wrongText.fetch_add(1);
          pool.release(kwStringPool::entryOf(b), nullptr);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();

  EXPECT_EQ(wrongText.load(), 0);
  EXPECT_EQ(nullText.load(), 0);
  EXPECT_EQ(pool.getCount(), 0u);
  EXPECT_EQ(pool.checkIntegrity(), 0);
  ASSERT_NE(pool.getFirstBlock(), nullptr);
  EXPECT_EQ(pool.getFirstBlock()->countFreeChunks(), 1);
  EXPECT_EQ(pool.getFirstBlock()->freeBytes(), pool.getFirstBlock()->size);
  pool.setLockMode(false);
}

std::string ownText(int thread, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "t%d/%d", thread, i);
  return text;
}

// Threads intern texts of their own into a pool of two buckets, so the
// bucket array doubles again and again while other threads look up, add and
// release: every text must stay findable and intact.
TEST(StringPoolThreads, BucketsGrowWhileOtherThreadsInternAndRelease) {
  kwTestMemoryPool memory("TestString");
  kwStringPool pool(&memory);
  ASSERT_EQ(pool.setSizes(0x4000, 2), 0);
  ASSERT_EQ(pool.initialize(), 0);
  pool.setLockMode(true);
  constexpr int kThreads = 4;
  constexpr int kNames = 1500;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<const char*> held;
      for (int i = 0; i < kNames; ++i) {
        const std::string text = ownText(t, i);
        held.push_back(pool.intern(text.c_str()));
        const char* shared = pool.intern("shared");
        if (held.back() == nullptr || shared == nullptr || std::strcmp(held.back(), text.c_str()) != 0) {
          wrong.fetch_add(1);
        }
        if (shared != nullptr) pool.release(kwStringPool::entryOf(shared), nullptr);
      }
      for (int i = 0; i < kNames; ++i) {
        const std::string text = ownText(t, i);
        const char* again = pool.intern(text.c_str());
        if (again != held[static_cast<size_t>(i)]) wrong.fetch_add(1);
        pool.release(kwStringPool::entryOf(again), nullptr);
        pool.release(kwStringPool::entryOf(held[static_cast<size_t>(i)]), nullptr);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(pool.getCount(), 0u);
  // Each thread alone holds 1,500 texts at its peak: at least nine doublings.
  EXPECT_GE(pool.getBucketCount(), 1024u);
  EXPECT_LE(pool.getMaxCount(), 2 * pool.getBucketCount());
  EXPECT_EQ(pool.checkIntegrity(), 0);
  pool.setLockMode(false);
}

}  // namespace
