#pragma once

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration.h"

// The reference kinds: fields that hold pointers. kwRefMetaField is the
// abstract base with the four reference flags; object references may own and
// count the object they point to, raw references neither count nor own, and
// string fields hold interned strings (one kwStringRef). The object and raw
// kinds have fixed-array variants holding `_num` pointers back to back.
//
// Layout row: one native pointer in memory (8 bytes here), one pointer word
// in platform files (4 bytes, 8 on platforms 3 and 8), and a 4-byte
// directory index in binary records: a reference is saved as the index of
// its object's entry in the file's directory (directory_services.h), -1 for
// null or an object without an entry.
//
// Text: a single reference has no text form; arrays of references print and
// parse the "Reference[ %d ]" form with directory indexes (arrayToString,
// parseArray).

namespace Core {

extern const kwKindLayout kwRefLayout;

// The "Reference[ %d ]" text form of reference arrays, one line per element:
//   <label padded to labelWidth>{{ Reference[ n ] }   (first of several)
//   <label>{ Reference[ n ] }                          (middle or only)
//   <label>{ Reference[ n ] }}                         (last of several)
// each ended by a newline; labelWidth -1 pads to the label's length + 5.
// indexAt gives element i's directory index (-1 for none).
using kwReferenceIndexFunction = int (*)(const void* values, int i, kwDirectory* context);
void kwPrintReferenceLines(kwStringRef& out, const void* values, int count, kwDirectory* context, const char* label,
                           int labelWidth, kwReferenceIndexFunction indexAt);
// Reads count elements of that form: with count >= 2 the text is skipped
// past its first '{'; each element skips past the next '{' and, with a
// directory, past the next '[' and reads a number. store gets the element,
// the number (-1 when none or beyond 32 bits) and whether a number position
// was reached (false without a directory or once a delimiter is missing).
// Returns the characters consumed.
using kwReferenceStoreFunction = void (*)(void* values, int element, int index, bool read, kwDirectory* context);
int kwParseReferenceLines(const char* text, void* values, int count, kwDirectory* context,
                          kwReferenceStoreFunction store);

#define KW_FIELDS_kwRefMetaField(F)  \
  F(_construct, kwBoolMetaField)     \
  F(_destruct, kwBoolMetaField)      \
  F(_reconstruct, kwBoolMetaField)   \
  F(_refCounted, kwBoolMetaField, kwDefault(true))

class kwRefMetaField : public kwMetaField {
  KW_FIELD_KIND(kwRefMetaField, kwMetaField, KW_FIELDS_kwRefMetaField)
  kwRefMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwRefLayout; }
  void initializeStorage(kwObject* obj) override;
  void clearStorage(kwObject* obj) override;
  // The sign of the difference of the two (first) pointers; 0 for the same.
  int compare(const kwObject* a, const kwObject* b) override;
  // One 32-bit directory index per element (-1: null or not in the
  // directory, reported).
  int writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) override;
  // The object of each directory index; -1, an index out of range or a
  // missing entry reads as null without a report. No reference is added.
  int readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) override;
  void arrayToString(kwStringRef& out, const void* values, int count, kwDirectory* context, const char* label,
                     int labelWidth) override;
  int parseArray(const char* text, void* values, int count, kwDirectory* context) override;
  bool ownsConstruction() override { return _construct; }

  // The two operations reference kinds add.
  virtual void retainValue(kwObject* /*obj*/) {}
  virtual void releaseValue(kwObject* /*obj*/) {}

  void* loadPointer(const kwObject* obj, int element = 0) const;
  void storePointer(kwObject* obj, void* value, int element = 0) const;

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
  void addMemoryRefs(void* values, int bytes) override;
  void removeMemoryRefs(kwObject* obj, void* values, int bytes) override;
  void copyMemoryValues(kwMemoryPool* pool, int bytes, const void* source, void* destination) override;
  bool isMemoryEqual(const kwMemory* a, const kwMemory* b, int bytes) override;
  void constructField(kwObject* obj) override;
  void resetField(kwObject* obj) override;
  void instantiateValue(kwObject* obj) override;
  void destructField(kwObject* obj) override;
  using kwMetaField::setDefault;
  void setDefault(const void* value) override;
  // The default setter of registration code: the object itself.
  void setDefault(kwObject* object);
  void copyValueDeep(kwObject* destination, const kwObject* source) override;
  void copyValueShared(kwObject* destination, const kwObject* source) override;
  void copyValueClone(kwObject* destination, const kwObject* source) override;
  void copyValueReset(kwObject* destination, const kwObject* source) override;
  void dump(kwObject* obj, int depth, const char* indent) override;
  void traverseReferences(kwObject* obj, kwTraversalVisitor visitor, void* data, const kwTraversalChain* chain) override;
  void traverseValues(void* values, int count, kwTraversalVisitor visitor, void* data,
                      const kwTraversalChain* chain) override;
  bool isEqual1(const kwObject* a, const kwObject* b) override;
  bool isEqual2(const kwObject* a, const kwObject* b) override;
  bool isEqual3(const kwObject* a, const kwObject* b) override;
  int readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) override;
  void readRawFieldMemBlock(void* value, int valueStride, const void* source, int sourceStride, int count,
                            kwDirectory* directory, int swap) override;
  // readRawFieldMem with the directory's entry count given; passed is the
  // last class found to be of the referred class (null at first), kept by
  // a caller that reads many values.
  // refs and isObject are the directory's object table (kwDirectoryGetObjectTable)
  // when it has one, of `entries` positions.
  int readRawFieldMemCounted(void* value, const void* source, kwDirectory* directory, int swap, int entries,
                             void* const* refs, const uint8_t* isObject, const kwMetaObject** passed);
  void retainValue(kwObject* obj) override;
  void releaseValue(kwObject* obj) override;

  // The referenced class; an unregistered class gets a placeholder meta.
  void setMetaObject(kwMetaObject** cell, kwMetaObject* metaMeta);
  kwObject* getDefaultObject(int element = 0) const;
  // The store rule: add a reference to the new object, release the old one
  // (when the field counts), write it; null with _reconstruct makes a new
  // value.
  void store(kwObject* obj, kwObject* value);
  // A value the field has just created takes the capacity of the field's
  // kwCapacityAttribute: a hash table is activated with it, a list gets it
  // as its capacity. Nothing without the attribute.
  void applyCapacityAttribute(kwObject* value);

  kwMetaObject* _metaObject = nullptr;  // not counted

 protected:
  // A single field counts its value when counted or destructing; an array
  // counts its elements only when counted.
  virtual bool countsValue() const { return _refCounted || _destruct; }
  // Stores into one element with the counting of countsValue.
  void storeElement(kwObject* obj, int element, kwObject* value);
  // The pool for values this field creates: the named pool when it exists,
  // else the owner's pool. The owner is asked only when it is needed: a
  // class-wide field's owner is its variable's storage, not an object.
  kwMemoryPool* valuePool(const kwObject* owner, bool keepNull) const;
  void copyDeepElement(kwObject* destination, const kwObject* source, int element, bool clone);
  bool equalElements(const kwObject* a, const kwObject* b, uint32_t shift);
  void instantiateElement(kwObject* obj, int element);
};

// `_num` object references. Construction reconstructs the held objects
// (the default is not used), reset takes default element n, and every other
// operation works element by element; dump follows the first element.
class kwObjectRefArrayMetaField : public kwObjectRefMetaField {
  KW_ARRAY_KIND_BODY(kwObjectRefArrayMetaField, kwObjectRefMetaField)
  void constructField(kwObject* obj) override;
  void resetField(kwObject* obj) override;
  void instantiateValue(kwObject* obj) override;
  void destructField(kwObject* obj) override;
  void retainValue(kwObject* obj) override;
  void releaseValue(kwObject* obj) override;
  // Stores into element index, adding a reference to the new and releasing
  // the old element when counted.
  void setElement(kwObject* obj, int index, kwObject* object);

 protected:
  bool countsValue() const override { return _refCounted; }
};

class kwRawRefMetaField : public kwRefMetaField {
  KW_FIELD_KIND(kwRawRefMetaField, kwRefMetaField, KW_NO_FIELDS)
  kwRawRefMetaField() = default;
  void dump(kwObject* obj, int depth, const char* indent) override;
  // A persistent field enters its object into the directory as an object
  // entry: the new entry's index, -1 when already there or null.
  int addValueToDirectory(void* value, kwDirectory* directory) override;
  using kwMetaField::setDefault;
  // The default setter of registration code: always stores the pointer
  // value (the virtual setDefault takes the address of a value).
  template <class P>
  void setDefault(P* pointer) {
    const void* value = reinterpret_cast<const void*>(pointer);
    kwMetaField::setDefault(static_cast<const void*>(&value));
  }
};

class kwRawRefArrayMetaField : public kwRawRefMetaField {
  KW_ARRAY_KIND_BODY(kwRawRefArrayMetaField, kwRawRefMetaField)
  // Every element's object; 0 (-1 when not persistent).
  int addValueToDirectory(void* value, kwDirectory* directory) override;
};

}  // namespace Core

// The string kinds build on the reference base; code that names reference
// kinds sees them too.
#include "core/object/fields/string_kind.h"
