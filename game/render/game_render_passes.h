#pragma once

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "framework/entity/entity.h"
#include "game/render/game_materials.h"
#include "game/render/renderer_settings_component.h"
#include "render/attrs/texture_attrs.h"
#include "render/lights/render_lights.h"
#include "render/passes/forward_lit_pass.h"
#include "render/passes/fullscreen_pass.h"
#include "render/passes/render_pass.h"
#include "render/transform/transform_nodes.h"

// The game's four render passes: the scene pass with the game's light set
// and the skybox matrix, the projected shadows, the colour-grading blend
// and the composite of bloom, vignette and overlay. Each reads the
// published RendererSettingsData through its `_settingsData` handle and
// feeds its shader-parameter attributes (made with the pass). The values
// are written on the main thread at each traversal start; the attributes
// are read-only copies, so the draw thread applies the values recorded for
// its frame.

namespace Render {
class kwRenderContext;
}

// The nearest (up to) four of `count` positions to `centre` by squared
// distance, nearest first; one at the same distance as one kept comes
// after it. Writes their indices to `out` and answers how many.
int gameNearestFour(const Math::kwVec3f* positions, int count, const Math::kwVec3f& centre, int out[4]);

// Entry i of a point-light attribute from the light: position, linear
// falloff parameters and intensity-scaled colour.
void gameSetPointLightEntry(PointLightParametersAttr* attr, int i, const Render::kwRenderPointLight* light);

#define KW_GAME_CONSTRUCTED(Class) \
  ::Core::kwRefersTo<Class>(), ::Core::kwConstruct(), ::Core::kwReconstruct(), ::Core::kwNotPersistent()

#define KW_FIELDS_CompositeSceneRenderPass(F)                                                             \
  F(_settingsData, ::Core::kwHandleMetaField, ::Core::kwRefersTo<RendererSettingsData>())                 \
  F(_overlayUnitID, ::Core::kwIntMetaField, ::Core::kwDefault(-1))                                        \
  F(_settingsAttr, ::Core::kwObjectRefMetaField, KW_GAME_CONSTRUCTED(CompositeSceneSettingsAttr))          \
  F(_overlayTextureBindAttr, ::Core::kwObjectRefMetaField, KW_GAME_CONSTRUCTED(::Attrs::kwTextureBindAttr2)) \
  F(_overlayTextureAttr, ::Core::kwObjectRefMetaField, KW_GAME_CONSTRUCTED(::Attrs::kwTextureAttr2))

class CompositeSceneRenderPass : public Render::kwFullScreenRenderPass {
  KW_CLASS(CompositeSceneRenderPass, Render::kwFullScreenRenderPass, KW_FIELDS_CompositeSceneRenderPass)
 public:
  CompositeSceneRenderPass() = default;
  void activate() override;
  void beginTraverse(Render::kwRenderContext* context) override;
  Core::kwHandle _settingsData;
  int _overlayUnitID = -1;
  CompositeSceneSettingsAttr* _settingsAttr = nullptr;        // counted, made with the pass
  Attrs::kwTextureBindAttr2* _overlayTextureBindAttr = nullptr;  // counted, made with the pass
  Attrs::kwTextureAttr2* _overlayTextureAttr = nullptr;          // counted, made with the pass
};

#define KW_FIELDS_LUTBlendRenderPass(F)                                                   \
  F(_settingsData, ::Core::kwHandleMetaField, ::Core::kwRefersTo<RendererSettingsData>()) \
  F(_settingsAttr, ::Core::kwObjectRefMetaField, KW_GAME_CONSTRUCTED(LUTBlendSettingsAttr))

class LUTBlendRenderPass : public Render::kwFullScreenRenderPass {
  KW_CLASS(LUTBlendRenderPass, Render::kwFullScreenRenderPass, KW_FIELDS_LUTBlendRenderPass)
 public:
  LUTBlendRenderPass() = default;
  void userInstantiate(bool fromFile) override;
  // Base activation; a pass read from a file has no model node yet when it
  // is instantiated, so the settings attribute joins the list here (once).
  void activate() override;
  void beginTraverse(Render::kwRenderContext* context) override;
  Core::kwHandle _settingsData;
  LUTBlendSettingsAttr* _settingsAttr = nullptr;  // counted, made with the pass
};

// The blend factor the LUT pass gives its shader when a table its material
// binds is missing (a device that is not high-end loads none): the shader
// then passes the scene through ungraded.
constexpr float kLutBlendNoTables = -1.0f;

#define KW_FIELDS_ProjectiveShadowRenderPass(F)                                                           \
  F(_shadowLight, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Render::kwRenderDirectionalLight>())    \
  F(_settingsData, ::Core::kwHandleMetaField, ::Core::kwRefersTo<RendererSettingsData>())                 \
  F(_projectiveShadowParamatersAttr, ::Core::kwObjectRefMetaField,                                        \
    KW_GAME_CONSTRUCTED(ProjectiveShadowParametersAttr))                                                  \
  F(_shadowTransform, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwTransform>(),              \
    ::Core::kwNotCounted(), ::Core::kwNotPersistent())

class ProjectiveShadowRenderPass : public Render::kwSceneRenderPass {
  KW_CLASS(ProjectiveShadowRenderPass, Render::kwSceneRenderPass, KW_FIELDS_ProjectiveShadowRenderPass)
 public:
  ProjectiveShadowRenderPass() = default;
  void activate() override;
  // A light that does not resolve, or one nearly parallel to the plane,
  // draws nothing that frame.
  void beginTraverse(Render::kwRenderContext* context) override;
  void endTraverse(Render::kwRenderContext* context) override;
  // Whether this frame's shadow is drawn.
  bool _drawThisFrame = true;
  Core::kwHandle _shadowLight;
  Core::kwHandle _settingsData;
  ProjectiveShadowParametersAttr* _projectiveShadowParamatersAttr = nullptr;  // counted, made with the pass
  Sg::kwTransform* _shadowTransform = nullptr;  // not counted: a node of the pass's tree, set on activation
};

#define KW_FIELDS_Wyl3SceneRenderPass(F)                                                                       \
  F(_settingsData, ::Core::kwHandleMetaField, ::Core::kwRefersTo<RendererSettingsData>())                      \
  F(_secondaryLightHandle, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Render::kwRenderDirectionalLight>()) \
  F(_tertiaryLightHandle, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Render::kwRenderDirectionalLight>())  \
  F(_pointLights, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Render::kwRenderPointLightList>())           \
  F(_dynamicPointLights, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Render::kwRenderPointLightList>())    \
  F(_dynamicEntities, ::Core::kwHandleMetaField, ::Core::kwRefersTo<EntityHandleList>())                       \
  F(_directionalLightParamatersAttr, ::Core::kwObjectRefMetaField,                                             \
    KW_GAME_CONSTRUCTED(DirectionalLightParametersAttr))                                                       \
  F(_pointLightParametersAttr, ::Core::kwObjectRefMetaField, KW_GAME_CONSTRUCTED(PointLightParametersAttr))    \
  F(_ambientLightParametersAttr, ::Core::kwObjectRefMetaField, KW_GAME_CONSTRUCTED(AmbientLightParametersAttr)) \
  F(_skyboxParallaxParametersAttr, ::Core::kwObjectRefMetaField,                                               \
    KW_GAME_CONSTRUCTED(SkyboxParallaxParametersAttr))

class Wyl3SceneRenderPass : public Render::kwForwardLitRenderPass {
  KW_CLASS(Wyl3SceneRenderPass, Render::kwForwardLitRenderPass, KW_FIELDS_Wyl3SceneRenderPass)
 public:
  Wyl3SceneRenderPass() = default;
  void activate() override;
  void beginTraverse(Render::kwRenderContext* context) override;
  Core::kwHandle _settingsData;
  Core::kwHandle _secondaryLightHandle;
  Core::kwHandle _tertiaryLightHandle;
  Core::kwHandle _pointLights;
  Core::kwHandle _dynamicPointLights;
  Core::kwHandle _dynamicEntities;
  DirectionalLightParametersAttr* _directionalLightParamatersAttr = nullptr;  // counted, made with the pass
  PointLightParametersAttr* _pointLightParametersAttr = nullptr;              // counted, made with the pass
  AmbientLightParametersAttr* _ambientLightParametersAttr = nullptr;          // counted, made with the pass
  SkyboxParallaxParametersAttr* _skyboxParallaxParametersAttr = nullptr;      // counted, made with the pass
};
