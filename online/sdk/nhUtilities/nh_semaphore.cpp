/*
 * Wraps a POSIX semaphore private to the process; wait resumes after a signal interrupts it and
 * returns false on other errors.
 */
#include "online/sdk/nhUtilities/nh_semaphore.h"

#include <cerrno>

nhSemaphore::nhSemaphore(uint32_t initialCount, uint32_t) { sem_init(&_semaphore, 0, initialCount); }

nhSemaphore::~nhSemaphore() { sem_destroy(&_semaphore); }

void nhSemaphore::release() { sem_post(&_semaphore); }

bool nhSemaphore::wait() {
  while (sem_wait(&_semaphore) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}
