#pragma once

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/quaternion.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "math/vec4uc.h"
#include "script/system/system_object.h"
#include "script/values/vector3_const.h"

// The script value objects besides Vector3Const: each keeps its value in
// `_storage` and answers its registered class from getMeta. Natives that
// hand one to a script take it from its pool of DotNetPools.
//
//   Color, ColorConst       four bytes R, G, B, A
//   Vector2, Vector2Const   x, y
//   Vector3                 x, y, z (the mutable partner of Vector3Const)
//   Vector4, Vector4Const   x, y, z, w (16-byte aligned)
//   Quaternion              x, y, z, w
//   Matrix44                sixteen floats, rows first
//   Duration                seconds, one 32-bit float
//   Time                    a reading of the engine clock in seconds, one 32-bit float
//
// Duration and Time carry their natives (script/values/time_values.cpp):
// arithmetic and order on the engine's wrap-around clock and their text.
//
// Quaternion and Matrix44 carry their natives (script/values/
// quaternion_natives.cpp, matrix44_natives.cpp): rotations, products,
// projections and decomposition written into `this` or argument objects.
//
// The vector classes carry their natives (script/values/vector2_natives.cpp,
// vector3_natives.cpp, vector4_natives.cpp); the operator helpers and the
// calling frame of every vector size are in script/values/vector_ops.h,
// the swizzles of three and four letters in vector_swizzles.h.
//
// Color and ColorConst carry their natives (script/values/
// color_natives.cpp): channels, text, equality, packing in the engine's
// colour formats and modulation.

#define KW_FIELDS_Color(F) F(_storage, ::Math::kwVec4ucMetaField)

class Color : public DotNet::Object {
  KW_CLASS(Color, DotNet::Object, KW_FIELDS_Color)

  Math::kwVec4uc _storage{0, 0, 0, 0};
};

class ColorConst : public DotNet::Object {
  KW_CLASS(ColorConst, DotNet::Object, KW_FIELDS_Color)

  Math::kwVec4uc _storage{0, 0, 0, 0};
};

#define KW_FIELDS_Vector4(F) F(_storage, ::Math::kwVec4fMetaField)

class Vector4 : public DotNet::Object {
  KW_CLASS(Vector4, DotNet::Object, KW_FIELDS_Vector4)

  alignas(16) Math::kwVec4f _storage{0.0f, 0.0f, 0.0f, 0.0f};
};

class Vector4Const : public DotNet::Object {
  KW_CLASS(Vector4Const, DotNet::Object, KW_FIELDS_Vector4)

  alignas(16) Math::kwVec4f _storage{0.0f, 0.0f, 0.0f, 0.0f};
};

#define KW_FIELDS_Vector2(F) F(_storage, ::Math::kwVec2fMetaField)

class Vector2 : public DotNet::Object {
  KW_CLASS(Vector2, DotNet::Object, KW_FIELDS_Vector2)

  Math::kwVec2f _storage{0.0f, 0.0f};
};

class Vector2Const : public DotNet::Object {
  KW_CLASS(Vector2Const, DotNet::Object, KW_FIELDS_Vector2)

  Math::kwVec2f _storage{0.0f, 0.0f};
};

class Vector3 : public DotNet::Object {
  KW_CLASS(Vector3, DotNet::Object, KW_FIELDS_Vector3Const)

  Math::kwVec3f _storage{0.0f, 0.0f, 0.0f};
};

#define KW_FIELDS_Quaternion(F) F(_storage, ::Math::kwQuaternionfMetaField)

class Quaternion : public DotNet::Object {
  KW_CLASS(Quaternion, DotNet::Object, KW_FIELDS_Quaternion)

  Math::kwQuaternionf _storage;
};

#define KW_FIELDS_Matrix44(F) F(_storage, ::Math::kwMatrix44fMetaField)

class Matrix44 : public DotNet::Object {
  KW_CLASS(Matrix44, DotNet::Object, KW_FIELDS_Matrix44)

  Math::kwMatrix44f _storage;
};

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
