/*
 * Keeps a linked chain of equal-sized chunks that is appended to through the write cursors and
 * traversed separately through the read cursors. initialize must come first; write then takes
 * chunks on demand through allocateBlock, which closes and links the previous one. The last chunk
 * needs closeBlock before a reader can see its data. reset frees the chain and keeps heap, share
 * and chunk size, so writing can start again.
 */
#include "core/runtime/memory/stream.h"

#include <cstring>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/heap_share.h"
#include "core/runtime/memory/ptr_memory_pool.h"
#include "core/runtime/threads/atomic_heap.h"

namespace Core {

KW_REGISTER_CLASS(kwStream, KW_FIELDS_kwStream)

namespace {

kwStreamChunkHeader* headerOf(void* chunk) { return static_cast<kwStreamChunkHeader*>(chunk); }

}  // namespace

// Takes no chunk: the null _writeHead makes the first write do that. Pointing _thisPtr at itself
// makes this stream the owner, whose destructor frees the chain.
void kwStream::initialize(jqAtomicHeap* heap, int chunkSize, kwHeapShare* share) {
  _chunkSize = kwChunkSizeFor(heap, chunkSize);
  _heap = heap;
  _share = share;
  _thisPtr = this;
  _head = _currentHead = nullptr;
  _localHeap = nullptr;
  _writeHead = _writeChunkBegin = _writeChunkEnd = nullptr;
  _readHead = _readChunkBegin = _readChunkEnd = nullptr;
  _outOfMemory = false;
  _memoryUsedHighWater = 0;
  _memoryAllocatedHighWater = 0;
}

void kwStream::allocateBlock() {
  if (_outOfMemory) return;
  jqAtomicHeap* from = _localHeap != nullptr ? _localHeap : _heap;
  void* chunk = _share != nullptr ? _share->allocate(from, static_cast<size_t>(_chunkSize), kChunkAlignment)
                                  : jqHeapAlloc(from, static_cast<size_t>(_chunkSize), kChunkAlignment);
  // Done before the null test, so that after a failed allocation the last chunk still has its used
  // size and a null link, and what was written remains readable.
  if (_writeHead > _writeChunkBegin) {
    headerOf(_writeChunkBegin)->next = chunk;
    headerOf(_writeChunkBegin)->used = static_cast<uint32_t>(_writeHead - _writeChunkBegin);
  }
  if (chunk == nullptr) {
    _outOfMemory = true;
    if (_thisPtr != nullptr) _thisPtr->_outOfMemory = true;
    _currentHead = nullptr;
    _writeHead = _writeChunkBegin = _writeChunkEnd = nullptr;
    return;
  }
  _currentHead = chunk;
  if (_head == nullptr) {
    _head = chunk;
    if (_thisPtr != nullptr) _thisPtr->_head = chunk;
  }
  headerOf(chunk)->used = 0;
  headerOf(chunk)->padding = 0;
  headerOf(chunk)->next = nullptr;
  _writeChunkBegin = static_cast<uint8_t*>(chunk);
  _writeHead = _writeChunkBegin + kChunkHeaderSize;
  _writeChunkEnd = _writeChunkBegin + _chunkSize;
}

// The cursors stay where they are, so writing may go on in the same chunk; the stored size is then
// out of date until the next close.
int kwStream::closeBlock() {
  if (_writeHead <= _writeChunkBegin) return 0;
  const int used = static_cast<int>(_writeHead - _writeChunkBegin);
  headerOf(_writeChunkBegin)->used = static_cast<uint32_t>(used);
  return used;
}

// After the end of the chain the cursor is null again, so a further call restarts at _head. On
// false, a null _readChunkBegin means the end, a non-null one a chunk without data.
bool kwStream::nextReadBlock() {
  void* chunk = _readChunkBegin == nullptr ? _head : headerOf(_readChunkBegin)->next;
  if (chunk == nullptr) {
    _readChunkBegin = _readChunkEnd = _readHead = nullptr;
    return false;
  }
  // A chunk still being written (used 0, not closed) reads as empty rather
  // than ending before its own data starts.
  uint32_t used = headerOf(chunk)->used;
  // With a 16-byte header, used 0 becomes 16 and leaves nothing to read, while used 40 leaves 24
  // bytes.
  if (used < static_cast<uint32_t>(kChunkHeaderSize)) used = kChunkHeaderSize;
  if (used > static_cast<uint32_t>(_chunkSize)) used = static_cast<uint32_t>(_chunkSize);
  _readChunkBegin = static_cast<uint8_t*>(chunk);
  _readChunkEnd = _readChunkBegin + used;
  _readHead = _readChunkBegin + kChunkHeaderSize;
  return used != static_cast<uint32_t>(kChunkHeaderSize);
}

void kwStream::reset() {
  int64_t used = 0;
  int64_t allocated = 0;
  for (void* chunk = _head; chunk != nullptr;) {
    // The link lies inside the chunk and has to be read before the chunk is freed.
    void* next = headerOf(chunk)->next;
    // A chunk that was not closed adds 0 here, so call closeBlock first if the used mark is to
    // include it.
    used += headerOf(chunk)->used;
    allocated += _chunkSize;
    if (_share != nullptr) {
      _share->free(_heap, chunk, static_cast<size_t>(_chunkSize));
    } else {
      jqHeapFree(_heap, chunk);
    }
    chunk = next;
  }
  _head = nullptr;
  if (_thisPtr != nullptr && _thisPtr != this) _thisPtr->_head = nullptr;
  _currentHead = nullptr;
  _localHeap = nullptr;
  _outOfMemory = false;
  _writeHead = _writeChunkBegin = _writeChunkEnd = nullptr;
  _readHead = _readChunkBegin = _readChunkEnd = nullptr;
  if (used > _memoryUsedHighWater) _memoryUsedHighWater = static_cast<int32_t>(used);
  if (allocated > _memoryAllocatedHighWater) _memoryAllocatedHighWater = static_cast<int32_t>(allocated);
}

// Data is not split across chunks: with 10 bytes left, a 12-byte write starts a new chunk and the
// 10 stay unused. Size 0 may come with a null data pointer, but still takes a chunk if there is
// none.
int kwStream::write(const void* data, size_t size) {
  if (size > static_cast<size_t>(_chunkSize - kChunkHeaderSize)) return 1;
  if (_writeHead == nullptr || size > static_cast<size_t>(_writeChunkEnd - _writeHead)) allocateBlock();
  if (_writeHead == nullptr) return 1;
  if (size > 0) std::memcpy(_writeHead, data, size);
  _writeHead += size;
  return 0;
}

}  // namespace Core
