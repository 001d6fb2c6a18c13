#pragma once

#include <cstdint>

#include "core/io/storage_object.h"
#include "core/runtime/text/string_ref.h"
#include "core/object/registration/class_registration_macros.h"

// The storage-device interface: every device (virtual folders, physical
// media, the memory device, archives, network devices) answers these
// operations. Operations on a work item set its status and return 0 for
// success or 1 for failure; "fails" below means status 18 and 1.
//
// Names and paths:
//   _name                the media name with its colon ("host:", "levels:")
//   _path                the path the device was initialized with
//   _internalNativePath  native text that this device's paths begin with,
//                        ending with a separator (used to re-express native
//                        paths as engine paths)
//   _nativePath          prefix that native paths of this media get
//   _nativeMedia         the native media of the device
//
// Registration of the reflected class joins it with the meta registry.

namespace Core {

class kwFileWorkItem;
class kwFileDescriptor;
class kwStorageDevice;

// A device class's creation function (its instantiate): an inactive device,
// made through the class's meta object while the object system runs.
using kwStorageDeviceFactory = kwStorageDevice* (*)(kwMemoryPool* pool);

#define KW_FIELDS_kwStorageDevice(F) \
  F(_name, kwStringMetaField) \
  F(_path, kwStringMetaField) \
  F(_internalNativePath, kwStringMetaField) \
  F(_nativePath, kwStringMetaField) \
  F(_nativeMedia, kwStringMetaField) \
  F(_priority, kwIntMetaField, kwDefault(1000))

class kwStorageDevice : public kwStorageObject {
  KW_CLASS_VIA(kwStorageDevice, kwObject, kwStorageObject, KW_FIELDS_kwStorageDevice)
 public:
  kwStorageDevice() = default;
  ~kwStorageDevice() override = default;

  // Virtual operations, in slot order after the kwObject operations.
  virtual int getReadMediaAlignment() const = 0;
  virtual int getWriteMediaAlignment() const = 0;
  virtual int getMemoryAlignment() const = 0;
  virtual int getOptimalTransferSize() const = 0;
  virtual bool getReadOnly() const = 0;
  virtual bool getRemovableMedia() const = 0;
  virtual bool getPaused() const = 0;
  virtual uint64_t getMediaPosition() const = 0;
  // Names the device and computes its native paths; 0 on success.
  virtual int initialize(const char* path, const char* name);
  virtual int exists(kwFileWorkItem* item) = 0;
  virtual int open(kwFileWorkItem* item) = 0;
  virtual int close(kwFileWorkItem* item) = 0;
  virtual int read(kwFileWorkItem* item) = 0;
  virtual int write(kwFileWorkItem* item) = 0;
  virtual int makeDirectory(kwFileWorkItem* item) = 0;
  virtual int removeDirectory(kwFileWorkItem* item) = 0;
  // The item's buffer is a kwStringRefList whose last element is the
  // pattern; the device removes it and appends the names it finds.
  virtual int getFileList(kwFileWorkItem* item) = 0;
  virtual int getFileListWithSizes(kwFileWorkItem* item);
  virtual int remove(kwFileWorkItem* item) = 0;
  virtual int processType11(kwFileWorkItem* item);
  // Stops an item the device is working on; 1 when it cannot.
  virtual int abortWorkItem(kwFileWorkItem* item) = 0;
  virtual int processType12(kwFileWorkItem* item) = 0;
  // Called while the item at the head of the device is in progress; waits
  // for it when blocking.
  virtual int waitForWorkItem(kwFileWorkItem* item, bool blocking) = 0;
  // Advances the device's queued work; non-zero on an error that stops this
  // pass.
  virtual int update(bool blocking) = 0;
  // Called before each blocking pump pass; nothing here.
  virtual void updateExternalSystems() {}
  virtual int activate() = 0;
  virtual int deactivate() = 0;
  virtual bool isAvailable() const { return true; }
  virtual int pause() = 0;
  virtual int resume() = 0;
  virtual int abortActiveWorkItems() = 0;
  virtual int queueWorkItem(kwFileWorkItem* item, bool blocking) = 0;
  virtual int dequeueWorkItem(kwFileWorkItem* item) = 0;
  // Cancels queued items of one file (null: of every file).
  virtual int cancelWorkItems(kwFileDescriptor* file) = 0;
  virtual int getPendingCount() const = 0;
  virtual bool isActive() const = 0;
  virtual uint64_t getFreeSpace() const = 0;
  virtual uint64_t getUsedSpace() const = 0;
  virtual int getPrimaryLimit() const = 0;
  virtual int getSecondaryLimit() const = 0;
  virtual uint64_t getFileSize(const kwFileDescriptor* file) const;
  virtual uint64_t getBaseOffset() const { return 0; }
  // True for devices that open and exists may ask first (archives).
  virtual bool isSearchable() const { return false; }
  virtual bool hasFile(const char* /*path*/) { return false; }
  // The device that finally does the transfers.
  virtual kwStorageDevice* getPhysicalDevice() = 0;
  // A virtual device stands on (mounted) or leaves (not mounted) a folder
  // of this physical device, given by its native path.
  virtual void noteMountedFolder(const char* /*nativeFolder*/, bool /*mounted*/) {}

  const char* getName() const { return _name.c_str(); }
  const char* getNativePath() const { return _nativePath.c_str(); }
  const char* getInternalNativePath() const { return _internalNativePath.c_str(); }

  // Registered fields, in order.
  int32_t _priority = 1000;
  kwStringRef _name;
  kwStringRef _path;
  kwStringRef _internalNativePath;
  kwStringRef _nativePath;
  kwStringRef _nativeMedia;
};

// Sort keys of the file context's two lists: a device goes before the first
// element whose key is greater than or equal to its own, so among equal keys
// the device added last comes first.
int kwDeviceSortByPath(const kwStorageDevice* a, const kwStorageDevice* b);
int kwDeviceSortByPriority(const kwStorageDevice* a, const kwStorageDevice* b);

}  // namespace Core
