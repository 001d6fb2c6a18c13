/*
 * Stamps a code into the meta object of each listed field class after registration, then
 * classifies a field by reading that code back through its meta, so a lookup needs no table
 * search.
 */
#include "script/vm/field_type.h"

#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration.h"
#include "math/meta/math_meta_fields.h"
#include "script/vm/enum_meta_field.h"

namespace DotNet {

KW_REGISTER_CLASS(DotNetFieldType, KW_NO_FIELDS, ::Core::kwPostRegistration{&DotNetFieldType::stampFieldKinds})

void DotNetFieldType::stampFieldKinds() {
// The name meta lives only inside its own if, so the repeated expansions don't clash; a null meta
// is skipped.
#define KW_DOTNET_STAMP_FIELD_KIND(Class, code)                                       \
  if (Core::kwMetaObject* meta = Class::getClassMetaSafe()) meta->_id = static_cast<int>(code);
  KW_DOTNET_FIELD_KIND_CODES(KW_DOTNET_STAMP_FIELD_KIND)
#undef KW_DOTNET_STAMP_FIELD_KIND
}

uint32_t DotNetFieldType::getCode(const Core::kwMetaField* field) {
  if (field == nullptr) return 0;
  const Core::kwMetaObject* meta = field->getMeta();
  return meta != nullptr ? static_cast<uint32_t>(meta->_id) : 0;
}

DotNetFieldType::Values DotNetFieldType::getKind(const Core::kwMetaField* field) {
  const uint32_t code = getCode(field);
  // The whole word is tested because kInt is 0: the int code 0x00080800 also has a zero kind byte,
  // and only its upper bytes set it apart from an unstamped class.
  if (code == 0) return kUnsupported;
  const uint32_t kind = code & 0xFFu;
  return kind <= kStringArray ? static_cast<Values>(kind) : kUnsupported;
}

}  // namespace DotNet
