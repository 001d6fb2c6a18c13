/*
 * Turns reads of archived files into block reads, decodes compressed blocks and delivers the bytes
 * to the caller's memory. kwArchiveQueueBlockedRead only queues a work item;
 * kwArchiveStartBlockTasks later starts a task per block or copies the block from the cache, and
 * kwArchiveUpdateBlockTasks moves each task from reading through decompression to removal. A work
 * item ends its caller's item only when none of its tasks is in flight. The lists and the block
 * manager sit in one shared state, which kwArchive::initializeBlockManager must set up before
 * reads are accepted.
 */
#include "core/io/archive/archive_block_tasks.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "core/io/archive/archive.h"
#include "core/io/archive/decompress_job.h"
#include "core/io/counted_list.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_work_item.h"
#include "core/runtime/threads/job_queue.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

namespace {

// The state every archive shares. The lists exist while the block manager
// does. Reads are queued from the submitting thread, which need not hold
// the file context's master lock, and a block read of an archive stored
// inside another archive queues on the outer archive from within a pass;
// so the lists are guarded by one recursive mutex.
struct kwArchiveShared {
  // Read only when the block manager is initialized; a change made later has no effect on the
  // blocks already allocated.
  int maxConcurrentReads = 0;
  kwMemoryPool* blockPool = nullptr;
  kwArchiveBlockManager* manager = nullptr;
  kwCountedList<kwArchiveWorkItem>* workItems = nullptr;
  kwCountedList<kwArchiveBlockTask>* tasks = nullptr;
  int32_t jobCounter = 0;  // every outstanding decompression job
  kwArchiveStatistics statistics;
  std::recursive_mutex lock;
};

kwArchiveShared& shared() {
  static kwArchiveShared* state = new kwArchiveShared();  // lives until exit
  return *state;
}

// Stops a work item from starting more blocks; the caller gets `status` once
// none of its tasks is in flight.
void failWorkItem(kwArchiveWorkItem* w, uint8_t status) {
  // The first failure is kept, and later ones do not replace it. A status below
  // kFileStatusNoDevice is stored as kFileStatusFailed.
  if (w->_failStatus == 0) w->_failStatus = status >= kFileStatusNoDevice ? status : static_cast<uint8_t>(kFileStatusFailed);
  // Moves the walk past the last block, which ends the loop in startBlocks.
  w->_nextBlock = w->_lastBlock + 1;
}

bool isComplete(const kwArchiveWorkItem* w) {
  // A task in flight may still be writing into the caller's memory, so even a failed work item has
  // to wait for it.
  if (w->_tasksInFlight != 0) return false;
  if (w->_failStatus != 0 || w->_remainingBlocks == 0 || w->_fileWorkItem == nullptr) return true;
  return !w->_fileWorkItem->isInProgress();
}

// Ends the caller's item of a complete work item and drops the work item.
void finishWorkItem(int index) {
  kwCountedList<kwArchiveWorkItem>& list = *shared().workItems;
  kwArchiveWorkItem* w = list[index];
  kwFileWorkItem* item = w->_fileWorkItem;
  if (item != nullptr) {
    // An item that already left the in-progress state elsewhere keeps the status it has.
    if (item->isInProgress()) {
      if (w->_failStatus != 0) {
        item->setStatus(w->_failStatus);
      } else {
        item->setBytesProcessed(w->_length);
        item->setStatus(kFileStatusDone);
      }
    }
    w->_fileWorkItem = nullptr;
    kwObjectRelease(item);
  }
  // Drops the list's reference, which may destroy the work item, so w is not used after this.
  list.remove(index);
}

// Finishes every complete work item; true when one of them failed.
bool sweepComplete() {
  kwCountedList<kwArchiveWorkItem>& list = *shared().workItems;
  bool failed = false;
  // Walks backwards because finishWorkItem removes entry i and shifts only the entries already
  // visited.
  for (int i = list.getCount() - 1; i >= 0; --i) {
    kwArchiveWorkItem* w = list[i];
    // The caller's item ended from outside while blocks were still to come. Failing the work item
    // makes sure that no further blocks are started for it.
    if (w->_tasksInFlight == 0 && w->_failStatus == 0 && w->_fileWorkItem != nullptr &&
        !w->_fileWorkItem->isInProgress() && w->_remainingBlocks != 0) {
      failWorkItem(w, w->_fileWorkItem->getStatus());
    }
    if (!isComplete(w)) continue;
    if (w->_failStatus != 0) failed = true;
    finishWorkItem(i);
  }
  return failed;
}

void removeTask(int index) {
  kwCountedList<kwArchiveBlockTask>& tasks = *shared().tasks;
  // The parent is reached through the task, so its count goes down before the removal can destroy
  // the task.
  --tasks[index]->_parent->_tasksInFlight;
  tasks.remove(index);
}

void submitDecompressJob(kwArchiveBlockTask* task) {
  kwArchiveShared& s = shared();
  kwDecompressJobData data;
  data._input = task->_batchInput;
  data._output = task->_batchOutput;
  data._inputSize = task->_batchInputSize;
  data._outputSize = task->_batchOutputSize;
  // The job reports through a flag inside the task, so the task must stay in the list until the
  // flag no longer reads kwDecompressRunning.
  data._doneFlag = &task->_decompressJobFlag;
  data._mode = task->_parent->_archiveFile->getCompression();
  task->_state = kwArchiveBlockTask::kStateDecompressing;
  ++s.statistics.decompressJobs;
  if (task->_uncompressedBlock == nullptr) ++s.statistics.directDecodes;
  // Without a running job queue the block is decoded here and now.
  if (!jqIsRunning() || jqSubmit(kwGetDecompressJobType(), &data, sizeof data, &s.jobCounter) != 0) {
    kwRunDecompressJob(data);
  }
}

bool hasOutstandingJob() {
  kwCountedList<kwArchiveBlockTask>& tasks = *shared().tasks;
  for (int i = 0; i < tasks.getCount(); ++i) {
    kwArchiveBlockTask* task = tasks[i];
    // A job that has set its flag no longer counts here, even if advanceTask has not yet dealt
    // with its task.
    if (task->_state == kwArchiveBlockTask::kStateDecompressing &&
        std::atomic_ref<int32_t>(task->_decompressJobFlag).load(std::memory_order_acquire) == kwDecompressRunning) {
      return true;
    }
  }
  return false;
}

// One task after its read or job may have finished.
void advanceTask(int index) {
  kwArchiveShared& s = shared();
  kwArchiveBlockTask* task = (*s.tasks)[index];
  kwArchiveWorkItem* w = task->_parent;
  // A task is either reading or decompressing. Each call does at most one step and returns at once
  // if the current step is still running.
  if (task->_state == kwArchiveBlockTask::kStateReading) {
    kwFileWorkItem* read = task->_readWorkItem;
    if (read == nullptr || !read->isFinal()) return;
    const uint8_t status = read->getStatus();
    // The byte count is checked as well, because a read can end as done with fewer bytes than were
    // asked for.
    if (status != kFileStatusDone || read->getBytesProcessed() != read->_size) {
      // A failed or short read (a truncated archive).
      failWorkItem(w, status != kFileStatusDone ? status : static_cast<uint8_t>(kFileStatusFailed));
      // A task of an uncompressed block has neither buffer; free ignores null.
      kwArchiveBlockManager::free(task->_compressedBlock);
      kwArchiveBlockManager::free(task->_uncompressedBlock);
      removeTask(index);
      return;
    }
    // The compressed bytes have arrived. The task stays in the list, and a later call picks up the
    // result, even when the job ran right here.
    if (task->_compressedBlock != nullptr) {
      submitDecompressJob(task);
      return;
    }
    // An uncompressed block was read straight into the caller's memory, so nothing is left to
    // copy.
    --w->_remainingBlocks;
    removeTask(index);
    return;
  }
  // The acquire load keeps the accesses to the decoded data below from being moved ahead of the
  // flag check.
  const int32_t flag = std::atomic_ref<int32_t>(task->_decompressJobFlag).load(std::memory_order_acquire);
  if (flag == kwDecompressRunning) return;
  if (flag != kwDecompressDone) {
    failWorkItem(w, kFileStatusFailed);
    kwArchiveBlockManager::free(task->_uncompressedBlock);
  } else {
    if (task->_uncompressedBlock != nullptr) {
      // If the work item has failed, the copy is skipped, but the block is still marked Full: its
      // data is good and can serve later reads.
      if (w->_failStatus == 0 && w->_fileWorkItem != nullptr) {
        std::memcpy(task->_dstBuffer, task->_uncompressedBlock->getData() + task->_offsetIntoBlock, task->_chunkLength);
      }
      s.manager->markFull(task->_uncompressedBlock);
    }
    --w->_remainingBlocks;
  }
  // The compressed buffer is given back whether decoding worked or not. Only the decoded copy is
  // worth keeping.
  kwArchiveBlockManager::free(task->_compressedBlock);
  removeTask(index);
}

// A new task of the work item at the end of the task list (its read is set
// right after); null when memory is short, and the work item then fails.
// The task is in the list before its read is queued, so that a read into
// the caller's memory always has a task that waits for it.
kwArchiveBlockTask* appendTask(kwArchiveWorkItem* parent) {
  kwArchiveBlockTask* task = kwNewStorageObject<kwArchiveBlockTask>(nullptr);
  if (task == nullptr || shared().tasks->append(task) != 0) {
    kwObjectRelease(task);
    failWorkItem(parent, kFileStatusOutOfMemory);
    return nullptr;
  }
  task->release();  // the list holds it
  task->_parent = parent;
  // The task holds its parent by a counted reference, given back in the task's destructor. The
  // in-flight count is separate and is undone by removeTask.
  kwObjectAddRef(parent);
  ++parent->_tasksInFlight;
  return task;
}

// Starts the next blocks of one work item; false when the walk is to stop
// (no buffers, no work items left in the context's pool).
bool startBlocks(kwFileContext* context, kwArchiveWorkItem* w, int& usable) {
  kwArchiveShared& s = shared();
  kwArchiveBlockManager* manager = s.manager;
  // Uncompressed reads take no buffer, so the block count also serves as the limit on tasks in the
  // list.
  const int taskLimit = manager->getCount();
  kwArchive* archive = w->_archive;
  const kwArchiveFileInfo* info = w->_archiveFile;
  kwFileDescriptor* file = archive->getFileDescriptor();
  kwStorageDevice* device = file != nullptr ? file->getDevice() : nullptr;
  const uint8_t priority = w->_fileWorkItem->_priority;
  while (w->_nextBlock <= w->_lastBlock) {
    // The usable count is shared by all work items of a pass, so what one takes is gone for those
    // after it.
    if (usable == 0 || s.tasks->getCount() >= taskLimit) return false;
    const uint32_t c = w->_nextBlock;
    kwArchiveBlockSpan span;
    if (device == nullptr || archive->getBlockSpan(info, c, &span) != 0) {
      failWorkItem(w, kFileStatusFailed);
      return true;
    }
    // Supposing a block size of 1000, a read of 2000 bytes at offset 1500 in a long file covers
    // blocks 1 to 3. Block 1 gives g 500 and chunk 500 at destination +0, block 2 gives g 0 and
    // chunk 1000 at +500, and block 3 gives g 0 and chunk 500 at +1500.
    const uint64_t blockStart = uint64_t{c} * kwArchiveBlockSize;
    const uint32_t blockLength = kwArchiveBlockLength(info->_size, c);
    const uint64_t wantedEnd = w->_offset + w->_length;
    const uint64_t blockEnd = blockStart + blockLength;
    const uint32_t g = w->_offset > blockStart ? static_cast<uint32_t>(w->_offset - blockStart) : 0;
    const uint32_t chunk = static_cast<uint32_t>((wantedEnd < blockEnd ? wantedEnd : blockEnd) - blockStart - g);
    uint8_t* destination = w->_destination + (blockStart > w->_offset ? blockStart - w->_offset : 0);

    if (!span._compressed) {
      kwArchiveBlockTask* task = appendTask(w);
      if (task == nullptr) return false;
      kwFileWorkItem* read = context->submitWorkItem(file, kFileWorkRead, destination, info->_dataOffset + span._offset + g,
                                                     chunk, kFileFlagRead, nullptr, device, false);
      if (read == nullptr) {
        // The task just appended is the last in the list. _nextBlock has not moved yet, so a later
        // pass tries the same block again.
        removeTask(s.tasks->getCount() - 1);
        return false;
      }
      read->_priority = priority;
      task->_readWorkItem = read;
      ++w->_nextBlock;
      ++s.statistics.blockReads;
      continue;
    }

    kwArchiveBlock* cached = manager->find(archive, info, c);
    if (cached != nullptr) {
      // Another task is working on this block, and waiting avoids reading it twice. If that task
      // decodes directly, it leaves no cache entry, and this work item then reads the block
      // itself. Returning true lets the walk go on to other work items.
      if (cached->_state != kwArchiveBlock::kStateFull) return true;  // being decoded: a later pass
      std::memcpy(destination, cached->getData() + g, chunk);
      ++s.statistics.cacheHits;
      ++w->_nextBlock;
      // A cache hit needs no task, so the block counts as delivered at once.
      --w->_remainingBlocks;
      continue;
    }
    // When the whole block is wanted, it is decoded straight into the caller's memory: one buffer,
    // and nothing is cached. In the example above, block 2 is direct, while blocks 1 and 3 need a
    // second buffer for the decoded data.
    const bool direct = chunk == blockLength;
    if (!direct && usable < 2) return false;
    // The compressed bytes must fit into one buffer, or the read would run past its end.
    if (span._length > manager->getBlockSize()) {
      failWorkItem(w, kFileStatusFailed);
      return true;
    }
    kwArchiveBlockTask* task = appendTask(w);
    if (task == nullptr) return false;
    // The checks on usable guarantee that these claims succeed. Both blocks get the same key; the
    // first is Busy by the time the second is claimed, so they are different blocks.
    kwArchiveBlock* compressed = manager->claim(archive, info, c);
    kwArchiveBlock* target = direct ? nullptr : manager->claim(archive, info, c);
    kwFileWorkItem* read = context->submitWorkItem(file, kFileWorkRead, compressed->getData(),
                                                   info->_dataOffset + span._offset, span._length, kFileFlagRead,
                                                   nullptr, device, false);
    if (read == nullptr) {
      kwArchiveBlockManager::free(compressed);
      kwArchiveBlockManager::free(target);
      removeTask(s.tasks->getCount() - 1);
      return false;
    }
    read->_priority = priority;
    // The caller holds the shared lock, so no other thread's pass can see the task half filled in.
    task->_readWorkItem = read;
    task->_compressedBlock = compressed;
    task->_uncompressedBlock = target;
    task->_batchInput = compressed->getData();
    task->_batchInputSize = span._length;
    task->_batchOutput = direct ? destination : target->getData();
    task->_batchOutputSize = direct ? chunk : blockLength;
    task->_dstBuffer = destination;
    task->_chunkLength = chunk;
    task->_offsetIntoBlock = g;
    usable -= direct ? 1 : 2;
    ++w->_nextBlock;
    ++s.statistics.blockReads;
  }
  return true;
}

}  // namespace

kwArchiveWorkItem::~kwArchiveWorkItem() {
  kwObjectRelease(_fileWorkItem);
  kwObjectRelease(_archive);
}

// Releasing the parent may destroy the work item too, if the list has already let it go.
kwArchiveBlockTask::~kwArchiveBlockTask() {
  kwObjectRelease(_readWorkItem);
  kwObjectRelease(_parent);
}

void kwArchive::setMaxConcurrentReads(int count) { shared().maxConcurrentReads = count; }

void kwArchive::setBlockMemoryPool(kwMemoryPool* pool) { shared().blockPool = pool; }

int kwArchive::initializeBlockManager() {
  kwArchiveShared& s = shared();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (s.manager != nullptr) return 1;
  auto* manager = new (std::nothrow) kwArchiveBlockManager();
  if (manager == nullptr) return 1;
  // Two buffers per concurrent read, since a partly wanted block needs one for the compressed and
  // one for the decoded bytes. A maximum of 4 gives 8 blocks; the initial 0 makes initialize
  // refuse.
  if (manager->initialize(2 * s.maxConcurrentReads, kwArchiveBlockSize, 128, s.blockPool) != 0) {
    delete manager;
    return 1;
  }
  s.workItems = new (std::nothrow) kwCountedList<kwArchiveWorkItem>();
  s.tasks = new (std::nothrow) kwCountedList<kwArchiveBlockTask>();
  if (s.workItems == nullptr || s.tasks == nullptr) {
    delete s.workItems;
    delete s.tasks;
    s.workItems = nullptr;
    s.tasks = nullptr;
    delete manager;
    return 1;
  }
  // Set last, because elsewhere a non-null manager is taken to mean that both lists exist.
  s.manager = manager;
  return 0;
}

void kwArchive::shutdownBlockManager() {
  kwArchiveShared& s = shared();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (s.manager == nullptr) return;
  // Running jobs write to the tasks' flags and to the block buffers, so they must end before
  // either is deleted.
  jqWait(&s.jobCounter);
  delete s.tasks;
  delete s.workItems;
  s.tasks = nullptr;
  s.workItems = nullptr;
  delete s.manager;
  s.manager = nullptr;
  // A later initialization uses the default pool unless a pool is set again; the maximum of
  // concurrent reads is kept.
  s.blockPool = nullptr;
}

kwArchiveBlockManager* kwArchiveGetBlockManager() { return shared().manager; }

kwArchiveStatistics& kwArchiveGetStatistics() { return shared().statistics; }

int kwArchiveQueueBlockedRead(kwArchive* archive, kwFileWorkItem* item, const kwArchiveFileInfo* info,
                              uint64_t offset, uint32_t length, bool blocking) {
  kwArchiveShared& s = shared();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Refusals end the item through finish, whose result is passed on. A return of 0 means only that
  // the read was queued.
  if (s.manager == nullptr || !s.manager->isActive()) return item->finish(kFileStatusFailed);
  kwArchiveWorkItem* w = kwNewStorageObject<kwArchiveWorkItem>(nullptr);
  if (w == nullptr) return item->finish(kFileStatusOutOfMemory);
  w->_fileWorkItem = item;
  kwObjectAddRef(item);
  w->_archive = archive;
  kwObjectAddRef(archive);
  w->_archiveFile = info;
  w->_offset = offset;
  w->_length = length;
  w->_destination = static_cast<uint8_t*>(item->_buffer);
  w->_nextBlock = static_cast<uint32_t>(offset / kwArchiveBlockSize);
  // length must be at least 1. The -1 gives the block of the last wanted byte: with a block size
  // of 1000, offset 1500 and length 500 end in block 1, not 2.
  w->_lastBlock = static_cast<uint32_t>((offset + length - 1) / kwArchiveBlockSize);
  w->_remainingBlocks = w->_lastBlock - w->_nextBlock + 1;
  w->_blocking = blocking ? kwArchiveWorkItem::kBlocking : kwArchiveWorkItem::kNonBlocking;
  item->setBytesProcessed(0);
  // startBlocks is reached only for items in progress, so the status is set before the work item
  // enters the list.
  item->setStatus(kFileStatusInProgress);
  const int refused = s.workItems->append(w);
  // From here the list alone keeps the work item. If the append was refused, this drops it, and
  // its destructor gives back the references to the item and the archive.
  w->release();
  if (refused != 0) {
    item->setStatus(kFileStatusPending);
    return item->finish(kFileStatusOutOfMemory);
  }
  return 0;
}

int kwArchiveUpdateBlockTasks() {
  kwArchiveShared& s = shared();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (s.manager == nullptr) return 0;
  // Backwards, since advanceTask may remove the entry it is given.
  for (int i = s.tasks->getCount() - 1; i >= 0; --i) advanceTask(i);
  return sweepComplete() ? 1 : 0;
}

bool kwArchiveHasOutstandingJob() {
  kwArchiveShared& s = shared();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return s.manager != nullptr && hasOutstandingJob();
}

void kwArchiveStartBlockTasks() {
  kwArchiveShared& s = shared();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  kwFileContext* context = kwFileContext::getExistingInstance();
  if (s.manager == nullptr || context == nullptr) return;
  // Counted once per pass; startBlocks lowers the number as it claims buffers.
  int usable = s.manager->countUsable();
  for (int i = 0; i < s.workItems->getCount(); ++i) {
    kwArchiveWorkItem* w = (*s.workItems)[i];
    if (w->_failStatus != 0 || w->_fileWorkItem == nullptr || !w->_fileWorkItem->isInProgress()) continue;
    // A shortage stops the whole walk, so later work items do not overtake an earlier one that
    // waits for buffers.
    if (!startBlocks(context, w, usable)) break;
  }
  // Work items served entirely from the cache, or failed while starting, have no task that would
  // finish them later.
  sweepComplete();
}

int kwArchivePendingCount() {
  kwArchiveShared& s = shared();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return s.workItems != nullptr ? s.workItems->getCount() : 0;
}

void kwArchiveDrain(kwArchive* archive) {
  kwArchiveShared& s = shared();
  bool busy = false;
  {
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.manager == nullptr) return;
    for (int i = 0; i < s.workItems->getCount(); ++i) {
      kwArchiveWorkItem* w = (*s.workItems)[i];
      if (w->_archive != archive) continue;
      // Marked under the lock so that no further blocks start. The lock is then let go, because
      // the master lock has to be taken before it.
      failWorkItem(w, kFileStatusNoDevice);
      busy = true;
    }
  }
  if (busy) {
    // Lock order as in a pump: the master lock, then the shared lists.
    kwFileContext* context = kwFileContext::getExistingInstance();
    kwSemaphore* master = context != nullptr ? context->_masterLock : nullptr;
    if (master != nullptr) master->wait(true);
    {
      std::lock_guard<std::recursive_mutex> guard(s.lock);
      kwFileDescriptor* file = archive->getFileDescriptor();
      kwStorageDevice* device = file != nullptr ? file->getDevice() : nullptr;
      // Queued block reads are cancelled (status 18); those a device works
      // on already finish, and their tasks end with them.
      if (device != nullptr) device->cancelWorkItems(file);
      for (;;) {
        bool pending = false;
        // Tasks are matched through their parent, and the loop ends once none belongs to this
        // archive.
        for (int i = 0; i < s.tasks->getCount() && !pending; ++i) pending = (*s.tasks)[i]->_parent->_archive == archive;
        if (!pending) break;
        // The counter covers the jobs of every archive, so this waits for the others' jobs as
        // well. The device update then moves the reads on, and advanceTask takes in both results.
        jqWait(&s.jobCounter);
        if (device != nullptr && device->isActive()) device->update(true);
        for (int i = s.tasks->getCount() - 1; i >= 0; --i) advanceTask(i);
      }
      // With no tasks left, the failed work items finish here and their callers' items get the
      // failure status.
      sweepComplete();
    }
    if (master != nullptr) master->release();
  }
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Runs even when nothing was pending, since cached blocks may remain. Their keys are plain
  // pointers, and a stale one could match a later archive at the same address.
  if (s.manager != nullptr) s.manager->freeOwnedBy(archive);
}

}  // namespace Core
