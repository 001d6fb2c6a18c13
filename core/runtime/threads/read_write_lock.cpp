/*
 * Lets several readers or one writer hold the lock by counting permits in _sema. activate must
 * succeed before locking, because the semaphores refuse waits while inactive. The lock, unlock and
 * activate methods return 0 for success.
 */
#include "core/runtime/threads/read_write_lock.h"

namespace Core {

kwReadWriteLock::kwReadWriteLock() {
  _sema = kwSemaphore::instantiate(nullptr);
  _writeLock = kwSemaphore::instantiate(nullptr);
}

kwReadWriteLock::~kwReadWriteLock() {
  kwObjectRelease(_sema);
  kwObjectRelease(_writeLock);
}

kwReadWriteLock* kwReadWriteLock::create(kwMemoryPool* pool, int maxReaders) {
  kwReadWriteLock* l = kwNewThreadServiceObject<kwReadWriteLock>(pool);
  if (l != nullptr) l->_maxReaders = maxReaders;
  return l;
}

void kwReadWriteLock::userRelease() { deactivate(); }

int kwReadWriteLock::activate() {
  // Zero permits would let lockWrite's loop run no times and report success without excluding
  // anyone.
  if (_maxReaders < 1) return 1;
  kwMemoryPool* pool = isNotPooled() ? nullptr : getMemoryPool();
  if (_sema == nullptr) _sema = kwSemaphore::instantiate(pool);
  if (_writeLock == nullptr) _writeLock = kwSemaphore::instantiate(pool);
  if (_sema == nullptr || _writeLock == nullptr) return 1;
  if (_sema->setInitCount(static_cast<unsigned>(_maxReaders)) != 0) return 1;
  _sema->setMaxCount(static_cast<unsigned>(_maxReaders));
  if (_sema->activate() != 0) return 1;
  return _writeLock->activate();
}

int kwReadWriteLock::deactivate() {
  int result = 0;
  if (_sema != nullptr && _sema->isActive()) result |= _sema->deactivate();
  if (_writeLock != nullptr && _writeLock->isActive()) result |= _writeLock->deactivate();
  return result;
}

int kwReadWriteLock::lockRead(bool blocking) { return _sema != nullptr ? _sema->wait(blocking) : 1; }

int kwReadWriteLock::unlockRead() { return _sema != nullptr ? _sema->release() : 1; }

int kwReadWriteLock::lockWrite() {
  if (_sema == nullptr || _writeLock == nullptr || _writeLock->wait(true) != 0) return 1;
  int result = 0;
  // With _maxReaders 4 and two readers inside, the writer takes two permits, then blocks until
  // both readers leave. Without _writeLock, two writers could hold two permits each and wait on
  // each other forever.
  for (int i = 0; i < _maxReaders; ++i) result |= _sema->wait(true);
  // A later writer now gets _writeLock but blocks on its first permit.
  _writeLock->release();
  return result;
}

int kwReadWriteLock::unlockWrite() {
  return _sema != nullptr ? _sema->releaseMultipleResources(_maxReaders) : 1;
}

}  // namespace Core
