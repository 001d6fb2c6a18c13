#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"
#include "script/system/system_object.h"

// The read-only script vector of three floats: x, y and z in `_storage`.
// A script value holding one is an object value; the natives that hand one
// out take it from the vector pool of DotNetPools.
//
// Other engine code makes one outside the pools with instantiateFromPool
// (zero components, one reference for the caller).
//
// Its natives are those of script/values/vector3_natives.cpp.

#define KW_FIELDS_Vector3Const(F) F(_storage, ::Math::kwVec3fMetaField)

class Vector3Const : public DotNet::Object {
  KW_CLASS(Vector3Const, DotNet::Object, KW_FIELDS_Vector3Const)

  Math::kwVec3f _storage{0.0f, 0.0f, 0.0f};
};
