#pragma once

#include <cstdint>
#include <string>

#include "core/object/fields/property_kind.h"
#include "core/object/meta/attributes.h"
#include "core/object/fields/string_kind.h"
#include "core/runtime/text/string_ref.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec4.h"
#include "render/scene/material_classes.h"

// The engine's own textured material: one diffuse texture with a texture
// matrix and a colour. The texture is the file `_textureName_diffuse`
// names (its object "image"; the object "image" of the namespace
// "missing" when it does not load, of "default" without a name), or with
// `_useOriginalTextureName` off the pre-built texture of the generated name
// "textures:/kwDiffuseMaterial_<file name>_10", nothing being loaded.
// `_textureName` reads and writes `_textureName_diffuse` (a write marks
// the material dirty); material animations drive the matrix and colour.

namespace Sg {

// Names longer than 46 characters become their first 37, "_" and the
// decimal 32-bit FNV-1a hash of the whole name.
std::string kwShortenTextureName(const std::string& name);
// The file name of a path: no media, directory or extension.
std::string kwTextureFileName(const char* path);

// The `_textureName` property over `_textureName_diffuse`.
struct kwDiffuseTextureNameProperty {
  void apply(Core::kwPropertyFieldMetaField* field) const;
};

#define KW_FIELDS_kwDiffuseMaterial(F)                                                                   \
  F(_textureName, kwPropertyFieldMetaField, ::Sg::kwDiffuseTextureNameProperty{})                       \
  F(_textureName_diffuse, kwStringMetaField, ::Sg::kwMarksMaterialDirty{})                              \
  F(_textureTransform, ::Math::kwMatrix44fMetaField, kwDefault(::Sg::kDiffuseIdentity),                  \
    ::Sg::kwMarksMaterialDirty{}, kwFieldAttribute<::Sg::kwAnimatableAttribute>{[](::Sg::kwAnimatableAttribute* a) { \
      a->_value = ::Sg::kAnimationTargetTextureMatrix;                                                   \
    }})                                                                                                  \
  F(_color, ::Math::kwVec4fMetaField, kwDefault(::Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)),               \
    ::Sg::kwMarksMaterialDirty{}, kwFieldAttribute<::Sg::kwAnimatableAttribute>{[](::Sg::kwAnimatableAttribute* a) { \
      a->_value = ::Sg::kAnimationTargetColor;                                                           \
    }})                                                                                                  \
  F(_useOriginalTextureName, kwBoolMetaField, kwDefault(true))

inline constexpr Math::kwMatrix44f kDiffuseIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class kwDiffuseMaterial : public kwFxMaterial {
  KW_CLASS(kwDiffuseMaterial, kwFxMaterial, KW_FIELDS_kwDiffuseMaterial)
  kwDiffuseMaterial() = default;

  // Texture matrix and colour attributes (only when they differ from the
  // identity and white by more than 5e-7), the render state, then the
  // texture of the diffuse unit.
  void updateInstanceAttrs() override;

  uint8_t _textureName = 0;  // the property's place: it holds no value
  Core::kwStringRef _textureName_diffuse;
  Math::kwMatrix44f _textureTransform = kDiffuseIdentity;
  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
  bool _useOriginalTextureName = true;
};

}  // namespace Sg
