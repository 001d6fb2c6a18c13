#pragma once

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// kwContext: the reflected base of the engine's context objects (the memory
// context and the other owners of process-wide state). No fields.

namespace Core {

class kwContext : public kwObject {
  KW_CLASS(kwContext, kwObject, KW_NO_FIELDS)
  explicit kwContext(kwMemoryPool* pool = nullptr) : kwObject(pool) {}
};

}  // namespace Core
