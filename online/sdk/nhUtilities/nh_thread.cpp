/*
 * Runs a runnable on a pthread whose bookkeeping sits in a counted control block. start creates
 * the block with two shares; the trampoline drops one as the thread ends, and forget drops the
 * owner's. The members of nhThread are plain, so calls on one object must not overlap.
 */
#include "online/sdk/nhUtilities/nh_thread.h"

#include <cstring>

#include "online/sdk/nhMemory/nh_memory.h"

namespace {
std::atomic<uint32_t> g_liveThreads{0};
}

nhThread::nhThread(nhRunnable* runnable, int32_t priority, uint32_t stackSize)
    : _runnable(runnable), _stackSize(stackSize), _priority(priority) {}

nhThread::~nhThread() {
  if (_joinable) detach();
  forget();
  _runnable = nullptr;
}

void nhThread::dropShare(Control* control) {
  // fetch_sub returns the count before the drop, so 1 marks the last holder, which frees the copy
  // and the block.
  if (control->shares.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    nhMemory::deallocate(control->argument);
    nhMemory::deallocate(control);
  }
}

void nhThread::forget() {
  if (_control) dropShare(_control);
  _control = nullptr;
}

void* nhThread::trampoline(void* raw) {
  auto* control = static_cast<Control*>(raw);
  // The bookkeeping runs also when a cancel unwinds the thread.
  struct Finish {
    Control* control;
    ~Finish() {
      // The flag goes first because dropShare may free the block. The live count goes last, so a
      // count of 0 means that the threads have finished with their blocks.
      control->running.store(false, std::memory_order_release);
      dropShare(control);
      g_liveThreads.fetch_sub(1, std::memory_order_acq_rel);
    }
  } finish{control};
  control->runnable->run(control->argument);
  return nullptr;
}

bool nhThread::start(const void* argument, uint32_t length) {
  if (!_runnable || isRunning()) return false;
  // A thread that ended by itself still has to be joined before its handle is overwritten.
  if (_joinable) join();
  forget();
  auto* control = static_cast<Control*>(nhMemory::allocate(sizeof(Control)));
  if (!control) return false;
  // Both shares exist from the outset, since the thread may finish before pthread_create returns.
  new (control) Control{{2}, {true}, _runnable, nullptr};
  if (length != 0) {
    control->argument = nhMemory::allocate(length);
    if (!control->argument) {
      nhMemory::deallocate(control);
      return false;
    }
    std::memcpy(control->argument, argument, length);
  }
  // Cleared before the thread exists, so that a stop sent to the running thread is not wiped out.
  _runnable->clearStop();
  // Counted ahead of creation, or a quick thread could take the count below 0.
  g_liveThreads.fetch_add(1, std::memory_order_acq_rel);
  if (pthread_create(&_handle, nullptr, &trampoline, control) != 0) {
    g_liveThreads.fetch_sub(1, std::memory_order_acq_rel);
    // No thread took its share, so the block is freed directly.
    nhMemory::deallocate(control->argument);
    nhMemory::deallocate(control);
    return false;
  }
  _control = control;
  _joinable = true;
  return true;
}

void nhThread::join() {
  if (_joinable) {
    pthread_join(_handle, nullptr);
    _joinable = false;
  }
  forget();
}

void nhThread::kill() {
  if (_joinable && isRunning()) pthread_cancel(_handle);
  join();
}

void nhThread::detach() {
  if (_joinable) {
    pthread_detach(_handle);
    _joinable = false;
  }
  forget();
}

bool nhThread::isRunning() const { return _control && _control->running.load(std::memory_order_acquire); }

uint32_t nhThread::getLiveThreadCount() { return g_liveThreads.load(std::memory_order_acquire); }
