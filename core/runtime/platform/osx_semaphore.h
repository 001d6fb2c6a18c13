#pragma once

#include <semaphore.h>

#include <atomic>

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/threads/semaphore.h"

// The platform semaphore. _semaCount is the count itself, taken and given
// back with atomic operations in user space; the POSIX unnamed semaphore
// (_sema, starting at 0) only puts waiters to sleep and wakes them: a wait
// that finds no permit spins briefly, then counts itself in (_semaCount
// goes below 0 by the number of sleepers) and sleeps on _sema; a release
// that finds sleepers posts _sema once. An uncontended wait and release
// thus cost one atomic operation each and no system call. getCount() shows
// the free permits (0 while threads wait). Saved as kwSemaphore.

namespace Core {

#define KW_FIELDS_kwOsxSemaphore(F)          \
  F(_semaCount, kwIntMetaField)               \
  F(_initCount, kwUnsignedIntMetaField, kwDefault(1u)) \
  F(_maxCount, kwUnsignedIntMetaField, kwDefault(1u)) \
  F(_sema, kwStructMetaField, kwStructOf<sem_t>())

class kwOsxSemaphore : public kwSemaphore {
  KW_CLASS(kwOsxSemaphore, kwSemaphore, KW_FIELDS_kwOsxSemaphore)
  kwOsxSemaphore() = default;
  ~kwOsxSemaphore() override;

  int activate() override;
  int deactivate() override;
  int setInitCount(unsigned count) override;
  unsigned getInitCount() const override { return _initCount; }
  int setMaxCount(unsigned count) override;
  unsigned getMaxCount() const override { return _maxCount; }
  int getCount() const override;
  int release() override;
  int releaseMultipleResources(int count) override;
  int wait(bool blocking = true) override;

  // Registered fields, in this order.
  std::atomic<int> _semaCount{0};
  unsigned _initCount = 1;
  unsigned _maxCount = 1;

 protected:
  void userRelease() override;

 private:
  sem_t _sema{};  // valid while _isActive; counts wake-ups for sleepers
};

}  // namespace Core
