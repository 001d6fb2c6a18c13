/*
 * Keeps a fixed set of equally sized buffers and hands them out by the key (owner, file, block
 * number). A caller first asks find for the data, otherwise takes a buffer with claim, and ends
 * with markFull to keep the result cached or free to drop it. Eviction happens only inside claim,
 * which overwrites the key of a Full block. The block count drives every loop, so it must match
 * the list at all times, even halfway through initialize.
 */
#include "core/io/archive/archive_block_cache.h"

#include <new>

#include "core/io/storage_lists.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"

namespace Core {

namespace {

// An object in pool: through its meta while the object system runs, else
// with its plain constructor.
template <class T>
T* makeObject(kwMemoryPool* pool) {
  if (pool == nullptr) return nullptr;
  if (kwIsObjectSystemActive()) return T::instantiateFromPool(pool);
  return kwCreateInPool<T>(pool);
}

}  // namespace

void kwArchiveBlock::userRelease() {
  _data.release();
  kwObject::userRelease();
}

kwArchiveBlockManager::~kwArchiveBlockManager() { shutdown(); }

kwArchiveBlock* kwArchiveBlockManager::getBlock(int i) const { return (*_blocks)[i]; }

int kwArchiveBlockManager::initialize(int count, uint32_t size, uint32_t alignment, kwMemoryPool* pool) {
  // Bad arguments return before shutdown(), so an existing set of blocks survives them. The mask
  // test accepts 128 (128 & 127 is 0) and rejects 96 (96 & 95 is 64).
  if (count < 2 || size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0) return 1;
  shutdown();
  kwMemoryPool* objects = kwGetMemoryPool(kwPoolIdDefault);
  if (pool == nullptr) pool = objects;
  // A memory block records alignments up to its largest code.
  if (objects == nullptr || size > kwMemoryMaxSize || alignment > kwMemoryAlignmentOfCode(kwMemoryMaxAlignmentCode)) {
    return 1;
  }
  _blocks = makeObject<kwArchiveBlockList>(objects);
  if (_blocks == nullptr || _blocks->setCapacity(count, static_cast<int>(sizeof(kwObject*))) != 0) {
    shutdown();
    return 1;
  }
  _blockSize = size;
  _pool = pool;
  for (int i = 0; i < count; ++i) {
    kwArchiveBlock* block = makeObject<kwArchiveBlock>(objects);
    const bool made = block != nullptr && block->_data.allocateAligned(size, alignment, pool) == 0;
    if (block != nullptr) {
      _blocks->append(block);  // room was reserved: the append cannot fail
      kwObjectRelease(block);
    }
    // Updated on each pass, so that the shutdown below also reaches a block whose memory
    // allocation failed.
    _count = _blocks->getCount();
    if (!made) {
      shutdown();
      return 1;
    }
  }
  _active = true;
  return 0;
}

void kwArchiveBlockManager::shutdown() {
  // Needs _pool and the list, so it runs before both are cleared. With _count at 0 the list
  // pointer, which may be null, is not touched.
  for (int i = 0; i < _count; ++i) getBlock(i)->_data.releaseToPool(_pool);
  kwObjectReleaseAndClear(_blocks);
  _count = 0;
  _blockSize = 0;
  _pool = nullptr;
  _active = false;
}

int kwArchiveBlockManager::countUsable() const {
  int n = 0;
  for (int i = 0; i < _count; ++i) {
    if (getBlock(i)->_state != kwArchiveBlock::kStateBusy) ++n;
  }
  return n;
}

kwArchiveBlock* kwArchiveBlockManager::find(const kwArchive* owner, const kwArchiveFileInfo* file,
                                            uint32_t number) const {
  kwArchiveBlock* busy = nullptr;
  for (int i = 0; i < _count; ++i) {
    kwArchiveBlock& b = *getBlock(i);
    if (b._state == kwArchiveBlock::kStateFree || b._owner != owner || b._file != file || b._blockNumber != number) {
      continue;
    }
    if (b._state == kwArchiveBlock::kStateFull) return &b;
    // A Busy match is only remembered, since a Full block with the same key may come later in the
    // list.
    if (busy == nullptr) busy = &b;
  }
  return busy;
}

kwArchiveBlock* kwArchiveBlockManager::claim(const kwArchive* owner, const kwArchiveFileInfo* file,
                                             uint32_t number) {
  kwArchiveBlock* chosen = nullptr;
  for (int i = 0; i < _count && chosen == nullptr; ++i) {
    if (getBlock(i)->_state == kwArchiveBlock::kStateFree) chosen = getBlock(i);
  }
  // No Free block: the oldest Full one (the first among equals).
  for (int i = 0; i < _count && (chosen == nullptr || chosen->_state == kwArchiveBlock::kStateFull); ++i) {
    // With Full blocks aged 3, 5 and 5 the second is taken: the strict comparison keeps the first
    // of equals.
    kwArchiveBlock& b = *getBlock(i);
    if (b._state == kwArchiveBlock::kStateFull && (chosen == nullptr || b._age > chosen->_age)) chosen = &b;
  }
  if (chosen == nullptr) return nullptr;
  chosen->_owner = owner;
  chosen->_file = file;
  chosen->_blockNumber = number;
  chosen->_state = kwArchiveBlock::kStateBusy;
  chosen->_age = 0;
  return chosen;
}

void kwArchiveBlockManager::markFull(kwArchiveBlock* block) {
  // Ageing runs while the block is still Busy, so the block itself enters the cache at age 0.
  for (int i = 0; i < _count; ++i) {
    if (getBlock(i)->_state == kwArchiveBlock::kStateFull) ++getBlock(i)->_age;
  }
  block->_state = kwArchiveBlock::kStateFull;
}

void kwArchiveBlockManager::free(kwArchiveBlock* block) {
  if (block == nullptr) return;
  block->_state = kwArchiveBlock::kStateFree;
  block->_owner = nullptr;
  block->_file = nullptr;
  block->_blockNumber = 0;
  block->_age = 0;
}

void kwArchiveBlockManager::freeOwnedBy(const kwArchive* owner) {
  for (int i = 0; i < _count; ++i) {
    // Busy blocks are freed too, so the owner's reads and jobs must have ended before this call.
    if (getBlock(i)->_owner == owner) free(getBlock(i));
  }
}

}  // namespace Core
