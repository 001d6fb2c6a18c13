#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heap_fixture.h"

using Core::jqAtomicHeap;

namespace {

constexpr size_t kKb = 1024;

TEST(AtomicHeap, JobQueueShapeHasElevenLevelsAndOneFreeTopBlock) {
  OwnedHeap h(256 * kKb, 256);
  ASSERT_EQ(h.result, 0);
  EXPECT_EQ(h.heap.GetLevelCount(), 11);
  EXPECT_EQ(h.heap.GetLevel(10).blockSize, 256 * kKb);
  EXPECT_EQ(h.heap.CountFreeBlocks(10), 1u);
  // Two bitmaps per level, each a multiple of 128 bytes per 1024 blocks.
  EXPECT_EQ(jqAtomicHeap::GetBitmapStorageSize(256 * kKb, 256), 2u * 11u * 128u);
}

TEST(AtomicHeap, SplitKeepsLeftHalvesAndHandsOutTheRightHalfNext) {
  OwnedHeap h(256 * kKb, 256);
  void* first = h.heap.Alloc(257, 1);
  void* second = h.heap.Alloc(257, 1);
  EXPECT_EQ(first, h.base());
  EXPECT_EQ(second, h.base() + 512);
  EXPECT_EQ(h.heap.GetBytesInUse(), 1024u);
  EXPECT_EQ(h.heap.GetBlocksInUse(), 2u);
  // The split left one free right half on every level from 1024 bytes up.
  for (int level = 2; level < 10; ++level) EXPECT_EQ(h.heap.CountFreeBlocks(level), 1u) << level;

  h.heap.Free(second);
  h.heap.Free(first);
  EXPECT_EQ(h.heap.GetBytesInUse(), 0u);
  EXPECT_EQ(h.heap.CountFreeBlocks(10), 1u);
  for (int level = 0; level < 10; ++level) EXPECT_EQ(h.heap.CountFreeBlocks(level), 0u) << level;
}

TEST(AtomicHeap, FreeingEveryBlockInAnyOrderReturnsOneTopBlock) {
  OwnedHeap h(64 * kKb, 64);
  std::vector<void*> blocks;
  const size_t sizes[] = {64, 100, 3000, 65, 700, 64, 8000, 129};
  for (int round = 0; round < 6; ++round) {
    for (size_t s : sizes) {
      void* p = h.heap.Alloc(s, 8);
      if (p != nullptr) blocks.push_back(p);
    }
  }
  ASSERT_GT(blocks.size(), 10u);
  // Free from the middle outwards so that merges happen in a mixed order.
  for (size_t i = 0; i < blocks.size(); i += 2) h.heap.Free(blocks[i]);
  for (size_t i = 1; i < blocks.size(); i += 2) h.heap.Free(blocks[i]);
  EXPECT_EQ(h.heap.GetBlocksInUse(), 0u);
  EXPECT_EQ(h.heap.CountFreeBlocks(h.heap.GetLevelCount() - 1), 1u);
  EXPECT_EQ(h.heap.Alloc(64 * kKb, 1), h.base());
}

TEST(AtomicHeap, LargeHeapsNeverHandOutBlocksSmallerThanAsked) {
  // 17 levels: requests above smallest << 10 need levels beyond 10.
  OwnedHeap h(1024 * kKb, 16);
  ASSERT_EQ(h.heap.GetLevelCount(), 17);
  const struct {
    size_t request;
    size_t block;
  } cases[] = {{1, 16}, {16, 16}, {17, 32}, {16 * kKb, 16 * kKb}, {16 * kKb + 1, 32 * kKb}, {100000, 128 * kKb},
               {1024 * kKb, 1024 * kKb}};
  for (const auto& c : cases) {
    const int level = h.heap.LevelForRequest(c.request);
    ASSERT_GE(level, 0) << c.request;
    EXPECT_EQ(h.heap.GetLevel(level).blockSize, c.block) << c.request;
  }
  char* a = static_cast<char*>(h.heap.Alloc(100000, 1));
  char* b = static_cast<char*>(h.heap.Alloc(100000, 1));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_GE(b > a ? b - a : a - b, 100000);
  EXPECT_EQ(h.heap.GetBytesInUse(), 256 * kKb);
}

TEST(AtomicHeap, RequestsBeyondTheHeapOrAFullHeapGiveNull) {
  OwnedHeap h(4 * kKb, 256);
  EXPECT_EQ(h.heap.Alloc(4 * kKb + 1, 1), nullptr);
  EXPECT_EQ(h.heap.Alloc(16, 8 * kKb), nullptr);  // the alignment is part of the request
  std::vector<void*> blocks;
  while (void* p = h.heap.Alloc(1, 1)) blocks.push_back(p);
  EXPECT_EQ(blocks.size(), 16u);
  EXPECT_EQ(h.heap.Alloc(1, 1), nullptr);
  for (void* p : blocks) h.heap.Free(p);
  EXPECT_EQ(h.heap.Alloc(4 * kKb, 4 * kKb), h.base());
}

TEST(AtomicHeap, AlignmentIsMetByTheBlockSize) {
  OwnedHeap h(64 * kKb, 64);
  h.heap.Alloc(64, 1);  // leave the base taken
  auto* p = static_cast<char*>(h.heap.Alloc(16, 1024));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((p - h.base()) % 1024, 0);
  EXPECT_EQ(h.heap.GetBytesInUse(), 64u + 1024u);
}

TEST(AtomicHeap, AreaThatIsNoPowerOfTwoKeepsItsTailOutOfReach) {
  // Three smallest blocks: L = 3, the fourth block of level 0 is never handed out.
  OwnedHeap h(3 * 256, 256);
  ASSERT_EQ(h.result, 0);
  EXPECT_EQ(h.heap.GetLevelCount(), 3);
  void* blocks[3];
  for (void*& p : blocks) p = h.heap.Alloc(200, 1);
  for (void* p : blocks) {
    ASSERT_NE(p, nullptr);
    EXPECT_LT(static_cast<char*>(p), h.base() + 3 * 256);
  }
  EXPECT_EQ(h.heap.Alloc(1, 1), nullptr);
  for (void* p : blocks) h.heap.Free(p);
  // Blocks 0 and 1 merge; block 2 stays on its own beside the reserved tail.
  EXPECT_EQ(h.heap.Alloc(512, 1), h.base());
  EXPECT_EQ(h.heap.Alloc(512, 1), nullptr);
  EXPECT_EQ(h.heap.Alloc(256, 1), h.base() + 512);
}

TEST(AtomicHeap, BadFreesAreReportedAndChangeNothing) {
  OwnedHeap h(4 * kKb, 256);
  char* p = static_cast<char*>(h.heap.Alloc(256, 1));
  int outside = 0;
  h.heap.Free(nullptr);
  h.heap.Free(&outside);
  h.heap.Free(p + 8);
  h.heap.Free(h.base() + 1024);  // free memory, not a block in use
  EXPECT_EQ(h.heap.GetBlocksInUse(), 1u);
  h.heap.Free(p);
  h.heap.Free(p);
  EXPECT_EQ(h.heap.GetBlocksInUse(), 0u);
  EXPECT_EQ(h.heap.CountFreeBlocks(h.heap.GetLevelCount() - 1), 1u);
}

// A freed block of the lower levels waits in the freeing thread's cache and
// comes back to that thread's next request of its level; the statistics
// and free-block counts never see it as held, a second free of it is
// refused, and a heap is full only when the caches hold nothing either.
TEST(AtomicHeap, FreedBlocksWaitInTheThreadsCacheYetCountAsFree) {
  OwnedHeap h(256 * kKb, 256);
  char* a = static_cast<char*>(h.heap.Alloc(300, 1));
  char* b = static_cast<char*>(h.heap.Alloc(300, 1));
  ASSERT_TRUE(a != nullptr && b != nullptr);
  h.heap.Free(a);
  EXPECT_EQ(h.heap.GetBlocksInUse(), 1u);
  EXPECT_EQ(h.heap.GetBytesInUse(), 512u);
  EXPECT_EQ(h.heap.Alloc(400, 1), a);  // from the cache
  EXPECT_EQ(h.heap.GetBytesInUse(), 1024u);

  h.heap.Free(a);
  testing::internal::CaptureStderr();
  h.heap.Free(a);  // a second free of a cached block
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("freed twice"), std::string::npos) << text;
  EXPECT_EQ(h.heap.GetBlocksInUse(), 1u);
  EXPECT_EQ(h.heap.Alloc(300, 1), a);
  EXPECT_NE(h.heap.Alloc(300, 1), a);  // cached once only

  // Counting free blocks gives the caches back first: all merged again.
  EXPECT_EQ(h.heap.FlushCaches(), 0u);
  h.heap.Free(a);
  h.heap.Free(b);
  EXPECT_EQ(h.heap.CountFreeBlocks(10), 0u);  // the third block is still held
}

TEST(AtomicHeap, AFullHeapTakesItsCachedBlocksBack) {
  OwnedHeap h(64 * kKb, 64);
  std::vector<void*> blocks;
  while (void* p = h.heap.Alloc(64, 1)) blocks.push_back(p);
  ASSERT_EQ(blocks.size(), 1024u);
  // The first 16 blocks (1 KB, all a cache may keep here) go to the cache.
  for (size_t i = 0; i < 16; ++i) h.heap.Free(blocks[i]);
  EXPECT_EQ(h.heap.GetBlocksInUse(), 1008u);
  // No bitmap has a free block of 1 KB: the cache goes back and merges.
  EXPECT_EQ(h.heap.Alloc(1024, 1), h.base());
  EXPECT_EQ(h.heap.Alloc(64, 1), nullptr);  // now truly full
  h.heap.Free(h.base());
  for (size_t i = 16; i < blocks.size(); ++i) h.heap.Free(blocks[i]);
  EXPECT_EQ(h.heap.GetBytesInUse(), 0u);
  EXPECT_EQ(h.heap.CountFreeBlocks(h.heap.GetLevelCount() - 1), 1u);
}

// Owner storage is taken only by a set-up heap with no block out, and
// only when it holds a byte per smallest block; Reset and Init drop it.
TEST(AtomicHeap, OwnerStorageIsTakenOnlyWhileNoBlockIsOut) {
  OwnedHeap h(64 * kKb, 64);
  const size_t bytes = jqAtomicHeap::GetOwnerStorageSize(64 * kKb, 64);
  EXPECT_EQ(bytes, 1024u);
  EXPECT_EQ(jqAtomicHeap::GetOwnerStorageSize(0, 64), 0u);
  std::vector<uint8_t> owners(bytes, 0xee);
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.heap.SetOwnerStorage(owners.data(), bytes - 1), 1);
  void* p = h.heap.Alloc(64, 1);
  EXPECT_EQ(h.heap.SetOwnerStorage(owners.data(), bytes), 1);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("owner storage"), std::string::npos) << text;
  EXPECT_FALSE(h.heap.HasHomeReturns());
  h.heap.Free(p);
  EXPECT_EQ(h.heap.FlushCaches(), 1u);
  ASSERT_EQ(h.heap.SetOwnerStorage(owners.data(), bytes), 0);
  EXPECT_TRUE(h.heap.HasHomeReturns());
  EXPECT_EQ(owners[0], 0u);  // cleared
  // A block freed by the thread that took it stays in its cache as before.
  void* q = h.heap.Alloc(64, 1);
  h.heap.Free(q);
  EXPECT_EQ(h.heap.Alloc(64, 1), q);
  h.heap.Free(q);
  h.heap.Reset();
  EXPECT_FALSE(h.heap.HasHomeReturns());
  ASSERT_EQ(h.heap.Init(h.area, 64 * kKb, 64, h.bitmaps.data()), 0);
  EXPECT_FALSE(h.heap.HasHomeReturns());
}

// Reset and a new Init forget what the caches held with the old area.
TEST(AtomicHeap, ResetForgetsTheCaches) {
  OwnedHeap h(64 * kKb, 64);
  void* p = h.heap.Alloc(64, 1);
  void* q = h.heap.Alloc(64, 1);
  h.heap.Free(q);
  h.heap.Reset();
  EXPECT_EQ(h.heap.Alloc(64, 1), nullptr);
  ASSERT_EQ(h.heap.Init(h.area, 64 * kKb, 64, h.bitmaps.data()), 0);
  EXPECT_EQ(h.heap.GetBytesInUse(), 0u);
  EXPECT_EQ(h.heap.Alloc(64, 1), p);  // a fresh heap: the base, not the old cached block
  EXPECT_EQ(h.heap.Alloc(64, 1), q);
  EXPECT_EQ(h.heap.CountFreeBlocks(0), 0u);
}

TEST(AtomicHeap, InitRefusesUnusableParameters) {
  jqAtomicHeap heap;
  uint64_t bitmaps[1280 / 8] = {};
  ASSERT_EQ(jqAtomicHeap::GetBitmapStorageSize(1024, 64), sizeof bitmaps);
  alignas(64) char area[1024];
  EXPECT_EQ(heap.Init(nullptr, 1024, 64, bitmaps), 1);
  EXPECT_EQ(heap.Init(area, 1024, 0, bitmaps), 1);
  EXPECT_EQ(heap.Init(area, 32, 64, bitmaps), 1);
  EXPECT_EQ(heap.Init(area, 1024, 64, nullptr), 1);
  EXPECT_EQ(heap.Alloc(1, 1), nullptr);
  EXPECT_EQ(heap.Init(area, 1024, 64, bitmaps), 0);
  EXPECT_NE(heap.Alloc(1, 1), nullptr);
  EXPECT_EQ(Core::jqHeapAlloc(nullptr, 16, 16), nullptr);
  EXPECT_EQ(Core::jqHeapGetSmallestBlockSize(&heap), 64u);
}

}  // namespace
