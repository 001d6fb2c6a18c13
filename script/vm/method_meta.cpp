/*
 * Registers the import descriptions of methods, parameters and attributes with their lists, so
 * that reflection knows their fields and element classes. The table from definitions to names
 * takes one step more: its registration runs a function that sets the table's element fields.
 */
#include "script/vm/method_meta.h"

#include <cstring>

#include "core/object/containers/hash_tables.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace DotNet {

namespace {

// The flags passed here, true for values and false for keys, repeat those in the table's
// KW_DOTNET_HASH_TABLE declaration. Change both together.
void overrideMethodStringElements(Core::kwMetaObject* meta) {
  Core::kwReplaceElementField(meta, "_values", Core::kwNameMetaField::getGenericMetaFieldSafe(), true,
                              &DotNetMethodStringHashTable::_valuesMetaField);
  // Keys are definitions compared by identity, hence the object reference field.
  Core::kwReplaceElementField(meta, "_keys", Core::kwObjectRefMetaField::getGenericMetaFieldSafe(), false,
                              &DotNetMethodStringHashTable::_keysMetaField);
}

}  // namespace

KW_REGISTER_CLASS(DotNetAttribute, KW_FIELDS_DotNetAttribute)
KW_REGISTER_CLASS(DotNetAttributeList, KW_NO_FIELDS, ::Core::kwHolds<DotNetAttribute>{})
KW_REGISTER_CLASS(DotNetParameterMeta, KW_FIELDS_DotNetParameterMeta)
KW_REGISTER_CLASS(DotNetParameterMetaList, KW_NO_FIELDS, ::Core::kwHolds<DotNetParameterMeta>{})
KW_REGISTER_CLASS(DotNetMethodMeta, KW_FIELDS_DotNetMethodMeta)
KW_REGISTER_CLASS(DotNetMethodMetaList, KW_NO_FIELDS, ::Core::kwHolds<DotNetMethodMeta>{})
KW_REGISTER_CLASS(DotNetMethodSignatureList, KW_NO_FIELDS, ::Core::kwHolds<DotNetMethodSignature>{})
KW_REGISTER_CLASS(DotNetMethodStringHashTable, KW_NO_FIELDS, ::Core::kwClassStep{&overrideMethodStringElements})

}  // namespace DotNet
