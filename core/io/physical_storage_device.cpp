/*
 * Runs queued file work items against a storage medium, merging reads and writes through one
 * aligned buffer. queueWorkItem hands items to the scheduler; an update call moves them into the
 * work list and works from its head. issueRead and issueWrite may put a device-owned item in front
 * of the head to carry the transfer; when it ends, postProcess records its effect and the head is
 * looked at again. These steps share the buffer, _bufferItem, which describes its contents, and
 * _mediaPosition. activate has to succeed before items are accepted.
 */
#include "core/io/physical_storage_device.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/io/constructed_member.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_scheduler.h"
#include "core/io/media.h"

namespace Core {

namespace {

// Divides instead of masking, so the alignment need not be a power of two, but it must not be
// zero; callers get theirs from atLeastOne. 10 with alignment 4 gives 8.
uint64_t roundDown(uint64_t value, uint64_t alignment) { return value / alignment * alignment; }
// 10 with alignment 4 gives 12, while 12 stays 12.
uint64_t roundUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }
bool isAligned(const void* address, int alignment) {
  return alignment <= 1 || reinterpret_cast<uintptr_t>(address) % static_cast<uintptr_t>(alignment) == 0;
}
// An alignment of 0 or less becomes 1, which keeps the divisions and remainders defined.
uint64_t atLeastOne(int32_t value) { return value > 1 ? static_cast<uint64_t>(value) : 1; }

// Absolute position of an item's first missing byte, and of its end.
uint64_t absolutePosition(const kwFileWorkItem* item) {
  return item->getFile()->_position + item->_offset + item->getBytesProcessed();
}

}  // namespace

kwPhysicalStorageDevice::kwPhysicalStorageDevice() {
  _workList = kwNewConstructedMember<kwFileWorkItemList>();
  _bufferItem = kwNewStorageObject<kwFileWorkItem>(nullptr);
  _unbufferedItem = kwNewStorageObject<kwFileWorkItem>(nullptr);
}

kwPhysicalStorageDevice::~kwPhysicalStorageDevice() {
  kwObjectReleaseAndClear(_workList);
  kwObjectReleaseAndClear(_scheduler);
  kwObjectReleaseAndClear(_bufferItem);
  kwObjectReleaseAndClear(_unbufferedItem);
  // Freed last, after the buffer item that points to it has been released.
  std::free(_deviceBuffer);
}

// A non-null _scheduler marks the device as active. It is set as the last step, so a failed call
// leaves the device inactive and can be repeated. With memory alignment 4096, an optimal transfer
// of 10000 bytes and a limit above that, the buffer gets 8192 bytes; a transfer size of 1000 would
// round to 0 and is raised to 4096.
int kwPhysicalStorageDevice::activate() {
  if (_scheduler != nullptr) return 0;
  const uint64_t memoryAlignment = atLeastOne(_memoryAlignment);
  uint64_t size = static_cast<uint64_t>(_optimalTransferSize > 0 ? _optimalTransferSize : 1);
  const uint64_t largest = static_cast<uint64_t>(kwGetStorageStartParameters().largestDeviceBuffer);
  if (size > largest) size = largest;
  size = roundDown(size, memoryAlignment);
  // A buffer smaller than one aligned unit could never make progress.
  if (size < memoryAlignment) size = memoryAlignment;
  _bufferSize = static_cast<uint32_t>(size);

  // A constructed member that could not be made at construction (or that a
  // field store emptied) is made here.
  if (_workList == nullptr) _workList = kwNewConstructedMember<kwFileWorkItemList>();
  if (_bufferItem == nullptr) _bufferItem = kwNewStorageObject<kwFileWorkItem>(nullptr);
  if (_unbufferedItem == nullptr) _unbufferedItem = kwNewStorageObject<kwFileWorkItem>(nullptr);
  if (_workList == nullptr || _bufferItem == nullptr || _unbufferedItem == nullptr) return 1;
  if (_workList->getCapacity() != kWorkListCapacity &&
      _workList->setCapacity(kWorkListCapacity, _workList->getElementSize()) != 0) {
    return 1;
  }

  // The device's own pool would hold the buffer; the system heap does here.
  void* buffer = nullptr;
  // posix_memalign wants a power of two that is a multiple of the pointer size, so smaller
  // alignments are raised to that size. For an alignment it rejects, activate returns 1.
  const size_t alignment = memoryAlignment < sizeof(void*) ? sizeof(void*) : static_cast<size_t>(memoryAlignment);
  if (posix_memalign(&buffer, alignment, size) != 0) return 1;
  kwFileScheduler* scheduler = kwFileScheduler::create(kwGetStorageStartParameters().fileWorkItems);
  if (scheduler == nullptr) {
    std::free(buffer);
    return 1;
  }
  std::free(_deviceBuffer);
  _deviceBuffer = buffer;
  _bufferItem->_buffer = _deviceBuffer;
  _scheduler = scheduler;
  return 0;
}

// The item goes in front of the one at index, which moves to index + 1. workList therefore meets
// the auxiliary item first, and postProcess finds the item it serves right behind it. A full list
// is refused with 1.
int kwPhysicalStorageDevice::insertAuxiliary(int index, kwFileWorkItem* item) {
  if (_workList->getCount() >= kWorkListCapacity) return 1;
  return _workList->insert(index, item);
}

int kwPhysicalStorageDevice::deactivate() {
  // The buffer's descriptor refers back to this device; dropping it breaks
  // that cycle, so that detached devices can go.
  const bool listed = _workList != nullptr;
  // An item still in the work list keeps its descriptor, because its transfer may not have ended.
  // Scheduler and buffer stay, so a later activate returns at once.
  if (_bufferItem != nullptr && (!listed || _workList->find(_bufferItem) < 0)) _bufferItem->setFile(nullptr);
  if (_unbufferedItem != nullptr && (!listed || _workList->find(_unbufferedItem) < 0)) {
    _unbufferedItem->setFile(nullptr);
  }
  return 0;
}

int kwPhysicalStorageDevice::pause() {
  _paused = true;
  return 0;
}

int kwPhysicalStorageDevice::resume() {
  _paused = false;
  return 0;
}

int kwPhysicalStorageDevice::abortActiveWorkItems() {
  int result = 0;
  if (_workList == nullptr) return 0;
  // Runs from the back so that remove does not shift entries still to be visited. An item that is
  // in progress even after the abort keeps its place.
  for (int i = _workList->getCount() - 1; i >= 0; --i) {
    kwFileWorkItem* item = _workList->getAt(i);
    if (abortWorkItem(item) != 0) result = 1;
    if (!item->isInProgress()) _workList->remove(i);
  }
  return result;
}

// An item that cannot be queued is finished at once with a failure status, so it does not stay
// pending with nobody to work on it.
int kwPhysicalStorageDevice::queueWorkItem(kwFileWorkItem* item, bool /*blocking*/) {
  if (_scheduler == nullptr) return item->finish(kFileStatusNoDevice);
  if (_scheduler->addWorkItem(item) != 0) return item->finish(kFileStatusFailed);
  return 0;
}

int kwPhysicalStorageDevice::dequeueWorkItem(kwFileWorkItem* item) {
  return _scheduler != nullptr ? _scheduler->removeWorkItem(item) : 1;
}

// A null file selects the work list's items of all files.
int kwPhysicalStorageDevice::cancelWorkItems(kwFileDescriptor* file) {
  if (_scheduler != nullptr) _scheduler->cancelWorkItems(file);
  if (_workList == nullptr) return 0;
  for (int i = _workList->getCount() - 1; i >= 0; --i) {
    kwFileWorkItem* item = _workList->getAt(i);
    if (file != nullptr && item->getFile() != file) continue;
    abortWorkItem(item);
    if (item->isInProgress()) continue;
    // An item that is still pending gets a final status before it leaves the list, since no later
    // pass will see it.
    if (item->isPending()) item->setStatus(kFileStatusFailed);
    _workList->remove(i);
  }
  return 0;
}

int kwPhysicalStorageDevice::getPendingCount() const {
  return (_workList != nullptr ? _workList->getCount() : 0) + (_scheduler != nullptr ? _scheduler->getCount() : 0);
}

int kwPhysicalStorageDevice::getPrimaryLimit() const { return INT_MAX; }
int kwPhysicalStorageDevice::getSecondaryLimit() const { return INT_MAX; }
// issueRead joins reads across a gap only when both costs are 0 or more. With these negative
// defaults it merges reads that touch or overlap and stops at a gap.
int64_t kwPhysicalStorageDevice::getReadGapCost(uint64_t, uint64_t) const { return -1; }
int64_t kwPhysicalStorageDevice::getSeekCost(uint64_t, uint64_t) const { return -1; }

// workList sends items other than reads and writes here; those two it routes through issueRead and
// issueWrite, which plan the use of the buffer.
int kwPhysicalStorageDevice::dispatch(kwFileWorkItem* item) {
  switch (item->_type) {
    case kFileWorkExists: return exists(item);
    case kFileWorkOpen: return open(item);
    case kFileWorkClose: return close(item);
    case kFileWorkRead: return read(item);
    case kFileWorkWrite: return write(item);
    case kFileWorkMakeDirectory: return makeDirectory(item);
    case kFileWorkRemoveDirectory: return removeDirectory(item);
    case kFileWorkListFiles: return getFileList(item);
    case kFileWorkListFilesWithSizes: return getFileListWithSizes(item);
    case kFileWorkRemove: return remove(item);
    case kFileWorkType11: return processType11(item);
    case kFileWorkType12: return processType12(item);
    default: return item->finish(kFileStatusFailed);
  }
}

// The descriptor's own device is asked, which need not be this one. The size stored in the
// descriptor serves when it has no device.
uint64_t kwPhysicalStorageDevice::fileSizeOf(const kwFileWorkItem* item) const {
  const kwFileDescriptor* file = item->getFile();
  if (file == nullptr) return 0;
  const kwStorageDevice* device = file->getDevice();
  return device != nullptr ? device->getFileSize(file) : file->_size;
}

int kwPhysicalStorageDevice::update(bool blocking) { return workList(blocking, false, false); }

// Blocks until one caller's item finishes in this pass or the list runs empty; an error or a wait
// that gives up ends it earlier. Auxiliary transfers do not count.
int kwPhysicalStorageDevice::updateUntilOneFinished() { return workList(true, true, false); }

int kwPhysicalStorageDevice::updateWithoutWaiting() { return workList(false, false, true); }

// Works on slot 0 until the list is empty, a wait does not complete, or an error stops the pass.
// One item can take several rounds: it keeps its place while auxiliary transfers come and go in
// front of it, until its status is final.
int kwPhysicalStorageDevice::workList(bool blocking, bool untilOneFinished, bool eager) {
  if (_scheduler == nullptr) return 0;
  // Passes run one at a time (under the file context's master lock).
  struct PassFlag {
    bool& flag;
    bool saved;
    PassFlag(bool& f, bool value) : flag(f), saved(f) { flag = value; }
    // Restores the earlier value on every way out, of which the function has several.
    ~PassFlag() { flag = saved; }
  } pass(_inBlockingPass, blocking), eagerPass(_inEagerPass, eager);
  // Items are taken over before the pause test, so while the device is paused they gather in the
  // work list.
  _scheduler->takeWorkItems(_workList);
  if (_paused) return blocking ? 1 : 0;

  for (;;) {
    if (_workList->getCount() == 0) return 0;
    kwFileWorkItem* head = _workList->getAt(0);
    int error = 0;
    const uint8_t status = head->getStatus();
    // An item a buffered transfer served in an earlier pass only leaves.
    const bool finishedBefore = status != kFileStatusInProgress && status != kFileStatusPending;
    if (status == kFileStatusInProgress) {
      const int result = waitForWorkItem(head, blocking);
      // An item still in progress keeps slot 0, and the next pass takes up the wait again.
      if (head->isInProgress()) return result;
    } else if (status == kFileStatusPending) {
      if (head->_type == kFileWorkRead) {
        if (head->getFile() == nullptr) {
          head->setStatus(kFileStatusBadHandle);
        } else if (head->_size == 0) {
          head->setStatus(kFileStatusDone);
        } else {
          // The buffer is tried first, because bytes of an earlier transfer may complete this read
          // without touching the medium. If some are still missing, issueRead plans a transfer for
          // the rest.
          serveReadsFromBuffer(0);
          if (!head->isFinal()) error = issueRead(0);
        }
      } else if (head->_type == kFileWorkWrite) {
        if (head->getFile() == nullptr) {
          head->setStatus(kFileStatusBadHandle);
        } else if (head->_size == 0) {
          head->setStatus(kFileStatusDone);
        } else if ((head->_flags & kFileFlagServedByBuffer) != 0 && _bufferItem->_type == kFileWorkWrite &&
                   _bufferItem->getFile() == head->getFile()) {
          // The buffer has written bytes combined from this item, and they are credited here. If
          // it wrote 0 to 4096 and the item has 5000 bytes from offset 1000, covered is 3096; the
          // item advances by that much and issueWrite goes on from 4096.
          const uint64_t rangeStart = _bufferItem->_offset;
          const uint64_t rangeEnd = rangeStart + _bufferItem->getBytesProcessed();
          const uint64_t position = head->_offset + head->getBytesProcessed();
          if (position >= rangeStart && position < rangeEnd) {
            const uint64_t covered = rangeEnd - head->_offset;
            const uint32_t done = covered < head->_size ? static_cast<uint32_t>(covered) : head->_size;
            head->setBytesProcessed(done);
            if (done == head->_size) {
              head->setStatus(kFileStatusDone);
            } else {
              error = issueWrite(0);
            }
          } else {
            error = issueWrite(0);
          }
        } else {
          error = issueWrite(0);
        }
      } else {
        error = dispatch(head);
      }
    }

    // Slot 0 is read again because issueRead or issueWrite may have put an auxiliary item in front
    // of head. If that one is in progress, the next round waits for it.
    kwFileWorkItem* current = _workList->getAt(0);
    if (error == 0 && current->isInProgress()) continue;
    // A device operation that left its item pending would stall the list.
    if (current->isPending()) current->setStatus(kFileStatusFailed);
    const bool auxiliary = current == _bufferItem || current == _unbufferedItem;
    // Has to run before remove, since postProcess hands results to the item at index + 1.
    postProcess(0);
    _workList->remove(0);
    // The entry has left the list by now, so a new pass starts with the one behind it.
    if (error != 0) return error;
    if (untilOneFinished && !auxiliary && !finishedBefore) return 0;
  }
}

// Goes on from index to the end of the list, so one transfer can complete several reads. Nothing
// is served while the buffer holds a write or has no descriptor.
void kwPhysicalStorageDevice::serveReadsFromBuffer(int index) {
  if (_bufferItem->_type != kFileWorkRead || _bufferItem->getFile() == nullptr) return;
  const kwFileDescriptor* bufferFile = _bufferItem->getFile();
  const uint64_t rangeStart = _bufferItem->_offset;
  const uint32_t bufferBytes = _bufferItem->getBytesProcessed();
  const uint64_t rangeEnd = rangeStart + bufferBytes;
  // The medium gave fewer bytes than asked: nothing lies past rangeEnd.
  const bool shortTransfer = _bufferItem->succeeded() && bufferBytes < _bufferItem->_size;
  for (int i = index; i < _workList->getCount(); ++i) {
    kwFileWorkItem* item = _workList->getAt(i);
    if (!item->isPending() || item->_type != kFileWorkRead || item->getFile() == nullptr) continue;
    const uint64_t fileSize = fileSizeOf(item);
    // A read that starts at or past the end of its file is done without bytes, whichever file the
    // buffer holds.
    if (item->_offset >= fileSize) {
      item->setStatus(kFileStatusDone);
      continue;
    }
    if (item->getFile() != bufferFile) continue;
    const uint32_t processed = item->getBytesProcessed();
    const uint64_t position = item->_offset + processed;
    if (position >= rangeStart && position < rangeEnd) {
      // With 4096 to 8192 in the buffer, a 5000-byte read at offset 6000 gets 2192 bytes from
      // buffer index 1904. It stays pending for the rest unless the file ends there.
      uint64_t n = rangeEnd - position;
      if (n > item->_size - processed) n = item->_size - processed;
      std::memcpy(static_cast<char*>(item->_buffer) + processed,
                  static_cast<const char*>(_deviceBuffer) + (position - rangeStart), static_cast<size_t>(n));
      item->setBytesProcessed(processed + static_cast<uint32_t>(n));
      // The mark makes postProcess skip the item, as a copy from memory does not move the medium's
      // position.
      item->_flags |= kFileFlagServedByBuffer;
      if (item->getBytesProcessed() == item->_size || position + n >= fileSize) item->setStatus(kFileStatusDone);
    } else if (position == rangeEnd && shortTransfer) {
      item->setStatus(kFileStatusDone);
    }
  }
}

// Plans one transfer for the read at index. A window grows from the medium's position over nearby
// reads of the same file; its size and the alignments then decide whether the head is read
// directly, through _unbufferedItem or through _bufferItem. A large read may come back here
// several times, each time with more bytes processed.
int kwPhysicalStorageDevice::issueRead(int index) {
  kwFileWorkItem* head = _workList->getAt(index);
  kwFileDescriptor* file = head->getFile();
  const uint64_t base = file->_position;
  const uint64_t alignment = atLeastOne(_readMediaAlignment);
  const uint64_t bufferSize = _bufferSize;

  // The window of the transfer, in absolute positions.
  uint64_t windowStart = roundDown(_mediaPosition, alignment);
  uint64_t windowEnd = roundUp(_mediaPosition, alignment);
  for (int i = index; i < _workList->getCount() && windowEnd - windowStart < bufferSize; ++i) {
    kwFileWorkItem* item = _workList->getAt(i);
    if (!item->isPending() || item->_type != kFileWorkRead || item->getFile() != file) continue;
    const uint64_t start = roundDown(absolutePosition(item), alignment);
    const uint64_t end = roundUp(base + item->_offset + item->_size, alignment);
    int64_t gapCost = 0;
    int64_t seekCost = 0;
    if (start > windowEnd) {
      gapCost = getReadGapCost(windowEnd, start);
      seekCost = getSeekCost(windowEnd, start);
    } else if (end < windowStart) {
      gapCost = getReadGapCost(end, windowStart);
      seekCost = getSeekCost(end, windowStart);
    }
    // Ranges that touch or overlap the window have both costs at 0. The last test keeps the start
    // within one buffer length: with a window from 0 and a 65536-byte buffer, a read at 70000 is
    // not joined.
    if (gapCost <= seekCost && gapCost >= 0 && seekCost >= 0 && start < windowStart + bufferSize) {
      if (start < windowStart) windowStart = start;
      if (end > windowEnd) windowEnd = end;
    } else if (i == index) {
      // The head has to be served, so if it does not fit, its range replaces the window. A later
      // item that does not fit ends the window instead.
      windowStart = start;
      windowEnd = end;
    } else {
      break;
    }
  }

  // Rounding down can put windowStart before the descriptor's start. With base 100 and alignment
  // 64, a window from 64 gives relativeStart 0, where the unsigned subtraction would wrap.
  const uint64_t relativeStart = windowStart > base ? windowStart - base : 0;
  const uint64_t length = windowEnd - base - relativeStart;
  // Never less than the buffer: a 1000-byte window with a 4096-byte buffer gives 4096, so a
  // 1000-byte head fails the size test below and goes through the buffer.
  const uint64_t transfer = length > bufferSize ? length : bufferSize;
  const uint32_t processed = head->getBytesProcessed();

  // Direct: the head is exactly the aligned transfer.
  if (processed == 0 && head->_offset == relativeStart && head->_size == transfer &&
      isAligned(head->_buffer, _memoryAlignment) && transfer % atLeastOne(_memoryAlignment) == 0) {
    return read(head);
  }

  // Unbuffered: the aligned middle of a large read straight into the
  // caller's memory.
  const uint64_t fileSize = fileSizeOf(head);
  const uint64_t position = head->_offset + processed;
  uint64_t wanted = head->_size - processed;
  const uint64_t left = fileSize > position ? fileSize - position : 0;
  if (wanted > left) wanted = left;
  const uint64_t unit = alignment > atLeastOne(_memoryAlignment) ? alignment : atLeastOne(_memoryAlignment);
  // With 10000 bytes wanted and a unit of 4096, 8192 go straight to the caller's memory and 1808
  // are left for a later round.
  const uint64_t aligned = roundDown(wanted, unit);
  char* destination = static_cast<char*>(head->_buffer) + processed;
  // Both the memory address and the position on the medium must be aligned, since no copy lies
  // between them to make up for an offset.
  if (windowEnd - windowStart > bufferSize && position < fileSize && isAligned(destination, _memoryAlignment) &&
      (base + position) % alignment == 0 && aligned != 0 && aligned <= UINT32_MAX) {
    _unbufferedItem->reset();
    _unbufferedItem->_type = kFileWorkRead;
    _unbufferedItem->_flags = kFileFlagRead;
    _unbufferedItem->_size = static_cast<uint32_t>(aligned);
    _unbufferedItem->_offset = position;
    _unbufferedItem->_buffer = destination;
    _unbufferedItem->_priority = head->_priority;
    _unbufferedItem->setFile(file);
    if (insertAuxiliary(index, _unbufferedItem) != 0) return head->finish(kFileStatusFailed);
    return read(_unbufferedItem);
  }

  // Buffered: one buffer-sized transfer that later passes serve from.
  _bufferItem->reset();
  _bufferItem->_type = kFileWorkRead;
  _bufferItem->_flags = kFileFlagRead;
  // Asks for a whole buffer even when the window is smaller, so that reads close behind can be
  // served without another transfer. The head stays pending behind this item.
  _bufferItem->_size = static_cast<uint32_t>(bufferSize);
  _bufferItem->_offset = relativeStart;
  _bufferItem->_buffer = _deviceBuffer;
  _bufferItem->_priority = head->_priority;
  _bufferItem->setFile(file);
  if (insertAuxiliary(index, _bufferItem) != 0) return head->finish(kFileStatusFailed);
  return read(_bufferItem);
}

// Plans one transfer for the write at index, either straight from the caller's memory or combined
// with its neighbours in the buffer. A window longer than the buffer is written in parts over
// several rounds.
int kwPhysicalStorageDevice::issueWrite(int index) {
  kwFileWorkItem* head = _workList->getAt(index);
  kwFileDescriptor* file = head->getFile();
  const uint64_t alignment = atLeastOne(_writeMediaAlignment);
  const uint64_t bufferSize = _bufferSize;

  // The window: the head's range and the writes of the same file that
  // overlap or touch it, relative to the descriptor.
  uint64_t windowStart = 0;
  uint64_t windowEnd = 0;
  int lastMerged = index;
  for (int i = index; i < _workList->getCount() && windowEnd - windowStart < bufferSize; ++i) {
    kwFileWorkItem* item = _workList->getAt(i);
    // An item of another type or file ends the merging, so no write is moved ahead of it.
    if (item->_type != kFileWorkWrite || item->getFile() != file) break;
    if (!item->isPending()) continue;
    const uint64_t start = roundDown(item->_offset + item->getBytesProcessed(), alignment);
    const uint64_t end = roundUp(item->_offset + item->_size, alignment);
    if (i == index) {
      windowStart = start;
      // At alignment 1, writes of 0 to 100 and 100 to 200 make one window of 0 to 200. A write of
      // 300 to 400 would leave a hole and ends it.
      windowEnd = end;
    } else if (start <= windowEnd && end >= windowStart) {
      if (start < windowStart) windowStart = start;
      if (end > windowEnd) windowEnd = end;
    } else {
      break;
    }
    lastMerged = i;
  }
  const uint64_t length = windowEnd - windowStart;

  // Direct: the head is exactly the window. The bytes the buffer holds of
  // an earlier read of this file would be stale after it: they no longer
  // serve reads.
  if (head->getBytesProcessed() == 0 && head->_offset == windowStart && head->_size == length &&
      isAligned(head->_buffer, _memoryAlignment) && length % atLeastOne(_memoryAlignment) == 0) {
    if (_bufferItem->_type == kFileWorkRead && _bufferItem->getFile() == file) {
      _bufferItem->setFile(nullptr);
      _bufferItem->setBytesProcessed(0);
    }
    return write(head);
  }

  // Combine in the buffer. Bytes the buffer already holds for this file from
  // the window start on move to its front first.
  if (_bufferItem->getFile() == file &&
      (_bufferItem->_type == kFileWorkRead || _bufferItem->_type == kFileWorkWrite)) {
    const uint64_t heldStart = _bufferItem->_offset;
    const uint64_t heldEnd = heldStart + _bufferItem->getBytesProcessed();
    // Buffer index 0 is to stand for windowStart. With 4096 to 8192 held and a window from 6144,
    // 2048 bytes move from index 2048 to 0; source and target can overlap, hence memmove. This
    // must come before _bufferItem is reset, which describes the held range.
    if (windowStart >= heldStart && windowStart < heldEnd) {
      char* buffer = static_cast<char*>(_deviceBuffer);
      std::memmove(buffer, buffer + (windowStart - heldStart), static_cast<size_t>(heldEnd - windowStart));
    }
  }
  const uint64_t size = length < bufferSize ? length : bufferSize;
  _bufferItem->reset();
  _bufferItem->_type = kFileWorkWrite;
  _bufferItem->_flags = kFileFlagWrite;
  _bufferItem->_offset = windowStart;
  _bufferItem->_size = static_cast<uint32_t>(size);
  _bufferItem->_buffer = _deviceBuffer;
  _bufferItem->_priority = head->_priority;
  _bufferItem->setFile(file);
  // Copies run in list order, so where two writes overlap the later one wins: with 0 to 100
  // followed by 50 to 150, bytes 50 to 99 are the second's.
  for (int i = index; i <= lastMerged; ++i) {
    kwFileWorkItem* item = _workList->getAt(i);
    if (!item->isPending()) continue;
    const uint64_t position = item->_offset + item->getBytesProcessed();
    const uint64_t at = position - windowStart;
    if (at < size) {
      uint64_t n = item->_offset + item->_size - position;
      if (n > size - at) n = size - at;
      std::memcpy(static_cast<char*>(_deviceBuffer) + at,
                  static_cast<const char*>(item->_buffer) + item->getBytesProcessed(), static_cast<size_t>(n));
    }
    // Set even when none of the item's bytes fitted. workList compares the written range with the
    // item's next byte before it credits anything, and issues another write if that byte lies
    // outside.
    item->_flags |= kFileFlagServedByBuffer;
  }
  if (insertAuxiliary(index, _bufferItem) != 0) return head->finish(kFileStatusFailed);
  return write(_bufferItem);
}

// Applies the effects of the item at index while it is still in the list: the medium's position,
// the file size, and the result for the item an auxiliary transfer worked for. Items marked as
// served by the buffer are skipped, since the transfer itself was a separate entry.
void kwPhysicalStorageDevice::postProcess(int index) {
  kwFileWorkItem* item = _workList->getAt(index);
  kwFileWorkItem* next = index + 1 < _workList->getCount() ? _workList->getAt(index + 1) : nullptr;
  if ((item->_flags & kFileFlagServedByBuffer) != 0) return;
  kwFileDescriptor* file = item->getFile();
  const uint8_t status = item->getStatus();
  const bool ok = status == kFileStatusDone;
  if (item->_type == kFileWorkWrite && file != nullptr) {
    const uint32_t processed = item->getBytesProcessed();
    _mediaPosition = file->_position + item->_offset + processed;
    // A write past the known end grows the size: 500 bytes at offset 1000 in a file of 1200 make
    // it 1500.
    if (file->_size < item->_offset + processed) file->_size = item->_offset + processed;
    // Just a failure is passed on. After a success workList credits the item behind from the range
    // kept in _bufferItem.
    if (item == _bufferItem && !ok && next != nullptr) next->setStatus(status);
  } else if (item->_type == kFileWorkRead && file != nullptr) {
    const uint32_t processed = item->getBytesProcessed();
    _mediaPosition = file->_position + item->_offset + processed;
    // After a good transfer serveReadsFromBuffer delivers the bytes. A failure has to reach the
    // waiting read here, or it would stay pending and be issued again.
    if (item == _bufferItem && !ok && next != nullptr) next->setStatus(status);
    if (item == _unbufferedItem && next != nullptr) {
      if (ok) {
        // These bytes went straight into the caller's memory, so no later copy will count them. A
        // 10000-byte read that got 8192 this way stays pending for its last 1808.
        next->setBytesProcessed(next->getBytesProcessed() + processed);
        const uint64_t position = next->_offset + next->getBytesProcessed();
        // A short transfer means the medium has nothing more there.
        if (next->getBytesProcessed() >= next->_size || position >= fileSizeOf(next) || processed < item->_size) {
          next->setStatus(kFileStatusDone);
        }
      } else {
        next->setStatus(status);
      }
    }
    // The unbuffered item has done its one transfer; its descriptor (which
    // refers back to this device) is not kept.
    if (item == _unbufferedItem) item->setFile(nullptr);
  } else if (item->_type == kFileWorkClose && ok && file != nullptr && _bufferItem->getFile() == file) {
    // A closed file's bytes must not serve a later file.
    _bufferItem->setFile(nullptr);
    _bufferItem->setBytesProcessed(0);
  }
}

}  // namespace Core
