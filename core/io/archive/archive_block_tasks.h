#pragma once

#include <cstdint>

#include "core/io/archive/archive_block_cache.h"
#include "core/io/storage_object.h"

// Reading blocked archive members: every caller read becomes an archive
// work item, and each of its blocks a block task.
//
//   stored block      one read of the wanted bytes straight into the
//                     caller's memory
//   compressed block  served from a Full cached block when there is one;
//                     otherwise one read of the block's space into a block
//                     buffer, then a "Decompress" job into the caller's
//                     memory (the caller wants the whole block: direct) or
//                     into a second buffer that stays cached (partial), from
//                     which the wanted bytes are copied
//
// A caller read ends (status 2, bytes processed = the bytes delivered) when
// its last block is delivered, or with a failure status when a block read or
// a decompression fails or a block's table entries are corrupt. The failure
// is given to the caller only once none of its blocks is still being read or
// decoded, so the caller's memory is never written after its item is final.
//
// The shared state (block manager, the two lists, the completion counter of
// the decompression jobs) is process-wide and is touched only by the thread
// that pumps the archives, under the file context's master lock. Only the
// decompression itself runs on job-queue workers; the task's done flag is
// the one word they share (atomic store by the job, atomic load here).

namespace Core {

class kwArchive;
class kwFileWorkItem;
struct kwArchiveFileInfo;

#define KW_FIELDS_kwArchiveWorkItem(F)                                         \
  F(_fileWorkItem, kwObjectRefMetaField, kwRefersTo<kwFileWorkItem>())         \
  F(_archive, kwObjectRefMetaField, kwRefersTo<kwArchive>())                   \
  F(_archiveFile, kwRawRefMetaField)                                           \
  F(_nextBlock, kwUnsignedIntMetaField)                                        \
  F(_lastBlock, kwUnsignedIntMetaField)                                        \
  F(_remainingBlocks, kwUnsignedIntMetaField)                                  \
  F(_blocking, kwEnumMetaField, kwEnumOf{&getBlockingTypeMetaEnum})

class kwArchiveWorkItem : public kwStorageObject {
  KW_CLASS_VIA(kwArchiveWorkItem, kwObject, kwStorageObject, KW_FIELDS_kwArchiveWorkItem)
  kwArchiveWorkItem() = default;
  enum kwBlockingType : int { kNonBlocking = 0, kBlocking = 1 };

  ~kwArchiveWorkItem() override;

  kwFileWorkItem* _fileWorkItem = nullptr;         // the caller's read (counted); null once released
  kwArchive* _archive = nullptr;                   // counted
  const kwArchiveFileInfo* _archiveFile = nullptr;
  uint32_t _nextBlock = 0;
  uint32_t _lastBlock = 0;
  uint32_t _remainingBlocks = 0;
  kwBlockingType _blocking = kNonBlocking;
  // Not registered: the request clamped to the member, and its progress.
  uint64_t _offset = 0;        // first member byte wanted
  uint32_t _length = 0;        // bytes wanted (never past the member's end)
  uint8_t* _destination = nullptr;
  int _tasksInFlight = 0;      // tasks of this item still in the task list
  uint8_t _failStatus = 0;     // 0, or the status the caller gets once no task is in flight
};

#define KW_FIELDS_kwArchiveBlockTask(F)                                                       \
  F(_parent, kwObjectRefMetaField, kwRefersTo<kwArchiveWorkItem>())                           \
  F(_state, kwEnumMetaField, kwEnumOf{&getArchiveBlockTaskStateMetaEnum})                     \
  F(_readWorkItem, kwObjectRefMetaField, kwRefersTo<kwFileWorkItem>())                        \
  F(_decompressJobFlag, kwUnsignedIntMetaField)                                               \
  F(_compressedBlock, kwObjectRefMetaField, kwRefersTo<kwArchiveBlock>(), kwNotCounted())     \
  F(_uncompressedBlock, kwObjectRefMetaField, kwRefersTo<kwArchiveBlock>(), kwNotCounted())   \
  F(_dstBuffer, kwRawRefMetaField)                                                            \
  F(_chunkLength, kwUnsignedIntMetaField)                                                     \
  F(_offsetIntoBlock, kwUnsignedIntMetaField)                                                 \
  F(_batchInput, kwRawRefMetaField)                                                           \
  F(_batchInputSize, kwUnsignedIntMetaField)                                                  \
  F(_batchOutput, kwRawRefMetaField)                                                          \
  F(_batchOutputSize, kwUnsignedIntMetaField)

class kwArchiveBlockTask : public kwStorageObject {
  KW_CLASS_VIA(kwArchiveBlockTask, kwObject, kwStorageObject, KW_FIELDS_kwArchiveBlockTask)
  kwArchiveBlockTask() = default;
  enum State : int { kStateReading = 0, kStateDecompressing = 1 };

  ~kwArchiveBlockTask() override;

  kwArchiveWorkItem* _parent = nullptr;     // counted
  State _state = kStateReading;
  kwFileWorkItem* _readWorkItem = nullptr;  // counted
  int32_t _decompressJobFlag = 0;           // kwDecompressFlag, stored by the job
  kwArchiveBlock* _compressedBlock = nullptr;
  kwArchiveBlock* _uncompressedBlock = nullptr;
  uint8_t* _dstBuffer = nullptr;
  uint32_t _chunkLength = 0;
  uint32_t _offsetIntoBlock = 0;
  const uint8_t* _batchInput = nullptr;
  uint32_t _batchInputSize = 0;
  uint8_t* _batchOutput = nullptr;
  uint32_t _batchOutputSize = 0;
};

// Counts for tests and tools; no behaviour depends on them.
struct kwArchiveStatistics {
  uint64_t blockReads = 0;      // reads of block bytes queued on the archive file's device
  uint64_t decompressJobs = 0;  // "Decompress" jobs submitted
  uint64_t directDecodes = 0;   // of which decoded straight into the caller's memory
  uint64_t cacheHits = 0;       // blocks served from a Full cached block
};

// The shared block manager, or null before initializeBlockManager.
kwArchiveBlockManager* kwArchiveGetBlockManager();
kwArchiveStatistics& kwArchiveGetStatistics();

// Queueing a read of a blocked member (status 1 until it ends); the request
// must lie within the member. 1 (status 18) without a block manager.
int kwArchiveQueueBlockedRead(kwArchive* archive, kwFileWorkItem* item, const kwArchiveFileInfo* info,
                              uint64_t offset, uint32_t length, bool blocking);
// Handles finished reads and jobs; 1 when a caller read failed in this pass.
int kwArchiveUpdateBlockTasks();
// Whether a decompression job of a block task has not finished yet.
bool kwArchiveHasOutstandingJob();
// Starts block tasks while block buffers are usable.
void kwArchiveStartBlockTasks();
// Archive work items in flight, all archives together.
int kwArchivePendingCount();
// Ends every read of an archive (status 3 for blocks not yet started) and
// waits for its tasks, pumping its device; then frees its cached blocks.
void kwArchiveDrain(kwArchive* archive);

}  // namespace Core
