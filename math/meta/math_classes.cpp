// Registration of the math library's reflected classes, in one place: the
// ray, the lists, pools and hash tables of math values. The meta-field kinds register in
// math_meta_fields.cpp, the enums in math_enums.cpp, the volume
// classes and their function lists with their own sources.

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/math_containers.h"
#include "math/meta/list_elements.h"
#include "math/meta/math_meta_fields.h"
#include "math/ray.h"

namespace Math {

using Core::kwClassStep;
using Core::kwDefault;

KW_REGISTER_CLASS(kwRay, KW_FIELDS_kwRay)
KW_REGISTER_CLASS(kwVec3fList, KW_NO_FIELDS, kwClassStep{&kwOverrideListElements<kwVec3fList, kwVec3fMetaField, -1>})
KW_REGISTER_CLASS(kwVec4fList, KW_NO_FIELDS, kwClassStep{&kwOverrideListElements<kwVec4fList, kwVec4fMetaField, 16>})
KW_REGISTER_CLASS(kwVec4fPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwMatrix44fPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwUnsignedIntVec4fHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwUnsignedIntMatrix44fHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwUnsignedIntVec4fListHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwQuaternionfList, KW_NO_FIELDS,
                  kwClassStep{&kwOverrideListElements<kwQuaternionfList, kwQuaternionfMetaField, -1>})

}  // namespace Math
