/*
 * Implements the lifetime of an entity: taking in and giving up components, joining and leaving a
 * sub-level, and keeping its bounds. A component added to a live entity is marked pending and
 * counted, and requestFlush puts the entity on the sub-level's flush list; flushPendingComponents
 * later initialises and post-initialises what is pending. An entity outside a level only stores
 * its components, and onAddedToSubLevel marks them pending. The sub-level, level and query system
 * are reached through the function pointers of EntityGameTree, which are tested for null before
 * use. Code that calls into components goes through ComponentWalk, since those calls may change
 * the table.
 */
#include "framework/entity/entity.h"

#include <cstdio>

#include "core/object/meta/meta_object.h"
#include "core/runtime/settings/registry.h"
#include "script/vm/script_meta_object.h"
#include "framework/bindings/entity_bindings.h"
#include "framework/entity/entity_walk.h"
#include "script/bindings/binding_support.h"

using Core::kwSmartPointer;
using Core::kwStringRef;

namespace {

// A flag written through its field (the editors, data bindings).
void flagFieldChanged(Core::kwObject* object) {
  // The cast is unchecked, so this function may be installed only on fields of Entity. It is
  // needed because a write through a field does not pass through setFlag or setRuntimeFlag, which
  // report changes themselves.
  if (object != nullptr) static_cast<Entity*>(object)->noteStateChanged();
}

// The one-bit fields over the two flag bytes.
void bindFlagFields(Core::kwMetaObject* meta) {
  struct Bit {
    const char* name;
    const char* storage;
    unsigned shift;
    bool initial;
  };
  // A shift of n must match the enum value 1 << n: _isOnScreen at shift 3 is kEntityIsOnScreen, 8.
  // The initial values must agree with the bytes' defaults: runtime bits 0, 1 and 3 give 1 + 2 + 8
  // = 11, the same as the default of _runtimeFlags. The table is static, so the addresses handed
  // out below stay valid after the function returns.
  static const Bit kBits[] = {
      {"_enabled", "_flags", 0, true},
      {"_updateOffScreen", "_flags", 1, false},
      {"_static", "_flags", 2, false},
      {"_canUpdate", "_runtimeFlags", 0, true},
      {"_isMaster", "_runtimeFlags", 1, true},
      {"_multipleInstances", "_runtimeFlags", 2, false},
      {"_isOnScreen", "_runtimeFlags", 3, true},
      {"_isOnScreenThisFrame", "_runtimeFlags", 4, false},
  };
  for (const Bit& bit : kBits) {
    auto* field = dynamic_cast<Core::kwBitFieldMetaField*>(meta->getMetaFieldByName(bit.name));
    Core::kwMetaField* storage = meta->getMetaFieldByName(bit.storage);
    // A name that is missing, or is not a bit field, is skipped without a report, so a renamed
    // field must be renamed in the table too.
    if (field == nullptr || storage == nullptr) continue;
    field->_shift = bit.shift;
    field->_bits = 1;
    field->bindStorage(storage);
    Core::kwBoolMetaField* assignment =
        Core::kwBoolMetaField::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdMetaData));
    field->setAssignmentMetaField(assignment);
    Core::kwObjectRelease(assignment);
    // Each bit starts as its byte does (the bit fields are constructed over
    // the bytes).
    field->setDefault(&bit.initial);
    field->setInvFunction(&flagFieldChanged);
  }
  // The whole bytes can be written as fields as well, so they report changes just as their single
  // bits do.
  for (const char* name : {"_flags", "_runtimeFlags"}) {
    if (Core::kwMetaField* storage = meta->getMetaFieldByName(name)) storage->setInvFunction(&flagFieldChanged);
  }
}

// Without a current registry the answer is false, which is also the value running holds before the
// lookup.
bool readIsRunning() {
  bool running = false;
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  if (registry != nullptr) registry->getBool("Pyrewell/@isRunning", running);
  return running;
}

}  // namespace

// The field list of Entity names the one-bit fields without saying where they lie; the
// bindFlagFields step passed with the registration supplies byte and shift.
KW_REGISTER_CLASS(EntityHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(EntityBounds, KW_FIELDS_EntityBounds)
KW_REGISTER_CLASS(Entity, KW_FIELDS_Entity, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{}, Core::kwClassStep{&bindFlagFields},
                  KW_BINDING_NATIVES(kEntityNatives))

void Entity::noteStateChanged() {
  // Outside a sub-level there is no frame list to tell, so the flags just change.
  if (_subLevel == nullptr) return;
  if (auto changed = EntityGameTree::get().flagsChanged) changed(_subLevel, this);
}

// ---- Life cycle ----

void Entity::userInstantiate(bool loaded) {
  // A loaded entity stops after the base call. For a new one while the program runs, addComponent
  // is given the components already in the two slots: their _entity is still null, so the
  // removeComponent call inside refuses them with 1, and the effect is that each is linked to this
  // entity.
  DotNet::Object::userInstantiate(loaded);
  if (loaded) return;
  if (_components != nullptr && _components->getCapacity() == 0) _components->activate(1);
  if (readIsRunning()) {
    addComponent(_transformComponent);
    addComponent(_propertiesComponent);
    flushPendingComponents();
  }
}

void Entity::onFileLoaded() {
  DotNet::Object::onFileLoaded();
  if (_components != nullptr) _components->dropForeignEntries(_name.isEmpty() ? "" : _name.c_str());
}

void Entity::userRelease() {
  // A component that outlives its entity (a script may hold one) must not
  // reach the freed entity: every component still held, in the table, in a
  // change of the table waiting for a walk to end, or in the two slots,
  // forgets it.
  auto forget = [this](Component* component) {
    if (component != nullptr && component->_entity == this) component->_entity = nullptr;
  };
  if (_components != nullptr) {
    for (int slot = 0; slot < _components->getCapacity(); ++slot) forget(_components->componentAt(slot));
    if (const PendingComponentInfo* info = _components->findIterator()) {
      for (const ComponentHashTable* table : {info->_pendingAdd, info->_pendingRemove}) {
        if (table == nullptr) continue;
        for (int slot = 0; slot < table->getCapacity(); ++slot) forget(table->componentAt(slot));
      }
    }
    // The table goes only after the loops above, because releasing it may free the components they
    // touch.
    Core::kwObjectRelease(_components);
    _components = nullptr;
  }
  forget(_transformComponent);
  forget(_propertiesComponent);
  pruneMasterInstances();
  DotNet::Object::userRelease();
}

// Null without a sub-level, or while no levelOf function is installed. isLive rests on this
// result, so both cases count as not live.
Level* Entity::getLevel() const {
  if (_subLevel == nullptr) return nullptr;
  EntityGameTree& tree = EntityGameTree::get();
  return tree.levelOf != nullptr ? tree.levelOf(_subLevel) : nullptr;
}

// Does nothing while no component is pending, so callers may call it after any change of the
// count.
void Entity::requestFlush() {
  EntityGameTree& tree = EntityGameTree::get();
  if (_subLevel != nullptr && _pendingComponentCount != 0 && tree.appendToFlush != nullptr) {
    tree.appendToFlush(_subLevel, this);
  }
}

void Entity::markPending(Component* component) {
  if (component == nullptr) return;
  // The flag bit guards the count: marking the same component twice adds one, not two, so
  // _pendingComponentCount stays the number of marked components. The flush is requested either
  // way.
  if ((component->_flags & kComponentPending) == 0) {
    component->setFlag(kComponentPending, true);
    ++_pendingComponentCount;
  }
  requestFlush();
}

void Entity::clearPending(Component* component) {
  if (component == nullptr || (component->_flags & kComponentPending) == 0) return;
  component->setFlag(kComponentPending, false);
  // The count is unsigned; the test keeps it from wrapping below zero.
  if (_pendingComponentCount > 0) --_pendingComponentCount;
}

// Keeps flag and count in step as markPending and clearPending do, for callers outside the class.
// Clearing also ends in requestFlush, which matters only if other components are still pending.
void Entity::setComponentPending(Component* component, bool pending) {
  if (component == nullptr) return;
  const bool isPending = (component->_flags & kComponentPending) != 0;
  if (isPending != pending) {
    component->setFlag(kComponentPending, pending);
    if (pending) {
      ++_pendingComponentCount;
    } else if (_pendingComponentCount > 0) {
      --_pendingComponentCount;
    }
  }
  requestFlush();
}

void Entity::onAddedToSubLevel(Level* /*level*/, SubLevel* subLevel) {
  // Must be set first: requestFlush, reached through markPending, and updateBounds both work from
  // _subLevel.
  _subLevel = subLevel;
  if (_name.isEmpty()) _name = kwStringRef("Entity");
  if (_transformComponent != nullptr) markPending(_transformComponent);
  if (_propertiesComponent != nullptr) markPending(_propertiesComponent);
  if (_components != nullptr) {
    for (int slot = 0; slot < _components->getCapacity(); ++slot) {
      if (Component* component = _components->componentAt(slot)) markPending(component);
    }
  }
  updateBounds();
}

void Entity::onRemovedFromSubLevel(Level* level, SubLevel* subLevel) {
  // A call naming a sub-level or level the entity is not in is ignored. The steps below still need
  // getLevel, so _subLevel is cleared only near the end.
  if (_subLevel != subLevel || subLevel == nullptr || getLevel() != level) return;
  EntityGameTree& tree = EntityGameTree::get();
  if (level != nullptr && tree.hasQuery != nullptr && tree.hasQuery(level) && tree.queryRemoveEntity != nullptr) {
    tree.queryRemoveEntity(level, this);
  }
  if (_transformComponent != nullptr && _transformComponent->isCreatedAndInitialized()) {
    _transformComponent->onDeinitialize();
  }
  if (_propertiesComponent != nullptr && _propertiesComponent->isCreatedAndInitialized()) {
    _propertiesComponent->onDeinitialize();
  }
  {
    // Two passes under one walk: all components are deinitialised before any loses its flags, so
    // one that looks up another from onDeinitialize can still find it as initialised. With the
    // flags cleared, joining a sub-level again initialises the components anew.
    ComponentWalk walk(_components);
    walk.forEach([](Component* component) {
      if (component->isCreatedAndInitialized()) component->onDeinitialize();
    });
    constexpr uint8_t kReset = kComponentInitialized | kComponentPostInitialized | kComponentStarted;
    if (_transformComponent != nullptr) _transformComponent->setFlag(kReset, false);
    if (_propertiesComponent != nullptr) _propertiesComponent->setFlag(kReset, false);
    walk.forEach([](Component* component) { component->setFlag(kReset, false); });
  }
  setParent(nullptr, false);
  _subLevel = nullptr;
  // With _subLevel null there is no level, so this call releases _bounds.
  updateBounds();
}

// ---- Components ----

bool Entity::isArchetype() {
  // The entity's handle namespace decides; without an installed isArchetypeNamespace function no
  // entity is an archetype.
  Core::kwHandle handle;
  handle.assignObject(this);
  EntityGameTree& tree = EntityGameTree::get();
  if (tree.isArchetypeNamespace == nullptr) return false;
  const char* ns = handle.getNamespace().getText();
  return ns != nullptr && tree.isArchetypeNamespace(ns);
}

// Returns 0 when added and 1 when refused: a null component, one that already belongs to an
// entity, or an archetype as the target. A transform or properties component replaces the one in
// its slot, and other kinds go into the table.
int Entity::addComponent(Component* component) {
  if (component == nullptr || component->_entity != nullptr || isArchetype()) return 1;
  // Keeps the component alive while the old occupant of a slot is removed, which calls into other
  // components.
  kwSmartPointer<Component> hold(component);
  if (component->isOfType(TransformComponent::getClassMetaSafe())) {
    if (_transformComponent != nullptr) removeComponent(kwSmartPointer<Component>(_transformComponent));
    Core::kwObjectReplaceRef(_transformComponent, component);
    _transformComponent = static_cast<TransformComponent*>(component);
  } else if (component->isOfType(PropertiesComponent::getClassMetaSafe())) {
    if (_propertiesComponent != nullptr) removeComponent(kwSmartPointer<Component>(_propertiesComponent));
    Core::kwObjectReplaceRef(_propertiesComponent, component);
    _propertiesComponent = static_cast<PropertiesComponent*>(component);
  } else {
    if (_components == nullptr) _components = ComponentHashTable::create(getMemoryPool(), 1);
    char key[16];
    // The key is the current count, so a table with keys "0" to "2" gets "3". This gives a free
    // key only while the keys run from 0 without gaps, which removeComponent restores by
    // renumbering.
    std::snprintf(key, sizeof(key), "%i", _components->safeCount());
    _components->safeAdd(kwStringRef(key), hold);
  }
  component->_entity = this;
  // An entity that is not live leaves the marking to onAddedToSubLevel.
  if (isLive()) markPending(component);
  return 0;
}

void Entity::addComponentClone(Component* component) {
  Component* copy = Component::clone(component);
  if (copy == nullptr) return;
  addComponent(copy);
  // Drops the local reference; if addComponent accepted the copy, the entity holds its own.
  Core::kwObjectRelease(copy);
}

// Returns 1 when refused, 0 when done. The parameter is a counted pointer by value, so the
// component survives the release of its slot or table entry until the end of the method.
int Entity::removeComponent(kwSmartPointer<Component> component) {
  if (isArchetype() || component.get() == nullptr) return 1;
  Component* removed = component.get();
  // A component of another entity is not this entity's to remove.
  if (removed->_entity != this) return 1;
  if (removed == _transformComponent) {
    Core::kwObjectRelease(_transformComponent);
    _transformComponent = nullptr;
  } else if (removed == _propertiesComponent) {
    Core::kwObjectRelease(_propertiesComponent);
    _propertiesComponent = nullptr;
  } else if (_components != nullptr) {
    // The table is emptied and refilled from a snapshot so that the keys close up. Removing "1"
    // from "0", "1", "2" would otherwise leave two entries, and the next add would use the key "2"
    // again. The loops read the snapshot because the table changes under them.
    ComponentHashTable* snapshot = _components->safeGet();
    if (snapshot != nullptr) {
      for (int slot = 0; slot < snapshot->getCapacity(); ++slot) {
        if (snapshot->isValid(slot)) {
          _components->safeRemove(snapshot->keyAt(slot), kwSmartPointer<Component>(snapshot->componentAt(slot)));
        }
      }
      int n = 0;
      for (int slot = 0; slot < snapshot->getCapacity(); ++slot) {
        Component* entry = snapshot->componentAt(slot);
        if (entry == nullptr || entry == removed) continue;
        char key[16];
        std::snprintf(key, sizeof(key), "%i", n++);
        _components->safeAdd(kwStringRef(key), kwSmartPointer<Component>(entry));
      }
      Core::kwObjectRelease(snapshot);
    }
  }
  // Done before the flush request, so the removed component no longer counts and the entity is
  // listed only for others still pending.
  clearPending(removed);
  if (_subLevel != nullptr) {
    requestFlush();
    EntityGameTree& tree = EntityGameTree::get();
    if (tree.appendComponentToRemove != nullptr) tree.appendComponentToRemove(_subLevel, removed);
  }
  {
    ComponentWalk walk(_components);
    walk.forEach([removed](Component* other) {
      // The removed component is skipped, as a table change may wait for an outer walk to end and
      // leave it visible here.
      if (other != removed && other->isCreatedAndInitialized()) other->onComponentRemoved(removed);
    });
  }
  if (_propertiesComponent != nullptr) _propertiesComponent->onComponentRemoved(removed);
  if (_transformComponent != nullptr) _transformComponent->onComponentRemoved(removed);
  // The component is deinitialised while its _entity is still set. Clearing the pointer afterwards
  // also lets addComponent accept it again, since that refuses an owned component.
  if (removed->isCreatedAndInitialized()) removed->onDeinitialize();
  removed->_entity = nullptr;
  updateBounds();
  return 0;
}

void Entity::flushPendingComponents() {
  if (!isLive() || _pendingComponentCount == 0) return;
  // The callbacks below may drop the last other reference to this entity.
  kwSmartPointer<Entity> hold(this);
  {
    ComponentWalk walk(_components);
    auto initialise = [](Component* component) {
      // A component marked pending again after it was initialised skips this pass and goes to the
      // second, where only its enabled state is refreshed. The flag is set before the callbacks,
      // so a nested flush does not initialise it twice.
      if ((component->_flags & kComponentPending) == 0 || (component->_flags & kComponentInitialized) != 0) return;
      component->setFlag(kComponentInitialized, true);
      component->resolveInstanceReferences();
      component->onInitialize();
    };
    walk.forEach(initialise);
    if (_transformComponent != nullptr) initialise(_transformComponent);
    if (_propertiesComponent != nullptr) initialise(_propertiesComponent);
    auto postInitialise = [this](Component* component) {
      if ((component->_flags & kComponentPending) == 0) return;
      // onPostInitialize may remove the component, and clearPending still reads it afterwards.
      kwSmartPointer<Component> keep(component);
      postInitializeComponent(component);
      clearPending(component);
      requestFlush();
    };
    // Starts only after the first pass is complete, so a component's onPostInitialize can rely on
    // the others that were pending having been initialised.
    walk.forEach(postInitialise);
    if (_transformComponent != nullptr) postInitialise(_transformComponent);
    if (_propertiesComponent != nullptr) postInitialise(_propertiesComponent);
  }
  updateBounds();
}

void Entity::postInitializeComponent(Component* component) {
  if ((component->_flags & kComponentPostInitialized) != 0) {
    refreshComponentEnabled(component);
    return;
  }
  component->setFlag(kComponentPostInitialized, true);
  // The initial state is recorded without calling onEnabled; that call is made by
  // refreshComponentEnabled when the state later changes.
  component->setFlag(kComponentEnabled, Component::isEnabled(component));
  {
    ComponentWalk walk(_components);
    walk.forEach([component](Component* other) {
      if (other != component && other->isCreatedAndInitialized()) other->onComponentAdded(component);
    });
  }
  if (_propertiesComponent != nullptr) _propertiesComponent->onComponentAdded(component);
  if (_transformComponent != nullptr) _transformComponent->onComponentAdded(component);
  // Comes last: the other components have heard of the new one through onComponentAdded before it
  // finishes its own setup.
  component->onPostInitialize();
}

// Compares the wanted state with the recorded flag and calls back only on a change, so repeated
// calls are harmless. The flag is written before the callback, so a nested refresh sees the new
// state. Before post-initialisation nothing happens.
void Entity::refreshComponentEnabled(Component* component) {
  if (component == nullptr || (component->_flags & kComponentPostInitialized) == 0) return;
  const bool enabled = Component::isEnabled(component);
  const bool marked = (component->_flags & kComponentEnabled) != 0;
  if (enabled && !marked) {
    component->setFlag(kComponentEnabled, true);
    component->onEnabled();
  } else if (!enabled && marked) {
    component->setFlag(kComponentEnabled, false);
    component->onDisabled();
  }
}

void Entity::onEnabledChanged() {
  ComponentWalk walk(_components);
  // Covers the table only; the transform and properties components are not refreshed here.
  walk.forEach([this](Component* component) { refreshComponentEnabled(component); });
}

Component* Entity::getComponent(const Core::kwMetaObject* meta) {
  if (meta == nullptr) return nullptr;
  // The two slots answer only to their exact class. A request for a base class searches the table
  // alone, where isOfType also accepts derived classes.
  if (meta == TransformComponent::getClassMetaSafe()) return _transformComponent;
  if (meta == PropertiesComponent::getClassMetaSafe()) return _propertiesComponent;
  if (_components == nullptr) return nullptr;
  bool looseChecked = false;
  bool loose = false;
  for (int slot = 0; slot < _components->getCapacity(); ++slot) {
    Component* component = _components->componentAt(slot);
    if (component == nullptr || !component->isOfType(meta)) continue;
    // An initialised match wins. An uninitialised one is returned only if the entity is neither
    // live nor an archetype. With an uninitialised match in slot 2 and an initialised one in slot
    // 5, a live entity yields slot 5, an entity outside a level slot 2.
    if (component->isCreatedAndInitialized()) return component;
    // Worked out at most once, and only when an uninitialised match turns up, as isArchetype has
    // to build a handle.
    if (!looseChecked) {
      loose = !isArchetype() && !isLive();
      looseChecked = true;
    }
    if (loose) return component;
  }
  return nullptr;
}

void Entity::getComponents(const Core::kwMetaObject* meta, ComponentList* list) {
  if (list == nullptr || meta == nullptr) return;
  if (meta == TransformComponent::getClassMetaSafe()) {
    list->append(_transformComponent);
    return;
  }
  if (meta == PropertiesComponent::getClassMetaSafe()) {
    list->append(_propertiesComponent);
    return;
  }
  if (_components == nullptr) return;
  // The last value is the same rule as in getComponent: uninitialised components are accepted
  // outside a level, except in an archetype.
  GetComponentsByType functor{list, meta, !isArchetype() && !isLive()};
  _components->safeForEach(functor);
}

ComponentHashTable* Entity::safeGetComponents() const {
  // The caller receives a reference to release. Without a table it gets a new one that is not
  // stored in the entity, so adding to it does not add to the entity.
  return _components != nullptr ? _components->safeGet() : ComponentHashTable::create(getMemoryPool(), 1);
}

// ---- Bounds ----

void Entity::updateBounds() {
  Level* level = getLevel();
  EntityGameTree& tree = EntityGameTree::get();
  // Bounds exist only for an active query system. Otherwise they are released, and
  // updateWorldBounds then returns at once.
  const bool active = level != nullptr && tree.hasQuery != nullptr && tree.hasQuery(level) &&
                      tree.queryActive != nullptr && tree.queryActive(level);
  if (!active) {
    Core::kwObjectRelease(_bounds);
    _bounds = nullptr;
    return;
  }
  if (_bounds == nullptr) _bounds = EntityBounds::instantiateFromPool(getMemoryPool());
  if (_bounds == nullptr || _bounds->_localBounds == nullptr || _bounds->_worldBounds == nullptr) return;
  _bounds->_localBounds->empty();
  _bounds->_worldBounds->empty();
  Math::kwAABox& local = *_bounds->_localBounds;
  const Math::kwVec3f origin(0.0f, 0.0f, 0.0f);
  // The box starts as the single point at the origin and keeps that value if no component
  // contributes.
  local._min = origin;
  local._max = origin;
  Component::ComputeBoundPriorities priority = Component::kDefaultPriority;
  {
    ComponentWalk walk(_components);
    walk.forEach([&](Component* component) {
      // Only initialised and enabled components of the table take part, all working on the same
      // box and priority.
      if (component->isCreatedAndInitialized() && component->getEnabled()) {
        component->onComputeBounds(local._min, local._max, priority);
      }
    });
  }
  updateWorldBounds();
}

void Entity::updateWorldBounds() {
  if (_bounds == nullptr || _bounds->_localBounds == nullptr || _bounds->_worldBounds == nullptr) return;
  Math::kwAABox& world = *_bounds->_worldBounds;
  // Starts from the local box each time, so transforms do not pile up. For a local box from -1 to
  // 1 in x and an unrotated, unscaled entity at x 5, each call gives 4 to 6; transforming the
  // previous world box would give 9 to 11 the second time.
  world._min = _bounds->_localBounds->_min;
  world._max = _bounds->_localBounds->_max;
  if (!world.isEmpty()) {
    Math::kwMatrix44f matrix;
    getTransform(matrix, TES_WORLD);
    world.transform(matrix);
  }
  Level* level = getLevel();
  EntityGameTree& tree = EntityGameTree::get();
  if (level != nullptr && tree.queryUpdateEntity != nullptr) tree.queryUpdateEntity(level, this, world._min, world._max);
}
