/*
 * Gives callers small integer handles for tasks, each handle being an index into _slots. A slot
 * goes from LF_TASK_INIT in addTask to LF_TASK_PENDING in startTask, which queues the task on its
 * manager. When that manager finishes the task, onTaskFinished stores the result, and endTask or
 * auto-release then frees the slot for a later task. No method here takes a lock.
 */
#include "online/services/tasks/task_handle_table.h"

#include "online/services/tasks/network_task_manager.h"

namespace loamfast {

lfTaskHandleTable::~lfTaskHandleTable() {
  for (uint32_t i = 0; i < _slots.getCount(); ++i) {
    Slot* slot = _slots[i];
    if (slot->task && slot->task->_callbackUserData == slot) {
      // The task may outlive the table on a manager: it must not report to
      // a freed slot.
      slot->task->_callbackUserData = nullptr;
      slot->task->_completionCallback = nullptr;
    }
    nhDelete(slot);
  }
}

lfTaskHandleTable::Slot* lfTaskHandleTable::slotOf(int16_t handle) const {
  if (handle < 0 || handle >= int16_t(_slots.getCount())) return nullptr;
  return _slots[uint32_t(handle)];
}

int16_t lfTaskHandleTable::addTask(lfNetworkTask* task, lfNetworkTaskManager* taskManager,
                                   lfTaskCallback notifyCallback) {
  if (!task) return -1;
  Slot* slot = nullptr;
  uint32_t index = 0;
  if (_freeSlots > 0) {
    // The lowest free index wins: with slots 0 and 2 free, the new task gets handle 0, even if an
    // ended task had it before.
    for (; index < _slots.getCount(); ++index) {
      if (_slots[index]->status == LF_TASK_NOT_IN_USE) {
        slot = _slots[index];
        --_freeSlots;
        break;
      }
    }
  }
  if (!slot) {
    if (_slots.getCount() >= kMaxSlots) return -1;
    slot = nhNew<Slot>();
    if (!slot) return -1;
    // A slot that did not get into the list has no other owner, so it is deleted here.
    if (!_slots.pushBack(slot)) {
      nhDelete(slot);
      return -1;
    }
    index = _slots.getCount() - 1;
    slot->table = this;
  }
  slot->handle = int16_t(index);
  slot->status = LF_TASK_INIT;
  slot->task = task;
  slot->taskManager = taskManager;
  slot->autoRelease = false;
  slot->notifyCallback = notifyCallback;
  task->_callbackUserData = slot;
  task->_completionCallback = &lfTaskHandleTable::onTaskFinished;
  return int16_t(index);
}

int32_t lfTaskHandleTable::startTask(int16_t handle) {
  Slot* slot = slotOf(handle);
  if (!slot || slot->status != LF_TASK_INIT || !slot->taskManager) return kBadHandle;
  // Set before queueing: an update on another thread could finish the task at once, and a later
  // write would overwrite its result.
  slot->status = LF_TASK_PENDING;
  slot->taskManager->addTask(slot->task.get());
  return 0;
}

int32_t lfTaskHandleTable::endTask(int16_t handle) {
  Slot* slot = slotOf(handle);
  if (!slot || (slot->status != LF_TASK_SUCCESS && slot->status != LF_TASK_FAIL)) return kBadHandle;
  freeSlot(slot);
  return 0;
}

// The slot object stays in _slots, so the other handles keep their indexes. With its user data
// cleared, a task that finishes later makes onTaskFinished return early.
void lfTaskHandleTable::freeSlot(Slot* slot) {
  slot->status = LF_TASK_NOT_IN_USE;
  if (slot->task && slot->task->_callbackUserData == slot) slot->task->_callbackUserData = nullptr;
  slot->task.release();
  ++_freeSlots;
}

lfNetworkTask* lfTaskHandleTable::getTask(int16_t handle) const {
  Slot* slot = slotOf(handle);
  return slot ? slot->task.get() : nullptr;
}

int32_t lfTaskHandleTable::getTaskStatus(int16_t handle, lfTaskStatus* status) const {
  Slot* slot = slotOf(handle);
  if (!slot || !status) return kBadHandle;
  *status = slot->status;
  return 0;
}

int32_t lfTaskHandleTable::getTaskErrorCode(int16_t handle, int32_t* code) const {
  Slot* slot = slotOf(handle);
  if (!slot || !code) return kBadHandle;
  *code = 0;
  // Until the task has finished the code reads 0. A timed-out or cancelled task can also fail with
  // code 0, so success is told by the status.
  if ((slot->status == LF_TASK_SUCCESS || slot->status == LF_TASK_FAIL) && slot->task) {
    *code = slot->task->_errorCode;
  }
  return 0;
}

bool lfTaskHandleTable::isTaskComplete(int16_t handle) const {
  Slot* slot = slotOf(handle);
  // An unknown handle counts as complete, so a caller polling it does not wait forever.
  if (!slot) return true;
  return slot->status == LF_TASK_NOT_IN_USE || slot->status == LF_TASK_SUCCESS || slot->status == LF_TASK_FAIL;
}

int32_t lfTaskHandleTable::setAutoRelease(int16_t handle, bool autoRelease) {
  Slot* slot = slotOf(handle);
  if (!slot) return kBadHandle;
  slot->autoRelease = autoRelease;
  return 0;
}

void lfTaskHandleTable::onTaskFinished(lfNetworkTask* task) {
  Slot* slot = static_cast<Slot*>(task->_callbackUserData);
  if (!slot) return;
  // The notify callback runs before the status changes: it still sees
  // LF_TASK_PENDING.
  if (slot->notifyCallback) slot->notifyCallback(slot->task.get());
  slot->status = task->getCompletedSuccessfully() ? LF_TASK_SUCCESS : LF_TASK_FAIL;
  // The result is then replaced by LF_TASK_NOT_IN_USE at once, so only the notify callback can
  // still reach the task by its handle. The manager's own reference keeps the task alive here.
  if (slot->autoRelease) slot->table->freeSlot(slot);
}

}  // namespace loamfast
