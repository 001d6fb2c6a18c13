/*
 * Exercises two allocators that take chunks from a shared block heap: one hands out aligned pieces
 * by moving a cursor, the other is written as a stream and read back chunk by chunk. Both chain
 * their chunks from a head pointer and return them to the heap on reset. The tests read cursors
 * and flags directly and compare them with the heap's count of blocks in use, so they depend on
 * each chunk starting with its header. A stream is normally written, closed with closeBlock, read
 * with nextReadBlock and then reset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/runtime/memory/ptr_memory_pool.h"
#include "core/runtime/memory/stream.h"
#include "tests/core/runtime/threads/heap_fixture.h"
#include "tests/support/report_capture.h"

using namespace Core;

namespace {

constexpr int H = kwPtrMemoryPool::kChunkHeaderSize;
constexpr int S = kwStream::kChunkHeaderSize;

// The requested size is rounded up to a multiple of 16, then raised to the heap's smallest block:
// 1000 becomes 1008, which stands over 512 but gives way to 2048, and 100 becomes 112 and ends as
// 512.
TEST(ChunkSize, AtLeastTheSmallestBlockRoundedUpTo16) {
  OwnedHeap small(1 << 16, 512);
  OwnedHeap large(1 << 16, 2048);
  ASSERT_EQ(small.result, 0);
  ASSERT_EQ(large.result, 0);
  kwPtrMemoryPool bump;
  bump.initialize(&small.heap, 1000);
  EXPECT_EQ(bump._chunkSize, 1008);
  bump.initialize(&large.heap, 1000);
  EXPECT_EQ(bump._chunkSize, 2048);
  kwStream stream;
  stream.initialize(&small.heap, 100);
  EXPECT_EQ(stream._chunkSize, 512);
}

TEST(BumpAllocator, PiecesAreAlignedInsideChainedChunks) {
  OwnedHeap owned(1 << 16, 1024);
  kwPtrMemoryPool bump;
  bump.initialize(&owned.heap, 1024);
  auto* a = static_cast<uint8_t*>(bump.allocate(8, 16));
  ASSERT_NE(a, nullptr);
  uint8_t* chunk = bump._stackBegin;
  EXPECT_EQ(bump._head, chunk);
  // The header comes first, so a 16-aligned piece lands at offset 16; its 8 bytes end at 24, where
  // the next piece starts without padding.
  EXPECT_EQ(a, chunk + 16);
  EXPECT_EQ(bump.allocate(4, 4), chunk + 24);
  // A piece that does not fit the rest starts a linked second chunk.
  auto* big = static_cast<uint8_t*>(bump.allocate(1000, 8));
  ASSERT_NE(big, nullptr);
  EXPECT_NE(bump._stackBegin, chunk);
  EXPECT_EQ(*reinterpret_cast<void**>(chunk), bump._stackBegin);
  EXPECT_EQ(big, bump._stackBegin + H);
  EXPECT_EQ(owned.heap.GetBlocksInUse(), 2u);
  bump.reset();
  EXPECT_EQ(owned.heap.GetBlocksInUse(), 0u);
  EXPECT_EQ(bump._head, nullptr);
}

// The last bytes of a chunk: a piece that ends exactly at the chunk's end
// stays in it, one byte more (or its alignment's padding) takes the next.
TEST(BumpAllocator, APieceEndingAtTheChunksEndStaysInIt) {
  OwnedHeap owned(1 << 16, 1024);
  kwPtrMemoryPool bump;
  bump.initialize(&owned.heap, 1024);
  // With first 1 and alignment 4 the piece starts at H + 4: a size of 1024 - H - 4 ends at 1024
  // and stays, one byte more ends at 1025 and moves on. Were H 8, the two cases at alignment 16
  // would start at 16 and at 32, and 32 + 1008 is past the end.
  const struct {
    size_t first, size, alignment;
    bool sameChunk;
  } cases[] = {{4, 1024 - H - 4, 1, true},   {4, 1024 - H - 4 + 1, 1, false}, {4, 1024 - 16, 16, true},
               {12, 1024 - 16, 16, false},   {1, 1024 - H - 4, 4, true},     {1, 1024 - H - 3, 4, false}};
  for (const auto& c : cases) {
    bump.reset();
    ASSERT_NE(bump.allocate(c.first, 1), nullptr);
    uint8_t* chunk = bump._stackBegin;
    auto* piece = static_cast<uint8_t*>(bump.allocate(c.size, c.alignment));
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(bump._stackBegin == chunk, c.sameChunk) << c.size << " @" << c.alignment;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % c.alignment, 0u);
    EXPECT_LE(piece + c.size, bump._stackEnd);
    EXPECT_EQ(bump.getMark(), piece + c.size);
  }
}

TEST(BumpAllocator, RewindStaysInsideTheCurrentChunk) {
  OwnedHeap owned(1 << 16, 1024);
  kwPtrMemoryPool bump;
  bump.initialize(&owned.heap, 1024);
  bump.allocate(100, 4);
  void* mark = bump.getMark();
  bump.allocate(200, 4);
  bump.rewind(mark);
  EXPECT_EQ(bump.getMark(), mark);
  uint8_t* first = bump._stackBegin;
  bump.allocate(1000, 4);  // next chunk
  ASSERT_NE(bump._stackBegin, first);
  bump.allocate(16, 4);
  // The cursor cannot go back to an earlier chunk, so it goes to the start of the current chunk's
  // payload; a null mark has the same effect.
  bump.rewind(mark);      // a mark of the previous chunk
  EXPECT_EQ(bump.getMark(), bump._stackBegin + H);
  bump.rewind(nullptr);
  EXPECT_EQ(bump.getMark(), bump._stackBegin + H);
}

TEST(BumpAllocator, OutOfMemoryIsStickyUntilReset) {
  OwnedHeap owned(4096, 1024);  // four chunks
  kwPtrMemoryPool bump;
  bump.initialize(&owned.heap, 1024);
  // Each piece of 1000 bytes needs a chunk to itself, so the fifth request finds no block left.
  int pieces = 0;
  while (bump.allocate(1000, 8) != nullptr) ++pieces;
  EXPECT_EQ(pieces, 4);
  EXPECT_TRUE(bump._outOfMemory);
  EXPECT_EQ(bump._stackCurrent, nullptr);
  // Space given back to the heap is not asked for until reset.
  void* other = owned.heap.Alloc(1024, 16);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(bump.allocate(8, 8), nullptr);
  EXPECT_EQ(owned.heap.GetBlocksInUse(), 4u);
  bump.reset();
  EXPECT_EQ(owned.heap.GetBlocksInUse(), 0u);
  EXPECT_FALSE(bump._outOfMemory);
  EXPECT_NE(bump.allocate(8, 8), nullptr);
}

TEST(BumpAllocator, RequestLargerThanAChunkIsRefusedWithoutTakingOne) {
  OwnedHeap owned(1 << 16, 1024);
  kwReportCapture capture(false);
  kwPtrMemoryPool bump;
  bump.initialize(&owned.heap, 1024);
  // The largest piece depends on the alignment: 1024 - H at 8, but 1024 - 16 at 16, where the
  // first aligned offset is 16. A request that no chunk can hold must not set _outOfMemory, since
  // that flag would also stop later requests that do fit.
  const struct {
    size_t size, alignment;
    bool fits;
  } cases[] = {{1024 - H, 8, true}, {1024 - H + 1, 8, false}, {1024 - 16, 16, true}, {1024 - 16 + 1, 16, false},
               {4096, 4, false},    {512, 1024, false}};
  for (const auto& c : cases) {
    bump.reset();
    EXPECT_EQ(bump.allocate(c.size, c.alignment) != nullptr, c.fits) << c.size << " @" << c.alignment;
    EXPECT_EQ(owned.heap.GetBlocksInUse(), c.fits ? 1u : 0u);
    EXPECT_FALSE(bump._outOfMemory);
  }
}

TEST(BumpAllocator, CopyRecordsItsChainInTheOwner) {
  OwnedHeap owned(1 << 16, 1024);
  kwPtrMemoryPool owner;
  owner.initialize(&owned.heap, 1024);
  {
    // The copy's destructor frees nothing, so its first chunk has to be noted in the owner's _head
    // for the owner's reset to find it.
    kwPtrMemoryPool copy(owner);
    ASSERT_NE(copy.allocate(64, 8), nullptr);
    EXPECT_EQ(owner._head, copy._head);
  }  // the copy leaves the chain to its owner
  EXPECT_EQ(owned.heap.GetBlocksInUse(), 1u);
  owner.reset();
  EXPECT_EQ(owned.heap.GetBlocksInUse(), 0u);
}

TEST(Stream, WrittenChunksReadBackInOrderAndResetRecordsHighWater) {
  OwnedHeap owned(1 << 16, 256);
  kwStream stream;
  stream.initialize(&owned.heap, 256);
  // Two full chunks and 5 more ints make three chunks; closeBlock's result counts the header,
  // hence S + 20 for the last one.
  const int perChunk = (256 - S) / 4;
  std::vector<int> written;
  for (int i = 0; i < perChunk * 2 + 5; ++i) {
    ASSERT_EQ(stream.write(&i, sizeof i), 0);
    written.push_back(i);
  }
  EXPECT_EQ(stream.closeBlock(), S + 5 * 4);
  std::vector<int> read;
  while (stream.nextReadBlock()) {
    for (uint8_t* p = stream._readHead; p + 4 <= stream._readChunkEnd; p += 4) {
      int v;
      std::memcpy(&v, p, 4);
      read.push_back(v);
    }
  }
  EXPECT_EQ(read, written);
  EXPECT_EQ(stream._readChunkBegin, nullptr);

  stream.reset();
  EXPECT_EQ(owned.heap.GetBlocksInUse(), 0u);
  EXPECT_EQ(stream._memoryAllocatedHighWater, 3 * 256);
  // Used bytes include every chunk's header. Were S 16, a chunk would hold 60 ints, 125 would be
  // written, and the mark would be 48 + 500 = 548.
  EXPECT_EQ(stream._memoryUsedHighWater, 3 * S + static_cast<int>(written.size()) * 4);
  // A smaller use later keeps the marks.
  stream.write(written.data(), 4);
  stream.closeBlock();
  stream.reset();
  EXPECT_EQ(stream._memoryAllocatedHighWater, 3 * 256);
}

TEST(Stream, EmptyChunkReadsFalseButLaterChunksStayReachable) {
  OwnedHeap owned(1 << 16, 256);
  kwStream stream;
  stream.initialize(&owned.heap, 256);
  stream.allocateBlock();  // started, never written
  stream.allocateBlock();
  const int value = 42;
  stream.write(&value, sizeof value);
  stream.closeBlock();
  EXPECT_EQ(static_cast<kwStreamChunkHeader*>(stream._head)->used, static_cast<uint32_t>(S));
  // False means here that this chunk is empty, not that the chain has ended: the call has still
  // moved on, and the next one reaches the value. A while loop over nextReadBlock would stop at
  // this point.
  EXPECT_FALSE(stream.nextReadBlock());
  ASSERT_TRUE(stream.nextReadBlock());
  EXPECT_EQ(stream._readChunkEnd - stream._readHead, 4);
  EXPECT_FALSE(stream.nextReadBlock());
}

TEST(Stream, RefusedChunkLeavesNullCursorsUntilReset) {
  OwnedHeap owned(1024, 512);  // two chunks
  kwStream stream;
  stream.initialize(&owned.heap, 512);
  char data[400] = {};
  EXPECT_EQ(stream.write(data, sizeof data), 0);
  // At most 112 bytes are left in the first chunk, so this write takes the second; the third finds
  // no block and returns 1.
  EXPECT_EQ(stream.write(data, sizeof data), 0);
  EXPECT_EQ(stream.write(data, sizeof data), 1);
  EXPECT_TRUE(stream._outOfMemory);
  EXPECT_EQ(stream._writeHead, nullptr);
  // The chain written so far is intact and readable.
  EXPECT_TRUE(stream.nextReadBlock());
  EXPECT_TRUE(stream.nextReadBlock());
  EXPECT_FALSE(stream.nextReadBlock());
  stream.reset();
  EXPECT_EQ(owned.heap.GetBlocksInUse(), 0u);

  // A stream whose first chunk failed has nothing to read.
  OwnedHeap full(512, 512);
  // Takes the heap's only block, so the stream's first chunk is refused.
  void* taken = full.heap.Alloc(512, 16);
  ASSERT_NE(taken, nullptr);
  kwStream starved;
  starved.initialize(&full.heap, 512);
  starved.allocateBlock();
  EXPECT_EQ(starved._head, nullptr);
  EXPECT_FALSE(starved.nextReadBlock());
  full.heap.Free(taken);
}

}  // namespace
