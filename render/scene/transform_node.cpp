/*
 * Multiplies a transform's own matrix by another in place and registers the class with its fields.
 */
#include "render/scene/transform_node.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

using namespace Core;

namespace Sg {

void kwTransform::transform(const Math::kwMatrix44f& matrix) {
  Math::kwMatrix44f product;
  // Goes through a temporary because _m is itself an operand: its elements stay intact until the
  // whole product is known, even when the caller passes this node's own _m as matrix.
  product.multiply(_m, matrix);
  _m = product;
}

KW_REGISTER_CLASS(kwTransform, KW_FIELDS_kwTransform)

}  // namespace Sg
