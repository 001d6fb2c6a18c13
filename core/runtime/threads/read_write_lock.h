#pragma once

#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/thread_object.h"

// Many readers or one writer, from two semaphores: readers share the reader
// semaphore (_maxReaders permits); a writer first takes the writer semaphore
// (so writers queue one at a time), then every reader permit, one by one, and
// gives the writer semaphore back. Holding all permits shuts out readers
// until unlockWrite returns them.

namespace Core {

class kwReadWriteLock : public kwThreadServiceObject {
 public:
  // Makes the two (inactive) semaphores; they come from the system heap
  // until the reflected form constructs them in the lock's pool.
  kwReadWriteLock();
  ~kwReadWriteLock() override;

  // A new inactive lock with the given reader count, made in the pool (null:
  // the system heap).
  static kwReadWriteLock* create(kwMemoryPool* pool, int maxReaders);

  // Reader semaphore: initial and maximum count _maxReaders; activates it,
  // then the writer semaphore. Returns the first failure.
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
