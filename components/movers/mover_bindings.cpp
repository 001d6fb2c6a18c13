/*
 * Lets scripts drive seven movement and spawning components and the spline control point. Each has
 * an array of named natives wrapped in a table. The registrations at the end tie a component's
 * table to its binding class and that class to the component, while the control point's table is
 * attached through a function. A native finds its target with thisOf, reads its argument from slot
 * 1, then calls the component or touches its field directly, and converts any result for the
 * script. The natives keep no state of their own; what they change lives in the components.
 */
#include "components/movers/mover_bindings.h"

#include "components/attach/attach_component.h"
#include "components/movers/mover_components.h"
#include "components/movers/spline_follow_component.h"
#include "components/spawner/spawner_component.h"
#include "core/object/handles/object_handle_manager.h"
#include "framework/bindings/native_arguments.h"
#include "framework/entity/entity.h"
#include "script/bindings/binding_support.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// A new pooled script Vector3 holding a copy.
int returnVector3(DotNet::DotNetData* result, const Math::kwVec3f& value) {
  // Without a pools instance, or when allocateVector3 gives null, `made` stays null and
  // returnCreated receives that null. Since the script gets a copy, changing the returned vector
  // does not change the component: a script has to call the matching setter to store the new
  // value.
  DotNetPools* pools = DotNetPools::findInstance();
  Vector3* made = pools != nullptr ? pools->allocateVector3() : nullptr;
  if (made != nullptr) made->_storage = value;
  // returnCreated goes with an object made here; the getters that pass on an object held elsewhere
  // use returnObject.
  return returnCreated(result, made);
}

// The entity a handle resolves to, or null.
Entity* entityOf(const Core::kwHandle& handle) {
  // The handle may resolve to nothing or to an object of another class, so the type test has to
  // come before the cast: static_cast checks nothing at run time. Callers get null in both cases
  // and cannot tell them apart.
  Core::kwObject* object = handle.getObject();
  return object != nullptr && object->isOfType(Entity::getClassMetaSafe()) ? static_cast<Entity*>(object) : nullptr;
}

// The handle becomes one to the entity in slot i (its own, or a new run-time
// handle); null or another object clears it.
void setEntityHandle(DotNet::DotNetMethodCall* call, int i, Core::kwHandle& handle) {
  Entity* entity = objectOf<Entity>(call, i);
  // The release comes before the early return, so a null argument or an absent manager leaves the
  // handle empty instead of still naming the old entity.
  handle.release();
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance();
  if (entity == nullptr || manager == nullptr) return;
  manager->getHandleForObject(handle, entity);
  // Checking what the handle now resolves to tells whether the lookup found one for this entity.
  // If it resolves to nothing or to another object, addRuntime supplies a handle; without this
  // step an entity the manager has no handle for could not be set as a target.
  if (handle.getObject() != entity) manager->addRuntime(handle, entity);
}

Core::kwStringRef textArgument(DotNet::DotNetMethodCall* call, int i) {
  // A null text becomes the empty string, so the name setters store an empty name for it and
  // kwStringRef is not built from a null pointer.
  const char* text = textOf(call, i);
  return Core::kwStringRef(text != nullptr ? text : "");
}

// These bodies show the pattern of all the tables. `call` and `result` are brought into scope by
// KW_NATIVE. When thisOf gives null, a method or setter does nothing, while a getter still returns
// a value of its type: 0, false, an empty name, a zero vector or a null object. The target is kept
// as a handle, so its getter resolves it on each call and its setter goes through setEntityHandle.
// The vector setters let vector3Of write straight into the component's field.
constexpr NativeEntry kAttachEntries[] = {
    KW_NATIVE("onUpdateWrapped", {
      if (auto* c = thisOf<AttachComponent>(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onSystemUpdateWrapped", {
      if (auto* c = thisOf<AttachComponent>(call)) c->onSystemUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_TargetEntity", {
      auto* c = thisOf<AttachComponent>(call);
      return returnObject(result, c != nullptr ? entityOf(c->_targetEntity) : nullptr);
    }),
    KW_NATIVE("set_TargetEntity", {
      if (auto* c = thisOf<AttachComponent>(call)) setEntityHandle(call, 1, c->_targetEntity);
      return returnNone();
    }),
    KW_NATIVE("get_AttachNodeType", {
      auto* c = thisOf<AttachComponent>(call);
      return returnInt(result, c != nullptr ? c->_attachNodeType : 0);
    }),
    KW_NATIVE("set_AttachNodeType", {
      if (auto* c = thisOf<AttachComponent>(call)) c->_attachNodeType = intOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_AttachNodeName", {
      auto* c = thisOf<AttachComponent>(call);
      return returnName(result, c != nullptr ? c->_attachNodeName : Core::kwStringRef());
    }),
    KW_NATIVE("set_AttachNodeName", {
      if (auto* c = thisOf<AttachComponent>(call)) c->_attachNodeName = textArgument(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_AttachPosition", {
      auto* c = thisOf<AttachComponent>(call);
      return returnBool(result, c != nullptr && c->_attachPosition);
    }),
    KW_NATIVE("set_AttachPosition", {
      if (auto* c = thisOf<AttachComponent>(call)) c->_attachPosition = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_AttachOrientation", {
      auto* c = thisOf<AttachComponent>(call);
      return returnBool(result, c != nullptr && c->_attachOrientation);
    }),
    KW_NATIVE("set_AttachOrientation", {
      if (auto* c = thisOf<AttachComponent>(call)) c->_attachOrientation = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_AttachScale", {
      auto* c = thisOf<AttachComponent>(call);
      return returnBool(result, c != nullptr && c->_attachScale);
    }),
    KW_NATIVE("set_AttachScale", {
      if (auto* c = thisOf<AttachComponent>(call)) c->_attachScale = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_RotationOffset", {
      auto* c = thisOf<AttachComponent>(call);
      return returnVector3(result, c != nullptr ? c->_rotationOffset : Math::kwVec3f(0, 0, 0));
    }),
    KW_NATIVE("set_RotationOffset", {
      if (auto* c = thisOf<AttachComponent>(call)) vector3Of(call, 1, c->_rotationOffset);
      return returnNone();
    }),
    KW_NATIVE("get_PositionOffset", {
      auto* c = thisOf<AttachComponent>(call);
      return returnVector3(result, c != nullptr ? c->_positionOffset : Math::kwVec3f(0, 0, 0));
    }),
    KW_NATIVE("set_PositionOffset", {
      if (auto* c = thisOf<AttachComponent>(call)) vector3Of(call, 1, c->_positionOffset);
      return returnNone();
    }),
    KW_NATIVE("get_ScaleOffset", {
      auto* c = thisOf<AttachComponent>(call);
      return returnVector3(result, c != nullptr ? c->_scaleOffset : Math::kwVec3f(0, 0, 0));
    }),
    KW_NATIVE("set_ScaleOffset", {
      if (auto* c = thisOf<AttachComponent>(call)) vector3Of(call, 1, c->_scaleOffset);
      return returnNone();
    }),
};
// The string repeats the name of the binding class that is registered with this table below. The
// other component tables keep the same pairing, so a rename has to follow the class in the header,
// this string and the registration.
KW_BINDING_NATIVE_TABLE(kAttachNatives, "AttachComponentBindings", kAttachEntries);

// spawnEntityAtWrapped calls the component only when vector3Of reports that it read a position;
// otherwise `at` would be used without a value from the script. The archetype is fetched through
// getArchetype and not from a field, unlike the spawn type. Both are read-only through this table.
constexpr NativeEntry kSpawnerEntries[] = {
    KW_NATIVE("onInitializeWrapped", {
      if (auto* c = thisOf<SpawnerComponent>(call)) c->onInitialize();
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (auto* c = thisOf<SpawnerComponent>(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("spawnEntityWrapped", {
      if (auto* c = thisOf<SpawnerComponent>(call)) c->spawnEntity();
      return returnNone();
    }),
    KW_NATIVE("spawnEntityAtWrapped", {
      Math::kwVec3f at;
      if (auto* c = thisOf<SpawnerComponent>(call); c != nullptr && vector3Of(call, 1, at)) c->spawnEntityAt(at);
      return returnNone();
    }),
    KW_NATIVE("onSpawnEntityMessageWrapped", {
      if (auto* c = thisOf<SpawnerComponent>(call)) c->onSpawnEntityMessage(objectOf<SpawnEntityMessage>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_SpawnArchetype", {
      auto* c = thisOf<SpawnerComponent>(call);
      return returnObject(result, c != nullptr ? c->getArchetype() : nullptr);
    }),
    KW_NATIVE("get_SpawnType", {
      auto* c = thisOf<SpawnerComponent>(call);
      return returnInt(result, c != nullptr ? c->_spawnType : 0);
    }),
};
KW_BINDING_NATIVE_TABLE(kSpawnerNatives, "SpawnerComponentBindings", kSpawnerEntries);

// The three update natives end in the same FlyComponent::updateEntity, so calling two of them for
// one frame moves the entity twice. set_FlyMode stores the number as it comes: 0 flies as a
// camera, 1 as a plane, and with another value, such as 2, updateEntity reads the input but moves
// nothing. The speeds and the inversion flag can be read here but not set.
constexpr NativeEntry kFlyEntries[] = {
    KW_NATIVE("onUpdateWrapped", {
      if (auto* c = thisOf<FlyComponent>(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onSystemUpdateWrapped", {
      if (auto* c = thisOf<FlyComponent>(call)) c->onSystemUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("updateEntityWrapped", {
      if (auto* c = thisOf<FlyComponent>(call)) c->updateEntity(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_MoveSpeed", {
      auto* c = thisOf<FlyComponent>(call);
      return returnFloat(result, c != nullptr ? c->_moveSpeed : 0.0f);
    }),
    KW_NATIVE("get_LookSpeed", {
      auto* c = thisOf<FlyComponent>(call);
      return returnFloat(result, c != nullptr ? c->_lookSpeed : 0.0f);
    }),
    KW_NATIVE("get_InvertY", {
      auto* c = thisOf<FlyComponent>(call);
      return returnBool(result, c != nullptr && c->_invertY);
    }),
    KW_NATIVE("get_FlyMode", {
      auto* c = thisOf<FlyComponent>(call);
      return returnInt(result, c != nullptr ? c->_flyMode : 0);
    }),
    KW_NATIVE("set_FlyMode", {
      if (auto* c = thisOf<FlyComponent>(call)) c->_flyMode = intOf(call, 1);
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kFlyNatives, "FlyComponentBindings", kFlyEntries);

// A null given to set_EntityToFollow empties the handle, and FollowComponent::onUpdate then
// returns before it moves anything. With UseSpring off, each update puts the entity straight on
// its target and leaves the stored velocity alone, so a follower without a rigid body resumes with
// the old velocity once the spring is turned on again. Stiffness, damping, mass and the speed
// limit are read-only through this table.
constexpr NativeEntry kFollowEntries[] = {
    KW_NATIVE("onUpdateWrapped", {
      if (auto* c = thisOf<FollowComponent>(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("set_EntityToFollow", {
      if (auto* c = thisOf<FollowComponent>(call)) setEntityHandle(call, 1, c->_entityToFollow);
      return returnNone();
    }),
    KW_NATIVE("get_UseSpring", {
      auto* c = thisOf<FollowComponent>(call);
      return returnBool(result, c != nullptr && c->_useSpring);
    }),
    KW_NATIVE("set_UseSpring", {
      if (auto* c = thisOf<FollowComponent>(call)) c->_useSpring = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_Offset", {
      auto* c = thisOf<FollowComponent>(call);
      return returnVector3(result, c != nullptr ? c->_offset : Math::kwVec3f(0, 0, 0));
    }),
    KW_NATIVE("set_Offset", {
      if (auto* c = thisOf<FollowComponent>(call)) vector3Of(call, 1, c->_offset);
      return returnNone();
    }),
    KW_NATIVE("get_Stiffness", {
      auto* c = thisOf<FollowComponent>(call);
      return returnFloat(result, c != nullptr ? c->_stiffness : 0.0f);
    }),
    KW_NATIVE("get_Damping", {
      auto* c = thisOf<FollowComponent>(call);
      return returnFloat(result, c != nullptr ? c->_damping : 0.0f);
    }),
    KW_NATIVE("get_Mass", {
      auto* c = thisOf<FollowComponent>(call);
      return returnFloat(result, c != nullptr ? c->_mass : 0.0f);
    }),
    KW_NATIVE("get_UseEntityOrientation", {
      auto* c = thisOf<FollowComponent>(call);
      return returnBool(result, c != nullptr && c->_useEntityOrientation);
    }),
    KW_NATIVE("get_MaxVelocity", {
      auto* c = thisOf<FollowComponent>(call);
      return returnFloat(result, c != nullptr ? c->_maxVelocity : 0.0f);
    }),
};
KW_BINDING_NATIVE_TABLE(kFollowNatives, "FollowComponentBindings", kFollowEntries);

// Both update natives do the same work, because LookAtComponent::onSystemUpdate forwards to
// onUpdate. Vertical has an effect only while PreserveUp is true: getRestriction tests PreserveUp
// first and ignores Vertical without it. A null given to set_Target empties the handle, after
// which the entity keeps the orientation it has, since onUpdate returns early.
constexpr NativeEntry kLookAtEntries[] = {
    KW_NATIVE("onSystemUpdateWrapped", {
      if (auto* c = thisOf<LookAtComponent>(call)) c->onSystemUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (auto* c = thisOf<LookAtComponent>(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_Vertical", {
      auto* c = thisOf<LookAtComponent>(call);
      return returnBool(result, c != nullptr && c->_vertical);
    }),
    KW_NATIVE("set_Vertical", {
      if (auto* c = thisOf<LookAtComponent>(call)) c->_vertical = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_PreserveUp", {
      auto* c = thisOf<LookAtComponent>(call);
      return returnBool(result, c != nullptr && c->_preserveUp);
    }),
    KW_NATIVE("set_PreserveUp", {
      if (auto* c = thisOf<LookAtComponent>(call)) c->_preserveUp = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_TurnSpeed", {
      auto* c = thisOf<LookAtComponent>(call);
      return returnFloat(result, c != nullptr ? c->_turnSpeed : 0.0f);
    }),
    KW_NATIVE("set_TurnSpeed", {
      if (auto* c = thisOf<LookAtComponent>(call)) c->_turnSpeed = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("set_Target", {
      if (auto* c = thisOf<LookAtComponent>(call)) setEntityHandle(call, 1, c->_target);
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kLookAtNatives, "LookAtComponentBindings", kLookAtEntries);

constexpr NativeEntry kSnapEntries[] = {
    KW_NATIVE("onUpdateWrapped", {
      if (auto* c = thisOf<SnapToMouseComponent>(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_UsePrimaryAxis", {
      auto* c = thisOf<SnapToMouseComponent>(call);
      return returnBool(result, c != nullptr && c->_usePrimaryAxis);
    }),
    KW_NATIVE("set_UsePrimaryAxis", {
      if (auto* c = thisOf<SnapToMouseComponent>(call)) c->_usePrimaryAxis = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_PrimaryAxis", {
      auto* c = thisOf<SnapToMouseComponent>(call);
      return returnName(result, c != nullptr ? c->_primaryAxis : Core::kwStringRef());
    }),
    KW_NATIVE("set_PrimaryAxis", {
      if (auto* c = thisOf<SnapToMouseComponent>(call)) c->_primaryAxis = textArgument(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_UseSecondaryAxis", {
      auto* c = thisOf<SnapToMouseComponent>(call);
      return returnBool(result, c != nullptr && c->_useSecondaryAxis);
    }),
    KW_NATIVE("set_UseSecondaryAxis", {
      if (auto* c = thisOf<SnapToMouseComponent>(call)) c->_useSecondaryAxis = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_SecondaryAxis", {
      auto* c = thisOf<SnapToMouseComponent>(call);
      return returnName(result, c != nullptr ? c->_secondaryAxis : Core::kwStringRef());
    }),
    KW_NATIVE("set_SecondaryAxis", {
      if (auto* c = thisOf<SnapToMouseComponent>(call)) c->_secondaryAxis = textArgument(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_UseHitOrientation", {
      auto* c = thisOf<SnapToMouseComponent>(call);
      return returnBool(result, c != nullptr && c->_useHitOrientation);
    }),
    KW_NATIVE("set_UseHitOrientation", {
      if (auto* c = thisOf<SnapToMouseComponent>(call)) c->_useHitOrientation = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_NormalOffset", {
      auto* c = thisOf<SnapToMouseComponent>(call);
      return returnFloat(result, c != nullptr ? c->_normalOffset : 0.0f);
    }),
    KW_NATIVE("set_NormalOffset", {
      if (auto* c = thisOf<SnapToMouseComponent>(call)) c->_normalOffset = floatOf(call, 1);
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kSnapNatives, "SnapToMouseComponentBindings", kSnapEntries);

// Here `this` is a control point and not a component. Its getters differ from the other vector
// getters: without a point they return a null object, not a zero vector, so a script can tell a
// missing point from one at the origin. The setters write into the point itself and make no call
// on a spline component.
constexpr NativeEntry kControlPointEntries[] = {
    KW_NATIVE("get_Position", {
      auto* p = thisOf<SplineControlPoint>(call);
      return p != nullptr ? returnVector3(result, p->_position) : returnObject(result, nullptr);
    }),
    KW_NATIVE("set_Position", {
      if (auto* p = thisOf<SplineControlPoint>(call)) vector3Of(call, 1, p->_position);
      return returnNone();
    }),
    KW_NATIVE("get_RotationAngles", {
      auto* p = thisOf<SplineControlPoint>(call);
      return p != nullptr ? returnVector3(result, p->_rotationAngles) : returnObject(result, nullptr);
    }),
    KW_NATIVE("set_RotationAngles", {
      if (auto* p = thisOf<SplineControlPoint>(call)) vector3Of(call, 1, p->_rotationAngles);
      return returnNone();
    }),
};
// This table carries the name of the point's own class, as there is no separate binding class for
// it; attachSplineControlPointNatives hands it over.
KW_BINDING_NATIVE_TABLE(kControlPointNatives, "SplineControlPoint", kControlPointEntries);

// Apart from the control points, the setters are plain stores: modes, time, progress and length
// are taken as given, with no range check, and setting one does not recalculate another here. A
// script that changes the length, for example, finds progress and time as they were.
// get_ControlPoints passes on the list the component holds, so the component and the getter refer
// to the same object.
constexpr NativeEntry kSplineEntries[] = {
    KW_NATIVE("onInitializeWrapped", {
      if (auto* c = thisOf<SplineFollowComponent>(call)) c->onInitialize();
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (auto* c = thisOf<SplineFollowComponent>(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onSystemUpdateWrapped", {
      if (auto* c = thisOf<SplineFollowComponent>(call)) c->onSystemUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_RepeatMode", {
      auto* c = thisOf<SplineFollowComponent>(call);
      return returnInt(result, c != nullptr ? c->_repeatMode : 0);
    }),
    KW_NATIVE("set_RepeatMode", {
      if (auto* c = thisOf<SplineFollowComponent>(call)) c->_repeatMode = intOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_OrientationMode", {
      auto* c = thisOf<SplineFollowComponent>(call);
      return returnInt(result, c != nullptr ? c->_orientationMode : 0);
    }),
    KW_NATIVE("set_OrientationMode", {
      if (auto* c = thisOf<SplineFollowComponent>(call)) c->_orientationMode = intOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_ProgressMode", {
      auto* c = thisOf<SplineFollowComponent>(call);
      return returnInt(result, c != nullptr ? c->_progressMode : 0);
    }),
    KW_NATIVE("set_ProgressMode", {
      if (auto* c = thisOf<SplineFollowComponent>(call)) c->_progressMode = intOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_Time", {
      auto* c = thisOf<SplineFollowComponent>(call);
      return returnFloat(result, c != nullptr ? c->_time : 0.0f);
    }),
    KW_NATIVE("set_Time", {
      if (auto* c = thisOf<SplineFollowComponent>(call)) c->_time = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_ControlPoints", {
      auto* c = thisOf<SplineFollowComponent>(call);
      return returnObject(result, c != nullptr ? c->_controlPoints : nullptr);
    }),
    KW_NATIVE("set_ControlPoints", {
      if (auto* c = thisOf<SplineFollowComponent>(call)) {
        auto* list = objectOf<SplineControlPointList>(call, 1);
        // The new reference is taken before the old one is dropped, because both may be the same
        // list. If the component held the only reference, the count goes from 1 to 2 and back to
        // 1; in the opposite order it would reach 0 and the list would be gone before it was
        // stored.
        Core::kwObjectAddRef(list);
        Core::kwObjectRelease(c->_controlPoints);
        // The component now owns the reference taken above, and the next set_ControlPoints gives
        // it up. A null argument is stored as null, which leaves the component without a list.
        c->_controlPoints = list;
      }
      return returnNone();
    }),
    KW_NATIVE("get_Progress", {
      auto* c = thisOf<SplineFollowComponent>(call);
      return returnFloat(result, c != nullptr ? c->_progress : 0.0f);
    }),
    KW_NATIVE("set_Progress", {
      if (auto* c = thisOf<SplineFollowComponent>(call)) c->_progress = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_Length", {
      auto* c = thisOf<SplineFollowComponent>(call);
      return returnFloat(result, c != nullptr ? c->_length : 0.0f);
    }),
    KW_NATIVE("set_Length", {
      if (auto* c = thisOf<SplineFollowComponent>(call)) c->_length = floatOf(call, 1);
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kSplineNatives, "SplineFollowComponentBindings", kSplineEntries);

}  // namespace

// The table has internal linkage, so code elsewhere can attach it only through this function. The
// caller supplies the meta object, which has to be that of SplineControlPoint, as the natives take
// their `this` to be one.
void attachSplineControlPointNatives(Core::kwMetaObject* meta) { DotNet::attachNatives(meta, kControlPointNatives); }

// Each registration joins three things that must belong together: the binding class, its table and
// the component class. The natives ask thisOf for one fixed component type, so a table paired with
// another component would not fit its objects. A further component needs an entry array, a table,
// a class in the header and a registration here.
KW_REGISTER_CLASS(AttachComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kAttachNatives),
                  KW_BINDING_BINDS(AttachComponent, AttachComponentBindings))
KW_REGISTER_CLASS(SpawnerComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kSpawnerNatives),
                  KW_BINDING_BINDS(SpawnerComponent, SpawnerComponentBindings))
KW_REGISTER_CLASS(FlyComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kFlyNatives),
                  KW_BINDING_BINDS(FlyComponent, FlyComponentBindings))
KW_REGISTER_CLASS(FollowComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kFollowNatives),
                  KW_BINDING_BINDS(FollowComponent, FollowComponentBindings))
KW_REGISTER_CLASS(LookAtComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kLookAtNatives),
                  KW_BINDING_BINDS(LookAtComponent, LookAtComponentBindings))
KW_REGISTER_CLASS(SnapToMouseComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kSnapNatives),
                  KW_BINDING_BINDS(SnapToMouseComponent, SnapToMouseComponentBindings))
KW_REGISTER_CLASS(SplineFollowComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kSplineNatives),
                  KW_BINDING_BINDS(SplineFollowComponent, SplineFollowComponentBindings))
