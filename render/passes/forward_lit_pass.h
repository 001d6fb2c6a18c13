#pragma once

#include "core/object/meta/meta_field.h"
#include "math/meta/math_meta_fields.h"
#include "render/lights/render_lights.h"
#include "render/passes/render_pass.h"

// Parallax and forward-lit scene passes. A parallax pass scales the
// translation of its camera's view by a factor before walking its scene
// (0: the scene stays around the camera, a sky layer; 1: it moves as the
// main scene). The forward-lit pass adds the sun, haze, cloud cover and
// light transmission settings, each carried to the shaders by a
// shader-parameter attribute of its default render state.

namespace Render {

#define KW_FIELDS_kwParallaxRenderData(F) F(_parallax, kwFloatMetaField)

class kwParallaxRenderData : public Core::kwObject {
  KW_CLASS(kwParallaxRenderData, Core::kwObject, KW_FIELDS_kwParallaxRenderData)
  kwParallaxRenderData() = default;
  float _parallax = 0.0f;
};

#define KW_FIELDS_kwParallaxRenderPass(F) F(_params, kwHandleMetaField, kwRefersTo<kwParallaxRenderData>())

class kwParallaxRenderPass : public kwSceneRenderPass {
  KW_CLASS(kwParallaxRenderPass, kwSceneRenderPass, KW_FIELDS_kwParallaxRenderPass)
  kwParallaxRenderPass() = default;
  void beginTraverse(kwRenderContext* context) override;
  // The view with the x, y and z of its translation row scaled.
  static Math::kwMatrix44f parallaxView(const Math::kwMatrix44f& view, float parallax);
  // The parallax of the data, 1 without data.
  float getParallax() const;

  Core::kwHandle _params;
};

#define KW_FIELDS_kwForwardLitRenderPassData(F)                                    \
  F(_ambientSpecularScale, kwFloatMetaField, kwDefault(1.0f))                     \
  F(_ambientDiffuseScale, kwFloatMetaField, kwDefault(1.0f))                      \
  F(_hazeState, kwBoolMetaField)                                                  \
  F(_hazeStartDepth, kwFloatMetaField, kwDefault(0.5f))                           \
  F(_hazeSaturateDepth, kwFloatMetaField, kwDefault(0.8f))                        \
  F(_minHaze, kwFloatMetaField)                                                   \
  F(_maxHaze, kwFloatMetaField, kwDefault(0.8f))                                  \
  F(_hazeClipDepth, kwFloatMetaField, kwDefault(0.95f))                           \
  F(_cloudCoverScale, kwFloatMetaField)                                           \
  F(_cloudCoverTileSize, kwFloatMetaField, kwDefault(10000.0f))                   \
  F(_cloudCoverSpeed, kwFloatMetaField, kwDefault(30.0f))                         \
  F(_cloudCoverDirection, Math::kwVec2fMetaField, kwDefault(Math::kwVec2f(1.0f, 0.0f))) \
  F(_transmissionDistortion, kwFloatMetaField, kwDefault(0.2f))                   \
  F(_transmissionPower, kwFloatMetaField, kwDefault(2.0f))                        \
  F(_transmissionScale, kwFloatMetaField, kwDefault(4.0f))                        \
  F(_transmissionAmbient, kwFloatMetaField)

class kwForwardLitRenderPassData : public Core::kwObject {
  KW_CLASS(kwForwardLitRenderPassData, Core::kwObject, KW_FIELDS_kwForwardLitRenderPassData)
  kwForwardLitRenderPassData() = default;
  float _ambientSpecularScale = 1.0f;
  float _ambientDiffuseScale = 1.0f;
  bool _hazeState = false;
  float _hazeStartDepth = 0.5f;
  float _hazeSaturateDepth = 0.8f;
  float _minHaze = 0.0f;
  float _maxHaze = 0.8f;
  float _hazeClipDepth = 0.95f;
  float _cloudCoverScale = 0.0f;
  float _cloudCoverTileSize = 10000.0f;
  float _cloudCoverSpeed = 30.0f;
  Math::kwVec2f _cloudCoverDirection{1.0f, 0.0f};
  float _transmissionDistortion = 0.2f;
  float _transmissionPower = 2.0f;
  float _transmissionScale = 4.0f;
  float _transmissionAmbient = 0.0f;
};

// The change function of `_lightingEnabled`: writing the field through
// reflection re-applies it to the pass's lighting state.
void kwForwardLitApplyLighting(Core::kwObject* pass);
struct kwAppliesLighting {
  void apply(Core::kwMetaField* field) const { field->setInvFunction(&kwForwardLitApplyLighting); }
};

#define KW_FIELDS_kwForwardLitRenderPass(F)                                                                      \
  F(_sunLightHandle, kwHandleMetaField, kwRefersTo<kwRenderDirectionalLight>())                                  \
  F(_renderData, kwHandleMetaField, kwRefersTo<kwForwardLitRenderPassData>())                                    \
  F(_lightingEnabled, kwBoolMetaField, kwDefault(true), kwAppliesLighting{})                                     \
  F(_enablePrepassDepth, kwBoolMetaField)                                                                        \
  F(_outdoorLightParametersAttr, kwObjectRefMetaField, kwRefersTo<kwOutdoorLightParametersAttr>(), kwConstruct(), \
    kwReconstruct(), kwNotPersistent())                                                                           \
  F(_atmosphericsParametersAttr, kwObjectRefMetaField, kwRefersTo<kwAtmosphericsParametersAttr>(), kwConstruct(), \
    kwReconstruct(), kwNotPersistent())                                                                           \
  F(_transmissionParametersAttr, kwObjectRefMetaField, kwRefersTo<kwTransmissionParametersAttr>(), kwConstruct(), \
    kwReconstruct(), kwNotPersistent())

// A change of `_lightingEnabled` takes effect through the field's change
// function, applyLighting or kwForwardLitLightingVisitor over the tree.
class kwForwardLitRenderPass : public kwParallaxRenderPass {
  KW_CLASS(kwForwardLitRenderPass, kwParallaxRenderPass, KW_FIELDS_kwForwardLitRenderPass)
  kwForwardLitRenderPass() = default;
  void activate() override;
  void beginTraverse(kwRenderContext* context) override;
  // Writes `_lightingEnabled` into the lighting state of unit 0.
  void applyLighting();
  // The constants for the frame (what beginTraverse writes before the
  // parallax walk).
  void updateConstants(kwRenderContext* context);

  Core::kwHandle _sunLightHandle;
  Core::kwHandle _renderData;
  bool _lightingEnabled = true;
  bool _enablePrepassDepth = false;
  kwOutdoorLightParametersAttr* _outdoorLightParametersAttr = nullptr;  // created with the pass
  kwAtmosphericsParametersAttr* _atmosphericsParametersAttr = nullptr;  // created with the pass
  kwTransmissionParametersAttr* _transmissionParametersAttr = nullptr;  // created with the pass
};

// Re-applies `_lightingEnabled` of every forward-lit pass.
struct kwForwardLitLightingVisitor final : kwRenderPassVisitor {
  void visit(kwRenderPass* pass) override;
};

}  // namespace Render
