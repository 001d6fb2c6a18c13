#include "core/runtime/threads/thread.h"

#include <cstring>

#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/os/os_thread.h"
#include "core/runtime/threads/spin_lock.h"

namespace Core {

kwThread* kwThread::_masterThread = nullptr;
std::atomic<int> kwThread::_threadCount{0};

namespace {

// The per-thread slot that names each engine thread's object. A thread
// reads its value only while the key exists and was made in the generation
// its value was stored in, so that deleting the key drops every thread's
// value at once (as deleting a pthread key does) and a new key starts empty.
std::atomic<uint32_t> gKeyGeneration{0};  // 0: no key
std::atomic<uint32_t> gNextGeneration{1};

struct CurrentThreadSlot {
  kwThread* thread = nullptr;
  uint32_t generation = 0;
};
thread_local CurrentThreadSlot tCurrent;

}  // namespace

void kwThread::createThreadKey() {
  uint32_t none = 0;
  gKeyGeneration.compare_exchange_strong(none, gNextGeneration.fetch_add(1));
}

void kwThread::deleteThreadKey() { gKeyGeneration.store(0); }

kwThread* kwThread::getCurrentThread() {
  const uint32_t generation = gKeyGeneration.load(std::memory_order_relaxed);
  return generation != 0 && tCurrent.generation == generation ? tCurrent.thread : nullptr;
}

void kwThread::setCurrent(kwThread* thread) {
  createThreadKey();
  tCurrent.thread = thread;
  tCurrent.generation = gKeyGeneration.load(std::memory_order_relaxed);
}

kwThread::kwThread() {
  bindThreadLocalSlots();
  _doneSignal = kwSignal::instantiate(nullptr);
  _threadCount.fetch_add(1);
}

kwThread::~kwThread() {
  if (!_isMaster && isActive()) waitForExit();
  reap();
  releaseThreadLocalObjects();
  kwObjectRelease(_doneSignal);
  _doneSignal = nullptr;
  if (tCurrent.thread == this) tCurrent.thread = nullptr;
  if (_masterThread == this) _masterThread = nullptr;
  _threadCount.fetch_sub(1);
}

kwThread* kwThread::create(kwMemoryPool* pool) { return kwNewThreadServiceObject<kwThread>(pool); }

void kwThread::userRelease() { waitForExit(); }

void kwThread::userInstantiate(bool fromFile) {
  kwNamedThreadServiceObject::userInstantiate(fromFile);
  bindThreadLocalSlots();
  _threadCount.fetch_add(1);
}

int kwThread::setFunction(Function function) {
  if (isActive()) return 1;
  _function = function;
  return 0;
}

int kwThread::setUserData(void* argument) {
  if (isActive()) return 1;
  _arg = argument;
  return 0;
}

int kwThread::setStackSize(unsigned bytes) {
  if (isActive()) return 1;
  _stackSize = bytes;
  return 0;
}

int kwThread::setPriority(int priority) {
  _priority = priority < 0 ? 0 : (priority > kwOsMaximumPriority ? kwOsMaximumPriority : priority);
  if (!isActive()) return 0;
  // Applied to this object's thread (not the caller's); the handle lock keeps
  // the handle from being reaped meanwhile.
  std::lock_guard<std::mutex> guard(_handleLock);
  if (!_joinable && !_isMaster) return 0;
  return kwOsApplyPriority(_threadHandle, _priority);
}

void kwThread::bindThreadLocalSlots() {
  kwVector<kwObject*>& slots = _threadLocalObjects.getVector();
  if (slots.getCount() >= kThreadLocalSlots && slots.getMemory().hasData()) return;
  // Whatever a shorter vector held is dropped; the fixed block starts empty.
  for (int i = 0; i < slots.getCount(); ++i) kwObjectRelease(slots[i]);
  slots.setCount(0);
  slots.setCapacity(0);
  for (kwObject*& slot : _slotStorage) slot = nullptr;
  slots.getMemory().setNotOwned(_slotStorage, sizeof _slotStorage);
  slots.setCount(kThreadLocalSlots);
}

void kwThread::releaseThreadLocalObjects() {
  for (int slot = 0; slot < _threadLocalObjects.getCount(); ++slot) {
    kwObject* object = _threadLocalObjects[slot];
    _threadLocalObjects.getVector()[slot] = nullptr;
    kwObjectRelease(object);
  }
}

void kwThread::setThreadLocalObject(int slot, kwObject* object) {
  if (slot < 0 || slot >= kThreadLocalSlots) return;
  if (slot >= _threadLocalObjects.getCount()) bindThreadLocalSlots();
  if (slot >= _threadLocalObjects.getCount()) return;
  _threadLocalObjects.replace(slot, object);
}

void kwThread::reap() {
  std::lock_guard<std::mutex> guard(_handleLock);
  if (!_joinable) return;
  pthread_join(_threadHandle, nullptr);
  _joinable = false;
}

int kwThread::start() {
  if (isActive() || _isMaster || _doneSignal == nullptr) return 1;
  reap();
  if (_doneSignal->isActive()) {
    if (_doneSignal->isRaised()) _doneSignal->lower();
  } else if (_doneSignal->activate(false, false) != 0) {
    return 1;
  }
  releaseThreadLocalObjects();
  createThreadKey();

  // Marked active before the thread exists: the thread clears the mark when
  // it ends, which may happen before pthread_create returns here.
  _active.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> guard(_handleLock);
  if (kwOsCreateThread(&_threadHandle, _stackSize, _priority, &kwThread::threadEntry, this) != 0) {
    _active.store(false, std::memory_order_release);
    return 1;
  }
  _joinable = true;
  return 0;
}

void* kwThread::threadEntry(void* self) {
  auto* thread = static_cast<kwThread*>(self);
  setCurrent(thread);
  kwOsSetCurrentThreadName(thread->_name.c_str());
  thread->_result = thread->_function != nullptr ? thread->_function(thread->_arg) : nullptr;
  thread->releaseThreadLocalObjects();
  tCurrent.thread = nullptr;
  thread->_active.store(false, std::memory_order_release);
  // The last touch of the object: a joiner may free it once this returns.
  thread->_doneSignal->raise();
  return nullptr;
}

int kwThread::join() {
  if (_doneSignal == nullptr || _doneSignal->wait() != 0) return 1;
  reap();
  return 0;
}

int kwThread::waitForExit() {
  if (_isMaster) {
    if (getCurrentThread() == this) tCurrent.thread = nullptr;
    return 0;
  }
  if (_doneSignal == nullptr || !_doneSignal->isActive()) return 1;
  _doneSignal->wait();
  reap();
  return 0;
}

void kwThread::attachToCurrentThread() {
  _threadHandle = pthread_self();
  setCurrent(this);
}

kwThread* kwThread::createMasterThread() {
  releaseMasterThread();
  kwThread* master = create(kwGetMemoryPool(kwPoolIdStatic));
  if (master == nullptr) return nullptr;
  master->_isMaster = true;
  master->attachToCurrentThread();
  master->_active.store(true);
  _masterThread = master;
  kwSpinLock::setSpinCount(kwSpinLock::spinCountForProcessors(kwGetProcessorCount()));
  return master;
}

void kwThread::releaseMasterThread() {
  kwThread* master = _masterThread;
  _masterThread = nullptr;
  if (master != nullptr) {
    master->_active.store(false);
    master->release();
  }
}

void kwSleep(float seconds) { kwOsSleep(seconds); }

int kwGetProcessorCount() { return kwOsGetProcessorCount(); }

uint32_t kwGetCurrentThreadHash() {
  const pthread_t self = pthread_self();
  unsigned char bytes[sizeof self];
  std::memcpy(bytes, &self, sizeof self);
  uint32_t hash = 0x811c9dc5u;
  for (unsigned char b : bytes) {
    hash ^= b;
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace Core
