#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// A chain of fixed-size chunks from a jqAtomicHeap, written front to back and
// read back in the same order; reset gives every chunk back. Like the bump
// allocator it is no memory pool and takes no lock: one thread at a time.
//
// Chunk layout (the stream's own, in memory only), kChunkHeaderSize bytes of
// header, then the data:
//   [uint32 used bytes, header included | 4 bytes padding | next chunk pointer]
// A closed chunk without data holds used == kChunkHeaderSize; the chunk being
// written holds 0 until it is closed (closeBlock or the next allocateBlock).
//
// Writers write at _writeHead while the bytes fit before _writeChunkEnd and
// call allocateBlock when they do not; readers read from _readHead up to
// _readChunkEnd and move on with nextReadBlock. Out of memory is sticky until
// reset: allocateBlock then does nothing and the write cursors stay null.

namespace Core {

class jqAtomicHeap;
class kwHeapShare;

struct kwStreamChunkHeader {
  uint32_t used;
  uint32_t padding;
  void* next;
};

#define KW_FIELDS_kwStream(F)                                               \
  F(_thisPtr, kwObjectRefMetaField, kwRefersTo<kwStream>(), kwNotCounted()) \
  F(_head, kwRawRefMetaField)                                               \
  F(_currentHead, kwRawRefMetaField)                                        \
  F(_chunkSize, kwIntMetaField)                                             \
  F(_writeHead, kwRawRefMetaField)                                          \
  F(_writeChunkBegin, kwRawRefMetaField)                                    \
  F(_writeChunkEnd, kwRawRefMetaField)                                      \
  F(_readHead, kwRawRefMetaField)                                           \
  F(_readChunkBegin, kwRawRefMetaField)                                     \
  F(_readChunkEnd, kwRawRefMetaField)                                       \
  F(_heap, kwRawRefMetaField)                                               \
  F(_localHeap, kwRawRefMetaField)                                          \
  F(_outOfMemory, kwBoolMetaField)                                          \
  F(_memoryUsedHighWater, kwIntMetaField)                                   \
  F(_memoryAllocatedHighWater, kwIntMetaField)

class kwStream : public kwObject {
  KW_CLASS(kwStream, kwObject, KW_FIELDS_kwStream)

  static constexpr int kChunkHeaderSize = static_cast<int>(sizeof(kwStreamChunkHeader));
  static constexpr int kChunkAlignment = 16;

  explicit kwStream(kwMemoryPool* pool = nullptr) : kwObject(pool) {}
  ~kwStream() override { releaseOwnedChain(); }
  kwStream(const kwStream&) = delete;
  kwStream& operator=(const kwStream&) = delete;

  // Chunk size as for the bump allocator; every cursor null, high-water
  // marks 0. A chain still held is not freed. With a share, chunks are
  // taken and given back through it.
  void initialize(jqAtomicHeap* heap, int chunkSize, kwHeapShare* share = nullptr);
  // Closes the chunk being written (its used bytes, its link to the new one)
  // and starts a new chunk for writing.
  void allocateBlock();
  // Stores the used bytes of the chunk being written; returns them (0 when
  // no chunk is being written).
  int closeBlock();
  // Moves the read side to the next chunk (the first one on the first
  // call); false at the end of the chain or for a chunk without data.
  bool nextReadBlock();
  // Frees the chain to _heap, recording the high-water marks.
  void reset();

  // Writer helper: copies size bytes at the write cursor, starting a new
  // chunk when they do not fit. 1 when out of memory or when size exceeds a
  // chunk's data bytes.
  int write(const void* data, size_t size);

  void userDeallocateFields() override { releaseOwnedChain(); }

  // Registered fields, in order.
  kwStream* _thisPtr = nullptr;  // owner of the chain (not counted)
  void* _head = nullptr;
  void* _currentHead = nullptr;
  int32_t _chunkSize = 0;
  uint8_t* _writeHead = nullptr;
  uint8_t* _writeChunkBegin = nullptr;
  uint8_t* _writeChunkEnd = nullptr;
  uint8_t* _readHead = nullptr;
  uint8_t* _readChunkBegin = nullptr;
  uint8_t* _readChunkEnd = nullptr;
  jqAtomicHeap* _heap = nullptr;
  jqAtomicHeap* _localHeap = nullptr;
  bool _outOfMemory = false;
  int32_t _memoryUsedHighWater = 0;       // largest used bytes (headers included) at a reset
  int32_t _memoryAllocatedHighWater = 0;  // largest chunk bytes at a reset
  kwHeapShare* _share = nullptr;           // not counted; null: chunks straight from the heap

 private:
  void releaseOwnedChain() {
    if (_thisPtr == nullptr || _thisPtr == this) reset();
  }
};

}  // namespace Core
