#pragma once

#include "components/component/component.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/app/build_data.h"
#include "framework/entity/entity.h"
#include "framework/localization/localization.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/image/image2.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/plane.h"
#include "math/vec4.h"
#include "render/lights/render_lights.h"
#include "render/scene/diffuse_material.h"

class OverlayEffect;
class WibbleTimeParametersAttr;

// The scene's look as the game's render passes read it, published by the
// level's RendererSettingsComponent under ("system", "RendererSettings").
#define KW_FIELDS_RendererSettingsData(F)                                                                     \
  F(_ambientLightColor, ::Math::kwVec4fMetaField)                                                             \
  F(_lutBlendFactor, ::Core::kwFloatMetaField)                                                                \
  F(_vignetteScale, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f))                                       \
  F(_bloomScale, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f))                                          \
  F(_overlayTransparency, ::Core::kwFloatMetaField)                                                           \
  F(_overlayTransform, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Sg::kDiffuseIdentity))              \
  F(_overlayTextureWrapU, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum}, \
    ::Core::kwDefault<int>(::Gfx::KW_GFX_TEXTURE_WRAP_REPEAT))                                                \
  F(_overlayTextureWrapV, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum}, \
    ::Core::kwDefault<int>(::Gfx::KW_GFX_TEXTURE_WRAP_REPEAT))                                                \
  F(_overlayImage, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Gfx::kwImage2>())                          \
  F(_shadowColor, ::Math::kwVec4fMetaField, ::Core::kwDefault(::Math::kwVec4f(0.5f, 0.5f, 0.5f, 1.0f)))        \
  F(_shadowPlane, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Math::kwPlane>())                        \
  F(_skyboxParallax, ::Core::kwFloatMetaField, ::Core::kwDefault(0.1f))

class RendererSettingsData : public Core::kwObject {
  KW_CLASS(RendererSettingsData, Core::kwObject, KW_FIELDS_RendererSettingsData)
 public:
  explicit RendererSettingsData(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Math::kwVec4f _ambientLightColor{0.0f, 0.0f, 0.0f, 0.0f};
  float _lutBlendFactor = 0.0f;
  float _vignetteScale = 1.0f;
  float _bloomScale = 1.0f;
  float _overlayTransparency = 0.0f;
  Math::kwMatrix44f _overlayTransform = ::Sg::kDiffuseIdentity;
  int _overlayTextureWrapU = Gfx::KW_GFX_TEXTURE_WRAP_REPEAT;
  int _overlayTextureWrapV = Gfx::KW_GFX_TEXTURE_WRAP_REPEAT;
  Core::kwHandle _overlayImage;
  Math::kwVec4f _shadowColor{0.5f, 0.5f, 0.5f, 1.0f};
  Math::kwPlane* _shadowPlane = nullptr;  // counted
  float _skyboxParallax = 0.1f;
};

// A file name the build installs and loads as a KWZ object file.
#define KW_GAME_KWZ_FILE                                                                                 \
  ::Core::kwFieldAttribute<::InstalledExtensionAttribute>{                                              \
      [](::InstalledExtensionAttribute* a) { a->_value = ::Core::kwStringRef(".kwz"); }}
#define KW_GAME_RUNTIME_REF(Class) \
  ::Core::kwRefersTo<Class>(), ::Core::kwConstruct(), ::Core::kwReconstruct(), ::Core::kwNotPersistent()

struct RendererSettingsHook {
  void (*function)(Core::kwObject*);
  void apply(Core::kwMetaField* field) const { field->setInvFunction(function); }
};
#define KW_GAME_HOOK(name) RendererSettingsHook{&rendererSettings##name}

#define KW_FIELDS_RendererSettingsComponent(F)                                                                   \
  F(_settings, ::Core::kwObjectRefMetaField, KW_GAME_RUNTIME_REF(RendererSettingsData))                          \
  F(_ambientLightColor, ::Math::kwVec4fMetaField, ::Core::kwDefault(::Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f)), KW_GAME_HOOK(Copy))     \
  F(_colorLUTName1, ::Core::kwStringMetaField, ::Core::kwDefault("loosetextures:/luts/lut_identity_16.tga"),      \
    KW_GAME_KWZ_FILE, KW_GAME_HOOK(LUT1))                                                                                            \
  F(_colorLUTName2, ::Core::kwStringMetaField, ::Core::kwDefault("loosetextures:/luts/lut_identity_16.tga"),      \
    KW_GAME_KWZ_FILE, KW_GAME_HOOK(LUT2))                                                                                            \
  F(_lutBlendFactor, ::Core::kwFloatMetaField, KW_GAME_HOOK(Copy))                                                                   \
  F(_vignetteName, ::Core::kwStringMetaField, ::Core::kwDefault("loosetextures:/vignettes/vignette.png"),         \
    KW_GAME_KWZ_FILE, KW_GAME_HOOK(Vignette))                                                                                            \
  F(_vignetteScale, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f), KW_GAME_HOOK(Copy))                                          \
  F(_overlayName, ::Core::kwStringMetaField, KW_GAME_KWZ_FILE, KW_GAME_HOOK(Overlay))                                                   \
  F(_overlayCameraName, ::Core::kwStringMetaField, ::Core::kwDefault("main"))                                    \
  F(_bloomScale, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f), KW_GAME_HOOK(Copy))                                             \
  F(_skyboxParallax, ::Core::kwFloatMetaField, ::Core::kwDefault(0.1f), KW_GAME_HOOK(Copy))                                         \
  F(_shadowColor, ::Math::kwVec4fMetaField, ::Core::kwDefault(::Math::kwVec4f(0.5f, 0.5f, 0.5f, 1.0f)), KW_GAME_HOOK(Copy))           \
  F(_shadowPlane, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Math::kwPlane>(), KW_GAME_HOOK(Copy))                           \
  F(_postProcessMaterialFile, ::Core::kwStringMetaField, ::Core::kwDefault("materials:/PostProcess_materials.kwx"), \
    KW_GAME_KWZ_FILE, ::Core::kwFieldAttribute<::FileDependencyAttribute>{})                                     \
  F(_overlayEffect, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<OverlayEffect>(), ::Core::kwNotPersistent()) \
  F(_targetBlendDuration, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                   \
  F(_totalBlendDuration, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                    \
  F(_queuedLUTBlendTime, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                    \
  F(_queuedLUTFilePath, ::Core::kwStringMetaField, ::Core::kwNotPersistent())                                    \
  F(_blendUp, ::Core::kwBoolMetaField, ::Core::kwDefault(true), ::Core::kwNotPersistent())                       \
  F(_blending, ::Core::kwBoolMetaField, ::Core::kwNotPersistent())                                               \
  F(_loadedColorLut1, ::Core::kwStringMetaField, ::Core::kwNotPersistent())                                      \
  F(_loadedColorLut2, ::Core::kwStringMetaField, ::Core::kwNotPersistent())                                      \
  F(_loadedOverlay, ::Core::kwStringMetaField, ::Core::kwNotPersistent())                                        \
  F(_loadedVignette, ::Core::kwStringMetaField, ::Core::kwNotPersistent())                                       \
  F(_pointLights, ::Core::kwObjectRefMetaField, KW_GAME_RUNTIME_REF(::Render::kwRenderPointLightList))           \
  F(_dynamicPointLights, ::Core::kwObjectRefMetaField, KW_GAME_RUNTIME_REF(::Render::kwRenderPointLightList))    \
  F(_dynamicEntities, ::Core::kwObjectRefMetaField, KW_GAME_RUNTIME_REF(EntityHandleList))                       \
  F(_wibbleTimeParametersAttr, ::Core::kwObjectRefMetaField, KW_GAME_RUNTIME_REF(WibbleTimeParametersAttr))

// A level's look: colour grading with cross-fades between two lookup
// tables, the vignette, a scrolling overlay, bloom, the ambient light, the
// skybox parallax and the projected shadows' colour and plane. It keeps its
// RendererSettingsData up to date and publishes it for the game's passes.
//
// Only a high-end device loads the LUTs, the vignette and the overlay; the
// numbers are copied on every device. The first component of the running
// levels keeps the published settings name.
class RendererSettingsComponent : public Component {
  KW_CLASS(RendererSettingsComponent, Component, KW_FIELDS_RendererSettingsComponent)
 public:
  explicit RendererSettingsComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  void onInitialize() override;
  void onPostInitialize() override;
  void onStart() override;
  void onDeinitialize() override;
  void onEnabled() override { onInitialize(); }
  void onDisabled() override { onDeinitialize(); }
  void onUpdate(float seconds) override;

  // The cross-fade asked for: the next update fades to the file (a later
  // call before that replaces it; a fade running lets it wait).
  void blendToLUT(const char* path, float seconds);

  // The change hooks (also run by the script setters): the numbers and the
  // plane copy into the settings object, the image names reload their
  // slot, the overlay name reloads the overlay.
  void copyNumbers();
  // A number, colour or plane that is not finite takes its default (no
  // plane), reported; run before the numbers are copied.
  void refuseNonFinite();
  void applyColorLUT1();
  void applyColorLUT2();
  void applyVignette();
  void applyOverlay();

  // Whether the running device may load the images and the overlay: the
  // device settings' high-end flag (no device settings: not high-end).
  // Tests put their own answer in `_highEndQuery`.
  static bool isHighEndDevice();
  static inline bool (*_highEndQuery)() = nullptr;

  RendererSettingsData* _settings = nullptr;  // counted, made with the component
  Math::kwVec4f _ambientLightColor{0.0f, 0.0f, 0.0f, 1.0f};
  Core::kwStringRef _colorLUTName1;
  Core::kwStringRef _colorLUTName2;
  float _lutBlendFactor = 0.0f;
  Core::kwStringRef _vignetteName;
  float _vignetteScale = 1.0f;
  Core::kwStringRef _overlayName;
  Core::kwStringRef _overlayCameraName;
  float _bloomScale = 1.0f;
  float _skyboxParallax = 0.1f;
  Math::kwVec4f _shadowColor{0.5f, 0.5f, 0.5f, 1.0f};
  Math::kwPlane* _shadowPlane = nullptr;  // counted
  Core::kwStringRef _postProcessMaterialFile;
  OverlayEffect* _overlayEffect = nullptr;  // counted
  float _targetBlendDuration = 0.0f;
  float _totalBlendDuration = 0.0f;
  float _queuedLUTBlendTime = 0.0f;
  Core::kwStringRef _queuedLUTFilePath;
  bool _blendUp = true;
  bool _blending = false;
  Core::kwStringRef _loadedColorLut1;
  Core::kwStringRef _loadedColorLut2;
  Core::kwStringRef _loadedOverlay;
  Core::kwStringRef _loadedVignette;
  Render::kwRenderPointLightList* _pointLights = nullptr;         // counted, made with the component
  Render::kwRenderPointLightList* _dynamicPointLights = nullptr;  // counted, made with the component
  EntityHandleList* _dynamicEntities = nullptr;                   // counted, made with the component
  WibbleTimeParametersAttr* _wibbleTimeParametersAttr = nullptr;  // counted, made with the component

 private:
  void loadSlot(const char* slot, const Core::kwStringRef& name, Core::kwStringRef& loaded);
  void loadOverlay();
  void updateCrossFade(float seconds);
  void setBlendFactor(float factor);
};

// The change hooks as the fields carry them.
void rendererSettingsCopy(Core::kwObject* component);
void rendererSettingsLUT1(Core::kwObject* component);
void rendererSettingsLUT2(Core::kwObject* component);
void rendererSettingsVignette(Core::kwObject* component);
void rendererSettingsOverlay(Core::kwObject* component);
