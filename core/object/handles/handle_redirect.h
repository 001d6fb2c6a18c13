#pragma once

#include "core/object/handles/handle.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// kwHandleRedirect: the object bound to an alias record. Its `_target` is
// the handle the alias leads to (one reference held). Redirect objects live
// in the manager's redirect pool and go back to it when the alias is
// dismantled.
//
// `_target` is registered as a handle field; the manager adds and drops its
// reference itself (a redirect leaves the pool with a null target and goes
// back to it with one).

namespace Core {

#define KW_FIELDS_kwHandleRedirect(F) F(_target, kwHandleMetaField)

class kwHandleRedirect : public kwObject {
  KW_CLASS(kwHandleRedirect, kwObject, KW_FIELDS_kwHandleRedirect)
  explicit kwHandleRedirect(kwMemoryPool* pool = nullptr) : kwObject(pool) {}

  kwHandle _target;
};

}  // namespace Core
