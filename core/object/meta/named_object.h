#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// kwNamedObject: an object with a name (threads, locks, directory entries,
// resolvers, memory files ...). The name is an interned string, empty by
// default.

namespace Core {

#define KW_FIELDS_kwNamedObject(F) F(_name, kwStringMetaField)

class kwNamedObject : public kwObject {
  KW_CLASS(kwNamedObject, kwObject, KW_FIELDS_kwNamedObject)
  kwNamedObject() = default;
  const kwStringRef& getName() const { return _name; }
  void setName(const char* text) { _name = kwStringRef(text); }

  kwStringRef _name;
};

}  // namespace Core
