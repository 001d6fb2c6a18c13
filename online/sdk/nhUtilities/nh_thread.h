#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

// Work that a thread runs. run's loop polls the stop flag that stop() sets.
class nhRunnable {
 public:
  nhRunnable() = default;
  virtual ~nhRunnable() = default;
  virtual void run(void* argument) = 0;
  virtual void stop() { _stop.store(true); }
  void clearStop() { _stop.store(false); }
  bool isStopping() const { return _stop.load(); }

 private:
  std::atomic<bool> _stop{false};
};

// A thread that runs one runnable (not owned) with its own copy of the
// argument bytes. The priority and the stack size are kept, but the platform
// thread is created with default attributes.
//
// What the new thread touches after run returns (its running flag and the
// argument copy) lives in a small control block that the owner and the thread
// share, so that an owner may detach a thread that is still running and
// forget it: the thread then frees the block itself. The runnable must
// outlive run in every case.
class nhThread {
 public:
  nhThread(nhRunnable* runnable, int32_t priority, uint32_t stackSize);
  nhThread(const nhThread&) = delete;
  nhThread& operator=(const nhThread&) = delete;
  // Neither joins nor cancels: owners stop, join or detach first. A thread
  // still running is detached here rather than left unjoined.
  ~nhThread();

  // False without a runnable or while running. Copies the argument bytes
  // (none for length 0), clears the runnable's stop flag and starts the
  // platform thread, which calls run and clears the running flag when run
  // returns. True when the platform thread was created.
  bool start(const void* argument, uint32_t length);
  // Waits for the thread to end, then frees the argument copy.
  void join();
  // Cancels a running thread, waits for it to end and frees the argument
  // copy. Cancelling a thread inside a system library can leave that
  // library's locks held: prefer stopping and joining, or detach.
  void kill();
  // Lets a running thread go on without its owner; it cleans up after
  // itself when run returns.
  void detach();

  bool isRunning() const;
  bool isStarted() const { return _control != nullptr; }

  int32_t getPriority() const { return _priority; }
  uint32_t getStackSize() const { return _stackSize; }

  // Threads started through nhThread whose trampoline has not yet finished,
  // process-wide (lets tests and shut-down wait for detached threads).
  static uint32_t getLiveThreadCount();

 private:
  struct Control {
    std::atomic<int32_t> shares;  // the owner's and the thread's
    std::atomic<bool> running;
    nhRunnable* runnable;
    void* argument;  // the copy of the argument bytes, or null
  };
  static void* trampoline(void* control);
  static void dropShare(Control* control);
  void forget();

  nhRunnable* _runnable;
  Control* _control = nullptr;  // the start block handed to the new thread
  pthread_t _handle{};
  bool _joinable = false;
  uint32_t _stackSize;
  int32_t _priority;
};
