#pragma once

#include <pthread.h>

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/threads/signal.h"

// The platform signal: a flag under a mutex with a condition variable whose
// timed waits run on the monotonic clock. Saved as kwSignal.

namespace Core {

#define KW_FIELDS_kwOsxSignal(F)                                                   \
  F(_mutex, kwStructMetaField, kwStructOf<pthread_mutex_t>(), kwNotPersistent()) \
  F(_cond, kwStructMetaField, kwStructOf<pthread_cond_t>(), kwNotPersistent())   \
  F(_raised, kwBoolMetaField)                                                 \
  F(_active, kwBoolMetaField)

class kwOsxSignal : public kwSignal {
  KW_CLASS(kwOsxSignal, kwSignal, KW_FIELDS_kwOsxSignal)
  kwOsxSignal() = default;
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
