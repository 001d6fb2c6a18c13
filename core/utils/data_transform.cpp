#include "core/utils/data_transform.h"

#include <cstring>

#include "core/object/fields/property_kind.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"

namespace Utils {

KW_REGISTER_CLASS(kwDataTransform, KW_FIELDS_kwDataTransform)
KW_REGISTER_CLASS(kwDataTransformList, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDataTransformStatic, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDataTransformTypeConversion, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDataTransformDataListIndexer, KW_FIELDS_kwDataTransformDataListIndexer)
KW_REGISTER_CLASS(kwDataTransformObjectListIndexer, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDataTransformFieldAccessor, KW_FIELDS_kwDataTransformFieldAccessor)
KW_REGISTER_CLASS(kwDataTransformStringFieldAccessor, KW_NO_FIELDS)

namespace {

Core::kwMetaField* objectRefKind() { return kwGenericField("kwObjectRefMetaField"); }

Core::kwObject* objectOf(const kwVariant& value) {
  if (kwVariantStorageOf(value.getType()) != kwVariantStorage::ObjectRef) return nullptr;
  return *static_cast<Core::kwObject* const*>(value.storage());
}

}  // namespace

int kwDataTransform::apply(const kwVariant&, kwVariant&) { return 1; }

kwDataTransform* kwDataTransform::findConverter(Core::kwMetaField* from, Core::kwMetaField* to) {
  if (from == nullptr || to == nullptr) return nullptr;
  if (kwSameKind(from, to)) return nullptr;
  if (_defaultConverter == nullptr) return nullptr;
  // The shared instance is rewritten at every lookup (main thread only).
  _defaultConverter->_destinationType = to;
  _defaultConverter->_sourceType = from;
  return _defaultConverter;
}

int kwDataTransform::installStaticTransforms(Core::kwMemoryPool* pool) {
  if (_defaultConverter != nullptr) return 0;
  _defaultConverter = kwDataTransformTypeConversion::instantiateFromPool(pool);
  return _defaultConverter != nullptr ? 0 : 1;
}

void kwDataTransform::releaseStaticTransforms() {
  if (_defaultConverter == nullptr) return;
  _defaultConverter->release();
  _defaultConverter = nullptr;
}

int kwDataTransformTypeConversion::apply(const kwVariant& input, kwVariant& output) {
  if (kwSameKind(input.getType(), _destinationType)) {
    output = input;
    return 0;
  }
  if (_destinationType == nullptr || input.getType() == nullptr) return 1;
  kwVariant converted(nullptr, _destinationType);
  Core::kwStringRef text;
  input.getType()->valueToString(text, input.storage(), nullptr);
  const int parsed = _destinationType->parseValue(converted.storage(), text.c_str(), nullptr);
  output = converted;
  return parsed != 0 ? 0 : 1;
}

void kwDataTransformDataListIndexer::onConstructed(bool constructing) {
  kwDataTransform::onConstructed(constructing);
  if (_sourceType == nullptr) _sourceType = objectRefKind();
}

void kwDataTransformObjectListIndexer::onConstructed(bool constructing) {
  kwDataTransformDataListIndexer::onConstructed(constructing);
  if (_destinationType == nullptr) _destinationType = objectRefKind();
}

kwVariant applyListIndexer(const kwVariant& input, int index) {
  Core::kwObject* object = objectOf(input);
  if (object == nullptr || !object->isOfType(Core::kwObjectList::getClassMetaSafe())) return input;
  auto* list = static_cast<Core::kwObjectList*>(object);
  if (index < 0 || index >= list->getCount()) return input;
  Core::kwObject* element = list->getAt(index);
  return kwVariant(&element, objectRefKind());
}

int kwDataTransformObjectListIndexer::apply(const kwVariant& input, kwVariant& output) {
  output = applyListIndexer(input, _index);
  return 0;
}

void kwDataTransformFieldAccessor::onConstructed(bool constructing) {
  kwDataTransform::onConstructed(constructing);
  if (_sourceType == nullptr) _sourceType = objectRefKind();
}

int kwDataTransformFieldAccessor::apply(const kwVariant& input, kwVariant& output) {
  Core::kwObject* object = objectOf(input);
  if (object == nullptr || object->getMeta() == nullptr) return 1;
  Core::kwMetaField* field = object->getMeta()->getMetaFieldByName(_fieldName.c_str());
  if (field == nullptr) return 1;
  if (field->isOfType(Core::kwPropertyFieldMetaField::getClassMetaSafe())) {
    auto* property = static_cast<Core::kwPropertyFieldMetaField*>(field);
    kwVariant read(nullptr, property->_innerMetaField);
    property->getValueThroughAccessor(object, read.storage());
    output = read;
    return 0;
  }
  output = kwVariant(field->valueIn(object), field);
  return 0;
}

void kwDataTransformStringFieldAccessor::onConstructed(bool constructing) {
  kwDataTransformFieldAccessor::onConstructed(constructing);
  if (_destinationType == nullptr) _destinationType = kwGenericField("kwStringMetaField");
}

}  // namespace Utils
