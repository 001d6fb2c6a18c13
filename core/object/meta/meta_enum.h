#pragma once

#include <cstdint>

#include "core/object/meta/meta_object.h"
#include "core/runtime/text/string_ref.h"

// A meta enum: one enumeration of the engine's source at run time, its
// enumerators (name and value, in table order; several names may share a
// value) and whether its values are bit flags. It converts values to text
// and back for object files, settings, the debug tools and scripts.
//
// The enumerators live in two reflected lists the enum holds counted
// references to: `_names` (a kwStringRefList of interned names) and
// `_values` (a kwIntList of the same count). The enum registers its own
// copy of the inherited `_name` field, so that the field the enum describes
// its name with is its own.

namespace Core {

class kwStringPool;
class kwStringRefList;
class kwIntList;

#define KW_FIELDS_kwMetaEnum(F)                                  \
  F(_flags, kwBoolMetaField)                                     \
  F(_names, kwObjectRefMetaField, kwRefersTo<kwStringRefList>()) \
  F(_values, kwObjectRefMetaField, kwRefersTo<kwIntList>())      \
  F(_attributes, kwObjectRefMetaField, kwRefersTo<kwObject>(), kwNotPersistent())

class kwMetaEnum : public kwBaseMeta {
  KW_CLASS(kwMetaEnum, kwBaseMeta, KW_FIELDS_kwMetaEnum)
  kwMetaEnum() = default;
  // While the object system runs the registered fields drop the lists; at
  // shut-down (inactive) the enum gives them back itself.
  void userRelease() override;

  // Creates the enum in the MetaData pool, adds it to the registry and
  // returns it (the registry holds it). A negative count is refused (null).
  static kwMetaEnum* registerEnum(const char* name, const char* const* names, const int32_t* values, int count,
                                  bool flags, kwStringPool* stringPool);

  // The number of names (0 without a name list).
  int getCount() const;
  // The name at index; empty outside 0..count-1.
  kwStringRef getName(int index) const;
  // The value at index; 0 outside the range.
  int32_t getValue(int index) const;
  // The first enumerator with the value; -1 when none.
  int getIndexForValue(int32_t value) const;
  // 0 when the text names a value (flags: single-blank separated names,
  // ORed), 1 otherwise; a flags enum keeps the bits gathered so far.
  int getValueForName(const char* text, int32_t* value) const;
  // The enumerator name(s) of a value; numbers for what no name covers.
  void getNameForValue(kwStringRef& out, int32_t value) const;
  bool isFlags() const { return _flags; }
  kwStringRefList* getNames() const { return _names; }
  kwIntList* getValues() const { return _values; }
  // Counted replacement of both lists.
  void setLists(kwStringRefList* names, kwIntList* values);

  bool _flags = false;
  kwStringRefList* _names = nullptr;  // counted: the enumerator names
  kwIntList* _values = nullptr;       // counted: the values, same order and count
  kwObject* _attributes = nullptr;    // counted list of attribute objects, not saved

 private:
  // Enumerators present in both lists.
  int getPairCount() const;
  const char* nameAt(int i) const;
  int32_t valueAt(int i) const;
};

// Removes an enum from the registry: 0 when removed, 1 when not found.
int kwRemoveMetaEnum(kwMetaEnum* metaEnum);

}  // namespace Core
