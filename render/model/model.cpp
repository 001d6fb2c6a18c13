#include "render/model/model.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace Render {

void kwModel::setNode(Sg::kwNode* node) {
  Core::kwObjectAddRef(node);
  Sg::kwNode* old = _scene;
  _scene = node;
  Core::kwObjectRelease(old);
}

KW_REGISTER_CLASS(kwModel, KW_FIELDS_kwModel)

}  // namespace Render
