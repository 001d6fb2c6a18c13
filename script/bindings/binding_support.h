#pragma once

#include <cstdint>

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/system/native_tables.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"

// What the binding classes share: the class options of their registration
// and the reading of native arguments.
//
// A binding class registers with a script class meta (KW_BINDING_META),
// attaches its native name table in its field step (KW_BINDING_NATIVES)
// and, when it carries the natives of an engine class, binds that class to
// itself once registered (KW_BINDING_BINDS). Enumerator classes also mark
// their meta an interface (KW_BINDING_INTERFACE).
//
// Natives take engine objects (slot 0 of a bindings-class native, object
// arguments) from the whole payload word of their slot, numbers and float
// bits from its low 32 bits; strings through DotNetData::getString, which
// follows by-reference values.

namespace DotNet {

// Marks a script class meta an interface.
void markBindingInterface(Core::kwMetaObject* meta);

// Binds engine class Native to binding class Binding.
template <class Native, class Binding>
void bindNativeStep() {
  bindNativeMeta(Native::getClassMetaSafe(), Binding::_classMeta);
}

// The engine object in a slot (the whole payload word).
template <class T = Core::kwObject>
T* objectArgument(DotNetMethodCall* call, int i) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(call->_parameters[i].getPayload()));
}
// A 32-bit integer argument (the payload's low word).
inline int32_t intArgument(DotNetMethodCall* call, int i) {
  return static_cast<int32_t>(call->_parameters[i].getWord());
}
// A float argument (the bits of the payload's low word).
inline float floatArgument(DotNetMethodCall* call, int i) {
  return __builtin_bit_cast(float, call->_parameters[i].getWord());
}
// A string argument; null when the slot holds no text.
inline const char* stringArgument(DotNetMethodCall* call, int i) { return call->_parameters[i].getString(); }

// Stores an object value (counted) and answers the exit code of a value.
int returnObject(DotNetData* result, Core::kwObject* object);
// Stores a string value of text (null: a string value without text).
int returnText(DotNetData* result, const char* text);

}  // namespace DotNet

#define KW_BINDING_META ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{}
#define KW_BINDING_NATIVES(Table) ::Core::kwClassStep{&::DotNet::attachNativesStep<&Table>}
#define KW_BINDING_INTERFACE ::Core::kwClassStep{&::DotNet::markBindingInterface}
#define KW_BINDING_BINDS(Native, Binding) ::Core::kwPostRegistration{&::DotNet::bindNativeStep<Native, Binding>}

// A native table of a class name over an array of entries.
#define KW_BINDING_NATIVE_TABLE(Table, ClassName, Entries) \
  const ::DotNet::NativeTable Table{ClassName, Entries, static_cast<int>(sizeof(Entries) / sizeof(Entries[0]))}
// A class whose natives are not attached yet.
#define KW_BINDING_EMPTY_NATIVE_TABLE(Table, ClassName) const ::DotNet::NativeTable Table{ClassName, nullptr, 0}
