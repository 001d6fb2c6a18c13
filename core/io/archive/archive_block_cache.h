#pragma once

#include <cstdint>

#include "core/object/containers/memory_block.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// The archive block buffers, shared by every mounted archive: each holds
// either the compressed bytes of a block being read, or the decompressed
// data of a block, which stays as a cache entry until its buffer is needed.
//
// States: Free -> Busy (claimed for a read or as a decompression target) ->
// Full (decompressed data of (_owner, _file, _blockNumber), cached) or Free
// (a compressed buffer after use, or its archive deactivated). Claiming takes
// the first Free block in list order, else the Full block with the greatest
// age (ties to the first); every completed decompression ages the Full
// blocks by one.
//
// Runs on the thread that pumps the archives, under the file context's
// master lock; nothing here takes a lock of its own.
//
// Both classes are reflected. The manager holds its blocks in a
// kwArchiveBlockList (counted references; the list and the block objects
// live in the pool bound to "Default"). A block's memory is a memory block
// of the manager's size and alignment, taken from the block pool (else the
// pool bound to "Default"); the manager gives it back to that pool before
// it lets the blocks go.

namespace Core {

class kwArchive;
class kwArchiveBlockList;
class kwMemoryPool;
struct kwArchiveFileInfo;

#define KW_FIELDS_kwArchiveBlock(F)                                      \
  F(_owner, kwRawRefMetaField)                                           \
  F(_file, kwRawRefMetaField)                                            \
  F(_blockNumber, kwUnsignedIntMetaField)                                \
  F(_state, kwEnumMetaField, kwEnumOf{&getArchiveBlockStateMetaEnum})    \
  F(_age, kwIntMetaField)                                                \
  F(_data, kwMemoryRefMetaField)

class kwArchiveBlock : public kwObject {
  KW_CLASS(kwArchiveBlock, kwObject, KW_FIELDS_kwArchiveBlock)
  kwArchiveBlock() = default;

  enum State : int {
    kStateFree = 0,
    kStateBusy = 1,
    kStateFull = 2,
  };

  const kwArchive* _owner = nullptr;           // the archive whose data it holds (not counted)
  const kwArchiveFileInfo* _file = nullptr;    // that member's file-info record
  uint32_t _blockNumber = 0;
  State _state = kStateFree;
  uint32_t _age = 0;                           // completions seen since it was claimed
  kwMemory _data;                              // block-size bytes, aligned as the manager was told

  uint8_t* getData() const { return static_cast<uint8_t*>(_data.getData()); }

 protected:
  // A block let go without its manager gives its memory back here (the
  // manager has emptied it otherwise).
  void userRelease() override;
};

#define KW_FIELDS_kwArchiveBlockManager(F)                           \
  F(_blocks, kwObjectRefMetaField, kwRefersTo<kwArchiveBlockList>()) \
  F(_active, kwBoolMetaField)

class kwArchiveBlockManager : public kwObject {
  KW_CLASS(kwArchiveBlockManager, kwObject, KW_FIELDS_kwArchiveBlockManager)
  kwArchiveBlockManager() = default;
  ~kwArchiveBlockManager();
  kwArchiveBlockManager(const kwArchiveBlockManager&) = delete;
  kwArchiveBlockManager& operator=(const kwArchiveBlockManager&) = delete;

  // count blocks of `size` bytes at `alignment` from `pool` (null: the pool
  // bound to "Default"). 1 when count < 2, size or alignment is 0, alignment is not
  // a power of two, or memory is short (what was taken is given back).
  int initialize(int count, uint32_t size, uint32_t alignment, kwMemoryPool* pool);
  // Frees every block's memory and lets the blocks go.
  void shutdown();

  bool isActive() const { return _active; }
  int getCount() const { return _count; }
  uint32_t getBlockSize() const { return _blockSize; }
  kwArchiveBlock* getBlock(int i) const;

  // Free or Full blocks.
  int countUsable() const;
  // The block holding (owner, file, number): a Full one first, else a Busy
  // one; null when none.
  kwArchiveBlock* find(const kwArchive* owner, const kwArchiveFileInfo* file, uint32_t number) const;
  // Claims a block for (owner, file, number): state Busy, age 0; null when
  // every block is Busy.
  kwArchiveBlock* claim(const kwArchive* owner, const kwArchiveFileInfo* file, uint32_t number);
  // Makes a Busy block Full and ages every other Full block.
  void markFull(kwArchiveBlock* block);
  // Back to Free, its key cleared.
  static void free(kwArchiveBlock* block);
  // Every block holding data of the archive becomes Free.
  void freeOwnedBy(const kwArchive* owner);

  // Registered fields.
  kwArchiveBlockList* _blocks = nullptr;  // counted; count blocks while initialized
  bool _active = false;

 private:
  int _count = 0;                 // blocks in _blocks
  uint32_t _blockSize = 0;
  kwMemoryPool* _pool = nullptr;  // where the blocks' memory came from
};

}  // namespace Core
