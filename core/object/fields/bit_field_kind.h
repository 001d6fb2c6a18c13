#pragma once

#include <cstdint>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"

// The bit-field kind: a group of `_bits` bits at `_shift` inside another
// integer field of the same object (the storage field, 1, 2, 4 or 8 bytes).
// The bit field has no bytes of its own: its value and raw sizes are 0 and
// its `_offset` is the storage field's, so the storage field carries the bits
// in object files. Values are given and returned in the width of the
// assignment kind (bool, unsigned short, unsigned int or an enum field),
// whose text operations are the bit field's text form.
//
// Mask m = 2^_bits - 1 (all ones for 32 bits or more); reading is
// (storage >> _shift) & m narrowed to the assignment width, never
// sign-extended; writing replaces exactly those bits. Any other storage or
// assignment width reads 0 and writes nothing.
//
// The default is one assignment value; it is kept in the kind itself (at
// most 8 bytes) rather than in the base's default block, whose size follows
// the value size (0 here).

namespace Core {

#define KW_FIELDS_kwBitFieldMetaField(F)                                                          \
  F(_shift, kwUnsignedIntMetaField)                                                               \
  F(_bits, kwUnsignedIntMetaField)                                                                \
  F(_storageMetaField, kwObjectRefMetaField, kwRefersTo<kwMetaField>(), kwNotCounted(), kwDeepCopy{1}) \
  F(_assignmentMetaField, kwObjectRefMetaField, kwRefersTo<kwMetaField>(), kwDeepCopy{1})

class kwBitFieldMetaField : public kwMetaField {
  KW_FIELD_KIND(kwBitFieldMetaField, kwMetaField, KW_FIELDS_kwBitFieldMetaField)
  kwBitFieldMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return nullptr; }
  // Drops the assignment field also when the object system is already
  // inactive (the field pass then does not run).
  void userRelease() override;
  int getTypeSize() const override { return 0; }
  int getAlignment() override { return 0; }
  int getRawSize() override { return 0; }
  void constructField(kwObject* obj) override;
  void constructFieldCustom(kwObject* /*obj*/) override {}
  void resetField(kwObject* obj) override { constructField(obj); }
  void setDefault(const void* value) override;
  void swapEndian(void* /*values*/, int /*count*/) override {}
  // value points at the storage value (object + `_offset`).
  int parseValue(void* value, const char* text, kwDirectory* context) override;
  void valueToString(kwStringRef& out, const void* value, kwDirectory* context) override;

  // The group of the object's storage value in an assignment width of 1, 2
  // or 4 bytes (zero-extended); 0 for other widths.
  int getValue(const void* object) const;
  using kwMetaField::getValue;
  // The group at storage into out, in the assignment width (1, 2, 4, 8).
  void getValue64(const void* storage, void* out) const;
  // Replaces the group at storage with value (given in the assignment
  // width; only the low 32 bits unless both widths are 8).
  void setValue(void* storage, const void* value) const;
  using kwMetaField::setValue;
  // The same for an int and a storage of 1, 2 or 4 bytes.
  void setValueFromInt(void* object, int value) const;

  // Registration: the storage field is the field whose slot equals the
  // storage slot, or the first of the list with the name.
  void setStorageMetaField(const void* storageSlot, const void* const slots[], kwMetaField* const fields[], unsigned count);
  void setStorageMetaFieldByName(kwMetaField* const fields[], int count, const kwStringRef& name);
  // Sets the storage field and takes its offset.
  void bindStorage(kwMetaField* storage);
  // The assignment kind (counted).
  void setAssignmentMetaField(kwMetaField* assignment);
  void setDefault(unsigned int value) { setDefaultWide(value); }
  void setDefault(int value) { setDefaultWide(static_cast<unsigned int>(value)); }
  void setDefault(bool value) { setDefaultWide(value ? 1u : 0u); }

  int getStorageWidth() const;
  int getAssignmentWidth() const;
  uint64_t getMask() const { return _bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << _bits) - 1; }

  uint32_t _shift = 0;
  uint32_t _bits = 0;
  kwMetaField* _storageMetaField = nullptr;     // not counted: a field of the same class
  kwMetaField* _assignmentMetaField = nullptr;  // counted

 private:
  void setDefaultWide(unsigned int value);
  uint64_t _defaultValue = 0;  // one assignment value (little-endian bytes)
  bool _hasDefault = false;
};

}  // namespace Core
