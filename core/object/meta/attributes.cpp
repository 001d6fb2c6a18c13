#include "core/object/meta/attributes.h"

#include "core/object/containers/object_list.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace Core {

KW_REGISTER_CLASS(kwRuntimeAttribute, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDataInheritanceAttribute, KW_FIELDS_kwDataInheritanceAttribute,
                  kwClassAttribute<kwRuntimeAttribute>{})
KW_REGISTER_CLASS(kwCapacityAttribute, KW_FIELDS_kwCapacityAttribute, kwClassAttribute<kwRuntimeAttribute>{})

namespace {

const kwObjectList* asList(const kwObject* list) { return dynamic_cast<const kwObjectList*>(list); }

// The holder's list, made on first use.
kwObjectList* listFor(kwObject* current, bool& created) {
  created = false;
  if (current != nullptr) return const_cast<kwObjectList*>(asList(current));
  kwObjectList* list = kwObjectList::instantiateFromPool(kwGetMemoryPool(kwPoolIdMetaData));
  if (list == nullptr) return nullptr;
  list->setCapacity(1, list->getElementSize());
  created = true;
  return list;
}

}  // namespace

kwObject* kwFindAttributeIn(const kwObject* list, const kwMetaObject* attributeClass) {
  if (attributeClass == nullptr) return nullptr;
  const kwObjectList* attributes = asList(list);
  if (attributes == nullptr) return nullptr;
  for (int i = 0; i < attributes->getCount(); ++i) {
    kwObject* attribute = attributes->getAt(i);
    if (attribute != nullptr && attribute->getMeta() == attributeClass) return attribute;
  }
  return nullptr;
}

int kwAppendAttribute(kwMetaObject* meta, kwObject* attribute) {
  if (meta == nullptr || attribute == nullptr) return 1;
  bool created = false;
  kwObjectList* list = listFor(meta->getAttributes(), created);
  if (list == nullptr) return 1;
  const int failed = list->append(attribute);
  if (created) {
    meta->setAttributes(list);
    list->release();
  }
  return failed;
}

int kwAppendAttribute(kwMetaField* field, kwObject* attribute) {
  if (field == nullptr || attribute == nullptr) return 1;
  bool created = false;
  kwObjectList* list = listFor(field->getAttributes(), created);
  if (list == nullptr) return 1;
  const int failed = list->append(attribute);
  if (created) {
    field->setAttributes(list);
    list->release();
  }
  return failed;
}

kwObject* kwMetaObject::getAttribute(const kwMetaObject* attributeClass, bool inherited) const {
  for (const kwMetaObject* meta = this; meta != nullptr; meta = meta->_parent) {
    if (kwObject* found = kwFindAttributeIn(meta->_attributes, attributeClass)) return found;
    if (!inherited) break;
  }
  return nullptr;
}

kwObject* kwMetaField::getAttribute(const kwMetaObject* attributeClass) const {
  return kwFindAttributeIn(_attributes, attributeClass);
}

}  // namespace Core
