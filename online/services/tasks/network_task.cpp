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
  if (_current) _current->releaseReference();
  _current = nullptr;
  uint32_t count = _queuedCount.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < count; ++i) _ring[(_head + i) & (_capacity - 1)]->releaseReference();
  nhMemory::deallocate(_ring);
  _ring = nullptr;
  _capacity = 0;
  _head = 0;
  _queuedCount = 0;
}

void lfNetworkTaskManager::addTask(lfNetworkTask* task) {
  if (!task) return;
  nhScopedLock lock(_mutex);
  uint32_t count = _queuedCount.load(std::memory_order_relaxed);
  if (count == _capacity) {
    uint64_t grown = _capacity ? uint64_t(_capacity) * 2 : 16;
    if (grown > UINT32_MAX / sizeof(lfNetworkTask*)) return;
    auto* ring = static_cast<lfNetworkTask**>(nhMemory::allocate(grown * sizeof(lfNetworkTask*)));
    if (!ring) return;
    for (uint32_t i = 0; i < count; ++i) ring[i] = _ring[(_head + i) & (_capacity - 1)];
    nhMemory::deallocate(_ring);
    _ring = ring;
    _capacity = static_cast<uint32_t>(grown);
    _head = 0;
  }
  task->addReference();
  task->_ownerManager = this;
  _ring[(_head + count) & (_capacity - 1)] = task;
  _queuedCount.store(count + 1, std::memory_order_release);
}

lfNetworkTask* lfNetworkTaskManager::popHead() {
  if (queueEmpty()) return nullptr;
  nhScopedLock lock(_mutex);
  uint32_t count = _queuedCount.load(std::memory_order_relaxed);
  if (count == 0) return nullptr;
  lfNetworkTask* task = _ring[_head];
  _head = (_head + 1) & (_capacity - 1);
  _queuedCount.store(count - 1, std::memory_order_release);
  return task;
}

bool lfNetworkTaskManager::queueEmpty() const { return _queuedCount.load(std::memory_order_acquire) == 0; }

uint32_t lfNetworkTaskManager::getQueuedCount() const { return _queuedCount.load(std::memory_order_acquire); }

bool lfNetworkTaskManager::allQueuedSucceeded() const {
  nhScopedLock lock(_mutex);
  uint32_t count = _queuedCount.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < count; ++i) {
    if (!_ring[(_head + i) & (_capacity - 1)]->getCompletedSuccessfully()) return false;
  }
  return true;
}

void lfNetworkTaskManager::finishCurrent() {
  lfNetworkTask* task = _current;  // its reference keeps it alive through the callback
  task->_running = false;
  task->finish();
  if (task->_completionCallback) task->_completionCallback(task);
  // An update run from inside the callback may have finished it already.
  if (_current != task) return;
  _current = nullptr;
  _idle = true;
  task->releaseReference();
}

bool lfNetworkTaskManager::update() {
  bool busy = !(_idle && queueEmpty());
  do {
    if (_idle) {
      lfNetworkTask* task = popHead();  // holds the reference the queue had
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
          _current = task;  // the reference passes on
          _idle = false;
        } else {
          // Cancelled while queued, or the start failed: reported at once.
          task->finish();
          if (task->_completionCallback) task->_completionCallback(task);
          task->releaseReference();
        }
      }
    }
    if (!_idle) {
      if (!_current) {
        _idle = true;
      } else {
        lfNetworkTask* task = _current;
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
  uint32_t count = _queuedCount.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < count; ++i) {
    nhReference<lfNetworkTask> held(_ring[(_head + i) & (_capacity - 1)]);
    held->cancel();
  }
}

}  // namespace loamfast
