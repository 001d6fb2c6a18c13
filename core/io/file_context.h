#pragma once

#include <atomic>
#include <cstdint>

#include "core/io/file_work_item.h"
#include "core/io/storage_device.h"
#include "core/io/storage_lists.h"
#include "core/io/storage_object.h"
#include "core/runtime/memory/fixed_memory_pool.h"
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
// lists change. Work items, descriptors and path objects are taken from
// three fixed pools that bound how many live at once:
//   _fileWorkItemPool    "FileWorkItem"    fileWorkItems elements, silent
//                                          when used up
//   _fileDescriptorPool  "FileDescriptor"  fileWorkItems elements, silent
//   _filePathPool        "FileName"        as many path objects as fit in
//                                          kwFilePathPoolBytes, reported
//                                          when used up
// each with the element size and alignment of its class. Every object taken
// from a pool holds a reference to it (storage_object.h), so a pool lives
// until the context and every object from it are gone: a descriptor a caller
// keeps past the context's release stays valid and is freed back into its
// pool later.
//
// Operations that return a work item hand the caller one reference (release
// it with kwObjectRelease); none is returned when a pool is used up, which
// callers treat as a failed request.
//
// The lists, pools and their blocks come from the memory pool bound to
// "Static" when the context starts (the lists need the memory context);
// without it the context cannot start.
//
// Singleton: the one instance is made through the meta object in the
// "Static" pool (with the plain constructor before the object system runs)
// and publishes itself; it is one of the instances created when the
// singleton base registers, and otherwise made by the first getInstance().
// The first getInstance() also starts it up; a context whose start-up fails
// is let go, and the next call tries again. Core shut-down detaches every
// device first; the release of the singletons then shuts the context down
// and lets it go (releaseInstance does both at once). "Core/VirtualDevices"
// is read by Core start-up into addVirtualDevice.

namespace Core {

class kwFileDescriptor;
class kwFilePath;
class kwSemaphore;
class kwStringRefList;

// Bytes of path objects the path pool holds; the host path class is larger
// than the 32-bit one, so fewer path objects fit.
constexpr size_t kwFilePathPoolBytes = 65535;

// The lists, the lock and the pools are constructed with the object and
// made anew when null is stored; start-up sets up whatever those fields
// hold (the inactive lock and pools are configured and activated, a missing
// list, lock or pool is made).
#define KW_FIELDS_kwFileContext(F) \
  F(_devices, kwObjectRefMetaField, kwRefersTo<kwStorageDeviceList>(), kwConstruct(), kwReconstruct()) \
  F(_sortedSearchDevices, kwObjectRefMetaField, kwRefersTo<kwStorageDeviceList>(), kwConstruct(), kwReconstruct()) \
  F(_masterLock, kwObjectRefMetaField, kwRefersTo<kwSemaphore>(), kwConstruct(), kwReconstruct()) \
  F(_fileWorkItemPool, kwObjectRefMetaField, kwRefersTo<kwFixedMemoryPool>(), kwConstruct(), kwReconstruct()) \
  F(_fileDescriptorPool, kwObjectRefMetaField, kwRefersTo<kwFixedMemoryPool>(), kwConstruct(), kwReconstruct()) \
  F(_filePathPool, kwObjectRefMetaField, kwRefersTo<kwFixedMemoryPool>(), kwConstruct(), kwReconstruct()) \
  F(_archiveSearchPolicy, kwEnumMetaField, kwEnumOf{&getFileContextArchiveSearchPolicyMetaEnum}, kwDefault(1)) \
  F(_warnOnMainThreadBlockingIO, kwBoolMetaField)

class kwFileContext : public kwTSingleton<kwFileContext> {
  KW_CLASS_VIA(kwFileContext, kwSingleton, kwTSingleton<kwFileContext>, KW_FIELDS_kwFileContext)
 public:
  enum ArchiveSearchPolicy : int {
    kSearchArchivesNever = 0,
    kSearchArchivesFirst = 1,
    kSearchArchivesLast = 2,
  };

  // The plain constructor makes the lock as instantiation does (inactive,
  // one permit); start-up activates it.
  explicit kwFileContext(kwMemoryPool* pool = nullptr);
  ~kwFileContext() override;

  // The started context, created and started on first use; null when it
  // cannot be made or started.
  static kwFileContext* getInstance();
  // The context once its start-up began, else null (never creates or starts
  // it). While the context starts up it is given already: the path objects
  // made meanwhile see the devices inserted so far.
  static kwFileContext* getExistingInstance();
  // Detaches every device, then shuts the context down and releases it.
  static void releaseInstance();
  // Whether start-up finished.
  bool isStartedUp() const { return _startState.load(std::memory_order_acquire) == kStarted; }

  // What getStorageDevice creates for a media without a device: by default
  // the platform class that instantiating kwPhysicalStorageDevice yields
  // (kwOsxStorageDevice); tests install other media, null restores the
  // platform's.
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
                              kwStringRefList* list, bool blocking);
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

  // The two lists (never null once the context has started).
  const kwStorageDeviceList& getDevices() const { return *_devices; }
  const kwStorageDeviceList& getSearchDevices() const { return *_sortedSearchDevices; }
  kwFixedMemoryPool* getWorkItemPool() const { return _fileWorkItemPool; }
  kwFixedMemoryPool* getDescriptorPool() const { return _fileDescriptorPool; }
  kwFixedMemoryPool* getPathPool() const { return _filePathPool; }
  // A path object from the path pool, set from `path` (null when the pool
  // is used up). Release it after use.
  kwFilePath* takePath(const char* path);

  // Registered fields, in order.
  kwStorageDeviceList* _devices = nullptr;
  kwStorageDeviceList* _sortedSearchDevices = nullptr;
  kwSemaphore* _masterLock = nullptr;
  kwFixedMemoryPool* _fileWorkItemPool = nullptr;    // "FileWorkItem"
  kwFixedMemoryPool* _fileDescriptorPool = nullptr;  // "FileDescriptor"
  kwFixedMemoryPool* _filePathPool = nullptr;        // "FileName"
  ArchiveSearchPolicy _archiveSearchPolicy = kSearchArchivesFirst;
  bool _warnOnMainThreadBlockingIO = false;

  // A started context is shut down (queued work cancelled, devices
  // drained, the lists emptied), then it is unpublished.
  void userRelease() override;

 private:
  // Start-up: lock, lists, pools, the platform devices, the default media,
  // "ram:" and the virtual devices "app:", "kilnworks:" and "cwd:".
  int startUp();
  // Sets up one pool field (made in `memory` when missing).
  int setUpPool(kwFixedMemoryPool** field, kwMemoryPool* memory, const char* name, size_t elementSize,
                unsigned alignment, size_t count, bool reportWhenUsedUp);
  // Cancels, aborts and drains every device, then empties the lists.
  void shutDown();
  // Inserts by a sort key; 1 when the list refused.
  static int insertSorted(kwStorageDeviceList* list, kwStorageDevice* device,
                          int (*compare)(const kwStorageDevice*, const kwStorageDevice*));
  // Removes a device from both lists; 1 when it was not in _devices.
  int removeFromLists(kwStorageDevice* device);
  kwStorageDevice* findSearchableHolder(const char* path);
  void lock();
  void unlock();

  enum StartState : int { kNotStarted = 0, kStarting = 1, kStarted = 2 };
  std::atomic<int> _startState{kNotStarted};  // not registered
};

// False for a null or empty path; else a blocking exists that finished with
// status 2.
bool kwFileExists(const char* path);

}  // namespace Core
