#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"
#include "scripting/values/script_values.h"

// The scripts' clock readings: a `Time` is a reading of the engine clock in
// seconds, one float in `_storage` (a `Duration`, a span of seconds, is
// among the script values).
//
// First form: only the storage; the script value types complete the class
// with its natives (constructors, arithmetic, wrap-aware order, text).

#define KW_FIELDS_Time(F) F(_storage, ::Core::kwFloatMetaField)

class Time : public DotNet::Object {
  KW_CLASS(Time, DotNet::Object, KW_FIELDS_Time)

  float _storage = 0.0f;
};
