#pragma once

#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/utils/data_transform.h"

// The UI's data transforms: data bindings read a functional object's named
// value, a list's selected item and the data object a list scene's row
// shows through them. Each takes an object reference and fails (1) instead
// of writing its output when the object does not fit.

#define KW_FIELDS_DataTransformTrellisMenuValue(F) F(_valueKey, Core::kwStringMetaField)

// The value of a functional object's value list under the key (the first
// string, int, float or bool value whose key is exactly it), as a value of
// its kind.
class DataTransformTrellisMenuValue : public Utils::kwDataTransform {
  KW_CLASS(DataTransformTrellisMenuValue, Utils::kwDataTransform, KW_FIELDS_DataTransformTrellisMenuValue)
  void onConstructed(bool constructing) override;
  int apply(const Utils::kwVariant& input, Utils::kwVariant& output) override;
  Core::kwStringRef _valueKey;
};

// A list's selected item: the child of a static list, the entry of a
// dynamic list's data.
class DataTransformTrellisListSelectedItem : public Utils::kwDataTransformStatic {
  KW_CLASS(DataTransformTrellisListSelectedItem, Utils::kwDataTransformStatic, KW_NO_FIELDS)
  void onConstructed(bool constructing) override;
  int apply(const Utils::kwVariant& input, Utils::kwVariant& output) override;
};

#define KW_FIELDS_DataTransformListVisualItem(F) F(_index, Core::kwIntMetaField)

// The data object of row _index of a list's list scene.
class DataTransformListVisualItem : public Utils::kwDataTransformStatic {
  KW_CLASS(DataTransformListVisualItem, Utils::kwDataTransformStatic, KW_FIELDS_DataTransformListVisualItem)
  void onConstructed(bool constructing) override;
  int apply(const Utils::kwVariant& input, Utils::kwVariant& output) override;
  int _index = 0;
};
