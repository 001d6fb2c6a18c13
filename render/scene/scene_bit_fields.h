#pragma once

#include "core/object/fields/bit_field_kind.h"
#include "core/object/meta/meta_object.h"

// Registration of groups of bits over one integer field of a scene-graph
// class: each row names a bit-field field of the class (declared with
// kwBitFieldMetaField), its place, its default and how it reads (bool for
// one bit, the enum when a getter is given, else unsigned).

// The member a bit field names: no bytes of its own (its value lives in
// the storage field).
#define KW_SG_BIT_SLOT(name) [[no_unique_address]] struct {} name;

namespace Sg {

struct kwSceneBitField {
  const char* name;
  unsigned shift;
  unsigned bits;
  unsigned initial;
  Core::kwMetaEnum* (*enumGetter)() = nullptr;
  // Called on the owner after a write through reflection; null for none.
  void (*onChange)(Core::kwObject*) = nullptr;
};

// Binds the rows to the storage field and sets the storage field's default
// to the rows' defaults. The storage is 16 or 32 bits wide.
void kwBindSceneBitFields(Core::kwMetaObject* meta, const char* storage, const kwSceneBitField* rows, int count);

// The storage value holding every row's default.
constexpr unsigned kwSceneBitFieldDefaults(const kwSceneBitField* rows, int count) {
  unsigned value = 0;
  for (int i = 0; i < count; ++i) value |= rows[i].initial << rows[i].shift;
  return value;
}

}  // namespace Sg
