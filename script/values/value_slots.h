#pragma once

#include <cstdint>

#include "script/bindings/binding_support.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/values/script_values.h"
#include "script/values/vector_ops.h"

// The slot reading of the quaternion and matrix natives.
//
// A value argument (`this` included) is the storage of an object of exactly
// the declared class; null, another class or a number reads as none, and the
// native then does nothing with it. Vectors are read from either twin
// (Vector3 or Vector3Const) and written only into the mutable class.

namespace DotNet::ValueSlots {

inline constexpr float kDegreesToRadians = 0.017453292f;
inline constexpr float kRadiansToDegrees = 57.29578f;
// The smallest normal float, 2^-126.
inline constexpr float kFltMin = 1.17549435e-38f;

template <class T>
T* exactIn(DotNetMethodCall* call, int i) {
  Core::kwObject* object = VectorOps::objectInSlot(call, i);
  if (object == nullptr || object->getMeta() == nullptr || object->getMeta() != T::_classMeta) return nullptr;
  return static_cast<T*>(object);
}

inline Math::kwQuaternionf* quaternionIn(DotNetMethodCall* call, int i) {
  Quaternion* q = exactIn<Quaternion>(call, i);
  return q != nullptr ? &q->_storage : nullptr;
}
inline Math::kwMatrix44f* matrixIn(DotNetMethodCall* call, int i) {
  Matrix44* m = exactIn<Matrix44>(call, i);
  return m != nullptr ? &m->_storage : nullptr;
}
// A Vector3 or Vector3Const argument, for reading.
inline const Math::kwVec3f* vector3In(DotNetMethodCall* call, int i) { return VectorOps::vectorIn<Vector3>(call, i); }
// A Vector3 argument, for writing (never the read-only twin).
inline Math::kwVec3f* vector3Out(DotNetMethodCall* call, int i) {
  Vector3* v = exactIn<Vector3>(call, i);
  return v != nullptr ? &v->_storage : nullptr;
}
inline const Math::kwVec4f* vector4In(DotNetMethodCall* call, int i) { return VectorOps::vectorIn<Vector4>(call, i); }
inline Math::kwVec4f* vector4Out(DotNetMethodCall* call, int i) {
  Vector4* v = exactIn<Vector4>(call, i);
  return v != nullptr ? &v->_storage : nullptr;
}

inline float floatIn(DotNetMethodCall* call, int i) { return floatArgument(call, i); }
inline int32_t intIn(DotNetMethodCall* call, int i) { return intArgument(call, i); }
inline bool boolIn(DotNetMethodCall* call, int i) { return call->_parameters[i].getBool(); }

// The float behind a by-reference slot (out arguments read back as they
// are when the native writes nothing).
inline float floatBehind(DotNetMethodCall* call, int i) { return call->_parameters[i].getFloat(); }
// Writes a float through a by-reference slot; a slot that holds its value
// itself (no out argument) is left alone.
inline void storeFloat(DotNetMethodCall* call, int i, float value) {
  if ((call->_parameters[i].getRepresentation() & 0xFEu) == 0) return;
  DotNetData data;
  data.setFloat(value);
  call->_parameters[i].storeIndirect(data);
  data.release();
}
// Writes count floats through slots first, first + 1, ...: the values given,
// or, without them, what the slots hold (written back unchanged).
inline void storeFloats(DotNetMethodCall* call, int first, int count, const float* values) {
  for (int k = 0; k < count; ++k) {
    const float v = values != nullptr ? values[k] : floatBehind(call, first + k);
    storeFloat(call, first + k, v);
  }
}

inline bool hasCall(DotNetMethodCall* call) { return call != nullptr && call->_parameters != nullptr; }

}  // namespace DotNet::ValueSlots
