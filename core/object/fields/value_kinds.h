#pragma once

#include <cstdint>
#include <cstring>

#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration.h"

// The plain value kinds: fields that hold a bool or a number directly in the
// object (bool, char, int, pointer-sized int, long, float, short, unsigned
// short), the enum kind (a 32-bit enumerator value of a registered enum), the
// fixed-array kind of each, and the struct kind.
//
// Each plain kind is its layout row (kind_layout.h): host size and
// alignment, 32-bit platform size and alignment, raw width and text form. The
// meta-field base operations read the row, so these classes add only their
// default setters. Their values are plain bytes: construction (a copy of the
// default or zeros), copies, comparisons and byte swaps are the base
// operations over the value size.
//
// Host adaptations: the pointer-sized integer is intptr_t here (8 bytes),
// 4 bytes in binary records (range-checked when written) and the platform's
// pointer size in platform files; the long kind aligns to 8 in memory and to
// 4 in platform files.
//
// The bool, int, short, unsigned short and struct kinds are also built
// directly by their plain constructors before the object system is active;
// a plain-constructed field equals one made through its meta object.

namespace Core {

class kwMetaEnum;

// Default setters under the zero rule: a zero value (all bits clear) on a
// field without a default stores nothing; anything else sizes the default
// and copies.
template <class T>
void kwSetDefaultZeroRule(kwMetaField* field, T value) {
  T zero{};
  if (std::memcmp(&value, &zero, sizeof(T)) == 0 && field->getDefault() == nullptr) return;
  field->setDefault(static_cast<const void*>(&value));
}
// Array setters: the default is sized to the whole array, then every element
// takes the value (under the zero rule only when zeroRule is set).
template <class T>
void kwSetArrayDefault(kwMetaField* field, T value, bool zeroRule) {
  T zero{};
  if (zeroRule && std::memcmp(&value, &zero, sizeof(T)) == 0 && field->getDefault() == nullptr) return;
  field->setDefault(static_cast<const void*>(nullptr));
  auto* storage = static_cast<uint8_t*>(field->getDefault());
  if (storage == nullptr) return;
  const int count = field->getArrayCount();
  for (int i = 0; i < count; ++i) std::memcpy(storage + sizeof(T) * static_cast<size_t>(i), &value, sizeof(T));
}

// The layout rows of the plain kinds.
extern const kwKindLayout kwBoolLayout;
extern const kwKindLayout kwCharLayout;
extern const kwKindLayout kwIntLayout;
extern const kwKindLayout kwIntPtrLayout;
extern const kwKindLayout kwLongLayout;
extern const kwKindLayout kwFloatLayout;
extern const kwKindLayout kwEnumLayout;
extern const kwKindLayout kwShortLayout;
extern const kwKindLayout kwUnsignedShortLayout;

// The body of an array kind X of element kind E: the element count `_num`
// (registered, default 1) and the array's size rules (every size is the
// element's times `_num`; the element kind's text form handles one element).
#define KW_FIELDS_kwArrayKind(F) F(_num, kwIntMetaField, kwDefault(1))
#define KW_ARRAY_KIND_BODY(X, E)                                   \
  KW_FIELD_KIND(X, E, KW_FIELDS_kwArrayKind)                       \
  X() = default;                                                   \
  int getArrayCount() const override { return _num > 0 ? _num : 1; } \
  int32_t _num = 1;

class kwBoolMetaField : public kwMetaField {
  KW_FIELD_KIND(kwBoolMetaField, kwMetaField, KW_NO_FIELDS)
  kwBoolMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwBoolLayout; }
  // A stored byte other than 0 reads as true: a bool never holds another
  // value, whatever the file says.
  int readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) override;
  void normalizeElementBytes(void* element) const override {
    auto* byte = static_cast<unsigned char*>(element);
    *byte = *byte != 0 ? 1 : 0;
  }
  using kwMetaField::setDefault;
  void setDefault(bool value) { kwSetDefaultZeroRule(this, value); }
};
class kwBoolArrayMetaField : public kwBoolMetaField {
  KW_ARRAY_KIND_BODY(kwBoolArrayMetaField, kwBoolMetaField)
  using kwMetaField::setDefault;
  void setDefault(bool value) { kwSetArrayDefault(this, value, true); }
};

class kwCharMetaField : public kwMetaField {
  KW_FIELD_KIND(kwCharMetaField, kwMetaField, KW_NO_FIELDS)
  kwCharMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwCharLayout; }
  using kwMetaField::setDefault;
  // The low 8 bits of the argument.
  void setDefault(int value) { kwSetDefaultZeroRule(this, static_cast<int8_t>(value & 0xFF)); }
};
class kwCharArrayMetaField : public kwCharMetaField {
  KW_ARRAY_KIND_BODY(kwCharArrayMetaField, kwCharMetaField)
  using kwMetaField::setDefault;
  void setDefault(int value) { kwSetArrayDefault(this, static_cast<int8_t>(value & 0xFF), true); }
};

class kwIntMetaField : public kwMetaField {
  KW_FIELD_KIND(kwIntMetaField, kwMetaField, KW_NO_FIELDS)
  kwIntMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwIntLayout; }
  using kwMetaField::setDefault;
  void setDefault(int value) { kwSetDefaultZeroRule(this, static_cast<int32_t>(value)); }
};
class kwIntArrayMetaField : public kwIntMetaField {
  KW_ARRAY_KIND_BODY(kwIntArrayMetaField, kwIntMetaField)
  using kwMetaField::setDefault;
  void setDefault(int value) { kwSetArrayDefault(this, static_cast<int32_t>(value), false); }
};

class kwIntPtrMetaField : public kwMetaField {
  KW_FIELD_KIND(kwIntPtrMetaField, kwMetaField, KW_NO_FIELDS)
  kwIntPtrMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwIntPtrLayout; }
  using kwMetaField::setDefault;
  // Always stores.
  void setDefault(int value) {
    const intptr_t v = value;
    kwMetaField::setDefault(static_cast<const void*>(&v));
  }
};

class kwLongMetaField : public kwMetaField {
  KW_FIELD_KIND(kwLongMetaField, kwMetaField, KW_NO_FIELDS)
  kwLongMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwLongLayout; }
};

class kwFloatMetaField : public kwMetaField {
  KW_FIELD_KIND(kwFloatMetaField, kwMetaField, KW_NO_FIELDS)
  kwFloatMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwFloatLayout; }
  using kwMetaField::setDefault;
  // Only +0.0 counts as zero (its bits are all clear; -0.0's are not).
  void setDefault(float value) { kwSetDefaultZeroRule(this, value); }
};
class kwFloatArrayMetaField : public kwFloatMetaField {
  KW_ARRAY_KIND_BODY(kwFloatArrayMetaField, kwFloatMetaField)
  using kwMetaField::setDefault;
  void setDefault(float value) { kwSetArrayDefault(this, value, false); }
};

// The getter of a registered enum (registers it on first call).
using kwMetaEnumFunction = kwMetaEnum* (*)();

#define KW_FIELDS_kwEnumMetaField(F) F(_getMetaEnumFunction, kwRawRefMetaField, kwNotPersistent())

class kwEnumMetaField : public kwMetaField {
  KW_FIELD_KIND(kwEnumMetaField, kwMetaField, KW_FIELDS_kwEnumMetaField)
  kwEnumMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwEnumLayout; }
  // A number, else the whole text (up to 255 characters) as enumerator
  // name(s), else its first word; the value is unchanged on failure.
  int parseValue(void* value, const char* text, kwDirectory* context) override;
  // The enumerator name(s) of the value (of 0 for a null value).
  void valueToString(kwStringRef& out, const void* value, kwDirectory* context) override;
  // The operation the enum kind adds after the meta-field operations.
  virtual kwMetaEnum* getMetaEnum();

  using kwMetaField::setDefault;
  // Zero rule on the pointed-to value.
  void setDefault(const int32_t* value) {
    if (value != nullptr) kwSetDefaultZeroRule(this, *value);
  }
  void setDefault(int value) {
    const int32_t v = value;
    setDefault(&v);
  }

  kwMetaEnumFunction _getMetaEnumFunction = nullptr;  // set by registration code; not saved
};
class kwEnumArrayMetaField : public kwEnumMetaField {
  KW_ARRAY_KIND_BODY(kwEnumArrayMetaField, kwEnumMetaField)
};

class kwShortMetaField : public kwMetaField {
  KW_FIELD_KIND(kwShortMetaField, kwMetaField, KW_NO_FIELDS)
  kwShortMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwShortLayout; }
  using kwMetaField::setDefault;
  // Always stores (a zero default is kept too).
  void setDefault(short value) {
    const int16_t v = value;
    kwMetaField::setDefault(static_cast<const void*>(&v));
  }
};

class kwUnsignedShortMetaField : public kwMetaField {
  KW_FIELD_KIND(kwUnsignedShortMetaField, kwMetaField, KW_NO_FIELDS)
  kwUnsignedShortMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwUnsignedShortLayout; }
  using kwMetaField::setDefault;
  void setDefault(unsigned short value) { kwSetDefaultZeroRule(this, static_cast<uint16_t>(value)); }
};

// The unsigned 8- and 32-bit kinds ("%u"; the 8-bit kind keeps the low byte
// of its number and stores 0 when nothing was read); their array kinds are
// declared with the other unsigned array kinds below.
extern const kwKindLayout kwUnsignedCharLayout;
extern const kwKindLayout kwUnsignedIntLayout;

class kwUnsignedCharMetaField : public kwMetaField {
  KW_FIELD_KIND(kwUnsignedCharMetaField, kwMetaField, KW_NO_FIELDS)
  kwUnsignedCharMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwUnsignedCharLayout; }
  using kwMetaField::setDefault;
  void setDefault(unsigned char value) { kwSetDefaultZeroRule(this, static_cast<uint8_t>(value)); }
};

class kwUnsignedIntMetaField : public kwMetaField {
  KW_FIELD_KIND(kwUnsignedIntMetaField, kwMetaField, KW_NO_FIELDS)
  kwUnsignedIntMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwUnsignedIntLayout; }
  using kwMetaField::setDefault;
  void setDefault(unsigned int value) { kwSetDefaultZeroRule(this, static_cast<uint32_t>(value)); }
};

// "%u" arrays: the zero rule for unsigned char, always for unsigned int.
class kwUnsignedCharArrayMetaField : public kwUnsignedCharMetaField {
  KW_ARRAY_KIND_BODY(kwUnsignedCharArrayMetaField, kwUnsignedCharMetaField)
  using kwMetaField::setDefault;
  void setDefault(unsigned char value) { kwSetArrayDefault(this, static_cast<uint8_t>(value), true); }
};
class kwUnsignedIntArrayMetaField : public kwUnsignedIntMetaField {
  KW_ARRAY_KIND_BODY(kwUnsignedIntArrayMetaField, kwUnsignedIntMetaField)
  using kwMetaField::setDefault;
  void setDefault(unsigned int value) { kwSetArrayDefault(this, static_cast<uint32_t>(value), false); }
};
class kwShortArrayMetaField : public kwShortMetaField {
  KW_ARRAY_KIND_BODY(kwShortArrayMetaField, kwShortMetaField)
  using kwMetaField::setDefault;
  void setDefault(short value) { kwSetArrayDefault(this, static_cast<int16_t>(value), false); }
};
class kwUnsignedShortArrayMetaField : public kwUnsignedShortMetaField {
  KW_ARRAY_KIND_BODY(kwUnsignedShortArrayMetaField, kwUnsignedShortMetaField)
  using kwMetaField::setDefault;
  void setDefault(unsigned short value) { kwSetArrayDefault(this, static_cast<uint16_t>(value), false); }
};

// Unsigned 64-bit ("%llu"): 8 bytes everywhere, aligned to 4 in platform
// files (8 in memory, as the host requires). No default setter.
extern const kwKindLayout kwUnsignedLongLayout;
class kwUnsignedLongMetaField : public kwMetaField {
  KW_FIELD_KIND(kwUnsignedLongMetaField, kwMetaField, KW_NO_FIELDS)
  kwUnsignedLongMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwUnsignedLongLayout; }
};

// The pointer-sized unsigned integer and the size value. Host adaptation:
// the host value is uintptr_t / size_t (8 bytes); binary records keep the
// 4-byte form, range-checked when written (a value beyond 32 bits is
// reported and written as 0xFFFFFFFF) and zero-extended when read; platform
// files give them the platform's pointer size. Text: "%u" reads a 32-bit
// number (its low 32 bits when longer) into the wider value; the printer
// gives the whole host value.
extern const kwKindLayout kwUnsignedIntPtrLayout;
extern const kwKindLayout kwSizeTypeLayout;
class kwUnsignedIntPtrMetaField : public kwMetaField {
  KW_FIELD_KIND(kwUnsignedIntPtrMetaField, kwMetaField, KW_NO_FIELDS)
  kwUnsignedIntPtrMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwUnsignedIntPtrLayout; }
};
class kwSizeTypeMetaField : public kwMetaField {
  KW_FIELD_KIND(kwSizeTypeMetaField, kwMetaField, KW_NO_FIELDS)
  kwSizeTypeMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwSizeTypeLayout; }
  using kwMetaField::setDefault;
  // Always stores.
  void setDefault(size_t value) { kwMetaField::setDefault(static_cast<const void*>(&value)); }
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

// `_num` structs of `_typeSize` bytes; the callbacks run on each element.
// The type size is kept in 16 bits, like `_size`: a larger array reports
// only the low 16 bits of its byte size.
class kwStructArrayMetaField : public kwStructMetaField {
  KW_ARRAY_KIND_BODY(kwStructArrayMetaField, kwStructMetaField)
  int getTypeSize() const override { return static_cast<uint16_t>(_typeSize * getArrayCount()); }
  int getElementSize() const override { return _typeSize; }
  int getPlatformElementSize(int) const override { return _typeSize; }
  void instantiateValue(kwObject* obj) override;
  void destructField(kwObject* obj) override;
  void constructField(kwObject* obj) override;
};

// Values a kind hands to a custom KWZ saver: the KWZ writer (object-file
// layer) and its section under construction are opaque here.
class kwKWZSaver;
class kwKWZSaverFile;

// Kinds that convert their values for KWZ files themselves derive from this
// abstract kind; the KWZ writer calls saveKWZValue for every such value (a
// field of an object being written, or each element of a memory block) in
// place of its own conversion, then takes the value's platform-type-size
// bytes from the copy. 0 lets the writer go on, 1 makes the write fail.
class kwCustomKWZSaverMetaField : public kwMetaField {
  KW_FIELD_KIND(kwCustomKWZSaverMetaField, kwMetaField, KW_NO_FIELDS)
  kwCustomKWZSaverMetaField() = default;
  // object being written; writable copy of the value (at least the larger of
  // the type and platform type sizes); writer; section; byte position of the
  // value in the section; this field; counted flag; platform id of the file.
  virtual int saveKWZValue(kwObject* object, void* copy, kwKWZSaver* writer, kwKWZSaverFile* section, int position,
                           kwMetaField* field, int counted, int platform) = 0;
};

}  // namespace Core
