#pragma once

#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration.h"

// The reference kinds: fields that hold pointers. kwRefMetaField is the
// abstract base with the four reference flags; object references may own and
// count the object they point to, raw references neither count nor own, and
// string fields hold interned strings (one kwStringRef).
//
// Host form: a reference is one native pointer (getTypeSize 8 here); in
// another platform's files it is that platform's pointer size
// (kwGetPlatformPointerSize: 8 on platforms 3 and 8, else 4).

namespace Core {

#define KW_FIELDS_kwRefMetaField(F)  \
  F(_construct, kwBoolMetaField)     \
  F(_destruct, kwBoolMetaField)      \
  F(_reconstruct, kwBoolMetaField)   \
  F(_refCounted, kwBoolMetaField, kwDefault(true))

class kwRefMetaField : public kwMetaField {
  KW_FIELD_KIND(kwRefMetaField, kwMetaField, KW_FIELDS_kwRefMetaField)
  kwRefMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(void*)); }
  int getPlatformTypeSize(int platform) const override { return kwGetPlatformPointerSize(platform); }
  int getAlignment() override { return lazyAlignment(static_cast<int>(alignof(void*))); }
  void initializeStorage(kwObject* obj) override;
  void clearStorage(kwObject* obj) override;
  int compare(const kwObject* a, const kwObject* b) override;
  bool ownsConstruction() override { return _construct; }

  // The two operations reference kinds add (78, 79).
  virtual void retainValue(kwObject* /*obj*/) {}
  virtual void releaseValue(kwObject* /*obj*/) {}

  void* loadPointer(const kwObject* obj) const;
  void storePointer(kwObject* obj, void* value) const;

  bool _construct = false;    // the value is created with the owner
  bool _destruct = false;     // the value is released with the owner
  bool _reconstruct = false;  // storing null creates a fresh value
  bool _refCounted = true;    // the field holds a count on the value
};

class kwMetaObject;

#define KW_FIELDS_kwObjectRefMetaField(F) \
  F(_metaObject, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotCounted(), kwShallowCopy{1}, kwDeepCopy{1})

class kwObjectRefMetaField : public kwRefMetaField {
  KW_FIELD_KIND(kwObjectRefMetaField, kwRefMetaField, KW_FIELDS_kwObjectRefMetaField)
  kwObjectRefMetaField() = default;
  void userDeepCopy(kwObject* source) override;
  void userShallowCopy(kwObject* source) override;
  void userRelease() override;
  void setValue(kwObject* obj, const void* value) override;
  using kwMetaField::setDefault;
  void setDefault(const void* value) override;
  // The default setter of registration code: the object itself.
  void setDefault(kwObject* object);
  void constructField(kwObject* obj) override;
  void resetField(kwObject* obj) override;
  void instantiateValue(kwObject* obj) override;
  void destructField(kwObject* obj) override;
  void retainValue(kwObject* obj) override;
  void releaseValue(kwObject* obj) override;

  // The referenced class; an unregistered class gets a placeholder meta.
  void setMetaObject(kwMetaObject** cell, kwMetaObject* metaMeta);
  kwObject* getDefaultObject() const;
  // The store rule: add a reference to the new object, release the old one
  // (when counted or destructing); null with _reconstruct makes a new value.
  void store(kwObject* obj, kwObject* value);

  kwMetaObject* _metaObject = nullptr;  // not counted
};

class kwRawRefMetaField : public kwRefMetaField {
  KW_FIELD_KIND(kwRawRefMetaField, kwRefMetaField, KW_NO_FIELDS)
  kwRawRefMetaField() = default;
  using kwMetaField::setDefault;
  // The default setter of registration code: always stores the pointer
  // value (the virtual setDefault takes the address of a value).
  template <class P>
  void setDefault(P* pointer) {
    kwMetaField::setDefault(static_cast<const void*>(&pointer));
  }
};

class kwStringMetaField : public kwRefMetaField {
  KW_FIELD_KIND(kwStringMetaField, kwRefMetaField, KW_NO_FIELDS)
  // Releases its string with the owner by default; shallow copies clone.
  kwStringMetaField();
  void userDeepCopy(kwObject* source) override;
  void userRelease() override;
  void onConstructed(bool constructing) override;
  void setValue(kwObject* obj, const void* value) override;
  void constructField(kwObject* obj) override;
  void instantiateValue(kwObject*) override {}
  void destructField(kwObject* obj) override;
  using kwMetaField::setDefault;
  void setDefault(const void* value) override;
  void setDefault(const kwStringRef& text);
  void setDefault(const char* text);

  // The string operation added after the reference operations (80); the
  // inline string form arrives with the string kind's file forms.
  virtual int readRawFieldMemInline(void* value, const void* source, kwDirectory* directory, int swap);
};

}  // namespace Core
