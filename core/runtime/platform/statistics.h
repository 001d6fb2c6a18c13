#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/element_pool.h"
#include "core/object/containers/singleton.h"
#include "core/object/containers/typed_data_list.h"
#include "core/runtime/text/string_ref.h"
#include "core/runtime/threads/spin_lock.h"
#include "core/object/registration/class_registration_macros.h"

// Named counters and timers per thread, for the developer tools.
//
// A statistic is found by (name, thread name) and named by a handle: its
// position in the context's list plus 1, so that 0 (the default of a
// statistic-handle field) names none. Values accumulate in _current during a
// frame; endFrame moves them to _last and folds them into _min, _max,
// _total, _frames and _mean, then clears _current.
//
// Times are ints in units of 2^-18 s (the timer unit), read from the
// context's clock, which tests replace.
//
// First form: statistics are objects in one list of the context under the
// spin lock (the per-thread contexts and their hash tables, and the
// statistic pool, are registered but not used by the context yet), and the
// statistic-handle field kind joins with the field kinds.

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

// A pool of statistics (element pool of statistic objects).
class kwStatisticPool : public kwTPool<kwStatistic> {
  KW_CLASS_VIA(kwStatisticPool, kwPool, kwTPool<kwStatistic>, KW_NO_FIELDS)
  explicit kwStatisticPool(kwMemoryPool* pool = nullptr) : kwTPool<kwStatistic>(pool) {}
};

class kwIntIntPassThroughHashTable;

// The statistics of one thread: its name and the map from statistic handle
// to statistic. First form: declared and registered for object files and
// tools; the context keeps every thread's statistics in its one list until
// it holds a kwStatisticThreadContextList of these.
#define KW_FIELDS_kwStatisticThreadContext(F) \
  F(_threadName, kwStringMetaField)            \
  F(_hash, kwObjectRefMetaField, kwRefersTo<kwIntIntPassThroughHashTable>(), kwConstruct(), kwReconstruct())

class kwStatisticThreadContext : public kwObject {
  KW_CLASS(kwStatisticThreadContext, kwObject, KW_FIELDS_kwStatisticThreadContext)
  kwStatisticThreadContext() = default;

  kwStringRef _threadName;
  kwIntIntPassThroughHashTable* _hash = nullptr;  // constructed with the context
};

KW_TYPED_OBJECT_LIST(kwStatisticThreadContextList, kwStatisticThreadContext)

// The current time in 2^-18 s units (wraps like the timers).
using kwStatisticClock = int32_t (*)();

// First form: of the context's fields only the lock is registered; the
// statistic pool, the per-thread context list, the default thread context
// and the profile buffer join when the context keeps its statistics per
// thread (today one list holds them all, see above).
#define KW_FIELDS_kwStatisticContext(F) F(_lock, kwSpinLockMetaField)

class kwStatisticContext : public kwTSingleton<kwStatisticContext> {
  KW_CLASS_VIA(kwStatisticContext, kwSingleton, kwTSingleton<kwStatisticContext>, KW_FIELDS_kwStatisticContext)
 public:
  explicit kwStatisticContext(kwMemoryPool* pool = nullptr);
  ~kwStatisticContext() override;

  // The handle of the statistic (name, thread name; null thread name: the
  // calling engine thread's name, "Main" outside engine threads), created
  // on first use. 0 when it cannot be created.
  int getHandle(const char* name, bool isTime, const char* threadName = nullptr);
  // Copies the statistic out (under the lock); 1 for an unknown handle.
  int read(int handle, kwStatistic& out);

  void add(int handle, int value);
  void set(int handle, int value);
  // Timers: start records the clock, stop adds the time since to _current.
  void start(int handle);
  void stop(int handle);
  // Ends a frame for every statistic.
  void endFrame();

  int getCount() const { return _statistics.getCount(); }
  static void setClock(kwStatisticClock clock);

 private:
  kwStatistic* find(int handle);
  void releaseStatistics();

 protected:
  void userRelease() override;

 private:
  kwTDataList<kwStatistic*> _statistics;  // counted
  kwMemoryPool* _recordPool = nullptr;    // where statistics are made (null: the context's own pool)

 public:
  // Registered field.
  kwSpinLock _lock{};
};

// Times the enclosing scope into a timer statistic.
class kwScopedStatisticTimer {
 public:
  explicit kwScopedStatisticTimer(int handle) : _handle(handle) {
    if (kwStatisticContext* c = kwStatisticContext::findInstance()) c->start(_handle);
  }
  ~kwScopedStatisticTimer() {
    if (kwStatisticContext* c = kwStatisticContext::findInstance()) c->stop(_handle);
  }
  kwScopedStatisticTimer(const kwScopedStatisticTimer&) = delete;
  kwScopedStatisticTimer& operator=(const kwScopedStatisticTimer&) = delete;

 private:
  int _handle;
};

}  // namespace Core
