#pragma once

#include "core/object/fields/compound_kind.h"
#include "render/debug/debug_records.h"

// The field kinds of the debug geometry records: each describes its record
// member by member (kind and offset in the record) and gives the record's
// size, so that a field or script value of a record type is read, written,
// copied, compared, printed and parsed like any struct field. The members
// are written to files one by one at their own sizes, never as the host's
// memory image of the record.
//
// One table lists the records and their members in order; the kinds'
// classes and their member lists are made from it.

namespace Render {

// M(record member, member kind)
#define KW_DEBUG_MEMBERS_kwDebugGeometryParams(M) M(_numFrames, ::Core::kwIntMetaField) M(_zTest, ::Core::kwBoolMetaField)
#define KW_DEBUG_MEMBERS_kwDebugLine(M)                                                               \
  M(_v0, ::Math::kwVec3fMetaField) M(_v1, ::Math::kwVec3fMetaField) M(_color0, ::Math::kwVec4fMetaField) \
  M(_color1, ::Math::kwVec4fMetaField)
#define KW_DEBUG_MEMBERS_kwDebugCircle(M)                                                                  \
  M(_center, ::Math::kwVec3fMetaField) M(_radius, ::Core::kwFloatMetaField) M(_axis, ::Math::kwVec3fMetaField) \
  M(_color, ::Math::kwVec4fMetaField)
#define KW_DEBUG_MEMBERS_kwDebugSphere(M)                                                       \
  M(_center, ::Math::kwVec3fMetaField) M(_radius, ::Core::kwFloatMetaField)                     \
  M(_elevationRangeDegrees, ::Math::kwVec2fMetaField) M(_elevationSegments, ::Core::kwIntMetaField) \
  M(_azimuthRangeDegrees, ::Math::kwVec2fMetaField) M(_azimuthSegments, ::Core::kwIntMetaField)     \
  M(_color, ::Math::kwVec4fMetaField) M(_matrix, ::Math::kwMatrix44fMetaField)
#define KW_DEBUG_MEMBERS_kwDebugTriangle(M)                                                         \
  M(_v0, ::Math::kwVec3fMetaField) M(_v1, ::Math::kwVec3fMetaField) M(_v2, ::Math::kwVec3fMetaField) \
  M(_color0, ::Math::kwVec4fMetaField) M(_color1, ::Math::kwVec4fMetaField) M(_color2, ::Math::kwVec4fMetaField)
#define KW_DEBUG_MEMBERS_kwDebugCylinder(M)                                                                 \
  M(_v0, ::Math::kwVec3fMetaField) M(_v1, ::Math::kwVec3fMetaField) M(_radius0, ::Core::kwFloatMetaField)    \
  M(_radius1, ::Core::kwFloatMetaField) M(_rangeDegrees, ::Math::kwVec2fMetaField)                         \
  M(_segments, ::Core::kwIntMetaField) M(_color, ::Math::kwVec4fMetaField) M(_matrix, ::Math::kwMatrix44fMetaField)
#define KW_DEBUG_MEMBERS_kwDebugAABox(M)                                                                     \
  M(_min, ::Math::kwVec3fMetaField) M(_max, ::Math::kwVec3fMetaField) M(_transform, ::Math::kwMatrix44fMetaField) \
  M(_color, ::Math::kwVec4fMetaField)
#define KW_DEBUG_MEMBERS_kwDebugFrustum(M) \
  M(_view, ::Math::kwMatrix44fMetaField) M(_proj, ::Math::kwMatrix44fMetaField) M(_color, ::Math::kwVec4fMetaField)
#define KW_DEBUG_MEMBERS_kwDebugStar(M) \
  M(_center, ::Math::kwVec3fMetaField) M(_radius, ::Core::kwFloatMetaField) M(_color, ::Math::kwVec4fMetaField)
#define KW_DEBUG_MEMBERS_kwDebugOrientation(M) \
  M(_v0, ::Math::kwVec3fMetaField) M(_transform, ::Math::kwMatrix44fMetaField) M(_length, ::Core::kwFloatMetaField)

#define KW_DEBUG_RECORDS(X)                                                                                     \
  X(kwDebugGeometryParams) X(kwDebugLine) X(kwDebugCircle) X(kwDebugSphere) X(kwDebugTriangle) X(kwDebugCylinder) \
  X(kwDebugAABox) X(kwDebugFrustum) X(kwDebugStar) X(kwDebugOrientation)

#define KW_DEBUG_RECORD_KIND(R)                                              \
  class R##MetaField : public ::Core::kwCompoundMetaField {                  \
    KW_FIELD_KIND(R##MetaField, ::Core::kwCompoundMetaField, KW_NO_FIELDS)   \
    R##MetaField() = default;                                                \
    int getTypeSize() const override { return static_cast<int>(sizeof(R)); } \
    void userInstantiate(bool fromFile) override;                            \
  };
KW_DEBUG_RECORDS(KW_DEBUG_RECORD_KIND)
#undef KW_DEBUG_RECORD_KIND

}  // namespace Render
