/*
 * Lets scripts read and write a ProbeResult and a Math::kwRay through two tables of named native
 * functions. An entry finds the native object behind the script's `this`, reads its arguments from
 * the call and puts any answer into the result slot. A missing object is tolerated: setters do
 * nothing and getters give a fallback. The tables are tied to their binding classes by the
 * registrations near the end, and the install function makes those classes known to the framework.
 */
#include "components/physics/world/probe_result_bindings.h"

#include "components/component/component.h"
#include "components/physics/physics_system.h"
#include "core/object/containers/singleton.h"
#include "script/values/script_values.h"
#include "framework/bindings/native_arguments.h"
#include "math/ray.h"
#include "script/values/dotnet_pools.h"
#include "framework/registration/framework_classes.h"
#include "script/bindings/binding_support.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// Null when the call has no ProbeResult behind it, which is why the entries test it before use.
ProbeResult* self(DotNet::DotNetMethodCall* call) { return thisOf<ProbeResult>(call); }

// The pointer to member lets one function serve the normal, the world position and the relative
// position. Without a result the script gets null, not a zero vector that could pass for a real
// answer.
int readVector(DotNet::DotNetData* result, const ProbeResult* r, Math::kwVec3f ProbeResult::*field) {
  return r != nullptr ? returnVector3Const(result, r->*field) : returnObject(result, nullptr);
}

// Script arguments start at index 1. If that argument cannot be read as a vector, the field keeps
// its old value.
void writeVector(DotNet::DotNetMethodCall* call, Math::kwVec3f ProbeResult::*field) {
  Math::kwVec3f v;
  if (ProbeResult* r = self(call); r != nullptr && vector3Of(call, 1, v)) r->*field = v;
}

// Without a result, HasHit reads false, Distance reads -1, which no real distance can be, and the
// vectors and the component read null. The hit component goes through its getter and setter, not a
// field, so that its link is kept and followed properly.
constexpr NativeEntry kProbeResultEntries[] = {
    KW_NATIVE("userInstantiateWrapped", {
      if (ProbeResult* r = self(call)) r->userInstantiate(boolOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("userReleaseWrapped", {
      if (ProbeResult* r = self(call)) r->userRelease();
      return returnNone();
    }),
    KW_NATIVE("printWrapped", {
      (void)call;
      return returnNone();  // a result prints nothing
    }),
    KW_NATIVE("get_HasHit", {
      ProbeResult* r = self(call);
      return returnBool(result, r != nullptr && r->_hasHit);
    }),
    KW_NATIVE("set_HasHit", {
      if (ProbeResult* r = self(call)) r->_hasHit = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_Distance", {
      ProbeResult* r = self(call);
      return returnFloat(result, r != nullptr ? r->_distance : -1.0f);
    }),
    KW_NATIVE("set_Distance", {
      if (ProbeResult* r = self(call)) r->_distance = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_Normal", { return readVector(result, self(call), &ProbeResult::_normal); }),
    KW_NATIVE("set_Normal", {
      writeVector(call, &ProbeResult::_normal);
      return returnNone();
    }),
    KW_NATIVE("get_WorldPos", { return readVector(result, self(call), &ProbeResult::_worldPos); }),
    KW_NATIVE("set_WorldPos", {
      writeVector(call, &ProbeResult::_worldPos);
      return returnNone();
    }),
    KW_NATIVE("get_RelativePos", { return readVector(result, self(call), &ProbeResult::_relativePos); }),
    KW_NATIVE("set_RelativePos", {
      writeVector(call, &ProbeResult::_relativePos);
      return returnNone();
    }),
    KW_NATIVE("get_HitComponent", {
      ProbeResult* r = self(call);
      return returnObject(result, r != nullptr ? r->getHitComponent() : nullptr);
    }),
    KW_NATIVE("set_HitComponent", {
      if (ProbeResult* r = self(call)) r->setHitComponent(objectOf<Component>(call, 1));
      return returnNone();
    }),
};
// The entries are tied to the class by this name, so it has to stay the same as that of the class
// registered below.
KW_BINDING_NATIVE_TABLE(kProbeResultNatives, "ProbeResultBindings", kProbeResultEntries);

// ---- kwRay ----

Math::kwRay* ray(DotNet::DotNetMethodCall* call) { return thisOf<Math::kwRay>(call); }

// A new writable vector holding the value.
int returnVector3(DotNet::DotNetData* result, const Math::kwVec3f& value) {
  // The script gets a vector of its own, filled with a copy: writing to what get_Pos returned does
  // not move the ray, which takes a set_Pos. Without pools or a free vector, null is passed on.
  DotNetPools* pools = Core::kwTSingleton<DotNetPools>::getInstance();
  Vector3* made = pools != nullptr ? pools->allocateVector3() : nullptr;
  if (made != nullptr) made->_storage = value;
  return returnCreated(result, made);
}

// Setters store values as given, without normalizing the direction or adjusting the length. The
// end point is position + direction * length, written into the vector the script passes: from
// (1,0,0) along (0,1,0) with length 5 it is (1,5,0), but a direction of (0,2,0) gives (1,10,0).
// makeWrapped changes the ray only if both points can be read.
constexpr NativeEntry kRayEntries[] = {
    KW_NATIVE("get_Pos", {
      Math::kwRay* r = ray(call);
      return r != nullptr ? returnVector3(result, r->_pos) : returnObject(result, nullptr);
    }),
    KW_NATIVE("set_Pos", {
      if (Math::kwVec3f v; ray(call) != nullptr && vector3Of(call, 1, v)) ray(call)->_pos = v;
      return returnNone();
    }),
    KW_NATIVE("get_Dir", {
      Math::kwRay* r = ray(call);
      return r != nullptr ? returnVector3(result, r->_dir) : returnObject(result, nullptr);
    }),
    KW_NATIVE("set_Dir", {
      if (Math::kwVec3f v; ray(call) != nullptr && vector3Of(call, 1, v)) ray(call)->_dir = v;
      return returnNone();
    }),
    KW_NATIVE("get_Len", {
      Math::kwRay* r = ray(call);
      return returnFloat(result, r != nullptr ? r->_len : 0.0f);
    }),
    KW_NATIVE("set_Len", {
      if (Math::kwRay* r = ray(call)) r->_len = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("transformWrapped", {
      if (Math::kwMatrix44f m; ray(call) != nullptr && matrixOf(call, 1, m)) ray(call)->transform(m);
      return returnNone();
    }),
    KW_NATIVE("makeWrapped", {
      Math::kwVec3f from;
      Math::kwVec3f to;
      if (ray(call) != nullptr && vector3Of(call, 1, from) && vector3Of(call, 2, to)) ray(call)->make(from, to);
      return returnNone();
    }),
    KW_NATIVE("getEndPointWrapped", {
      if (Math::kwRay* r = ray(call)) writeVector3(call, 1, r->_pos + r->_dir * r->_len);
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kRayNatives, "kwRayBindings", kRayEntries);

}  // namespace

// Binds the native ray type to its script class, using the table above, which must therefore be
// defined first.
KW_REGISTER_CLASS(kwRayBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kRayNatives),
                  KW_BINDING_BINDS(Math::kwRay, kwRayBindings))

KW_REGISTER_CLASS(ProbeResultBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kProbeResultNatives),
                  KW_BINDING_BINDS(ProbeResult, ProbeResultBindings))

void installProbeResultBindingClasses() {
  // Passes the getters' addresses under the class names, without calling them here.
  installFrameworkClass("ProbeResultBindings", &ProbeResultBindings::getClassMetaSafe);
  installFrameworkClass("kwRayBindings", &kwRayBindings::getClassMetaSafe);
}
