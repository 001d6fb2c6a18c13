#pragma once

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"

namespace Core {
class kwMetaEnum;
}  // namespace Core

// The field kind of script fields whose type is an enum: an engine enum
// field whose enum is the one the script library defined (or named), held in
// `_definedMetaEnum`. Values, sizes and text are those of the engine enum
// kind.

namespace DotNet {

#define KW_FIELDS_kwDotNetEnumMetaField(F) \
  F(_definedMetaEnum, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaEnum>())

class kwDotNetEnumMetaField : public Core::kwEnumMetaField {
  KW_FIELD_KIND(kwDotNetEnumMetaField, Core::kwEnumMetaField, KW_FIELDS_kwDotNetEnumMetaField)
  kwDotNetEnumMetaField() = default;
  // The defined enum, else the engine kind's.
  Core::kwMetaEnum* getMetaEnum() override;

  Core::kwMetaEnum* _definedMetaEnum = nullptr;  // counted
};

}  // namespace DotNet
