#include "core/object/meta/meta_function.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace Core {

KW_REGISTER_CLASS(kwMetaFunction, KW_FIELDS_kwMetaFunction)

}  // namespace Core
