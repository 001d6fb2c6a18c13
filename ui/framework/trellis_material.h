#pragma once

#include <cstdint>

#include "core/object/fields/bit_field_kind.h"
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
#include "render/scene/scene_bit_fields.h"

// The plain material of the user interface's sprites and models: an effect
// material with the interface's shader ("shaders-shared:/Trellis.fx"), a
// diffuse texture (followed as a file dependency; compressed, without
// mip-maps unless the two bits of `_trellisMaterialBitfield` say
// otherwise), a texture transform that material animation can drive, and a
// colour. Unlike other materials it blends, writes no depth and clamps its
// texture by default. Every field but the two storage words marks the
// material dirty when written through reflection.
//
// TrellisPremultiplyAlphaMaterial is the same for textures whose colour is
// premultiplied by their alpha ("shaders-shared:/TrellisPremultiplyAlpha.fx").

#define KW_FIELDS_TrellisMaterial(F)                                                                         \
  F(_trellisMaterialBitfield, ::Core::kwUnsignedIntMetaField)                                                \
  F(_textureName_diffuse, ::Core::kwStringMetaField, ::Sg::kwMarksMaterialDirty{},                           \
    ::Core::kwFieldAttribute<::FileDependencyAttribute>{})                                                   \
  F(_textureTransform, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Sg::kDiffuseIdentity),              \
    ::Sg::kwMarksMaterialDirty{},                                                                            \
    ::Core::kwFieldAttribute<::Sg::kwAnimatableAttribute>{                                                   \
        [](::Sg::kwAnimatableAttribute* a) { a->_value = ::Sg::kAnimationTargetTextureMatrix; }})            \
  F(_color, ::Math::kwVec4fMetaField, ::Core::kwDefault(::Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)),            \
    ::Sg::kwMarksMaterialDirty{})                                                                            \
  F(_bfStorage__0, ::Core::kwUnsignedCharMetaField, ::Core::kwNotPersistent())                               \
  F(_textureCompression_diffuse, ::Core::kwBitFieldMetaField)                                                \
  F(_textureMips_diffuse, ::Core::kwBitFieldMetaField)

namespace Trellis {
// The texture options in `_trellisMaterialBitfield`.
inline constexpr uint32_t kTextureCompressionBit = 1u << 0;  // default on
inline constexpr uint32_t kTextureMipsBit = 1u << 1;         // default off
// The inherited material words with the interface's defaults: blending
// on, no depth writes, both wraps 0 (clamp).
inline constexpr uint32_t kMaterialWord0 =
    (::Sg::kCustomMaterialBitsDefault<0> | (1u << ::Sg::kwMaterialBitSlots::_blendingState.shift)) &
    ~(1u << ::Sg::kwMaterialBitSlots::_depthWriteState.shift);
inline constexpr uint32_t kMaterialWord1 =
    ::Sg::kCustomMaterialBitsDefault<1> &
    ~(((1u << ::Sg::kwMaterialBitSlots::_wrapS.bits) - 1u) << ::Sg::kwMaterialBitSlots::_wrapS.shift) &
    ~(((1u << ::Sg::kwMaterialBitSlots::_wrapT.bits) - 1u) << ::Sg::kwMaterialBitSlots::_wrapT.shift);
}  // namespace Trellis

class TrellisMaterial : public Sg::kwFxMaterial {
  KW_CLASS(TrellisMaterial, Sg::kwFxMaterial, KW_FIELDS_TrellisMaterial)
 public:
  TrellisMaterial() {
    _customMaterialBitfield = Trellis::kMaterialWord0;
    _customMaterialBitfield2 = Trellis::kMaterialWord1;
  }

  uint32_t _trellisMaterialBitfield = Trellis::kTextureCompressionBit;
  Core::kwStringRef _textureName_diffuse;
  Math::kwMatrix44f _textureTransform = ::Sg::kDiffuseIdentity;
  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t _bfStorage__0 = 0;  // runtime
  KW_SG_BIT_SLOT(_textureCompression_diffuse)
  KW_SG_BIT_SLOT(_textureMips_diffuse)
};

class TrellisPremultiplyAlphaMaterial : public Sg::kwFxMaterial {
  KW_CLASS(TrellisPremultiplyAlphaMaterial, Sg::kwFxMaterial, KW_FIELDS_TrellisMaterial)
 public:
  TrellisPremultiplyAlphaMaterial() {
    _customMaterialBitfield = Trellis::kMaterialWord0;
    _customMaterialBitfield2 = Trellis::kMaterialWord1;
  }

  uint32_t _trellisMaterialBitfield = Trellis::kTextureCompressionBit;
  Core::kwStringRef _textureName_diffuse;
  Math::kwMatrix44f _textureTransform = ::Sg::kDiffuseIdentity;
  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t _bfStorage__0 = 0;  // runtime
  KW_SG_BIT_SLOT(_textureCompression_diffuse)
  KW_SG_BIT_SLOT(_textureMips_diffuse)
};
