#pragma once

#include <cstdint>

#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/data_transform.h"
#include "script/system/native_tables.h"
#include "script/system/system_object.h"

// Data transforms and scripts.
//
// kwScriptedDataTransform lets a script class be a data transform: the
// engine's apply and set-up hook (userInstantiate) call the script class's
// methods "apply" and "userInstantiate" synchronously, on a temporary
// script thread. The class itself is abstract; only script classes derived
// from it are instantiated, and each instance carries its script class in
// `_meta`. The kinds it reads and writes are set by name (the property
// fields `_sourceTypeName` and `_destinationTypeName`), so object files and
// the live-edit link name them as text.
//
// kwDataTransformBindings lets scripts call apply on any engine transform.
//
// A script class that lacks apply (or userInstantiate) gets no call: apply
// then reports failure and leaves the output as it was.

namespace DotNet {

// The kind names of the property fields: the class name of the prototype a
// transform's kind refers to (empty for none); writing one sets the kind to
// the registered prototype of that class name (none when unknown).
void kwScriptedDataTransformSourceName(Core::kwPropertyFieldMetaField* field);
void kwScriptedDataTransformDestinationName(Core::kwPropertyFieldMetaField* field);

#define KW_FIELDS_kwScriptedDataTransform(F)                                                                        \
  F(_sourceTypeName, ::Core::kwPropertyFieldMetaField,                                                               \
    ::Core::kwFieldStep<::Core::kwPropertyFieldMetaField>{&::DotNet::kwScriptedDataTransformSourceName})              \
  F(_destinationTypeName, ::Core::kwPropertyFieldMetaField,                                                          \
    ::Core::kwFieldStep<::Core::kwPropertyFieldMetaField>{&::DotNet::kwScriptedDataTransformDestinationName})         \
  F(_meta, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaObject>(), ::Core::kwNotCounted(),         \
    ::Core::kwNotPersistent(), ::Core::kwDeepCopy{1})

class kwScriptedDataTransform : public Utils::kwDataTransform {
  KW_CLASS_MEMBERS(kwScriptedDataTransform, Utils::kwDataTransform, Utils::kwDataTransform,
                   KW_FIELDS_kwScriptedDataTransform)
  Core::kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; }

  // The script's userInstantiate(flag).
  void userInstantiate(bool fromFile) override;
  // The script's apply(input, ref output): the output takes what the script
  // left in its by-reference argument; the script's result is the transform's
  // (0 success, 1 failure).
  int apply(const Utils::kwVariant& input, Utils::kwVariant& output) override;

  // The property fields have no storage: these name them for registration.
  static constexpr bool _sourceTypeName = false;
  static constexpr bool _destinationTypeName = false;
  Core::kwMetaObject* _meta = nullptr;  // not counted: the instance's script class
};

// apply for scripts, on the engine transform in slot 0.
class kwDataTransformBindings : public Object {
  KW_CLASS(kwDataTransformBindings, Object, KW_NO_FIELDS)
};

// The native name tables, in registration order.
extern const NativeTable kkwDataTransformBindingsNatives;
extern const NativeTable kkwScriptedDataTransformNatives;

}  // namespace DotNet
