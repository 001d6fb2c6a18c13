#pragma once

#include <cstdint>
#include <cstring>

#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration.h"

// The plain value kinds that the object model's own metadata is built from
// (bool, int, short, unsigned short) and the struct kind. Their values are
// plain bytes: construction, copies, comparisons, raw forms and byte swaps
// are the meta-field base operations over the value size. The kinds' text
// forms come with the value kinds' own work; here they have their sizes,
// alignments, storage and default setters.
//
// These kinds are also built directly by their plain constructors before the
// object system is active (the bootstrap form of instantiateFromPool); a
// plain-constructed field equals one made through its meta object.

namespace Core {

// Default setters under the zero rule: a zero value on a field without a
// default stores nothing; anything else sizes the default and copies.
template <class T>
void kwSetDefaultZeroRule(kwMetaField* field, T value) {
  T zero{};
  if (std::memcmp(&value, &zero, sizeof(T)) == 0 && field->getDefault() == nullptr) return;
  field->setDefault(static_cast<const void*>(&value));
}

class kwBoolMetaField : public kwMetaField {
  KW_FIELD_KIND(kwBoolMetaField, kwMetaField, KW_NO_FIELDS)
  kwBoolMetaField() = default;
  using kwMetaField::setDefault;
  void setDefault(bool value) { kwSetDefaultZeroRule(this, value); }
  int getTypeSize() const override { return 1; }
  int getAlignment() override { return lazyAlignment(1); }
};

class kwIntMetaField : public kwMetaField {
  KW_FIELD_KIND(kwIntMetaField, kwMetaField, KW_NO_FIELDS)
  kwIntMetaField() = default;
  using kwMetaField::setDefault;
  void setDefault(int value) { kwSetDefaultZeroRule(this, static_cast<int32_t>(value)); }
  int getTypeSize() const override { return 4; }
  int getAlignment() override { return lazyAlignment(4); }
};

class kwShortMetaField : public kwMetaField {
  KW_FIELD_KIND(kwShortMetaField, kwMetaField, KW_NO_FIELDS)
  kwShortMetaField() = default;
  using kwMetaField::setDefault;
  // Always stores (a zero default is kept too).
  void setDefault(short value) {
    const int16_t v = value;
    kwMetaField::setDefault(static_cast<const void*>(&v));
  }
  int getTypeSize() const override { return 2; }
  int getAlignment() override { return lazyAlignment(2); }
};

class kwUnsignedShortMetaField : public kwMetaField {
  KW_FIELD_KIND(kwUnsignedShortMetaField, kwMetaField, KW_NO_FIELDS)
  kwUnsignedShortMetaField() = default;
  using kwMetaField::setDefault;
  void setDefault(unsigned short value) { kwSetDefaultZeroRule(this, static_cast<uint16_t>(value)); }
  int getTypeSize() const override { return 2; }
  int getAlignment() override { return lazyAlignment(2); }
};

// Construction callback of a struct value (the value's address).
using kwStructCallback = void (*)(void* value);

#define KW_FIELDS_kwStructMetaField(F)                                     \
  F(_typeSize, kwUnsignedShortMetaField, kwDefault<unsigned short>(1), kwNotPersistent()) \
  F(_cppConstructor, kwRawRefMetaField)                                   \
  F(_cppDestructor, kwRawRefMetaField)

// A struct described by its byte size, with optional construction and
// destruction callbacks. Its alignment is what registration code sets
// (setTypeAlignment); no default is filled in.
class kwStructMetaField : public kwMetaField {
  KW_FIELD_KIND(kwStructMetaField, kwMetaField, KW_FIELDS_kwStructMetaField)
  kwStructMetaField() { _size = 1; }
  int getTypeSize() const override { return _typeSize; }
  int getAlignment() override { return getAlignmentByte(); }
  void instantiateValue(kwObject* obj) override;
  void destructField(kwObject* obj) override;
  void constructField(kwObject* obj) override;
  void resetField(kwObject* obj) override { constructField(obj); }
  bool ownsConstruction() override { return _cppConstructor != nullptr; }
  void setTypeAlignment(int alignment) { setAlignmentByte(alignment); }

  uint16_t _typeSize = 1;
  kwStructCallback _cppConstructor = nullptr;
  kwStructCallback _cppDestructor = nullptr;
};

}  // namespace Core
