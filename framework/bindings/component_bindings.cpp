/*
 * Lets scripts call native components. Three tables, one for each bindings class, pair a method
 * name with code that works on the object in slot 0 of the call. The KW_COMPONENT and KW_TRANSFORM
 * macros fetch that object and leave with an empty result when there is none; the body then reads
 * its arguments from slot 1 on, calls the component and stores the answer through a return helper.
 * Names that end in a digit are further overloads of the same operation. The registrations at the
 * end tie each table to its class.
 */
#include "framework/bindings/component_bindings.h"

#include "components/component/component.h"
#include "components/component/transform_component.h"
#include "framework/bindings/native_arguments.h"
#include "framework/bindings/space_argument.h"
#include "framework/entity/entity.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "framework/systems_level/camera_system.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// A fresh Vector3 of the value pools holding value (null when the pool
// gives none).
int returnVector3(DotNetData* result, const Math::kwVec3f& value) {
  // A missing pool singleton and a pool that gives no vector end the same way: made stays null and
  // the script receives null, so a getter can answer null even though its component exists.
  DotNetPools* pools = Core::kwTSingleton<DotNetPools>::getInstance();
  Vector3* made = pools != nullptr ? pools->allocateVector3() : nullptr;
  // The value is copied into the new object. A script that changes the vector it got does not move
  // the component; it has to call the matching setter.
  if (made != nullptr) made->_storage = value;
  // Objects made for the call go back through returnCreated, as the clone does further down.
  // Objects that existed before the call, such as the level or the entity, go through
  // returnObject. Keep to this split when adding a native.
  return returnCreated(result, made);
}

// A restriction slot; a value outside the four reads as none.
LookAtRestriction restrictionOf(DotNetMethodCall* call, int i) {
  // The number comes from the script, so its range is checked before the cast and not after it.
  // The test takes the four enumerators to be consecutive, from LAR_NoRestriction to
  // LAR_PreserveUp: a new one placed outside that span would read as no restriction until the test
  // is widened.
  const int32_t r = intOf(call, i);
  return r >= LAR_NoRestriction && r <= LAR_PreserveUp ? static_cast<LookAtRestriction>(r) : LAR_NoRestriction;
}
// The Duration in slot i, or null.
const Duration* durationIn(DotNetMethodCall* call, int i) { return objectOf<Duration>(call, i); }
// The payload of the mutable Vector3 in slot i, or null.
Math::kwVec3f* vectorPayload(DotNetMethodCall* call, int i) {
  // The pointer leads into the script's own object, so what the callee writes through it is seen
  // by the script. This differs from KW_WITH_VECTOR below, which reads the slot into a local.
  Vector3* v = objectOf<Vector3>(call, i);
  return v != nullptr ? &v->_storage : nullptr;
}

// The three R_ macros are the empty answers handed to the table macros. Each is a whole expression
// placed after a return, so it is evaluated only when the native leaves early. R_NULL and R_FALSE
// use the name result, which must be in scope where they expand.
#define R_NULL returnObject(result, nullptr)
#define R_FALSE returnBool(result, false)
#define R_NONE returnNone()

// A native on the component in slot 0: without one it stores `empty`.
#define KW_COMPONENT(name, empty, ...) \
  KW_NATIVE(name, Component* c = thisOf<Component>(call); if (c == nullptr) return empty; __VA_ARGS__)
// The body gets its own braces and the return follows them. A body that is a single if, such as
// the one of onUpdateWrapped, therefore still reaches returnNone when its argument is missing: the
// call does nothing and reports nothing to the script.
#define KW_COMPONENT_VOID(name, ...) KW_COMPONENT(name, R_NONE, {__VA_ARGS__} return returnNone();)

// The lifecycle natives call the component's own virtual operation, so a
// script reaches the behaviour of the concrete class.
constexpr NativeEntry kComponentEntries[] = {
    KW_COMPONENT("get_Level", R_NULL, return returnObject(result, c->getLevel());),
    KW_COMPONENT("get_SubLevel", R_NULL, return returnObject(result, c->getSubLevel());),
    KW_COMPONENT("isValidWrapped", R_FALSE, return returnBool(result, c->isValid());),
    KW_COMPONENT("getEnabledWrapped", R_FALSE, return returnBool(result, c->getEnabled());),
    KW_COMPONENT("getFlagWrapped", R_FALSE, return returnBool(result, c->getFlag(static_cast<uint32_t>(intOf(call, 1))));),
    KW_COMPONENT_VOID("setFlagWrapped", c->setFlag(static_cast<uint8_t>(intOf(call, 1)), boolOf(call, 2));),
    KW_COMPONENT("getMasterWrapped", R_NULL, return returnObject(result, c->getMaster());),
    KW_COMPONENT("getInstanceWrapped", R_NULL, return returnObject(result, c->getInstance());),
    KW_COMPONENT("getInstancesWrapped", R_NULL, return returnObject(result, c->getInstances());),
    KW_COMPONENT("getLevelWrapped", R_NULL, return returnObject(result, c->getLevel());),
    KW_COMPONENT("getSubLevelWrapped", R_NULL, return returnObject(result, c->getSubLevel());),
    KW_COMPONENT("getComponentWrapped", R_NULL, return returnObject(result, c->getComponent(metaOf(call, 1)));),
    KW_COMPONENT_VOID("onCreateWrapped", c->onCreate();),
    KW_COMPONENT_VOID("onInitializeWrapped", c->onInitialize();),
    KW_COMPONENT_VOID("onPostInitializeWrapped", c->onPostInitialize();),
    KW_COMPONENT_VOID("onRunWrapped", c->onRun();),
    KW_COMPONENT_VOID("onEditWrapped", c->onEdit();),
    KW_COMPONENT_VOID("onStartWrapped", c->onStart();),
    KW_COMPONENT_VOID("onDeinitializeWrapped", c->onDeinitialize();),
    KW_COMPONENT_VOID("onDestroyWrapped", c->onDestroy();),
    KW_COMPONENT_VOID("onEnabledWrapped", c->onEnabled();),
    KW_COMPONENT_VOID("onDisabledWrapped", c->onDisabled();),
    KW_COMPONENT_VOID("onUpdateWrapped", if (const Duration* d = durationIn(call, 1)) c->onUpdate(d->_storage);),
    KW_COMPONENT_VOID("onSystemUpdateWrapped", if (const Duration* d = durationIn(call, 1)) c->onSystemUpdate(d->_storage);),
    KW_COMPONENT_VOID("onComponentAddedWrapped",
                      if (Component* other = objectOf<Component>(call, 1)) c->onComponentAdded(other);),
    KW_COMPONENT_VOID("onComponentRemovedWrapped",
                      if (Component* other = objectOf<Component>(call, 1)) c->onComponentRemoved(other);),
    KW_COMPONENT_VOID("onPreAssetUpdateWrapped", {
      const char* asset = textOf(call, 1);
      c->onPreAssetUpdate(asset != nullptr ? asset : "");
    }),
    KW_COMPONENT_VOID("onPostAssetUpdateWrapped", {
      const char* asset = textOf(call, 1);
      c->onPostAssetUpdate(asset != nullptr ? asset : "");
    }),
    // The callee changes the two script vectors in place; the priority goes
    // back through its reference.
    KW_COMPONENT_VOID("onComputeBoundsWrapped", {
      Math::kwVec3f* lo = vectorPayload(call, 1);
      Math::kwVec3f* hi = vectorPayload(call, 2);
      if (lo != nullptr && hi != nullptr) {
        // A local copy of slot 3 that the callee may change. When either vector is missing the
        // callback is not called and the slot is left as it was.
        auto priority = static_cast<Component::ComputeBoundPriorities>(intOf(call, 3));
        c->onComputeBounds(*lo, *hi, priority);
        // The lowest bit of the representation is masked out: 0 and 1 both give 0 and skip the
        // store, while 2 gives 2 and lets it happen. A script that passed the priority in a slot
        // failing this test still gets its bounds changed, but not the priority.
        if ((call->_parameters[3].getRepresentation() & 0xFEu) != 0) {
          DotNetData value;
          value.setInt(static_cast<int32_t>(priority));
          call->_parameters[3].storeIndirect(value);
          // The temporary is released by hand, and only after storeIndirect has read it.
          value.release();
        }
      }
    }),
    KW_COMPONENT_VOID("onScreenEnterWrapped", c->onScreenEnter();),
    KW_COMPONENT_VOID("onScreenExitWrapped", c->onScreenExit();),
    KW_COMPONENT_VOID("printWrapped", c->print(intOf(call, 1));),
    // The component holds itself while the entity's handlers run: one of them
    // may remove it.
    KW_COMPONENT_VOID("sendMessageWrapped", if (Message* m = objectOf<Message>(call, 1)) {
      // The hold is a local of this block, so it is let go after sendMessage has returned. That
      // may be the last reference, so nothing after the block may use c; the return that follows
      // does not.
      const Core::kwSmartPointer<Component> hold(c);
      // This overload names no target. The two below take one from slot 2, an entity or a list of
      // handles, and do nothing when the message or the target is missing.
      c->sendMessage(m);
    }),
    KW_COMPONENT_VOID("sendMessageWrapped1", {
      Message* m = objectOf<Message>(call, 1);
      Entity* target = objectOf<Entity>(call, 2);
      if (m != nullptr && target != nullptr) c->sendMessage(m, target);
    }),
    KW_COMPONENT_VOID("sendMessageWrapped2", {
      Message* m = objectOf<Message>(call, 1);
      Core::kwHandleList* targets = objectOf<Core::kwHandleList>(call, 2);
      if (m != nullptr && targets != nullptr) c->sendMessage(m, targets);
    }),
    KW_COMPONENT_VOID("dirtyWrapped", c->dirty();),
    KW_COMPONENT("cloneWrapped", R_NULL, return returnCreated(result, c->clone());),
    KW_COMPONENT_VOID("setUpdateFrequencyWrapped", c->setUpdateFrequency(static_cast<unsigned>(intOf(call, 1)));),
    KW_COMPONENT("getUpdateOffScreenWrapped", R_FALSE, return returnBool(result, c->getUpdateOffScreen());),
    KW_COMPONENT_VOID("set_Enabled", {
      c->_enabled = boolOf(call, 1);
      Component::enabledChanged(c);
    }),
    KW_COMPONENT("get_Entity", R_NULL, return returnObject(result, c->_entity);),
    // Only the field: the component is not attached to the entity.
    KW_COMPONENT_VOID("set_Entity", if (Entity* e = objectOf<Entity>(call, 1)) c->_entity = e;),
};
// Stops the build when an entry is added or lost without the count being changed too. Change the
// number together with the table.
static_assert(sizeof(kComponentEntries) / sizeof(kComponentEntries[0]) == 42);

// The quoted name matches the class registered at the end of the file, and the registration there
// refers to the table by its first argument. Renaming either means changing both places.
KW_BINDING_NATIVE_TABLE(kComponentBindingsNatives, "ComponentBindings", kComponentEntries);

// ---- TransformComponentBindings ----

#define KW_TRANSFORM(name, empty, ...) \
  KW_NATIVE(name, TransformComponent* t = thisOf<TransformComponent>(call); if (t == nullptr) return empty; __VA_ARGS__)
// Works as KW_COMPONENT_VOID does, with the object named t. Together with KW_WITH_VECTOR it means
// that a setter whose vector cannot be read leaves the transform untouched and returns normally.
#define KW_TRANSFORM_VOID(name, ...) KW_TRANSFORM(name, R_NONE, {__VA_ARGS__} return returnNone();)

// The Vector3 in slot i as v, or nothing done.
#define KW_WITH_VECTOR(i, v, ...) \
  if (Math::kwVec3f v; vector3Of(call, i, v)) { __VA_ARGS__ }

// A getter pair: the default space and the space in slot 1.
#define KW_TRANSFORM_GET_PAIR(plain, spaced, R, expression, space)                                  \
  KW_TRANSFORM(plain, R_NULL, { const TransformEvaluationSpace s = space; return R(result, expression); }), \
  KW_TRANSFORM(spaced, R_NULL, { const TransformEvaluationSpace s = spaceOf(call, 1); return R(result, expression); })

// Makes two entries from one word. Up gives "getTransformedUpWrapped", which uses world space, and
// "getTransformedUpWrapped1", which reads the space from slot 1; both call t->getTransformedUp.
// The word must therefore match the method's ending exactly, as it is used for the script name and
// for the call.
#define KW_TRANSFORM_AXIS_PAIR(Axis) \
  KW_TRANSFORM_GET_PAIR("getTransformed" #Axis "Wrapped", "getTransformed" #Axis "Wrapped1", returnVector3, \
                        t->getTransformed##Axis(s), TES_WORLD)

// Without a space argument the setters for position, orientation, rotation angles and the whole
// matrix use the parent's space, while their getters use world space. Rotation angles are the
// exception, with the parent's space both ways, and scale uses world space both ways. A plain
// setPosition followed by a plain getPosition thus works in two spaces. Where a space is given it
// follows the operands: slot 2 after one vector, slot 4 after three floats or three output
// vectors.
constexpr NativeEntry kTransformEntries[] = {
    KW_TRANSFORM_VOID("onInitializeWrapped", t->onInitialize();),
    KW_TRANSFORM_VOID("markDirtyWrapped", t->markDirty();),
    KW_TRANSFORM_VOID("setPositionWrapped", KW_WITH_VECTOR(1, v, t->setPosition(v, TES_PARENT);)),
    KW_TRANSFORM_VOID("setPositionWrapped1", KW_WITH_VECTOR(1, v, t->setPosition(v, spaceOf(call, 2));)),
    KW_TRANSFORM_GET_PAIR("getPositionWrapped", "getPositionWrapped1", returnVector3, t->getPosition(s), TES_WORLD),
    KW_TRANSFORM_VOID("setOrientationWrapped",
                      if (Math::kwQuaternionf q; quaternionOf(call, 1, q)) t->setOrientation(q, TES_PARENT);),
    KW_TRANSFORM_VOID("setOrientationWrapped1",
                      if (Math::kwQuaternionf q; quaternionOf(call, 1, q)) t->setOrientation(q, spaceOf(call, 2));),
    KW_TRANSFORM_GET_PAIR("getOrientationWrapped", "getOrientationWrapped1", returnQuaternion, t->getOrientation(s),
                          TES_WORLD),
    KW_TRANSFORM_VOID("setRotationAnglesWrapped", KW_WITH_VECTOR(1, v, t->setRotationAngles(v, TES_PARENT);)),
    KW_TRANSFORM_VOID("setRotationAnglesWrapped1", KW_WITH_VECTOR(1, v, t->setRotationAngles(v, spaceOf(call, 2));)),
    KW_TRANSFORM_GET_PAIR("getRotationAnglesWrapped", "getRotationAnglesWrapped1", returnVector3,
                          t->getRotationAngles(s), TES_PARENT),
    KW_TRANSFORM_VOID("setScaleWrapped", KW_WITH_VECTOR(1, v, t->setScale(v, TES_WORLD);)),
    KW_TRANSFORM_VOID("setScaleWrapped1", KW_WITH_VECTOR(1, v, t->setScale(v, spaceOf(call, 2));)),
    KW_TRANSFORM_GET_PAIR("getScaleWrapped", "getScaleWrapped1", returnVector3, t->getScale(s), TES_WORLD),
    KW_TRANSFORM_VOID("moveWrapped", t->move(floatOf(call, 1), floatOf(call, 2), floatOf(call, 3), TES_WORLD);),
    KW_TRANSFORM_VOID("moveWrapped1",
                      t->move(floatOf(call, 1), floatOf(call, 2), floatOf(call, 3), spaceOf(call, 4));),
    KW_TRANSFORM_VOID("moveWrapped2", KW_WITH_VECTOR(1, v, t->move(v, TES_WORLD);)),
    KW_TRANSFORM_VOID("moveWrapped3", KW_WITH_VECTOR(1, v, t->move(v, spaceOf(call, 2));)),
    KW_TRANSFORM_VOID("rotateWrapped", if (Math::kwQuaternionf q; quaternionOf(call, 1, q)) t->rotate(q);),
    KW_TRANSFORM_VOID("rotateDegreesWrapped",
                      t->rotateDegrees(floatOf(call, 1), floatOf(call, 2), floatOf(call, 3), TES_WORLD);),
    KW_TRANSFORM_VOID("rotateDegreesWrapped1",
                      t->rotateDegrees(floatOf(call, 1), floatOf(call, 2), floatOf(call, 3), spaceOf(call, 4));),
    KW_TRANSFORM_VOID("rotateRadiansWrapped",
                      t->rotateRadians(floatOf(call, 1), floatOf(call, 2), floatOf(call, 3), TES_WORLD);),
    KW_TRANSFORM_VOID("rotateRadiansWrapped1",
                      t->rotateRadians(floatOf(call, 1), floatOf(call, 2), floatOf(call, 3), spaceOf(call, 4));),
    // The operation's report is dropped.
    KW_TRANSFORM_VOID("lookAtWrapped", KW_WITH_VECTOR(1, v, t->lookAt(v, LAR_NoRestriction);)),
    KW_TRANSFORM_VOID("lookAtWrapped1", KW_WITH_VECTOR(1, v, t->lookAt(v, restrictionOf(call, 2));)),
    KW_TRANSFORM("rotateTowardsWrapped", R_FALSE, {
      Math::kwVec3f v;
      const Duration* step = durationIn(call, 3);
      if (!vector3Of(call, 1, v) || step == nullptr) return R_FALSE;
      return returnBool(result, t->rotateTowards(v, floatOf(call, 2), step->_storage, LAR_NoRestriction));
    }),
    KW_TRANSFORM("rotateTowardsWrapped1", R_FALSE, {
      Math::kwVec3f v;
      const Duration* step = durationIn(call, 3);
      if (!vector3Of(call, 1, v) || step == nullptr) return R_FALSE;
      return returnBool(result, t->rotateTowards(v, floatOf(call, 2), step->_storage, restrictionOf(call, 4)));
    }),
    KW_TRANSFORM_VOID("getTransformAxesWrapped", {
      Math::kwVec3f f, u, r;
      t->getTransformAxes(f, u, r, TES_WORLD);
      writeVector3(call, 1, f);
      writeVector3(call, 2, u);
      writeVector3(call, 3, r);
    }),
    KW_TRANSFORM_VOID("getTransformAxesWrapped1", {
      Math::kwVec3f f, u, r;
      t->getTransformAxes(f, u, r, spaceOf(call, 4));
      writeVector3(call, 1, f);
      writeVector3(call, 2, u);
      writeVector3(call, 3, r);
    }),
    KW_TRANSFORM_VOID("getAxesWrapped", {
      Math::kwVec3f f, u, r;
      t->getAxes(f, u, r);
      writeVector3(call, 1, f);
      writeVector3(call, 2, u);
      writeVector3(call, 3, r);
    }),
    KW_TRANSFORM_AXIS_PAIR(Up),
    KW_TRANSFORM_AXIS_PAIR(Right),
    KW_TRANSFORM_AXIS_PAIR(Forward),
    KW_TRANSFORM_AXIS_PAIR(X),
    KW_TRANSFORM_AXIS_PAIR(Y),
    KW_TRANSFORM_AXIS_PAIR(Z),
    KW_TRANSFORM("getWorldUpWrapped", R_NULL, return returnVector3(result, t->getWorldUp());),
    KW_TRANSFORM("getWorldRightWrapped", R_NULL, return returnVector3(result, t->getWorldRight());),
    KW_TRANSFORM("getWorldForwardWrapped", R_NULL, return returnVector3(result, t->getWorldForward());),
    KW_TRANSFORM_GET_PAIR("getTransformWrapped", "getTransformWrapped1", returnMatrix44, t->getTransform(s), TES_WORLD),
    KW_TRANSFORM_VOID("setTransformWrapped",
                      if (Math::kwMatrix44f m; matrixOf(call, 1, m)) t->setTransform(m, TES_PARENT);),
    KW_TRANSFORM_VOID("setTransformWrapped1",
                      if (Math::kwMatrix44f m; matrixOf(call, 1, m)) t->setTransform(m, spaceOf(call, 2));),
    KW_TRANSFORM("get_ForwardAxis", R_NULL, return returnVector3(result, t->getForwardAxis());),
    KW_TRANSFORM_VOID("set_ForwardAxis", KW_WITH_VECTOR(1, v, t->setForwardAxis(v);)),
    KW_TRANSFORM("get_RightAxis", R_NULL, return returnVector3(result, t->getRightAxis());),
    KW_TRANSFORM("get_UpAxis", R_NULL, return returnVector3(result, t->getUpAxis());),
    KW_TRANSFORM_VOID("set_UpAxis", KW_WITH_VECTOR(1, v, t->setUpAxis(v);)),
};
// Counts the entries after expansion: five getter pairs and six axis pairs make 22, and 36 single
// entries bring it to 58. One more axis pair raises the number by two.
static_assert(sizeof(kTransformEntries) / sizeof(kTransformEntries[0]) == 58);

// Both rotateTowards entries in this table answer false when the direction or the Duration in slot
// 3 is missing, the same answer as for a missing component, so a script cannot tell these cases
// from a false that the operation itself returned.
KW_BINDING_NATIVE_TABLE(kTransformComponentBindingsNatives, "TransformComponentBindings", kTransformEntries);

// ---- PropertiesComponentBindings ----

constexpr NativeEntry kPropertiesEntries[] = {
    KW_NATIVE("getPhysicsTypeWrapped", {
      const PropertiesComponent* p = thisOf<PropertiesComponent>(call);
      return returnInt(result, p != nullptr ? p->getPhysicsType() : 0);
    }),
    KW_NATIVE("getPhysicsMaskWrapped", {
      const PropertiesComponent* p = thisOf<PropertiesComponent>(call);
      return returnUInt(result, p != nullptr ? p->getPhysicsMask() : 0u);
    }),
};

// The two natives of this table use KW_NATIVE directly and handle a missing component themselves:
// type and mask then read as 0, which a script cannot tell from a component whose value is 0.
// Neither changes the component.
KW_BINDING_NATIVE_TABLE(kPropertiesComponentBindingsNatives, "PropertiesComponentBindings", kPropertiesEntries);

}  // namespace

// The tables sit in the unnamed namespace above, so their registrations have to stay in this file.
// Each one names its table and the pair of native class and bindings class; a further bindings
// class needs all three parts: the entries, the table and a registration here.
KW_REGISTER_CLASS(ComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kComponentBindingsNatives),
                  KW_BINDING_BINDS(Component, ComponentBindings))
KW_REGISTER_CLASS(TransformComponentBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kTransformComponentBindingsNatives),
                  KW_BINDING_BINDS(TransformComponent, TransformComponentBindings))
KW_REGISTER_CLASS(PropertiesComponentBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kPropertiesComponentBindingsNatives),
                  KW_BINDING_BINDS(PropertiesComponent, PropertiesComponentBindings))
