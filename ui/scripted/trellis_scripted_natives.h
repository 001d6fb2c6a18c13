#pragma once

#include <cstdint>

#include "script/bindings/binding_support.h"

// Argument reading of the UI's script natives. Scripts are outside input:
// slot 0 is used only when it holds an object of the native's class.
namespace TrellisNatives {

// The object of slot 0 when it is a T, else null.
template <class T>
T* self(DotNet::DotNetMethodCall* call) {
  Core::kwObject* object = DotNet::objectArgument(call, 0);
  return object != nullptr && object->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(object) : nullptr;
}
// The object of slot i when it is a T, else null.
template <class T>
T* objectOf(DotNet::DotNetMethodCall* call, int i) {
  Core::kwObject* object = DotNet::objectArgument(call, i);
  return object != nullptr && object->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(object) : nullptr;
}
// A bool argument (the payload's low word).
inline bool boolArg(DotNet::DotNetMethodCall* call, int i) { return call->_parameters[i].getWord() != 0; }
inline float floatArg(DotNet::DotNetMethodCall* call, int i) { return DotNet::floatArgument(call, i); }
inline int32_t intArg(DotNet::DotNetMethodCall* call, int i) { return DotNet::intArgument(call, i); }

}  // namespace TrellisNatives
