#pragma once

#include <pthread.h>

#include "core/runtime/threads/signal.h"

// The platform signal: a flag under a mutex with a condition variable whose
// timed waits run on the monotonic clock. Saved as kwSignal.

namespace Core {

class kwOsxSignal : public kwSignal {
 public:
  ~kwOsxSignal() override;

  int activate(bool raised, bool autoReset) override;
  int deactivate() override;
  bool isActive() const override { return _active; }
  int raise() override;
  int lower() override;
  bool isRaised() override;
  int wait() override;
  bool waitTimeout(float seconds) override;

  // Registered fields, in this order (the mutex and condition variable are
  // valid while _active).
  pthread_mutex_t _mutex{};
  pthread_cond_t _cond{};
  bool _raised = false;
  bool _active = false;

 protected:
  void userRelease() override;
};

}  // namespace Core
