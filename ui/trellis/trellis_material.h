#pragma once

#include <cstdint>

#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration_macros.h"
#include "framework/app/build_data.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec4.h"
#include "render/scene/diffuse_material.h"
#include "render/scene/material_classes.h"

// The plain material of the user interface's sprites and models: an effect
// material with the interface's shader ("shaders-shared:/Trellis.fx"), a
// diffuse texture (followed as a file dependency), a texture transform
// that material animation can drive, and a colour. Every field marks the
// material dirty when written through reflection.
//
// First form: the UI framework completes the class: the texture options as
// the bits of `_trellisMaterialBitfield` (compression on, mips off), the
// runtime `_bfStorage__0`, the interface's defaults of the inherited
// material state (blending on, no depth writes, the wrap modes as enums)
// and TrellisPremultiplyAlphaMaterial beside it.

#define KW_FIELDS_TrellisMaterial(F)                                                                         \
  F(_trellisMaterialBitfield, ::Core::kwUnsignedIntMetaField)                                                \
  F(_textureName_diffuse, ::Core::kwStringMetaField, ::Sg::kwMarksMaterialDirty{},                           \
    ::Core::kwFieldAttribute<::FileDependencyAttribute>{})                                                   \
  F(_textureTransform, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Sg::kDiffuseIdentity),              \
    ::Sg::kwMarksMaterialDirty{},                                                                            \
    ::Core::kwFieldAttribute<::Sg::kwAnimatableAttribute>{                                                   \
        [](::Sg::kwAnimatableAttribute* a) { a->_value = ::Sg::kAnimationTargetTextureMatrix; }})            \
  F(_color, ::Math::kwVec4fMetaField, ::Core::kwDefault(::Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)),            \
    ::Sg::kwMarksMaterialDirty{})

class TrellisMaterial : public Sg::kwFxMaterial {
  KW_CLASS(TrellisMaterial, Sg::kwFxMaterial, KW_FIELDS_TrellisMaterial)
 public:
  TrellisMaterial() = default;

  uint32_t _trellisMaterialBitfield = 0;
  Core::kwStringRef _textureName_diffuse;
  Math::kwMatrix44f _textureTransform = ::Sg::kDiffuseIdentity;
  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
};
