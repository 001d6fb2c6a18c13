#pragma once

#include <cstdint>

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// A named native entry point attached to a meta object; the script runtime
// binds script methods of engine classes to them.

namespace Core {

// Four words copied verbatim from the registration table; the first is the
// native function. Host: four native words (not saved).
struct kwMetaFunctionRecord {
  uintptr_t words[4];
};

#define KW_FIELDS_kwMetaFunction(F) \
  F(_functionName, kwStringMetaField) \
  F(_functionPointer, kwStructMetaField, kwStructOf<kwMetaFunctionRecord>(), kwNotPersistent())

class kwMetaFunction : public kwObject {
  KW_CLASS(kwMetaFunction, kwObject, KW_FIELDS_kwMetaFunction)
  kwMetaFunction() = default;

  kwStringRef _functionName;
  kwMetaFunctionRecord _functionPointer{};
};

}  // namespace Core
