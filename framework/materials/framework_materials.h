#pragma once

#include <cstdint>

#include "core/io/objects/info.h"
#include "core/object/fields/ref_kinds.h"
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

// The framework's effect materials. Nearly all are data: each names its
// shader through its own default of `_fxFilename` (the parent keeps its
// own) and declares the texture and colour fields its shader reads; every
// field marks the material dirty when written through reflection, so its
// render state is rebuilt before the next draw. Texture fields come in
// triples: `_textureName_<slot>` (the file), `_textureCompression_<slot>`
// and `_textureMips_<slot>` (both true by default).
//
// PyrewellBaseMaterial (the system passes' effects) looks its effect file
// up again among the loaded files while the development tools run;
// EggsMaterial adds a sort-depth offset; DiffuseMaterial stands in for
// every Sg::kwDiffuseMaterial that is made or loaded and is saved as one.
//
// First form: the user interface's materials (MonochromeUnlitMaterial,
// TrellisWipeMaterial and its parameters attribute) come with the
// interface's TrellisMaterial; the effect files are written as samples and
// tests use them, and until then a material draws its render state alone.

// A texture field the build does not follow as a dependency.
#define KW_MATERIAL_TEXTURE_FIELDS(F, slot)                                                                    \
  F(_textureName_##slot, ::Core::kwStringMetaField, ::Sg::kwMarksMaterialDirty{},                            \
    ::Core::kwFieldAttribute<::FileDependencyAttribute>{[](::FileDependencyAttribute* a) { a->_value = false; }}) \
  F(_textureCompression_##slot, ::Core::kwBoolMetaField, ::Core::kwDefault(true), ::Sg::kwMarksMaterialDirty{}) \
  F(_textureMips_##slot, ::Core::kwBoolMetaField, ::Core::kwDefault(true), ::Sg::kwMarksMaterialDirty{})
#define KW_MATERIAL_TEXTURE_MEMBERS(slot) \
  Core::kwStringRef _textureName_##slot;  \
  bool _textureCompression_##slot = true; \
  bool _textureMips_##slot = true;
#define KW_MATERIAL_TRANSFORM_FIELD(F)                                                                       \
  F(_textureTransform, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Sg::kDiffuseIdentity),              \
    ::Sg::kwMarksMaterialDirty{})
#define KW_MATERIAL_ANIMATED_TRANSFORM_FIELD(F)                                                              \
  F(_textureTransform, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Sg::kDiffuseIdentity),              \
    ::Sg::kwMarksMaterialDirty{},                                                                            \
    ::Core::kwFieldAttribute<::Sg::kwAnimatableAttribute>{                                                   \
        [](::Sg::kwAnimatableAttribute* a) { a->_value = ::Sg::kAnimationTargetTextureMatrix; }})
#define KW_MATERIAL_COLOR_FIELD(F)                                                                           \
  F(_color, ::Math::kwVec4fMetaField, ::Core::kwDefault(::Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)),            \
    ::Sg::kwMarksMaterialDirty{})
#define KW_MATERIAL_RAND_TEXTURE_FIELD(F)                                                                    \
  F(_randTexture, ::Core::kwStringMetaField, ::Core::kwDefault("loosetextures-shared:/rand.dds"),            \
    ::Sg::kwMarksMaterialDirty{},                                                                            \
    ::Core::kwFieldAttribute<::InstalledExtensionAttribute>{                                                 \
        [](::InstalledExtensionAttribute* a) { a->_value = ::Core::kwStringRef(".kwz"); }},                  \
    ::Core::kwFieldAttribute<::FileDependencyAttribute>{})

#define KW_FIELDS_BlendMaterial(F) \
  KW_MATERIAL_TEXTURE_FIELDS(F, diffuse) \
  KW_MATERIAL_TEXTURE_FIELDS(F, diffuse2) \
  KW_MATERIAL_TRANSFORM_FIELD(F) \
  KW_MATERIAL_COLOR_FIELD(F)

class BlendMaterial : public Sg::kwFxMaterial {
  KW_CLASS(BlendMaterial, Sg::kwFxMaterial, KW_FIELDS_BlendMaterial)
 public:
  BlendMaterial() = default;
  KW_MATERIAL_TEXTURE_MEMBERS(diffuse)
  KW_MATERIAL_TEXTURE_MEMBERS(diffuse2)
  Math::kwMatrix44f _textureTransform = ::Sg::kDiffuseIdentity;
  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
};

class BlendUnlitMaterial : public BlendMaterial {
  KW_CLASS(BlendUnlitMaterial, BlendMaterial, KW_NO_FIELDS)
 public:
  BlendUnlitMaterial() = default;

};

class BlendVertexLitMaterial : public BlendMaterial {
  KW_CLASS(BlendVertexLitMaterial, BlendMaterial, KW_NO_FIELDS)
 public:
  BlendVertexLitMaterial() = default;

};

class BlendDiffuseMaterial : public BlendMaterial {
  KW_CLASS(BlendDiffuseMaterial, BlendMaterial, KW_NO_FIELDS)
 public:
  BlendDiffuseMaterial() = default;

};

#define KW_FIELDS_BlendSpecularMaterial(F) \
  KW_MATERIAL_TEXTURE_FIELDS(F, specular) \
  KW_MATERIAL_TEXTURE_FIELDS(F, specular2) \
  F(_shininess, ::Core::kwFloatMetaField, ::Core::kwDefault(30.0f), ::Sg::kwMarksMaterialDirty{})

class BlendSpecularMaterial : public BlendMaterial {
  KW_CLASS(BlendSpecularMaterial, BlendMaterial, KW_FIELDS_BlendSpecularMaterial)
 public:
  BlendSpecularMaterial() = default;
  KW_MATERIAL_TEXTURE_MEMBERS(specular)
  KW_MATERIAL_TEXTURE_MEMBERS(specular2)
  float _shininess = 30.0f;
};

#define KW_FIELDS_ReflectiveMaterial(F) \
  KW_MATERIAL_TEXTURE_FIELDS(F, diffuse) \
  KW_MATERIAL_TEXTURE_FIELDS(F, environment) \
  KW_MATERIAL_TRANSFORM_FIELD(F) \
  KW_MATERIAL_COLOR_FIELD(F)

class ReflectiveMaterial : public Sg::kwFxMaterial {
  KW_CLASS(ReflectiveMaterial, Sg::kwFxMaterial, KW_FIELDS_ReflectiveMaterial)
 public:
  ReflectiveMaterial() = default;
  KW_MATERIAL_TEXTURE_MEMBERS(diffuse)
  KW_MATERIAL_TEXTURE_MEMBERS(environment)
  Math::kwMatrix44f _textureTransform = ::Sg::kDiffuseIdentity;
  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
};

class ReflectiveUnlitMaterial : public ReflectiveMaterial {
  KW_CLASS(ReflectiveUnlitMaterial, ReflectiveMaterial, KW_NO_FIELDS)
 public:
  ReflectiveUnlitMaterial() = default;

};

class ReflectiveVertexLitMaterial : public ReflectiveMaterial {
  KW_CLASS(ReflectiveVertexLitMaterial, ReflectiveMaterial, KW_NO_FIELDS)
 public:
  ReflectiveVertexLitMaterial() = default;

};

class ReflectiveDiffuseMaterial : public ReflectiveMaterial {
  KW_CLASS(ReflectiveDiffuseMaterial, ReflectiveMaterial, KW_NO_FIELDS)
 public:
  ReflectiveDiffuseMaterial() = default;

};

#define KW_FIELDS_ReflectiveSpecularMaterial(F) \
  F(_shininess, ::Core::kwFloatMetaField, ::Core::kwDefault(30.0f), ::Sg::kwMarksMaterialDirty{})

class ReflectiveSpecularMaterial : public ReflectiveMaterial {
  KW_CLASS(ReflectiveSpecularMaterial, ReflectiveMaterial, KW_FIELDS_ReflectiveSpecularMaterial)
 public:
  ReflectiveSpecularMaterial() = default;
  float _shininess = 30.0f;
};

#define KW_FIELDS_StandardMaterial(F) \
  KW_MATERIAL_TEXTURE_FIELDS(F, diffuse) \
  KW_MATERIAL_TRANSFORM_FIELD(F) \
  KW_MATERIAL_COLOR_FIELD(F)

class StandardMaterial : public Sg::kwFxMaterial {
  KW_CLASS(StandardMaterial, Sg::kwFxMaterial, KW_FIELDS_StandardMaterial)
 public:
  StandardMaterial() = default;
  KW_MATERIAL_TEXTURE_MEMBERS(diffuse)
  Math::kwMatrix44f _textureTransform = ::Sg::kDiffuseIdentity;
  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
};

class StandardUnlitMaterial : public StandardMaterial {
  KW_CLASS(StandardUnlitMaterial, StandardMaterial, KW_NO_FIELDS)
 public:
  StandardUnlitMaterial() = default;

};

class StandardVertexLitMaterial : public StandardMaterial {
  KW_CLASS(StandardVertexLitMaterial, StandardMaterial, KW_NO_FIELDS)
 public:
  StandardVertexLitMaterial() = default;

};

class StandardDiffuseMaterial : public StandardMaterial {
  KW_CLASS(StandardDiffuseMaterial, StandardMaterial, KW_NO_FIELDS)
 public:
  StandardDiffuseMaterial() = default;

};

#define KW_FIELDS_StandardSpecularMaterial(F) \
  KW_MATERIAL_TEXTURE_FIELDS(F, specular) \
  F(_shininess, ::Core::kwFloatMetaField, ::Core::kwDefault(30.0f), ::Sg::kwMarksMaterialDirty{})

class StandardSpecularMaterial : public StandardMaterial {
  KW_CLASS(StandardSpecularMaterial, StandardMaterial, KW_FIELDS_StandardSpecularMaterial)
 public:
  StandardSpecularMaterial() = default;
  KW_MATERIAL_TEXTURE_MEMBERS(specular)
  float _shininess = 30.0f;
};

#define KW_FIELDS_StandardSpecularNormalMaterial(F) \
  KW_MATERIAL_TEXTURE_FIELDS(F, normal)

class StandardSpecularNormalMaterial : public StandardSpecularMaterial {
  KW_CLASS(StandardSpecularNormalMaterial, StandardSpecularMaterial, KW_FIELDS_StandardSpecularNormalMaterial)
 public:
  StandardSpecularNormalMaterial() = default;
  KW_MATERIAL_TEXTURE_MEMBERS(normal)
};

#define KW_FIELDS_StandardSpecularNormalAOMaterial(F) \
  KW_MATERIAL_TEXTURE_FIELDS(F, ao)

class StandardSpecularNormalAOMaterial : public StandardSpecularNormalMaterial {
  KW_CLASS(StandardSpecularNormalAOMaterial, StandardSpecularNormalMaterial, KW_FIELDS_StandardSpecularNormalAOMaterial)
 public:
  StandardSpecularNormalAOMaterial() = default;
  KW_MATERIAL_TEXTURE_MEMBERS(ao)
};

class StandardFresnelSpecularNormalMaterial : public StandardSpecularNormalMaterial {
  KW_CLASS(StandardFresnelSpecularNormalMaterial, StandardSpecularNormalMaterial, KW_NO_FIELDS)
 public:
  StandardFresnelSpecularNormalMaterial() = default;

};

#define KW_FIELDS_StandardNormalMaterial(F) \
  KW_MATERIAL_TEXTURE_FIELDS(F, normal)

class StandardNormalMaterial : public StandardMaterial {
  KW_CLASS(StandardNormalMaterial, StandardMaterial, KW_FIELDS_StandardNormalMaterial)
 public:
  StandardNormalMaterial() = default;
  KW_MATERIAL_TEXTURE_MEMBERS(normal)
};

#define KW_FIELDS_StandardNormalAOMaterial(F) \
  KW_MATERIAL_TEXTURE_FIELDS(F, ao)

class StandardNormalAOMaterial : public StandardNormalMaterial {
  KW_CLASS(StandardNormalAOMaterial, StandardNormalMaterial, KW_FIELDS_StandardNormalAOMaterial)
 public:
  StandardNormalAOMaterial() = default;
  KW_MATERIAL_TEXTURE_MEMBERS(ao)
};

class StandardLightmappedMaterial : public StandardMaterial {
  KW_CLASS(StandardLightmappedMaterial, StandardMaterial, KW_NO_FIELDS)
 public:
  StandardLightmappedMaterial() = default;

};

class OverdrawUnlitMaterial : public StandardMaterial {
  KW_CLASS(OverdrawUnlitMaterial, StandardMaterial, KW_NO_FIELDS)
 public:
  OverdrawUnlitMaterial() = default;

};

#define KW_FIELDS_EggsMaterial(F) \
  KW_MATERIAL_TEXTURE_FIELDS(F, diffuse) \
  KW_MATERIAL_ANIMATED_TRANSFORM_FIELD(F) \
  KW_MATERIAL_COLOR_FIELD(F) \
  F(_sortDepthOffset, ::Core::kwFloatMetaField, ::Sg::kwMarksMaterialDirty{})

class EggsMaterial : public Sg::kwFxMaterial {
  KW_CLASS(EggsMaterial, Sg::kwFxMaterial, KW_FIELDS_EggsMaterial)
 public:
  EggsMaterial() = default;
  // A sort-depth-offset attribute while |offset| > 5e-7, then the base.
  void updateInstanceAttrs() override;
  KW_MATERIAL_TEXTURE_MEMBERS(diffuse)
  Math::kwMatrix44f _textureTransform = ::Sg::kDiffuseIdentity;
  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
  float _sortDepthOffset = 0.0f;
};

class TextureDensityMaterial : public Sg::kwFxMaterial {
  KW_CLASS(TextureDensityMaterial, Sg::kwFxMaterial, KW_NO_FIELDS)
 public:
  TextureDensityMaterial() = default;

};

class PyrewellBaseMaterial : public Sg::kwFxMaterial {
  KW_CLASS(PyrewellBaseMaterial, Sg::kwFxMaterial, KW_NO_FIELDS)
 public:
  PyrewellBaseMaterial() = default;
  // Clears `_prepareAffectsRenderState`, then reloadEffect.
  void userInstantiate(bool fromFile) override;
  // While "Pyrewell/@isRunning" or "Saffrel/@isRunning" is on, the effect
  // is the first kwEffect of the loaded file `_fxFilename` names with the
  // extension "kwz" (none when that file is not loaded); then the instance
  // attributes are rebuilt. Also runs when `_fxFilename` is written.
  void reloadEffect();

};

class SystemGBufferMaterial : public PyrewellBaseMaterial {
  KW_CLASS(SystemGBufferMaterial, PyrewellBaseMaterial, KW_NO_FIELDS)
 public:
  SystemGBufferMaterial() = default;

};

class FXAAMaterial : public PyrewellBaseMaterial {
  KW_CLASS(FXAAMaterial, PyrewellBaseMaterial, KW_NO_FIELDS)
 public:
  FXAAMaterial() = default;

};

class DeferredAmbientMaterial : public PyrewellBaseMaterial {
  KW_CLASS(DeferredAmbientMaterial, PyrewellBaseMaterial, KW_NO_FIELDS)
 public:
  DeferredAmbientMaterial() = default;

};

class DeferredLightMaterial : public PyrewellBaseMaterial {
  KW_CLASS(DeferredLightMaterial, PyrewellBaseMaterial, KW_NO_FIELDS)
 public:
  DeferredLightMaterial() = default;

};

class ScreenSpaceShadowMaterial : public PyrewellBaseMaterial {
  KW_CLASS(ScreenSpaceShadowMaterial, PyrewellBaseMaterial, KW_NO_FIELDS)
 public:
  ScreenSpaceShadowMaterial() = default;

};

#define KW_FIELDS_SSAOMaterial(F) \
  KW_MATERIAL_RAND_TEXTURE_FIELD(F)

class SSAOMaterial : public PyrewellBaseMaterial {
  KW_CLASS(SSAOMaterial, PyrewellBaseMaterial, KW_FIELDS_SSAOMaterial)
 public:
  SSAOMaterial() = default;
  Core::kwStringRef _randTexture{"loosetextures-shared:/rand.dds"};
};

#define KW_FIELDS_AOMaterial(F) \
  KW_MATERIAL_RAND_TEXTURE_FIELD(F)

class AOMaterial : public PyrewellBaseMaterial {
  KW_CLASS(AOMaterial, PyrewellBaseMaterial, KW_FIELDS_AOMaterial)
 public:
  AOMaterial() = default;
  Core::kwStringRef _randTexture{"loosetextures-shared:/rand.dds"};
};

#define KW_FIELDS_BilateralBlurMaterial(F) \
  F(_blurScale, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f), ::Sg::kwMarksMaterialDirty{}) \
  F(_blurDepthFalloff, ::Core::kwFloatMetaField, ::Core::kwDefault(100.0f), ::Sg::kwMarksMaterialDirty{}) \
  F(_gaussian, ::Core::kwBoolMetaField, ::Sg::kwMarksMaterialDirty{}) \
  F(_vertical, ::Core::kwBoolMetaField, ::Sg::kwMarksMaterialDirty{})

class BilateralBlurMaterial : public PyrewellBaseMaterial {
  KW_CLASS(BilateralBlurMaterial, PyrewellBaseMaterial, KW_FIELDS_BilateralBlurMaterial)
 public:
  BilateralBlurMaterial() = default;
  float _blurScale = 1.0f;
  float _blurDepthFalloff = 100.0f;
  bool _gaussian = false;
  bool _vertical = false;
};

class PyrewellBaseMaterialList : public Core::kwTObjectList<PyrewellBaseMaterial> {
  KW_CLASS_VIA(PyrewellBaseMaterialList, ::Core::kwObjectList, ::Core::kwTObjectList<PyrewellBaseMaterial>, KW_NO_FIELDS)
 public:
  explicit PyrewellBaseMaterialList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<PyrewellBaseMaterial>(pool) {}
};

// The framework's diffuse material: the engine's, with its texture name
// followed as a ".kwb" file dependency.
class DiffuseMaterial : public Sg::kwDiffuseMaterial {
  KW_CLASS(DiffuseMaterial, Sg::kwDiffuseMaterial, KW_NO_FIELDS)
 public:
  DiffuseMaterial() = default;
};

#define KW_FIELDS_MaterialInfo(F) \
  F(_materials, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwFxMaterialHandleList>(), ::Core::kwConstruct(), \
    ::Core::kwReconstruct())

// The materials of a material file.
class MaterialInfo : public Core::kwInfo {
  KW_CLASS(MaterialInfo, Core::kwInfo, KW_FIELDS_MaterialInfo)
 public:
  MaterialInfo() = default;
  Sg::kwFxMaterialHandleList* _materials = nullptr;
};

// A copy of a material in its own pool that shares nothing mutable with it:
// fresh render-state and instance-attribute lists, rebuilt. Null for null.
Sg::kwFxMaterial* copyMaterial(Sg::kwFxMaterial* source);

// Registers every framework material class.
void kwRegisterFrameworkMaterials();
