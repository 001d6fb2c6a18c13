#pragma once

#include "core/object/fields/ref_kinds.h"

// The property kind: a field with no storage in the object (type size 0,
// never written to binary records). Its value is read and written through
// two callbacks of the owning class, typed by an inner meta field that
// gives the value's kind (its text form, its size for temporaries).
//
// An inner object-reference kind makes the property inert: set and get do
// nothing, the text is "(null)" and parsing consumes nothing. An inner
// string kind passes a kwStringRef; any other inner kind passes a zeroed
// temporary of the inner type size.

namespace Core {

class kwMetaObject;

// (owner, address of the value to store).
using kwPropertySetFunction = void (*)(kwObject* owner, const void* value);
// (owner, address the value is written to).
using kwPropertyGetFunction = void (*)(const kwObject* owner, void* value);

#define KW_FIELDS_kwPropertyFieldMetaField(F)   \
  F(_setCallbackFunction, kwRawRefMetaField)    \
  F(_getCallbackFunction, kwRawRefMetaField)    \
  F(_innerMetaField, kwObjectRefMetaField, kwRefersTo<kwMetaField>())

class kwPropertyFieldMetaField : public kwMetaField {
  KW_FIELD_KIND(kwPropertyFieldMetaField, kwMetaField, KW_FIELDS_kwPropertyFieldMetaField)
  kwPropertyFieldMetaField() = default;
  int getTypeSize() const override { return 0; }
  int getPlatformTypeSize(int) const override { return 0; }
  int getAlignment() override { return getAlignmentByte(); }
  int getRawSize() override { return 0; }
  int writeRawField(const kwObject*, void*, kwDirectory*, int) override { return 0; }
  int readRawField(kwObject*, const void*, kwDirectory*, int) override { return 0; }
  void constructField(kwObject*) override {}
  void setValue(kwObject* obj, const void* value) override;
  void getValue(const kwObject* obj, void* value) const override;
  void setValueFromField(kwObject* obj, kwMetaField* sourceField, const kwObject* source) override;
  void copyValueDeep(kwObject* destination, const kwObject* source) override { copyThroughAccessors(destination, this, source); }
  void copyValueShared(kwObject* destination, const kwObject* source) override { copyThroughAccessors(destination, this, source); }
  void copyValueClone(kwObject* destination, const kwObject* source) override { copyThroughAccessors(destination, this, source); }
  void copyValueReset(kwObject* destination, const kwObject* source) override { copyThroughAccessors(destination, this, source); }
  int setFieldFromString(kwObject* obj, const char* text, kwDirectory* context) override;
  void getFieldString(kwStringRef& out, const kwObject* obj, kwDirectory* context) override;

  // getValue without the size query (the variant kind reads through it).
  void getValueThroughAccessor(const kwObject* obj, void* out) const;
  // get = sourceField's get callback on source, set = this field's set
  // callback on destination, through a temporary of the inner kind.
  void copyThroughAccessors(kwObject* destination, kwPropertyFieldMetaField* sourceField, const kwObject* source);

  kwPropertySetFunction _setCallbackFunction = nullptr;
  kwPropertyGetFunction _getCallbackFunction = nullptr;
  kwMetaField* _innerMetaField = nullptr;  // counted

 private:
  bool innerIsObject() const;
  bool innerIsString() const;
};

}  // namespace Core
