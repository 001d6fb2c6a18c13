#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "core/utils/data_transform.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// Data transforms and scripts: kwDataTransformBindings lets scripts call
// apply on any engine transform (bound to the engine's transform class);
// kwScriptedDataTransform lets a script class be a transform. It is
// abstract: only script classes derived from it are instantiated, and its
// meta is the instance's `_meta`.

namespace DotNet {

class kwDataTransformBindings : public Object {
  KW_CLASS(kwDataTransformBindings, Object, KW_NO_FIELDS)
};

#define KW_FIELDS_kwScriptedDataTransform(F)                                                            \
  F(_meta, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaObject>(), ::Core::kwNotCounted(), \
    ::Core::kwNotPersistent(), ::Core::kwDeepCopy{1})

class kwScriptedDataTransform : public Utils::kwDataTransform {
  KW_CLASS_MEMBERS(kwScriptedDataTransform, Utils::kwDataTransform, Utils::kwDataTransform,
                   KW_FIELDS_kwScriptedDataTransform)
  kwScriptedDataTransform() = default;
  Core::kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; }

  Core::kwMetaObject* _meta = nullptr;  // not counted: the script class of the instance
};

extern const NativeTable kkwDataTransformBindingsNatives;
extern const NativeTable kkwScriptedDataTransformNatives;

}  // namespace DotNet
