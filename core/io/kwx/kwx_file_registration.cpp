#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/io/kwx/kwx_file.h"

// Registration of the KWX reader and writer state.

namespace Core {

KW_REGISTER_CLASS(kwKWXFile, KW_NO_FIELDS)

}  // namespace Core
