#include "core/io/archive/archive_block_cache.h"

#include <new>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

kwArchiveBlockManager::~kwArchiveBlockManager() { shutdown(); }

int kwArchiveBlockManager::initialize(int count, uint32_t size, uint32_t alignment, kwMemoryPool* pool) {
  if (count < 2 || size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0) return 1;
  shutdown();
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
  // A memory block records alignments up to its largest code.
  if (pool == nullptr || size > kwMemoryMaxSize || alignment > kwMemoryAlignmentOfCode(kwMemoryMaxAlignmentCode)) return 1;
  _blocks = new (std::nothrow) kwArchiveBlock[static_cast<size_t>(count)];
  if (_blocks == nullptr) return 1;
  _count = count;
  _blockSize = size;
  _pool = pool;
  for (int i = 0; i < count; ++i) {
    if (_blocks[i]._data.allocateAligned(size, alignment, pool) != 0) {
      shutdown();
      return 1;
    }
  }
  _active = true;
  return 0;
}

void kwArchiveBlockManager::shutdown() {
  for (int i = 0; i < _count; ++i) _blocks[i]._data.releaseToPool(_pool);
  delete[] _blocks;
  _blocks = nullptr;
  _count = 0;
  _blockSize = 0;
  _pool = nullptr;
  _active = false;
}

int kwArchiveBlockManager::countUsable() const {
  int n = 0;
  for (int i = 0; i < _count; ++i) {
    if (_blocks[i]._state != kwArchiveBlock::kStateBusy) ++n;
  }
  return n;
}

kwArchiveBlock* kwArchiveBlockManager::find(const kwArchive* owner, const kwArchiveFileInfo* file,
                                            uint32_t number) const {
  kwArchiveBlock* busy = nullptr;
  for (int i = 0; i < _count; ++i) {
    kwArchiveBlock& b = _blocks[i];
    if (b._state == kwArchiveBlock::kStateFree || b._owner != owner || b._file != file || b._blockNumber != number) {
      continue;
    }
    if (b._state == kwArchiveBlock::kStateFull) return &b;
    if (busy == nullptr) busy = &b;
  }
  return busy;
}

kwArchiveBlock* kwArchiveBlockManager::claim(const kwArchive* owner, const kwArchiveFileInfo* file,
                                             uint32_t number) {
  kwArchiveBlock* chosen = nullptr;
  for (int i = 0; i < _count && chosen == nullptr; ++i) {
    if (_blocks[i]._state == kwArchiveBlock::kStateFree) chosen = &_blocks[i];
  }
  // No Free block: the oldest Full one (the first among equals).
  for (int i = 0; i < _count && (chosen == nullptr || chosen->_state == kwArchiveBlock::kStateFull); ++i) {
    kwArchiveBlock& b = _blocks[i];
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
  for (int i = 0; i < _count; ++i) {
    if (_blocks[i]._state == kwArchiveBlock::kStateFull) ++_blocks[i]._age;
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
    if (_blocks[i]._owner == owner) free(&_blocks[i]);
  }
}

}  // namespace Core
