/*
 * Gives fields that hold a type pair their default value, binary record, text form, comparison and
 * directory entries. The binary writer and reader mirror each other, with the meta in the first
 * four bytes and the type word in the next four, and both leave object references to the engine's
 * reference kind. The text reader and writer meet in the element type attribute, which links a
 * class name to a simple type. Any value that cannot be read becomes the void pair.
 */
#include "script/vm/type_meta_field.h"

#include <cstring>

#include "core/object/fields/directory_services.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/text/report.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/type_attributes.h"

namespace DotNet {

// Host 16 bytes aligned to 8; two pointer words of 32-bit platforms aligned
// to 4; an 8-byte record of its own.
const Core::kwKindLayout kTypePairLayout{sizeof(DotNetType), alignof(DotNetType), 8, 1, 4, 8, Core::kwRawForm::kOwn,
                                          nullptr, nullptr, nullptr};

namespace {

// Runs as a registration step of DotNetTypeList and puts this field kind in place of the element
// kind of its _data field.
void overrideTypeListElements(Core::kwMetaObject* meta) {
  Core::kwReplaceElementField(meta, "_data", DotNetTypeMetaField::getGenericMetaFieldSafe(), false,
                              &DotNetTypeList::_dataMetaField);
}

DotNetType* pairsOf(void* values) { return static_cast<DotNetType*>(values); }

// The copy through memcpy allows any alignment of the record. Only a swap of exactly 1 reverses
// the bytes, so 0x01020304 reads as 0x04030201.
uint32_t load32(const uint8_t* p, int swap) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swap == 1 ? __builtin_bswap32(v) : v;
}
void store32(uint8_t* p, uint32_t v, int swap) {
  if (swap == 1) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

Core::kwMetaField* objectKind() { return Core::kwObjectRefMetaField::getGenericMetaFieldSafe(); }

// The element type a class's element-type attribute names, or -1.
int attributeElementType(const Core::kwMetaObject* meta) {
  // The cast relies on getAttribute answering with an attribute of the class it was asked for, or
  // null.
  const auto* attribute = static_cast<const kwDotNetElementTypeAttribute*>(
      meta->getAttribute(kwDotNetElementTypeAttribute::getClassMetaSafe(), false));
  return attribute != nullptr ? static_cast<int>(attribute->_value) : -1;
}

// The name of the first registered class whose element-type attribute names
// element, or null.
const char* simpleTypeName(uint32_t element) {
  // Walks the registry on every call, so the registration order decides when several classes name
  // the same element type. The text returned belongs to the class's name.
  const Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  if (registry == nullptr) return nullptr;
  for (int i = 0; i < registry->getMetaObjectCount(); ++i) {
    const Core::kwMetaObject* meta = registry->getMetaObject(i);
    if (meta != nullptr && attributeElementType(meta) == static_cast<int>(element)) return meta->getName().c_str();
  }
  return nullptr;
}

// The longest name in characters. The reading buffer adds 1 for the end mark; the writing buffer
// adds 3, for "[]" and the end mark.
constexpr int kTypeNameLimit = 64;

}  // namespace

KW_REGISTER_CLASS(DotNetTypeMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(DotNetTypeList, KW_NO_FIELDS, ::Core::kwClassStep{&overrideTypeListElements})

void DotNetTypeMetaField::constructField(Core::kwObject* obj) {
  // A default set on the field goes first; without one the void pair is copied in.
  const void* value = getDefault();
  if (value != nullptr) {
    std::memcpy(valueIn(obj), value, sizeof(DotNetType));
  } else {
    std::memcpy(valueIn(obj), &kVoidType, sizeof(DotNetType));
  }
}

}  // namespace DotNet

namespace DotNet {

int DotNetTypeMetaField::writeRawFieldMem(const void* value, void* destination, Core::kwDirectory* directory, int swap) {
  auto* out = static_cast<uint8_t*>(destination);
  const DotNetType& type = *static_cast<const DotNetType*>(value);
  if (type.isSimple()) {
    // A simple pair writes 0 even if its meta pointer is set, because the reader refuses any other
    // word there.
    store32(out, 0, swap);
  } else {
    // The reference kind takes the address of a pointer to the object, hence the local copy.
    const void* meta = type._meta;
    objectKind()->writeRawFieldMem(&meta, out, directory, swap);
  }
  store32(out + 4, type._flags, swap);
  return 8;
}

int DotNetTypeMetaField::readRawFieldMem(void* value, const void* source, Core::kwDirectory* directory, int swap) {
  const auto* in = static_cast<const uint8_t*>(source);
  DotNetType& type = *static_cast<DotNetType*>(value);
  // Set first, so that the early returns below leave the void pair behind.
  type = kVoidType;
  // The type word is read before the meta because its simple flag decides how the first four bytes
  // are to be understood.
  const uint32_t flags = load32(in + 4, swap);
  Core::kwBaseMeta* meta = nullptr;
  if ((flags & kIsSimple) != 0) {
    if (load32(in, swap) != 0) {
      Core::kwReportError("DotNet: a script type record of field %s holds a raw meta word; it reads as Void.",
                          _fieldName.c_str());
      return 8;
    }
  } else {
    void* object = nullptr;
    objectKind()->readRawFieldMem(&object, in, directory, swap);
    // A null reference is no error: the pair then keeps the type word from the record with no
    // meta.
    if (object != nullptr) {
      // The reference may name any object, so the cast has to prove that it is a meta before the
      // pair may point to it.
      meta = dynamic_cast<Core::kwBaseMeta*>(static_cast<Core::kwObject*>(object));
      if (meta == nullptr) {
        Core::kwReportError("DotNet: a script type record of field %s names an object that is no type; it reads as Void.",
                            _fieldName.c_str());
        return 8;
      }
    }
  }
  type = DotNetType(meta, flags);
  return 8;
}

// Two null blocks are equal, one null block is not. The length is in bytes and counts whole pairs
// only: 40 bytes compare two pairs of 16.
bool DotNetTypeMetaField::isMemoryEqual(const Core::kwMemory* a, const Core::kwMemory* b, int bytes) {
  if (a->getData() == b->getData()) return true;
  if (a->getData() == nullptr || b->getData() == nullptr) return false;
  const DotNetType* x = pairsOf(a->getData());
  const DotNetType* y = pairsOf(b->getData());
  for (int i = 0; i < bytes / static_cast<int>(sizeof(DotNetType)); ++i) {
    if (!(x[i] == y[i])) return false;
  }
  return true;
}

bool DotNetTypeMetaField::isEqual1(const Core::kwObject* a, const Core::kwObject* b) {
  return *reinterpret_cast<const DotNetType*>(valueIn(a)) == *reinterpret_cast<const DotNetType*>(valueIn(b));
}

int DotNetTypeMetaField::addValueToDirectory(void* value, Core::kwDirectory* directory) {
  if (value == nullptr) return 0;
  const DotNetType& type = *pairsOf(value);
  // A simple pair refers to no object, so it adds nothing to the directory.
  if (!type.isSimple() && type._meta != nullptr) Core::kwDirectoryAddObjectEntry(directory, type._meta, nullptr);
  return 0;
}

int DotNetTypeMetaField::addMemoryToDirectory(Core::kwDirectory* directory, Core::kwMetaField* owner, void*,
                                              Core::kwMemory* block, int alignment, bool counted) {
  if (block != nullptr && block->getData() != nullptr) {
    // The size of the block sets the number of pairs, and their metas are entered before the block
    // itself.
    for (int i = 0; i < static_cast<int>(block->getSize() / sizeof(DotNetType)); ++i) {
      addValueToDirectory(pairsOf(block->getData()) + i, directory);
    }
  }
  return Core::kwDirectoryAddMemoryEntry(directory, owner, block, this, alignment, nullptr, counted);
}

// Returns the number of characters used, also when the name is unknown and the pair stays void.
// For "Foo[]&" the name is "Foo" and the result is 5, which leaves the "&" to the caller.
int DotNetTypeMetaField::parseValue(void* value, const char* text, Core::kwDirectory*) {
  DotNetType& type = *static_cast<DotNetType*>(value);
  type = kVoidType;
  if (text == nullptr) return 0;
  char name[kTypeNameLimit + 1];
  int length = 0;
  while (text[length] != '\0' && text[length] != '&' && text[length] != ':' && text[length] != '[') {
    // A name of exactly 64 characters still passes; a 65th stops here with the void pair and a
    // result of 64.
    if (length == kTypeNameLimit) return length;  // no type name is this long
    name[length] = text[length];
    ++length;
  }
  name[length] = '\0';
  int consumed = length;
  bool array = false;
  // Skips each bracket group with its contents, so "[,]" and "[][]" are used up whole and set the
  // same single flag. An unclosed group ends at ":" or at the end of the text.
  while (text[consumed] == '[') {
    array = true;
    while (text[consumed] != '\0' && text[consumed] != ':' && text[consumed] != ']') ++consumed;
    if (text[consumed] == ']') ++consumed;
  }
  // Classes are looked up before enums, so a class wins when both have the name.
  if (Core::kwMetaObject* meta = Core::kwFindMetaObject(name)) {
    const int element = attributeElementType(meta);
    if (element >= 0) {
      uint32_t flags = static_cast<uint32_t>(element);
      // Object stays without the simple flag, since its values are object references; it becomes a
      // pair with a null meta.
      if (flags != kElementTypeObject) flags |= kIsSimple;
      if (array) flags |= kIsArray;
      type = DotNetType(nullptr, flags);
    } else {
      type = DotNetType(meta, kElementTypeObject);
    }
  } else if (Core::kwMetaEnum* metaEnum = Core::kwFindMetaEnum(name)) {
    type = DotNetType(metaEnum, kElementTypeObject);
  }
  return consumed;
}

void DotNetTypeMetaField::valueToString(Core::kwStringRef& out, const void* value, Core::kwDirectory*) {
  if (value == nullptr) {
    out.assign("Void");
    return;
  }
  const DotNetType& type = *static_cast<const DotNetType*>(value);
  if (!type.isSimple()) {
    DotNetData::getTypeName(out, type);
    return;
  }
  const char* name = simpleTypeName(type.getElementType());
  char buffer[kTypeNameLimit + 3];
  size_t length = 0;
  // Cutting the name at 64 characters keeps room in the buffer for the brackets and the end mark.
  for (const char* c = name != nullptr ? name : "Void"; *c != '\0' && length < kTypeNameLimit; ++c) buffer[length++] = *c;
  if (type.isArray()) {
    buffer[length++] = '[';
    buffer[length++] = ']';
  }
  buffer[length] = '\0';
  out.assign(buffer);
}

}  // namespace DotNet
