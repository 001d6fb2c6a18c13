#pragma once

#include <cstdint>

// A small tagged value: 16 bytes of storage laid out as the type's meta field
// lays the value out in an object, and the meta field that is the value's
// kind. Object references, interned strings and handles hold one reference
// in the first storage word; every other kind is plain bytes.
//
// First form: kwVariantMetaField is a plain helper holding the text form; it
// joins the registered meta-field kinds when the field-kind set grows a
// variant row.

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

class kwVariantMetaField {
 public:
  // "ClassName:value"; "0" for a missing variant or one without type.
  static void valueToString(Core::kwStringRef& out, const kwVariant* value);
  // Parses "Kind:value" or "KindMetaField:value" (the printed form) into
  // variant; nonzero on success, 0 on failure (variant unchanged then).
  static int valueFromString(kwVariant* variant, const char* text);
};

}  // namespace Utils
