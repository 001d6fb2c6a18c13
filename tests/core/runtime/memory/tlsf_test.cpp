#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/memory/tlsf.h"

namespace {

using namespace Core;

// Word-aligned scratch memory for one TLSF pool.
struct Arena {
  explicit Arena(size_t bytes) : words(new uint64_t[(bytes + 7) / 8]()), size(bytes) {}
  void* data() { return words.get(); }
  std::unique_ptr<uint64_t[]> words;
  size_t size;
};

struct BlockInfo {
  void* pointer;
  size_t size;
  int used;
};

std::vector<BlockInfo> blocksOf(const kwTlsfControl* control) {
  std::vector<BlockInfo> out;
  tlsf_walk_heap(
      control,
      [](void* p, size_t size, int used, void* user) {
        static_cast<std::vector<BlockInfo>*>(user)->push_back({p, size, used});
      },
      &out);
  return out;
}

TEST(Tlsf, OverheadAndLimitsFollowTheWordSize) {
  // Control: null block (4 words), the first-level bitmap and one second-level
  // bitmap per level (32-bit each), a list head per (level, list); the pool
  // adds two words.
  const size_t control = 4 * sizeof(void*) + 4 * (1 + kwTlsfFlIndexCount) +
                         sizeof(void*) * kwTlsfFlIndexCount * kwTlsfSlIndexCount;
  EXPECT_EQ(tlsfOverhead(), ((control + 7) & ~size_t(7)) + 2 * sizeof(size_t));
  EXPECT_EQ(kwTlsfMinimumBlock, 3 * sizeof(void*));
  EXPECT_EQ(kwTlsfMinimumPoolBytes, tlsfOverhead() + kwTlsfMinimumBlock);
  EXPECT_EQ(kwTlsfMaximumPoolBytes, tlsfOverhead() + (size_t(1) << 30));
}

TEST(Tlsf, CreateAcceptsExactlyTheSizeRange) {
  Arena arena(kwTlsfMinimumPoolBytes);
  testing::internal::CaptureStdout();
  EXPECT_EQ(tlsf_create(arena.data(), kwTlsfMinimumPoolBytes - 1), nullptr);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text, "tlsf_create: Pool size must be between " + std::to_string(kwTlsfMinimumPoolBytes) + " and " +
                      std::to_string(kwTlsfMaximumPoolBytes) + " bytes.\n");

  kwTlsfControl* control = tlsf_create(arena.data(), kwTlsfMinimumPoolBytes);
  ASSERT_NE(control, nullptr);
  const std::vector<BlockInfo> blocks = blocksOf(control);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size, kwTlsfMinimumBlock);
  EXPECT_EQ(blocks[0].used, 0);
  EXPECT_EQ(tlsf_check(control), 0);
}

TEST(Tlsf, FreedNeighboursMergeIntoOneBlock) {
  Arena arena(64 * 1024);
  kwTlsfControl* control = tlsf_create(arena.data(), arena.size);
  ASSERT_NE(control, nullptr);
  void* a = tlsf_memalign(control, kwTlsfAlignSize, 100);
  void* b = tlsf_memalign(control, kwTlsfAlignSize, 200);
  void* c = tlsf_memalign(control, kwTlsfAlignSize, 300);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(blocksOf(control).size(), 4u);  // a, b, c and the free rest

  // Free the outer two first, then the middle one: it merges both ways.
  tlsf_free(control, a);
  tlsf_free(control, c);
  EXPECT_EQ(tlsf_check(control), 0);
  EXPECT_EQ(blocksOf(control).size(), 3u);  // free a, used b, free c+rest
  tlsf_free(control, b);
  EXPECT_EQ(tlsf_check(control), 0);
  const std::vector<BlockInfo> blocks = blocksOf(control);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].used, 0);
  EXPECT_EQ(blocks[0].size, (arena.size - tlsfOverhead()) & ~(kwTlsfAlignSize - 1));
}

// A pool grown in place: the added bytes join a free last block, or follow
// a used one as a free block of their own; a growth smaller than one
// block, or past the largest block, changes nothing.
TEST(Tlsf, ExtendingAPoolAddsItsBytesAtTheEnd) {
  Arena arena(64 * 1024);
  kwTlsfControl* control = tlsf_create(arena.data(), 16 * 1024);
  ASSERT_NE(control, nullptr);
  const size_t before = tlsf_pool_bytes(control);
  EXPECT_LE(before, 16u * 1024);
  EXPECT_EQ(tlsf_extend(control, 16 * 1024 + kwTlsfMinimumBlock), 1);
  EXPECT_EQ(tlsf_extend(control, kwTlsfMaximumPoolBytes + kwTlsfAlignSize), 1);
  EXPECT_EQ(tlsf_pool_bytes(control), before);

  // Free last block: one free block over everything afterwards.
  ASSERT_EQ(tlsf_extend(control, 32 * 1024), 0);
  EXPECT_EQ(tlsf_check(control), 0);
  std::vector<BlockInfo> blocks = blocksOf(control);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size, 32u * 1024 - tlsfOverhead());
  EXPECT_EQ(tlsf_pool_bytes(control), 32u * 1024);

  // A full pool (its last block used, or a free piece too small for the
  // request): a request larger than the old pool fits in the added bytes.
  std::vector<void*> live;
  while (void* p = tlsf_memalign(control, kwTlsfAlignSize, 512)) live.push_back(p);
  EXPECT_EQ(tlsf_memalign(control, kwTlsfAlignSize, 20 * 1024), nullptr);
  ASSERT_EQ(tlsf_extend(control, 64 * 1024), 0);
  EXPECT_EQ(tlsf_check(control), 0);
  void* large = tlsf_memalign(control, kwTlsfAlignSize, 20 * 1024);
  ASSERT_NE(large, nullptr);
  std::memset(large, 0x5A, 20 * 1024);
  for (void* p : live) tlsf_free(control, p);
  tlsf_free(control, large);
  EXPECT_EQ(tlsf_check(control), 0);
  blocks = blocksOf(control);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size, 64u * 1024 - tlsfOverhead());
}

TEST(Tlsf, MemalignHonoursLargeAlignments) {
  Arena arena(256 * 1024);
  kwTlsfControl* control = tlsf_create(arena.data(), arena.size);
  ASSERT_NE(control, nullptr);
  std::vector<void*> live;
  for (size_t alignment : {16, 32, 64, 256, 4096}) {
    for (size_t size : {1, 24, 100, 1000}) {
      void* p = tlsf_memalign(control, alignment, size);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment << " " << size;
      EXPECT_GE(tlsf_block_size(p), size);
      std::memset(p, 0xAB, size);
      live.push_back(p);
      ASSERT_EQ(tlsf_check(control), 0);
    }
  }
  for (void* p : live) tlsf_free(control, p);
  EXPECT_EQ(tlsf_check(control), 0);
  EXPECT_EQ(blocksOf(control).size(), 1u);
}

TEST(Tlsf, ReallocGrowsInPlaceOverAFreeSuccessor) {
  Arena arena(64 * 1024);
  kwTlsfControl* control = tlsf_create(arena.data(), arena.size);
  void* a = tlsf_memalign(control, kwTlsfAlignSize, 64);
  void* b = tlsf_memalign(control, kwTlsfAlignSize, 64);
  std::memset(a, 0x11, 64);
  // a's successor is used: growing moves it and keeps the contents.
  void* moved = tlsf_realloc(control, a, 256);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, a);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(static_cast<uint8_t*>(moved)[i], 0x11);
  // The moved block sits after b, followed by the free rest: it grows in
  // place, then shrinks in place.
  EXPECT_GT(moved, b);
  EXPECT_EQ(tlsf_realloc(control, moved, 1024), moved);
  EXPECT_GE(tlsf_block_size(moved), 1024u);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(static_cast<uint8_t*>(moved)[i], 0x11);
  EXPECT_EQ(tlsf_realloc(control, moved, 32), moved);
  EXPECT_EQ(tlsf_block_size(moved), 32u);
  EXPECT_EQ(tlsf_check(control), 0);
}

TEST(Tlsf, RequestsThatCannotBeServedGiveNullAndKeepTheHeap) {
  Arena arena(16 * 1024);
  kwTlsfControl* control = tlsf_create(arena.data(), arena.size);
  void* a = tlsf_memalign(control, kwTlsfAlignSize, 100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(tlsf_memalign(control, kwTlsfAlignSize, 0), nullptr);
  EXPECT_EQ(tlsf_memalign(control, kwTlsfAlignSize, 64 * 1024), nullptr);
  EXPECT_EQ(tlsf_memalign(control, kwTlsfAlignSize, kwTlsfMaximumBlock - 8), nullptr);
  EXPECT_EQ(tlsf_memalign(control, kwTlsfAlignSize, SIZE_MAX), nullptr);
  EXPECT_EQ(tlsf_realloc(control, a, 64 * 1024), nullptr);
  EXPECT_EQ(tlsf_realloc(control, a, kwTlsfMaximumBlock), nullptr);
  EXPECT_EQ(tlsf_block_size(a), 104u);
  EXPECT_EQ(tlsf_check(control), 0);
  tlsf_free(control, nullptr);
  EXPECT_EQ(tlsf_block_size(nullptr), 0u);
}

TEST(Tlsf, CheckCatchesDamagedHeaders) {
  struct Damage {
    const char* what;
    void (*apply)(void* used, void* freeBlock);
  };
  // `used` is a used block between two used ones; `freeBlock` is a free block
  // between two used ones. Each damage writes over a header word the way a
  // buffer overrun or a stray write would.
  const Damage cases[] = {
      {"used block marked free", [](void* u, void*) { reinterpret_cast<size_t*>(u)[-1] |= 1; }},
      {"free block marked used", [](void*, void* f) { reinterpret_cast<size_t*>(f)[-1] &= ~size_t(1); }},
      {"free block size grown", [](void*, void* f) { reinterpret_cast<size_t*>(f)[-1] += 64; }},
      {"used block size wild", [](void* u, void*) { reinterpret_cast<size_t*>(u)[-1] = 0x7FFFFFF0; }},
      {"free link wild", [](void*, void* f) { reinterpret_cast<uintptr_t*>(f)[0] = 0x10; }},
      {"overrun zeroes the next header", [](void* u, void*) { std::memset(u, 0, tlsf_block_size(u) + 8); }},
  };
  for (const Damage& d : cases) {
    Arena arena(16 * 1024);
    kwTlsfControl* control = tlsf_create(arena.data(), arena.size);
    void* a = tlsf_memalign(control, kwTlsfAlignSize, 64);
    void* u = tlsf_memalign(control, kwTlsfAlignSize, 64);
    void* f = tlsf_memalign(control, kwTlsfAlignSize, 64);
    void* b = tlsf_memalign(control, kwTlsfAlignSize, 64);
    ASSERT_TRUE(a && u && f && b);
    tlsf_free(control, f);
    ASSERT_EQ(tlsf_check(control), 0);
    d.apply(u, f);
    EXPECT_LT(tlsf_check(control), 0) << d.what;
  }
}

}  // namespace
