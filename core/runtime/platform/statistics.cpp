#include "core/runtime/platform/statistics.h"

#include <atomic>
#include <cstring>

#include "core/runtime/memory/pool_object.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/threads/thread.h"

namespace Core {

namespace {

int32_t monotonicUnits() {
  kwTickSource* source = kwGetMonotonicTickSource();
  const unsigned __int128 ticks = source->readTicks();
  return static_cast<int32_t>(static_cast<uint32_t>(ticks * 262144u / source->getTicksPerSecond()));
}

std::atomic<kwStatisticClock> gClock{&monotonicUnits};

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

kwStatisticContext::kwStatisticContext(kwMemoryPool* pool) : kwTSingleton(pool), _statistics(pool), _recordPool(pool) {}

kwStatisticContext::~kwStatisticContext() { releaseStatistics(); }

void kwStatisticContext::userRelease() {
  releaseStatistics();
  kwTSingleton::userRelease();
}

void kwStatisticContext::releaseStatistics() {
  for (int i = 0; i < _statistics.getCount(); ++i) kwObjectRelease(_statistics[i]);
  _statistics.setCount(0);
}

void kwStatisticContext::setClock(kwStatisticClock clock) {
  gClock.store(clock != nullptr ? clock : &monotonicUnits, std::memory_order_release);
}

kwStatistic* kwStatisticContext::find(int handle) {
  return handle >= 1 && handle <= _statistics.getCount() ? _statistics[handle - 1] : nullptr;
}

int kwStatisticContext::getHandle(const char* name, bool isTime, const char* threadName) {
  if (name == nullptr || name[0] == '\0') return 0;
  if (threadName == nullptr) {
    const kwThread* thread = kwThread::getCurrent();
    threadName = thread != nullptr && !thread->_name.isEmpty() ? thread->_name.c_str() : "Main";
  }
  Guard guard(&_lock);
  for (int i = 0; i < _statistics.getCount(); ++i) {
    const kwStatistic& s = *_statistics[i];
    if (std::strcmp(s._name.c_str(), name) == 0 && std::strcmp(s._threadName.c_str(), threadName) == 0) return i + 1;
  }
  kwMemoryPool* pool = _recordPool;
  if (pool == nullptr && !isNotPooled()) pool = getMemoryPool();
  kwStatistic* created = kwCreateInPool<kwStatistic>(pool);
  if (created == nullptr) return 0;
  created->_name.assign(name);
  created->_threadName.assign(threadName);
  created->_isTime = isTime ? 1 : 0;
  if (_statistics.append(created) != 0) {
    kwObjectRelease(created);
    return 0;
  }
  return _statistics.getCount();
}

int kwStatisticContext::read(int handle, kwStatistic& out) {
  Guard guard(&_lock);
  const kwStatistic* s = find(handle);
  if (s == nullptr) return 1;
  out.assignValues(*s);
  return 0;
}

void kwStatisticContext::add(int handle, int value) {
  Guard guard(&_lock);
  if (kwStatistic* s = find(handle)) s->_current += value;
}

void kwStatisticContext::set(int handle, int value) {
  Guard guard(&_lock);
  if (kwStatistic* s = find(handle)) s->_current = value;
}

void kwStatisticContext::start(int handle) {
  const int32_t now = gClock.load(std::memory_order_acquire)();
  Guard guard(&_lock);
  if (kwStatistic* s = find(handle)) s->_startTime = now;
}

void kwStatisticContext::stop(int handle) {
  const int32_t now = gClock.load(std::memory_order_acquire)();
  Guard guard(&_lock);
  // Unsigned difference: correct across the clock's wrap.
  if (kwStatistic* s = find(handle)) {
    s->_current += static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(s->_startTime));
  }
}

void kwStatisticContext::endFrame() {
  Guard guard(&_lock);
  for (kwStatistic* statistic : _statistics) {
    kwStatistic& s = *statistic;
    s._last = s._current;
    if (s._current < s._min) s._min = s._current;
    if (s._current > s._max) s._max = s._current;
    s._total += s._current;
    ++s._frames;
    s._mean = static_cast<int32_t>(s._total / s._frames);
    s._current = 0;
  }
}

}  // namespace Core
