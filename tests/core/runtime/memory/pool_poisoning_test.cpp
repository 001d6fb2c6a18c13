// What AddressSanitizer sees of the memory pools: exactly the bytes of a
// live block are open, everything else a pool holds is poisoned, and a touch
// one byte past a block or of a freed block is reported. Without the
// sanitizer these tests are skipped.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/memory/bidirectional_heap_memory_pool.h"
#include "core/runtime/memory/block_memory_pool.h"
#include "core/runtime/memory/fixed_memory_pool.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/pool_poisoning.h"
#include "core/runtime/memory/stack_memory_pool.h"
#include "core/runtime/threads/atomic_heap.h"
#include "tests/support/test_memory_context.h"

namespace {

using namespace Core;

#define KW_NEEDS_POISONING()                                              \
  do {                                                                    \
    if (!KW_POOL_POISONING) {                                             \
      GTEST_SKIP() << "the pools poison only under AddressSanitizer";     \
    }                                                                     \
  } while (0)

// A checked touch the compiler cannot drop or prove safe.
__attribute__((noinline)) void touch(void* at) { *static_cast<volatile char*>(at) = 1; }

constexpr size_t kBytes = 64 * 1024;

// Memory for a pool, and a heap pool registered with the memory context for
// the block pools' descriptor lists.
struct Memory {
  Memory() : words(new uint64_t[kBytes / 8]()) {}
  char* data() { return reinterpret_cast<char*>(words.get()); }
  std::unique_ptr<uint64_t[]> words;
};

struct DescriptorPool {
  DescriptorPool() {
    kwtest::ensureMemoryContext();
    pool.setMemory(memory.data(), kBytes);
    pool.activate();
  }
  Memory memory;
  kwHeapMemoryPool pool;
};

// Every pool kind over fresh memory: the kind, made and activated by `make`.
struct Kind {
  const char* name;
  std::function<std::unique_ptr<kwMemoryPool>(char* memory, bool sentinels, kwMemoryPool* descriptors)> make;
};

template <class P>
std::unique_ptr<kwMemoryPool> start(std::unique_ptr<P> pool, char* memory, bool sentinels) {
  pool->setMemory(memory, kBytes);
  pool->_useSentinels = sentinels;
  if (pool->activate() != 0) return nullptr;
  return pool;
}

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"heap", [](char* m, bool s, kwMemoryPool*) { return start(std::make_unique<kwHeapMemoryPool>(), m, s); }},
      {"block bottom-up",
       [](char* m, bool s, kwMemoryPool* d) {
         auto pool = std::make_unique<kwBlockMemoryPool>();
         pool->setDescriptorPool(d);
         return start(std::move(pool), m, s);
       }},
      {"block top-down",
       [](char* m, bool s, kwMemoryPool* d) {
         auto pool = std::make_unique<kwBlockMemoryPool>();
         pool->setDescriptorPool(d);
         pool->setDirection(kwBidirectionalMemoryPool::kTopDown);
         return start(std::move(pool), m, s);
       }},
      {"bidirectional heap",
       [](char* m, bool s, kwMemoryPool*) { return start(std::make_unique<kwBidirectionalHeapMemoryPool>(), m, s); }},
      {"bidirectional heap top-down",
       [](char* m, bool s, kwMemoryPool*) {
         auto pool = std::make_unique<kwBidirectionalHeapMemoryPool>();
         pool->setDirection(kwBidirectionalMemoryPool::kTopDown);
         return start(std::move(pool), m, s);
       }},
      {"bin",
       [](char* m, bool s, kwMemoryPool*) {
         // A bin of exactly the test's request (guard word included).
         auto pool = std::make_unique<kwBidirectionalHeapMemoryPool>();
         pool->addBin(13 + (s ? kwSentinelSize : 0), 8);
         return start(std::move(pool), m, s);
       }},
      {"stack", [](char* m, bool s, kwMemoryPool*) { return start(std::make_unique<kwStackMemoryPool>(), m, s); }},
      {"fixed",
       [](char* m, bool s, kwMemoryPool*) {
         auto pool = std::make_unique<kwFixedMemoryPool>();
         pool->setElementSize(13);
         return start(std::move(pool), m, s);
       }},
  };
  return all;
}

// How many bytes from `block` on are open, looking at most `limit` bytes.
size_t openBytes(const char* block, size_t limit) {
  size_t n = 0;
  while (n < limit && !kwPoolIsPoisoned(block + n)) ++n;
  return n;
}

TEST(PoolPoisoning, ExactlyTheBytesOfALiveBlockAreOpen) {
  KW_NEEDS_POISONING();
  DescriptorPool descriptors;
  for (const Kind& kind : kinds()) {
    for (bool sentinels : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (sentinels ? " with sentinels" : ""));
      Memory memory;
      std::unique_ptr<kwMemoryPool> pool = kind.make(memory.data(), sentinels, &descriptors.pool);
      ASSERT_NE(pool, nullptr);
      // Nothing is handed out yet: the whole block is closed.
      EXPECT_EQ(openBytes(memory.data(), kBytes), 0u);

      // The pool may round a block up, and then hands out what it says it
      // holds: exactly that is open; the guard word after it, the slack and
      // the bookkeeping before it are not.
      char* a = static_cast<char*>(pool->allocate(13));
      ASSERT_NE(a, nullptr);
      const size_t usable = pool->getAllocationSize(a);
      EXPECT_GE(usable, 13u);
      EXPECT_LT(usable, 24u);
      EXPECT_EQ(openBytes(a, 64), usable);
      for (const char* p = a - 16; p < a; ++p) {
        if (p >= memory.data()) {
          EXPECT_TRUE(kwPoolIsPoisoned(p)) << "byte " << (p - a);
        }
      }
      char* b = static_cast<char*>(pool->allocate(13));
      ASSERT_NE(b, nullptr);
      const size_t usableB = pool->getAllocationSize(b);
      EXPECT_EQ(openBytes(b, usableB), usableB);
      std::memset(a, 0x5A, usable);

      // Freed memory closes again; the other block stays open.
      pool->free(b);
      EXPECT_TRUE(kwPoolIsPoisoned(b));
      EXPECT_EQ(openBytes(a, 64), usable);

      // A move keeps the bytes, opens the new block and closes the old one.
      if (std::string(kind.name) != "fixed") {
        char* moved = static_cast<char*>(pool->reallocate(a, 200));
        ASSERT_NE(moved, nullptr);
        for (size_t i = 0; i < usable; ++i) ASSERT_EQ(moved[i], 0x5A) << i;
        EXPECT_EQ(openBytes(moved, 256), pool->getAllocationSize(moved));
        if (moved != a) {
          EXPECT_TRUE(kwPoolIsPoisoned(a));
        }
        a = moved;
      }
      pool->free(a);
      EXPECT_TRUE(kwPoolIsPoisoned(a));
      // Once the pool is gone its memory is the owner's again.
      pool.reset();
      EXPECT_EQ(openBytes(memory.data(), kBytes), kBytes);
    }
  }
}

TEST(PoolPoisoning, TheJobQueueHeapOpensTheBytesAskedFor) {
  KW_NEEDS_POISONING();
  Memory memory;
  std::vector<uint64_t> bitmaps(jqAtomicHeap::GetBitmapStorageSize(kBytes, 64) / 8);
  jqAtomicHeap heap;
  ASSERT_EQ(heap.Init(memory.data(), kBytes, 64, bitmaps.data()), 0);
  EXPECT_EQ(openBytes(memory.data(), kBytes), 0u);
  char* a = static_cast<char*>(heap.Alloc(100, 16));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(openBytes(a, 256), 100u);
  heap.Free(a);
  EXPECT_TRUE(kwPoolIsPoisoned(a));
  heap.Reset();
  EXPECT_EQ(openBytes(memory.data(), kBytes), kBytes);
}

// The sanitizer's own report, as a user of the pools would see it (a touch
// inside a block's last granule, followed by open bytes, has no better name
// than "unknown-crash").
constexpr const char* kReported = "ERROR: AddressSanitizer: (use-after-poison|unknown-crash) on address";

TEST(PoolPoisoningDeathTest, HeapPoolOverflowByOneByteIsReported) {
  KW_NEEDS_POISONING();
  Memory memory;
  kwHeapMemoryPool pool;
  pool.setMemory(memory.data(), kBytes);
  ASSERT_EQ(pool.activate(), 0);
  char* block = static_cast<char*>(pool.allocate(24));
  touch(block + 23);
  EXPECT_DEATH(touch(block + 24), kReported);
  pool.free(block);
}

TEST(PoolPoisoningDeathTest, HeapPoolUseAfterFreeIsReported) {
  KW_NEEDS_POISONING();
  Memory memory;
  kwHeapMemoryPool pool;
  pool.setMemory(memory.data(), kBytes);
  ASSERT_EQ(pool.activate(), 0);
  char* block = static_cast<char*>(pool.allocate(24));
  char* other = static_cast<char*>(pool.allocate(24));
  pool.free(block);
  EXPECT_DEATH(touch(block + 8), kReported);
  pool.free(other);
}

TEST(PoolPoisoningDeathTest, BlockPoolOverflowByOneByteIsReported) {
  KW_NEEDS_POISONING();
  DescriptorPool descriptors;
  Memory memory;
  kwBlockMemoryPool pool;
  pool.setDescriptorPool(&descriptors.pool);
  pool.setMemory(memory.data(), kBytes);
  ASSERT_EQ(pool.activate(), 0);
  char* block = static_cast<char*>(pool.allocate(21));
  char* next = static_cast<char*>(pool.allocate(21));
  touch(block + 20);
  EXPECT_DEATH(touch(block + 21), kReported);
  pool.free(block);
  pool.free(next);
}

TEST(PoolPoisoningDeathTest, BlockPoolUseAfterFreeIsReported) {
  KW_NEEDS_POISONING();
  DescriptorPool descriptors;
  Memory memory;
  kwBlockMemoryPool pool;
  pool.setDescriptorPool(&descriptors.pool);
  pool.setMemory(memory.data(), kBytes);
  ASSERT_EQ(pool.activate(), 0);
  char* block = static_cast<char*>(pool.allocate(64));
  pool.free(block);
  EXPECT_DEATH(touch(block), kReported);
}

}  // namespace
