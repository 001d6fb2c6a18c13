#pragma once

#include <cstdint>

#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/runtime/text/string_ref.h"
#include "framework/bindings/bool_argument.h"
#include "math/matrix44.h"
#include "math/quaternion.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"

// What the natives of the game tree, the entities and the level systems
// share: reading argument slots safely and packing results.
//
// A slot that holds no object, a null object or an object of another class
// reads as null; a missing value object reads as "not given" so that the
// native does nothing with it. Scripts are outside input: no slot content
// may make a native touch memory it does not own.

namespace FrameworkNatives {

using DotNet::DotNetData;
using DotNet::DotNetMethodCall;
using DotNet::DotNetThread;

// The engine object in slot i, as a T, or null.
template <class T = Core::kwObject>
T* objectOf(DotNetMethodCall* call, int i) {
  if (call == nullptr || call->_parameters == nullptr) return nullptr;
  const DotNetData& slot = call->_parameters[i];
  if (slot.isSimple() || slot.getElementType() != DotNet::kElementTypeObject) return nullptr;
  Core::kwObject* object = slot.getObject();
  return object != nullptr ? dynamic_cast<T*>(object) : nullptr;
}

// `this` (slot 0) as a T, or null.
template <class T>
T* thisOf(DotNetMethodCall* call) {
  return objectOf<T>(call, 0);
}

// A bool argument: any non-zero value is true (truthOf).
inline bool boolOf(DotNetMethodCall* call, int i) { return truthOf(call->_parameters[i]); }
inline int32_t intOf(DotNetMethodCall* call, int i) { return call->_parameters[i].getInt(); }
inline float floatOf(DotNetMethodCall* call, int i) { return call->_parameters[i].getFloat(); }
// The text of a string slot; null when it holds none.
inline const char* textOf(DotNetMethodCall* call, int i) { return call->_parameters[i].getString(); }

// The values carried by the script value objects in slot i; false (out
// untouched) when the slot holds no such object. Vectors are read from
// either twin (Vector3 or Vector3Const, Vector2 or Vector2Const).
bool vector3Of(DotNetMethodCall* call, int i, Math::kwVec3f& out);
bool vector2Of(DotNetMethodCall* call, int i, Math::kwVec2f& out);
bool quaternionOf(DotNetMethodCall* call, int i, Math::kwQuaternionf& out);
bool matrixOf(DotNetMethodCall* call, int i, Math::kwMatrix44f& out);
// The seconds of a Duration; 0 without one.
float durationOf(DotNetMethodCall* call, int i);
// The engine meta object a meta slot stands for: a script class bound to an
// engine class gives the engine class; anything else null.
Core::kwMetaObject* metaOf(DotNetMethodCall* call, int i);
// The first generic argument of the call as an engine meta object (null for
// a simple value, no argument or no meta object).
Core::kwMetaObject* genericTypeOf(DotNetMethodCall* call);

// Stores the object, counted (null stores a null object); the simple
// results are the runtime's own.
using DotNet::returnBool;
using DotNet::returnFloat;
using DotNet::returnInt;
using DotNet::returnObject;
using DotNet::returnUInt;
// Stores an object the native holds one reference to, then drops that
// reference (the result's own keeps it).
int returnCreated(DotNetData* result, Core::kwObject* created);
// Stores a string; a null reference stores the empty string.
int returnName(DotNetData* result, const Core::kwStringRef& text);
// New value objects from the script value pools, holding a copy.
int returnVector3Const(DotNetData* result, const Math::kwVec3f& value);
int returnVector2Const(DotNetData* result, const Math::kwVec2f& value);
int returnQuaternion(DotNetData* result, const Math::kwQuaternionf& value);
int returnMatrix44(DotNetData* result, const Math::kwMatrix44f& value);
inline int returnNone() { return DotNet::kDotNetExitReturnVoid; }

// Writes value into the storage of the Vector3 in slot i (nothing for
// another slot: the read-only twin is never written).
void writeVector3(DotNetMethodCall* call, int i, const Math::kwVec3f& value);

}  // namespace FrameworkNatives

// One entry of a native table: its script name (the meta function is that
// name with "_Internal"), a body over `call` and `result` that answers the
// exit code, and the member it serves (the same name).
#define KW_NATIVE(name, ...)                                                                            \
  ::DotNet::NativeEntry {                                                                               \
    name "_Internal",                                                                                   \
        +[]([[maybe_unused]] ::DotNet::DotNetMethodCall* call, ::DotNet::DotNetThread*,                 \
            [[maybe_unused]] ::DotNet::DotNetData* result) -> int { __VA_ARGS__ },                      \
        name, ""                                                                                        \
  }
