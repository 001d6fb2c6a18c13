#pragma once

#include <cstddef>

namespace Core {

class jqAtomicHeap;

// A user's claim on a heap that several users share: the chunked
// allocators (kwStream, kwPtrMemoryPool) given one take their chunks
// through it and give them back through it, so that it can hold a user to
// its part of the heap. Without one they use the heap directly.
class kwHeapShare {
 public:
  // A chunk of size bytes from heap, or null when the heap or the share
  // has no room for it.
  virtual void* allocate(jqAtomicHeap* heap, size_t size, size_t alignment) = 0;
  // Gives back a chunk allocate handed out (with the same size).
  virtual void free(jqAtomicHeap* heap, void* chunk, size_t size) = 0;

 protected:
  ~kwHeapShare() = default;
};

}  // namespace Core
