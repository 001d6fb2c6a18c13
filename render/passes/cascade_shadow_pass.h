#pragma once

#include <array>

#include "math/meta/math_meta_fields.h"
#include "math/plane.h"
#include "math/ray.h"
#include "render/lights/render_lights.h"
#include "render/passes/render_pass.h"

// The cascade shadow pass: the shadow map of one directional light for up
// to four depth ranges (splits) of the scene camera's view, rendered into
// one target one shadow-map size wide and one size tall per split, the
// splits stacked in rows (split 0 in the top row). Each split has its own
// shadow walk with the light's view and a projection fitted to the split;
// the parameters attribute tells the receiving shaders how to find a
// view-space position in the atlas:
//   p = position x kw_csm_matrix_view_to_light (light space, row vectors);
//   for split i: (u, v, depth) = (p.x, p.y, p.z) * scale[i] + shift[i]
//   (u, v in the whole atlas texture, depth as written by the split);
//   kw_csm_blend[i]: the view depth at which split i ends; kw_csm_fade:
//   (depth where the shadow starts to fade, 1 / fade distance, 1 / blend
//   distance, split count).

namespace Render {

#define KW_FIELDS_kwCascadeShadowRenderData(F)                                                                \
  F(_scaleZBias, kwBoolMetaField)                                                                             \
  F(_zBias, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)))                         \
  F(_blendDistance, kwFloatMetaField, kwDefault(12.0f))                                                       \
  F(_cullingEnabled, kwBoolMetaField)                                                                         \
  F(_cullingMode, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_CULL_FACE_MODE_getMetaEnum},                       \
    kwDefault(static_cast<int>(Gfx::KW_GFX_CULL_FACE_MODE_BACK)))                                             \
  F(_lastSplit, kwFloatMetaField, kwDefault(100000.0f))                                                       \
  F(_fadeDistance, kwFloatMetaField, kwDefault(150000.0f))                                                    \
  F(_splitDistribution, kwFloatMetaField, kwDefault(0.5f))                                                    \
  F(_scaleQuantizer, kwFloatMetaField, kwDefault(64.0f))                                                      \
  F(_pancakeThickness, kwFloatMetaField, kwDefault(32.0f))                                                    \
  F(_smallObjectThreshold, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(-1.0f, -1.0f, -1.0f, -1.0f)))

class kwCascadeShadowRenderData : public Core::kwObject {
  KW_CLASS(kwCascadeShadowRenderData, Core::kwObject, KW_FIELDS_kwCascadeShadowRenderData)
  kwCascadeShadowRenderData() = default;
  bool _scaleZBias = false;  // the bias grows with the split's texel size
  Math::kwVec4f _zBias{1.0f, 1.0f, 1.0f, 1.0f};  // light-space units, per split
  float _blendDistance = 12.0f;
  bool _cullingEnabled = false;
  int _cullingMode = Gfx::KW_GFX_CULL_FACE_MODE_BACK;
  float _lastSplit = 100000.0f;
  float _fadeDistance = 150000.0f;
  float _splitDistribution = 0.5f;
  float _scaleQuantizer = 64.0f;   // split extents grow to whole multiples of it
  float _pancakeThickness = 32.0f;  // casters this far towards the light beyond a split still cast
  Math::kwVec4f _smallObjectThreshold{-1.0f, -1.0f, -1.0f, -1.0f};
};

#define KW_FIELDS_kwCascadeShadowRenderPass(F)                                                                      \
  F(_splitTraversals, kwObjectRefArrayMetaField, kwNum(4), kwRefersTo<Sg::kwCommonTraversal>(), kwNotPersistent())  \
  F(_light, kwHandleMetaField, kwRefersTo<kwRenderDirectionalLight>())                                              \
  F(_params, kwHandleMetaField, kwRefersTo<kwCascadeShadowRenderData>())                                            \
  F(_shadowMapSize, kwIntMetaField, kwDefault(-1), kwNotPersistent())                                               \
  F(_numSplits, kwIntMetaField, kwDefault(-1), kwNotPersistent())                                                   \
  F(_shadowParametersAttr, kwObjectRefMetaField, kwRefersTo<kwCascadeShadowParametersAttr>(), kwConstruct(),        \
    kwReconstruct(), kwNotPersistent())                                                                              \
  F(_lightViewMatrix, Math::kwMatrix44fMetaField, kwNotPersistent())                                                \
  F(_splitProjectionMatrices, Math::kwMatrix44fArrayMetaField, kwNum(4), kwNotPersistent())                         \
  F(_frustumPlanes, kwObjectRefArrayMetaField, kwNum(10), kwRefersTo<Math::kwPlane>(), kwConstruct(), kwReconstruct(), \
    kwNotPersistent())                                                                                               \
  F(_ray, kwObjectRefMetaField, kwRefersTo<Math::kwRay>(), kwConstruct(), kwReconstruct(), kwNotPersistent())        \
  F(_pixelShaderBinary, kwRawRefMetaField, kwNotPersistent(), kwNotCompared)                                        \
  F(_pixelShaderBinarySize, kwIntMetaField, kwNotPersistent())                                                      \
  F(_pixelShaderStates, kwStringMetaField, kwNotPersistent())                                                       \
  F(_vertexShaderBinary, kwRawRefMetaField, kwNotPersistent(), kwNotCompared)                                       \
  F(_vertexShaderBinarySize, kwIntMetaField, kwNotPersistent())                                                     \
  F(_vertexShaderStates, kwStringMetaField, kwNotPersistent())


// Each split's walk takes the pass's model node (its scenes and static
// scenes, under the pass's material node when it has a material: a
// material draws the casters' depths over their own materials).
class kwCascadeShadowRenderPass : public kwSceneRenderPass {
  KW_CLASS(kwCascadeShadowRenderPass, kwSceneRenderPass, KW_FIELDS_kwCascadeShadowRenderPass)
  kwCascadeShadowRenderPass();
  void activate() override;
  void beginTraverse(kwRenderContext* context) override;
  void endTraverse(kwRenderContext* context) override;
  void userRelease() override;

  // Split boundaries 0 .. count: uniform and logarithmic distributions
  // between n and f mixed by lambda (clamped to 0 .. 1).
  static void computeSplitDistances(float n, float f, float lambda, int count, float* out);
  // The splits a w x h target holds (h / w, at most 4), or -1.
  static int splitCountFor(int width, int height);
  // Fits the split projections and shadow parameters to light-space
  // corners (4 per boundary, `count` splits).
  void fitSplits(const Math::kwVec4f* corners, const float* distances, int count, const kwCascadeShadowRenderData& data,
                 const Math::kwMatrix44f& cameraView);

  static constexpr int kMaxSplits = 4;
  static constexpr int kPlaneCount = 10;

  Sg::kwCommonTraversal* _splitTraversals[kMaxSplits] = {};  // counted; 0 is the pass's traversal
  Core::kwHandle _light;
  Core::kwHandle _params;
  int _shadowMapSize = -1;
  int _numSplits = -1;
  kwCascadeShadowParametersAttr* _shadowParametersAttr = nullptr;  // created with the pass
  Math::kwMatrix44f _lightViewMatrix = kwIdentity44f;
  Math::kwMatrix44f _splitProjectionMatrices[kMaxSplits] = {kwIdentity44f, kwIdentity44f, kwIdentity44f, kwIdentity44f};
  // Light-space culling planes (counted, made with the pass; inside is
  // _norm . p <= _offset): left, right, bottom, top, near and far of the
  // fitted box of all splits; the rest unused.
  Math::kwPlane* _frustumPlanes[kPlaneCount] = {};
  Math::kwRay* _ray = nullptr;  // counted, made with the pass
  void* _pixelShaderBinary = nullptr;
  int _pixelShaderBinarySize = 0;
  Core::kwStringRef _pixelShaderStates;
  void* _vertexShaderBinary = nullptr;
  int _vertexShaderBinarySize = 0;
  Core::kwStringRef _vertexShaderStates;
  std::array<Attrs::kwViewportAttr*, kMaxSplits> _splitViewports{};  // counted
  Attrs::kwCullFaceAttr* _overrideCullFace = nullptr;  // in the override render state
};

}  // namespace Render
