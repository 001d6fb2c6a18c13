/*
 * Registers the pool class without fields, naming kwAABox as its element type.
 */
#include "math/aa_box_pool.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace Math {

KW_REGISTER_CLASS(kwAABoxPool, KW_NO_FIELDS, ::Core::kwHolds<kwAABox>{})

}  // namespace Math
