/*
 * Registers the reflected fields of method signatures and definitions, and the element class of
 * their list. The library include supplies DotNetLibrary, the target of the `_owner` field, which
 * the class header only forward-declares.
 */
#include "script/vm/method_definition.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/vm/library.h"

namespace DotNet {

KW_REGISTER_CLASS(DotNetMethodSignature, KW_FIELDS_DotNetMethodSignature)
KW_REGISTER_CLASS(DotNetMethodDefinition, KW_FIELDS_DotNetMethodDefinition)
KW_REGISTER_CLASS(DotNetMethodDefinitionList, KW_NO_FIELDS, ::Core::kwHolds<DotNetMethodDefinition>{})

}  // namespace DotNet
