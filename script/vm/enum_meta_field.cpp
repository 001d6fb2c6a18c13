/*
 * Registers the enum field kind used by script fields and resolves its enum, where one set on the
 * field itself wins over the engine kind's.
 */
#include "script/vm/enum_meta_field.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace DotNet {

KW_REGISTER_CLASS(kwDotNetEnumMetaField, KW_FIELDS_kwDotNetEnumMetaField)

Core::kwMetaEnum* kwDotNetEnumMetaField::getMetaEnum() {
  return _definedMetaEnum != nullptr ? _definedMetaEnum : Core::kwEnumMetaField::getMetaEnum();
}

}  // namespace DotNet
