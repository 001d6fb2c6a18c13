#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
