#pragma once

#include "core/object/containers/hash_table.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// A reflected table from interned strings to bools; slots with an empty key
// are free.
using StringBoolHashTableBase = Core::kwTUHashTable<Core::kwStringRef, bool, Core::kwHashTraits<Core::kwStringRef>>;

class StringBoolHashTable : public StringBoolHashTableBase {
  KW_CLASS_VIA(StringBoolHashTable, Core::kwHashTable, StringBoolHashTableBase, KW_NO_FIELDS)
 public:
  explicit StringBoolHashTable(Core::kwMemoryPool* pool = nullptr) : StringBoolHashTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwStringMetaField", true, "kwBoolMetaField", true};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;

  // The value of key, or false when the table has none.
  bool contains(const Core::kwStringRef& key) const {
    bool value = false;
    return lookup(key, value);
  }
  bool put(const Core::kwStringRef& key, bool value) {
    return insert(key, value, Core::kwHashTraits<Core::kwStringRef>::hash(key));
  }
};
