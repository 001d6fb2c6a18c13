#include "online/services/tasks/network_task.h"

#include "online/sdk/nhUtilities/nh_platform_timing.h"
#include "online/services/tasks/network_task_manager.h"

namespace loamfast {

void lfNetworkTask::cancel() {
  if (_cancelled) return;
  if (_abortable) abort();
  _cancelled = true;
}

lfNetworkTaskManager::~lfNetworkTaskManager() {
  _current.release();
  Node* node = _head;
  while (node) {
    Node* next = node->next;
    nhDelete(node);
    node = next;
  }
  _head = _tail = nullptr;
  _queuedCount = 0;
}

void lfNetworkTaskManager::addTask(lfNetworkTask* task) {
  if (!task) return;
  nhScopedLock lock(_mutex);
  Node* node = nhNew<Node>(Node{nhReference<lfNetworkTask>(task), nullptr, _tail});
  if (!node) return;
  task->_ownerManager = this;
  if (_tail) {
    _tail->next = node;
  } else {
    _head = node;
  }
  _tail = node;
  ++_queuedCount;
}

nhReference<lfNetworkTask> lfNetworkTaskManager::popHead() {
  if (queueEmpty()) return {};
  nhScopedLock lock(_mutex);
  Node* node = _head;
  if (!node) return {};
  _head = node->next;
  if (_head) {
    _head->previous = nullptr;
  } else {
    _tail = nullptr;
  }
  --_queuedCount;
  nhReference<lfNetworkTask> task = static_cast<nhReference<lfNetworkTask>&&>(node->task);
  nhDelete(node);
  return task;
}

bool lfNetworkTaskManager::queueEmpty() const { return _queuedCount.load(std::memory_order_acquire) == 0; }

uint32_t lfNetworkTaskManager::getQueuedCount() const { return _queuedCount.load(std::memory_order_acquire); }

bool lfNetworkTaskManager::allQueuedSucceeded() const {
  nhScopedLock lock(_mutex);
  for (Node* node = _head; node; node = node->next) {
    if (!node->task->getCompletedSuccessfully()) return false;
  }
  return true;
}

void lfNetworkTaskManager::finishCurrent() {
  nhReference<lfNetworkTask> task = _current;  // kept alive through the callback
  task->_running = false;
  task->finish();
  if (task->_completionCallback) task->_completionCallback(task.get());
  _current.release();
  _idle = true;
}

bool lfNetworkTaskManager::update() {
  bool busy = !(_idle && queueEmpty());
  do {
    if (_idle) {
      nhReference<lfNetworkTask> task = popHead();
      if (task) {
        if (!task->_cancelled) {
          if (task->start() == 1) {
            task->_running = true;
          } else {
            task->_errorCode = lfNetworkTask::kStartFailedError;
          }
        }
        if (task->_running) {
          // Only a task with a time-out needs the clock; one given a
          // time-out later starts its count at that update.
          _startTime = task->_timeout > 0.0f ? nhPlatformTiming::getHiResTimeStamp() : 0;
          _current = task;
          _idle = false;
        } else {
          // Cancelled while queued, or the start failed: reported at once.
          task->finish();
          if (task->_completionCallback) task->_completionCallback(task.get());
        }
      }
    }
    if (!_idle) {
      if (!_current) {
        _idle = true;
      } else {
        lfNetworkTask* task = _current.get();
        if (task->_timeout > 0.0f) {
          uint64_t now = nhPlatformTiming::getHiResTimeStamp();
          if (_startTime == 0) _startTime = now;
          float elapsed = nhPlatformTiming::getElapsedTime(_startTime, now);
          if (elapsed > task->_timeout) task->_timedOut = true;
        }
        if (!(task->_cancelled && task->_abortable)) {
          // A timed-out task gets this one more update; its answer is not waited for.
          if (task->update() == 0 && !task->_timedOut) break;
        }
        finishCurrent();
      }
    }
  } while (_idle && !queueEmpty());
  return busy;
}

void lfNetworkTaskManager::cancelAllTasks() {
  if (_current) _current->cancel();
  nhScopedLock lock(_mutex);
  for (Node* node = _head; node; node = node->next) {
    nhReference<lfNetworkTask> held = node->task;
    held->cancel();
  }
}

}  // namespace loamfast
