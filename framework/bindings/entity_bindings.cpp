/*
 * Connects script calls on Entity and ExternalEntity to the engine objects. Each table row takes
 * its object from slot 0, converts the arguments in the later slots, calls the object and stores
 * any answer in the result. The KW_ENTITY macros add the check for a missing entity to most Entity
 * rows. Wrapped forms without a space argument fix one here: position, orientation and transform
 * are written in parent space but read in world space, so a value just set can read back
 * differently under a moved parent. Rotation angles use parent space both ways, scale world space
 * both ways.
 */
#include "framework/bindings/entity_bindings.h"

#include "components/component/component.h"
#include "framework/bindings/native_arguments.h"
#include "framework/bindings/space_argument.h"
#include "framework/entity/entity.h"
#include "framework/entity/external_entity.h"
#include "framework/entity_list/entity_list.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "math/ray.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// A native on the entity in slot 0: without one, a native with a result
// stores its empty value.
#define KW_ENTITY_VOID(name, ...) KW_NATIVE(name, if (Entity* e = thisOf<Entity>(call)) { __VA_ARGS__ } return returnNone();)
// Leaves with the empty value before the body runs, so the body may use e without a test of its
// own. Unlike the void form, which ends in returnNone by itself, the body here has to return on
// every path. The parameter named empty is an expression pasted behind return, evaluated only when
// the entity is missing. The body is variadic because its code contains commas, which the
// preprocessor would otherwise take as argument separators.
#define KW_ENTITY_VALUE(name, empty, ...) \
  KW_NATIVE(name, Entity* e = thisOf<Entity>(call); if (e == nullptr) return empty; __VA_ARGS__)

// Turns the handles behind get_Master and get_Instance into entities. A handle that yields no
// object, or an object of another class, gives null through the dynamic_cast, and the script then
// receives null.
Entity* resolve(const Core::kwHandle& handle) {
  // The parameter is const, so getObject is called on a local copy and not on the handle passed
  // in.
  Core::kwHandle copy(handle);
  return dynamic_cast<Entity*>(copy.getObject());
}

// The Vector3 in slot i, or nothing done.
#define KW_WITH_VECTOR(i, v, ...)                    \
  if (Math::kwVec3f v; vector3Of(call, i, v)) { __VA_ARGS__ }

// Serves rows that write one flag from the bool in slot 1. It looks up the entity itself, which is
// why those rows use plain KW_NATIVE and not KW_ENTITY_VOID. Nothing but setFlag is called:
// set_Enabled has its own row because onEnabledChanged must follow the write there.
int setEntityFlag(DotNetMethodCall* call, uint8_t bit) {
  if (Entity* e = thisOf<Entity>(call)) e->setFlag(bit, boolOf(call, 1));
  return returnNone();
}
// The counterpart for the on-screen bits, which are written with setRuntimeFlag and read with
// getRuntimeFlag. Both helpers take the bit as a plain uint8_t, so a bit handed to the wrong one
// still compiles and goes to the other setter.
int setEntityRuntimeFlag(DotNetMethodCall* call, uint8_t bit) {
  if (Entity* e = thisOf<Entity>(call)) e->setRuntimeFlag(bit, boolOf(call, 1));
  return returnNone();
}

// The four R_ macros are the empty answers given to KW_ENTITY_VALUE. Each stores its value and
// yields the native's exit code, but contains no return, as the macro adds that. They use the name
// result, so they work only where a native's result is in scope. With this one a position getter
// lacking its entity answers null and not a zero vector, which a script could mistake for the
// origin.
#define R_NULL returnObject(result, nullptr)
// Also the answer of flag getters without an entity, so false from get_Enabled means either a
// disabled entity or none at all.
#define R_FALSE returnBool(result, false)
// For the natives that answer a status, zero covers only the missing entity. When the entity is
// there but the argument is not, the row answers 1 and does not call the entity. So removeChild
// gives 0 without an entity, 1 with an entity but no child in slot 1, and otherwise whatever the
// entity's own removeChild returns. addComponent, removeComponent and handleMessage follow the
// same pattern.
#define R_ZERO returnInt(result, 0)
// A default-constructed reference stands for the missing text, so get_Name and get_EntityTag go
// through returnName on both paths and a script gets the same kind of result either way.
#define R_NO_TEXT returnName(result, Core::kwStringRef())

// Script arguments start at slot 1, so a trailing space argument moves with their number: slot 2
// in setPositionWrapped1, slot 4 in rotateTowardsWrapped1. Lists made by a native (getComponents1,
// getChildren, clone) come from the entity's memory pool and leave through returnCreated, while
// objects that already exist leave through returnObject. The axes natives have no result: the
// entity fills three locals, which are then written into the vectors in slots 1 to 3. set_Enabled
// writes the flag before it calls onEnabledChanged, so the callback finds the new value.
constexpr NativeEntry kEntityEntries[] = {
    KW_ENTITY_VALUE("getIsArchetype", R_FALSE, return returnBool(result, e->isArchetype());),
    KW_ENTITY_VALUE("addComponent", R_ZERO, {
      Component* c = objectOf<Component>(call, 1);
      return returnInt(result, c != nullptr ? e->addComponent(c) : 1);
    }),
    KW_ENTITY_VOID("addComponentClone", if (Component* c = objectOf<Component>(call, 1)) e->addComponentClone(c);),
    KW_ENTITY_VOID("flushPendingComponents", e->flushPendingComponents();),
    KW_ENTITY_VALUE("removeComponent", R_ZERO, {
      Component* c = objectOf<Component>(call, 1);
      return returnInt(result, c != nullptr ? e->removeComponent(Core::kwSmartPointer<Component>(c)) : 1);
    }),
    KW_ENTITY_VALUE("getComponent", R_NULL, return returnObject(result, e->getComponent(metaOf(call, 1)));),
    KW_ENTITY_VOID("getComponents", e->getComponents(metaOf(call, 1), objectOf<ComponentList>(call, 2));),
    // Handed out counted: a reference-free value could outlive the
    // component.
    KW_ENTITY_VALUE("getComponent1", R_ZERO, return returnObject(result, e->getComponent(genericTypeOf(call)));),
    KW_ENTITY_VALUE("getComponents1", R_ZERO, {
      ComponentList* list = ComponentList::instantiateFromPool(e->getMemoryPool());
      e->getComponents(genericTypeOf(call), list);
      return returnCreated(result, list);
    }),
    KW_ENTITY_VOID("set_Parent", e->setParent(objectOf<Entity>(call, 1), true);),
    KW_ENTITY_VOID("setParent", e->setParent(objectOf<Entity>(call, 1), true);),
    KW_ENTITY_VOID("setParent1", e->setParent(objectOf<Entity>(call, 1), boolOf(call, 2));),
    KW_ENTITY_VALUE("get_Parent", R_NULL, return returnObject(result, e->getParent());),
    KW_ENTITY_VOID("addChild", if (Entity* c = objectOf<Entity>(call, 1)) e->addChild(c, true);),
    KW_ENTITY_VOID("addChild1", if (Entity* c = objectOf<Entity>(call, 1)) e->addChild(c, boolOf(call, 2));),
    KW_ENTITY_VALUE("removeChild", R_ZERO, {
      Entity* c = objectOf<Entity>(call, 1);
      return returnInt(result, c != nullptr ? e->removeChild(c, true) : 1);
    }),
    KW_ENTITY_VALUE("removeChild1", R_ZERO, {
      Entity* c = objectOf<Entity>(call, 1);
      return returnInt(result, c != nullptr ? e->removeChild(c, boolOf(call, 2)) : 1);
    }),
    KW_ENTITY_VALUE("getNumChildren", R_ZERO, return returnInt(result, e->getNumChildren());),
    KW_ENTITY_VALUE("getChild", R_NULL, return returnObject(result, e->getChild(intOf(call, 1)));),
    KW_ENTITY_VALUE("getChildren", R_NULL, {
      EntityList* list = EntityList::create(e->getMemoryPool());
      e->getChildren(list);
      return returnCreated(result, list);
    }),
    KW_ENTITY_VALUE("get_Master", R_NULL, return returnObject(result, resolve(e->getMaster()));),
    KW_ENTITY_VALUE("get_Instance", R_NULL, return returnObject(result, resolve(e->getInstance()));),
    KW_ENTITY_VALUE("get_Level", R_NULL, return returnObject(result, e->getLevel());),
    KW_ENTITY_VALUE("handleMessage", R_ZERO, {
      Core::kwObject* message = objectOf(call, 1);
      return returnInt(result, message != nullptr ? e->handleMessage(message) : 1);
    }),
    KW_ENTITY_VALUE("respondsToMessage", R_FALSE, {
      Core::kwObject* message = objectOf(call, 1);
      return returnBool(result, message != nullptr && e->respondsToMessage(message));
    }),
    KW_ENTITY_VOID("print", e->print(intOf(call, 1), boolOf(call, 2));),
    KW_ENTITY_VOID("print1", e->print(intOf(call, 1), false);),
    KW_ENTITY_VOID("print2", e->print(0, false);),
    KW_ENTITY_VOID("setRotationAngles", e->setRotationAngles(floatOf(call, 1), floatOf(call, 2), floatOf(call, 3));),
    KW_ENTITY_VOID("setRotationAngles1",
                   e->setRotationAngles(floatOf(call, 1), floatOf(call, 2), floatOf(call, 3), spaceOf(call, 4));),
    KW_ENTITY_VOID("move", e->move(floatOf(call, 1), floatOf(call, 2), floatOf(call, 3), spaceOf(call, 4));),
    KW_ENTITY_VOID("rotate", e->rotate(floatOf(call, 1), floatOf(call, 2), floatOf(call, 3), spaceOf(call, 4));),
    KW_ENTITY_VOID("rotateRadians",
                   e->rotateRadians(floatOf(call, 1), floatOf(call, 2), floatOf(call, 3), spaceOf(call, 4));),
    KW_ENTITY_VALUE("get_EntityTag", R_NO_TEXT, return returnName(result, e->getEntityTag());),
    KW_ENTITY_VALUE("isClicked", R_FALSE, return returnBool(result, e->isClicked(floatOf(call, 1)));),
    KW_ENTITY_VALUE("clone", R_NULL, {
      EntityList* list = EntityList::create(e->getMemoryPool());
      Entity::clone(e, boolOf(call, 1), list);
      return returnCreated(result, list);
    }),
    KW_ENTITY_VOID("setPositionWrapped", KW_WITH_VECTOR(1, v, e->setPosition(v, TES_PARENT);)),
    KW_ENTITY_VOID("setPositionWrapped1", KW_WITH_VECTOR(1, v, e->setPosition(v, spaceOf(call, 2));)),
    KW_ENTITY_VALUE("getPositionWrapped", R_NULL, return returnVector3Const(result, e->getPosition(TES_WORLD));),
    KW_ENTITY_VALUE("getPositionWrapped1", R_NULL,
                    return returnVector3Const(result, e->getPosition(spaceOf(call, 1)));),
    KW_ENTITY_VOID("setOrientationWrapped",
                   if (Math::kwQuaternionf q; quaternionOf(call, 1, q)) e->setOrientation(q, TES_PARENT);),
    KW_ENTITY_VOID("setOrientationWrapped1",
                   if (Math::kwQuaternionf q; quaternionOf(call, 1, q)) e->setOrientation(q, spaceOf(call, 2));),
    KW_ENTITY_VALUE("getOrientationWrapped", R_NULL,
                    return returnQuaternion(result, e->getOrientation(TES_WORLD));),
    KW_ENTITY_VALUE("getOrientationWrapped1", R_NULL,
                    return returnQuaternion(result, e->getOrientation(spaceOf(call, 1)));),
    KW_ENTITY_VOID("setRotationAnglesWrapped", KW_WITH_VECTOR(1, v, e->setRotationAngles(v, TES_PARENT);)),
    KW_ENTITY_VOID("setRotationAnglesWrapped1", KW_WITH_VECTOR(1, v, e->setRotationAngles(v, spaceOf(call, 2));)),
    KW_ENTITY_VALUE("getRotationAnglesWrapped", R_NULL,
                    return returnVector3Const(result, e->getRotationAngles(TES_PARENT));),
    KW_ENTITY_VALUE("getRotationAnglesWrapped1", R_NULL,
                    return returnVector3Const(result, e->getRotationAngles(spaceOf(call, 1)));),
    KW_ENTITY_VOID("setScaleWrapped", KW_WITH_VECTOR(1, v, e->setScale(v, TES_WORLD);)),
    KW_ENTITY_VOID("setScaleWrapped1", KW_WITH_VECTOR(1, v, e->setScale(v, spaceOf(call, 2));)),
    KW_ENTITY_VALUE("getScaleWrapped", R_NULL, return returnVector3Const(result, e->getScale(TES_WORLD));),
    KW_ENTITY_VALUE("getScaleWrapped1", R_NULL, return returnVector3Const(result, e->getScale(spaceOf(call, 1)));),
    KW_ENTITY_VOID("moveWrapped", KW_WITH_VECTOR(1, v, e->move(v, TES_WORLD);)),
    KW_ENTITY_VOID("moveWrapped1", KW_WITH_VECTOR(1, v, e->move(v, spaceOf(call, 2));)),
    KW_ENTITY_VOID("rotateWrapped", if (Math::kwQuaternionf q; quaternionOf(call, 1, q)) e->rotate(q);),
    KW_ENTITY_VOID("lookAtWrapped", KW_WITH_VECTOR(1, v, e->lookAt(v, TES_WORLD);)),
    KW_ENTITY_VOID("lookAtWrapped1", KW_WITH_VECTOR(1, v, e->lookAt(v, spaceOf(call, 2));)),
    KW_ENTITY_VALUE("rotateTowardsWrapped", R_FALSE, {
      Math::kwVec3f target;
      if (!vector3Of(call, 1, target)) return returnBool(result, false);
      return returnBool(result, e->rotateTowards(target, floatOf(call, 2), durationOf(call, 3), TES_WORLD));
    }),
    KW_ENTITY_VALUE("rotateTowardsWrapped1", R_FALSE, {
      Math::kwVec3f target;
      if (!vector3Of(call, 1, target)) return returnBool(result, false);
      return returnBool(result, e->rotateTowards(target, floatOf(call, 2), durationOf(call, 3), spaceOf(call, 4)));
    }),
    KW_ENTITY_VOID("getTransformAxesWrapped", {
      Math::kwVec3f x, y, z;
      e->getTransformAxes(x, y, z, spaceOf(call, 4));
      writeVector3(call, 1, x);
      writeVector3(call, 2, y);
      writeVector3(call, 3, z);
    }),
    KW_ENTITY_VALUE("getTransformWrapped", R_NULL, {
      Math::kwMatrix44f m;
      e->getTransform(m, TES_WORLD);
      return returnMatrix44(result, m);
    }),
    KW_ENTITY_VALUE("getTransformWrapped1", R_NULL, {
      Math::kwMatrix44f m;
      e->getTransform(m, spaceOf(call, 1));
      return returnMatrix44(result, m);
    }),
    KW_ENTITY_VOID("setTransformWrapped", if (Math::kwMatrix44f m; matrixOf(call, 1, m)) e->setTransform(m, TES_PARENT);),
    KW_ENTITY_VOID("setTransformWrapped1",
                   if (Math::kwMatrix44f m; matrixOf(call, 1, m)) e->setTransform(m, spaceOf(call, 2));),
    KW_ENTITY_VOID("getWorldAxesWrapped", {
      Math::kwVec3f x, y, z;
      e->getWorldAxes(x, y, z);
      writeVector3(call, 1, x);
      writeVector3(call, 2, y);
      writeVector3(call, 3, z);
    }),
    KW_ENTITY_VALUE("getRayIntersectionWrapped", R_NULL, {
      const Math::kwRay* ray = objectOf<Math::kwRay>(call, 1);
      if (ray == nullptr) return returnObject(result, nullptr);
      return returnVector3Const(result, e->getRayIntersection(ray->_pos, ray->_dir));
    }),
    KW_ENTITY_VALUE("get_TransformComponent", R_NULL, return returnObject(result, e->_transformComponent);),
    KW_ENTITY_VALUE("get_PropertiesComponent", R_NULL, return returnObject(result, e->_propertiesComponent);),
    KW_ENTITY_VALUE("get_Name", R_NO_TEXT, return returnName(result, e->_name);),
    KW_ENTITY_VOID("set_Name", {
      const char* name = textOf(call, 1);
      e->_name = Core::kwStringRef(name != nullptr ? name : "");
    }),
    KW_ENTITY_VALUE("get_SubLevel", R_NULL, return returnObject(result, e->_subLevel);),
    KW_ENTITY_VALUE("get_Bounds", R_NULL, return returnObject(result, e->_bounds);),
    KW_ENTITY_VALUE("get_Enabled", R_FALSE, return returnBool(result, e->getFlag(kEntityEnabled));),
    KW_ENTITY_VOID("set_Enabled", {
      // Also when the value does not change.
      e->setFlag(kEntityEnabled, boolOf(call, 1));
      e->onEnabledChanged();
    }),
    KW_ENTITY_VALUE("get_UpdateOffScreen", R_FALSE, return returnBool(result, e->getFlag(kEntityUpdateOffScreen));),
    KW_NATIVE("set_UpdateOffScreen", return setEntityFlag(call, kEntityUpdateOffScreen);),
    KW_ENTITY_VALUE("get_Static", R_FALSE, return returnBool(result, e->getFlag(kEntityStatic));),
    KW_ENTITY_VALUE("get_IsOnScreen", R_FALSE, return returnBool(result, e->getRuntimeFlag(kEntityIsOnScreen));),
    KW_NATIVE("set_IsOnScreen", return setEntityRuntimeFlag(call, kEntityIsOnScreen);),
    KW_ENTITY_VALUE("get_IsOnScreenThisFrame", R_FALSE,
                    return returnBool(result, e->getRuntimeFlag(kEntityIsOnScreenThisFrame));),
    KW_NATIVE("set_IsOnScreenThisFrame", return setEntityRuntimeFlag(call, kEntityIsOnScreenThisFrame);),
};

// These rows use plain KW_NATIVE because the KW_ENTITY macros look for an Entity in slot 0, so
// each one tests for its ExternalEntity itself. get_Entity passes a found object through
// returnCreated, unlike get_Parent or get_Level above, and only the missing case goes through
// returnObject. copy needs both objects: slot 0 is the target, slot 1 the source, and nothing is
// changed when either is absent.
constexpr NativeEntry kExternalEntityEntries[] = {
    KW_NATIVE("get_Entity", {
      ExternalEntity* x = thisOf<ExternalEntity>(call);
      return x != nullptr ? returnCreated(result, x->getEntity()) : returnObject(result, nullptr);
    }),
    KW_NATIVE("get_FileName", {
      ExternalEntity* x = thisOf<ExternalEntity>(call);
      return returnName(result, x != nullptr ? x->getFileName() : Core::kwStringRef());
    }),
    KW_NATIVE("copy", {
      ExternalEntity* x = thisOf<ExternalEntity>(call);
      if (auto* source = objectOf<ExternalEntity>(call, 1); x != nullptr && source != nullptr) x->copy(source);
      return returnNone();
    }),
};

}  // namespace

// The row arrays sit in the anonymous namespace and can't be named from another file, so the two
// tables defined here are the way to reach them. A new native needs only a row in its array.
KW_BINDING_NATIVE_TABLE(kEntityNatives, "Entity", kEntityEntries);
KW_BINDING_NATIVE_TABLE(kExternalEntityNatives, "ExternalEntity", kExternalEntityEntries);
