/*
 * Lets scripts drive the camera, query, physics and UI systems through four tables of small
 * natives. A typical native casts slot 0 to its system, reads its arguments from the slots after
 * it, calls the engine method and packs the answer. If the system or a needed object is missing,
 * it does nothing or gives an empty answer. Objects are packed in two ways: returnCreated for
 * calls that hand a reference over, returnObject for pointers the engine keeps. Mixing them up
 * would leak an object or release one still in use. The registrations at the end tie each table to
 * its binding class and engine class.
 */
#include "framework/bindings/system_bindings.h"

#include "framework/bindings/native_arguments.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"
#include "components/component/component.h"
#include "components/physics/physics_system.h"
#include "core/object/containers/string_ref_list.h"
#include "framework/app/project.h"
#include "framework/level/level.h"
#include "framework/systems_level/camera_system.h"
#include "framework/systems_level/query_system.h"
#include "render/camera/render_camera.h"
#include "ui/framework/ui_system.h"
#include "math/ray.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

ELiveEditState stateOf(DotNetMethodCall* call, int i) { return static_cast<ELiveEditState>(intOf(call, i)); }

// Text arguments never reach the systems as null.
const char* text(DotNetMethodCall* call, int i) {
  // A missing string is replaced rather than refused, so a lookup by name or tag still runs, with
  // an empty text. Missing objects are treated differently: most natives here that need one skip
  // the engine call.
  const char* t = textOf(call, i);
  return t != nullptr ? t : "";
}

// ---- CameraSystem ----

CameraSystem* camera(DotNetMethodCall* call) { return thisOf<CameraSystem>(call); }

// A name ending in 1 is a second overload: setActiveCameraWrapped takes a camera's name,
// setActiveCameraWrapped1 the camera object. That object may be null and is passed on, as is a
// null style, whereas adding or removing a camera needs a real one. getCamera hands over a
// reference and so goes through returnCreated, while get_ActiveCamera reads a field the system
// keeps and uses returnObject. The ray and the two point conversions are static calls, yet they
// still require a camera system in slot 0. The sync flag and the last used system are static too,
// but do not look at slot 0 at all.
constexpr NativeEntry kCameraSystemEntries[] = {
    KW_NATIVE("deinitializeWrapped", {
      if (CameraSystem* c = camera(call)) c->deinitialize();
      return returnNone();
    }),
    KW_NATIVE("updateWrapped", {
      if (CameraSystem* c = camera(call)) c->update(durationOf(call, 1), stateOf(call, 2));
      return returnNone();
    }),
    KW_NATIVE("addCameraWrapped", {
      CameraSystem* c = camera(call);
      if (auto* cam = objectOf<Render::kwRenderCamera>(call, 1); c != nullptr && cam != nullptr) c->addCamera(cam);
      return returnNone();
    }),
    KW_NATIVE("removeCameraWrapped", {
      CameraSystem* c = camera(call);
      if (auto* cam = objectOf<Render::kwRenderCamera>(call, 1); c != nullptr && cam != nullptr) c->removeCamera(cam);
      return returnNone();
    }),
    KW_NATIVE("getCameraWrapped", {
      CameraSystem* c = camera(call);
      return c != nullptr ? returnCreated(result, c->getCamera(Core::kwStringRef(text(call, 1)))) : returnObject(result, nullptr);
    }),
    KW_NATIVE("setActiveCameraWrapped", {
      if (CameraSystem* c = camera(call)) c->setActiveCamera(Core::kwStringRef(text(call, 1)));
      return returnNone();
    }),
    KW_NATIVE("setActiveCameraWrapped1", {
      if (CameraSystem* c = camera(call)) c->setActiveCamera(objectOf<Render::kwRenderCamera>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("addDefaultCamerasWrapped", {
      if (CameraSystem* c = camera(call)) c->addDefaultCameras();
      return returnNone();
    }),
    KW_NATIVE("getCameraToWorldRayWrapped", {
      Math::kwVec2f point;
      if (camera(call) == nullptr || !vector2Of(call, 1, point)) return returnObject(result, nullptr);
      return returnCreated(result, CameraSystem::getCameraToWorldRay(point));
    }),
    KW_NATIVE("screenToWorldWrapped", {
      Math::kwVec3f point;
      if (camera(call) == nullptr || !vector3Of(call, 1, point)) return returnObject(result, nullptr);
      return returnVector3Const(result, CameraSystem::screenToWorld(point));
    }),
    KW_NATIVE("worldToScreenWrapped", {
      Math::kwVec3f point;
      if (camera(call) == nullptr || !vector3Of(call, 1, point)) return returnObject(result, nullptr);
      return returnVector2Const(result, CameraSystem::worldToScreen(point));
    }),
    KW_NATIVE("get_SyncCameraWithMirabel", { return returnBool(result, CameraSystem::_syncCameraWithMirabel); }),
    KW_NATIVE("set_SyncCameraWithMirabel", {
      CameraSystem::_syncCameraWithMirabel = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_ActiveCamera", {
      CameraSystem* c = camera(call);
      return returnObject(result, c != nullptr ? c->_activeCamera : nullptr);
    }),
    KW_NATIVE("get_ActiveStyle", {
      CameraSystem* c = camera(call);
      return returnObject(result, c != nullptr ? c->_activeStyle : nullptr);
    }),
    KW_NATIVE("set_ActiveStyle", {
      if (CameraSystem* c = camera(call)) c->setActiveStyle(objectOf<CameraStyle>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_LastRecentlyUsedCameraSystem", {
      return returnObject(result, CameraSystem::_lastRecentlyUsedCameraSystem);
    }),
};
// Builds the named table from the entries above; the registration of CameraSystemBindings at the
// end of the file refers to it by this constant.
KW_BINDING_NATIVE_TABLE(kCameraSystemBindingsNatives, "CameraSystemBindings", kCameraSystemEntries);

// ---- QuerySystem ----

QuerySystem* query(DotNetMethodCall* call) { return thisOf<QuerySystem>(call); }

// The fourth component is 1, so the corner (2, 3, 4) becomes (2, 3, 4, 1), the four-component form
// that the area queries take.
Math::kwVec4f point4(const Math::kwVec3f& v) { return Math::kwVec4f(v.x, v.y, v.z, 1.0f); }

// The two corners in slots 1 and 2; false without both.
bool cornersOf(DotNetMethodCall* call, Math::kwVec4f& min, Math::kwVec4f& max) {
  // Both corners are read into locals first, so min and max are written together or not at all.
  // Their order is the script's: slot 1 becomes min and slot 2 becomes max without comparing them,
  // so corners with x of 5 and 1 arrive as min.x 5 and max.x 1.
  Math::kwVec3f a, b;
  if (!vector3Of(call, 1, a) || !vector3Of(call, 2, b)) return false;
  min = point4(a);
  max = point4(b);
  return true;
}

// The reference rule splits this table. byArea, byRadius, byRay and byTag hand over a reference,
// so their results go through returnCreated. byName, firstByTag and the closest queries give a
// pointer that the native does not own, so they use returnObject, which adds the script's own
// reference. Note that byName belongs to the second group despite its prefix. The radius queries
// come in pairs: the plain name takes an entity in slot 1, the one ending in 1 takes a point, and
// both read the radius from slot 2. The wireframe switch is static and works without a query
// system.
constexpr NativeEntry kQuerySystemEntries[] = {
    KW_NATIVE("initializeWrapped", {
      if (QuerySystem* q = query(call)) q->initialize(boolOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("deinitializeWrapped", {
      if (QuerySystem* q = query(call)) q->deinitialize();
      return returnNone();
    }),
    KW_NATIVE("voxelSpaceEnabledWrapped", {
      QuerySystem* q = query(call);
      return returnBool(result, q != nullptr && q->isActive());
    }),
    KW_NATIVE("clearWrapped", {
      if (QuerySystem* q = query(call)) q->clear();
      return returnNone();
    }),
    KW_NATIVE("updateWrapped", {
      if (QuerySystem* q = query(call)) q->update(durationOf(call, 1), stateOf(call, 2));
      return returnNone();
    }),
    KW_NATIVE("removeEntityWrapped", {
      QuerySystem* q = query(call);
      if (Entity* e = objectOf<Entity>(call, 1); q != nullptr && e != nullptr) q->removeEntity(e);
      return returnNone();
    }),
    KW_NATIVE("byAreaWrapped", {
      QuerySystem* q = query(call);
      Math::kwVec4f min, max;
      if (q == nullptr || !cornersOf(call, min, max)) return returnObject(result, nullptr);
      return returnCreated(result, q->byArea(min, max));
    }),
    KW_NATIVE("byRadiusWrapped", {
      QuerySystem* q = query(call);
      Entity* e = objectOf<Entity>(call, 1);
      if (q == nullptr || e == nullptr) return returnObject(result, nullptr);
      return returnCreated(result, q->byRadius(e, floatOf(call, 2)));
    }),
    KW_NATIVE("byRadiusWrapped1", {
      QuerySystem* q = query(call);
      Math::kwVec3f point;
      if (q == nullptr || !vector3Of(call, 1, point)) return returnObject(result, nullptr);
      return returnCreated(result, q->byRadius(point, floatOf(call, 2)));
    }),
    KW_NATIVE("byRayWrapped", {
      QuerySystem* q = query(call);
      const Math::kwRay* ray = objectOf<Math::kwRay>(call, 1);
      if (q == nullptr || ray == nullptr) return returnObject(result, nullptr);
      return returnCreated(result, q->byRay(*ray));
    }),
    KW_NATIVE("byTagWrapped", {
      QuerySystem* q = query(call);
      if (q == nullptr) return returnObject(result, nullptr);
      return returnCreated(result, q->byTag(text(call, 1)));  // the query's reference goes to the result
    }),
    KW_NATIVE("byNameWrapped", {
      QuerySystem* q = query(call);
      return returnObject(result, q != nullptr ? q->byName(text(call, 1)) : nullptr);
    }),
    KW_NATIVE("closestByAreaWrapped", {
      QuerySystem* q = query(call);
      Math::kwVec4f min, max;
      if (q == nullptr || !cornersOf(call, min, max)) return returnObject(result, nullptr);
      return returnObject(result, q->closestByArea(min, max));
    }),
    KW_NATIVE("closestByRadiusWrapped", {
      QuerySystem* q = query(call);
      Entity* e = objectOf<Entity>(call, 1);
      return returnObject(result, q != nullptr && e != nullptr ? q->closestByRadius(e, floatOf(call, 2)) : nullptr);
    }),
    KW_NATIVE("closestByRadiusWrapped1", {
      QuerySystem* q = query(call);
      Math::kwVec3f point;
      if (q == nullptr || !vector3Of(call, 1, point)) return returnObject(result, nullptr);
      return returnObject(result, q->closestByRadius(point, floatOf(call, 2)));
    }),
    KW_NATIVE("closestByRayWrapped", {
      QuerySystem* q = query(call);
      const Math::kwRay* ray = objectOf<Math::kwRay>(call, 1);
      return returnObject(result, q != nullptr && ray != nullptr ? q->closestByRay(*ray) : nullptr);
    }),
    KW_NATIVE("firstByTagWrapped", {
      QuerySystem* q = query(call);
      return returnObject(result, q != nullptr ? q->firstByTag(text(call, 1)) : nullptr);
    }),
    KW_NATIVE("get_ShowWireframes", { return returnBool(result, QuerySystem::getShowWireframes()); }),
    KW_NATIVE("set_ShowWireframes", {
      QuerySystem::setShowWireframes(boolOf(call, 1));
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kQuerySystemBindingsNatives, "QuerySystemBindings", kQuerySystemEntries);

// ---- PhysicsSystem ----

PhysicsSystem* physics(DotNetMethodCall* call) { return thisOf<PhysicsSystem>(call); }

// The pointer to member lets one body serve gravity and both world bounds. Without a vector in
// slot 1 the field keeps its old value. The exit code is returned so that a plain setter can be a
// single line.
int storeVectorField(DotNetMethodCall* call, Math::kwVec3f PhysicsSystem::*field) {
  PhysicsSystem* p = physics(call);
  if (Math::kwVec3f v; p != nullptr && vector3Of(call, 1, v)) p->*field = v;
  return returnNone();
}
// The script gets a new read-only object holding a copy, so later changes to the field do not show
// in it and the script cannot alter the system through it. Without a system the answer is a null
// object, not a zero vector.
int readVectorField(DotNetMethodCall* call, DotNetData* result, Math::kwVec3f PhysicsSystem::*field) {
  PhysicsSystem* p = physics(call);
  return p != nullptr ? returnVector3Const(result, p->*field) : returnObject(result, nullptr);
}

// A convex sweep of the collider in slot 1 from slot 2 to slot 3.
int sweep(DotNetMethodCall* call, DotNetData* result, int mask) {
  PhysicsSystem* p = physics(call);
  // Any Component passes this cast; whether it can be swept is left to closestConvexSweepTest.
  Component* collider = objectOf<Component>(call, 1);
  Math::kwVec3f from, to;
  // The two reads sit in the condition because from and to hold the script's values only once both
  // have succeeded. The sweep therefore has to stay behind this test.
  if (p == nullptr || collider == nullptr || !vector3Of(call, 2, from) || !vector3Of(call, 3, to)) {
    return returnObject(result, nullptr);
  }
  // The sweep result comes with a reference of its own, which returnCreated passes to the script.
  return returnCreated(result, p->closestConvexSweepTest(collider, from, to, mask));
}

// The sweep without a mask argument uses 0xFFFF, which sets the low sixteen bits; the overload
// reads its mask from slot 4. set_Gravity stores first and then calls applyGravity, so that call
// finds the new value in _gravity; it also runs when slot 1 held no vector and the field is
// unchanged. The world bounds are only stored. The sub-step count and time step are read straight
// from their fields but written through setters, so new code should not assign those fields
// directly. probeWrapped passes a null ray on, while probeClosestWrapped answers null for one.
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
    KW_NATIVE("probeClosestWrapped", {
      PhysicsSystem* p = physics(call);
      const Math::kwRay* ray = objectOf<Math::kwRay>(call, 1);
      if (p == nullptr || ray == nullptr) return returnObject(result, nullptr);
      return returnCreated(result, p->probeClosest(*ray));
    }),
    KW_NATIVE("probeClosestWrapped1", {
      PhysicsSystem* p = physics(call);
      Math::kwVec3f from, to;
      if (p == nullptr || !vector3Of(call, 1, from) || !vector3Of(call, 2, to)) return returnObject(result, nullptr);
      return returnCreated(result, p->probeClosest(from, to));
    }),
    KW_NATIVE("probeWrapped", {
      PhysicsSystem* p = physics(call);
      if (p == nullptr) return returnObject(result, nullptr);
      return returnCreated(result, p->probe(objectOf<Math::kwRay>(call, 1)));  // a null ray: an empty list
    }),
    KW_NATIVE("probeWrapped1", {
      PhysicsSystem* p = physics(call);
      Math::kwVec3f from, to;
      if (p == nullptr || !vector3Of(call, 1, from) || !vector3Of(call, 2, to)) return returnObject(result, nullptr);
      return returnCreated(result, p->probe(from, to));
    }),
    KW_NATIVE("closestConvexSweepTestWrapped", { return sweep(call, result, 0xFFFF); }),
    KW_NATIVE("closestConvexSweepTestWrapped1", { return sweep(call, result, intOf(call, 4)); }),
    KW_NATIVE("get_Gravity", { return readVectorField(call, result, &PhysicsSystem::_gravity); }),
    KW_NATIVE("set_Gravity", {
      storeVectorField(call, &PhysicsSystem::_gravity);
      if (PhysicsSystem* p = physics(call)) p->applyGravity();
      return returnNone();
    }),
    KW_NATIVE("get_MaxSubSteps", {
      PhysicsSystem* p = physics(call);
      return returnInt(result, p != nullptr ? p->_maxSubSteps : 0);
    }),
    KW_NATIVE("set_MaxSubSteps", {
      if (PhysicsSystem* p = physics(call)) p->setMaxSubSteps(intOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_FixedTimeStep", {
      PhysicsSystem* p = physics(call);
      return returnFloat(result, p != nullptr ? p->_fixedTimeStep : 0.0f);
    }),
    KW_NATIVE("set_FixedTimeStep", {
      if (PhysicsSystem* p = physics(call)) p->setFixedTimeStep(floatOf(call, 1));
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

// The first three natives work on a UISystem in slot 0 and read their arguments from slot 1 on.
// Notifications and the two domain calls are static and have no `this`, so their arguments start
// at slot 0: the notification text is in slot 0 and its number in slot 1. Moving one of these to
// an instance method would shift each of its slots by one. A slot without a string list leaves the
// domains as they are.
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
    KW_NATIVE("createNotificationWrapped", {
      UISystem::createNotification(text(call, 0), floatOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("openDomainsWrapped", {
      if (auto* names = objectOf<Core::kwStringRefList>(call, 0)) UISystem::openDomains(names);
      return returnNone();
    }),
    KW_NATIVE("closeDomainsWrapped", {
      if (auto* names = objectOf<Core::kwStringRefList>(call, 0)) UISystem::closeDomains(names);
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kUISystemBindingsNatives, "UISystemBindings", kUISystemEntries);

}  // namespace

// The table and the engine class in each registration have to belong together. If the camera table
// were bound to PhysicsSystem, thisOf<CameraSystem> would fail on each call, and the instance
// natives would quietly do nothing or return empty answers.
KW_REGISTER_CLASS(CameraSystemBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kCameraSystemBindingsNatives),
                  KW_BINDING_BINDS(CameraSystem, CameraSystemBindings))
KW_REGISTER_CLASS(QuerySystemBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kQuerySystemBindingsNatives),
                  KW_BINDING_BINDS(QuerySystem, QuerySystemBindings))
KW_REGISTER_CLASS(PhysicsSystemBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kPhysicsSystemBindingsNatives),
                  KW_BINDING_BINDS(PhysicsSystem, PhysicsSystemBindings))
KW_REGISTER_CLASS(UISystemBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kUISystemBindingsNatives),
                  KW_BINDING_BINDS(UISystem, UISystemBindings))
