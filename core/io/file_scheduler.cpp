/*
 * Queues file work items in a list of fixed capacity, with one lock held around each operation on
 * the queue. Items join at the end and takeWorkItems moves them from the front to a caller's list,
 * so they leave in the order they came. Schedulers must come from create(), which activates the
 * lock and sets the capacity.
 */
#include "core/io/file_scheduler.h"

#include "core/io/constructed_member.h"
#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/scoped_lock.h"

namespace Core {

kwFileScheduler::kwFileScheduler() {
  _lock = kwMutex::instantiate(nullptr);
  _workList = kwNewConstructedMember<kwFileWorkItemList>();
}

kwFileScheduler::~kwFileScheduler() {
  kwObjectReleaseAndClear(_workList);
  kwObjectReleaseAndClear(_lock);
}

kwFileScheduler* kwFileScheduler::create(int capacity) {
  kwFileScheduler* scheduler = kwNewStorageObject<kwFileScheduler>(nullptr);
  if (scheduler == nullptr) return nullptr;
  kwFileWorkItemList* list = scheduler->_workList;
  // The constructor cannot report a failure, so missing members are caught here.
  if (scheduler->_lock == nullptr || scheduler->_lock->activate() != 0 || list == nullptr || capacity <= 0 ||
      list->setCapacity(capacity, list->getElementSize()) != 0) {
    scheduler->release();
    return nullptr;
  }
  return scheduler;
}

int kwFileScheduler::addWorkItem(kwFileWorkItem* item) {
  kwScopedLock guard(_lock, true);
  if (_workList->getCount() >= _workList->getCapacity()) return 1;
  return _workList->append(item);
}

int kwFileScheduler::removeWorkItem(kwFileWorkItem* item) {
  kwScopedLock guard(_lock, true);
  const int i = _workList->find(item);
  if (i < 0) return 1;
  _workList->remove(i);
  return 0;
}

int kwFileScheduler::cancelWorkItems(kwFileDescriptor* file) {
  kwScopedLock guard(_lock, true);
  // Runs backwards so that a removal does not shift items still to be visited. A null file matches
  // every item, but items in progress stay queued.
  for (int i = _workList->getCount() - 1; i >= 0; --i) {
    kwFileWorkItem* item = _workList->getAt(i);
    if (file != nullptr && item->getFile() != file) continue;
    if (item->isInProgress()) continue;
    if (item->isPending()) item->setStatus(kFileStatusFailed);
    _workList->remove(i);
  }
  return 0;
}

int kwFileScheduler::takeWorkItems(kwFileWorkItemList* list) {
  kwScopedLock guard(_lock, true);
  // One slot of the target stays free: capacity 8 with 2 held takes at most 5.
  int room = list->getCapacity() - list->getCount() - 1;
  if (room > _workList->getCount()) room = _workList->getCount();
  if (room <= 0) return 0;
  if (list->append(room, _workList->getData()) != 0) return 1;
  _workList->remove(0, room);
  return 0;
}

int kwFileScheduler::getCount() const {
  kwScopedLock guard(_lock, true);
  return _workList->getCount();
}

}  // namespace Core
