#pragma once

#include "core/object/containers/element_pool.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "render/debug/debug_records.h"
#include "script/system/system_object.h"

// The script-visible debug geometry records: each holds one engine debug
// record in `_storage` (16-byte aligned), which the debug geometry manager's
// add operations read. An instance made through its class starts all zero.
// Each record class has a pool, held by the script value pools.
//
// First form: `_storage` is one opaque value; the debug geometry objects
// complete the classes with the record's member fields and the scripts'
// property accessors.

#define KW_DEBUG_GEOMETRY_VALUE(Class, Record)                                                    \
  class Class : public DotNet::Object {                                                           \
    KW_CLASS(Class, DotNet::Object, KW_FIELDS_DebugGeometryValue_##Class)                         \
   public:                                                                                        \
    alignas(16) Record _storage{};                                                                \
  };                                                                                              \
  class Class##Pool : public Core::kwTPool<Class> {                                               \
    KW_CLASS_VIA(Class##Pool, Core::kwPool, Core::kwTPool<Class>, KW_NO_FIELDS)                   \
    explicit Class##Pool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<Class>(pool) {}      \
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
