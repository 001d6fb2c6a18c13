#pragma once

#include <cstdint>

#include "core/object/containers/vector.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/string_ref.h"

// A meta enum: one enumeration of the engine's source at run time, its
// enumerators (name and value, in table order; several names may share a
// value) and whether its values are bit flags. It converts values to text
// and back for object files, settings, the debug tools and scripts.
//
// First form: the enumerator names and values are kept in two vectors owned
// by the enum (released by its destructor); the reflected string list and
// int list take their place with the data lists, and then join the
// registered fields.

namespace Core {

class kwStringPool;

#define KW_FIELDS_kwMetaEnum(F)      \
  F(_flags, kwBoolMetaField)         \
  F(_attributes, kwObjectRefMetaField, kwRefersTo<kwObject>(), kwNotPersistent())

class kwMetaEnum : public kwBaseMeta {
  KW_CLASS(kwMetaEnum, kwBaseMeta, KW_FIELDS_kwMetaEnum)
  kwMetaEnum() = default;

  // Creates the enum in the MetaData pool, adds it to the registry and
  // returns it (the registry holds it). A negative count is refused (null).
  static kwMetaEnum* registerEnum(const char* name, const char* const* names, const int32_t* values, int count,
                                  bool flags, kwStringPool* stringPool);

  int getCount() const { return _names.getCount(); }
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

  bool _flags = false;
  kwObject* _attributes = nullptr;  // counted list of attribute objects, not saved
  kwVector<kwStringRef> _names;
  kwVector<int32_t> _values;
};

// Removes an enum from the registry: 0 when removed, 1 when not found.
int kwRemoveMetaEnum(kwMetaEnum* metaEnum);

}  // namespace Core
