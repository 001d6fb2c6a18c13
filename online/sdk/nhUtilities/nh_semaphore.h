#pragma once

#include <semaphore.h>

#include <cstdint>

// A counting semaphore. The maximum is accepted for the callers' sake but
// not enforced.
class nhSemaphore {
 public:
  nhSemaphore(uint32_t initialCount, uint32_t maximum);
  nhSemaphore(const nhSemaphore&) = delete;
  nhSemaphore& operator=(const nhSemaphore&) = delete;
  ~nhSemaphore();

  // Signals once.
  void release();
  // Blocks until one count can be taken; true then.
  bool wait();

 private:
  sem_t _semaphore;
};
