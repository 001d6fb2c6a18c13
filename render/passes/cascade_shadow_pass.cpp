/*
 * Renders the shadow atlas of one directional light, one square map per depth split of the
 * camera's view. activate builds the lasting pieces: a shadow walk and a viewport per split, the
 * depth shaders and the cull-face attribute. Each frame beginTraverse derives the split count from
 * the output size, cuts up the camera frustum, moves its corners into light space, has fitSplits
 * turn them into projections and receiver parameters, and runs the walks. endTraverse must come
 * after it, because it submits the walks' results by the _numSplits and _shadowMapSize left there.
 * A _numSplits of -1 means there is nothing to draw.
 */
#include "render/passes/cascade_shadow_pass.h"

#include <algorithm>
#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/inherited_field_replacement.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/passes/fullscreen_pass.h"
#include "render/passes/render_traversal.h"
#include "render/scene/attr_stack_manager.h"
#include "render/traversal/sorter.h"

using namespace Core;

namespace Render {

namespace {

// The defaults the shadow pass changes: no scene camera, no fitting on
// size changes, models with flag bit 1, no transparent geometry.
void cascadeDefaults(kwMetaObject* meta) {
  // The defaults set below are the values the constructor gives a new pass. Change both together,
  // or a new pass would no longer match the defaults its class declares.
  static kwMetaField* sceneCamera = nullptr;
  static kwMetaField* projection = nullptr;
  static kwMetaField* viewport = nullptr;
  static kwMetaField* flags = nullptr;
  static kwMetaField* transparent = nullptr;
  kwReplaceInheritedField<kwStringMetaField>(meta, "_sceneCameraName", &sceneCamera,
                                             [](kwStringMetaField* field) { field->setDefault(""); });
  kwReplaceInheritedField<kwBoolMetaField>(meta, "_updateProjectionOnSizeChange", &projection,
                                           [](kwBoolMetaField* field) { field->setDefault(false); });
  kwReplaceInheritedField<kwBoolMetaField>(meta, "_updateViewportOnSizeChange", &viewport,
                                           [](kwBoolMetaField* field) { field->setDefault(false); });
  // The value 2 is bit 1, which the 0xB a new kwModel starts with includes.
  kwReplaceInheritedField<kwUnsignedIntMetaField>(meta, "_modelFlags", &flags,
                                                  [](kwUnsignedIntMetaField* field) { field->setDefault(2u); });
  kwReplaceInheritedField<kwBoolMetaField>(meta, "_renderTransparent", &transparent,
                                           [](kwBoolMetaField* field) { field->setDefault(false); });
}

// The atlas holds each texel's depth in red and green (the depth's
// 255ths and what is left of them), so an 8-bit colour target keeps 16
// bits of it; receivers read it back as red + green / 255.
const char kShadowPixel[] =
    "void main() {\n"
    "  highp float z = gl_FragCoord.z;\n"
    "  highp float high = floor(z * 255.0) / 255.0;\n"
    "  gl_FragData[0] = vec4(high, (z - high) * 255.0, 0.0, 1.0);\n"
    "}\n";
// The matrix uniform's name has to stay the same as the one activate puts in _vertexShaderStates.
const char kShadowVertex[] =
    "uniform mediump mat4 kw_matrix_mvp;\n"
    "attribute vec4 kw_vertex_position;\n"
    "void main() {\n"
    "  gl_Position = kw_matrix_mvp * kw_vertex_position;\n"
    "}\n";

// The w component is not looked at, since directions use only x, y and z.
bool finite3(const Math::kwVec4f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The half-space n . p <= offset (a pass made without its planes keeps
// none).
void setPlane(Math::kwPlane* plane, float x, float y, float z, float offset) {
  if (plane != nullptr) plane->set(Math::kwVec3f(x, y, z), offset);
}

}  // namespace

KW_REGISTER_CLASS(kwCascadeShadowRenderData, KW_FIELDS_kwCascadeShadowRenderData)
KW_REGISTER_CLASS(kwCascadeShadowRenderPass, KW_FIELDS_kwCascadeShadowRenderPass, kwClassStep{&cascadeDefaults})

kwCascadeShadowRenderPass::kwCascadeShadowRenderPass() {
  _sceneCameraName = kwStringRef("");
  _updateProjectionOnSizeChange = false;
  _updateViewportOnSizeChange = false;
  _modelFlags = 2;
  _renderTransparent = false;
}

void kwCascadeShadowRenderPass::userRelease() {
  // Slot 0 is the same object as the pass's own traversal but is counted separately, so it is
  // released here like the others. _overrideCullFace is not released, because only the override
  // state list holds a reference to it.
  for (auto*& traversal : _splitTraversals) kwObjectReleaseAndClear(traversal);
  for (auto*& viewport : _splitViewports) kwObjectReleaseAndClear(viewport);
  kwSceneRenderPass::userRelease();
}

namespace {

// A shadow walk set up from the pass's switches.
kwRenderShadowTraversal* makeShadowTraversal(kwSceneRenderPass* pass) {
  // The new traversal's reference passes to the caller, which gets null when none can be created.
  // The pass's switches are copied at this point, so this function does not carry later changes of
  // them into a traversal that already exists.
  auto* traversal = static_cast<kwRenderShadowTraversal*>(
      kwRenderShadowTraversal::getClassMetaSafe()->createInstance(pass->getMemoryPool()));
  if (traversal == nullptr) return nullptr;
  traversal->setHeapShareName(pass->getName().c_str());
  traversal->_frustCullState = pass->_frustCullState;
  // The slots are 0 for opaque, 1 for alpha-tested and 2 for transparent geometry.
  traversal->_renderTypeEnabled[0] = pass->_renderOpaque;
  traversal->_renderTypeEnabled[1] = pass->_renderAlphaTest;
  traversal->_renderTypeEnabled[2] = pass->_renderTransparent;
  traversal->_preferredMaterialTechniqueName = pass->_preferredMaterialTechniqueName;
  traversal->_useDefaultMaterialTechnique = pass->_useDefaultMaterialTechnique;
  traversal->_userTimeState = true;
  if (Sg::kwSorter* sorter = traversal->_sorter) {
    // Shadow rendering: no clear of its own, the pass's sort mode.
    sorter->_addClearAttr = false;
    sorter->_mode = static_cast<int>(pass->_sorterMode);
    // Called once the fields above are set, so that the flags are brought up to date with the new
    // mode.
    sorter->updateSortFlags();
  }
  return traversal;
}

}  // namespace

void kwCascadeShadowRenderPass::activate() {
  // The shadow walk is in place before the base class activates, so the pass's main traversal is
  // already one that can take a caster volume and a size threshold.
  if (_traversal == nullptr) _traversal = makeShadowTraversal(this);
  kwSceneRenderPass::activate();
  // Split 0 shares the pass's main traversal. The test keeps a repeated activation from counting
  // the same object again.
  if (_splitTraversals[0] != _traversal) {
    kwObjectReplaceRef(_splitTraversals[0], static_cast<Sg::kwCommonTraversal*>(_traversal));
    _splitTraversals[0] = _traversal;
  }
  for (int i = 1; i < kMaxSplits; ++i) {
    if (_splitTraversals[i] == nullptr) _splitTraversals[i] = makeShadowTraversal(this);
  }
  // The built-in sources are used only when neither shader was supplied. Both are static arrays
  // that the pass points to and does not own, and the sizes leave out the closing zero. As an
  // example of the packing, depth 0.5 is written as red 127/255 and green 0.5, which reads back as
  // 127/255 + 0.5/255 = 0.5.
  if (_pixelShaderBinary == nullptr && _vertexShaderBinary == nullptr) {
    _pixelShaderBinary = const_cast<char*>(kShadowPixel);
    _pixelShaderBinarySize = static_cast<int>(sizeof(kShadowPixel) - 1);
    _pixelShaderStates = kwStringRef("");
    _vertexShaderBinary = const_cast<char*>(kShadowVertex);
    _vertexShaderBinarySize = static_cast<int>(sizeof(kShadowVertex) - 1);
    _vertexShaderStates = kwStringRef("kw_matrix_mvp");
  }
  // _overrideCullFace doubles as the mark of a finished first activation: it is created further
  // down, after this test, so a later activation does not add the shaders to the list a second
  // time. A pass with a material gets no built-in shaders, as the material draws the depths.
  if (_overrideCullFace == nullptr && _material.isNull()) {  // first activation: the built-in depth shaders
    kwAddPixelShaderFromSource(this, _overrideRenderState, static_cast<const char*>(_pixelShaderBinary),
                               _pixelShaderBinarySize, _pixelShaderStates.c_str());
    kwAddVertexShaderFromSource(this, _overrideRenderState, static_cast<const char*>(_vertexShaderBinary),
                                _vertexShaderBinarySize, _vertexShaderStates.c_str());
  }
  if (auto* depth = getAttr<Attrs::kwDepthStateAttr>(0)) depth->_enabled = true;
  if (_overrideCullFace == nullptr && _overrideRenderState != nullptr) {
    _overrideCullFace = static_cast<Attrs::kwCullFaceAttr*>(
        Attrs::kwCullFaceAttr::getClassMetaSafe()->createInstance(getMemoryPool()));
    if (_overrideCullFace != nullptr) {
      _overrideRenderState->append(_overrideCullFace);
      // The pointer stays valid only as long as the list keeps the attribute. beginTraverse writes
      // the culling settings through it each frame.
      _overrideCullFace->release();  // the list holds it
    }
  }
  kwSynchronizePassAttr(_shadowParametersAttr);
  // Viewports that exist already are kept, so activating again creates only the missing ones.
  for (auto*& viewport : _splitViewports) {
    if (viewport == nullptr) {
      viewport = static_cast<Attrs::kwViewportAttr*>(
          Attrs::kwViewportAttr::getClassMetaSafe()->createInstance(getMemoryPool()));
    }
  }
}

// Writes count + 1 values, so out needs room for one more than the number of splits. With n = 1, f
// = 100, count = 2 and lambda = 0.5, the middle boundary is uniform 50.5 and logarithmic 10, mixed
// to 30.25.
void kwCascadeShadowRenderPass::computeSplitDistances(float n, float f, float lambda, int count, float* out) {
  if (count <= 0 || out == nullptr) return;
  // Written so that a NaN fails both comparisons and becomes 0, the purely uniform distribution.
  lambda = lambda > 1.0f ? 1.0f : (lambda >= 0.0f ? lambda : 0.0f);
  for (int i = 0; i <= count; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(count);
    const float uniform = n + (f - n) * t;
    // The logarithmic form divides by n and needs it positive; otherwise the uniform value stands
    // in and lambda has no effect.
    const float logarithmic = n > 0.0f ? n * std::pow(f / n, t) : uniform;
    out[i] = uniform + (logarithmic - uniform) * lambda;
  }
}

int kwCascadeShadowRenderPass::splitCountFor(int width, int height) {
  // The height must be a whole number of widths, as each split is a square: 1024 x 3072 gives 3,
  // 1024 x 1536 gives -1, and 1024 x 8192 is capped at 4. A target wider than tall leaves a
  // remainder and also gives -1.
  if (width <= 0 || height <= 0 || height % width != 0) return -1;
  return std::min(height / width, kMaxSplits);
}

// The corners must already be in light space and _lightViewMatrix must be set, as it is copied
// into the receiver parameters at the end. distances needs count + 1 entries, corners four times
// as many.
void kwCascadeShadowRenderPass::fitSplits(const Math::kwVec4f* corners, const float* distances, int count,
                                          const kwCascadeShadowRenderData& data, const Math::kwMatrix44f& cameraView) {
  kwCascadeShadowParametersAttr* params = _shadowParametersAttr;
  float allMin[3] = {INFINITY, INFINITY, INFINITY};
  float allMax[3] = {-INFINITY, -INFINITY, -INFINITY};
  const float mapSize = static_cast<float>(_shadowMapSize > 0 ? _shadowMapSize : 1);
  for (int i = 0; i < count; ++i) {
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int k = 0; k < 8; ++k) {
      // Eight corners are read from a step of four, so neighbouring splits share the boundary
      // between them: split 0 reads corners 0 to 7 and split 1 reads 4 to 11.
      const Math::kwVec4f& c = corners[i * 4 + k];
      const float p[3] = {c.x, c.y, c.z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
    }
    // A square extent, grown to whole quantiser steps, its centre snapped
    // to whole texels so the map does not shimmer as the camera moves.
    float size = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    // The negated test catches a NaN as well as zero, and keeps the divisions by the size and the
    // texel below from dividing by zero.
    if (!(size > 0.0f)) size = 1.0f;
    // With a quantiser of 64, an extent of 100 becomes 128, and on a 1024 map a texel is then
    // 0.125 units. Because the extent moves in such steps, the texel size stays constant through
    // small changes of the fit.
    if (data._scaleQuantizer > 0.0f) size = std::ceil(size / data._scaleQuantizer) * data._scaleQuantizer;
    const float texel = size / mapSize;
    const float cx = std::floor((lo[0] + hi[0]) * 0.5f / texel) * texel;
    const float cy = std::floor((lo[1] + hi[1]) * 0.5f / texel) * texel;
    const float l = cx - size * 0.5f;
    const float r = cx + size * 0.5f;
    const float b = cy - size * 0.5f;
    const float t = cy + size * 0.5f;
    // The light looks down -z: depths are -z; casters up to the pancake
    // thickness towards the light still cast.
    const float pancake = data._pancakeThickness > 0.0f ? data._pancakeThickness : 0.0f;
    // Light-space z from -50 to -10 with a pancake of 32 gives near = 10 - 32 = -22 and far = 50.
    // A negative near is fine for an orthographic projection.
    const float n = -hi[2] - pancake;
    float f = -lo[2];
    // Keeps the depth range above zero, since the parameters below divide by f - n.
    if (!(f > n)) f = n + 1.0f;
    _splitProjectionMatrices[i].makeOrthographicProjection(l, r, b, t, n, f);
    for (int a = 0; a < 3; ++a) {
      allMin[a] = std::min(allMin[a], a == 0 ? l : (a == 1 ? b : -f));
      allMax[a] = std::max(allMax[a], a == 0 ? r : (a == 1 ? t : -n));
    }
    if (params != nullptr) {
      // The scale and shift map the split's box to its own row of the atlas. With l = -64 and r =
      // 64, x gets scale 1/128 and shift 0.5, so l lands on 0 and r on 1. With four splits, split
      // 0 has row 3 and its v runs from 0.75 to 1.
      const float rows = static_cast<float>(count);
      const float row = static_cast<float>(count - 1 - i);  // split 0 in the top row
      // The bias is subtracted from the receiver's depth, which moves the receiver towards the
      // light when it is compared with the map. With _scaleZBias it counts in texels, so coarser
      // splits get a larger one.
      const float bias = (i < 4 ? (&data._zBias.x)[i] : 0.0f) * (data._scaleZBias ? texel : 1.0f);
      (&params->_scaleX.x)[i] = 1.0f / (r - l);
      (&params->_shiftX.x)[i] = -l / (r - l);
      (&params->_scaleY.x)[i] = 1.0f / ((t - b) * rows);
      (&params->_shiftY.x)[i] = (row - b / (t - b)) / rows;
      (&params->_scaleZ.x)[i] = -1.0f / (f - n);
      (&params->_shiftZ.x)[i] = -(n + bias) / (f - n);
      (&params->_blend.x)[i] = distances[i + 1];
    }
  }
  // Unused splits are zeroed so that values from an earlier frame with more splits do not stay
  // behind.
  for (int i = count; i < kMaxSplits && params != nullptr; ++i) {
    (&params->_scaleX.x)[i] = (&params->_shiftX.x)[i] = 0.0f;
    (&params->_scaleY.x)[i] = (&params->_shiftY.x)[i] = 0.0f;
    (&params->_scaleZ.x)[i] = (&params->_shiftZ.x)[i] = 0.0f;
    (&params->_blend.x)[i] = 0.0f;
  }
  // The box of all splits: left, right, bottom, top, near, far.
  setPlane(_frustumPlanes[0], -1, 0, 0, -allMin[0]);
  setPlane(_frustumPlanes[1], 1, 0, 0, allMax[0]);
  setPlane(_frustumPlanes[2], 0, -1, 0, -allMin[1]);
  setPlane(_frustumPlanes[3], 0, 1, 0, allMax[1]);
  // The near side is the largest z, because depth grows towards -z; each lower bound is written as
  // a negated normal with a negated offset.
  setPlane(_frustumPlanes[4], 0, 0, 1, allMax[2]);
  setPlane(_frustumPlanes[5], 0, 0, -1, -allMin[2]);
  if (params != nullptr) {
    // Shadows end where the last split or the fade distance does, whichever
    // comes first, faded out over the blend distance before that: the fade
    // is (start, 1 / length, 1 / blend distance, split count).
    const float blendDistance = data._blendDistance > 0.0f ? data._blendDistance : 1.0f;
    // With the last split at 1000, a fade distance of 150000 and a blend distance of 12, shadows
    // end at 1000 and start to fade at 988.
    const float end = data._fadeDistance > 0.0f ? std::min(distances[count], data._fadeDistance) : distances[count];
    params->_fade = Math::kwVec4f(end - blendDistance, 1.0f / blendDistance, 1.0f / blendDistance,
                                  static_cast<float>(count));
    params->_worldToLightMatrix = _lightViewMatrix;
    Math::kwMatrix44f viewInverse = kwIdentity44f;
    // Receivers hold view-space positions, so the combined matrix first goes back from view to
    // world space and then on into the light's space.
    viewInverse.invert(cameraView);
    params->_viewToLightMatrix.multiply(viewInverse, _lightViewMatrix);
  }
}

void kwCascadeShadowRenderPass::beginTraverse(kwRenderContext* context) {
  // Reset before the first early return, so that a frame without a usable camera, parameters,
  // light or target size makes endTraverse do nothing instead of reusing the previous frame's
  // count.
  _numSplits = -1;
  if (context == nullptr) return;
  kwRenderCamera* camera = context->getCamera(_sceneCameraName.c_str());
  kwObject* paramsObject = _params.getObject();
  kwObject* lightObject = _light.getObject();
  auto* params = paramsObject != nullptr && paramsObject->isOfType(kwCascadeShadowRenderData::getClassMetaSafe())
                     ? static_cast<kwCascadeShadowRenderData*>(paramsObject)
                     : nullptr;
  auto* light = lightObject != nullptr && lightObject->isOfType(kwRenderDirectionalLight::getClassMetaSafe())
                    ? static_cast<kwRenderDirectionalLight*>(lightObject)
                    : nullptr;
  int width = 0;
  int height = 0;
  getOutputSize(context, width, height);
  if (camera == nullptr || params == nullptr || light == nullptr || !light->getCastsShadows()) return;
  const Math::kwVec4f& d = light->_direction;
  // A direction holding a NaN counts as zero.
  if (!finite3(d) || !(d.dot3(d) > 5e-7f)) return;
  const int splits = splitCountFor(width, height);
  if (splits <= 0) return;
  _shadowMapSize = width;
  _numSplits = splits;

  float distances[kMaxSplits + 1] = {};
  const float n = camera->_near;
  // The splits cover the view only up to the nearer of the camera's far distance and _lastSplit.
  const float f = std::min(camera->_far, params->_lastSplit);
  computeSplitDistances(n, f, params->_splitDistribution, _numSplits, distances);

  // The frustum corners of every boundary, in world space.
  Math::kwMatrix44f world = kwIdentity44f;
  // The rows of the inverted view matrix are the camera's right, up and backward axes and its
  // position. The camera looks along -Z, which is why the boundary centres below are P - Z * dist.
  world.invert(camera->_viewMatrix);
  const Math::kwVec3f R(world.m[0][0], world.m[0][1], world.m[0][2]);
  const Math::kwVec3f U(world.m[1][0], world.m[1][1], world.m[1][2]);
  const Math::kwVec3f Z(world.m[2][0], world.m[2][1], world.m[2][2]);
  const Math::kwVec3f P(world.m[3][0], world.m[3][1], world.m[3][2]);
  // The field of view is in degrees and spans the width. At 90 degrees, distance 10 and aspect 2,
  // the half width is 10 and the half height is 5.
  const float tanHalf = std::tan(camera->_fov * 3.14159265f / 180.0f * 0.5f);
  const float aspect = camera->_aspect != 0.0f ? camera->_aspect : 1.0f;
  Math::kwVec4f corners[(kMaxSplits + 1) * 4];
  for (int i = 0; i <= _numSplits; ++i) {
    const float dist = distances[i];
    const Math::kwVec3f M = P - Z * dist;
    const float a = dist * tanHalf;
    const float b = a / aspect;
    // The order is the same at each boundary, so corner k of one face and corner k of the next lie
    // on the same frustum edge. The caster volume built below pairs them by index.
    const Math::kwVec3f c[4] = {M - R * a - U * b, M - R * a + U * b, M + R * a + U * b, M + R * a - U * b};
    for (int k = 0; k < 4; ++k) corners[i * 4 + k] = Math::kwVec4f(c[k].x, c[k].y, c[k].z, 1.0f);
  }

  // The light's view from the origin along its direction.
  const Math::kwVec3f dir(d.x, d.y, d.z);
  const float len = std::sqrt(dir.dot(dir));
  const Math::kwVec3f unit = dir * (1.0f / len);
  // The up vector must not be parallel to the view direction, so a light pointing along the z axis
  // takes y as up instead.
  const bool alongZ = std::fabs(std::fabs(unit.z) - 1.0f) <= 5e-7f;
  _lightViewMatrix.makeLookAtDirection(Math::kwVec3f(0.0f, 0.0f, 0.0f), dir,
                                       alongZ ? Math::kwVec3f(0.0f, 1.0f, 0.0f) : Math::kwVec3f(0.0f, 0.0f, 1.0f));
  const int cornerCount = 4 * (_numSplits + 1);
  // Transformed in place: from here on the corners are in light space, both for fitSplits and for
  // the caster volumes.
  _lightViewMatrix.transformPoints(corners, corners, static_cast<unsigned>(cornerCount));
  fitSplits(corners, distances, _numSplits, *params, camera->_viewMatrix);
  // The way light travels, in the light's view space.
  Math::kwVec3f lightDirection(0.0f, 0.0f, 0.0f);
  {
    const Math::kwMatrix44f& m = _lightViewMatrix;
    float v[3];
    // Only the rotation part is applied, as a direction has no position. The result is in the same
    // space as the corners it is combined with.
    for (int a = 0; a < 3; ++a) v[a] = unit.x * m.m[0][a] + unit.y * m.m[1][a] + unit.z * m.m[2][a];
    lightDirection = Math::kwVec3f(v[0], v[1], v[2]);
  }
  if (_shadowParametersAttr != nullptr) {
    Math::kwVec4f viewDir(0.0f, 0.0f, 0.0f, 0.0f);
    const Math::kwMatrix44f& v = camera->_viewMatrix;
    for (int a = 0; a < 3; ++a) {
      (&viewDir.x)[a] = unit.x * v.m[0][a] + unit.y * v.m[1][a] + unit.z * v.m[2][a];
    }
    _shadowParametersAttr->_viewspaceLightDirection = viewDir;
  }
  if (_overrideCullFace != nullptr) {
    // Copied each frame, so changes to the parameters take effect without activating the pass
    // again.
    _overrideCullFace->_enabled = params->_cullingEnabled;
    _overrideCullFace->_mode = params->_cullingMode;
  }
  for (int i = 0; i < _numSplits; ++i) {
    Sg::kwCommonTraversal* traversal = i == 0 ? getTraversal() : _splitTraversals[i];
    if (traversal == nullptr) continue;
    traversal->setViewMatrix(_lightViewMatrix);
    traversal->setProjectionMatrix(_splitProjectionMatrices[i]);
    if (traversal->isOfType(kwRenderShadowTraversal::getClassMetaSafe())) {
      auto* shadow = static_cast<kwRenderShadowTraversal*>(traversal);
      // A negative threshold is handed on as -1 and not squared, because squaring would make it
      // positive; a threshold of 4 becomes 16.
      const float threshold = (&params->_smallObjectThreshold.x)[i];
      // The threshold tests the squared diagonal of a box.
      shadow->_smallObjectThreshold = threshold < 0.0f ? -1.0f : threshold * threshold;
      // A caster matters to this split only when its shadow can reach the
      // split's part of the view: the volume between its two faces.
      Math::kwVec3f nearFace[4];
      Math::kwVec3f farFace[4];
      // Boundary i is the near face and boundary i + 1 the far one: split 1 takes corners 4 to 7
      // and 8 to 11.
      for (int k = 0; k < 4; ++k) {
        const Math::kwVec4f& n = corners[i * 4 + k];
        const Math::kwVec4f& f = corners[(i + 1) * 4 + k];
        nearFace[k] = Math::kwVec3f(n.x, n.y, n.z);
        farFace[k] = Math::kwVec3f(f.x, f.y, f.z);
      }
      shadow->setCasterVolume(kwShadowCasterVolumeFromCorners(nearFace, farFace, lightDirection));
    }
    // The job weights are optional; without them the traversal keeps the values it has.
    if (kwObject* weights = _traversalJobWeights.getObject();
        weights != nullptr && weights->isOfType(kwRenderTraversalJobWeights::getClassMetaSafe())) {
      traversal->_minWeight = static_cast<kwRenderTraversalJobWeights*>(weights)->_minWeight;
      traversal->_maxWeight = static_cast<kwRenderTraversalJobWeights*>(weights)->_maxWeight;
    }
    // The matrices, threshold and volume are set before traverse is called, because the walk
    // depends on them. Its display list is collected later, in endTraverse.
    traversal->recycleInstances();
    traversal->_userTimeState = true;
    traversal->_time = context->getTime();
    // The pass's model node holds its scenes and static scenes.
    if (_modelNode != nullptr) traversal->traverse(_modelNode);
  }
}

void kwCascadeShadowRenderPass::endTraverse(kwRenderContext* context) {
  if (context == nullptr || _numSplits <= 0) return;
  Attrs::kwSurfaceBindAttr* bind =
      _outputRenderTargetData != nullptr ? _outputRenderTargetData->_surfaceBind : context->getDefaultSurfaceBind();
  if (bind != nullptr) context->submitAttr(bind);
  // This viewport covers the whole atlas so that the clear that follows reaches all the rows at
  // once; the viewports per split come after it.
  if (_viewport != nullptr) {
    _viewport->_x = 0;
    _viewport->_y = 0;
    _viewport->_w = _shadowMapSize;
    _viewport->_h = _shadowMapSize * _numSplits;
    context->submitAttr(_viewport);
  }
  submitClear(context);
  auto submitList = [&](Attrs::kwAttrList* list) {
    if (list == nullptr) return;
    for (int i = 0; i < list->getCount(); ++i) {
      if (Attrs::kwAttr* attr = list->getAt(i)) context->submitAttr(attr);
    }
  };
  // The defaults go first, so the override list has the last word on a state that both set.
  submitList(_defaultRenderState);
  submitList(_overrideRenderState);
  int packages = 0;
  for (int i = 0; i < _numSplits; ++i) {
    Attrs::kwViewportAttr* viewport = _splitViewports[static_cast<size_t>(i)];
    if (viewport != nullptr) {
      viewport->_x = 0;
      // Must agree with the row used in fitSplits, or receivers would sample another split's map.
      // With a 1024 map and four splits, split 0 starts at y = 3072 and split 3 at y = 0.
      viewport->_y = _shadowMapSize * (_numSplits - 1 - i);
      viewport->_w = _shadowMapSize;
      viewport->_h = _shadowMapSize;
      viewport->_nearZ = _nearZ;
      viewport->_farZ = _farZ;
      context->submitAttr(viewport);
    }
    Sg::kwCommonTraversal* traversal = _splitTraversals[i];
    if (traversal == nullptr || _modelNode == nullptr || _scenes == nullptr || _scenes->getChildCount() == 0) continue;
    // The list comes after its split's viewport, so its draws land in that split's row.
    if (Attrs::kwDisplayListAttr* list = traversal->finishTraversal()) context->submitAttr(list);
    if (traversal->_sorter != nullptr) packages += traversal->_sorter->_lastPackageCount;
  }
  _packageCount = packages;
  context->addRenderPackages(packages);
  // The passes after this one start from the default render state: what
  // the two lists set goes back to the defaults of their stacks.
  Sg::kwCommonTraversal* traversal = getTraversal();
  Sg::kwAttrStackManager* manager = traversal != nullptr ? traversal->_attrStackManager : nullptr;
  auto restoreList = [&](Attrs::kwAttrList* list) {
    if (list == nullptr || manager == nullptr) return;
    // Runs backwards and, with the override list handled first, undoes the two lists in the
    // reverse of the order they were submitted in.
    for (int i = list->getCount() - 1; i >= 0; --i) {
      const int stack = manager->getStackIndex(list->getAt(i));
      // An attribute whose stack index is zero, negative or past the table of defaults has no
      // default to return to here and is skipped.
      if (stack <= 0 || static_cast<size_t>(stack) >= manager->_attrDefaults.size()) continue;
      if (Attrs::kwAttr* def = manager->_attrDefaults[static_cast<size_t>(stack)]) context->submitAttr(def);
    }
  };
  restoreList(_overrideRenderState);
  restoreList(_defaultRenderState);
  // Submitted after the splits, so the passes that follow can look up the atlas with the
  // parameters that match it.
  if (_shadowParametersAttr != nullptr) context->submitAttr(_shadowParametersAttr);
}

}  // namespace Render
