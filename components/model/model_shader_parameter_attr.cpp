#include "components/model/model_shader_parameter_attr.h"

#include "gfx/device/shader_constant_helper.h"
#include "gfx/device/visual_context.h"

KW_REGISTER_CLASS(ModelComponentShaderParameterAttr, KW_FIELDS_ModelComponentShaderParameterAttr)

void ModelComponentShaderParameterAttr::apply(Gfx::kwVisualContext* vc) {
  if (vc == nullptr || vc->_shaderConstantHelper == nullptr || __staticEntityHandle < 0) return;
  vc->_shaderConstantHelper->setConstant(__staticEntityHandle, _staticEntity);
}

void ModelComponentShaderParameterAttr::setup(Gfx::kwVisualContext* vc) {
  if (vc == nullptr || vc->_shaderConstantHelper == nullptr) return;
  __staticEntityHandle = vc->_shaderConstantHelper->getConstantIndex(__staticEntityName);
  apply(vc);
}
