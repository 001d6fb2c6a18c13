#pragma once

#include <cstdint>

#include "script/bindings/binding_support.h"

// Argument reading of the UI's script natives. Scripts are outside input:
// slot 0 is used only when it holds an object of the native's class.
namespace TrellisNatives {

// The object of slot i; null when the slot holds no object value (a number
// or a string where an object belongs).
inline Core::kwObject* objectArg(DotNet::DotNetMethodCall* call, int i) {
  const DotNet::DotNetType& type = call->_parameters[i].getType();
  if ((type._flags & (DotNet::kIsSimple | DotNet::kIsArray)) != 0 || type.getElementType() != DotNet::kElementTypeObject) {
    return nullptr;
  }
  return DotNet::objectArgument(call, i);
}
// The object of slot i when it is a T, else null.
template <class T>
T* objectOf(DotNet::DotNetMethodCall* call, int i) {
  Core::kwObject* object = objectArg(call, i);
  return object != nullptr && object->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(object) : nullptr;
}
// The object of slot 0 when it is a T, else null.
template <class T>
T* self(DotNet::DotNetMethodCall* call) {
  return objectOf<T>(call, 0);
}
// A bool argument (the payload's low word).
inline bool boolArg(DotNet::DotNetMethodCall* call, int i) { return call->_parameters[i].getWord() != 0; }
inline float floatArg(DotNet::DotNetMethodCall* call, int i) { return DotNet::floatArgument(call, i); }
inline int32_t intArg(DotNet::DotNetMethodCall* call, int i) { return DotNet::intArgument(call, i); }

}  // namespace TrellisNatives
