#pragma once

#include "core/object/meta/object.h"
#include "script/system/native_tables.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"

// Reading the arguments of the framework's natives: an object argument
// counts only when it is of the expected class (anything else reads as
// null), so a script value of the wrong kind gives the neutral answer.
namespace FrameworkNatives {

template <class T>
T* objectOf(DotNet::DotNetMethodCall* call, int i) {
  Core::kwObject* object = DotNet::argument(call, i).getObject();
  return object != nullptr && object->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(object) : nullptr;
}

// Stores an object value holding its own reference (null: a null value).
inline int returnObject(DotNet::DotNetData* result, Core::kwObject* object) {
  if (result != nullptr) result->setObject(object, true);
  return DotNet::kDotNetExitReturnValue;
}

// The same for an object the native created with one reference of its own,
// which it gives up.
inline int returnNewObject(DotNet::DotNetData* result, Core::kwObject* object) {
  const int code = FrameworkNatives::returnObject(result, object);
  Core::kwObjectRelease(object);
  return code;
}

constexpr int kVoid = DotNet::kDotNetExitReturnVoid;

}  // namespace FrameworkNatives

#define KW_NATIVE_TABLE(Table, ClassName, Entries) \
  const ::DotNet::NativeTable Table{ClassName, Entries, static_cast<int>(sizeof(Entries) / sizeof(Entries[0]))}
