/*
 * Walks a scene with its camera's translation scaled, and fills the sun, haze, cloud and
 * transmission constants of the forward-lit variant. Activation puts the three parameter
 * attributes into the default render state list and synchronizes them; each beginTraverse then
 * rewrites their values before the scaled walk begins. The data and sun objects are reached
 * through handles and type-checked at each use, so a missing or wrongly typed one selects a
 * fallback branch. The camera is shared through the context by name, so its view is changed for
 * the walk and then put back.
 */
#include "render/passes/forward_lit_pass.h"

#include <cmath>

#include "core/object/registration/class_registration.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/passes/fullscreen_pass.h"

using namespace Core;

namespace Render {

KW_REGISTER_CLASS(kwParallaxRenderData, KW_FIELDS_kwParallaxRenderData)
KW_REGISTER_CLASS(kwParallaxRenderPass, KW_FIELDS_kwParallaxRenderPass)
KW_REGISTER_CLASS(kwForwardLitRenderPassData, KW_FIELDS_kwForwardLitRenderPassData)
KW_REGISTER_CLASS(kwForwardLitRenderPass, KW_FIELDS_kwForwardLitRenderPass)

// ---- Parallax ----

Math::kwMatrix44f kwParallaxRenderPass::parallaxView(const Math::kwMatrix44f& view, float parallax) {
  // Row 3 holds the translation: (10, 4, -2) with a parallax of 0.5 becomes (5, 2, -1), and the
  // rotation rows stay as they are.
  Math::kwMatrix44f out = view;
  out.m[3][0] *= parallax;
  out.m[3][1] *= parallax;
  out.m[3][2] *= parallax;
  return out;
}

// Freshly made data gives 0, the field's own default, while no data at all gives 1 and so leaves
// the view unscaled.
float kwParallaxRenderPass::getParallax() const {
  kwObject* data = _params.getObject();
  return data != nullptr && data->isOfType(kwParallaxRenderData::getClassMetaSafe())
             ? static_cast<kwParallaxRenderData*>(data)->_parallax
             : 1.0f;
}

void kwParallaxRenderPass::beginTraverse(kwRenderContext* context) {
  kwRenderCamera* camera = context != nullptr ? context->getCamera(_cameraName.c_str()) : nullptr;
  if (camera == nullptr) {
    kwSceneRenderPass::beginTraverse(context);
    return;
  }
  // The scene pass's walk with the scaled view; the camera keeps its own.
  const Math::kwMatrix44f view = camera->_viewMatrix;
  camera->_viewMatrix = parallaxView(view, getParallax());
  kwSceneRenderPass::beginTraverse(context);
  // Without this the scaling would stay in the shared camera and could compound: 0.5 on one walk,
  // 0.25 on the next.
  camera->_viewMatrix = view;
}

// ---- Forward-lit ----

void kwForwardLitRenderPass::applyLighting() {
  if (auto* lighting = getAttr<Attrs::kwLightingStateAttr>(0)) lighting->_enabled = _lightingEnabled;
}

void kwForwardLitRenderPass::activate() {
  kwParallaxRenderPass::activate();
  applyLighting();
  if (_enablePrepassDepth) {
    // After a depth prepass the buffer already holds the nearest surfaces, so equal depth has to
    // pass and nothing needs writing. With the flag off these states are left alone.
    if (auto* function = getAttr<Attrs::kwDepthFunctionAttr>(0)) function->_func = Gfx::KW_GFX_DEPTH_TEST_FUNCTION_LEQUAL;
    if (auto* test = getAttr<Attrs::kwDepthStateAttr>(0)) test->_enabled = true;
    if (auto* write = getAttr<Attrs::kwDepthWriteStateAttr>(0)) write->_enabled = false;
  }
  Attrs::kwAttrList* list = getDefaultRenderStateList();
  for (Attrs::kwAttr* attr : {static_cast<Attrs::kwAttr*>(_outdoorLightParametersAttr),
                              static_cast<Attrs::kwAttr*>(_atmosphericsParametersAttr),
                              static_cast<Attrs::kwAttr*>(_transmissionParametersAttr)}) {
    // The search keeps a repeated activation from listing an attribute twice.
    if (attr != nullptr && list != nullptr && list->find(attr) < 0) list->append(attr);
    kwSynchronizePassAttr(attr);
  }
}

void kwForwardLitRenderPass::updateConstants(kwRenderContext* context) {
  kwAtmosphericsParametersAttr* haze = _atmosphericsParametersAttr;
  kwOutdoorLightParametersAttr* outdoor = _outdoorLightParametersAttr;
  kwTransmissionParametersAttr* transmission = _transmissionParametersAttr;
  if (haze == nullptr || outdoor == nullptr || transmission == nullptr) return;
  kwObject* dataObject = _renderData.getObject();
  auto* data = dataObject != nullptr && dataObject->isOfType(kwForwardLitRenderPassData::getClassMetaSafe())
                   ? static_cast<kwForwardLitRenderPassData*>(dataObject)
                   : nullptr;
  if (data != nullptr) {
    haze->_hazeStartDepth = data->_hazeStartDepth;
    haze->_hazeSaturateDepth = data->_hazeSaturateDepth;
    // Haze switched off zeroes both limits; the depths are still copied.
    haze->_minHaze = data->_hazeState ? data->_minHaze : 0.0f;
    haze->_maxHaze = data->_hazeState ? data->_maxHaze : 0.0f;
    haze->_hazeClipDepth = data->_hazeClipDepth;
    haze->_cloudCoverScale = data->_cloudCoverScale;
    const float t = 1.0f / data->_cloudCoverTileSize + 5e-7f;
    const Math::kwVec2f direction = data->_cloudCoverDirection;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    const float time = context != nullptr ? context->getTime() : 0.0f;
    // Distance in tiles: the default size gives t = 0.0001005, so speed 30 after 10 seconds yields
    // 0.03015.
    const float travel = time * data->_cloudCoverSpeed * t;
    // Normalizing keeps the direction's length out of the speed: (3, 4) becomes (0.6, 0.8). A zero
    // direction stops the clouds instead of dividing by zero.
    const float nx = length > 0.0f ? direction.x / length : 0.0f;
    const float ny = length > 0.0f ? direction.y / length : 0.0f;
    haze->_cloudCoverOffset = Math::kwVec4f(nx * travel, ny * travel, t, t);
    outdoor->_ambientScale = Math::kwVec4f(data->_ambientSpecularScale, data->_ambientDiffuseScale, 1.0f, 1.0f);
    transmission->_data = Math::kwVec4f(data->_transmissionDistortion, data->_transmissionPower,
                                        data->_transmissionScale, data->_transmissionAmbient);
  } else {
    // Haze is off here, and a clip depth of 0 makes the reciprocal below 1. The transmission
    // figures equal the data class's defaults.
    haze->_hazeStartDepth = 0.0f;
    haze->_hazeSaturateDepth = 1.0f;
    haze->_minHaze = 0.0f;
    haze->_maxHaze = 0.0f;
    haze->_hazeClipDepth = 0.0f;
    haze->_cloudCoverScale = 0.0f;
    haze->_cloudCoverOffset = Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
    transmission->_data = Math::kwVec4f(0.2f, 2.0f, 4.0f, 0.0f);
  }
  kwObject* sunObject = _sunLightHandle.getObject();
  if (sunObject != nullptr && sunObject->isOfType(kwRenderDirectionalLight::getClassMetaSafe())) {
    auto* sun = static_cast<kwRenderDirectionalLight*>(sunObject);
    outdoor->_color = sun->_color;
    outdoor->_direction = Math::kwVec4f(-sun->_direction.x, -sun->_direction.y, -sun->_direction.z, -sun->_direction.w);
  } else {
    outdoor->_color = Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
    outdoor->_direction = Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
  }
  // Has to follow both branches, which set the clip depth; 0.95 gives 20. A clip depth of 1 would
  // divide by zero.
  haze->_oneOverOneMinusHazeClipDepth = 1.0f / (1.0f - haze->_hazeClipDepth);
  kwRenderCamera* camera = context != nullptr ? context->getCamera(_cameraName.c_str()) : nullptr;
  haze->_oneOverFar = camera != nullptr ? 1.0f / camera->_far : 1.0f;
}

void kwForwardLitRenderPass::beginTraverse(kwRenderContext* context) {
  updateConstants(context);
  kwParallaxRenderPass::beginTraverse(context);
}

void kwForwardLitApplyLighting(kwObject* pass) {
  // The argument arrives as a plain object, so its type is checked before the cast.
  if (pass != nullptr && pass->isOfType(kwForwardLitRenderPass::getClassMetaSafe())) {
    static_cast<kwForwardLitRenderPass*>(pass)->applyLighting();
  }
}

void kwForwardLitLightingVisitor::visit(kwRenderPass* pass) {
  if (pass != nullptr && pass->isOfType(kwForwardLitRenderPass::getClassMetaSafe())) {
    static_cast<kwForwardLitRenderPass*>(pass)->applyLighting();
  }
}

}  // namespace Render
