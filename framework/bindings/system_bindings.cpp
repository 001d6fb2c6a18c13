#include "framework/bindings/system_bindings.h"

#include "framework/bindings/native_arguments.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"
#include "framework/systems_level/level_systems.h"
#include "math/ray.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

ELiveEditState stateOf(DotNetMethodCall* call, int i) { return static_cast<ELiveEditState>(intOf(call, i)); }

// ---- PhysicsSystem ----

PhysicsSystem* physics(DotNetMethodCall* call) { return thisOf<PhysicsSystem>(call); }

int storeVectorField(DotNetMethodCall* call, Math::kwVec3f PhysicsSystem::*field) {
  PhysicsSystem* p = physics(call);
  if (Math::kwVec3f v; p != nullptr && vector3Of(call, 1, v)) p->*field = v;
  return returnNone();
}
int readVectorField(DotNetMethodCall* call, DotNetData* result, Math::kwVec3f PhysicsSystem::*field) {
  PhysicsSystem* p = physics(call);
  return p != nullptr ? returnVector3Const(result, p->*field) : returnObject(result, nullptr);
}

constexpr NativeEntry kPhysicsSystemEntries[] = {
    KW_NATIVE("userInstantiateWrapped", {
      if (PhysicsSystem* p = physics(call)) p->userInstantiate(boolOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("userReleaseWrapped", {
      if (PhysicsSystem* p = physics(call)) p->userRelease();
      return returnNone();
    }),
    KW_NATIVE("updateWrapped", {
      if (PhysicsSystem* p = physics(call)) p->update(durationOf(call, 1), stateOf(call, 2));
      return returnNone();
    }),
    // First form: the probes and the convex sweeps answer no hit (a null
    // result, an empty answer for the lists) until the physics system of the
    // components carries probeClosest, probe, closestConvexSweepTest and
    // their ProbeResult and ProbeResultList classes.
    KW_NATIVE("probeClosestWrapped", { return returnObject(result, nullptr); }),
    KW_NATIVE("probeClosestWrapped1", { return returnObject(result, nullptr); }),
    KW_NATIVE("probeWrapped", { return returnObject(result, nullptr); }),
    KW_NATIVE("probeWrapped1", { return returnObject(result, nullptr); }),
    KW_NATIVE("closestConvexSweepTestWrapped", { return returnObject(result, nullptr); }),
    KW_NATIVE("closestConvexSweepTestWrapped1", { return returnObject(result, nullptr); }),
    KW_NATIVE("get_Gravity", { return readVectorField(call, result, &PhysicsSystem::_gravity); }),
    // First form: the gravity is stored; the physics system of the
    // components applies it to its world (applyGravity).
    KW_NATIVE("set_Gravity", { return storeVectorField(call, &PhysicsSystem::_gravity); }),
    KW_NATIVE("get_MaxSubSteps", {
      PhysicsSystem* p = physics(call);
      return returnInt(result, p != nullptr ? p->_maxSubSteps : 0);
    }),
    KW_NATIVE("set_MaxSubSteps", {
      if (PhysicsSystem* p = physics(call)) p->_maxSubSteps = intOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_FixedTimeStep", {
      PhysicsSystem* p = physics(call);
      return returnFloat(result, p != nullptr ? p->_fixedTimeStep : 0.0f);
    }),
    KW_NATIVE("set_FixedTimeStep", {
      if (PhysicsSystem* p = physics(call)) p->_fixedTimeStep = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_WorldAabbMin", { return readVectorField(call, result, &PhysicsSystem::_worldAabbMin); }),
    KW_NATIVE("set_WorldAabbMin", { return storeVectorField(call, &PhysicsSystem::_worldAabbMin); }),
    KW_NATIVE("get_WorldAabbMax", { return readVectorField(call, result, &PhysicsSystem::_worldAabbMax); }),
    KW_NATIVE("set_WorldAabbMax", { return storeVectorField(call, &PhysicsSystem::_worldAabbMax); }),
    KW_NATIVE("get_DebugDrawEnabled", {
      PhysicsSystem* p = physics(call);
      return returnBool(result, p != nullptr && p->_debugDrawEnabled);
    }),
    KW_NATIVE("set_DebugDrawEnabled", {
      if (PhysicsSystem* p = physics(call)) p->_debugDrawEnabled = boolOf(call, 1);
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kPhysicsSystemBindingsNatives, "PhysicsSystemBindings", kPhysicsSystemEntries);

// ---- UISystem ----

UISystem* ui(DotNetMethodCall* call) { return thisOf<UISystem>(call); }

constexpr NativeEntry kUISystemEntries[] = {
    KW_NATIVE("initializeWrapped", {
      if (UISystem* u = ui(call)) u->initialize();
      return returnNone();
    }),
    KW_NATIVE("deinitializeWrapped", {
      if (UISystem* u = ui(call)) u->deinitialize();
      return returnNone();
    }),
    KW_NATIVE("updateWrapped", {
      if (UISystem* u = ui(call)) u->update(durationOf(call, 1), stateOf(call, 2));
      return returnNone();
    }),
    // First form: notifications and domains do nothing until the UI
    // system carries createNotification, openDomains and closeDomains.
    KW_NATIVE("createNotificationWrapped", { return returnNone(); }),
    KW_NATIVE("openDomainsWrapped", { return returnNone(); }),
    KW_NATIVE("closeDomainsWrapped", { return returnNone(); }),
};
KW_BINDING_NATIVE_TABLE(kUISystemBindingsNatives, "UISystemBindings", kUISystemEntries);

}  // namespace

KW_REGISTER_CLASS(PhysicsSystemBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kPhysicsSystemBindingsNatives),
                  KW_BINDING_BINDS(PhysicsSystem, PhysicsSystemBindings))
KW_REGISTER_CLASS(UISystemBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kUISystemBindingsNatives),
                  KW_BINDING_BINDS(UISystem, UISystemBindings))
