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
#include "gfx/device/gfx_statics.h"
#include "render/attrs/attr.h"
#include "ui/framework/trellis_material.h"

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
// On the interface's TrellisMaterial: MonochromeUnlitMaterial (a grey
// scale) and TrellisWipeMaterial, whose wipe colour and progress reach the
// shader through its TrellisWipeParametersAttr.
//
// A material builds its instance attributes from its effect when it is
// read from a file (or at its first rebuild, when the effect file comes
// later). The project ships the effect files its samples use (the sample
// cube's "shaders-shared:/StandardDiffuse.fx", packed as
// shaders-shared:/StandardDiffuse.kwz); a material whose effect is not
// loaded draws its render state alone.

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

#define KW_FIELDS_MonochromeUnlitMaterial(F) \
  F(_monochromeScale, ::Core::kwFloatMetaField, ::Core::kwDefault(0.9f), ::Sg::kwMarksMaterialDirty{})

class MonochromeUnlitMaterial : public TrellisMaterial {
  KW_CLASS(MonochromeUnlitMaterial, TrellisMaterial, KW_FIELDS_MonochromeUnlitMaterial)
 public:
  MonochromeUnlitMaterial() = default;
  float _monochromeScale = 0.9f;
};

// The wipe parameters a TrellisWipeMaterial hands its shader: the colour and
// the progress as an angle in radians (-pi at the start, pi at the end).
// The shader-constant indices, looked up once by synchronizeDefault, are
// shared by every instance (-1 until then; apply writes nothing before).
#define KW_FIELDS_TrellisWipeParametersAttr(F)                                                                    \
  F(_wipeColor, ::Math::kwVec4fMetaField, ::Core::kwDefault(::Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)))           \
  F(_wipeProgress, ::Core::kwFloatMetaField)                                                                     \
  F(__wipeColorHandle, ::Core::kwStaticMetaField,                                                                \
    KW_GFX_STATIC(TrellisWipeParametersAttr, __wipeColorHandle, ::Core::kwIntMetaField), ::Core::kwNotPersistent()) \
  F(__wipeProgressHandle, ::Core::kwStaticMetaField,                                                             \
    KW_GFX_STATIC(TrellisWipeParametersAttr, __wipeProgressHandle, ::Core::kwIntMetaField), ::Core::kwNotPersistent())

class TrellisWipeParametersAttr : public Attrs::kwVisualAttribute {
  KW_CLASS(TrellisWipeParametersAttr, Attrs::kwVisualAttribute, KW_FIELDS_TrellisWipeParametersAttr)
 public:
  TrellisWipeParametersAttr() = default;
  // Writes both constants at the kept indices.
  void apply(Gfx::kwVisualContext* vc) override;
  // Looks both indices up (making the constants when new), keeps them and
  // writes both constants.
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;

  static constexpr const char* kWipeColorName = "_wipeColor";
  static constexpr const char* kWipeProgressName = "_wipeProgress";

  Math::kwVec4f _wipeColor{1.0f, 1.0f, 1.0f, 1.0f};
  float _wipeProgress = 0.0f;
  inline static int __wipeColorHandle = -1;
  inline static int __wipeProgressHandle = -1;
};

// The change function of a wipe material's `_wipeProgress`.
struct kwUpdatesWipe {
  void apply(Core::kwMetaField* field) const;
};

#define KW_FIELDS_TrellisWipeMaterial(F)                                                                        \
  F(_wipeColor, ::Math::kwVec4fMetaField, ::Core::kwDefault(::Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)),           \
    ::Sg::kwMarksMaterialDirty{})                                                                               \
  F(_wipeProgress, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f), ::kwUpdatesWipe{})

// A UI material with a wipe transition: a new colour reaches the shader at
// the next rebuild, a new progress at once.
class TrellisWipeMaterial : public TrellisMaterial {
  KW_CLASS(TrellisWipeMaterial, TrellisMaterial, KW_FIELDS_TrellisWipeMaterial)
 public:
  TrellisWipeMaterial() = default;
  // The wipe attribute (made when missing) takes the colour and the angle,
  // then the base.
  void updateInstanceAttrs() override;
  // The wipe attribute is made first: the instance lists the base makes
  // take the render state as it is then.
  void onFileLoaded() override;
  // Only the angle of the wipe attribute (made when missing); no rebuild.
  void updateWipeProgress();
  // The progress as the shader's angle: (progress - 0.5) * 2 * pi.
  static float wipeAngle(float progress) { return (progress - 0.5f) * 2.0f * 3.1415927f; }

  Math::kwVec4f _wipeColor{1.0f, 1.0f, 1.0f, 1.0f};
  float _wipeProgress = 1.0f;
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
