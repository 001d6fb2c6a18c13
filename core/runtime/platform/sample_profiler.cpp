#include "core/runtime/platform/sample_profiler.h"

#include <chrono>
#include <thread>

#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/platform/program_symbol_context.h"
#include "core/runtime/threads/thread.h"
#include "core/runtime/threads/thread_list.h"

namespace Core {

namespace {

// A registered object in pool: through its meta object once the object
// system runs, else with its plain constructor.
template <class T>
T* makeInPool(kwMemoryPool* pool) {
  if (pool == nullptr) return nullptr;
  return kwIsObjectSystemActive() ? T::instantiateFromPool(pool) : kwCreateInPool<T>(pool, pool);
}

// Index of the first child whose address is not below address.
int lowerBound(const kwSampleProfilerNodeList* children, const void* address) {
  int low = 0;
  int high = children->getCount();
  while (low < high) {
    const int mid = (low + high) / 2;
    if (reinterpret_cast<uintptr_t>((*children)[mid]->_address) < reinterpret_cast<uintptr_t>(address)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

int captureStack(kwSampleProfilerWorkData* workData, kwThread* thread) {
  kwSetBacktraceThread(thread);
  const int count = kwOsxBacktrace(const_cast<void**>(workData->_addresses), kwSampleProfilerMaxFrames);
  kwSetBacktraceThread(nullptr);
  return count;
}

}  // namespace

kwSampleProfilerNode::~kwSampleProfilerNode() {
  // The list's references to the children go with it; the node pool still
  // holds its own. Cleared already when the field pass ran.
  kwObjectReleaseAndClear(_children);
}

kwSampleProfilerNode* kwSampleProfilerNode::findChild(const void* address) const {
  if (_children == nullptr) return nullptr;
  const int i = lowerBound(_children, address);
  return i < _children->getCount() && (*_children)[i]->_address == address ? (*_children)[i] : nullptr;
}

int kwSampleProfilerNode::getChildCount() const { return _children != nullptr ? _children->getCount() : 0; }

kwSampleProfilerNode* kwSampleProfilerNode::getChild(int i) const {
  return i >= 0 && i < getChildCount() ? (*_children)[i] : nullptr;
}

unsigned kwSampleProfilerNode::computeTotals() {
  unsigned total = _count;
  for (int i = 0; i < getChildCount(); ++i) total += (*_children)[i]->computeTotals();
  _total = total;
  return total;
}

kwSampleProfiler* kwSampleProfiler::create(kwMemoryPool* pool) {
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
  // Through the meta object the portable class yields the platform class.
  kwSampleProfiler* profiler = kwIsObjectSystemActive() ? kwSampleProfiler::instantiateFromPool(pool)
                                                        : kwCreateInPool<kwOsxSampleProfiler>(pool, pool);
  if (profiler != nullptr && (profiler->_workData == nullptr || profiler->_rootNode == nullptr || profiler->_workData->_next == nullptr)) {
    kwObjectRelease(profiler);
    return nullptr;
  }
  return profiler;
}

kwSampleProfilerWorkData::kwSampleProfilerWorkData(kwMemoryPool* pool) : kwObject(pool) {
  _threadsToSample = makeInPool<kwThreadList>(pool);
}

kwSampleProfilerWorkData::~kwSampleProfilerWorkData() {
  // Cleared already when the field pass ran.
  kwObjectReleaseAndClear(_threadsToSample);
  _root = nullptr;
  _next = nullptr;
  kwObjectReleaseAndClear(_pool);
}

void kwSampleProfilerWorkData::userInstantiate(bool /*fromFile*/) {
  if (_threadsToSample == nullptr) _threadsToSample = makeInPool<kwThreadList>(getMemoryPool());
}

kwSampleProfiler::kwSampleProfiler(kwMemoryPool* pool) : kwObject(pool) { setUp(pool); }

void kwSampleProfiler::userInstantiate(bool /*fromFile*/) { setUp(getMemoryPool()); }

void kwSampleProfiler::setUp(kwMemoryPool* pool) {
  // The nodes are built in place by their class: nothing to do before the
  // object system runs (create then gives null).
  if (pool == nullptr || !kwIsObjectSystemActive()) return;
  if (_nodePool == nullptr) _nodePool = kwSampleProfilerNodePool::instantiateFromPool(pool);
  if (_workData == nullptr) _workData = makeInPool<kwSampleProfilerWorkData>(pool);
  if (_nodePool == nullptr || _workData == nullptr) return;
  if (_workData->_pool != _nodePool) {
    kwObjectReplaceRef(_workData->_pool, _nodePool);
    _workData->_pool = _nodePool;
  }
  if (_rootNode == nullptr) _rootNode = _nodePool->allocate();
  _workData->_root = _rootNode;
  if (_workData->_next == nullptr) _workData->_next = _nodePool->allocate();
}

kwSampleProfiler::~kwSampleProfiler() {
  // Cleared already when the field pass ran. The pool goes with the last
  // of the two references and takes every node with it.
  _rootNode = nullptr;
  kwObjectReleaseAndClear(_workData);
  kwObjectReleaseAndClear(_nodePool);
}

void kwSampleProfiler::addSample(kwSampleProfilerWorkData* workData) {
  const int n = workData->_count < kwSampleProfilerMaxFrames ? workData->_count : kwSampleProfilerMaxFrames;
  if (n <= 0 || workData->_root == nullptr) return;
  kwSampleProfilerNode* current = workData->_root;
  kwMemoryPool* pool = current->getMemoryPool();
  for (int i = n - 1; i >= 0; --i) {
    const void* address = workData->_addresses[i];
    if (current->_children == nullptr) {
      current->_children = makeInPool<kwSampleProfilerNodeList>(pool);
      if (current->_children == nullptr) return;
    }
    const int at = lowerBound(current->_children, address);
    if (at < current->_children->getCount() && (*current->_children)[at]->_address == address) {
      current = (*current->_children)[at];
      continue;
    }
    // The spare becomes the new node. When the last allocation failed there
    // is none: one more try, else the sample is dropped rather than counted
    // in the wrong place.
    if (workData->_next == nullptr && workData->_pool != nullptr) workData->_next = workData->_pool->allocate();
    kwSampleProfilerNode* spare = workData->_next;
    if (spare == nullptr || current->_children->insert(at, spare) != 0) return;
    spare->_address = address;
    spare->_count = 0;
    current = spare;
    workData->_next = workData->_pool != nullptr ? workData->_pool->allocate() : nullptr;
  }
  ++current->_count;
  workData->_samples.fetch_add(1, std::memory_order_relaxed);
}

void kwSampleProfiler::addSample(const void* const* frames, int count) {
  if (_workData == nullptr) return;
  if (count > kwSampleProfilerMaxFrames) count = kwSampleProfilerMaxFrames;
  for (int i = 0; i < count; ++i) _workData->_addresses[i] = frames[i];
  _workData->_count = count > 0 ? count : 0;
  addSample(_workData);
}

kwOsxSampleProfiler::~kwOsxSampleProfiler() {
  stop();
  kwObjectReleaseAndClear(_thread);
}

void kwOsxSampleProfiler::userRelease() {
  stop();
  kwSampleProfiler::userRelease();
}

int kwOsxSampleProfiler::start() {
  if (_workData == nullptr || _active) return 1;
  if (_thread == nullptr) _thread = kwThread::create(getMemoryPool());
  if (_thread == nullptr) return 1;
  _workData->_terminate.store(false, std::memory_order_relaxed);
  _thread->setPriority(kwThread::kHigh);
  _thread->setFunction(&kwOsxSampleProfiler::samplingLoop);
  _thread->setUserData(_workData);
  if (_thread->start() != 0) return 1;
  _active = true;
  return 0;
}

int kwOsxSampleProfiler::stop() {
  if (!_active || _workData == nullptr || _thread == nullptr) return 1;
  _workData->_terminate.store(true, std::memory_order_release);
  _thread->join();
  _active = false;
  return 0;
}

void* kwOsxSampleProfiler::samplingLoop(void* argument) {
  auto* workData = static_cast<kwSampleProfilerWorkData*>(argument);
  while (!workData->_terminate.load(std::memory_order_acquire)) {
    if (!workData->_paused.load(std::memory_order_relaxed)) {
      const kwSampleSource source = workData->_source != nullptr ? workData->_source : &captureStack;
      kwThreadList* threads = workData->_threadsToSample;
      const int count = threads != nullptr ? threads->getCount() : 0;
      for (int i = 0; i < count; ++i) {
        workData->_count = source(workData, (*threads)[i]);
        kwSampleProfiler::addSample(workData);
      }
    }
    const float seconds = workData->_sleepTime.load(std::memory_order_relaxed);
    std::this_thread::sleep_for(std::chrono::duration<float>(seconds > 0.0f ? seconds : 0.0f));
  }
  return nullptr;
}

}  // namespace Core
