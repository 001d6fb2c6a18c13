#pragma once

#include "core/object/containers/element_pool.h"
#include "core/object/containers/object_list.h"
#include "render/attrs/shader_param_attrs.h"
#include "render/lights/render_lights.h"
#include "render/model/model.h"
#include "render/passes/fullscreen_pass.h"
#include "render/transform/transform_nodes.h"

// Deferred lighting: a scene pass that draws one light volume per point or
// spot light (a unit sphere or a cone with its apex at the origin opening
// along -z, scaled and placed by the light) and a full-screen pass that
// applies the directional light; both add their light into the frame. Each
// light is a kwDeferredLight: a model drawing the volume under a light
// attribute that sets the light's shader constants.


#define KW_DL_CONSTANTS(C)                                              \
  C(kw_light_view_direction, Math::kwVec4f, _lightViewDirection)        \
  C(kw_light_view_position, Math::kwVec4f, _lightViewPosition)          \
  C(kw_light_direction, Math::kwVec4f, _lightDirection)                 \
  C(kw_light_position, Math::kwVec4f, _lightPosition)                   \
  C(kw_light_color, Math::kwVec4f, _lightColor)                         \
  C(kw_light_props, Math::kwVec4f, _lightProps)                         \
  C(b_point_light, int, static_cast<int>(_pointLight))                  \
  C(b_spot_light, int, static_cast<int>(_spotLight))                    \
  C(b_dir_light, int, static_cast<int>(_dirLight))

#define KW_FIELDS_kwDeferredLightAttr(F)                                                               \
  F(_lightViewDirection, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(0.0f, 0.0f, -1.0f, 0.0f)))    \
  F(_lightViewPosition, Math::kwVec4fMetaField)                                                        \
  F(_lightDirection, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(0.0f, 0.0f, -1.0f, 0.0f)))        \
  F(_lightPosition, Math::kwVec4fMetaField)                                                            \
  F(_lightColor, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)))             \
  F(_lightProps, Math::kwVec4fMetaField)                                                               \
  F(_pointLight, kwBoolMetaField)                                                                      \
  F(_spotLight, kwBoolMetaField)                                                                       \
  F(_dirLight, kwBoolMetaField)                                                                        \
  KW_SP_STATIC_PAIR(F, kwDeferredLightAttr, kw_light_view_direction)                                   \
  KW_SP_STATIC_PAIR(F, kwDeferredLightAttr, kw_light_view_position)                                    \
  KW_SP_STATIC_PAIR(F, kwDeferredLightAttr, kw_light_direction)                                        \
  KW_SP_STATIC_PAIR(F, kwDeferredLightAttr, kw_light_position)                                         \
  KW_SP_STATIC_PAIR(F, kwDeferredLightAttr, kw_light_color)                                            \
  KW_SP_STATIC_PAIR(F, kwDeferredLightAttr, kw_light_props)                                            \
  KW_SP_STATIC_PAIR(F, kwDeferredLightAttr, b_point_light)                                             \
  KW_SP_STATIC_PAIR(F, kwDeferredLightAttr, b_spot_light)                                              \
  KW_SP_STATIC_PAIR(F, kwDeferredLightAttr, b_dir_light)

#define KW_DL_STATIC_MEMBERS(c, type, value) \
  inline static Core::kwStringRef _##c##Name;  \
  inline static int _##c##Handle = -1;

class kwDeferredLightAttr : public Attrs::kwVisualAttribute {
  KW_CLASS(kwDeferredLightAttr, Attrs::kwVisualAttribute, KW_FIELDS_kwDeferredLightAttr)
  kwDeferredLightAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;

  Math::kwVec4f _lightViewDirection{0.0f, 0.0f, -1.0f, 0.0f};
  Math::kwVec4f _lightViewPosition{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _lightDirection{0.0f, 0.0f, -1.0f, 0.0f};
  Math::kwVec4f _lightPosition{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _lightColor{1.0f, 1.0f, 1.0f, 1.0f};
  Math::kwVec4f _lightProps{0.0f, 0.0f, 0.0f, 0.0f};
  bool _pointLight = false;
  bool _spotLight = false;
  bool _dirLight = false;
  KW_DL_CONSTANTS(KW_DL_STATIC_MEMBERS)
};

#define KW_FIELDS_kwDeferredLight(F)                                                                                   \
  F(_lightAttr, kwObjectRefMetaField, kwRefersTo<kwDeferredLightAttr>(), kwConstruct(), kwReconstruct(), kwNotPersistent()) \
  F(_depthStateAttr, kwObjectRefMetaField, kwRefersTo<Attrs::kwDepthStateAttr>(), kwConstruct(), kwReconstruct(),     \
    kwNotPersistent())                                                                                                  \
  F(_depthFunctionAttr, kwObjectRefMetaField, kwRefersTo<Attrs::kwDepthFunctionAttr>(), kwConstruct(), kwReconstruct(), \
    kwNotPersistent())                                                                                                  \
  F(_depthWriteStateAttr, kwObjectRefMetaField, kwRefersTo<Attrs::kwDepthWriteStateAttr>(), kwConstruct(),            \
    kwReconstruct(), kwNotPersistent())                                                                                 \
  F(_cullFaceAttr, kwObjectRefMetaField, kwRefersTo<Attrs::kwCullFaceAttr>(), kwConstruct(), kwReconstruct(),         \
    kwNotPersistent())                                                                                                  \
  F(_renderLight, kwObjectRefMetaField, kwRefersTo<Render::kwRenderLight>())                                           \
  F(_model, kwObjectRefMetaField, kwRefersTo<Render::kwModel>(), kwConstruct(), kwReconstruct(), kwNotPersistent())   \
  F(_sceneGraphNode, kwObjectRefMetaField, kwRefersTo<Sg::kwGroup>(), kwConstruct(), kwReconstruct(), kwNotPersistent())

// The light's model holds its attribute set (the light's constants and
// the volume's depth and cull state) over `_sceneGraphNode` (the volume);
// the model's root transform places the volume (scale, turn, move).
class kwDeferredLight : public Core::kwObject {
  KW_CLASS(kwDeferredLight, Core::kwObject, KW_FIELDS_kwDeferredLight)
  kwDeferredLight() = default;
  void userInstantiate(bool fromFile) override;

  // Recomputes the constants, the volume's matrix and its depth and cull
  // state from the light and the render context's "main" camera.
  void update(Render::kwRenderCamera* camera);
  void update();
  // Replaces the volume scene under `_sceneGraphNode`.
  void setVolume(Sg::kwNode* node);
  static kwDeferredLight* create(Core::kwMemoryPool* pool);
  // The volume's matrix (scale, rotation, translation).
  const Math::kwMatrix44f& getVolumeMatrix() const;

  kwDeferredLightAttr* _lightAttr = nullptr;                 // created with the light
  Attrs::kwDepthStateAttr* _depthStateAttr = nullptr;        // created with the light
  Attrs::kwDepthFunctionAttr* _depthFunctionAttr = nullptr;  // created with the light
  Attrs::kwDepthWriteStateAttr* _depthWriteStateAttr = nullptr;  // created with the light
  Attrs::kwCullFaceAttr* _cullFaceAttr = nullptr;            // created with the light
  Render::kwRenderLight* _renderLight = nullptr;             // counted
  Render::kwModel* _model = nullptr;                         // created with the light
  Sg::kwGroup* _sceneGraphNode = nullptr;                    // created with the light
};

KW_GFX_OBJECT_LIST(kwDeferredLightList, kwDeferredLight)

// The pool the class's lights may be kept in.
class kwDeferredLightPool : public Core::kwTPool<kwDeferredLight> {
  KW_CLASS_VIA(kwDeferredLightPool, ::Core::kwPool, ::Core::kwTPool<kwDeferredLight>, KW_NO_FIELDS)
  explicit kwDeferredLightPool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwDeferredLight>(pool) {}
};

#define KW_FIELDS_kwDeferredShadingRenderPass(F)                                                                    \
  F(_pointLights, kwObjectRefMetaField, kwRefersTo<Render::kwRenderLightList>(), kwConstruct(), kwReconstruct(),   \
    kwNotPersistent())                                                                                               \
  F(_spotLights, kwObjectRefMetaField, kwRefersTo<Render::kwRenderLightList>(), kwConstruct(), kwReconstruct(),    \
    kwNotPersistent())                                                                                               \
  F(_deferredLights, kwObjectRefMetaField, kwRefersTo<kwDeferredLightList>(), kwConstruct(), kwReconstruct(),       \
    kwNotPersistent())                                                                                               \
  F(_pointLightSceneGraph, kwObjectRefMetaField, kwRefersTo<Sg::kwNode>(), kwNotPersistent())                       \
  F(_spotLightSceneGraph, kwObjectRefMetaField, kwRefersTo<Sg::kwNode>(), kwNotPersistent())                        \
  F(_pointLightFileName, kwStringMetaField, kwDefault("models-shared:/sphere.kwz"), kwNotPersistent())              \
  F(_spotLightFileName, kwStringMetaField, kwDefault("models-shared:/cone.kwz"), kwNotPersistent())

// Activation takes the volume scenes from the loaded volume files (nothing
// is loaded here); setVolumeScenes hands them over directly.
class kwDeferredShadingRenderPass : public Render::kwSceneRenderPass {
  KW_CLASS(kwDeferredShadingRenderPass, Render::kwSceneRenderPass, KW_FIELDS_kwDeferredShadingRenderPass)
  kwDeferredShadingRenderPass() = default;
  void activate() override;
  void deactivate() override;
  void beginTraverse(Render::kwRenderContext* context) override;
  void addLight(Render::kwRenderLight* light) override;
  void removeLight(Render::kwRenderLight* light) override;
  void setVolumeScenes(Sg::kwNode* point, Sg::kwNode* spot);

  Render::kwRenderLightList* _pointLights = nullptr;   // created with the pass
  Render::kwRenderLightList* _spotLights = nullptr;    // created with the pass
  kwDeferredLightList* _deferredLights = nullptr;      // created with the pass
  Sg::kwNode* _pointLightSceneGraph = nullptr;         // counted
  Sg::kwNode* _spotLightSceneGraph = nullptr;          // counted
  Core::kwStringRef _pointLightFileName{"models-shared:/sphere.kwz"};
  Core::kwStringRef _spotLightFileName{"models-shared:/cone.kwz"};
};

#define KW_FIELDS_kwDeferredAmbientRenderPass(F)                                                                   \
  F(_deferredLight, kwObjectRefMetaField, kwRefersTo<kwDeferredLight>(), kwConstruct(), kwReconstruct(),           \
    kwNotPersistent())                                                                                              \
  F(_reconstructionConstant, kwObjectRefMetaField, kwRefersTo<Attrs::kwShaderConstantVector>(), kwConstruct(),     \
    kwReconstruct(), kwNotPersistent())                                                                             \
  F(_inverseViewShaderConstant, kwObjectRefMetaField, kwRefersTo<Attrs::kwShaderConstantMatrix>(), kwConstruct(),  \
    kwReconstruct(), kwNotPersistent())

class kwDeferredAmbientRenderPass : public Render::kwFullScreenRenderPass {
  KW_CLASS(kwDeferredAmbientRenderPass, Render::kwFullScreenRenderPass, KW_FIELDS_kwDeferredAmbientRenderPass)
  kwDeferredAmbientRenderPass() = default;
  void activate() override;
  void beginTraverse(Render::kwRenderContext* context) override;
  void addLight(Render::kwRenderLight* light) override;
  void removeLight(Render::kwRenderLight* light) override;

  kwDeferredLight* _deferredLight = nullptr;                            // created with the pass
  Attrs::kwShaderConstantVector* _reconstructionConstant = nullptr;     // created with the pass
  Attrs::kwShaderConstantMatrix* _inverseViewShaderConstant = nullptr;  // created with the pass
};
