#pragma once

#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/text/string_ref.h"
#include "gfx/device/gfx_statics.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec4.h"
#include "render/attrs/attr.h"

// The render attribute through which a decal hands its projection to the
// shader: three shader constants, "kw_decal_matrix" (view space to the
// box's texture space), "kw_decal_uv_scale_offset" (u scale, v scale, u
// offset, v offset of the current frame) and "kw_decal_tangent" (the box's
// u axis in world space). The constants' names and indices are class-wide:
// synchronizeDefault looks each index up by name on the visual context's
// constant helper (creating the constant when the name is new) and stores
// it; apply sets the values at the stored indices only (an index not looked
// up yet, -1, sets nothing). The indices are written only on the thread
// that applies attributes.

namespace Vfx {

// A shader constant's class-wide name and index.
#define KW_VFX_CONSTANT_PAIR(F, Class, c)                                                                      \
  F(_##c##Name, ::Core::kwStaticMetaField,                                                                     \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                            \
        &::Gfx::kwGfxStaticStorage<&Class::_##c##Name, &Class::_classMeta, ::Core::kwStringMetaField>},        \
    ::Core::kwNotPersistent())                                                                                 \
  F(_##c##Handle, ::Core::kwStaticMetaField,                                                                   \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                            \
        &::Gfx::kwGfxStaticStorage<&Class::_##c##Handle, &Class::_classMeta, ::Core::kwIntMetaField>},         \
    ::Core::kwNotPersistent())

#define KW_FIELDS_kwVfxDecalMatrixAttr(F)                                         \
  F(_matrix, ::Math::kwMatrix44fMetaField)                                        \
  F(_uvScaleOffset, ::Math::kwVec4fMetaField)                                     \
  F(_tangent, ::Math::kwVec4fMetaField)                                           \
  KW_VFX_CONSTANT_PAIR(F, ::Vfx::kwVfxDecalMatrixAttr, kw_decal_matrix)                     \
  KW_VFX_CONSTANT_PAIR(F, ::Vfx::kwVfxDecalMatrixAttr, kw_decal_uv_scale_offset)            \
  KW_VFX_CONSTANT_PAIR(F, ::Vfx::kwVfxDecalMatrixAttr, kw_decal_tangent)

class kwVfxDecalMatrixAttr : public Attrs::kwVisualAttribute {
  KW_CLASS(kwVfxDecalMatrixAttr, Attrs::kwVisualAttribute, KW_FIELDS_kwVfxDecalMatrixAttr)
 public:
  kwVfxDecalMatrixAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;

  Math::kwMatrix44f _matrix{};
  Math::kwVec4f _uvScaleOffset{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _tangent{0.0f, 0.0f, 0.0f, 0.0f};
  // Empty until the class registers; given back at shut-down.
  inline static Core::kwStringRef _kw_decal_matrixName;
  inline static int _kw_decal_matrixHandle = -1;
  inline static Core::kwStringRef _kw_decal_uv_scale_offsetName;
  inline static int _kw_decal_uv_scale_offsetHandle = -1;
  inline static Core::kwStringRef _kw_decal_tangentName;
  inline static int _kw_decal_tangentHandle = -1;
};

}  // namespace Vfx
