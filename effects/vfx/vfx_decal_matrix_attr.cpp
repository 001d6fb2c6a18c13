/*
 * Fills the class-wide constant names on registration, empties them at shut-down, and sends an
 * attribute's matrix, texture scale and offset, and tangent to the visual context's constant
 * helper. Names and indices are static, so all instances share them, while the three values belong
 * to each instance.
 */
#include "effects/vfx/vfx_decal_matrix_attr.h"

#include "gfx/device/shader_constant_helper.h"
#include "gfx/device/visual_context.h"

namespace Vfx {

namespace {

// The names once the class registers; at shut-down they go and the
// indices are forgotten.
void setConstantNames() {
  kwVfxDecalMatrixAttr::_kw_decal_matrixName.assign("kw_decal_matrix");
  kwVfxDecalMatrixAttr::_kw_decal_uv_scale_offsetName.assign("kw_decal_uv_scale_offset");
  kwVfxDecalMatrixAttr::_kw_decal_tangentName.assign("kw_decal_tangent");
  kwVfxDecalMatrixAttr::_kw_decal_matrixHandle = -1;
  kwVfxDecalMatrixAttr::_kw_decal_uv_scale_offsetHandle = -1;
  kwVfxDecalMatrixAttr::_kw_decal_tangentHandle = -1;
}

void clearConstantNames() {
  kwVfxDecalMatrixAttr::_kw_decal_matrixName.clear();
  kwVfxDecalMatrixAttr::_kw_decal_uv_scale_offsetName.clear();
  kwVfxDecalMatrixAttr::_kw_decal_tangentName.clear();
  // Back to -1, so no index outlives the name it was looked up by.
  kwVfxDecalMatrixAttr::_kw_decal_matrixHandle = -1;
  kwVfxDecalMatrixAttr::_kw_decal_uv_scale_offsetHandle = -1;
  kwVfxDecalMatrixAttr::_kw_decal_tangentHandle = -1;
}

}  // namespace

KW_REGISTER_CLASS(kwVfxDecalMatrixAttr, KW_FIELDS_kwVfxDecalMatrixAttr, ::Core::kwPostRegistration{&setConstantNames},
                  ::Core::kwShutdownCallback{&clearConstantNames})

void kwVfxDecalMatrixAttr::apply(Gfx::kwVisualContext* vc) {
  // A missing context and a missing helper end the same way: nothing is set.
  Gfx::kwShaderConstantHelper* helper = vc != nullptr ? vc->_shaderConstantHelper : nullptr;
  if (helper == nullptr) return;
  helper->setConstant<Math::kwMatrix44f>(_kw_decal_matrixHandle, _matrix);
  helper->setConstant<Math::kwVec4f>(_kw_decal_uv_scale_offsetHandle, _uvScaleOffset);
  helper->setConstant<Math::kwVec4f>(_kw_decal_tangentHandle, _tangent);
}

// Looks the indices up anew on each call and sets this instance's values right after. Since the
// indices are shared, the helper synchronized last decides which ones apply uses for every
// instance; without a helper the stored ones stay as they were.
void kwVfxDecalMatrixAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  Gfx::kwShaderConstantHelper* helper = vc != nullptr ? vc->_shaderConstantHelper : nullptr;
  if (helper == nullptr) return;
  _kw_decal_matrixHandle = helper->getConstantIndex(_kw_decal_matrixName);
  helper->setConstant<Math::kwMatrix44f>(_kw_decal_matrixHandle, _matrix);
  _kw_decal_uv_scale_offsetHandle = helper->getConstantIndex(_kw_decal_uv_scale_offsetName);
  helper->setConstant<Math::kwVec4f>(_kw_decal_uv_scale_offsetHandle, _uvScaleOffset);
  _kw_decal_tangentHandle = helper->getConstantIndex(_kw_decal_tangentName);
  helper->setConstant<Math::kwVec4f>(_kw_decal_tangentHandle, _tangent);
}

}  // namespace Vfx
