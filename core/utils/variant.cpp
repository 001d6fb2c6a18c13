/*
 * Implements the tagged value and the field kind that stores it in objects. The type's meta field
 * decides through kwVariantStorageOf() how the 16 bytes are treated, and takeFrom() and clear()
 * are the matching pair that acquires and drops a reference. Construction, assignment and
 * destruction are built on that pair, and the field's set, get and copy operations go through
 * assignment. Text is the common form for saving: the binary record stores a string-table
 * position, and reading it back runs the text through valueFromString().
 */
#include "core/utils/variant.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/object.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/directory_services.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/text/string_ref.h"

namespace Utils {

namespace {

// Longest kind and longest value, in characters, that valueFromString() accepts. The printing
// buffer of 1088 bytes has room for both at this limit: 511 + 1 + 511 + 1 = 1024.
constexpr size_t kPartLimit = 511;

// These views reinterpret the first storage word and are valid only when kwVariantStorageOf()
// gives the matching storage for the current type.
Core::kwObject*& objectWord(void* storage) { return *static_cast<Core::kwObject**>(storage); }
Core::kwStringRef& stringWord(void* storage) { return *static_cast<Core::kwStringRef*>(storage); }
Core::kwHandle& handleWord(void* storage) { return *static_cast<Core::kwHandle*>(storage); }
static_assert(sizeof(Core::kwHandle) <= sizeof(void*), "a handle fits the variant's first word");

}  // namespace

// Object references and strings are recognized by their exact type name, handles by class
// including derived kinds. Whatever matches none of these is copied as bytes with no reference
// counting, so a new counted kind needs a case here, in takeFrom() and in clear().
kwVariantStorage kwVariantStorageOf(const Core::kwMetaField* type) {
  if (type == nullptr) return kwVariantStorage::Plain;
  const char* name = type->getTypeName();
  if (std::strcmp(name, "kwObjectRefMetaField") == 0) return kwVariantStorage::ObjectRef;
  if (std::strcmp(name, "kwStringMetaField") == 0) return kwVariantStorage::String;
  if (type->isOfType(Core::kwHandleMetaField::getClassMetaSafe())) return kwVariantStorage::Handle;
  return kwVariantStorage::Plain;
}

// Null is never the same kind as anything, not even as another null.
bool kwSameKind(const Core::kwMetaField* a, const Core::kwMetaField* b) {
  if (a == nullptr || b == nullptr) return false;
  return a->getMeta() == b->getMeta();
}

Core::kwMetaField* kwGenericField(const char* className) {
  // The everyday kinds make their generic fields on first use; make sure of
  // them so that a lookup by name finds them.
  Core::kwIntMetaField::getGenericMetaFieldSafe();
  Core::kwFloatMetaField::getGenericMetaFieldSafe();
  Core::kwBoolMetaField::getGenericMetaFieldSafe();
  Core::kwStringMetaField::getGenericMetaFieldSafe();
  Core::kwObjectRefMetaField::getGenericMetaFieldSafe();
  return Core::kwFindMetaFieldPrototype(className);
}

kwVariant::kwVariant() : _type(kwGenericField("kwIntMetaField")) {}

// Only the type's own size is read from address, so a 4-byte float fills the first 4 bytes and the
// other 12 stay zero. With a null address the type is still set, which gives valueFromString() an
// empty value to parse into.
kwVariant::kwVariant(const void* address, Core::kwMetaField* type) : _type(type) {
  if (address != nullptr && type != nullptr) takeFrom(address, type, type->getTypeSize());
}

kwVariant::kwVariant(const kwVariant& other) : _type(other._type) {
  // The source is a full variant storage, so all 16 bytes can be read whatever size the type
  // reports.
  if (_type != nullptr) takeFrom(other._storage, _type, kStorageBytes);
}

kwVariant& kwVariant::operator=(const kwVariant& other) {
  if (this == &other) return *this;
  // Copy first: other may be held only through this variant's reference.
  kwVariant copy(other);
  // clear() picks its action from _type, so it has to run before the type is replaced.
  if (_type != nullptr) clear();
  _type = copy._type;
  // A reference fills only the first word. Without this reset, bytes of an earlier larger value
  // would remain behind it and make isEqual1() report a difference.
  std::memset(_storage, 0, sizeof(_storage));
  if (_type != nullptr) takeFrom(copy._storage, _type, kStorageBytes);
  return *this;
}

kwVariant::~kwVariant() {
  if (_type != nullptr) clear();
}

// Overwrites the storage without releasing what it held, so callers must pass through clear() or
// start from fresh storage.
void kwVariant::takeFrom(const void* address, Core::kwMetaField* type, int bytes) {
  switch (kwVariantStorageOf(type)) {
    case kwVariantStorage::ObjectRef: {
      Core::kwObject* object = *static_cast<Core::kwObject* const*>(address);
      objectWord(_storage) = object;
      if (object != nullptr) Core::kwObjectAddRef(object);
      break;
    }
    case kwVariantStorage::String:
      new (_storage) Core::kwStringRef(*static_cast<const Core::kwStringRef*>(address));
      break;
    case kwVariantStorage::Handle:
      // The variant holds one reference on the handle's record.
      new (_storage) Core::kwHandle(*static_cast<const Core::kwHandle*>(address));
      break;
    default:
      if (bytes > kStorageBytes) bytes = kStorageBytes;
      if (bytes > 0) std::memcpy(_storage, address, static_cast<size_t>(bytes));
      break;
  }
}

void kwVariant::clear() {
  switch (kwVariantStorageOf(_type)) {
    case kwVariantStorage::ObjectRef: {
      Core::kwObject* object = objectWord(_storage);
      // The word is emptied before the release, so code that the release sets off finds no stale
      // pointer here.
      objectWord(_storage) = nullptr;
      if (object != nullptr) object->release();
      break;
    }
    case kwVariantStorage::String:
      stringWord(_storage).~kwStringRef();
      // The type stays set, so the destructor may run clear() again later. A zeroed word stands
      // for an empty reference, as in a variant built from a null address.
      std::memset(_storage, 0, sizeof(void*));
      break;
    case kwVariantStorage::Handle:
      handleWord(_storage).~kwHandle();
      std::memset(_storage, 0, sizeof(void*));
      break;
    default:
      break;
  }
}

void kwVariantMetaField::valueToString(Core::kwStringRef& out, const kwVariant* value) {
  if (value == nullptr || value->getType() == nullptr) {
    out = Core::kwStringRef("0");
    return;
  }
  Core::kwStringRef inner;
  value->getType()->valueToString(inner, value->storage(), nullptr);
  const char* kind = value->getType()->getTypeName();
  // Counts the colon and the terminator: "kwIntMetaField" with "5" needs 14 + 1 + 1 + 1 = 17
  // bytes. A text that does not fit is replaced by "0" as a whole, not cut short.
  const size_t length = std::strlen(kind) + 1 + std::strlen(inner.c_str()) + 1;
  char stackText[1088];
  if (length > sizeof(stackText)) {
    out = Core::kwStringRef("0");
    return;
  }
  std::snprintf(stackText, sizeof(stackText), "%s:%s", kind, inner.c_str());
  out = Core::kwStringRef(stackText);
}

int kwVariantMetaField::valueFromString(kwVariant* variant, const char* text) {
  if (variant == nullptr || text == nullptr || std::strlen(text) < 3) return 0;
  // The first colon splits the text, so the value may contain more of them: "kwString:a:b" has the
  // kind "kwString" and the value "a:b".
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr || colon == text) return 0;
  const size_t kindLength = static_cast<size_t>(colon - text);
  const char* valueText = colon + 1;
  if (kindLength > kPartLimit || std::strlen(valueText) > kPartLimit) return 0;
  // Both the short kind name ("kwInt") and the printed class name
  // ("kwIntMetaField") are accepted, so a printed variant parses back.
  char name[kPartLimit + 16];
  std::memcpy(name, text, kindLength);
  name[kindLength] = '\0';
  constexpr const char kSuffix[] = "MetaField";
  const size_t suffixLength = sizeof(kSuffix) - 1;
  // The length test comes first because the pointer would otherwise start before name for a kind
  // shorter than the suffix.
  const bool hasSuffix = kindLength > suffixLength && std::strcmp(name + kindLength - suffixLength, kSuffix) == 0;
  // "kwInt" gets the suffix at position 5 and becomes "kwIntMetaField"; the copied size includes
  // the terminator. The 16 spare bytes in name leave room for this at the longest kind.
  if (!hasSuffix) std::memcpy(name + kindLength, kSuffix, sizeof(kSuffix));
  Core::kwMetaField* prototype = kwGenericField(name);
  if (prototype == nullptr) return 0;
  // Parsing goes into a separate variant, so a failure leaves the caller's value untouched and
  // parsed cleans up after itself.
  kwVariant parsed(nullptr, prototype);
  const int result = prototype->parseValue(parsed.storage(), valueText, nullptr);
  if (result == 0) return 0;
  *variant = parsed;
  return result;
}

KW_REGISTER_CLASS(kwVariantMetaField, KW_NO_FIELDS)

namespace {
kwVariant& variantIn(Core::kwMetaField* field, Core::kwObject* obj) { return *reinterpret_cast<kwVariant*>(field->valueIn(obj)); }
const kwVariant& variantIn(Core::kwMetaField* field, const Core::kwObject* obj) {
  return *reinterpret_cast<const kwVariant*>(field->valueIn(const_cast<Core::kwObject*>(obj)));
}
// Reverses the byte order: 0x01020304 becomes 0x04030201.
uint32_t swapWord(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }
}  // namespace

// value points to a whole kwVariant, type included, not to a bare value of the held kind.
void kwVariantMetaField::setValue(Core::kwObject* obj, const void* value) {
  if (value != nullptr) variantIn(this, obj) = *static_cast<const kwVariant*>(value);
}

void kwVariantMetaField::getValue(const Core::kwObject* obj, void* value) const {
  if (value != nullptr) {
    *static_cast<kwVariant*>(value) = variantIn(const_cast<kwVariantMetaField*>(this), obj);
  }
}

// Assignment first clears what the field holds, so its memory must already be a valid variant;
// zeroed memory qualifies because its type is null. copyValueReset() relies on the same clearing
// to drop the destination's reference.
void kwVariantMetaField::constructField(Core::kwObject* obj) { variantIn(this, obj) = kwVariant(nullptr, nullptr); }

void kwVariantMetaField::destructField(Core::kwObject* obj) {
  kwVariant& variant = variantIn(this, obj);
  if (variant.getType() != nullptr) variant.clear();
  // Without a type, a destructor that runs later has nothing left to release.
  variant.setType(nullptr);
}

// The deep, shared and clone copies all do the same: a held object gains one more reference and is
// not duplicated.
void kwVariantMetaField::copyValueDeep(Core::kwObject* destination, const Core::kwObject* source) {
  variantIn(this, destination) = variantIn(this, source);
}
void kwVariantMetaField::copyValueShared(Core::kwObject* destination, const Core::kwObject* source) {
  variantIn(this, destination) = variantIn(this, source);
}
void kwVariantMetaField::copyValueClone(Core::kwObject* destination, const Core::kwObject* source) {
  variantIn(this, destination) = variantIn(this, source);
}
void kwVariantMetaField::copyValueReset(Core::kwObject* destination, const Core::kwObject*) { constructField(destination); }

// Types are compared by pointer and values by bytes, so object references are equal only when they
// name the same object, and the floats 0.0 and -0.0 differ.
bool kwVariantMetaField::isEqual1(const Core::kwObject* a, const Core::kwObject* b) {
  const kwVariant& x = variantIn(this, a);
  const kwVariant& y = variantIn(this, b);
  return x.getType() == y.getType() && std::memcmp(x.storage(), y.storage(), kwVariant::kStorageBytes) == 0;
}

// Tells equal from different but gives no order, so the result cannot drive a sort.
int kwVariantMetaField::compare(const Core::kwObject* a, const Core::kwObject* b) { return isEqual1(a, b) ? 0 : 1; }

// Enters the same text that writeRawFieldMem() enters; both build it with valueToString() and have
// to stay in step.
int kwVariantMetaField::addValueToDirectory(void* value, Core::kwDirectory* directory) {
  Core::kwStringRef text;
  valueToString(text, static_cast<const kwVariant*>(value));
  Core::kwDirectoryAddToStringTable(directory, text);
  return -1;
}

int kwVariantMetaField::writeRawFieldMem(const void* value, void* destination, Core::kwDirectory* directory, int swap) {
  Core::kwStringRef text;
  valueToString(text, static_cast<const kwVariant*>(value));
  uint32_t word = static_cast<uint32_t>(Core::kwDirectoryAddToStringTable(directory, text));
  // Only the position is swapped, never the text: position 5 becomes 0x05000000.
  if (swap == 1) word = swapWord(word);
  std::memcpy(destination, &word, 4);
  return 4;
}

int kwVariantMetaField::readRawFieldMem(void* value, const void* source, Core::kwDirectory* directory, int swap) {
  uint32_t word;
  std::memcpy(&word, source, 4);
  // The swap has to be undone before the word can serve as a string-table position.
  if (swap == 1) word = swapWord(word);
  Core::kwStringRef text;
  Core::kwDirectoryGetString(text, directory, static_cast<int32_t>(word));
  auto* variant = static_cast<kwVariant*>(value);
  // A text that names no kind, or "0" (no type), leaves a variant without type.
  if (variant->getType() != nullptr) variant->clear();
  variant->setType(nullptr);
  if (text.get() != nullptr) valueFromString(variant, text.get());
  return 4;
}

int kwVariantMetaField::parseValue(void* value, const char* text, Core::kwDirectory*) {
  if (value == nullptr || text == nullptr) return 0;
  // Success reports the whole text as used, whatever count the inner parser returned: "kwInt:42"
  // gives 8.
  return valueFromString(static_cast<kwVariant*>(value), text) != 0 ? static_cast<int>(std::strlen(text)) : 0;
}

void kwVariantMetaField::valueToString(Core::kwStringRef& out, const void* value, Core::kwDirectory*) {
  valueToString(out, static_cast<const kwVariant*>(value));
}

}  // namespace Utils
