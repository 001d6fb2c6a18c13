#pragma once

#include "core/io/storage_device.h"
#include "core/object/registration/class_registration_macros.h"

// A device that stands for a folder of another device ("levels:" over
// "host:/data/levels"). Every transfer operation forwards to the underlying
// device; the item's native path already names the folder, because path
// objects put this device's native path in front (the device rule of the
// path code).

namespace Core {

#define KW_FIELDS_kwVirtualStorageDevice(F) \
  F(_activated, kwBoolMetaField) \
  F(_underlyingDevice, kwObjectRefMetaField, kwRefersTo<kwStorageDevice>())

class kwVirtualStorageDevice : public kwStorageDevice {
  KW_CLASS(kwVirtualStorageDevice, kwStorageDevice, KW_FIELDS_kwVirtualStorageDevice)
 public:
  kwVirtualStorageDevice() = default;
  ~kwVirtualStorageDevice() override;
  void userRelease() override;

  static kwStorageDevice* instantiate(kwMemoryPool* pool);

  int getReadMediaAlignment() const override;
  int getWriteMediaAlignment() const override;
  int getMemoryAlignment() const override;
  int getOptimalTransferSize() const override;
  bool getReadOnly() const override;
  bool getRemovableMedia() const override { return true; }
  bool getPaused() const override;
  uint64_t getMediaPosition() const override;
  // The base initialize, then the underlying device of the path; 1 when
  // there is none.
  int initialize(const char* path, const char* name) override;
  int exists(kwFileWorkItem* item) override;
  int open(kwFileWorkItem* item) override;
  int close(kwFileWorkItem* item) override;
  int read(kwFileWorkItem* item) override;
  int write(kwFileWorkItem* item) override;
  int makeDirectory(kwFileWorkItem* item) override;
  int removeDirectory(kwFileWorkItem* item) override;
  int getFileList(kwFileWorkItem* item) override;
  int remove(kwFileWorkItem* item) override;
  int abortWorkItem(kwFileWorkItem* item) override;
  int processType12(kwFileWorkItem* item) override;
  int waitForWorkItem(kwFileWorkItem* item, bool blocking) override;
  int update(bool blocking) override;
  int activate() override;
  int deactivate() override;
  int pause() override { return 1; }
  int resume() override { return 1; }
  int abortActiveWorkItems() override { return 1; }
  int queueWorkItem(kwFileWorkItem* item, bool blocking) override;
  int dequeueWorkItem(kwFileWorkItem* item) override;
  int cancelWorkItems(kwFileDescriptor* file) override;
  int getPendingCount() const override { return 0; }
  bool isActive() const override { return _activated; }
  uint64_t getFreeSpace() const override;
  uint64_t getUsedSpace() const override;
  int getPrimaryLimit() const override;
  int getSecondaryLimit() const override;
  kwStorageDevice* getPhysicalDevice() override;

  kwStorageDevice* getUnderlyingDevice() const { return _underlyingDevice; }

  // Registered fields after the device's, in order.
  bool _activated = false;
  kwStorageDevice* _underlyingDevice = nullptr;  // counted

 private:
  // The physical device told of the folder this device stands on.
  kwStorageDevice* _mountedOn = nullptr;  // not counted: the underlying chain holds it
};

}  // namespace Core
