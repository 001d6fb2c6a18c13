#include "components/component/component.h"

#include "components/component/transform_component.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "framework/entity/entity.h"

KW_REGISTER_CLASS(Component, KW_FIELDS_Component)
KW_REGISTER_CLASS(ComponentList, KW_NO_FIELDS, Core::kwHolds<Component>{})

bool Component::isEnabled(const Component* component) {
  return component != nullptr && component->_enabled && component->_entity != nullptr &&
         component->_entity->isEnabled();
}

namespace {

// Classes of the game tree that a copy must not take over from its source.
bool isGameTreeClass(const Core::kwMetaObject* meta) {
  static const char* const kNames[] = {"Level", "SubLevel", "Entity", "Component"};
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
  if (isGameTreeClass(ref->_metaObject)) return true;
  const auto* value = *reinterpret_cast<Core::kwObject* const*>(field->valueIn(source));
  return value != nullptr && isGameTreeClass(value->getMeta());
}

}  // namespace

Component* Component::clone(const Component* component) {
  if (component == nullptr) return nullptr;
  Core::kwMetaObject* meta = component->getMeta();
  auto* copy = static_cast<Component*>(meta->createInstance(component->getMemoryPool()));
  if (copy == nullptr) return nullptr;
  // Every saved field by its full-copy kind, but no reference into the game
  // tree (the copy belongs to no entity and takes no other's component).
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    if (field == nullptr || !field->isPersistent() || refersToGameTree(field, component)) continue;
    field->copyDeepByKind(copy, component);
  }
  copy->_flags = kComponentCreated;
  copy->_entity = nullptr;
  return copy;
}

void Component::redirectMasterReferences(Component* component) {
  if (component == nullptr) return;
  Core::kwMetaObject* meta = component->getMeta();
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    auto* field = dynamic_cast<Core::kwHandleMetaField*>(meta->getMetaField(i));
    if (field == nullptr || !field->isPersistent()) continue;
    for (int element = 0; element < field->getArrayCount(); ++element) {
      Core::kwHandle* handle = field->handleIn(component, element);
      Core::kwObject* object = handle->getObject();
      if (object == nullptr || !object->isOfType(Entity::getClassMetaSafe())) continue;
      auto* target = static_cast<Entity*>(object);
      if (target->isArchetype()) continue;
      Core::kwHandle first;
      if (target->getRuntimeFlag(kEntityMultipleInstances)) {
        if (target->_instances != nullptr && target->_instances->getCount() > 0) first = (*target->_instances)[0];
      } else if (target->getRuntimeFlag(kEntityIsMaster)) {
        first = target->_masterOrInstance;
      }
      if (!first.isNull()) *handle = first;
    }
  }
}
