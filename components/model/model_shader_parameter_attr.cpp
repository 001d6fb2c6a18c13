/*
 * Passes a per-instance bool to the shaders through a name and a handle shared by the whole class:
 * registration sets the name, setup looks up the handle by it, and apply writes the instance's
 * flag.
 */
#include "components/model/model_shader_parameter_attr.h"

#include "gfx/device/shader_constant_helper.h"
#include "gfx/device/visual_context.h"

namespace {

// The class-wide name lives while the Core does.
void nameTheConstant() { ModelComponentShaderParameterAttr::__staticEntityName = Core::kwStringRef("_staticEntity"); }
void forgetTheConstant() {
  ModelComponentShaderParameterAttr::__staticEntityName = Core::kwStringRef();
  ModelComponentShaderParameterAttr::__staticEntityHandle = -1;
}

}  // namespace

KW_REGISTER_CLASS(ModelComponentShaderParameterAttr, KW_FIELDS_ModelComponentShaderParameterAttr,
                  Core::kwPostRegistration{&nameTheConstant}, Core::kwShutdownCallback{&forgetTheConstant})

void ModelComponentShaderParameterAttr::apply(Gfx::kwVisualContext* vc) {
  // A negative handle means that no constant has been found, so nothing is written.
  if (vc == nullptr || vc->_shaderConstantHelper == nullptr || __staticEntityHandle < 0) return;
  vc->_shaderConstantHelper->setConstant(__staticEntityHandle, _staticEntity);
}

void ModelComponentShaderParameterAttr::setup(Gfx::kwVisualContext* vc) {
  if (vc == nullptr || vc->_shaderConstantHelper == nullptr) return;
  // The handle is static: the latest lookup serves every instance.
  __staticEntityHandle = vc->_shaderConstantHelper->getConstantIndex(__staticEntityName);
  apply(vc);
}
