/*
 * Computes the values that data bindings read out of UI objects. Each transform unpacks an object
 * reference from its input, checks the class, looks up one item and writes it to the output with a
 * matching kind. A result of 0 means the output was written; 1 means it was left as it was. The
 * source and destination kinds are filled in on construction, after the base class has run.
 */
#include "ui/functional/trellis_data_transforms.h"

#include <cstring>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "ui/functional/trellis_functional.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_list_scene.h"

KW_REGISTER_CLASS(DataTransformTrellisMenuValue, KW_FIELDS_DataTransformTrellisMenuValue)
KW_REGISTER_CLASS(DataTransformTrellisListSelectedItem, KW_NO_FIELDS)
KW_REGISTER_CLASS(DataTransformListVisualItem, KW_FIELDS_DataTransformListVisualItem)

namespace {

Core::kwMetaField* objectRefKind() { return Utils::kwGenericField("kwObjectRefMetaField"); }

// Source and destination are object references unless set.
void takeObjectKinds(Utils::kwDataTransform* transform) {
  // Only a missing kind is filled in, so one that has already been set stays.
  if (transform->_sourceType == nullptr) transform->_sourceType = objectRefKind();
  if (transform->_destinationType == nullptr) transform->_destinationType = objectRefKind();
}

// The object an object-reference value holds, of the class, else null.
template <class T>
T* objectOf(const Utils::kwVariant& value) {
  // The storage is tested first because the cast below reads it as an object pointer, which would
  // be meaningless for a string or a number.
  if (Utils::kwVariantStorageOf(value.getType()) != Utils::kwVariantStorage::ObjectRef) return nullptr;
  Core::kwObject* object = *static_cast<Core::kwObject* const*>(value.storage());
  return object != nullptr && object->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(object) : nullptr;
}

int outputObject(Core::kwObject* object, Utils::kwVariant& output) {
  // The variant takes the address of the value, here a pointer to the object pointer, and the kind
  // tells it how to read that.
  output = Utils::kwVariant(&object, objectRefKind());
  return 0;
}

}  // namespace

void DataTransformTrellisMenuValue::onConstructed(bool constructing) {
  Utils::kwDataTransform::onConstructed(constructing);
  takeObjectKinds(this);
}

int DataTransformTrellisMenuValue::apply(const Utils::kwVariant& input, Utils::kwVariant& output) {
  const TrellisFunctional* functional = objectOf<TrellisFunctional>(input);
  if (functional == nullptr || functional->_valueList == nullptr) return 1;
  const char* key = _valueKey.c_str();
  const TrellisValueList* values = functional->_valueList;
  for (int i = 0; i < values->getCount(); ++i) {
    const TrellisValue* value = values->getAt(i);
    const char* own = value != nullptr ? value->_key.c_str() : nullptr;
    // The comparison is exact, including case. A null key on either side matches nothing, so a
    // transform without a key fails.
    if (own == nullptr || key == nullptr || std::strcmp(own, key) != 0) continue;
    // Values of that key of another class are passed over.
    if (value->isOfType(TrellisStringValue::getClassMetaSafe())) {
      // The kind must agree with the class of the value, since it decides how the address passed
      // beside it is read.
      output = Utils::kwVariant(&static_cast<const TrellisStringValue*>(value)->_value, Utils::kwGenericField("kwStringMetaField"));
    } else if (value->isOfType(TrellisIntValue::getClassMetaSafe())) {
      output = Utils::kwVariant(&static_cast<const TrellisIntValue*>(value)->_value, Utils::kwGenericField("kwIntMetaField"));
    } else if (value->isOfType(TrellisFloatValue::getClassMetaSafe())) {
      output = Utils::kwVariant(&static_cast<const TrellisFloatValue*>(value)->_value, Utils::kwGenericField("kwFloatMetaField"));
    } else if (value->isOfType(TrellisBoolValue::getClassMetaSafe())) {
      output = Utils::kwVariant(&static_cast<const TrellisBoolValue*>(value)->_value, Utils::kwGenericField("kwBoolMetaField"));
    } else {
      // With a value of another class and then an int both under the key "score", the int is the
      // one returned.
      continue;
    }
    return 0;
  }
  return 1;
}

void DataTransformTrellisListSelectedItem::onConstructed(bool constructing) {
  Utils::kwDataTransformStatic::onConstructed(constructing);
  takeObjectKinds(this);
}

int DataTransformTrellisListSelectedItem::apply(const Utils::kwVariant& input, Utils::kwVariant& output) {
  const TrellisList* list = objectOf<TrellisList>(input);
  if (list == nullptr) return 1;
  const int index = list->_selectedIndex;
  if (const Core::kwObjectList* data = list->getGameData()) {
    // Covers both no selection, such as an index of -1, and an index left beyond the end of the
    // data.
    if (index < 0 || index >= data->getCount()) return 1;
    // A null entry inside the range still counts as success and gives a null reference.
    return outputObject(data->getAt(index), output);
  }
  // Going on to the children would answer with a visual at that index instead of the data entry.
  if (!list->_gameData.isNull()) return 1;  // a data list that does not resolve
  if (list->_children == nullptr || index < 0 || index >= list->_children->getCount()) return 1;
  return outputObject(list->_children->getAt(index), output);
}

void DataTransformListVisualItem::onConstructed(bool constructing) {
  Utils::kwDataTransformStatic::onConstructed(constructing);
  takeObjectKinds(this);
}

int DataTransformListVisualItem::apply(const Utils::kwVariant& input, Utils::kwVariant& output) {
  const TrellisList* list = objectOf<TrellisList>(input);
  const TrellisListScene* scene = list != nullptr ? list->getLinkedListScene() : nullptr;
  // Rows count from 0: with three rows, `_index` 2 is the last that works and 3 fails.
  if (scene == nullptr || _index < 0 || _index >= scene->getRowCount()) return 1;
  const TrellisScene* row = scene->getRow(_index);
  // A row with no data object fails, so this transform, unlike the selected item, does not put out
  // a null reference.
  if (row == nullptr || row->_dataBind == nullptr) return 1;
  return outputObject(row->_dataBind, output);
}
