#pragma once

#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "render/attrs/attr.h"

// Carries the entity's static flag to the shaders as the constant named
// `__staticEntityName`: setup finds the constant's handle (once per
// context) and sets it, apply sets it by the handle found.
#define KW_FIELDS_ModelComponentShaderParameterAttr(F)                                                         \
  F(_staticEntity, ::Core::kwBoolMetaField)                                                                   \
  F(__staticEntityName, ::Core::kwStaticMetaField,                                                            \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                           \
        &::Core::kwStaticStorage<&ModelComponentShaderParameterAttr::__staticEntityName,                       \
                                 &ModelComponentShaderParameterAttr::_classMeta, ::Core::kwStringMetaField>}) \
  F(__staticEntityHandle, ::Core::kwStaticMetaField,                                                          \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                           \
        &::Core::kwStaticStorage<&ModelComponentShaderParameterAttr::__staticEntityHandle,                     \
                                 &ModelComponentShaderParameterAttr::_classMeta, ::Core::kwIntMetaField>})

class ModelComponentShaderParameterAttr : public Attrs::kwVisualAttribute {
  KW_CLASS(ModelComponentShaderParameterAttr, Attrs::kwVisualAttribute, KW_FIELDS_ModelComponentShaderParameterAttr)
  ModelComponentShaderParameterAttr() = default;

  void apply(Gfx::kwVisualContext* vc) override;
  void setup(Gfx::kwVisualContext* vc) override;

  bool _staticEntity = false;
  // "_staticEntity" from the class's registration to the Core's shut-down.
  static inline Core::kwStringRef __staticEntityName;
  static inline int __staticEntityHandle = -1;  // -1 until setup found it
};
