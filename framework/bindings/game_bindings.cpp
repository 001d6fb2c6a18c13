/*
 * Carries script calls on Game, Level and SubLevel to the engine objects of those names. Natives
 * read their receiver and arguments from numbered slots of the DotNetMethodCall, call an engine
 * method or touch a field, and put the outcome in result, or end with returnNone. Those that need
 * a receiver skip the work without one and answer null, false, 0, a default name or 1. The return
 * helper settles ownership: returnObject for objects the engine keeps, returnCreated for lists
 * whose reference passes to the result. The registrations at the end tie the three tables to their
 * classes.
 */
#include "framework/bindings/game_bindings.h"

#include "components/component/component.h"
#include "components/component/transform_component.h"
#include "core/io/objects/object_directory.h"
#include "framework/bindings/native_arguments.h"
#include "framework/entity/entity.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// Text arguments never reach the game tree as null.
const char* text(DotNetMethodCall* call, int i) {
  // The replacement for a null pointer is made here once, so the natives below can pass text(call,
  // i) straight into lookups, loads and notifications without testing it. When the slot does hold
  // text, the pointer from textOf is returned unchanged.
  const char* t = textOf(call, i);
  return t != nullptr ? t : "";
}

// Scripts hand the live-edit state over as a plain integer, and the cast keeps its number. The
// script values and the ELiveEditState enumerators therefore have to agree. The update natives
// read it from slot 2, right after the duration in slot 1.
ELiveEditState stateOf(DotNetMethodCall* call, int i) { return static_cast<ELiveEditState>(intOf(call, i)); }

// The four spawn forms over a master entity (or archetype name) in slot 1
// and 0 to 3 vectors after it: position, rotation angles, scale. A vector
// slot without a vector spawns nothing.
template <class Owner, class What>
Entity* spawnWith(Owner* owner, What what, DotNetMethodCall* call, int vectors) {
  // Both Level and SubLevel come through this template, and either receiver may be missing. The
  // null test comes before any slot is read, and the null entity then travels through returnObject
  // as a null result.
  if (owner == nullptr) return nullptr;
  // Room for the largest form, so vectors must stay within 0 to 3; a larger count would make the
  // loop write past the array. The tables below pass only the constants 0, 1, 2 and 3.
  Math::kwVec3f v[3];
  for (int i = 0; i < vectors; ++i) {
    // Vectors start at slot 2 because slot 0 is the receiver and slot 1 the master. With vectors =
    // 2, i = 0 reads the position from slot 2 and i = 1 the angles from slot 3, while slot 4 is
    // not looked at. All conversions finish before the spawn, so a bad last vector leaves no
    // entity behind that was placed with only part of its arguments.
    if (!vector3Of(call, 2 + i, v[i])) return nullptr;
  }
  // The count picks the overload instead of filling the gaps with made-up vectors. The elements of
  // v from index vectors onward were not set by the loop and must not be passed on; with vectors =
  // 1 only v[0] is valid, and angles and scale are left to what spawn(what, position) does by
  // itself.
  switch (vectors) {
    case 0:
      return owner->spawn(what);
    case 1:
      return owner->spawn(what, v[0]);
    case 2:
      return owner->spawn(what, v[0], v[1]);
    default:
      // Reached with vectors = 3, the one remaining count in use, when the loop has filled all
      // three elements.
      return owner->spawn(what, v[0], v[1], v[2]);
  }
}
// Works like spawnWith but takes the archetype by name and ends in spawnArchetype, a separate
// method of the owner, which is why the two templates are not merged. Slot use is the same: name
// in slot 1, then up to three vectors from slot 2. A change to the slot layout or to the order of
// position, angles and scale has to be made in both.
template <class Owner>
Entity* spawnArchetypeWith(Owner* owner, DotNetMethodCall* call, int vectors) {
  if (owner == nullptr) return nullptr;
  // The name goes through text, so the owner gets a non-null pointer even when the slot holds no
  // text. Whether an archetype of that name exists is left to the owner, and its answer is
  // returned as it comes.
  const char* name = text(call, 1);
  Math::kwVec3f v[3];
  for (int i = 0; i < vectors; ++i) {
    // One slot that holds no vector ends the whole call with null. In the three-vector form, valid
    // vectors in slots 2 and 3 do not help if slot 4 fails: nothing is spawned, rather than an
    // entity without the wanted scale.
    if (!vector3Of(call, 2 + i, v[i])) return nullptr;
  }
  // As in spawnWith, only the first vectors elements of v hold values, so each case must pass
  // exactly that many. Case 2 passes v[0] and v[1] and leaves the scale out of the call.
  switch (vectors) {
    case 0:
      return owner->spawnArchetype(name);
    case 1:
      return owner->spawnArchetype(name, v[0]);
    case 2:
      return owner->spawnArchetype(name, v[0], v[1]);
    default:
      return owner->spawnArchetype(name, v[0], v[1], v[2]);
  }
}

// A tag list of a sub-level is its own (stored counted); any other was
// made for the caller (its reference handed to the result).
int returnTagList(DotNetData* result, const SubLevel* owner, EntityList* list) {
  // The two helpers treat the reference count differently, so the choice matters. Handing out the
  // sub-level's own list with returnCreated would give away a reference that the sub-level still
  // counts as its own; handing out a new list with returnObject would leave the reference it was
  // made with unreleased. A null owner means that no sub-level can own the list, and it counts as
  // made for the caller.
  if (owner != nullptr && owner->isOwnTagList(list)) return returnObject(result, list);
  return returnCreated(result, list);
}

// These three fetch the receiver as its engine type. The natives test the pointer before using it,
// mostly in the condition of an if, so a new entry should do the same and choose a neutral answer
// for the null case. Natives for static members do not call them.
SubLevel* sub(DotNetMethodCall* call) { return thisOf<SubLevel>(call); }
Level* lvl(DotNetMethodCall* call) { return thisOf<Level>(call); }
Game* game(DotNetMethodCall* call) { return thisOf<Game>(call); }

// ---- SubLevel ----

constexpr NativeEntry kSubLevelEntries[] = {
    KW_NATIVE("addEntity", {
      SubLevel* s = sub(call);
      Entity* e = objectOf<Entity>(call, 1);
      return returnInt(result, s != nullptr && e != nullptr ? s->addEntity(e) : 1);
    }),
    KW_NATIVE("load", {
      SubLevel* s = sub(call);
      return returnInt(result, s != nullptr ? s->load(text(call, 1), true) : 1);
    }),
    KW_NATIVE("onRunWrapped", {
      if (SubLevel* s = sub(call)) s->onRun();
      return returnNone();
    }),
    KW_NATIVE("onEditWrapped", {
      if (SubLevel* s = sub(call)) s->onEdit();
      return returnNone();
    }),
    KW_NATIVE("onPreAssetUpdateWrapped", {
      if (SubLevel* s = sub(call)) s->onPreAssetUpdate(text(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onPostAssetUpdateWrapped", {
      if (SubLevel* s = sub(call)) s->onPostAssetUpdate(text(call, 1));
      return returnNone();
    }),
    KW_NATIVE("setEnabledWrapped", {
      if (SubLevel* s = sub(call)) s->setEnabled(boolOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("resetAllEntitiesWrapped", {
      if (SubLevel* s = sub(call)) s->resetAllEntities();
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (SubLevel* s = sub(call)) s->onUpdate(durationOf(call, 1), stateOf(call, 2));
      return returnNone();
    }),
    KW_NATIVE("updateLoadingWrapped", {
      if (SubLevel* s = sub(call)) s->updateLoading();
      return returnNone();
    }),
    KW_NATIVE("removeEntityWrapped", {
      SubLevel* s = sub(call);
      if (Entity* e = objectOf<Entity>(call, 1); s != nullptr && e != nullptr) s->removeEntity(e);
      return returnNone();
    }),
    KW_NATIVE("removeAllEntitiesWrapped", {
      if (SubLevel* s = sub(call)) s->removeAllEntities();
      return returnNone();
    }),
    KW_NATIVE("getAllEntitiesWrapped", {
      SubLevel* s = sub(call);
      return s != nullptr ? returnCreated(result, s->getAllEntities()) : returnObject(result, nullptr);
    }),
    KW_NATIVE("printEntitiesWrapped", {
      if (SubLevel* s = sub(call)) s->printEntities(false);
      return returnNone();
    }),
    KW_NATIVE("printEntitiesWrapped1", {
      if (SubLevel* s = sub(call)) s->printEntities(boolOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("findEntitiesWithComponentWrapped", {
      if (SubLevel* s = sub(call)) s->findEntitiesWithComponent(metaOf(call, 1), objectOf<EntityList>(call, 2));
      return returnNone();
    }),
    KW_NATIVE("findEntitiesWithComponentWrapped1", {
      SubLevel* s = sub(call);
      return s != nullptr ? returnCreated(result, s->findEntitiesWithComponent(metaOf(call, 1)))
                          : returnObject(result, nullptr);
    }),
    KW_NATIVE("findEntitiesWithComponentsWrapped", {
      if (SubLevel* s = sub(call)) {
        // This form hands over the caller's list from slot 2 and returns nothing, so no reference
        // changes hands. The entry with the suffix 1 takes only the component list and returns a
        // new entity list through returnCreated. The searches by a single component and by tag
        // come in the same two forms, except that the tag search goes through returnTagList, since
        // its list can be the sub-level's own.
        s->findEntitiesWithComponents(objectOf<Core::kwObjectList>(call, 1), objectOf<EntityList>(call, 2));
      }
      return returnNone();
    }),
    KW_NATIVE("findEntitiesWithComponentsWrapped1", {
      SubLevel* s = sub(call);
      return s != nullptr ? returnCreated(result, s->findEntitiesWithComponents(objectOf<Core::kwObjectList>(call, 1)))
                          : returnObject(result, nullptr);
    }),
    KW_NATIVE("findEntitiesWithTagWrapped", {
      if (SubLevel* s = sub(call)) s->findEntitiesWithTag(text(call, 1), objectOf<EntityList>(call, 2));
      return returnNone();
    }),
    KW_NATIVE("findEntitiesWithTagWrapped1", {
      SubLevel* s = sub(call);
      return s != nullptr ? returnTagList(result, s, s->findEntitiesWithTag(text(call, 1)))
                          : returnObject(result, nullptr);
    }),
    KW_NATIVE("findEntityWithTagWrapped", {
      SubLevel* s = sub(call);
      return returnObject(result, s != nullptr ? s->findEntityWithTag(text(call, 1)) : nullptr);
    }),
    KW_NATIVE("findEntityWithNameWrapped", {
      SubLevel* s = sub(call);
      return returnObject(result, s != nullptr ? s->findEntityWithName(text(call, 1)) : nullptr);
    }),
    KW_NATIVE("spawnWrapped", { return returnObject(result, spawnWith(sub(call), objectOf<Entity>(call, 1), call, 0)); }),
    KW_NATIVE("spawnWrapped1", { return returnObject(result, spawnWith(sub(call), objectOf<Entity>(call, 1), call, 1)); }),
    KW_NATIVE("spawnWrapped2", { return returnObject(result, spawnWith(sub(call), objectOf<Entity>(call, 1), call, 2)); }),
    KW_NATIVE("spawnWrapped3", { return returnObject(result, spawnWith(sub(call), objectOf<Entity>(call, 1), call, 3)); }),
    KW_NATIVE("spawnArchetypeWrapped", { return returnObject(result, spawnArchetypeWith(sub(call), call, 0)); }),
    KW_NATIVE("spawnArchetypeWrapped1", { return returnObject(result, spawnArchetypeWith(sub(call), call, 1)); }),
    KW_NATIVE("spawnArchetypeWrapped2", { return returnObject(result, spawnArchetypeWith(sub(call), call, 2)); }),
    KW_NATIVE("spawnArchetypeWrapped3", { return returnObject(result, spawnArchetypeWith(sub(call), call, 3)); }),
    KW_NATIVE("loadWrapped", {
      SubLevel* s = sub(call);
      if (auto* d = objectOf<Core::kwObjectDirectory>(call, 1); s != nullptr && d != nullptr) s->load(d);
      return returnNone();
    }),
    KW_NATIVE("unloadWrapped", {
      if (SubLevel* s = sub(call)) s->unload();
      return returnNone();
    }),
    KW_NATIVE("isLoadingWrapped", {
      SubLevel* s = sub(call);
      return returnBool(result, s != nullptr && s->isLoading());
    }),
    KW_NATIVE("killContainedEffectsWrapped", {
      if (SubLevel* s = sub(call)) s->killContainedEffects();
      return returnNone();
    }),
    KW_NATIVE("get_Enabled", {
      SubLevel* s = sub(call);
      return returnBool(result, s != nullptr && s->_enabled);
    }),
    KW_NATIVE("get_UpdateOffScreen", {
      SubLevel* s = sub(call);
      return returnBool(result, s != nullptr && s->_updateOffScreen);
    }),
    KW_NATIVE("set_UpdateOffScreen", {
      if (SubLevel* s = sub(call)) s->_updateOffScreen = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_MasterEntities", {
      SubLevel* s = sub(call);
      return returnObject(result, s != nullptr ? s->_masterEntities : nullptr);
    }),
    KW_NATIVE("get_ComponentsToRemove", {
      SubLevel* s = sub(call);
      return returnObject(result, s != nullptr ? s->_componentsToRemove : nullptr);
    }),
    KW_NATIVE("get_EntitiesToFlush", {
      SubLevel* s = sub(call);
      return returnObject(result, s != nullptr ? s->_entitiesToFlush : nullptr);
    }),
    KW_NATIVE("get_EntitiesMoved", {
      SubLevel* s = sub(call);
      return returnObject(result, s != nullptr ? s->_entitiesMoved : nullptr);
    }),
    KW_NATIVE("get_Level", {
      SubLevel* s = sub(call);
      return returnObject(result, s != nullptr ? s->_level : nullptr);
    }),
    KW_NATIVE("get_ObjectDirectoryList", {
      SubLevel* s = sub(call);
      return returnObject(result, s != nullptr ? s->_objectDirectoryList : nullptr);
    }),
    KW_NATIVE("get_PendingObjectDirectoryList", {
      SubLevel* s = sub(call);
      return returnObject(result, s != nullptr ? s->_pendingObjectDirectoryList : nullptr);
    }),
};
// Overloads of one script method are told apart by a trailing digit: spawnWrapped, spawnWrapped1,
// spawnWrapped2 and spawnWrapped3 take 0, 1, 2 and 3 vectors. The shorter form of an optional flag
// supplies it itself, as printEntitiesWrapped does with false. The list getters return the lists
// the sub-level itself holds, whereas getAllEntitiesWrapped returns one made for the caller.
// Enabling goes through setEnabled and not through the field, so that whatever the method does
// besides is not skipped; UpdateOffScreen is written directly.
KW_BINDING_NATIVE_TABLE(kSubLevelBindingsNatives, "SubLevelBindings", kSubLevelEntries);

// ---- Level ----

// The entities of the level carrying the call's generic type (one
// reference for the caller), or null without a level.
EntityList* globalsOf(DotNetMethodCall* call) {
  // The type comes from the generic argument of the call, not from a slot. Whoever calls this owns
  // the returned list and has to release it: hasGlobal does so after counting, getGlobal only
  // after returnObject has taken the component, because the list may hold the last reference to
  // the entity that carries it. Of several matches, getGlobal uses the first entity.
  Level* l = lvl(call);
  return l != nullptr ? l->findEntitiesWithComponent(genericTypeOf(call)) : nullptr;
}

// Level::findEntitiesWithTag answers a sub-level's own list when the level
// has one sub-level.
int returnLevelTagList(DotNetData* result, const Level* level, EntityList* list) {
  // The search has already run when this is reached, as its list is an argument. With one
  // sub-level, only points to it and the list may be its own. With two, or with no sub-level list
  // at all, only stays null and returnTagList treats the list as made for the caller.
  const SubLevel* only = level->_subLevelList != nullptr && level->_subLevelList->getCount() == 1
                             ? level->_subLevelList->getAt(0)
                             : nullptr;
  // Having one sub-level is not taken as proof by itself: returnTagList still asks isOwnTagList,
  // so a list that the sub-level does not recognise is passed on as a created one. If
  // Level::findEntitiesWithTag changes when it hands out a sub-level's list, the test above has to
  // follow, or the reference count of the list goes wrong.
  return returnTagList(result, only, list);
}

// Serves the read-only subsystem properties of Level. The member pointer fixes T, so a single
// template covers fields of different pointer types: &Level::_physics and &Level::_query each get
// their own instance.
template <class T>
int returnField(DotNetData* result, Level* level, T* Level::*field) {
  // The field is read at the time of the call, so a subsystem that is not there yet gives null,
  // just as a missing level does. The engine keeps its own reference, hence returnObject.
  return returnObject(result, level != nullptr ? level->*field : nullptr);
}

// Slot 0 holds the level and arguments start at slot 1. The loadSubLevel forms differ in the
// number of texts and in whether the flag is given: Wrapped and Wrapped2 pass true after one and
// two texts, while Wrapped1 reads the flag from slot 2 and Wrapped3 from slot 3. unloadSubLevel
// takes a name, unloadSubLevel1 the object; both answer 1 when the level is missing, and so does
// the second without a sub-level.
constexpr NativeEntry kLevelEntries[] = {
    KW_NATIVE("unloadSubLevel", {
      Level* l = lvl(call);
      return returnInt(result, l != nullptr ? l->unloadSubLevel(text(call, 1)) : 1);
    }),
    KW_NATIVE("unloadSubLevel1", {
      Level* l = lvl(call);
      SubLevel* s = objectOf<SubLevel>(call, 1);
      return returnInt(result, l != nullptr && s != nullptr ? l->unloadSubLevel(s) : 1);
    }),
    KW_NATIVE("addEntity", {
      Level* l = lvl(call);
      Entity* e = objectOf<Entity>(call, 1);
      return returnInt(result, l != nullptr && e != nullptr ? l->addEntity(e) : 1);
    }),
    KW_NATIVE("getName", {
      Level* l = lvl(call);
      return returnName(result, l != nullptr ? l->getName() : Core::kwStringRef());
    }),
    KW_NATIVE("hasGlobal", {
      EntityList* found = globalsOf(call);
      const bool any = found != nullptr && found->getCount() > 0;
      Core::kwObjectRelease(found);
      return returnBool(result, any);
    }),
    KW_NATIVE("getGlobal", {
      // The component is handed out counted: a reference-free value could
      // outlive it.
      EntityList* found = globalsOf(call);
      Component* component =
          found != nullptr && found->getCount() > 0 ? found->getAt(0)->getComponent(genericTypeOf(call)) : nullptr;
      const int code = returnObject(result, component);
      Core::kwObjectRelease(found);
      return code;
    }),
    KW_NATIVE("onCreateWrapped", {
      if (Level* l = lvl(call)) l->onCreate(objectOf<LevelParamsComponent>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onDestroyWrapped", {
      if (Level* l = lvl(call)) l->onDestroy();
      return returnNone();
    }),
    KW_NATIVE("loadSubLevelWrapped", {
      Level* l = lvl(call);
      return returnObject(result, l != nullptr ? l->loadSubLevel(text(call, 1), true) : nullptr);
    }),
    KW_NATIVE("loadSubLevelWrapped1", {
      Level* l = lvl(call);
      return returnObject(result, l != nullptr ? l->loadSubLevel(text(call, 1), boolOf(call, 2)) : nullptr);
    }),
    KW_NATIVE("loadSubLevelWrapped2", {
      Level* l = lvl(call);
      return returnObject(result, l != nullptr ? l->loadSubLevel(text(call, 1), text(call, 2), true) : nullptr);
    }),
    KW_NATIVE("loadSubLevelWrapped3", {
      Level* l = lvl(call);
      return returnObject(result,
                          l != nullptr ? l->loadSubLevel(text(call, 1), text(call, 2), boolOf(call, 3)) : nullptr);
    }),
    KW_NATIVE("getSubLevelWrapped", {
      Level* l = lvl(call);
      return returnObject(result, l != nullptr ? l->getSubLevel(text(call, 1)) : nullptr);
    }),
    KW_NATIVE("getDefaultSubLevelWrapped", {
      Level* l = lvl(call);
      return returnObject(result, l != nullptr ? l->getDefaultSubLevel() : nullptr);
    }),
    KW_NATIVE("removeEntityWrapped", {
      Level* l = lvl(call);
      if (Entity* e = objectOf<Entity>(call, 1); l != nullptr && e != nullptr) l->removeEntity(e);
      return returnNone();
    }),
    KW_NATIVE("getAllEntitiesWrapped", {
      Level* l = lvl(call);
      return l != nullptr ? returnCreated(result, l->getAllEntities()) : returnObject(result, nullptr);
    }),
    KW_NATIVE("removeAllEntitiesWrapped", {
      if (Level* l = lvl(call)) l->removeAllEntities();
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (Level* l = lvl(call)) l->onUpdate(durationOf(call, 1), stateOf(call, 2));
      return returnNone();
    }),
    KW_NATIVE("updateLoadingWrapped", {
      if (Level* l = lvl(call)) l->updateLoading();
      return returnNone();
    }),
    KW_NATIVE("printEntitiesWrapped", {
      if (Level* l = lvl(call)) l->printEntities(false);
      return returnNone();
    }),
    KW_NATIVE("printEntitiesWrapped1", {
      if (Level* l = lvl(call)) l->printEntities(boolOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onRunWrapped", {
      if (Level* l = lvl(call)) l->onRun();
      return returnNone();
    }),
    KW_NATIVE("onEditWrapped", {
      if (Level* l = lvl(call)) l->onEdit();
      return returnNone();
    }),
    KW_NATIVE("onPreAssetUpdateWrapped", {
      if (Level* l = lvl(call)) l->onPreAssetUpdate(text(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onPostAssetUpdateWrapped", {
      if (Level* l = lvl(call)) l->onPostAssetUpdate(text(call, 1));
      return returnNone();
    }),
    KW_NATIVE("resetAllEntitiesWrapped", {
      if (Level* l = lvl(call)) l->resetAllEntities();
      return returnNone();
    }),
    KW_NATIVE("findEntitiesWithComponentWrapped", {
      Level* l = lvl(call);
      return l != nullptr ? returnCreated(result, l->findEntitiesWithComponent(metaOf(call, 1)))
                          : returnObject(result, nullptr);
    }),
    KW_NATIVE("findEntitiesWithComponentsWrapped", {
      Level* l = lvl(call);
      return l != nullptr ? returnCreated(result, l->findEntitiesWithComponents(objectOf<Core::kwObjectList>(call, 1)))
                          : returnObject(result, nullptr);
    }),
    KW_NATIVE("findEntitiesWithTagWrapped", {
      Level* l = lvl(call);
      return l != nullptr ? returnLevelTagList(result, l, l->findEntitiesWithTag(text(call, 1)))
                          : returnObject(result, nullptr);
    }),
    KW_NATIVE("findEntityWithTagWrapped", {
      Level* l = lvl(call);
      return returnObject(result, l != nullptr ? l->findEntityWithTag(text(call, 1)) : nullptr);
    }),
    KW_NATIVE("findEntityWithNameWrapped", {
      Level* l = lvl(call);
      return returnObject(result, l != nullptr ? l->findEntityWithName(text(call, 1)) : nullptr);
    }),
    KW_NATIVE("spawnWrapped", { return returnObject(result, spawnWith(lvl(call), objectOf<Entity>(call, 1), call, 0)); }),
    KW_NATIVE("spawnWrapped1", { return returnObject(result, spawnWith(lvl(call), objectOf<Entity>(call, 1), call, 1)); }),
    KW_NATIVE("spawnWrapped2", { return returnObject(result, spawnWith(lvl(call), objectOf<Entity>(call, 1), call, 2)); }),
    KW_NATIVE("spawnWrapped3", { return returnObject(result, spawnWith(lvl(call), objectOf<Entity>(call, 1), call, 3)); }),
    KW_NATIVE("spawnArchetypeWrapped", { return returnObject(result, spawnArchetypeWith(lvl(call), call, 0)); }),
    KW_NATIVE("spawnArchetypeWrapped1", { return returnObject(result, spawnArchetypeWith(lvl(call), call, 1)); }),
    KW_NATIVE("spawnArchetypeWrapped2", { return returnObject(result, spawnArchetypeWith(lvl(call), call, 2)); }),
    KW_NATIVE("spawnArchetypeWrapped3", { return returnObject(result, spawnArchetypeWith(lvl(call), call, 3)); }),
    KW_NATIVE("createSubLevelWrapped", {
      Level* l = lvl(call);
      return returnObject(result, l != nullptr ? l->createSubLevel(text(call, 1)) : nullptr);
    }),
    KW_NATIVE("isLoadingWrapped", {
      Level* l = lvl(call);
      return returnBool(result, l != nullptr && l->isLoading());
    }),
    KW_NATIVE("get_Enabled", {
      Level* l = lvl(call);
      return returnBool(result, l != nullptr && l->_enabled);
    }),
    KW_NATIVE("set_Enabled", {
      if (Level* l = lvl(call)) l->setEnabled(boolOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_Paused", {
      Level* l = lvl(call);
      return returnBool(result, l != nullptr && l->_paused);
    }),
    KW_NATIVE("set_Paused", {
      if (Level* l = lvl(call)) l->_paused = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_TimeScale", {
      Level* l = lvl(call);
      return returnFloat(result, l != nullptr ? l->_timeScale : 0.0f);
    }),
    KW_NATIVE("set_TimeScale", {
      if (Level* l = lvl(call)) l->_timeScale = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_Physics", { return returnField(result, lvl(call), &Level::_physics); }),
    KW_NATIVE("get_CameraSystem", { return returnField(result, lvl(call), &Level::_cameraSystem); }),
    KW_NATIVE("get_UI", { return returnField(result, lvl(call), &Level::_uI); }),
    KW_NATIVE("get_VfxWorld", { return returnField(result, lvl(call), &Level::_vfxWorld); }),
    KW_NATIVE("get_VfxScreen", { return returnField(result, lvl(call), &Level::_vfxScreen); }),
    KW_NATIVE("get_AI", { return returnField(result, lvl(call), &Level::_aI); }),
    KW_NATIVE("get_Query", { return returnField(result, lvl(call), &Level::_query); }),
    KW_NATIVE("get_LightMappedModelSystem", { return returnField(result, lvl(call), &Level::_lightMappedModelSystem); }),
    KW_NATIVE("get_UpdateOffScreenEntities", {
      Level* l = lvl(call);
      return returnBool(result, l != nullptr && l->_updateOffScreenEntities);
    }),
    KW_NATIVE("set_UpdateOffScreenEntities", {
      if (Level* l = lvl(call)) l->_updateOffScreenEntities = boolOf(call, 1);
      return returnNone();
    }),
};
// The property setters are not all alike. set_Enabled calls setEnabled, while set_Paused,
// set_TimeScale and set_UpdateOffScreenEntities store straight into the field, so anything that
// must happen on such a change has to be picked up by code that reads the field. Without a level,
// get_TimeScale answers 0 and not 1, which a script could take for a stopped level.
KW_BINDING_NATIVE_TABLE(kLevelBindingsNatives, "LevelBindings", kLevelEntries);

// ---- Game ----

constexpr NativeEntry kGameEntries[] = {
    KW_NATIVE("unloadLevel", {
      Game* g = game(call);
      return returnInt(result, g != nullptr ? g->unloadLevel(text(call, 1)) : 1);
    }),
    KW_NATIVE("unloadLevel1", {
      Game* g = game(call);
      Level* l = objectOf<Level>(call, 1);
      return returnInt(result, g != nullptr && l != nullptr ? g->unloadLevel(l) : 1);
    }),
    KW_NATIVE("get_Instance", { return returnObject(result, Game::getInstance()); }),
    KW_NATIVE("isRunningWrapped", { return returnBool(result, Game::_isRunning); }),
    KW_NATIVE("initializeWrapped", {
      if (Game* g = game(call)) g->initialize();
      return returnNone();
    }),
    KW_NATIVE("deinitializeWrapped", {
      if (Game* g = game(call)) g->deinitialize();
      return returnNone();
    }),
    KW_NATIVE("updateWrapped", {
      if (Game* g = game(call)) g->update(durationOf(call, 1), stateOf(call, 2));
      return returnNone();
    }),
    KW_NATIVE("resetWrapped", {
      if (Game* g = game(call)) g->reset();
      return returnNone();
    }),
    KW_NATIVE("createLevelWrapped", {
      Game* g = game(call);
      return returnObject(result, g != nullptr ? g->createLevel(text(call, 1), text(call, 2),
                                                                objectOf<LevelParamsComponent>(call, 3))
                                               : nullptr);
    }),
    KW_NATIVE("createLevelWrapped1", {
      Game* g = game(call);
      return returnObject(result, g != nullptr ? g->createLevel(text(call, 1)) : nullptr);
    }),
    KW_NATIVE("getLevelWrapped", {
      Game* g = game(call);
      return returnObject(result, g != nullptr ? g->getLevel(text(call, 1)) : nullptr);
    }),
    KW_NATIVE("loadLevelWrapped", {
      Game* g = game(call);
      return returnObject(result, g != nullptr ? g->loadLevel(text(call, 1), text(call, 2), text(call, 3), true)
                                               : nullptr);
    }),
    KW_NATIVE("loadLevelWrapped1", {
      Game* g = game(call);
      return returnObject(
          result, g != nullptr ? g->loadLevel(text(call, 1), text(call, 2), text(call, 3), boolOf(call, 4)) : nullptr);
    }),
    KW_NATIVE("loadLevelWrapped2", {
      Game* g = game(call);
      return returnObject(result, g != nullptr ? g->loadLevel(text(call, 1), text(call, 2), true) : nullptr);
    }),
    KW_NATIVE("loadLevelWrapped3", {
      Game* g = game(call);
      return returnObject(result, g != nullptr ? g->loadLevel(text(call, 1), text(call, 2), boolOf(call, 3)) : nullptr);
    }),
    KW_NATIVE("loadLevelWrapped4", {
      Game* g = game(call);
      return returnObject(result, g != nullptr ? g->loadLevel(text(call, 1), true) : nullptr);
    }),
    KW_NATIVE("loadLevelWrapped5", {
      Game* g = game(call);
      return returnObject(result, g != nullptr ? g->loadLevel(text(call, 1), boolOf(call, 2)) : nullptr);
    }),
    KW_NATIVE("isLoadingAllowedWrapped", { return returnBool(result, Game::isLoadingAllowed()); }),
    KW_NATIVE("setLoadingAllowedWrapped", {
      // A script's leave without its enter is ignored: the count never
      // goes below zero.
      const bool enter = boolOf(call, 0);
      if (enter || Game::getLoadingCount() > 0) Game::setLoadingAllowed(enter);
      return returnNone();
    }),
    KW_NATIVE("onRunWrapped", {
      if (Game* g = game(call)) g->onRun();
      return returnNone();
    }),
    KW_NATIVE("onEditWrapped", {
      if (Game* g = game(call)) g->onEdit();
      return returnNone();
    }),
    KW_NATIVE("notifyPreAssetUpdateWrapped", {
      if (Game* g = game(call)) g->notifyPreAssetUpdate(text(call, 1));
      return returnNone();
    }),
    KW_NATIVE("notifyPostAssetUpdateWrapped", {
      if (Game* g = game(call)) g->notifyPostAssetUpdate(text(call, 1));
      return returnNone();
    }),
    KW_NATIVE("getCleanNameWrapped", { return returnName(result, Game::getCleanName(text(call, 0))); }),
    KW_NATIVE("getNormalizedFileNameWrapped", {
      return returnName(result, Game::getNormalizedFileName(text(call, 0)));
    }),
    KW_NATIVE("isLoadingWrapped", {
      const Game* g = Game::findInstance();
      return returnBool(result, g != nullptr && g->isLoading());
    }),
    KW_NATIVE("quitGameWrapped", {
      if (Game* g = game(call)) g->quitGame();
      return returnNone();
    }),
    KW_NATIVE("set_IsRunning", {
      Game::_isRunning = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_Levels", {
      Game* g = game(call);
      return returnObject(result, g != nullptr ? g->_levels : nullptr);
    }),
};
// Slot numbers depend on whether the script member is static. getCleanNameWrapped and
// setLoadingAllowedWrapped have no receiver and read slot 0; set_IsRunning writes a static field
// but still takes its value from slot 1. The loading permission is a count: at 0 a leave is
// dropped, after one enter a leave is passed on, and a second leave is dropped again. The
// loadLevel forms go from three texts to one, in pairs: the first of a pair passes true, the
// second reads the flag from the slot after the last text, such as slot 4 after three texts.
KW_BINDING_NATIVE_TABLE(kGameBindingsNatives, "GameBindings", kGameEntries);

}  // namespace

// Each registration names its native table and the pair of engine class and binding class. The
// tables live in the unnamed namespace above, so these lines have to stay in this file and after
// them. A native added to an entry array needs no change here; a new binding class needs its own
// table and its own registration.
KW_REGISTER_CLASS(SubLevelBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kSubLevelBindingsNatives),
                  KW_BINDING_BINDS(SubLevel, SubLevelBindings))
KW_REGISTER_CLASS(LevelBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kLevelBindingsNatives),
                  KW_BINDING_BINDS(Level, LevelBindings))
KW_REGISTER_CLASS(GameBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kGameBindingsNatives),
                  KW_BINDING_BINDS(Game, GameBindings))
