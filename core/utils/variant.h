#pragma once

#include <cstdint>

// A small tagged value: 16 bytes of storage laid out as the type's meta field
// lays the value out in an object, and the meta field that is the value's
// kind. Object references, interned strings and handles hold one reference
// in the first storage word; every other kind is plain bytes.
//
// kwVariantMetaField is the registered kind of variant fields. Its text form
// is "Kind:value" (see below). Copies, resets and destruction go through
// the variant's own operations, so the references it holds stay counted. A
// binary record holds the text form as a string of the file's string
// table; the platform files have no form for it.

#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration_macros.h"

namespace Core {
class kwMetaField;
class kwStringRef;
}  // namespace Core

namespace Utils {

// How a kind keeps its value in the variant's storage.
enum class kwVariantStorage { Plain, ObjectRef, String, Handle };
kwVariantStorage kwVariantStorageOf(const Core::kwMetaField* type);
// True when both fields are of the same kind (the same meta-field class).
bool kwSameKind(const Core::kwMetaField* a, const Core::kwMetaField* b);
// The generic field of a kind by class name, or null.
Core::kwMetaField* kwGenericField(const char* className);

class kwVariant {
 public:
  static constexpr int kStorageBytes = 16;

  // The integer 0.
  kwVariant();
  // A copy of the value at address (null: zero storage) of the given type.
  kwVariant(const void* address, Core::kwMetaField* type);
  kwVariant(const kwVariant& other);
  kwVariant& operator=(const kwVariant& other);
  ~kwVariant();

  // Drops a held reference and zeroes the first word; the type stays.
  void clear();

  Core::kwMetaField* getType() const { return _type; }
  void setType(Core::kwMetaField* type) { _type = type; }
  void* storage() { return _storage; }
  const void* storage() const { return _storage; }

 private:
  void takeFrom(const void* address, Core::kwMetaField* type, int bytes);

  alignas(16) uint8_t _storage[kStorageBytes] = {};
  Core::kwMetaField* _type = nullptr;
};

class kwVariantMetaField : public Core::kwMetaField {
  KW_FIELD_KIND(kwVariantMetaField, Core::kwMetaField, KW_NO_FIELDS)
 public:
  kwVariantMetaField() = default;

  // "ClassName:value"; "0" for a missing variant or one without type.
  static void valueToString(Core::kwStringRef& out, const kwVariant* value);
  // Parses "Kind:value" or "KindMetaField:value" (the printed form) into
  // variant; nonzero on success, 0 on failure (variant unchanged then).
  static int valueFromString(kwVariant* variant, const char* text);

  int getTypeSize() const override { return static_cast<int>(sizeof(kwVariant)); }
  int getAlignment() override { return static_cast<int>(alignof(kwVariant)); }
  void setValue(Core::kwObject* obj, const void* value) override;
  void getValue(const Core::kwObject* obj, void* value) const override;
  // A field holds a variant without type until it is given one.
  void constructField(Core::kwObject* obj) override;
  void destructField(Core::kwObject* obj) override;
  void copyValueDeep(Core::kwObject* destination, const Core::kwObject* source) override;
  void copyValueShared(Core::kwObject* destination, const Core::kwObject* source) override;
  void copyValueClone(Core::kwObject* destination, const Core::kwObject* source) override;
  void copyValueReset(Core::kwObject* destination, const Core::kwObject* source) override;
  // Same type and same storage bytes.
  bool isEqual1(const Core::kwObject* a, const Core::kwObject* b) override;
  int compare(const Core::kwObject* a, const Core::kwObject* b) override;
  // The binary form: the string-table position of the text form.
  int getRawSize() override { return isPersistent() ? 4 : 0; }
  int addValueToDirectory(void* value, Core::kwDirectory* directory) override;
  int writeRawFieldMem(const void* value, void* destination, Core::kwDirectory* directory, int swap) override;
  int readRawFieldMem(void* value, const void* source, Core::kwDirectory* directory, int swap) override;
  void swapEndian(void*, int) override {}
  void swapFieldEndian(Core::kwObject*) override {}
  // The text form; a text that does not parse leaves the value as it is
  // (result 0).
  int parseValue(void* value, const char* text, Core::kwDirectory* context) override;
  void valueToString(Core::kwStringRef& out, const void* value, Core::kwDirectory* context) override;
};

}  // namespace Utils
