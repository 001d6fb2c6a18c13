/*
 * Copies values between objects, one store per binding and pass. kwUpdateDataBindings walks the
 * manager's list and calls update on the bindings in it. An update resolves both entities, finds
 * an address and a kind for the source value, runs transforms and converters where needed, and
 * stores through the destination's meta field. Bindings join the list in userInstantiate and leave
 * it in userRelease; the list holds no references, so this pairing keeps its pointers valid.
 */
#include "core/utils/data_binding.h"

#include <algorithm>

#include "core/object/fields/property_kind.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"

namespace Utils {

KW_REGISTER_CLASS(kwDataBindingEntity, KW_FIELDS_kwDataBindingEntity)
KW_REGISTER_CLASS(kwDataBinding, KW_FIELDS_kwDataBinding)
KW_REGISTER_CLASS(kwDataBindingList, KW_NO_FIELDS, Core::kwHolds<kwDataBinding>{})
KW_REGISTER_CLASS(kwNonRefCountedDataBindingList, KW_NO_FIELDS, Core::kwHolds<kwDataBinding>{})
KW_REGISTER_CLASS(kwDataBindingManager, KW_FIELDS_kwDataBindingManager)

namespace {

bool isProperty(Core::kwMetaField* field) {
  return field != nullptr && field->isOfType(Core::kwPropertyFieldMetaField::getClassMetaSafe());
}

// Applies the converter from value's kind to target (when one is needed).
int convertTo(kwVariant& value, Core::kwMetaField* target) {
  // Null can mean that the kinds already match, but also that a kind is null or no converter
  // exists. A result of 0 therefore doesn't prove that value has the target kind, and update
  // compares the kinds again before it stores.
  kwDataTransform* converter = kwDataTransform::findConverter(value.getType(), target);
  if (converter == nullptr) return 0;
  kwVariant out;
  if (converter->apply(value, out) != 0) return 1;
  value = out;
  return 0;
}

// Holds one reference for the length of an update.
struct HeldObject {
  explicit HeldObject(Core::kwObject* o) : object(o) {
    if (object != nullptr) Core::kwObjectAddRef(object);
  }
  ~HeldObject() {
    if (object != nullptr) object->release();
  }
  // A copy would release a reference it never added.
  HeldObject(const HeldObject&) = delete;
  HeldObject& operator=(const HeldObject&) = delete;
  Core::kwObject* object;
};

}  // namespace

Core::kwObject* kwDataBindingEntity::getObject() {
  return _object != nullptr ? _object : _objectHandle.getObject();
}

int kwDataBindingEntity::resolve() {
  // A constant or a transform supplies the value by itself, so neither an object nor a field is
  // looked up.
  if (_constant.getType() != nullptr || _transform != nullptr) return 0;
  Core::kwObject* object = getObject();
  if (object == nullptr) return 1;
  // The lookup runs only while _field is null; a later change of _fieldName has no effect until
  // _field is cleared. With neither field nor name the result is still 0, and a source then stands
  // for the object itself.
  if (_field == nullptr && !_fieldName.isEmpty()) {
    Core::kwMetaObject* meta = object->getMeta();
    Core::kwMetaField* field = meta != nullptr ? meta->getMetaFieldByName(_fieldName.c_str()) : nullptr;
    if (field == nullptr) return 1;
    _fieldMetaField->setValue(this, &field);  // counted store
  }
  return 0;
}

void kwDataBinding::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  if (kwDataBindingManager* manager = kwDataBindingManager::getInstance()) manager->addBinding(this);
}

void kwDataBinding::userRelease() {
  if (kwDataBindingManager* manager = kwDataBindingManager::findInstance()) manager->removeBinding(this);
  Core::kwObject::userRelease();
}

int kwDataBinding::update() {
  if (_destination == nullptr || _source == nullptr) return 1;
  // resolve also accepts entities that have a constant, a transform or no field name, so a
  // destination needs this extra check for a field to write to.
  if (_destination->resolve() != 0 || _destination->_field == nullptr) return 1;
  if (_source->resolve() != 0) return 1;
  if (_destination->getObject() == nullptr) return 1;
  // Accessors, transforms and the invalidate function run while these references are held, so
  // neither object can go away halfway.
  HeldObject destination(_destination->getObject());
  HeldObject source(_source->getObject());
  Core::kwMetaField* destinationField = _destination->_field;

  // The source value: an address and its kind.
  alignas(16) uint8_t propertyBuffer[kwVariant::kStorageBytes] = {};
  // Declared out here, like the buffer, because address may point into it until the final store.
  kwVariant generated;
  Core::kwObject* sourceObject = source.object;
  const void* address = nullptr;
  Core::kwMetaField* type = nullptr;
  if (_source->_constant.getType() != nullptr) {
    address = _source->_constant.storage();
    type = _source->_constant.getType();
  } else if (_source->_transform != nullptr) {
    if (_source->_transform->apply(kwVariant(), generated) != 0) return 1;
    address = generated.storage();
    type = generated.getType();
  } else if (_source->_field != nullptr) {
    if (sourceObject == nullptr) return 1;
    Core::kwMetaField* field = _source->_field;
    // A property is read through its accessor into the buffer and takes the inner kind; a plain
    // field is read in place, without a copy.
    if (isProperty(field)) {
      auto* property = static_cast<Core::kwPropertyFieldMetaField*>(field);
      property->getValueThroughAccessor(sourceObject, propertyBuffer);
      address = propertyBuffer;
      type = property->_innerMetaField;
    } else {
      address = field->valueIn(sourceObject);
      type = field;
    }
  } else {
    address = &sourceObject;
    type = kwGenericField("kwObjectRefMetaField");
  }
  if (type == nullptr) return 1;

  const bool noTransforms = _transformList == nullptr || _transformList->getCount() == 0;
  if (noTransforms && kwSameKind(destinationField, type)) {
    destinationField->setValue(destination.object, address);
  } else {
    kwVariant working(address, type);
    const int count = _transformList != nullptr ? _transformList->getCount() : 0;
    for (int i = 0; i < count; ++i) {
      kwDataTransform* transform = _transformList->getTransform(i);
      if (transform == nullptr) return 1;
      // For example, an int value meeting a transform with a string source kind is converted to a
      // string first. A null _sourceType finds no converter, so the value goes in unchanged.
      if (convertTo(working, transform->_sourceType) != 0) return 1;
      kwVariant out;
      if (transform->apply(working, out) != 0) return 1;
      working = out;
    }
    // For a property the value must match the inner kind, although the store below still goes
    // through the property field itself.
    Core::kwMetaField* destinationType =
        isProperty(destinationField) ? static_cast<Core::kwPropertyFieldMetaField*>(destinationField)->_innerMetaField
                                     : destinationField;
    if (convertTo(working, destinationType) != 0) return 1;
    // Stops a value that convertTo left unconverted from being stored under the wrong kind.
    if (!kwSameKind(working.getType(), destinationType)) return 1;
    destinationField->setValue(destination.object, working.storage());
  }
  if (Core::kwInvalidateFunction invalidate = destinationField->getInvFunction()) invalidate(destination.object);
  return 0;
}

void kwDataBindingManager::addBinding(kwDataBinding* binding) {
  if (_bindingList == nullptr) _bindingList = kwNonRefCountedDataBindingList::instantiateFromPool(getMemoryPool());
  if (_bindingList != nullptr && binding != nullptr) _bindingList->append(binding);
}

void kwDataBindingManager::removeBinding(kwDataBinding* binding) {
  if (_bindingList == nullptr) return;
  const int at = _bindingList->find(binding);
  if (at >= 0) _bindingList->remove(at);
}

void kwUpdateDataBindings(kwDataBindingManager* manager) {
  if (manager == nullptr || manager->getBindings() == nullptr) return;
  // Bindings are created and released outside the pass; the live list is
  // read by index so that a released binding is never visited.
  kwNonRefCountedDataBindingList* list = manager->getBindings();
  // A failed update doesn't stop the pass. Entries are called without a null check, which relies
  // on addBinding refusing null.
  for (int i = 0; i < list->_count; ++i) list->getBinding(i)->update();
}

}  // namespace Utils
