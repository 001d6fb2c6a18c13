#include "script/bindings/data_transform_bindings.h"

#include "core/object/fields/ref_kinds.h"
#include "script/bindings/binding_support.h"

namespace DotNet {

KW_BINDING_EMPTY_NATIVE_TABLE(kkwDataTransformBindingsNatives, "kwDataTransformBindings");
KW_BINDING_EMPTY_NATIVE_TABLE(kkwScriptedDataTransformNatives, "kwScriptedDataTransform");

namespace {

void markScriptedTransformAbstract() {
  if (kwScriptedDataTransform::_classMeta != nullptr) {
    kwScriptedDataTransform::_classMeta->_properties |= Core::kwMetaAbstract;
  }
}

}  // namespace

KW_REGISTER_CLASS(kwDataTransformBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kkwDataTransformBindingsNatives),
                  KW_BINDING_BINDS(::Utils::kwDataTransform, kwDataTransformBindings))
KW_REGISTER_CLASS(kwScriptedDataTransform, KW_FIELDS_kwScriptedDataTransform, KW_BINDING_META,
                  ::Core::kwPostRegistration{&markScriptedTransformAbstract},
                  KW_BINDING_NATIVES(kkwScriptedDataTransformNatives))

}  // namespace DotNet
