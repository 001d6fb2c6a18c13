#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/element_pool.h"
#include "core/object/containers/singleton.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/text/string_ref.h"
#include "core/runtime/threads/spin_lock.h"
#include "core/object/registration/class_registration_macros.h"

// Named counters and timers per thread, for the developer tools.
//
// The context owns every statistic in its `_pool` (a kwStatisticPool) and
// keeps one kwStatisticThreadContext per thread: `_defaultThreadContext`
// (thread name "Main") for code outside named engine threads, and one per
// named engine thread in `_threadContexts`. A thread context's `_hash` maps
// the FNV-1a hash of a statistic's name to the statistic's handle; a second
// name with the same hash takes the next free key (hash + 1, ...), so a
// lookup walks the keys from the hash until it finds the name or a free key.
//
// A handle is the statistic's pool-wide index in `_pool` plus 1, so that 0
// (the default of a statistic-handle field) names none; handles stay valid
// while the context lives, since the pool never moves or frees an element
// before it ends. Values accumulate in _current during a frame; endFrame
// moves them to _last and folds them into _min, _max, _total, _frames and
// _mean, then clears _current.
//
// Times are ints in units of 2^-18 s (the timer unit), read from the work
// clock (system_time.h: real time, never the engine's virtual ticks), which
// tests replace.
//
// Locking: every operation of the context takes `_lock` (a spin lock) for
// the whole of its work, creation of statistics and thread contexts
// included; the clock is read before the lock is taken.
//
// Parts: made with the context while the object system runs (constructed
// fields), otherwise (a context built before it starts) with their plain
// constructors in the context's pool by userInstantiate; userRelease drops
// them in both cases.

namespace Core {

// 2^-18 s.
constexpr float kwStatisticTimeUnit = 1.0f / 262144.0f;

#define KW_FIELDS_kwStatistic(F)                         \
  F(_name, kwStringMetaField)                            \
  F(_threadName, kwStringMetaField)                      \
  F(_current, kwIntMetaField)                            \
  F(_last, kwIntMetaField)                               \
  F(_min, kwIntMetaField, kwDefault(2147483647))         \
  F(_max, kwIntMetaField)                                \
  F(_mean, kwIntMetaField)                               \
  F(_frames, kwIntMetaField)                             \
  F(_total, kwLongMetaField)                             \
  F(_startTime, kwIntMetaField)                          \
  F(_isTime, kwIntMetaField)

class kwStatistic : public kwObject {
  KW_CLASS(kwStatistic, kwObject, KW_FIELDS_kwStatistic)
  kwStatistic() = default;
  // Copies the values (names included), not the object's header.
  void assignValues(const kwStatistic& other);

  kwStringRef _name;
  kwStringRef _threadName;
  int32_t _current = 0;
  int32_t _last = 0;
  int32_t _min = 2147483647;
  int32_t _max = 0;
  int32_t _mean = 0;
  int32_t _frames = 0;
  int64_t _total = 0;
  int32_t _startTime = 0;
  int32_t _isTime = 0;  // non-zero: values are times in 2^-18 s

  // _current or _mean in seconds for a time statistic, else 0.
  float getCurrentSeconds() const { return _isTime != 0 ? static_cast<float>(_current) * kwStatisticTimeUnit : 0.0f; }
  float getMeanSeconds() const { return _isTime != 0 ? static_cast<float>(_mean) * kwStatisticTimeUnit : 0.0f; }
};

// A pool of statistics (element pool of statistic objects). Built before
// the object system runs (no class to build elements from), it places plain
// kwStatistic objects in its slots instead; the choice is made once, when
// the element layout is set, and holds for the pool's life.
class kwStatisticPool : public kwTPool<kwStatistic> {
  KW_CLASS_VIA(kwStatisticPool, kwPool, kwTPool<kwStatistic>, KW_NO_FIELDS)
  explicit kwStatisticPool(kwMemoryPool* pool = nullptr);

  void userInstantiate(bool fromFile) override;
  void constructElement(unsigned char* element, kwMemoryPool* pool) const override;

 private:
  void choosePlainElements();
  bool _plainElements = false;  // process state, not a field
};

class kwIntIntPassThroughHashTable;

// The statistics of one thread: its name and the map from statistic name
// hash to statistic handle (see above).
#define KW_FIELDS_kwStatisticThreadContext(F) \
  F(_threadName, kwStringMetaField)            \
  F(_hash, kwObjectRefMetaField, kwRefersTo<kwIntIntPassThroughHashTable>(), kwConstruct(), kwReconstruct())

class kwStatisticThreadContext : public kwObject {
  KW_CLASS(kwStatisticThreadContext, kwObject, KW_FIELDS_kwStatisticThreadContext)
  explicit kwStatisticThreadContext(kwMemoryPool* pool = nullptr) : kwObject(pool) {}

  // The number of statistics of this thread.
  int getCount() const;

  kwStringRef _threadName;
  kwIntIntPassThroughHashTable* _hash = nullptr;  // counted; constructed with the thread context

 protected:
  void userRelease() override;
};

KW_TYPED_OBJECT_LIST(kwStatisticThreadContextList, kwStatisticThreadContext)

// The current time in 2^-18 s units (wraps like the timers).
using kwStatisticClock = kwWorkClock;

#define KW_FIELDS_kwStatisticContext(F)                                                                     \
  F(_pool, kwObjectRefMetaField, kwRefersTo<kwStatisticPool>(), kwConstruct())                               \
  F(_threadContexts, kwObjectRefMetaField, kwRefersTo<kwStatisticThreadContextList>(), kwConstruct())         \
  F(_lock, kwSpinLockMetaField)                                                                               \
  F(_defaultThreadContext, kwObjectRefMetaField, kwRefersTo<kwStatisticThreadContext>(), kwConstruct())       \
  F(_profileBuffer, kwRawRefMetaField)

class kwStatisticContext : public kwTSingleton<kwStatisticContext> {
  KW_CLASS_VIA(kwStatisticContext, kwSingleton, kwTSingleton<kwStatisticContext>, KW_FIELDS_kwStatisticContext)
 public:
  explicit kwStatisticContext(kwMemoryPool* pool = nullptr);
  ~kwStatisticContext() override;

  // The name of the default thread context: statistics of threads that are
  // not named engine threads.
  static constexpr const char* kDefaultThreadName = "Main";

  // The handle of the statistic (name, thread name; null thread name: the
  // calling engine thread's name, "Main" outside named engine threads),
  // created on first use. 0 when it cannot be created.
  int getHandle(const char* name, bool isTime, const char* threadName = nullptr);
  // The same without creating anything: 0 when the thread has no statistic
  // of that name.
  int findHandle(const char* name, const char* threadName = nullptr);
  // Copies the statistic out (under the lock); 1 for an unknown handle.
  int read(int handle, kwStatistic& out);

  void add(int handle, int value);
  void set(int handle, int value);
  // Timers: start records the clock, stop adds the time since to _current.
  void start(int handle);
  void stop(int handle);
  // Ends a frame for every statistic of every thread.
  void endFrame();

  // Statistics of all threads.
  int getCount();
  // Thread contexts, the default one included.
  int getThreadContextCount();
  // The thread's context (null thread name: the calling thread's), or null
  // when it has none yet. Its `_hash` is read under the context's lock only.
  kwStatisticThreadContext* findThreadContext(const char* threadName = nullptr);
  // Replaces the work clock (kwSetWorkClock); null: the monotonic clock.
  static void setClock(kwStatisticClock clock);

  void userInstantiate(bool fromFile) override;

 protected:
  void userRelease() override;

 private:
  kwMemoryPool* getPartPool() const;
  int makeParts();
  void releaseParts();
  kwStatistic* find(int handle) const;
  kwStatisticThreadContext* threadContextFor(const char* threadName, bool create);
  int lookup(kwStatisticThreadContext* thread, const char* name, int* freeKey) const;

  kwMemoryPool* _recordPool = nullptr;  // where parts are made (null: the context's own pool)

 public:
  // Registered fields, in order.
  kwStatisticPool* _pool = nullptr;                         // counted; every statistic
  kwStatisticThreadContextList* _threadContexts = nullptr;  // counted; named engine threads
  kwSpinLock _lock{};
  kwStatisticThreadContext* _defaultThreadContext = nullptr;  // counted; "Main"
  // Held for the developer tools' profile capture; the context neither
  // reads nor frees it.
  void* _profileBuffer = nullptr;
};

// Times the enclosing scope into a timer statistic, given by handle or by
// name (the calling thread's, created on first use); nothing is timed while
// no statistics context exists.
class kwScopedStatisticTimer {
 public:
  explicit kwScopedStatisticTimer(int handle) : _handle(handle) {
    if (kwStatisticContext* c = kwStatisticContext::findInstance()) c->start(_handle);
  }
  explicit kwScopedStatisticTimer(const char* name) {
    if (kwStatisticContext* c = kwStatisticContext::findInstance()) {
      _handle = c->getHandle(name, true);
      c->start(_handle);
    }
  }
  ~kwScopedStatisticTimer() {
    if (kwStatisticContext* c = kwStatisticContext::findInstance()) c->stop(_handle);
  }
  kwScopedStatisticTimer(const kwScopedStatisticTimer&) = delete;
  kwScopedStatisticTimer& operator=(const kwScopedStatisticTimer&) = delete;

 private:
  int _handle = 0;
};

}  // namespace Core
