#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/runtime/threads/atomic_heap.h"

// An atomic heap over memory of its own: the area aligned to its own size
// (so block addresses are aligned to their block size) and the bitmaps.
struct OwnedHeap {
  Core::jqAtomicHeap heap;
  void* area = nullptr;
  std::vector<uint64_t> bitmaps;

  OwnedHeap(size_t size, size_t smallest) {
    size_t alignment = 4096;
    while (alignment < size && alignment < (size_t{1} << 20)) alignment <<= 1;
    area = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    bitmaps.resize(Core::jqAtomicHeap::GetBitmapStorageSize(size, smallest) / sizeof(uint64_t) + 1);
    result = heap.Init(area, size, smallest, bitmaps.data());
  }
  ~OwnedHeap() { std::free(area); }
  OwnedHeap(const OwnedHeap&) = delete;
  OwnedHeap& operator=(const OwnedHeap&) = delete;

  char* base() const { return static_cast<char*>(area); }
  int result = 1;
};
