#pragma once

#include <cstdint>

#include "core/io/file_work_item.h"
#include "core/io/storage_device.h"
#include "core/io/storage_object.h"
#include "core/object/containers/singleton.h"
#include "core/object/registration/class_registration_macros.h"

// The file context: the one way every file operation of the engine runs.
//
// It owns the storage devices, kept in two lists of counted references:
//   _devices              ordered by the length of each device's native path,
//                         shortest first
//   _sortedSearchDevices  ordered by _priority, lowest first
// (in both, a device goes before the first one with an equal or greater key,
// so among equal keys the one added last comes first). Every operation is a
// work item handed to the device of its path's media; blocking requests pump
// that device on the calling thread until the item is final.
//
// _masterLock (one permit) is held while devices are pumped and while the
// lists change. Work items, descriptors and path objects are charged to
// three allotments that bound how many live at once.
//
// Operations that return a work item hand the caller one reference (release
// it with kwObjectRelease); none is returned when an allotment is used up,
// which callers treat as a failed request.
//
// Singleton: created on first use of getInstance(). First form: the
// singleton base class and its registration join it with the object model;
// "Core/VirtualDevices" is read by Core start-up into addVirtualDevice.

namespace Core {

class kwFileDescriptor;
class kwFilePath;
class kwSemaphore;
class kwFileNameList;

// _masterLock is a plain counted reference that activation fills with an
// active semaphore. The device lists and the three object allotments stay
// held by value (not registered): the lists are first-form arrays and the
// allotments stand in for the fixed pools.
#define KW_FIELDS_kwFileContext(F) \
  F(_masterLock, kwObjectRefMetaField, kwRefersTo<kwSemaphore>()) \
  F(_archiveSearchPolicy, kwEnumMetaField, kwEnumOf{&getFileContextArchiveSearchPolicyMetaEnum}, kwDefault(1)) \
  F(_warnOnMainThreadBlockingIO, kwBoolMetaField)

class kwFileContext : public kwStorageObject {
  KW_CLASS_VIA(kwFileContext, kwSingleton, kwStorageObject, KW_FIELDS_kwFileContext)
 public:
  enum ArchiveSearchPolicy : int {
    kSearchArchivesNever = 0,
    kSearchArchivesFirst = 1,
    kSearchArchivesLast = 2,
  };

  kwFileContext();
  ~kwFileContext() override;

  // The context, created (and started) on first use; null when it cannot be
  // made.
  static kwFileContext* getInstance();
  // The context when it exists, else null (never creates it).
  static kwFileContext* getExistingInstance();
  // Shuts the context down (detaching every device first) and releases it.
  static void releaseInstance();

  // The class that getStorageDevice creates for a media without a device
  // (stands in for instantiating kwPhysicalStorageDevice through its meta
  // object, which yields the platform class); null restores the platform's.
  static void setPhysicalDeviceFactory(kwStorageDeviceFactory factory);

  kwFileWorkItem* submitWorkItem(kwFileDescriptor* file, int type, void* buffer, uint64_t offset, uint32_t size,
                                 int flags, const char* path, kwStorageDevice* device, bool blocking);
  kwFileWorkItem* exists(const char* path, bool blocking);
  // Replaces the descriptor in *descriptorRef by a new one (the caller holds
  // its reference) and submits the open.
  kwFileWorkItem* open(const char* path, int flags, kwFileDescriptor** descriptorRef, bool blocking);
  // A descriptor for reading on the given device (blocking open), or null.
  kwFileDescriptor* openOnDevice(const char* path, kwStorageDevice* device);
  kwFileWorkItem* read(kwFileDescriptor* file, void* buffer, uint32_t size, uint64_t offset, bool blocking);
  kwFileWorkItem* write(kwFileDescriptor* file, const void* buffer, uint32_t size, uint64_t offset, bool blocking);
  kwFileWorkItem* close(kwFileDescriptor* file, bool blocking);
  // 1 when the item has no descriptor; otherwise pumps its device until the
  // item is final.
  int waitForWorkItem(kwFileWorkItem* item);
  // Updates every active device once, unless another thread holds the lock.
  void pumpDevices();
  kwFileWorkItem* createDirectory(const char* path);
  // kinds: 1 files, 2 directories. Names are appended to *list.
  kwFileWorkItem* getFileList(const char* path, const char* pattern, bool recursive, int kinds,
                              kwFileNameList* list, bool blocking);
  kwFileWorkItem* remove(const char* path, bool blocking);

  int addVirtualDevice(const char* target, const char* name);
  // Inserts an initialized device into both lists (archives mount this way);
  // 1 when the lists refuse it.
  int insertStorageDevice(kwStorageDevice* device);
  int removeStorageDevice(const char* name);
  int detachStorageDevice(kwStorageDevice* device);
  // Core shut-down: detaches the first device until none is left.
  void detachAllStorageDevices();
  // The device of a path's media, created and activated when missing; null
  // when none can serve it.
  kwStorageDevice* getStorageDevice(const char* path);

  // The device rule: the first device (search order under
  // kSearchArchivesFirst, else path order) whose name the text begins with,
  // or whose internal native path it begins with.
  static kwStorageDevice* findVirtualDevice(const char* text, bool caseSensitive);
  kwStorageDevice* findDevice(const char* text, bool caseSensitive) const;

  int addMemoryFile(const char* path, void* data, uint32_t size, bool readOnly);
  int removeMemoryFile(const char* path);

  const kwStorageDeviceArray& getDevices() const { return _devices; }
  const kwStorageDeviceArray& getSearchDevices() const { return _sortedSearchDevices; }
  kwObjectAllotment& getWorkItemAllotment() { return _fileWorkItemPool; }
  kwObjectAllotment& getDescriptorAllotment() { return _fileDescriptorPool; }
  kwObjectAllotment& getPathAllotment() { return _filePathPool; }
  // A path object from the path allotment, set from `path` (null when the
  // allotment is used up). Release it after use.
  kwFilePath* takePath(const char* path);

  // Registered fields, in order.
  kwStorageDeviceArray _devices;
  kwStorageDeviceArray _sortedSearchDevices;
  kwSemaphore* _masterLock = nullptr;
  kwObjectAllotment _fileWorkItemPool;    // "FileWorkItem"
  kwObjectAllotment _fileDescriptorPool;  // "FileDescriptor"
  kwObjectAllotment _filePathPool;        // "FileName"
  ArchiveSearchPolicy _archiveSearchPolicy = kSearchArchivesFirst;
  bool _warnOnMainThreadBlockingIO = false;

 private:
  // Start-up: lock, allotments, the platform devices, the default media,
  // "ram:" and the virtual devices "app:", "kilnworks:" and "cwd:".
  int startUp();
  // Cancels, aborts and drains every device, then empties the lists.
  void shutDown();
  kwStorageDevice* findSearchableHolder(const char* path);
  void lock();
  void unlock();
};

// False for a null or empty path; else a blocking exists that finished with
// status 2.
bool kwFileExists(const char* path);

}  // namespace Core
