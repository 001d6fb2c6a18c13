#pragma once

#include <cstring>

#include "core/object/containers/element_pool.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "render/debug/debug_records.h"
#include "script/system/system_object.h"

// The script-visible debug geometry records: each holds one engine debug
// record in `_storage`, at the first 16-byte aligned place after the
// script object's header, which the debug geometry manager's add operations
// read; with them the parameters of an add call (`NumFrames`, `ZTest`).
// An instance made through its class starts all zero (positions, radii,
// counts, colours and matrices, `ZTest` false). Each record class has a
// pool, held by the script value pools.
//
// Scripts read and write the members through the accessors of each class
// (get_V0 / set_V0, ...): a getter answers a new read-only copy (a vector
// of the value pools), or a writable Matrix44 for a matrix, or a number;
// a setter copies the argument's value in. Scripts are outside input: a
// `this` of another class reads as null (getters answer a null object, 0
// or false; setters do nothing), and so does an argument of another class
// than the one the member is read from (a Vector3 or Vector3Const for a
// position, a Vector4 or Vector4Const for a colour, a Vector2 or
// Vector2Const for a range, a Matrix44 for a matrix).
//
// `_storage` is registered here as an opaque record; the debug geometry
// library (devtools/geometry/draw) describes it member by member with the
// record's field kind when the framework registers its modules
// (kwDescribeDebugGeometryRecords), so that every member is a reflected
// field of the instance, at its offset in the instance.

namespace Core {
class kwMetaObject;
}

template <class Record>
class kwDebugRecordObject : public DotNet::Object {
 public:
  explicit kwDebugRecordObject(Core::kwNoInit tag) : DotNet::Object(tag) { std::memset(static_cast<void*>(&_storage), 0, sizeof _storage); }

  alignas(16) Record _storage;
};

#define KW_DEBUG_GEOMETRY_VALUE(Class, Record)                                                          \
  class Class : public kwDebugRecordObject<Record> {                                                    \
    KW_CLASS_VIA(Class, DotNet::Object, kwDebugRecordObject<Record>, KW_FIELDS_DebugGeometryValue_##Class) \
  };                                                                                                    \
  class Class##Pool : public Core::kwTPool<Class> {                                                     \
    KW_CLASS_VIA(Class##Pool, Core::kwPool, Core::kwTPool<Class>, KW_NO_FIELDS)                         \
    explicit Class##Pool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<Class>(pool) {}            \
  };

#define KW_DEBUG_GEOMETRY_FIELDS(F, Record) F(_storage, ::Core::kwStructMetaField, ::Core::kwStructOf<Record>())

#define KW_FIELDS_DebugGeometryValue_DebugGeometryParams(F) KW_DEBUG_GEOMETRY_FIELDS(F, ::Render::kwDebugGeometryParams)
#define KW_FIELDS_DebugGeometryValue_DebugLine(F) KW_DEBUG_GEOMETRY_FIELDS(F, ::Render::kwDebugLine)
#define KW_FIELDS_DebugGeometryValue_DebugCircle(F) KW_DEBUG_GEOMETRY_FIELDS(F, ::Render::kwDebugCircle)
#define KW_FIELDS_DebugGeometryValue_DebugSphere(F) KW_DEBUG_GEOMETRY_FIELDS(F, ::Render::kwDebugSphere)
#define KW_FIELDS_DebugGeometryValue_DebugTriangle(F) KW_DEBUG_GEOMETRY_FIELDS(F, ::Render::kwDebugTriangle)
#define KW_FIELDS_DebugGeometryValue_DebugCylinder(F) KW_DEBUG_GEOMETRY_FIELDS(F, ::Render::kwDebugCylinder)
#define KW_FIELDS_DebugGeometryValue_DebugFrustum(F) KW_DEBUG_GEOMETRY_FIELDS(F, ::Render::kwDebugFrustum)
#define KW_FIELDS_DebugGeometryValue_DebugAABox(F) KW_DEBUG_GEOMETRY_FIELDS(F, ::Render::kwDebugAABox)
#define KW_FIELDS_DebugGeometryValue_DebugStar(F) KW_DEBUG_GEOMETRY_FIELDS(F, ::Render::kwDebugStar)
#define KW_FIELDS_DebugGeometryValue_DebugOrientation(F) KW_DEBUG_GEOMETRY_FIELDS(F, ::Render::kwDebugOrientation)

// The classes, in the order the script value pools hold their pools.
#define KW_DEBUG_GEOMETRY_VALUES(X)                           \
  X(DebugGeometryParams, ::Render::kwDebugGeometryParams)     \
  X(DebugLine, ::Render::kwDebugLine)                         \
  X(DebugCircle, ::Render::kwDebugCircle)                     \
  X(DebugSphere, ::Render::kwDebugSphere)                     \
  X(DebugTriangle, ::Render::kwDebugTriangle)                 \
  X(DebugCylinder, ::Render::kwDebugCylinder)                 \
  X(DebugFrustum, ::Render::kwDebugFrustum)                   \
  X(DebugAABox, ::Render::kwDebugAABox)                       \
  X(DebugStar, ::Render::kwDebugStar)                         \
  X(DebugOrientation, ::Render::kwDebugOrientation)

KW_DEBUG_GEOMETRY_VALUES(KW_DEBUG_GEOMETRY_VALUE)

// The script properties of each class, in the order their accessors
// register (getter first): P(property, record member, value kind).
#define KW_DEBUG_PROPERTIES_DebugGeometryParams(P) P(NumFrames, _numFrames, Int) P(ZTest, _zTest, Bool)
#define KW_DEBUG_PROPERTIES_DebugLine(P) \
  P(V0, _v0, Vec3) P(V1, _v1, Vec3) P(Color0, _color0, Vec4) P(Color1, _color1, Vec4)
#define KW_DEBUG_PROPERTIES_DebugCircle(P) \
  P(Center, _center, Vec3) P(Radius, _radius, Float) P(Axis, _axis, Vec3) P(Color, _color, Vec4)
#define KW_DEBUG_PROPERTIES_DebugSphere(P)                                                                        \
  P(Center, _center, Vec3) P(Radius, _radius, Float) P(ElevationRangeDegrees, _elevationRangeDegrees, Vec2)         \
  P(ElevationSegments, _elevationSegments, Int) P(AzimuthRangeDegrees, _azimuthRangeDegrees, Vec2)                  \
  P(AzimuthSegments, _azimuthSegments, Int) P(Color, _color, Vec4) P(Matrix, _matrix, Matrix)
#define KW_DEBUG_PROPERTIES_DebugTriangle(P)                                                      \
  P(V0, _v0, Vec3) P(V1, _v1, Vec3) P(V2, _v2, Vec3) P(Color0, _color0, Vec4) P(Color1, _color1, Vec4) \
  P(Color2, _color2, Vec4)
#define KW_DEBUG_PROPERTIES_DebugCylinder(P)                                                                   \
  P(V0, _v0, Vec3) P(V1, _v1, Vec3) P(Radius0, _radius0, Float) P(Radius1, _radius1, Float)                    \
  P(RangeDegrees, _rangeDegrees, Vec2) P(Segments, _segments, Int) P(Color, _color, Vec4) P(Matrix, _matrix, Matrix)
#define KW_DEBUG_PROPERTIES_DebugAABox(P) \
  P(Min, _min, Vec3) P(Max, _max, Vec3) P(Transform, _transform, Matrix) P(Color, _color, Vec4)
#define KW_DEBUG_PROPERTIES_DebugFrustum(P) P(View, _view, Matrix) P(Proj, _proj, Matrix) P(Color, _color, Vec4)
#define KW_DEBUG_PROPERTIES_DebugStar(P) P(Center, _center, Vec3) P(Radius, _radius, Float) P(Color, _color, Vec4)
#define KW_DEBUG_PROPERTIES_DebugOrientation(P) \
  P(V0, _v0, Vec3) P(Transform, _transform, Matrix) P(Length, _length, Float)

// The record of an object of the class, or null for null and for an
// object of another class.
template <class Class>
Class* kwDebugRecordOf(Core::kwObject* object) {
  return object != nullptr && object->isOfType(Class::getClassMetaSafe()) ? static_cast<Class*>(object) : nullptr;
}
