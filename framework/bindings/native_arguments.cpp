/*
 * Reads engine values out of script call slots and packs engine values into script results. The
 * readers go through objectOf, whose checked cast answers null for an empty or foreign slot, so a
 * reader reports false, zero or null and copies nothing. The value results run the other way: an
 * object is taken from the DotNetPools singleton, its storage is filled, and returnCreated hands
 * it over with its reference count balanced.
 */
#include "framework/bindings/native_arguments.h"

#include "core/object/containers/singleton.h"
#include "script/vm/script_meta_object.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"

namespace FrameworkNatives {

bool vector3Of(DotNetMethodCall* call, int i, Math::kwVec3f& out) {
  if (const auto* v = objectOf<Vector3>(call, i)) {
    out = v->_storage;
    return true;
  }
  if (const auto* v = objectOf<Vector3Const>(call, i)) {
    out = v->_storage;
    return true;
  }
  return false;
}

bool vector2Of(DotNetMethodCall* call, int i, Math::kwVec2f& out) {
  if (const auto* v = objectOf<Vector2>(call, i)) {
    out = v->_storage;
    return true;
  }
  if (const auto* v = objectOf<Vector2Const>(call, i)) {
    out = v->_storage;
    return true;
  }
  return false;
}

bool quaternionOf(DotNetMethodCall* call, int i, Math::kwQuaternionf& out) {
  const auto* q = objectOf<Quaternion>(call, i);
  if (q == nullptr) return false;
  out = q->_storage;
  return true;
}

bool matrixOf(DotNetMethodCall* call, int i, Math::kwMatrix44f& out) {
  const auto* m = objectOf<Matrix44>(call, i);
  if (m == nullptr) return false;
  out = m->_storage;
  return true;
}

float durationOf(DotNetMethodCall* call, int i) {
  const auto* d = objectOf<Duration>(call, i);
  return d != nullptr ? d->_storage : 0.0f;
}

Core::kwMetaObject* metaOf(DotNetMethodCall* call, int i) {
  return DotNet::getNativeMeta(objectOf<Core::kwMetaObject>(call, i));
}

// Only the first template parameter is looked at. The simple test comes before _meta is used, and
// the cast rejects a meta that is not an engine meta object.
Core::kwMetaObject* genericTypeOf(DotNetMethodCall* call) {
  if (call == nullptr || call->_templateParameters == nullptr) return nullptr;
  const DotNet::DotNetType& type = call->_templateParameters[0];
  if (type.isSimple() || type._meta == nullptr) return nullptr;
  return DotNet::getNativeMeta(dynamic_cast<Core::kwMetaObject*>(type._meta));
}

int returnCreated(DotNetData* result, Core::kwObject* created) {
  // The result must take its reference before the native's own is dropped. A new object goes from
  // one reference to two and back to one; in the other order it could reach zero and be freed
  // before it is stored.
  const int code = DotNet::returnObject(result, created);
  Core::kwObjectRelease(created);
  return code;
}

int returnName(DotNetData* result, const Core::kwStringRef& text) {
  if (text.get() == nullptr) return DotNet::returnText(result, "");
  return DotNet::returnString(result, text);
}

namespace {
// Callers test this for null before they allocate.
DotNetPools* pools() { return Core::kwTSingleton<DotNetPools>::getInstance(); }
}  // namespace

int returnVector3Const(DotNetData* result, const Math::kwVec3f& value) {
  // Without pools, made stays null and the script receives a null object instead of a zero vector.
  // The three functions below follow the same pattern.
  Vector3Const* made = pools() != nullptr ? pools()->allocateVector3Const() : nullptr;
  if (made != nullptr) made->_storage = value;
  return returnCreated(result, made);
}

int returnVector2Const(DotNetData* result, const Math::kwVec2f& value) {
  Vector2Const* made = pools() != nullptr ? pools()->allocateVector2Const() : nullptr;
  if (made != nullptr) made->_storage = value;
  return returnCreated(result, made);
}

int returnQuaternion(DotNetData* result, const Math::kwQuaternionf& value) {
  Quaternion* made = pools() != nullptr ? pools()->allocateQuaternion() : nullptr;
  if (made != nullptr) made->_storage = value;
  return returnCreated(result, made);
}

int returnMatrix44(DotNetData* result, const Math::kwMatrix44f& value) {
  Matrix44* made = pools() != nullptr ? pools()->allocateMatrix44() : nullptr;
  if (made != nullptr) made->_storage = value;
  return returnCreated(result, made);
}

void writeVector3(DotNetMethodCall* call, int i, const Math::kwVec3f& value) {
  if (auto* v = objectOf<Vector3>(call, i)) v->_storage = value;
}

}  // namespace FrameworkNatives
