#pragma once

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "core/utils/random_state.h"
#include "framework/app/build_data.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/image/image2.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec4.h"
#include "render/scene/diffuse_material.h"

namespace Render {
class kwRenderCamera;
}
class WindManagerComponent;

#define KW_GAME_WRAP_FIELD(F, name)                                                                        \
  F(name, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum},              \
    ::Core::kwDefault<int>(::Gfx::KW_GFX_TEXTURE_WRAP_REPEAT))

// Change hooks: the image name refreshes the image and the transform; the
// offset, scale and angle rebuild the transform.
void overlayEffectPrepare(Core::kwObject* effect);
void overlayEffectTransform(Core::kwObject* effect);
struct OverlayPrepares {
  void apply(Core::kwMetaField* field) const { field->setInvFunction(&overlayEffectPrepare); }
};
struct OverlayTransforms {
  void apply(Core::kwMetaField* field) const { field->setInvFunction(&overlayEffectTransform); }
};

#define KW_FIELDS_OverlayEffect(F)                                                                          \
  F(_textureName, ::Core::kwStringMetaField, OverlayPrepares{},                                             \
    ::Core::kwFieldAttribute<::InstalledExtensionAttribute>{                                                \
        [](::InstalledExtensionAttribute* a) { a->_value = ::Core::kwStringRef(".kwz"); }},                 \
    ::Core::kwFieldAttribute<::FileDependencyAttribute>{})                                                  \
  F(_textureOffset, ::Math::kwVec2fMetaField, OverlayTransforms{})                                          \
  F(_textureScale, ::Math::kwVec2fMetaField, ::Core::kwDefault(::Math::kwVec2f(1.0f, 1.0f)), OverlayTransforms{}) \
  F(_textureRotationAngle, ::Core::kwFloatMetaField, OverlayTransforms{})                                   \
  KW_GAME_WRAP_FIELD(F, _textureWrapU)                                                                      \
  KW_GAME_WRAP_FIELD(F, _textureWrapV)                                                                      \
  F(_transparencyRange, ::Math::kwVec2fMetaField, ::Core::kwDefault(::Math::kwVec2f(0.0f, 1.0f)))           \
  F(_distanceFadeInRange, ::Math::kwVec2fMetaField, ::Core::kwDefault(::Math::kwVec2f(480.0f, 1800.0f)))    \
  F(_parallax, ::Core::kwFloatMetaField)                                                                    \
  F(_enableDistanceFadeIn, ::Core::kwBoolMetaField)                                                         \
  F(_windSpeedFadeInRange, ::Math::kwVec2fMetaField, ::Core::kwDefault(::Math::kwVec2f(0.0f, 2000.0f)))     \
  F(_enableWindSpeedFadeIn, ::Core::kwBoolMetaField)                                                        \
  F(_accumulatedTranslation, ::Math::kwVec2fMetaField, ::Core::kwNotPersistent())                           \
  F(_textureTransform, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Sg::kDiffuseIdentity),            \
    ::Core::kwNotPersistent())                                                                              \
  F(_imageHandle, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Gfx::kwImage2>(), ::Core::kwNotPersistent()) \
  F(_imageSize, ::Math::kwVec4fMetaField, ::Core::kwNotPersistent())                                        \
  F(_rng, ::Core::kwStaticMetaField,                                                                        \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                         \
        &::Core::kwStaticStorage<&OverlayEffect::_rng, &OverlayEffect::_classMeta, ::Utils::kwRandomMetaField, \
                                 ::Core::kwNotPersistent>},                                                 \
    ::Core::kwNotPersistent())                                                                              \
  F(_transparency, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f), ::Core::kwNotPersistent())           \
  F(_transform, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Sg::kDiffuseIdentity), ::Core::kwNotPersistent()) \
  F(_windManager, ::Core::kwHandleMetaField, ::Core::kwRefersTo<WindManagerComponent>(), ::Core::kwNotPersistent())

// A full-screen texture laid over the composed scene (clouds, fog, rain):
// its image, tiling, rotation, opacity and movement with the camera and
// the level's wind. The renderer settings load it by name and update it
// every frame.
//
// Loaded from files: a texture scale component of 0 counts as 1 (reported
// at load), and a fade range whose two ends are equal fades as a step at
// that end.
class OverlayEffect : public Core::kwNamedObject {
  KW_CLASS(OverlayEffect, Core::kwNamedObject, KW_FIELDS_OverlayEffect)
 public:
  OverlayEffect() = default;

  // Refreshes the image (its handle and size), then the texture transform.
  virtual void prepare();
  // The frame's opacity and transform from the camera (may be null) and the
  // wind; `seconds` is the frame step.
  virtual void update(float seconds, Render::kwRenderCamera* camera);

  void refreshImage();
  void updateTextureTransform();
  void onFileLoaded() override;

  Core::kwStringRef _textureName;
  Math::kwVec2f _textureOffset{0.0f, 0.0f};
  Math::kwVec2f _textureScale{1.0f, 1.0f};
  float _textureRotationAngle = 0.0f;
  int _textureWrapU = Gfx::KW_GFX_TEXTURE_WRAP_REPEAT;
  int _textureWrapV = Gfx::KW_GFX_TEXTURE_WRAP_REPEAT;
  Math::kwVec2f _transparencyRange{0.0f, 1.0f};
  Math::kwVec2f _distanceFadeInRange{480.0f, 1800.0f};
  float _parallax = 0.0f;
  bool _enableDistanceFadeIn = false;
  Math::kwVec2f _windSpeedFadeInRange{0.0f, 2000.0f};
  bool _enableWindSpeedFadeIn = false;
  Math::kwVec2f _accumulatedTranslation{0.0f, 0.0f};
  Math::kwMatrix44f _textureTransform = ::Sg::kDiffuseIdentity;
  Core::kwHandle _imageHandle;
  Math::kwVec4f _imageSize{0.0f, 0.0f, 0.0f, 0.0f};
  static inline Utils::kwRandomState _rng;  // shared by every overlay, not drawn from
  float _transparency = 1.0f;
  Math::kwMatrix44f _transform = ::Sg::kDiffuseIdentity;
  Core::kwHandle _windManager;
};
