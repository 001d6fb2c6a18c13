#include "online/services/tasks/network_task.h"

#include <algorithm>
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
  Ring* ring = _ring.load(std::memory_order_relaxed);
  const uint32_t released = _released.load(std::memory_order_relaxed);
  const uint32_t head = _head.load(std::memory_order_relaxed);
  const uint32_t tail = _tail.load(std::memory_order_relaxed);
  // The current task goes first, then the finished ones, then those still
  // queued.
  lfNetworkTask* current = _current;
  _current = nullptr;
  if (current) current->releaseReference();
  {
    nhScopedLock lock(_mutex);  // no one still looks at a finished task
  }
  if (ring) {
    releaseSlots(ring, released, current ? head - 1 : head);
    releaseSlots(ring, head, tail);
  }
  freeRings(ring);
  freeRings(_retired.exchange(nullptr));
  _ring = nullptr;
  _released = 0;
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

void lfNetworkTaskManager::releaseSlots(const Ring* ring, uint32_t from, uint32_t to) {
  const uint32_t count = to - from;
  if (count == 0) return;
  const uint32_t first = from & ring->mask;
  const uint32_t run = std::min(count, ring->mask + 1 - first);  // up to the ring's end
  nhRefCounted::releaseEach(ring->slots() + first, run);
  nhRefCounted::releaseEach(ring->slots(), count - run);
}

void lfNetworkTaskManager::addTask(lfNetworkTask* task) {
  if (!task) return;
  nhScopedLock lock(_mutex);
  const uint32_t tail = _tail.load(std::memory_order_relaxed);
  // The updating thread has read the slots before this index for the last
  // time.
  const uint32_t released = _released.load(std::memory_order_acquire);
  Ring* ring = _ring.load(std::memory_order_relaxed);
  const uint32_t capacity = ring ? ring->mask + 1 : 0;
  if (tail - released == capacity) {
    const uint64_t grown = capacity ? uint64_t(capacity) * 2 : 16;
    // The counters' difference stays far below 2^31.
    if (grown > (uint64_t(1) << 28)) return;
    void* block = nhMemory::allocate(uint32_t(sizeof(Ring) + grown * sizeof(lfNetworkTask*)));
    if (!block) return;
    Ring* larger = new (block) Ring{uint32_t(grown - 1), nullptr};
    for (uint32_t i = released; i != tail; ++i) larger->slots()[i & larger->mask] = ring->slots()[i & ring->mask];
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
  for (;;) {
    const uint32_t released = _released.load(std::memory_order_relaxed);
    // Every task taken off the queue is finished but the current one, which
    // was taken last.
    const uint32_t finished = _head.load(std::memory_order_relaxed) - (_current ? 1 : 0);
    if (released == finished && !_retired.load(std::memory_order_relaxed)) return;
    Ring* retired;
    const Ring* ring;
    {
      nhScopedLock lock(_mutex);
      retired = _retired.exchange(nullptr, std::memory_order_relaxed);
      ring = _ring.load(std::memory_order_relaxed);
    }
    freeRings(retired);
    // Releasing may destroy tasks whose teardown comes back to this manager:
    // producers leave these slots alone until _released passes them, a ring
    // that grows meanwhile is retired (and freed on the next turn), and an
    // update run from a teardown leaves its own finished tasks to the next
    // turn.
    releaseSlots(ring, released, finished);
    _released.store(finished, std::memory_order_release);
  }
}

bool lfNetworkTaskManager::allQueuedSucceeded() const {
  bool all = true;
  forEachQueued([&all](lfNetworkTask* task) { all = all && task->getCompletedSuccessfully(); });
  return all;
}

// One update of the current task, finished when done or timed out; false
// while it runs on. Timed: the task may have a time-out, read here (else the
// caller has just read that it has none). Inlined into update, its one
// caller.
template <bool timed>
[[gnu::always_inline]] inline bool lfNetworkTaskManager::stepCurrent(lfNetworkTask* task) {
  if (timed && task->_timeout > 0.0f) {
    uint64_t now = nhPlatformTiming::getHiResTimeStamp();
    if (_startTime == 0) _startTime = now;
    float elapsed = nhPlatformTiming::getElapsedTime(_startTime, now);
    if (elapsed > task->_timeout) task->_timedOut = true;
  }
  if (!(task->_cancelled && task->_abortable)) [[likely]] {
    // A timed-out task gets this one more update; its answer is not waited for.
    if (task->update() == 0 && !task->_timedOut) return false;
  }
  finishCurrent(task);
  return true;
}

// Inlined into update, its one caller. The task's reference, in its slot,
// keeps it alive through the callback.
[[gnu::always_inline]] inline void lfNetworkTaskManager::finishCurrent(lfNetworkTask* task) {
  task->_running = false;
  task->finish();
  if (task->_completionCallback) task->_completionCallback(task);
  // An update run from inside the callback may have finished it already.
  if (_current == task) [[likely]] _current = nullptr;
}

bool lfNetworkTaskManager::update() {
  lfNetworkTask* current = _current;
  const bool busy = current || !queueEmpty();
  // An update run from inside another (from a task's callback or teardown)
  // leaves the settling to the outer one.
  const bool outer = !_updating;
  _updating = true;
  if (!current || stepCurrent<true>(current)) {
    // The slots before ready are filled in ring, which is not freed before
    // the settle (an update run from a callback may take tasks meanwhile, so
    // the head is read again after each).
    const Ring* ring = nullptr;
    uint32_t mask = 0;
    uint32_t ready = _head.load(std::memory_order_relaxed);
    while (!_current) {
      const uint32_t head = _head.load(std::memory_order_relaxed);
      if (int32_t(ready - head) <= 0) {
        ready = _tail.load(std::memory_order_acquire);
        if (ready == head) break;
        ring = _ring.load(std::memory_order_acquire);
        mask = ring->mask;
      }
      lfNetworkTask* task = ring->slots()[head & mask];  // its reference stays in the slot
      _head.store(head + 1, std::memory_order_release);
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
        continue;
      }
      // Only a task with a time-out needs the clock; one given a time-out
      // later starts its count at that update.
      _current = task;
      if (task->_timeout > 0.0f) [[unlikely]] {
        _startTime = nhPlatformTiming::getHiResTimeStamp();
        if (!stepCurrent<true>(task)) break;
      } else {
        _startTime = 0;
        if (!stepCurrent<false>(task)) break;
      }
    }
  }
  if (outer) {
    settle();
    _updating = false;
  }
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
