#include "core/io/file_scheduler.h"

#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/scoped_lock.h"

namespace Core {

kwFileScheduler::~kwFileScheduler() {
  _workList.removeAll();
  kwObjectRelease(_lock);
}

kwFileScheduler* kwFileScheduler::create(int capacity) {
  kwFileScheduler* scheduler = kwNewStorageObject<kwFileScheduler>(nullptr);
  if (scheduler == nullptr) return nullptr;
  scheduler->_lock = kwMutex::create(nullptr);
  if (scheduler->_lock == nullptr) {
    scheduler->release();
    return nullptr;
  }
  scheduler->_workList.setLimit(capacity);
  return scheduler;
}

int kwFileScheduler::addWorkItem(kwFileWorkItem* item) {
  kwScopedLock guard(_lock, true);
  return _workList.append(item);
}

int kwFileScheduler::removeWorkItem(kwFileWorkItem* item) {
  kwScopedLock guard(_lock, true);
  return _workList.removeObject(item);
}

int kwFileScheduler::cancelWorkItems(kwFileDescriptor* file) {
  kwScopedLock guard(_lock, true);
  for (int i = _workList.getCount() - 1; i >= 0; --i) {
    kwFileWorkItem* item = _workList[i];
    if (file != nullptr && item->getFile() != file) continue;
    if (item->isInProgress()) continue;
    if (item->isPending()) item->setStatus(kFileStatusFailed);
    _workList.remove(i);
  }
  return 0;
}

int kwFileScheduler::takeWorkItems(kwFileWorkItemArray& list) {
  kwScopedLock guard(_lock, true);
  int room = list.getLimit() - list.getCount() - 1;
  if (room > _workList.getCount()) room = _workList.getCount();
  for (int i = 0; i < room; ++i) {
    kwFileWorkItem* item = _workList[0];
    if (list.append(item) != 0) break;
    _workList.remove(0);
  }
  return 0;
}

int kwFileScheduler::getCount() const {
  kwScopedLock guard(_lock, true);
  return _workList.getCount();
}

}  // namespace Core
