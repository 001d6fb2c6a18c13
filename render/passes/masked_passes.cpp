/*
 * Draws full-screen passes through a colour channel mask and feeds two of them, a cascade shadow
 * pass and an ambient occlusion pass, their shader constants. Activation runs the base class
 * first, then names the constants and adds them to the shader parameters. At the start of a
 * traversal the base again goes first, then the mask is applied and the constants are refilled
 * from the scene camera and the tuning object.
 */
#include "render/passes/masked_passes.h"

#include "core/object/registration/class_registration.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"

using namespace Core;

KW_REGISTER_CLASS(kwMaskedFullScreenRenderPass, KW_FIELDS_kwMaskedFullScreenRenderPass)
KW_REGISTER_CLASS(kwScreenSpaceCascadeShadowRenderPass, KW_FIELDS_kwScreenSpaceCascadeShadowRenderPass)
KW_REGISTER_CLASS(AmbientOcclusionRenderData, KW_FIELDS_AmbientOcclusionRenderData)
KW_REGISTER_CLASS(AmbientOcclusionRenderPass, KW_FIELDS_AmbientOcclusionRenderPass)
KW_REGISTER_CLASS(PostEffectHelpers, KW_NO_FIELDS)

// ---- Masked ----

void kwMaskedFullScreenRenderPass::activate() {
  Render::kwFullScreenRenderPass::activate();
  // A borrowed pointer, looked up once here; when it is null, beginTraverse skips the mask.
  _colorMaskAttr = getAttr<Attrs::kwColorMaskAttr>(0);
}

void kwMaskedFullScreenRenderPass::beginTraverse(Render::kwRenderContext* context) {
  Render::kwFullScreenRenderPass::beginTraverse(context);
  if (_colorMaskAttr != nullptr) {
    // The mask is reapplied at every traversal, so a changed _colorMask takes effect at the next
    // one. A value of 5 (1 + 4) enables red and blue only; the default 0 passes false for all four
    // channels.
    _colorMaskAttr->setMask((_colorMask & KW_MASK_RED) != 0, (_colorMask & KW_MASK_GREEN) != 0,
                            (_colorMask & KW_MASK_BLUE) != 0, (_colorMask & KW_MASK_ALPHA) != 0);
  }
}

// ---- Screen-space cascade shadow ----

void kwScreenSpaceCascadeShadowRenderPass::activate() {
  kwMaskedFullScreenRenderPass::activate();
  if (_inverseViewShaderConstant != nullptr) _inverseViewShaderConstant->setName("kw_scene_matrix_view_inverse");
  if (_reconstructionConstant != nullptr) _reconstructionConstant->setName("kw_reconstruction_constants");
  addShaderParameter(_inverseViewShaderConstant);
  addShaderParameter(_reconstructionConstant);
}

void kwScreenSpaceCascadeShadowRenderPass::beginTraverse(Render::kwRenderContext* context) {
  kwMaskedFullScreenRenderPass::beginTraverse(context);
  // Looked up by name on each traversal, so no camera pointer is kept. Without a context or a
  // matching camera, both constants keep their previous values.
  Render::kwRenderCamera* camera = context != nullptr ? context->getCamera(_sceneCameraName.c_str()) : nullptr;
  if (camera == nullptr) return;
  if (_inverseViewShaderConstant != nullptr) _inverseViewShaderConstant->_data.invert(camera->_viewMatrix);
  if (_reconstructionConstant != nullptr) {
    _reconstructionConstant->_data = calculateViewspaceReconstructionConstant(camera, 1.0f);
  }
}

// ---- Ambient occlusion ----

void AmbientOcclusionRenderPass::activate() {
  kwMaskedFullScreenRenderPass::activate();
  if (_aoTuningData != nullptr) _aoTuningData->setName("AO_TuningData");
  if (_maxObscuranceDistance != nullptr) _maxObscuranceDistance->setName("AO_MaxObscuranceDistance");
  if (_reconstructionConstants != nullptr) _reconstructionConstants->setName("kw_reconstruction_constants");
  addShaderParameter(_aoTuningData);
  addShaderParameter(_maxObscuranceDistance);
  addShaderParameter(_reconstructionConstants);
}

void AmbientOcclusionRenderPass::beginTraverse(Render::kwRenderContext* context) {
  kwMaskedFullScreenRenderPass::beginTraverse(context);
  kwObject* object = _params.getObject();
  // The type check guards the static_cast below; a null or differently typed object leaves both
  // tuning constants as they were.
  if (object != nullptr && object->isOfType(AmbientOcclusionRenderData::getClassMetaSafe())) {
    const auto* p = static_cast<AmbientOcclusionRenderData*>(object);
    if (_aoTuningData != nullptr) {
      _aoTuningData->_data = Math::kwVec4f(p->_convexThreshold, p->_occludedSampleScale, p->_totalOcclusionScale, 0.0f);
    }
    if (_maxObscuranceDistance != nullptr) {
      const float d = p->_maxObscuranceDistance;
      // The default distance of 60 gives (60, 3600, 0, 0).
      _maxObscuranceDistance->_data = Math::kwVec4f(d, d * d, 0.0f, 0.0f);
    }
  }
  // Independent of _params: the reconstruction constant is refreshed even when there is no tuning
  // object.
  Render::kwRenderCamera* camera = context != nullptr ? context->getCamera(_sceneCameraName.c_str()) : nullptr;
  if (camera != nullptr && _reconstructionConstants != nullptr) {
    _reconstructionConstants->_data = calculateViewspaceReconstructionConstant(camera, 1.0f);
  }
}
