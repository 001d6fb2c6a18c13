#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "core/utils/variant.h"

// Transforms: steps that turn one variant into another on a binding's way
// from source to destination. Kinds are compared by the class of the meta
// field, never by the field instance.
//
// Static transforms: once kwDataTransform is registered, every concrete
// class derived from kwDataTransformStatic (registered then or later) gets
// one shared instance in the Static pool, listed in _dataTransformList and
// bound to the handle "kwDataTransformStatic.<class name>" (a system
// namespace of the handle manager). Type conversions whose class gives both
// kinds are the converters of _typeConverterList; the plain type conversion
// is _defaultConverter. Core shut-down unbinds and drops them all.

namespace Core {
class kwMemoryPool;
class kwStaticMetaField;
}

namespace Utils {

class kwDataTransformList;
extern void (*const kDataTransformNamespaceStorage)(Core::kwStaticMetaField*);
extern void (*const kDataTransformListStorage)(Core::kwStaticMetaField*);
extern void (*const kTypeConverterListStorage)(Core::kwStaticMetaField*);
extern void (*const kDefaultConverterStorage)(Core::kwStaticMetaField*);

#define KW_FIELDS_kwDataTransform(F)                                                   \
  F(_destinationType, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaField>(), Core::kwNotCounted()) \
  F(_sourceType, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaField>(), Core::kwNotCounted()) \
  F(_dataTransformNamespace, Core::kwStaticMetaField, Core::kwFieldStep<Core::kwStaticMetaField>{kDataTransformNamespaceStorage}) \
  F(_dataTransformList, Core::kwStaticMetaField, Core::kwFieldStep<Core::kwStaticMetaField>{kDataTransformListStorage}) \
  F(_typeConverterList, Core::kwStaticMetaField, Core::kwFieldStep<Core::kwStaticMetaField>{kTypeConverterListStorage}) \
  F(_defaultConverter, Core::kwStaticMetaField, Core::kwFieldStep<Core::kwStaticMetaField>{kDefaultConverterStorage})

class kwDataTransform : public Core::kwObject {
  KW_CLASS(kwDataTransform, Core::kwObject, KW_FIELDS_kwDataTransform)
  // 0 when output was written, 1 on failure. The base writes nothing.
  virtual int apply(const kwVariant& input, kwVariant& output);

  // The converter between two kinds, or null (either null, or the same kind).
  static kwDataTransform* findConverter(Core::kwMetaField* from, Core::kwMetaField* to);

  Core::kwMetaField* _destinationType = nullptr;
  Core::kwMetaField* _sourceType = nullptr;

  // Class-wide (registered static fields; none of them counted: the
  // registration makes them and Core shut-down drops them).
  inline static Core::kwStringRef _dataTransformNamespace;
  inline static kwDataTransformList* _dataTransformList = nullptr;
  inline static kwDataTransformList* _typeConverterList = nullptr;
  inline static kwDataTransform* _defaultConverter = nullptr;
};

class kwDataTransformList : public Core::kwObjectList {
  KW_CLASS(kwDataTransformList, Core::kwObjectList, KW_NO_FIELDS)
  kwDataTransform* getTransform(int i) const { return static_cast<kwDataTransform*>(getAt(i)); }
};

class kwDataTransformStatic : public kwDataTransform {
  KW_CLASS(kwDataTransformStatic, kwDataTransform, KW_NO_FIELDS)
};

// Conversion through the text form: print with the input kind, parse with
// the destination kind.
class kwDataTransformTypeConversion : public kwDataTransformStatic {
  KW_CLASS(kwDataTransformTypeConversion, kwDataTransformStatic, KW_NO_FIELDS)
  int apply(const kwVariant& input, kwVariant& output) override;
};

#define KW_FIELDS_kwDataTransformDataListIndexer(F) F(_index, Core::kwIntMetaField)

class kwDataTransformDataListIndexer : public kwDataTransform {
  KW_CLASS(kwDataTransformDataListIndexer, kwDataTransform, KW_FIELDS_kwDataTransformDataListIndexer)
  void onConstructed(bool constructing) override;
  int _index = 0;
};

class kwDataTransformObjectListIndexer : public kwDataTransformDataListIndexer {
  KW_CLASS(kwDataTransformObjectListIndexer, kwDataTransformDataListIndexer, KW_NO_FIELDS)
  void onConstructed(bool constructing) override;
  // Always 0: an input that is no list, or an index out of range, passes through.
  int apply(const kwVariant& input, kwVariant& output) override;
};

#define KW_FIELDS_kwDataTransformFieldAccessor(F) F(_fieldName, Core::kwStringMetaField)

class kwDataTransformFieldAccessor : public kwDataTransform {
  KW_CLASS(kwDataTransformFieldAccessor, kwDataTransform, KW_FIELDS_kwDataTransformFieldAccessor)
  void onConstructed(bool constructing) override;
  int apply(const kwVariant& input, kwVariant& output) override;
  Core::kwStringRef _fieldName;
};

class kwDataTransformStringFieldAccessor : public kwDataTransformFieldAccessor {
  KW_CLASS(kwDataTransformStringFieldAccessor, kwDataTransformFieldAccessor, KW_NO_FIELDS)
  void onConstructed(bool constructing) override;
};

// The element at index of an object-list input (one reference held), else a
// copy of the input.
kwVariant applyListIndexer(const kwVariant& input, int index);

}  // namespace Utils
