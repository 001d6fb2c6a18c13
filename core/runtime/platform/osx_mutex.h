#pragma once

#include <pthread.h>

#include "core/runtime/threads/mutex.h"

// The platform mutex: a recursive pthread mutex. Saved as kwMutex.

namespace Core {

class kwOsxMutex : public kwMutex {
 public:
  ~kwOsxMutex() override;

  int activate() override;
  int deactivate() override;
  int lock(bool blocking = true) override;
  int unlock() override;

 protected:
  void userRelease() override;

 private:
  pthread_mutex_t _mutex{};  // valid while _isActive
};

}  // namespace Core
