#pragma once

#include "core/object/containers/element_pool.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/meta/math_meta_fields.h"
#include "script/system/system_object.h"

// The scripts' time values and their pools: a `Duration` is a span of
// seconds, a `Time` a reading of the engine clock in seconds; both keep one
// float in `_storage`. `Vector2` keeps two floats (x, y) in `_storage`.
//
// First form: only the storage and the pools; the script value types
// complete the classes with their natives (constructors, arithmetic,
// wrap-aware order, text) and Vector2 with its members and pool.

#define KW_FIELDS_Duration(F) F(_storage, ::Core::kwFloatMetaField)

class Duration : public DotNet::Object {
  KW_CLASS(Duration, DotNet::Object, KW_FIELDS_Duration)

  float _storage = 0.0f;
};

#define KW_FIELDS_Time(F) F(_storage, ::Core::kwFloatMetaField)

class Time : public DotNet::Object {
  KW_CLASS(Time, DotNet::Object, KW_FIELDS_Time)

  float _storage = 0.0f;
};

#define KW_FIELDS_Vector2(F) F(_storage, ::Math::kwVec2fMetaField)

class Vector2 : public DotNet::Object {
  KW_CLASS(Vector2, DotNet::Object, KW_FIELDS_Vector2)

  Math::kwVec2f _storage{0.0f, 0.0f};
};

class DurationPool : public Core::kwTPool<Duration> {
  KW_CLASS_VIA(DurationPool, Core::kwPool, Core::kwTPool<Duration>, KW_NO_FIELDS)
  explicit DurationPool(Core::kwMemoryPool* pool = nullptr);
};

class TimePool : public Core::kwTPool<Time> {
  KW_CLASS_VIA(TimePool, Core::kwPool, Core::kwTPool<Time>, KW_NO_FIELDS)
  explicit TimePool(Core::kwMemoryPool* pool = nullptr);
};
