#pragma once

#include <pthread.h>

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/threads/mutex.h"

// The platform mutex: a recursive pthread mutex. Saved as kwMutex.

namespace Core {

#define KW_FIELDS_kwOsxMutex(F) F(_mutex, kwStructMetaField, kwStructOf<pthread_mutex_t>())

class kwOsxMutex : public kwMutex {
  KW_CLASS(kwOsxMutex, kwMutex, KW_FIELDS_kwOsxMutex)
  kwOsxMutex() = default;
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
