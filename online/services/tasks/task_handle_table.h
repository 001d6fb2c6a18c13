#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/services/tasks/network_task.h"

namespace loamfast {

class lfNetworkTaskManager;

// Small integer handles for tasks, as scripts and the flat interface hold
// them. A handle is the index of a slot; slots are allocated one by one and
// kept until the table goes, a freed slot being reused lowest index first.
// Handles are signed 16-bit: the table holds at most 32767 slots and addTask
// answers -1 beyond. Main thread only (no lock).
class lfTaskHandleTable {
 public:
  static constexpr int32_t kBadHandle = 3;  // the result for a bad handle or a wrong state
  static constexpr uint32_t kMaxSlots = 32767;

  struct Slot {
    lfTaskStatus status = LF_TASK_NOT_IN_USE;
    int16_t handle = 0;  // the slot's own index
    nhReference<lfNetworkTask> task;
    lfNetworkTaskManager* taskManager = nullptr;  // where startTask queues the task
    bool autoRelease = false;                     // free the slot once the task finished
    lfTaskCallback notifyCallback = nullptr;      // the caller's completion callback
    lfTaskHandleTable* table = nullptr;           // the owner (keeps its count of free slots)
  };

  lfTaskHandleTable() = default;
  lfTaskHandleTable(const lfTaskHandleTable&) = delete;
  lfTaskHandleTable& operator=(const lfTaskHandleTable&) = delete;
  ~lfTaskHandleTable();

  // Registers the task (LF_TASK_INIT) and installs onTaskFinished as its
  // completion callback. -1 for a null task or a full table.
  int16_t addTask(lfNetworkTask* task, lfNetworkTaskManager* taskManager, lfTaskCallback notifyCallback);
  // Queues the task of a slot in LF_TASK_INIT: 0; 3 for a bad handle, a slot
  // in any other state (a task is queued once) or a slot without manager.
  int32_t startTask(int16_t handle);
  // Frees a finished slot (LF_TASK_SUCCESS or LF_TASK_FAIL): 0; else 3.
  int32_t endTask(int16_t handle);
  lfNetworkTask* getTask(int16_t handle) const;
  int32_t getTaskStatus(int16_t handle, lfTaskStatus* status) const;
  // The task's error code once finished, 0 before; 3 for a bad handle.
  int32_t getTaskErrorCode(int16_t handle, int32_t* code) const;
  // True for a free or finished slot and for a bad handle.
  bool isTaskComplete(int16_t handle) const;
  // Sets the slot's auto release flag (cleared by addTask).
  int32_t setAutoRelease(int16_t handle, bool autoRelease);

  uint32_t getSlotCount() const { return _slots.getCount(); }

  static void onTaskFinished(lfNetworkTask* task);

 private:
  Slot* slotOf(int16_t handle) const;

  void freeSlot(Slot* slot);

  nhArray<Slot*> _slots;
  uint32_t _freeSlots = 0;  // slots in LF_TASK_NOT_IN_USE: addTask scans only when there are some
};

}  // namespace loamfast
