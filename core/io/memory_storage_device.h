#pragma once

#include <cstdint>

#include "core/io/memory_storage_entry.h"
#include "core/io/memory_storage_entry_list.h"
#include "core/io/physical_storage_device.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/memory/pool_ids.h"

// The "ram:" device: named blocks of memory as files. Core start-up hands
// the built-in configuration text to the settings registry through it
// ("ram:/kilnworks.xml"). Every operation finishes at once on the pumping
// thread; the media properties stay at 1, so reads and writes go straight
// to the entry.
//
// Entries are found by the item's native path. An open descriptor holds a
// reference to its entry in _handle (dropped by close), so removing an entry
// while it is open leaves the open file working.

namespace Core {

class kwSemaphore;
class kwStructMetaField;

// _pool is a struct field of the pool id it holds (a kwPoolId, four bytes);
// its construction callback starts it at "Default" (7), so a device made by
// its meta object, or whose fields are reconstructed, names that pool.
// The entry list and its lock are made with the device; initialize()
// activates the lock.
#define KW_FIELDS_kwMemoryStorageDevice(F)                                                              \
  F(_pool, kwStructMetaField, kwStructOf<kwPoolId>(),                                                   \
    kwFieldStep<kwStructMetaField>{&kwMemoryStorageDevice::setUpPoolField})                             \
  F(_entryList, kwObjectRefMetaField, kwRefersTo<kwMemoryStorageEntryList>(), kwConstruct(), kwReconstruct()) \
  F(_entryListLock, kwObjectRefMetaField, kwRefersTo<kwSemaphore>(), kwConstruct(), kwReconstruct())

class kwMemoryStorageDevice : public kwPhysicalStorageDevice {
  KW_CLASS(kwMemoryStorageDevice, kwPhysicalStorageDevice, KW_FIELDS_kwMemoryStorageDevice)
 public:
  // The plain constructor does what instantiation does: an empty entry list
  // and an inactive lock.
  kwMemoryStorageDevice();
  ~kwMemoryStorageDevice() override;

  static kwStorageDevice* instantiate(kwMemoryPool* pool);
  // Registration of _pool: its construction callback (see above).
  static void setUpPoolField(kwStructMetaField* field);

  // An entry over the caller's memory (not owned) when the path's media is
  // exactly "ram:"; 1 otherwise.
  int addEntry(const char* path, void* data, uint32_t size, bool readOnly);
  // Removes every entry of the path; 1 when there is none.
  int removeEntry(const char* path);
  // The first entry named exactly `nativePath`, with one reference added
  // (release it), or null.
  kwMemoryStorageEntry* findEntry(const char* nativePath);

  int initialize(const char* path, const char* name) override;
  int exists(kwFileWorkItem* item) override;
  int open(kwFileWorkItem* item) override;
  int close(kwFileWorkItem* item) override;
  int read(kwFileWorkItem* item) override;
  int write(kwFileWorkItem* item) override;
  int makeDirectory(kwFileWorkItem* item) override;
  int removeDirectory(kwFileWorkItem* item) override;
  int getFileList(kwFileWorkItem* item) override;
  int getFileListWithSizes(kwFileWorkItem* item) override;
  int remove(kwFileWorkItem* item) override;
  int abortWorkItem(kwFileWorkItem*) override { return 0; }
  int waitForWorkItem(kwFileWorkItem*, bool) override { return 0; }
  uint64_t getFreeSpace() const override;
  uint64_t getUsedSpace() const override;

  int getEntryCount() const { return _entryList != nullptr ? _entryList->getCount() : 0; }

  // Registered fields after the physical device's, in order.
  kwPoolId _pool = kwPoolIdDefault;  // pool id of the entries' memory
  kwMemoryStorageEntryList* _entryList = nullptr;
  kwSemaphore* _entryListLock = nullptr;

 private:
  kwMemoryPool* entryPool() const;
};

}  // namespace Core
