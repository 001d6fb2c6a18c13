#pragma once

#include "render/attrs/shader_param_attrs.h"
#include "render/passes/fullscreen_pass.h"

// Full-screen passes that write only the colour channels named by a mask,
// so several screen-space results share one target a channel each: the
// screen-space cascade shadow pass (the scene camera's inverse view and
// reconstruction constant for its shader) and the screen-space ambient
// occlusion pass (its tuning from shared data).

// Channels of kwMaskedFullScreenRenderPass::_colorMask.
enum KW_COLOR_CHANNEL_MASK_BITS : unsigned {
  KW_MASK_INVALID = 0,
  KW_MASK_RED = 1,
  KW_MASK_GREEN = 2,
  KW_MASK_BLUE = 4,
  KW_MASK_ALPHA = 8,
};

#define KW_FIELDS_kwMaskedFullScreenRenderPass(F)                                                                  \
  F(_colorMaskAttr, kwObjectRefMetaField, kwRefersTo<Attrs::kwColorMaskAttr>(), kwNotCounted(), kwNotPersistent()) \
  F(_colorMask, kwUnsignedIntMetaField)

// The mask's bits are KW_COLOR_CHANNEL_MASK_BITS, which the framework
// registers with its enums (renderer files may name them).
class kwMaskedFullScreenRenderPass : public Render::kwFullScreenRenderPass {
  KW_CLASS(kwMaskedFullScreenRenderPass, Render::kwFullScreenRenderPass, KW_FIELDS_kwMaskedFullScreenRenderPass)
  kwMaskedFullScreenRenderPass() = default;
  void activate() override;
  void beginTraverse(Render::kwRenderContext* context) override;

  Attrs::kwColorMaskAttr* _colorMaskAttr = nullptr;  // in the default render state (not counted)
  unsigned _colorMask = 0;
};

#define KW_FIELDS_kwScreenSpaceCascadeShadowRenderPass(F)                                                     \
  F(_inverseViewShaderConstant, kwObjectRefMetaField, kwRefersTo<Attrs::kwShaderConstantMatrix>(), kwConstruct(), \
    kwReconstruct(), kwNotPersistent())                                                                        \
  F(_reconstructionConstant, kwObjectRefMetaField, kwRefersTo<Attrs::kwShaderConstantVector>(), kwConstruct(),   \
    kwReconstruct(), kwNotPersistent())

class kwScreenSpaceCascadeShadowRenderPass : public kwMaskedFullScreenRenderPass {
  KW_CLASS(kwScreenSpaceCascadeShadowRenderPass, kwMaskedFullScreenRenderPass,
           KW_FIELDS_kwScreenSpaceCascadeShadowRenderPass)
  kwScreenSpaceCascadeShadowRenderPass() = default;
  void activate() override;
  void beginTraverse(Render::kwRenderContext* context) override;

  Attrs::kwShaderConstantMatrix* _inverseViewShaderConstant = nullptr;  // created with the pass
  Attrs::kwShaderConstantVector* _reconstructionConstant = nullptr;     // created with the pass
};

#define KW_FIELDS_AmbientOcclusionRenderData(F)                 \
  F(_maxObscuranceDistance, kwFloatMetaField, kwDefault(60.0f)) \
  F(_convexThreshold, kwFloatMetaField, kwDefault(2.0f))        \
  F(_occludedSampleScale, kwFloatMetaField, kwDefault(10.0f))   \
  F(_totalOcclusionScale, kwFloatMetaField, kwDefault(1.5f))

class AmbientOcclusionRenderData : public Core::kwObject {
  KW_CLASS(AmbientOcclusionRenderData, Core::kwObject, KW_FIELDS_AmbientOcclusionRenderData)
  AmbientOcclusionRenderData() = default;
  float _maxObscuranceDistance = 60.0f;
  float _convexThreshold = 2.0f;
  float _occludedSampleScale = 10.0f;
  float _totalOcclusionScale = 1.5f;
};

#define KW_FIELDS_AmbientOcclusionRenderPass(F)                                                                  \
  F(_maxObscuranceDistance, kwObjectRefMetaField, kwRefersTo<Attrs::kwShaderConstantVector>(), kwConstruct(),   \
    kwReconstruct(), kwNotPersistent())                                                                          \
  F(_aoTuningData, kwObjectRefMetaField, kwRefersTo<Attrs::kwShaderConstantVector>(), kwConstruct(),            \
    kwReconstruct(), kwNotPersistent())                                                                          \
  F(_reconstructionConstants, kwObjectRefMetaField, kwRefersTo<Attrs::kwShaderConstantVector>(), kwConstruct(), \
    kwReconstruct(), kwNotPersistent())                                                                          \
  F(_params, kwHandleMetaField, kwRefersTo<AmbientOcclusionRenderData>())

// The scene pass's `_sceneCameraName` ("main" by default) names the
// camera whose projection feeds the reconstruction constant.
class AmbientOcclusionRenderPass : public kwMaskedFullScreenRenderPass {
  KW_CLASS(AmbientOcclusionRenderPass, kwMaskedFullScreenRenderPass, KW_FIELDS_AmbientOcclusionRenderPass)
  AmbientOcclusionRenderPass() = default;
  void activate() override;
  void beginTraverse(Render::kwRenderContext* context) override;

  Attrs::kwShaderConstantVector* _maxObscuranceDistance = nullptr;    // created with the pass
  Attrs::kwShaderConstantVector* _aoTuningData = nullptr;             // created with the pass
  Attrs::kwShaderConstantVector* _reconstructionConstants = nullptr;  // created with the pass
  Core::kwHandle _params;
};

// A registered class of the framework with nothing of its own.
class PostEffectHelpers : public Core::kwObject {
  KW_CLASS(PostEffectHelpers, Core::kwObject, KW_NO_FIELDS)
  PostEffectHelpers() = default;
};
