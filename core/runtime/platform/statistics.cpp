/*
 * Keeps per-thread counters and timers behind integer handles. getHandle finds the thread's
 * context, walks its hash table by name and creates a pool element on first use; add, set, start
 * and stop then go straight from handle to element. endFrame walks the pool and closes the frame
 * for every allocated element. The public operations on statistics take the one spin lock and hand
 * over to private helpers, which take no lock themselves and expect it to be held.
 */
#include "core/runtime/platform/statistics.h"

#include <atomic>
#include <cstring>

#include "core/object/containers/hash_tables.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/threads/thread.h"

namespace Core {

namespace {

// Ties the lock to a scope, so the many early returns below release it too. It cannot be copied,
// because a second destructor would unlock again.
class Guard {
 public:
  explicit Guard(kwSpinLock* lock) : _lock(lock) { kwSpinLock::lock(_lock, true); }
  ~Guard() { kwSpinLock::unlock(_lock); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  kwSpinLock* _lock;
};

}  // namespace

// Serves both the reset of a new pool element and the copy handed out by read. A field added to
// the class must be added here as well, or it would keep its old value in both cases.
void kwStatistic::assignValues(const kwStatistic& other) {
  _name = other._name;
  _threadName = other._threadName;
  _current = other._current;
  _last = other._last;
  _min = other._min;
  _max = other._max;
  _mean = other._mean;
  _frames = other._frames;
  _total = other._total;
  _startTime = other._startTime;
  _isTime = other._isTime;
}

// ---- kwStatisticPool ----

kwStatisticPool::kwStatisticPool(kwMemoryPool* pool) : kwTPool<kwStatistic>(pool) { choosePlainElements(); }

void kwStatisticPool::userInstantiate(bool fromFile) {
  kwTPool<kwStatistic>::userInstantiate(fromFile);
  // The choice is repeated after the base call; it does nothing once an element size or a bucket
  // is present.
  choosePlainElements();
}

void kwStatisticPool::choosePlainElements() {
  // Without a class the typed pool refuses storage (element size 0); plain
  // statistics take its place.
  if (_elementSize != 0 || _bucket != nullptr) return;
  _plainElements = true;
  _elementAlignment = static_cast<unsigned short>(alignof(kwStatistic) > 4 ? alignof(kwStatistic) : 4);
  // Needs the alignment set just before, since the slot size is computed from it.
  _elementSize = static_cast<unsigned short>(kwPoolElementSize(sizeof(kwStatistic), _elementAlignment));
}

void kwStatisticPool::constructElement(unsigned char* element, kwMemoryPool* pool) const {
  if (!_plainElements) {
    kwTPool<kwStatistic>::constructElement(element, pool);
    return;
  }
  // Lives in the slot: its last release must not free it.
  kwStatistic* statistic = ::new (element) kwStatistic();
  statistic->setCountBits(kwObjectNotPooledBit);
}

// ---- kwStatisticThreadContext ----

int kwStatisticThreadContext::getCount() const { return _hash != nullptr ? _hash->_hashItemCount : 0; }

void kwStatisticThreadContext::userRelease() {
  kwObjectReleaseAndClear(_hash);
  kwObject::userRelease();
}

// ---- kwStatisticContext ----

namespace {

constexpr unsigned kThreadTableCapacity = 16;

// A part of the context: through its class while the object system runs,
// else with its plain constructor in the pool.
template <class T>
T* makePart(kwMemoryPool* pool) {
  if (kwIsObjectSystemActive() && T::getClassMetaSafe() != nullptr) return T::instantiateFromPool(pool);
  return kwCreateInPool<T>(pool, pool);
}

// A thread context with its map, ready for inserts; 1 when a part could not
// be had.
int completeThreadContext(kwStatisticThreadContext* thread, kwMemoryPool* pool) {
  // Each step is skipped when already done, so a map constructed with the object is kept and a
  // repeated call changes nothing.
  if (thread->_hash == nullptr) thread->_hash = makePart<kwIntIntPassThroughHashTable>(pool);
  if (thread->_hash == nullptr) return Keel::kFailure;
  if (thread->_hash->getCapacity() == 0) thread->_hash->activate(kThreadTableCapacity);
  return thread->_hash->getCapacity() > 0 ? Keel::kSuccess : Keel::kFailure;
}

// Keys are the name hash and, after a collision, the keys that follow it;
// the table's empty key is never used.
int firstKey(const char* name) {
  const int key = static_cast<int>(kwHashString(name));
  return key == kwHashEmptyInt ? key + 1 : key;
}
int nextKey(int key) {
  // Added as unsigned, so that the key after 2147483647 is -2147483648 instead of a signed
  // overflow.
  const int next = static_cast<int>(static_cast<uint32_t>(key) + 1u);
  return next == kwHashEmptyInt ? next + 1 : next;
}

// Takes the defaults from a fresh object, which also clears whatever an earlier use left in the
// slot. _min restarts at 2147483647, so the first frame's value replaces it.
void resetStatistic(kwStatistic& s, const char* name, const kwStringRef& threadName, bool isTime) {
  kwStatistic fresh;
  fresh._name.assign(name);
  fresh._threadName = threadName;
  fresh._isTime = isTime ? 1 : 0;
  s.assignValues(fresh);
}

}  // namespace

kwStatisticContext::kwStatisticContext(kwMemoryPool* pool) : kwTSingleton(pool), _recordPool(pool) {}

kwStatisticContext::~kwStatisticContext() { releaseParts(); }

// Prefers the pool given at construction. The result is null when there is none and the context
// itself does not come from a pool.
kwMemoryPool* kwStatisticContext::getPartPool() const {
  kwMemoryPool* pool = _recordPool;
  if (pool == nullptr && !isNotPooled()) pool = getMemoryPool();
  return pool;
}

void kwStatisticContext::userInstantiate(bool fromFile) {
  // The result is not looked at here: the operations check for null parts themselves and then
  // return 0 or do nothing.
  makeParts();
  kwTSingleton::userInstantiate(fromFile);
}

// Fills in only what is still null, so parts already constructed as registered fields are kept,
// and so is a thread name that is already set.
int kwStatisticContext::makeParts() {
  kwMemoryPool* pool = getPartPool();
  if (_pool == nullptr) _pool = makePart<kwStatisticPool>(pool);
  if (_threadContexts == nullptr) _threadContexts = makePart<kwStatisticThreadContextList>(pool);
  if (_defaultThreadContext == nullptr) _defaultThreadContext = makePart<kwStatisticThreadContext>(pool);
  if (_pool == nullptr || _threadContexts == nullptr || _defaultThreadContext == nullptr) return Keel::kFailure;
  if (_defaultThreadContext->_threadName.isEmpty()) _defaultThreadContext->_threadName.assign(kDefaultThreadName);
  return completeThreadContext(_defaultThreadContext, pool);
}

void kwStatisticContext::userRelease() {
  releaseParts();
  kwTSingleton::userRelease();
}

// Runs from userRelease and again from the destructor; the pointers are cleared, so the second run
// finds nothing to release.
void kwStatisticContext::releaseParts() {
  // Thread contexts hold handles only; the statistics go with the pool.
  kwObjectReleaseAndClear(_threadContexts);
  kwObjectReleaseAndClear(_defaultThreadContext);
  kwObjectReleaseAndClear(_pool);
}

// The clock is shared by the whole process. Changing it between a start and its stop would
// subtract readings of two different clocks.
void kwStatisticContext::setClock(kwStatisticClock clock) { kwSetWorkClock(clock); }

// Handle 1 is element 0. Zero, negative numbers and slots that are not allocated all give null,
// which callers treat as an unknown handle.
kwStatistic* kwStatisticContext::find(int handle) const {
  if (_pool == nullptr || handle < 1 || !_pool->isElementAllocated(handle - 1)) return nullptr;
  return _pool->get(handle - 1);
}

// Contexts are told apart by name alone: threads with the same name share one, and a thread named
// "Main" shares the default one.
kwStatisticThreadContext* kwStatisticContext::threadContextFor(const char* threadName, bool create) {
  if (threadName == nullptr) {
    const kwThread* thread = kwThread::getCurrent();
    threadName = thread != nullptr && !thread->_name.isEmpty() ? thread->_name.c_str() : kDefaultThreadName;
  }
  if (_defaultThreadContext == nullptr || _threadContexts == nullptr) return nullptr;
  if (std::strcmp(threadName, _defaultThreadContext->_threadName.c_str()) == 0) return _defaultThreadContext;
  for (int i = 0; i < _threadContexts->getCount(); ++i) {
    kwStatisticThreadContext* thread = (*_threadContexts)[i];
    if (thread != nullptr && std::strcmp(thread->_threadName.c_str(), threadName) == 0) return thread;
  }
  if (!create) return nullptr;
  kwMemoryPool* pool = getPartPool();
  kwStatisticThreadContext* thread = makePart<kwStatisticThreadContext>(pool);
  if (thread == nullptr) return nullptr;
  thread->_threadName.assign(threadName);
  // The context joins the list only once its map is usable, so a half-made one is never found by a
  // later search.
  const bool kept = completeThreadContext(thread, pool) == 0 && _threadContexts->append(thread) == 0;
  kwObjectRelease(thread);  // the list holds it (or nobody)
  return kept ? thread : nullptr;
}

// Returns the handle, or 0 with the first free key in freeKey. When there is no map, freeKey is
// left untouched, which getHandle relies on.
int kwStatisticContext::lookup(kwStatisticThreadContext* thread, const char* name, int* freeKey) const {
  kwIntIntPassThroughHashTable* table = thread->_hash;
  if (table == nullptr) return 0;
  // If two names both hash to 500, the first is stored under 500; the walk for the second finds
  // another name there and stops at the free key 501. Removing an entry would break this, since
  // the walk ends at the first gap.
  int key = firstKey(name);
  // Every key in use holds one statistic: after as many steps as there are
  // entries a free key has come.
  for (int step = 0; step <= table->_hashItemCount; ++step, key = nextKey(key)) {
    int handle = 0;
    if (!table->lookupWithHash(key, static_cast<uint32_t>(key), handle)) {
      if (freeKey != nullptr) *freeKey = key;
      return 0;
    }
    const kwStatistic* s = find(handle);
    if (s != nullptr && std::strcmp(s->_name.c_str(), name) == 0) return handle;
  }
  return 0;
}

// Search and insertion happen under one hold of the lock, so two threads asking for the same name
// cannot create it twice. isTime matters only on creation; an existing statistic keeps its kind.
int kwStatisticContext::getHandle(const char* name, bool isTime, const char* threadName) {
  if (name == nullptr || name[0] == '\0') return 0;
  Guard guard(&_lock);
  kwStatisticThreadContext* thread = threadContextFor(threadName, true);
  if (thread == nullptr || _pool == nullptr) return 0;
  // The empty key serves as a marker: if it is still here after the lookup, no free key was found
  // and nothing is created.
  int key = kwHashEmptyInt;
  const int found = lookup(thread, name, &key);
  if (found != 0 || key == kwHashEmptyInt) return found;
  kwStatistic* created = _pool->allocate();
  if (created == nullptr) return 0;
  resetStatistic(*created, name, thread->_threadName, isTime);
  const int handle = _pool->indexOf(created) + 1;
  // On failure the element goes back to the pool, else endFrame and getCount would go on including
  // a statistic that no name leads to.
  if (!thread->_hash->insert(key, handle, static_cast<uint32_t>(key))) {
    _pool->deallocate(created);
    return 0;
  }
  return handle;
}

int kwStatisticContext::findHandle(const char* name, const char* threadName) {
  if (name == nullptr || name[0] == '\0') return 0;
  Guard guard(&_lock);
  kwStatisticThreadContext* thread = threadContextFor(threadName, false);
  return thread != nullptr ? lookup(thread, name, nullptr) : 0;
}

kwStatisticThreadContext* kwStatisticContext::findThreadContext(const char* threadName) {
  Guard guard(&_lock);
  return threadContextFor(threadName, false);
}

int kwStatisticContext::getThreadContextCount() {
  Guard guard(&_lock);
  return (_defaultThreadContext != nullptr ? 1 : 0) + (_threadContexts != nullptr ? _threadContexts->getCount() : 0);
}

int kwStatisticContext::getCount() {
  Guard guard(&_lock);
  return _pool != nullptr ? static_cast<int>(_pool->getAllocatedCount()) : 0;
}

// Copying under the lock keeps endFrame from changing the values halfway. An unknown handle leaves
// out as it was.
int kwStatisticContext::read(int handle, kwStatistic& out) {
  Guard guard(&_lock);
  const kwStatistic* s = find(handle);
  if (s == nullptr) return 1;
  out.assignValues(*s);
  return 0;
}

// Unknown handles are ignored, so a 0 from a failed getHandle can be passed on without a check.
void kwStatisticContext::add(int handle, int value) {
  Guard guard(&_lock);
  if (kwStatistic* s = find(handle)) s->_current += value;
}

void kwStatisticContext::set(int handle, int value) {
  Guard guard(&_lock);
  if (kwStatistic* s = find(handle)) s->_current = value;
}

// There is one start time per statistic: starting the same handle again before its stop replaces
// the earlier reading.
void kwStatisticContext::start(int handle) {
  const int32_t now = kwReadWorkClock();
  Guard guard(&_lock);
  if (kwStatistic* s = find(handle)) s->_startTime = now;
}

void kwStatisticContext::stop(int handle) {
  // Read first, so that time spent waiting for the lock here is not added to the measurement.
  const int32_t now = kwReadWorkClock();
  Guard guard(&_lock);
  // Unsigned difference: correct across the clock's wrap.
  if (kwStatistic* s = find(handle)) {
    // A start at 2147483640 and a stop at -2147483646 give 10 units.
    s->_current += static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(s->_startTime));
  }
}

// A statistic untouched during the frame still counts, with the value 0. After frames of 10 and 4,
// _last is 4, _min 4, _max 10, _total 14 and _mean 7. _startTime is left alone, so a timer running
// across the frame's end adds its whole time to the frame in which it stops.
void kwStatisticContext::endFrame() {
  Guard guard(&_lock);
  if (_pool == nullptr) return;
  for (unsigned i = 0; i < _pool->_capacity; ++i) {
    // The loop covers the pool's whole capacity; find filters out the slots not in use.
    kwStatistic* statistic = find(static_cast<int>(i) + 1);
    if (statistic == nullptr) continue;
    kwStatistic& s = *statistic;
    s._last = s._current;
    if (s._current < s._min) s._min = s._current;
    if (s._current > s._max) s._max = s._current;
    s._total += s._current;
    ++s._frames;
    // _frames has already been raised, so the first frame divides by 1. The mean drops its
    // fraction.
    s._mean = static_cast<int32_t>(s._total / s._frames);
    s._current = 0;
  }
}

}  // namespace Core
