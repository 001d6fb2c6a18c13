/*
 * Slow path and chunk upkeep of the bump allocator: what the inline allocate cannot serve goes to
 * allocateChecked, which calls newChunk when the current chunk lacks room. Chunks form a singly
 * linked chain from _head to _stackBegin, and pieces are cut only from the last one. initialize
 * has to come first, since a _chunkSize of 0 refuses every request. reset frees the chain but
 * keeps heap, share and chunk size, so the next request starts a new chain.
 */
#include "core/runtime/memory/ptr_memory_pool.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/heap_share.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/atomic_heap.h"

namespace Core {

KW_REGISTER_CLASS(kwPtrMemoryPool, KW_FIELDS_kwPtrMemoryPool)

namespace {

void*& nextOf(void* chunk) { return *static_cast<void**>(chunk); }

// Works for powers of two only: 0x1008 at 16 becomes 0x1017 & ~0xF = 0x1010. Alignment 0 counts as
// 1 and leaves p unchanged.
uint8_t* alignUp(uint8_t* p, size_t alignment) {
  const uintptr_t a = alignment > 0 ? alignment : 1;
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

}  // namespace

// A request of 100 with a smallest block of 32 gives 115 & ~15 = 112; a negative request counts as
// 0, so the heap's smallest block decides.
int kwChunkSizeFor(const jqAtomicHeap* heap, int chunkSize) {
  size_t size = chunkSize > 0 ? static_cast<size_t>(chunkSize) : 0;
  const size_t smallest = jqHeapGetSmallestBlockSize(heap);
  if (smallest > size) size = smallest;
  return static_cast<int>((size + 15) & ~size_t{15});
}

// The copy continues at the same _stackCurrent as its source, so only one of the two may allocate
// from the shared chunk.
kwPtrMemoryPool::kwPtrMemoryPool(const kwPtrMemoryPool& other)
    : kwObject(static_cast<kwMemoryPool*>(nullptr)),
      _thisPtr(other._thisPtr),
      _head(other._head),
      _chunkSize(other._chunkSize),
      _stackCurrent(other._stackCurrent),
      _stackBegin(other._stackBegin),
      _stackEnd(other._stackEnd),
      _heap(other._heap),
      _localHeap(other._localHeap),
      _outOfMemory(other._outOfMemory),
      _share(other._share) {}

void kwPtrMemoryPool::initialize(jqAtomicHeap* heap, int chunkSize, kwHeapShare* share) {
  // Runs before the assignments below because freeChunk still needs the _share and _chunkSize the
  // old chunks were taken with.
  for (void* chunk = _head; chunk != nullptr;) {
    void* next = nextOf(chunk);
    freeChunk(heap, chunk);
    chunk = next;
  }
  _chunkSize = kwChunkSizeFor(heap, chunkSize);
  _heap = heap;
  _share = share;
  _localHeap = nullptr;
  _thisPtr = this;
  _head = nullptr;
  _stackCurrent = _stackBegin = _stackEnd = nullptr;
  _outOfMemory = false;
}

void kwPtrMemoryPool::freeChunk(jqAtomicHeap* heap, void* chunk) {
  if (_share != nullptr) {
    _share->free(heap, chunk, static_cast<size_t>(_chunkSize));
  } else {
    jqHeapFree(heap, chunk);
  }
}

void kwPtrMemoryPool::newChunk() {
  jqAtomicHeap* from = _localHeap != nullptr ? _localHeap : _heap;
  void* chunk = _share != nullptr ? _share->allocate(from, static_cast<size_t>(_chunkSize), kChunkAlignment)
                                  : jqHeapAlloc(from, static_cast<size_t>(_chunkSize), kChunkAlignment);
  if (chunk == nullptr) {
    _outOfMemory = true;
    if (_thisPtr != nullptr) _thisPtr->_outOfMemory = true;
    // With no current chunk the inline path fails too; _head stays, so reset can still free the
    // earlier chunks.
    _stackCurrent = _stackBegin = _stackEnd = nullptr;
    return;
  }
  if (_head == nullptr) {
    _head = chunk;
    if (_thisPtr != nullptr) _thisPtr->_head = chunk;
  }
  nextOf(chunk) = nullptr;
  if (_stackBegin != nullptr) nextOf(_stackBegin) = chunk;
  _stackBegin = static_cast<uint8_t*>(chunk);
  _stackEnd = _stackBegin + _chunkSize;
  _stackCurrent = _stackBegin + kChunkHeaderSize;
}

// Every case the inline path leaves: checks, alignment and a new chunk.
void* kwPtrMemoryPool::allocateChecked(size_t size, size_t alignment) {
  if (_outOfMemory) return nullptr;
  if (alignment == 0) alignment = 1;
  // Worst case in a fresh chunk: the first piece starts after the header,
  // rounded up to the alignment.
  const size_t slack = alignment > kChunkAlignment ? alignment - kChunkAlignment + kChunkHeaderSize
                                                   : ((kChunkHeaderSize + alignment - 1) & ~(alignment - 1));
  // Testing size first keeps the subtraction from wrapping. With 1024-byte chunks at alignment 16,
  // slack is 16 and the largest piece 1008. A refusal leaves _outOfMemory unset, so smaller
  // requests still succeed.
  if (_chunkSize <= 0 || size > static_cast<size_t>(_chunkSize) || slack > static_cast<size_t>(_chunkSize) - size) {
    kwReportError("Bump allocator: a piece of %zu bytes at alignment %zu does not fit a chunk of %d bytes.", size,
                  alignment, _chunkSize);
    return nullptr;
  }
  uint8_t* piece = _stackCurrent != nullptr ? alignUp(_stackCurrent, alignment) : nullptr;
  // The unused tail of the old chunk is given up until reset.
  if (piece == nullptr || piece + size > _stackEnd) {
    newChunk();
    if (_outOfMemory) return nullptr;
    piece = alignUp(_stackCurrent, alignment);
  }
  _stackCurrent = piece + size;
  return piece;
}

void kwPtrMemoryPool::rewind(void* mark) {
  if (_stackBegin == nullptr) return;
  uint8_t* m = static_cast<uint8_t*>(mark);
  uint8_t* first = _stackBegin + kChunkHeaderSize;
  // _stackEnd itself is a valid mark, taken when the chunk was exactly full.
  _stackCurrent = (m >= first && m <= _stackEnd) ? m : first;
}

void kwPtrMemoryPool::reset() {
  for (void* chunk = _head; chunk != nullptr;) {
    void* next = nextOf(chunk);
    freeChunk(_heap, chunk);
    chunk = next;
  }
  _head = nullptr;
  // Keeps the owner from freeing the same chunks again.
  if (_thisPtr != nullptr && _thisPtr != this) _thisPtr->_head = nullptr;
  _localHeap = nullptr;
  _stackCurrent = _stackBegin = _stackEnd = nullptr;
  _outOfMemory = false;
}

}  // namespace Core
