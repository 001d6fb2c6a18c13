#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// A bump allocator over fixed-size chunks from a jqAtomicHeap: per-frame
// work (possibly on job-queue workers) takes aligned pieces without touching
// the memory pools and gives everything back at once with reset. It is not
// a memory pool: no pool index, no statistics, no lock; one thread uses an
// instance at a time (the heap itself is lock-free and shared).
//
// Chunk layout (this allocator's own, in memory only):
//   [next chunk pointer (null for the last) | pieces ...]
// kChunkHeaderSize bytes of header; pieces start at chunk + kChunkHeaderSize.
//
// _thisPtr names the instance that owns the chain. A copy made by value
// keeps recording the first chunk and the out-of-memory state in the owner,
// so the owner can still free the chain.
//
// Destruction frees the chain like reset, in the owner only.
//
// Out of memory is sticky: once the heap refused a chunk, allocate returns
// null without asking again until reset or initialize.

namespace Core {

class jqAtomicHeap;
class kwHeapShare;

#define KW_FIELDS_kwPtrMemoryPool(F)                                                   \
  F(_thisPtr, kwObjectRefMetaField, kwRefersTo<kwPtrMemoryPool>(), kwNotCounted()) \
  F(_head, kwRawRefMetaField)                                                        \
  F(_chunkSize, kwIntMetaField)                                                      \
  F(_stackCurrent, kwRawRefMetaField)                                                \
  F(_stackBegin, kwRawRefMetaField)                                                  \
  F(_stackEnd, kwRawRefMetaField)                                                    \
  F(_heap, kwRawRefMetaField)                                                        \
  F(_localHeap, kwRawRefMetaField)                                                   \
  F(_outOfMemory, kwBoolMetaField)

class kwPtrMemoryPool : public kwObject {
  KW_CLASS(kwPtrMemoryPool, kwObject, KW_FIELDS_kwPtrMemoryPool)

  static constexpr int kChunkHeaderSize = static_cast<int>(sizeof(void*));
  static constexpr int kChunkAlignment = 16;

  explicit kwPtrMemoryPool(kwMemoryPool* pool = nullptr) : kwObject(pool) {}
  ~kwPtrMemoryPool() override { releaseOwnedChain(); }
  kwPtrMemoryPool(const kwPtrMemoryPool& other);
  kwPtrMemoryPool& operator=(const kwPtrMemoryPool&) = delete;

  // Chunk size = max(chunkSize, the heap's smallest block) rounded up to 16.
  // Chunks still held are freed to the given heap first (re-initialize only
  // with the heap they came from). With a share, chunks are taken and
  // given back through it.
  void initialize(jqAtomicHeap* heap, int chunkSize, kwHeapShare* share = nullptr);
  // A piece of size bytes at the alignment (a power of two), or null when
  // out of memory. A request that cannot fit one chunk (size plus alignment
  // slack beyond _chunkSize - kChunkHeaderSize) is refused with a report and
  // takes nothing from the heap.
  void* allocate(size_t size, size_t alignment) {
    // The common case inline: room in the current chunk at an alignment of
    // at most the chunk's own. A piece that fits there fits any chunk.
    if (!_outOfMemory && _stackCurrent != nullptr && alignment != 0 && alignment <= kChunkAlignment &&
        (alignment & (alignment - 1)) == 0) {
      const uintptr_t at = (reinterpret_cast<uintptr_t>(_stackCurrent) + alignment - 1) & ~(uintptr_t{alignment} - 1);
      const uintptr_t end = reinterpret_cast<uintptr_t>(_stackEnd);
      if (at <= end && size <= end - at) {
        _stackCurrent = reinterpret_cast<uint8_t*>(at + size);
        return reinterpret_cast<void*>(at);
      }
    }
    return allocateChecked(size, alignment);
  }
  // Back to a mark taken from _stackCurrent: only within the current chunk's
  // pieces; a mark outside them rewinds to the chunk's first piece.
  void rewind(void* mark);
  // Frees every chunk to _heap (also chunks taken from _localHeap).
  void reset();

  void* getMark() const { return _stackCurrent; }
  void userDeallocateFields() override { releaseOwnedChain(); }

  // Registered fields, in order.
  kwPtrMemoryPool* _thisPtr = nullptr;  // owner of the chain (not counted)
  void* _head = nullptr;                // first chunk
  int32_t _chunkSize = 0;               // bytes per chunk, a multiple of 16
  uint8_t* _stackCurrent = nullptr;     // next free byte of the current chunk
  uint8_t* _stackBegin = nullptr;       // the current (last) chunk
  uint8_t* _stackEnd = nullptr;         // end of the current chunk
  jqAtomicHeap* _heap = nullptr;
  jqAtomicHeap* _localHeap = nullptr;   // set by users; new chunks come from it while set
  bool _outOfMemory = false;
  kwHeapShare* _share = nullptr;        // not counted; null: chunks straight from the heap

 private:
  void* allocateChecked(size_t size, size_t alignment);
  void newChunk();
  void freeChunk(jqAtomicHeap* heap, void* chunk);
  // Destruction frees the chain only in its owner: a copy that goes away
  // leaves the chain to the owner, which still names it.
  void releaseOwnedChain() {
    if (_thisPtr == nullptr || _thisPtr == this) reset();
  }
};

// max(chunkSize, the heap's smallest block) rounded up to 16.
int kwChunkSizeFor(const jqAtomicHeap* heap, int chunkSize);

}  // namespace Core
