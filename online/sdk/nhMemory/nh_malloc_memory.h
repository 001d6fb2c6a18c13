#pragma once

#include <cstdint>

// The SDK's default allocator, installed by nhCore::init(true). Blocks come
// from the system's malloc; each carries a header in front of the user area
// and is linked into one process-wide list of live blocks, so that the core's
// stop can report what was never returned.
//
// Memory of one block (low to high):
//   [raw malloc pointer | header | user area, aligned]
// The raw-pointer word sits just before the header. Plain blocks are aligned
// to 16 (what malloc and max_align_t give on this host; the C libraries that
// run on these hooks expect it); aligned blocks to max(16, alignment).
//
// The list head, the byte total and the block count are guarded by one mutex
// that is statically initialised and never destroyed, so that blocks freed by
// static destructors at process exit still find it.
//
// A block whose guard magic is wrong is reported and left alone: it is
// neither unlinked (its links cannot be trusted) nor freed.

class nhMallocMemory {
 public:
  static constexpr uint16_t kMagic = 0xA7A7;

  struct Header {
    uint16_t magic;   // always kMagic for a live block
    uint32_t size;    // the size the caller asked for
    uint8_t aligned;  // 1 when the block came from an aligned hook
    Header* previous;  // live list, newer neighbour (null at the head)
    Header* next;      // live list, older neighbour
  };

  // The six hooks.
  static void* allocate(uint32_t size);
  static void* alignedAllocate(uint32_t size, uint32_t alignment);
  static void deallocate(void* pointer);
  static void alignedDeallocate(void* pointer);
  static void* reallocate(void* pointer, uint32_t size);
  static void* alignedReallocate(void* pointer, uint32_t size, uint32_t alignment);

  // Unlinks a block from the live list and takes it off the totals. False
  // (with the error " NH_MEMORY_MAGIC is incorrect.") for a bad guard.
  static bool eraseMemory(Header* header);

  // Prints the leak banner to standard error when bytes are still live.
  static void reportLeaks();

  // Totals of the live blocks (under the mutex).
  static uint32_t getTotalBytes();
  static uint32_t getBlockCount();
};
