/*
 * Watches a volume with a Bullet ghost object and tells both sides when an entity enters or leaves
 * it. The ghost is made in onCreate and freed in onDestroy; in between, the component gives it the
 * collider's shape, moves it with the entity and takes it in and out of the world. onUpdate turns
 * the ghost's overlapping pairs into a list of entities and compares that with _entitiesInTrigger,
 * the memory of who was inside. Differences become enter and exit messages, after which the memory
 * is brought up to date.
 */
#include "components/physics/bodies/trigger_component.h"

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include "components/physics/bodies/physics_bodies.h"
#include "components/physics/colliders/collider_components.h"
#include "components/physics/physics_filters.h"
#include "components/physics/physics_system.h"
#include "components/physics/world/bullet_memory.h"
#include "components/physics/world/physics_interop.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_object.h"
#include "framework/memory/memory_system.h"

namespace {

// Message handler added to the class by addTriggerSteps. A message of another type, or none,
// leaves the collider null, and setColliderShape then searches the entity for one.
void triggerColliderUpdated(Core::kwObject* self, Core::kwObject* message) {
  ColliderComponent* collider = nullptr;
  if (message != nullptr && message->isOfType(MessageColliderUpdated::getClassMetaSafe())) {
    collider = static_cast<MessageColliderUpdated*>(message)->_collider;
  }
  static_cast<TriggerComponent*>(self)->setColliderShape(collider);
}

void addTriggerSteps(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&triggerColliderUpdated)}};
  static const char* const names[] = {"onMessageColliderUpdated", nullptr};
  meta->addMetaFunctions(records, names);
}

// Class step that replaces the element description of the list's _data with the raw reference
// kind.
void collisionObjectElements(Core::kwMetaObject* meta) {
  Core::kwReplaceElementField(meta, "_data", Core::kwRawRefMetaField::getGenericMetaFieldSafe(), false,
                              &CollisionObjectList::_dataMetaField);
}

// Accepts null, so the component callbacks can pass their argument on unchecked.
bool isCollider(const Component* component) {
  return component != nullptr && component->isOfType(ColliderComponent::getClassMetaSafe());
}

// The same handle record, redirects followed.
bool sameRecord(Core::kwHandle a, Core::kwHandle b) { return a.getInternalData() == b.getInternalData(); }

// A linear search by handle record. A missing list counts as empty.
bool holds(EntityHandleList* list, const Core::kwHandle& handle) {
  if (list == nullptr) return false;
  for (int i = 0; i < list->getCount(); ++i) {
    if (sameRecord((*list)[i], handle)) return true;
  }
  return false;
}

// Null when the handle's object no longer exists or is not an entity; onUpdate uses this to notice
// entities that have gone.
Entity* resolved(const Core::kwHandle& handle) {
  Core::kwObject* object = handle.getObject();
  return object != nullptr && object->isOfType(Entity::getClassMetaSafe()) ? static_cast<Entity*>(object) : nullptr;
}

template <class M>
M* newMessage(Entity* sender) {
  // Can be null, which callers check. The caller owns the message and releases it after sending.
  M* message = M::instantiateFromPool(Core::kwGetMemoryPool(kPoolIdPyrewellTemporary));
  if (message != nullptr && sender != nullptr) {
    // Taken before the old sender is released, so the count cannot touch zero in between if both
    // are the same object.
    Core::kwObjectAddRef(sender);
    Core::kwObjectRelease(message->_messageSender);
    message->_messageSender = sender;
  }
  return message;
}

}  // namespace

KW_REGISTER_CLASS(CollisionObjectList, KW_NO_FIELDS, Core::kwClassStep{&collisionObjectElements})
KW_REGISTER_CLASS(TriggerComponent, KW_FIELDS_TriggerComponent, Core::kwClassStep{&addTriggerSteps})

// ---- The messages ----

void EntityEnterTriggerMessage::setEnterEntity(Entity* entity) {
  // Add before release: setting the entity the message already holds would otherwise risk freeing
  // it halfway.
  Core::kwObjectAddRef(entity);
  Core::kwObjectRelease(_enterEntity);
  _enterEntity = entity;
}

void EntityEnterTriggerMessage::userRelease() {
  // Gives up the entity together with the message, so a finished message does not keep an entity
  // alive.
  Core::kwObjectReleaseAndClear(_enterEntity);
  Message::userRelease();
}

void EntityExitTriggerMessage::setExitEntity(Entity* entity) {
  Core::kwObjectAddRef(entity);
  Core::kwObjectRelease(_exitEntity);
  _exitEntity = entity;
}

void EntityExitTriggerMessage::userRelease() {
  Core::kwObjectReleaseAndClear(_exitEntity);
  Message::userRelease();
}

// ---- The component ----

void TriggerComponent::onCreate() {
  Component::onCreate();
  // A repeated call keeps the existing ghost.
  if (_ghostObject != nullptr) return;
  installBulletAllocator();
  // This kind of ghost keeps its own cache of the pairs it takes part in, which onUpdate reads.
  // Bullet fills it when a ghost pair callback is installed in the world's pair cache.
  _ghostObject = new btPairCachingGhostObject();
}

void TriggerComponent::joinWorld() {
  _isInPhysicsWorld = true;
  if (PhysicsSystem* physics = getPhysicsSystemOf(this)) {
    const Entity* entity = getEntity();
    // The ghost's filter bits come from the entity at the moment of joining, as they do for rigid
    // bodies.
    physics->addCollisionObject(_ghostObject, toPhysicsFilterBits(static_cast<uint32_t>(getPhysicsTypeOf(entity))),
                                toPhysicsFilterBits(getPhysicsMaskOf(entity)));
  }
}

void TriggerComponent::leaveWorld() {
  _isInPhysicsWorld = false;
  if (PhysicsSystem* physics = getPhysicsSystemOf(this)) physics->removeCollisionObject(_ghostObject);
}

void TriggerComponent::onInitialize() {
  Component::onInitialize();
  // A trigger that was never created (loaded, or made while the game was
  // not running) has no ghost and stays out of the world.
  if (_ghostObject == nullptr) return;
  _ghostObject->setUserPointer(this);
  // Leaves the world first when initialized while inside it, so that shape and flags change
  // outside and the last line joins afresh.
  if (_isInPhysicsWorld && getEnabled()) leaveWorld();
  setColliderShape(nullptr);
  updateGhostTransform();
  int flags = _ghostObject->getCollisionFlags();
  // Without _allowCollision other bodies pass through the ghost, yet the overlaps are still found.
  // The ghost's other flags are kept.
  flags = _allowCollision ? flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE
                          : flags | btCollisionObject::CF_NO_CONTACT_RESPONSE;
  _ghostObject->setCollisionFlags(flags);
  if (!_isInPhysicsWorld && getEnabled()) joinWorld();
}

void TriggerComponent::onEnabled() {
  Component::onEnabled();
  if (_isInPhysicsWorld || _ghostObject == nullptr) return;
  // The collider may have rebuilt or dropped its shape while the trigger
  // was out (its message reaches enabled components only).
  setColliderShape(nullptr);
  joinWorld();
}

void TriggerComponent::onDisabled() {
  Component::onDisabled();
  if (!_isInPhysicsWorld || _ghostObject == nullptr) return;
  leaveWorld();
}

void TriggerComponent::onDeinitialize() {
  if (_ghostObject != nullptr && _isInPhysicsWorld) {
    // The ghost itself lives on until onDestroy.
    if (PhysicsSystem* physics = getPhysicsSystemOf(this)) physics->removeCollisionObject(_ghostObject);
  }
  Component::onDeinitialize();
}

void TriggerComponent::onDestroy() {
  if (_ghostObject != nullptr) {
    // Never left behind in a world it still belongs to.
    if (_ghostObject->getBroadphaseHandle() != nullptr) {
      if (PhysicsSystem* physics = getPhysicsSystemOf(this)) physics->removeCollisionObject(_ghostObject);
    }
    // Deleted after its removal, because a Bullet world holds plain pointers to its objects.
    delete _ghostObject;
    _ghostObject = nullptr;
  }
  Component::onDestroy();
}

void TriggerComponent::onComponentAdded(Component* component) {
  Component::onComponentAdded(component);
  if (isCollider(component)) setColliderShape(static_cast<ColliderComponent*>(component));
}

void TriggerComponent::onComponentRemoved(Component* component) {
  Component::onComponentRemoved(component);
  if (isCollider(component)) setColliderShape(static_cast<ColliderComponent*>(component));
}

// Takes offset and shape from the given collider, or from the entity's own when given null. The
// offset is stored even without a ghost, and a missing shape is replaced by the physics system's
// empty one.
void TriggerComponent::setColliderShape(ColliderComponent* collider) {
  _offset = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  if (collider == nullptr && getEntity() != nullptr) {
    collider = static_cast<ColliderComponent*>(getComponent(ColliderComponent::getClassMetaSafe()));
  }
  btCollisionShape* shape = nullptr;
  if (collider != nullptr) {
    _offset = collider->getOffset();
    shape = collider->_collisionShape;
  }
  if (shape == nullptr) {
    PhysicsSystem* physics = getPhysicsSystemOf(this);
    shape = physics != nullptr ? physics->_emptyCollisionShape : nullptr;
  }
  if (_ghostObject == nullptr) return;
  // A ghost in the world leaves it while its shape changes, so that no pair
  // keeps an algorithm made for the old shape.
  const bool rejoin = _ghostObject->getBroadphaseHandle() != nullptr;
  // Stays null when the ghost is in no world, so this one pointer governs both the removal and the
  // return below. _isInPhysicsWorld is not touched, since the absence is brief.
  PhysicsSystem* physics = rejoin ? getPhysicsSystemOf(this) : nullptr;
  if (physics != nullptr) physics->removeCollisionObject(_ghostObject);
  _ghostObject->setCollisionShape(shape);
  // Placed with the new offset at once: the world takes the ghost's bounds
  // where it stands.
  updateGhostTransform();
  if (physics != nullptr) {
    const Entity* entity = getEntity();
    physics->addCollisionObject(_ghostObject, toPhysicsFilterBits(static_cast<uint32_t>(getPhysicsTypeOf(entity))),
                                toPhysicsFilterBits(getPhysicsMaskOf(entity)));
  }
}

// Without an entity the ghost is placed at the origin plus the offset. No message is sent from
// here; overlaps are judged in onUpdate.
void TriggerComponent::updateGhostTransform() {
  if (_ghostObject == nullptr) return;
  const Entity* entity = getEntity();
  btTransform placed;
  placed.setIdentity();
  if (entity != nullptr) placed = PhysicsInteropt::entityToPhysicsTransform(entity);
  // The offset turns and scales with the entity, as the collider's shape.
  placed.getOrigin() += PhysicsInteropt::toPhysicsVector(PhysicsInteropt::turnOffset(entity, _offset));
  _ghostObject->setWorldTransform(placed);
}

void TriggerComponent::onSystemUpdate(float step) {
  Component::onSystemUpdate(step);
  // Keeps the ghost with its entity on system updates too, independently of onUpdate.
  updateGhostTransform();
}

void TriggerComponent::onUpdate(float step) {
  Component::onUpdate(step);
  if (_ghostObject == nullptr || _entitiesInTrigger == nullptr || _entitiesInTriggerThisFrame == nullptr ||
      _entitiesToRemove == nullptr) {
    return;
  }
  // Handlers may release the component or the entity.
  Core::kwSmartPointer<Component> keep(this);
  // Also the sender of every message below, so it has to last until the end of the update.
  Core::kwSmartPointer<Entity> own(getEntity());
  updateGhostTransform();
  // Collected anew on each update. Messages wait until the pair loop is over, so no handler can
  // change the cache while it is being read.
  _entitiesInTriggerThisFrame->setCount(0);
  btHashedOverlappingPairCache* cache = _ghostObject->getOverlappingPairCache();
  for (int i = 0; i < cache->getNumOverlappingPairs(); ++i) {
    const btBroadphasePair& pair = cache->getOverlappingPairArray()[i];
    const btBroadphaseProxy* proxy = pair.m_pProxy0;
    // The ghost can be on either side of a pair; if it is the first, the second is the other
    // object. No contact test follows, so overlapping bounds are enough to count as inside.
    if (proxy != nullptr && proxy->m_clientObject == _ghostObject) proxy = pair.m_pProxy1;
    if (proxy == nullptr || proxy->m_clientObject == nullptr) continue;
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // The void pointer was stored as a component pointer and is read back as a kwObject, so that
    // base has to sit at the start of the component. Objects without an owner, or whose owner is
    // no component, are skipped.
    auto* owner = static_cast<Core::kwObject*>(object->getUserPointer());
    if (owner == nullptr || !owner->isOfType(Component::getClassMetaSafe())) continue;
    Entity* entity = static_cast<Component*>(owner)->getEntity();
    if (entity == nullptr) continue;
    Core::kwHandle handle;
    handle.assignObject(entity);
    // An entity with two bodies in the volume is listed twice; the enter loop sorts that out.
    _entitiesInTriggerThisFrame->append(handle);
  }

  // Enter: against the growing list, so an entity is entered once.
  for (int i = 0; i < _entitiesInTriggerThisFrame->getCount(); ++i) {
    // Say A is found twice and B once with nobody inside yet: the first A is announced and
    // remembered, the second is skipped, and B follows. If the next update finds B alone, A gets
    // its exit messages and B stays.
    const Core::kwHandle entry = (*_entitiesInTriggerThisFrame)[i];
    if (holds(_entitiesInTrigger, entry)) continue;
    Entity* entered = resolved(entry);
    // One message goes to the entity that came in, with the trigger's entity as sender; the other
    // is sent without a target and names the newcomer.
    if (auto* toOther = newMessage<EnterTriggerMessage>(own.get())) {
      sendMessage(toOther, entered);
      Core::kwObjectRelease(toOther);
    }
    if (auto* toOwn = newMessage<EntityEnterTriggerMessage>(own.get())) {
      toOwn->setEnterEntity(entered);
      sendMessage(toOwn);
      Core::kwObjectRelease(toOwn);
    }
    _entitiesInTrigger->append(entry);
  }

  // Exit: those not found this frame; a gone entity leaves silently.
  _entitiesToRemove->setCount(0);
  for (int i = 0; i < _entitiesInTrigger->getCount(); ++i) {
    const Core::kwHandle entry = (*_entitiesInTrigger)[i];
    Entity* left = resolved(entry);
    if (left == nullptr) {
      // There is nobody left to notify, so the entry is just marked for removal.
      _entitiesToRemove->append(entry);
      continue;
    }
    if (holds(_entitiesInTriggerThisFrame, entry)) continue;
    // Keeps the leaving entity alive through both messages, as a handler of the first might
    // release it.
    Core::kwSmartPointer<Entity> hold(left);
    if (auto* toOther = newMessage<ExitTriggerMessage>(own.get())) {
      sendMessage(toOther, left);
      Core::kwObjectRelease(toOther);
    }
    if (auto* toOwn = newMessage<EntityExitTriggerMessage>(own.get())) {
      toOwn->setExitEntity(left);
      sendMessage(toOwn);
      Core::kwObjectRelease(toOwn);
    }
    // Noted and not removed at once, because removal would shift the entries this loop is still
    // walking.
    _entitiesToRemove->append(entry);
  }
  for (int r = 0; r < _entitiesToRemove->getCount(); ++r) {
    const Core::kwHandle gone = (*_entitiesToRemove)[r];
    for (int i = 0; i < _entitiesInTrigger->getCount(); ++i) {
      // Matches by record, which still works for entities that have gone. Entries are unique, so
      // the search can stop at the first match, before the index goes stale.
      if (sameRecord((*_entitiesInTrigger)[i], gone)) {
        _entitiesInTrigger->remove(i);
        break;
      }
    }
  }
}
