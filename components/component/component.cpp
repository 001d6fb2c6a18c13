/*
 * Implements the behaviour shared by all components: creation and release hooks, message sending,
 * queuing for the entity's flush, cloning and redirecting entity handles. Most operations go
 * through the owning entity and do nothing, or return null, while there is none. The creation
 * hooks depend on whether the game is running, and a flag bit remembers that creation happened so
 * that release can match it. Cloning and redirecting walk the class's meta fields, so derived
 * components are covered by the fields they register.
 */
#include "components/component/component.h"

#include "components/component/transform_component.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/settings/registry.h"
#include "components/input/input_services.h"
#include "framework/entity/entity.h"
#include "framework/level/sub_level.h"
#include "framework/systems_level/camera_system.h"

namespace {

// Runs as a step of the class registration below, so that a change of `_enabled` made through its
// meta field reaches enabledChanged.
void bindEnabledCallback(Core::kwMetaObject* meta) {
  if (Core::kwMetaField* field = meta->getMetaFieldByName("_enabled")) field->setInvFunction(&Component::enabledChanged);
}

// "Pyrewell/@isRunning", read each time with the default false and never
// written back.
bool gameIsRunning() {
  // Without a current registry the answer stays false, and components made then get no onCreate.
  bool running = false;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getBool("Pyrewell/@isRunning", running);
  return running;
}

}  // namespace

KW_REGISTER_CLASS(Component, KW_FIELDS_Component, Core::kwClassStep{&bindEnabledCallback})
KW_REGISTER_CLASS(ComponentList, KW_NO_FIELDS, Core::kwHolds<Component>{})
KW_REGISTER_CLASS(ComponentHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(ComponentAttribute, KW_FIELDS_ComponentStringAttribute)
KW_REGISTER_CLASS(AllowMultipleAttribute, KW_FIELDS_ComponentBoolAttribute)
KW_REGISTER_CLASS(RequiresComponentAttribute, KW_FIELDS_ComponentStringAttribute)
KW_REGISTER_CLASS(ComponentCategoryAttribute, KW_FIELDS_ComponentStringAttribute)

void Component::userInstantiate(bool loaded) {
  Core::kwObject::userInstantiate(loaded);
  // Returning here also leaves kComponentCreated clear, which keeps userRelease from calling
  // onDestroy on a component that never had onCreate. The bit is set after onCreate, so code
  // inside that hook still sees it clear.
  if (loaded || !gameIsRunning()) return;
  onCreate();
  setFlag(kComponentCreated, true);
}

void Component::userRelease() {
  // Both conditions must hold: a component created during the game but released after it stopped
  // gets no onDestroy. The hook comes before the base release so that it still sees the component
  // intact.
  if ((_flags & kComponentCreated) != 0 && gameIsRunning()) onDestroy();
  Core::kwObject::userRelease();
}

Level* Component::getLevel() const { return _entity != nullptr ? _entity->getLevel() : nullptr; }

SubLevel* Component::getSubLevel() const { return _entity != nullptr ? _entity->getSubLevel() : nullptr; }

Component* Component::getComponent(const Core::kwMetaObject* type) const {
  return _entity != nullptr ? _entity->getComponent(type) : nullptr;
}

void Component::sendMessage(Core::kwObject* message) { sendMessage(message, _entity); }

// The three smart pointers keep this component, its entity and the target alive while the handler
// runs, since a handler may drop the last other reference to any of them.
void Component::sendMessage(Core::kwObject* message, Entity* target) {
  if (_entity == nullptr || message == nullptr || target == nullptr) return;
  Core::kwSmartPointer<Component> holdSelf(this);
  Core::kwSmartPointer<Entity> holdEntity(_entity);
  Core::kwSmartPointer<Entity> holdTarget(target);
  // Only objects derived from Message carry a sender; any other object is delivered unchanged.
  if (message->isOfType(Message::getClassMetaSafe())) {
    auto* typed = static_cast<Message*>(message);
    Core::kwObjectReplaceRef(typed->_messageSender, static_cast<Entity*>(holdEntity.get()));
    typed->_messageSender = holdEntity.get();
  }
  target->handleMessage(message);
}

void Component::sendMessage(Core::kwObject* message, Core::kwHandleList* targets) {
  if (_entity == nullptr || message == nullptr || targets == nullptr) return;
  Core::kwSmartPointer<Component> holdSelf(this);
  // The same message object goes to each target in turn, so a change made by one handler is seen
  // by the next. The count is read again on every pass, as handlers may alter the list.
  for (int i = 0; i < targets->getCount(); ++i) {
    Core::kwObject* object = (*targets)[i].getObject();
    if (object == nullptr || !object->isOfType(Entity::getClassMetaSafe())) continue;
    sendMessage(message, static_cast<Entity*>(object));
    // A handler may have detached this component from its entity, and the remaining targets are
    // then skipped. holdSelf keeps this read of the member valid.
    if (_entity == nullptr) return;
  }
}

// Unlike enabledChanged, this queues the component even when its entity is disabled.
void Component::dirty() {
  if (_entity != nullptr) _entity->setComponentPending(this, true);
}

void Component::setUpdateFrequency(unsigned period) {
  ComponentUpdateBalancer::getInstance()->setUpdateFrequency(_balancerData, period);
}

void Component::enabledChanged(Core::kwObject* object) {
  auto* component = static_cast<Component*>(object);
  if (component == nullptr || component->_entity == nullptr || !component->_entity->isEnabled()) return;
  component->_entity->setComponentPending(component, true);
}

void Component::resolveInstanceReferences() { redirectMasterReferences(this); }

// Reads the `_enabled` settings rather than the kComponentEnabled bit, so the answer can change
// before the next flush has reported it.
bool Component::isEnabled(const Component* component) {
  return component != nullptr && component->_enabled && component->_entity != nullptr &&
         component->_entity->isEnabled();
}

namespace {

// Classes of the game tree that a copy must not take over from its source.
bool isGameTreeClass(const Core::kwMetaObject* meta) {
  static const char* const kNames[] = {"Level", "SubLevel", "Entity", "Component"};
  // Walks up the parents, so derived classes match too: CameraComponent does not match by its own
  // name but does one step up, at "Component". A null meta object gives false.
  for (; meta != nullptr; meta = meta->getParent()) {
    for (const char* name : kNames) {
      if (meta->getName() == Core::kwStringRef(name)) return true;
    }
  }
  return false;
}

bool refersToGameTree(Core::kwMetaField* field, const Core::kwObject* source) {
  auto* ref = dynamic_cast<Core::kwObjectRefMetaField*>(field);
  if (ref == nullptr) return false;
  // The declared class is tested first, then the class of the object actually held, because a
  // field declared with a general class may still point at an entity. A null reference in such a
  // field counts as harmless and is copied.
  if (isGameTreeClass(ref->_metaObject)) return true;
  const auto* value = *reinterpret_cast<Core::kwObject* const*>(field->valueIn(source));
  return value != nullptr && isGameTreeClass(value->getMeta());
}

}  // namespace

Component* Component::clone(const Component* component) {
  if (component == nullptr) return nullptr;
  Core::kwMetaObject* meta = component->getMeta();
  // Instantiates the source's runtime class, so cloning through a Component pointer still yields
  // the derived type.
  auto* copy = static_cast<Component*>(meta->createInstance(component->getMemoryPool()));
  if (copy == nullptr) return nullptr;
  // Every saved field by its full-copy kind, but no reference into the game
  // tree (the copy belongs to no entity and takes no other's component).
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    // Fields that are not persistent keep their constructed values. A cloned camera component thus
    // takes over `_fieldOfView`, but neither `_camera` nor the source's lifecycle bits in
    // `_flags`.
    if (field == nullptr || !field->isPersistent() || refersToGameTree(field, component)) continue;
    field->copyDeepByKind(copy, component);
  }
  copy->_entity = nullptr;
  return copy;
}

void Component::redirectMasterReferences(Component* component) {
  if (component == nullptr) return;
  Core::kwMetaObject* meta = component->getMeta();
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    // The cast gives null for fields of other kinds, and these are skipped.
    auto* field = dynamic_cast<Core::kwHandleMetaField*>(meta->getMetaField(i));
    if (field == nullptr || !field->isPersistent()) continue;
    for (int element = 0; element < field->getArrayCount(); ++element) {
      Core::kwHandle* handle = field->handleIn(component, element);
      Core::kwObject* object = handle->getObject();
      if (object == nullptr || !object->isOfType(Entity::getClassMetaSafe())) continue;
      auto* target = static_cast<Entity*>(object);
      // Handles to archetypes are left as they are.
      if (target->isArchetype()) continue;
      Core::kwHandle first;
      // With several instances the first list element is used: for instances A and B the handle
      // becomes A. If that list is missing or empty, the single-instance link is not tried
      // instead.
      if (target->getRuntimeFlag(kEntityMultipleInstances)) {
        if (target->_instances != nullptr && target->_instances->getCount() > 0) first = (*target->_instances)[0];
      } else if (target->getRuntimeFlag(kEntityIsMaster)) {
        first = target->_masterOrInstance;
      }
      // The handle is overwritten in place, and only when an instance was found; otherwise it
      // keeps pointing at its original target.
      if (!first.isNull()) *handle = first;
    }
  }
}
