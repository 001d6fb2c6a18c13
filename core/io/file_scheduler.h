#pragma once

#include "core/io/file_work_item.h"
#include "core/io/storage_object.h"
#include "core/object/registration/class_registration_macros.h"

// The queue in front of a physical device: items are added from any thread
// and taken by the device inside its update, all under _lock.

namespace Core {

class kwMutex;
class kwFileDescriptor;

// The lock is registered as a plain counted reference: create() makes it
// active (a lock constructed with the object would be inactive).
#define KW_FIELDS_kwFileScheduler(F) F(_lock, kwObjectRefMetaField, kwRefersTo<kwMutex>())

class kwFileScheduler : public kwStorageObject {
  KW_CLASS_VIA(kwFileScheduler, kwObject, kwStorageObject, KW_FIELDS_kwFileScheduler)
 public:
  kwFileScheduler() = default;
  ~kwFileScheduler() override;

  // A scheduler with its lock and a list of `capacity` items; null when the
  // lock cannot be made.
  static kwFileScheduler* create(int capacity);

  // 1 when the list is full.
  int addWorkItem(kwFileWorkItem* item);
  // Removes the first occurrence; 1 when absent.
  int removeWorkItem(kwFileWorkItem* item);
  // Every queued item of the descriptor (null: every item) that is not in
  // progress leaves the list; pending ones get status 18. Scans from the end.
  int cancelWorkItems(kwFileDescriptor* file);
  // Moves the first k items to the end of `list`, k = min(list limit - list
  // count - 1, our count).
  int takeWorkItems(kwFileWorkItemArray& list);
  int getCount() const;

  // Registered fields, in order.
  kwMutex* _lock = nullptr;
  kwFileWorkItemArray _workList;
};

}  // namespace Core
