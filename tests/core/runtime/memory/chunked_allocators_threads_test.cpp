/*
 * Runs four threads against one heap to check its concurrent use through the chunk allocators. In
 * each round a worker fills pieces and a stream with known values, reads both back, and resets
 * both before initializing them again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/runtime/memory/ptr_memory_pool.h"
#include "core/runtime/memory/stream.h"
#include "tests/core/runtime/threads/heap_fixture.h"

using namespace Core;

namespace {

// Several workers, each with its own bump allocator and stream over one
// shared heap: every piece keeps its contents, every stream reads back
// what its worker wrote, and every chunk returns to the heap.
TEST(ChunkedAllocatorsThreads, WorkersShareOneHeap) {
  OwnedHeap owned(1 << 22, 1024);
  ASSERT_EQ(owned.result, 0);
  constexpr int kWorkers = 4;
  constexpr int kRounds = 50;
  // One slot per worker, so no two threads write the same element; the counts are read after the
  // joins.
  std::vector<int> failures(kWorkers, 0);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w) {
    threads.emplace_back([&, w] {
      kwPtrMemoryPool bump;
      kwStream stream;
      for (int round = 0; round < kRounds; ++round) {
        bump.initialize(&owned.heap, 1024);
        stream.initialize(&owned.heap, 2048);
        std::vector<uint32_t*> pieces;
        for (int i = 0; i < 200; ++i) {
          // Null cannot mean a full heap here: 15 such pieces fit a chunk, so a round takes 14
          // bump chunks and one stream chunk, 16 KiB per worker out of 4 MiB.
          auto* p = static_cast<uint32_t*>(bump.allocate(64, 16));
          if (p == nullptr) {
            ++failures[w];
            break;
          }
          for (int k = 0; k < 16; ++k) p[k] = static_cast<uint32_t>(w * 1000003 + i);
          pieces.push_back(p);
          const uint32_t value = static_cast<uint32_t>(w << 24 | i);
          if (stream.write(&value, sizeof value) != 0) ++failures[w];
        }
        stream.closeBlock();
        for (size_t i = 0; i < pieces.size(); ++i) {
          for (int k = 0; k < 16; ++k) {
            if (pieces[i][k] != static_cast<uint32_t>(w * 1000003 + static_cast<int>(i))) ++failures[w];
          }
        }
        uint32_t expected = static_cast<uint32_t>(w << 24);
        while (stream.nextReadBlock()) {
          for (uint8_t* p = stream._readHead; p + 4 <= stream._readChunkEnd; p += 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            if (v != expected++) ++failures[w];
          }
        }
        // The loop alone would not notice values missing at the end. After 200 values worker 1
        // must stand at 0x010000C8.
        if (expected != static_cast<uint32_t>(w << 24 | 200)) ++failures[w];
        bump.reset();
        stream.reset();
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(failures[w], 0) << "worker " << w;
  EXPECT_EQ(owned.heap.GetBlocksInUse(), 0u);
}

}  // namespace
