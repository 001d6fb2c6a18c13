#pragma once

#include <cstdint>

#include "core/io/file_work_item.h"
#include "core/io/file_work_item_list.h"
#include "core/io/storage_device.h"
#include "core/object/registration/class_registration_macros.h"

// The base of every device that really moves bytes. It implements the
// queueing half of the device interface once:
//
//   any thread --queueWorkItem--> _scheduler (mutex) --takeWorkItems-->
//   _workList (at most 31 taken items + one auxiliary) --update--> per-item
//   operations of the concrete device
//
// The work list is worked head first. Reads of one file are merged into
// transfers aligned to the medium and served from the device buffer
// (_bufferItem); large aligned reads go straight into the caller's memory,
// either as the item itself or through _unbufferedItem; small writes of one
// file are combined in the buffer. An auxiliary item (buffer or unbuffered)
// is inserted before the item it serves and leaves the list when final; the
// served item stays pending until it is satisfied. The buffer keeps the last
// transfer until the next buffered one.
//
// A concrete device supplies the per-item operations and its media
// properties (alignments, optimal transfer size) before activation.
//
// Registration of the reflected class joins it with the meta registry.

namespace Core {

class kwFileScheduler;

// The work list and the two auxiliary work items are made with the device;
// activate() sizes the list and gives the buffer item the device buffer. The
// scheduler is a plain counted reference that activate() makes (its
// existence is what "active" means).
#define KW_FIELDS_kwPhysicalStorageDevice(F)                                                     \
  F(_scheduler, kwObjectRefMetaField, kwRefersTo<kwFileScheduler>())                             \
  F(_workList, kwObjectRefMetaField, kwRefersTo<kwFileWorkItemList>(), kwConstruct(), kwReconstruct()) \
  F(_readMediaAlignment, kwUnsignedIntMetaField, kwDefault(1u)) \
  F(_writeMediaAlignment, kwUnsignedIntMetaField, kwDefault(1u)) \
  F(_memoryAlignment, kwUnsignedIntMetaField, kwDefault(1u)) \
  F(_optimalTransferSize, kwUnsignedIntMetaField, kwDefault(1u)) \
  F(_readOnly, kwBoolMetaField) \
  F(_removableMedia, kwBoolMetaField) \
  F(_paused, kwBoolMetaField) \
  F(_mediaPosition, kwUnsignedLongMetaField) \
  F(_bufferItem, kwObjectRefMetaField, kwRefersTo<kwFileWorkItem>(), kwConstruct(), kwReconstruct()) \
  F(_bufferSize, kwUnsignedIntMetaField) \
  F(_unbufferedItem, kwObjectRefMetaField, kwRefersTo<kwFileWorkItem>(), kwConstruct(), kwReconstruct())

class kwPhysicalStorageDevice : public kwStorageDevice {
  KW_CLASS(kwPhysicalStorageDevice, kwStorageDevice, KW_FIELDS_kwPhysicalStorageDevice)
 public:
  static constexpr int kWorkListCapacity = 32;

  // The plain constructor does what instantiation does: an empty work list
  // and the two auxiliary items.
  kwPhysicalStorageDevice();
  ~kwPhysicalStorageDevice() override;

  int getReadMediaAlignment() const override { return _readMediaAlignment; }
  int getWriteMediaAlignment() const override { return _writeMediaAlignment; }
  int getMemoryAlignment() const override { return _memoryAlignment; }
  int getOptimalTransferSize() const override { return _optimalTransferSize; }
  bool getReadOnly() const override { return _readOnly; }
  bool getRemovableMedia() const override { return _removableMedia; }
  bool getPaused() const override { return _paused; }
  uint64_t getMediaPosition() const override { return _mediaPosition; }

  int processType11(kwFileWorkItem* item) override { return item->finish(kFileStatusFailed); }
  int processType12(kwFileWorkItem* item) override { return item->finish(kFileStatusDone); }
  int update(bool blocking) override;
  // A blocking pass that returns once an item given to the device has
  // finished in it (the items its buffered transfer served end with it), or
  // the list is empty; the items behind it wait for the next pass. A reader
  // that uses each item's bytes as the item ends (the archive's block reads)
  // starts on the first while the device reads the rest.
  int updateUntilOneFinished();
  // A pass for a caller that is blocked but has other work to do meanwhile
  // (an archive's pass while a block is decoded): like a non-blocking pass
  // it never waits for a transfer in flight, and a device may do a transfer
  // on the pumping thread when it needs no waiting (bytes the host holds in
  // memory), sparing the hand-off to its transfer thread.
  int updateWithoutWaiting();
  // Sizes and allocates the device buffer, sizes the work list and makes the
  // scheduler; 1 when memory is short.
  int activate() override;
  // Forgets the file of the last buffered transfer; nothing else.
  int deactivate() override;
  int pause() override;
  int resume() override;
  // Aborts every item of the work list; items that stay in progress (their
  // transfer cannot be stopped) remain until they finish. 1 when an abort
  // failed.
  int abortActiveWorkItems() override;
  int queueWorkItem(kwFileWorkItem* item, bool blocking) override;
  int dequeueWorkItem(kwFileWorkItem* item) override;
  int cancelWorkItems(kwFileDescriptor* file) override;
  int getPendingCount() const override;
  bool isActive() const override { return _scheduler != nullptr; }
  int getPrimaryLimit() const override;
  int getSecondaryLimit() const override;
  kwStorageDevice* getPhysicalDevice() override { return this; }

  // Cost of reading over the gap [from, to) and of seeking across it; a
  // negative cost forbids merging across the gap.
  virtual int64_t getReadGapCost(uint64_t from, uint64_t to) const;
  virtual int64_t getSeekCost(uint64_t from, uint64_t to) const;

  const kwFileWorkItemList* getWorkList() const { return _workList; }
  void* getDeviceBuffer() const { return _deviceBuffer; }

  // Registered fields after the device's, in order.
  kwFileWorkItem* _bufferItem = nullptr;
  uint32_t _bufferSize = 0;
  kwFileWorkItem* _unbufferedItem = nullptr;
  kwFileScheduler* _scheduler = nullptr;
  kwFileWorkItemList* _workList = nullptr;  // at most kWorkListCapacity items
  int32_t _readMediaAlignment = 1;
  int32_t _writeMediaAlignment = 1;
  int32_t _memoryAlignment = 1;
  int32_t _optimalTransferSize = 1;
  bool _readOnly = false;
  bool _removableMedia = false;
  bool _paused = false;
  uint64_t _mediaPosition = 0;

 protected:
  // Hands an item to its per-item operation.
  int dispatch(kwFileWorkItem* item);
  // True while a blocking pass works the list: every transfer it starts
  // is for the list's head, which the pass waits for right after.
  bool isInBlockingPass() const { return _inBlockingPass; }
  // True while a pass of updateWithoutWaiting works the list.
  bool isInEagerPass() const { return _inEagerPass; }

 private:
  int workList(bool blocking, bool untilOneFinished, bool eager);
  uint64_t fileSizeOf(const kwFileWorkItem* item) const;
  void serveReadsFromBuffer(int index);
  int issueRead(int index);
  int issueWrite(int index);
  void postProcess(int index);
  // Puts an auxiliary item before the item it serves; 1 when the list is
  // full.
  int insertAuxiliary(int index, kwFileWorkItem* item);

  void* _deviceBuffer = nullptr;  // the buffer item's memory (not registered)
  bool _inBlockingPass = false;   // not registered: see isInBlockingPass
  bool _inEagerPass = false;      // not registered: see isInEagerPass
};

}  // namespace Core
