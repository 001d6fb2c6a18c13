#include "gfx/device/shader.h"

#include "gfx/device/ogl_visual_context.h"

namespace Gfx {

void kwOglDefaultShader::apply(kwOglVisualContext* context) {
  if (context != nullptr) context->setTextureEnv(0, Es1::TEXTURE_ENV_MODE, static_cast<int>(Es1::MODULATE));
}

void kwOglBumpShader::apply(kwOglVisualContext* context) {
  if (context == nullptr) return;
  context->setTextureEnv(0, Es1::TEXTURE_ENV_MODE, static_cast<int>(Es1::COMBINE));
  context->setTextureEnv(0, Es1::COMBINE_RGB, static_cast<int>(Es1::DOT3_RGB));
  context->setTextureEnv(0, Es1::SRC0_RGB, static_cast<int>(Es1::CONSTANT));
  context->setTextureEnv(0, Es1::OPERAND0_RGB, static_cast<int>(GL_SRC_COLOR));
  context->setTextureEnv(0, Es1::SRC1_RGB, static_cast<int>(GL_TEXTURE));
  context->setTextureEnv(0, Es1::OPERAND1_RGB, static_cast<int>(GL_SRC_COLOR));
  context->setTextureEnv(1, Es1::TEXTURE_ENV_MODE, static_cast<int>(Es1::MODULATE));
}

}  // namespace Gfx
