#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/thread_object.h"

// Many readers or one writer, from two semaphores: readers share the reader
// semaphore (_maxReaders permits); a writer first takes the writer semaphore
// (so writers queue one at a time), then every reader permit, one by one, and
// gives the writer semaphore back. Holding all permits shuts out readers
// until unlockWrite returns them.

namespace Core {

#define KW_FIELDS_kwReadWriteLock(F)                             \
  F(_sema, kwObjectRefMetaField, kwRefersTo<kwSemaphore>())      \
  F(_writeLock, kwObjectRefMetaField, kwRefersTo<kwSemaphore>()) \
  F(_maxReaders, kwIntMetaField)

class kwReadWriteLock : public kwThreadServiceObject {
  KW_CLASS_VIA(kwReadWriteLock, kwObject, kwThreadServiceObject, KW_FIELDS_kwReadWriteLock)
  // Makes the two (inactive) semaphores; they come from the system heap
  // until the reflected form constructs them in the lock's pool.
  kwReadWriteLock();
  ~kwReadWriteLock() override;

  // A new inactive lock with the given reader count, made in the pool (null:
  // the system heap).
  static kwReadWriteLock* create(kwMemoryPool* pool, int maxReaders);

  // Reader semaphore: initial and maximum count _maxReaders; activates it,
  // then the writer semaphore. Returns the first failure. A lock made
  // through its meta object gets its two semaphores here, in its own pool.
  int activate();
  int deactivate();
  int lockRead(bool blocking = true);
  int unlockRead();
  int lockWrite();
  int unlockWrite();

  // Registered fields, in this order.
  kwSemaphore* _sema = nullptr;       // reader permits
  kwSemaphore* _writeLock = nullptr;  // serialises writers
  int _maxReaders = 1;

 protected:
  void userRelease() override;
};

}  // namespace Core
