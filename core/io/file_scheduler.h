#pragma once

#include "core/io/file_work_item_list.h"
#include "core/io/storage_object.h"
#include "core/object/registration/class_registration_macros.h"

// The queue in front of a physical device: items are added from any thread
// and taken by the device inside its update, all under _lock. The queue is
// bounded by its list's capacity (set by create, never grown past).

namespace Core {

class kwMutex;
class kwFileDescriptor;

// Both are made with the scheduler (inactive lock, empty list); create()
// activates the lock and sizes the list.
#define KW_FIELDS_kwFileScheduler(F)                                                           \
  F(_lock, kwObjectRefMetaField, kwRefersTo<kwMutex>(), kwConstruct(), kwReconstruct()) \
  F(_workList, kwObjectRefMetaField, kwRefersTo<kwFileWorkItemList>(), kwConstruct(), kwReconstruct())

class kwFileScheduler : public kwStorageObject {
  KW_CLASS_VIA(kwFileScheduler, kwObject, kwStorageObject, KW_FIELDS_kwFileScheduler)
 public:
  // The plain constructor does what instantiation does: an inactive lock
  // and an empty list.
  kwFileScheduler();
  ~kwFileScheduler() override;

  // A scheduler with its active lock and room for `capacity` items; null
  // when the lock or the list cannot be had.
  static kwFileScheduler* create(int capacity);

  // 1 when the list is full.
  int addWorkItem(kwFileWorkItem* item);
  // Removes the first occurrence; 1 when absent.
  int removeWorkItem(kwFileWorkItem* item);
  // Every queued item of the descriptor (null: every item) that is not in
  // progress leaves the list; pending ones get status 18. Scans from the end.
  int cancelWorkItems(kwFileDescriptor* file);
  // Moves the first k items to the end of `list`, k = min(list capacity -
  // list count - 1, our count).
  int takeWorkItems(kwFileWorkItemList* list);
  int getCount() const;

  // Registered fields, in order.
  kwMutex* _lock = nullptr;
  kwFileWorkItemList* _workList = nullptr;
};

}  // namespace Core
