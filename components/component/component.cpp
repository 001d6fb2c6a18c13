#include "components/component/component.h"

#include "components/component/transform_component.h"
#include "core/object/meta/meta_object.h"
#include "framework/entity/entity.h"

KW_REGISTER_CLASS(ComponentUpdateBalancerDataMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(Component, KW_FIELDS_Component)
KW_REGISTER_CLASS(ComponentList, KW_NO_FIELDS, Core::kwHolds<Component>{})

bool Component::isEnabled(const Component* component) {
  return component != nullptr && component->_enabled && component->_entity != nullptr &&
         component->_entity->isEnabled();
}

Component* Component::clone(const Component* component) {
  if (component == nullptr) return nullptr;
  Core::kwMetaObject* meta = component->getMeta();
  auto* copy = static_cast<Component*>(meta->createInstance(component->getMemoryPool()));
  if (copy == nullptr) return nullptr;
  copy->copyFrom(const_cast<Component*>(component), 1);
  // The copy starts its own life: created only, and no entity's.
  copy->_flags = kComponentCreated;
  copy->_entity = nullptr;
  return copy;
}

void Component::redirectMasterReferences(Component* component) {
  // First form: the base components hold no entity handles of their own;
  // component classes with saved entity handles redirect them here once
  // the component catalogue is built.
  (void)component;
}
