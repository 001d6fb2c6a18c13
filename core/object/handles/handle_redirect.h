#pragma once

#include "core/object/handles/handle.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// kwHandleRedirect: the object bound to an alias record. Its `_target` is
// the handle the alias leads to (one reference held). Redirect objects live
// in the manager's redirect pool and go back to it when the alias is
// dismantled.
//
// First form: registered without fields; `_target` joins the registration
// with the handle field kind.

namespace Core {

class kwHandleRedirect : public kwObject {
  KW_CLASS(kwHandleRedirect, kwObject, KW_NO_FIELDS)
  explicit kwHandleRedirect(kwMemoryPool* pool = nullptr) : kwObject(pool) {}

  kwHandle _target;
};

}  // namespace Core
