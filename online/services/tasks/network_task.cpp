#include "online/services/tasks/network_task.h"

#include <new>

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
  settle();
  Ring* ring = _ring.load(std::memory_order_relaxed);
  const uint32_t tail = _tail.load(std::memory_order_relaxed);
  for (uint32_t i = _head.load(std::memory_order_relaxed); i != tail; ++i) {
    ring->slots()[i & ring->mask]->releaseReference();
  }
  freeRings(ring);
  freeRings(_retired.exchange(nullptr));
  _ring = nullptr;
  _head = 0;
  _tail = 0;
}

void lfNetworkTaskManager::freeRings(Ring* ring) {
  while (ring) {
    Ring* next = ring->retired;
    nhMemory::deallocate(ring);
    ring = next;
  }
}

void lfNetworkTaskManager::addTask(lfNetworkTask* task) {
  if (!task) return;
  nhScopedLock lock(_mutex);
  const uint32_t tail = _tail.load(std::memory_order_relaxed);
  const uint32_t head = _head.load(std::memory_order_acquire);
  Ring* ring = _ring.load(std::memory_order_relaxed);
  const uint32_t capacity = ring ? ring->mask + 1 : 0;
  if (tail - head == capacity) {
    const uint64_t grown = capacity ? uint64_t(capacity) * 2 : 16;
    // The counters' difference stays far below 2^31.
    if (grown > (uint64_t(1) << 28)) return;
    void* block = nhMemory::allocate(uint32_t(sizeof(Ring) + grown * sizeof(lfNetworkTask*)));
    if (!block) return;
    Ring* larger = new (block) Ring{uint32_t(grown - 1), nullptr};
    for (uint32_t i = head; i != tail; ++i) larger->slots()[i & larger->mask] = ring->slots()[i & ring->mask];
    if (ring) {
      ring->retired = _retired.load(std::memory_order_relaxed);
      _retired.store(ring, std::memory_order_relaxed);
    }
    _ring.store(larger, std::memory_order_release);
    ring = larger;
  }
  task->addReference();
  task->_ownerManager = this;
  ring->slots()[tail & ring->mask] = task;
  _tail.store(tail + 1, std::memory_order_release);
}

void lfNetworkTaskManager::settle() {
  if (_releaseCount == 0 && !_retired.load(std::memory_order_relaxed)) return;
  Ring* retired;
  {
    nhScopedLock lock(_mutex);
    retired = _retired.exchange(nullptr, std::memory_order_relaxed);
  }
  freeRings(retired);
  // Releasing may destroy tasks whose teardown comes back to this manager:
  // the batch is taken out first.
  lfNetworkTask* batch[kReleaseBatch];
  const uint32_t count = _releaseCount;
  for (uint32_t i = 0; i < count; ++i) batch[i] = _releases[i];
  _releaseCount = 0;
  nhRefCounted::releaseEach(batch, count);
}

bool lfNetworkTaskManager::allQueuedSucceeded() const {
  bool all = true;
  forEachQueued([&all](lfNetworkTask* task) { all = all && task->getCompletedSuccessfully(); });
  return all;
}

// One update of the current task, finished when done or timed out; false
// while it runs on. Inlined into update, its one caller (at two places).
[[gnu::always_inline]] inline bool lfNetworkTaskManager::stepCurrent() {
  lfNetworkTask* task = _current;
  if (!task) [[unlikely]] {
    _idle = true;
    return true;
  }
  if (task->_timeout > 0.0f) {
    uint64_t now = nhPlatformTiming::getHiResTimeStamp();
    if (_startTime == 0) _startTime = now;
    float elapsed = nhPlatformTiming::getElapsedTime(_startTime, now);
    if (elapsed > task->_timeout) task->_timedOut = true;
  }
  if (!(task->_cancelled && task->_abortable)) [[likely]] {
    // A timed-out task gets this one more update; its answer is not waited for.
    if (task->update() == 0 && !task->_timedOut) return false;
  }
  finishCurrent();
  return true;
}

// Inlined into update, its one caller.
[[gnu::always_inline]] inline void lfNetworkTaskManager::finishCurrent() {
  lfNetworkTask* task = _current;  // its reference keeps it alive through the callback
  task->_running = false;
  task->finish();
  if (task->_completionCallback) task->_completionCallback(task);
  // An update run from inside the callback may have finished it already.
  if (_current != task) return;
  _current = nullptr;
  _idle = true;
  letGo(task);
}

bool lfNetworkTaskManager::update() {
  const bool busy = !(_idle && queueEmpty());
  if (!_idle && !stepCurrent()) {
    settle();
    nhRefCounted::mergeQueued();
    return busy;
  }
  while (_idle) {
    lfNetworkTask* task = popHead();  // holds the reference the queue had
    if (!task) break;
    // A task is queued once, so it is not running before its start.
    bool running = false;
    if (!task->_cancelled) [[likely]] {
      running = task->start() == 1;
      if (!running) [[unlikely]] task->_errorCode = lfNetworkTask::kStartFailedError;
    }
    task->_running = running;
    if (!running) [[unlikely]] {
      // Cancelled while queued, or the start failed: reported at once.
      task->finish();
      if (task->_completionCallback) task->_completionCallback(task);
      letGo(task);
      continue;
    }
    // Only a task with a time-out needs the clock; one given a time-out
    // later starts its count at that update.
    _startTime = task->_timeout > 0.0f ? nhPlatformTiming::getHiResTimeStamp() : 0;
    _current = task;  // the reference passes on
    _idle = false;
    if (!stepCurrent()) break;
  }
  settle();
  // Tasks other threads let go of are merged here, on the biased thread.
  nhRefCounted::mergeQueued();
  return busy;
}

void lfNetworkTaskManager::cancelAllTasks() {
  if (_current) _current->cancel();
  forEachQueued([](lfNetworkTask* task) {
    nhReference<lfNetworkTask> held(task);
    held->cancel();
  });
}

}  // namespace loamfast
