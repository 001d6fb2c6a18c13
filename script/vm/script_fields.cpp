#include "script/vm/script_fields.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "script/vm/enum_meta_field.h"
#include "script/vm/load_resolver.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"

namespace DotNet {

namespace {

constexpr int kMaxInstanceSize = kLargestInstanceBytes;

template <class K>
K* makeKind() {
  return K::instantiateFromPool(getScriptPool());
}

// The class an object-reference or handle field refers to: the resolved
// class, and for a binding class the engine class it serves (the field
// holds engine objects; a field that constructs its object must make the
// engine's, not a binding object the natives cannot use).
Core::kwMetaObject* referencedClass(const DotNetType& type) {
  return getNativeMeta(dynamic_cast<Core::kwMetaObject*>(type._meta));
}

// The field name of a record: <Name>suffix gives Name.
void fieldName(char* out, const char* text) {
  if (text[0] != '<') {
    std::snprintf(out, kLibraryNameBuffer, "%s", text);
    return;
  }
  const char* start = text + 1;
  const char* end = std::strchr(start, '>');
  const size_t length = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
  std::memcpy(out, start, length);
  out[length] = '\0';
}

// The copy-policy and persistence attribute names; false for any other.
bool applyPolicy(Core::kwMetaField* field, const char* name) {
  struct Policy {
    const char* name;
    int deep;     // -1: unchanged
    int shallow;  // -1: unchanged
  };
  static constexpr Policy kPolicies[] = {
      {"kwDeepCopyReferenceAttribute", 1, -1},   {"kwDeepCopyValueAttribute", 0, -1},
      {"kwDeepCopyResetAttribute", 3, -1},       {"kwShallowCopyReferenceAttribute", -1, 1},
      {"kwShallowCopyValueAttribute", -1, 0},    {"kwShallowCopyResetAttribute", -1, 3},
  };
  if (std::strcmp(name, "kwNonPersistentAttribute") == 0) {
    field->setPersistent(false);
    return true;
  }
  for (const Policy& policy : kPolicies) {
    if (std::strcmp(name, policy.name) != 0) continue;
    if (policy.deep >= 0) field->setDeepCopyKind(static_cast<uint32_t>(policy.deep));
    if (policy.shallow >= 0) field->setShallowCopyKind(static_cast<uint32_t>(policy.shallow));
    return true;
  }
  return false;
}

// The array kind of an element type; null when it has none.
Core::kwMetaField* makeArrayKind(uint32_t element, uint32_t flags) {
  switch (element) {
    case kElementTypeBoolean:
      return makeKind<Core::kwBoolArrayMetaField>();
    case kElementTypeI1:
      return makeKind<Core::kwCharArrayMetaField>();
    case kElementTypeU1:
      return makeKind<Core::kwUnsignedCharArrayMetaField>();
    case kElementTypeI2:
      return makeKind<Core::kwShortArrayMetaField>();
    case kElementTypeU2:
      return makeKind<Core::kwUnsignedShortArrayMetaField>();
    case kElementTypeI4:
    case kElementTypeValueType:
      return makeKind<Core::kwIntArrayMetaField>();
    case kElementTypeU4:
      return makeKind<Core::kwUnsignedIntArrayMetaField>();
    case kElementTypeR4:
      return makeKind<Core::kwFloatArrayMetaField>();
    case kElementTypeString:
      return makeKind<Core::kwStringArrayMetaField>();
    case kElementTypeClass:
    case kElementTypeObject:
      if ((flags & 1u) != 0) return makeKind<Core::kwHandleArrayMetaField>();
      if (Core::kwObjectRefArrayMetaField* field = makeKind<Core::kwObjectRefArrayMetaField>()) {
        field->_metaObject = Core::kwObject::getClassMetaSafe();
        return field;
      }
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

int fixedArrayElementBytes(uint32_t elementType, uint32_t flags) {
  // The sizes the array kinds of makeArrayKind give one element.
  switch (elementType) {
    case kElementTypeBoolean:
      return static_cast<int>(sizeof(bool));
    case kElementTypeI1:
    case kElementTypeU1:
      return 1;
    case kElementTypeI2:
    case kElementTypeU2:
      return 2;
    case kElementTypeI4:
    case kElementTypeValueType:
    case kElementTypeU4:
    case kElementTypeR4:
      return 4;
    case kElementTypeString:
      return static_cast<int>(sizeof(Core::kwStringRef));
    case kElementTypeClass:
    case kElementTypeObject:
      return (flags & 1u) != 0 ? static_cast<int>(sizeof(Core::kwHandle)) : static_cast<int>(sizeof(Core::kwObject*));
    default:
      return 0;
  }
}

uint32_t largestFixedArrayCount(uint32_t elementType, uint32_t flags) {
  const int bytes = fixedArrayElementBytes(elementType, flags);
  return bytes > 0 ? static_cast<uint32_t>(kLargestInstanceBytes / bytes) : 0u;
}

namespace {

// The element count of an array kind, then its size.
template <class K>
bool setCount(Core::kwMetaField* field, int32_t count) {
  auto* array = dynamic_cast<K*>(field);
  if (array == nullptr) return false;
  array->_num = count;
  return true;
}

void setArrayCount(Core::kwMetaField* field, int32_t count) {
  setCount<Core::kwBoolArrayMetaField>(field, count) || setCount<Core::kwCharArrayMetaField>(field, count) ||
      setCount<Core::kwUnsignedCharArrayMetaField>(field, count) || setCount<Core::kwShortArrayMetaField>(field, count) ||
      setCount<Core::kwUnsignedShortArrayMetaField>(field, count) || setCount<Core::kwIntArrayMetaField>(field, count) ||
      setCount<Core::kwUnsignedIntArrayMetaField>(field, count) || setCount<Core::kwFloatArrayMetaField>(field, count) ||
      setCount<Core::kwStringArrayMetaField>(field, count) || setCount<Core::kwHandleArrayMetaField>(field, count) ||
      setCount<Core::kwObjectRefArrayMetaField>(field, count);
  field->_size = static_cast<uint16_t>(std::min(field->getTypeSize(), 0xFFFF));
}

}  // namespace

int createField(kwDotNetLoadResolver* resolver, Core::kwMetaObject* meta, const LibraryFieldRecord& record,
                char* why, size_t size) {
  const LibraryImage* image = resolver != nullptr ? resolver->_image : nullptr;
  if (image == nullptr || meta == nullptr) return 1;
  const char* recordName = image->text(record.name);
  if (recordName == nullptr) recordName = "";
  auto refuse = [&](const char* reason) {
    if (why != nullptr && size > 0) {
      std::snprintf(why, size, "class %s: field %s %s", meta->getName().c_str(), recordName, reason);
    }
    return 1;
  };
  DotNetType type(nullptr, kElementTypeVoid);
  resolveTypeTriple(resolver, record.type, &type);
  const uint32_t element = type.getElementType();
  const uint32_t word = record.defaultWord;
  // The text of a default given as blob offset + 1 (0: none).
  const char* defaultText = nullptr;
  auto readText = [&]() {
    defaultText = word != 0 ? image->text(word - 1) : nullptr;
    return word == 0 || defaultText != nullptr;
  };

  Core::kwMetaField* field = nullptr;
  if (type.isArray()) {
    field = makeArrayKind(element, record.flags);
    if (field == nullptr) return refuse("has an element type without a field kind");
    // The array's bytes, not only its count, must fit an instance (its size
    // is kept in 16 bits).
    if (word > largestFixedArrayCount(element, record.flags)) {
      field->release();
      return refuse("is an array too long for an engine instance");
    }
    setArrayCount(field, word > 0 ? static_cast<int32_t>(word) : 1);
    if (auto* strings = dynamic_cast<Core::kwStringArrayMetaField*>(field)) strings->setDefault(Core::kwStringRef(""));
  } else {
    switch (element) {
      case kElementTypeBoolean:
        if (auto* f = makeKind<Core::kwBoolMetaField>()) f->setDefault(word != 0), field = f;
        break;
      case kElementTypeI1:
        if (auto* f = makeKind<Core::kwCharMetaField>()) f->setDefault(static_cast<int>(static_cast<int8_t>(word))), field = f;
        break;
      case kElementTypeU1:
        if (auto* f = makeKind<Core::kwUnsignedCharMetaField>()) f->setDefault(static_cast<unsigned char>(word)), field = f;
        break;
      case kElementTypeI2:
        if (auto* f = makeKind<Core::kwShortMetaField>()) f->setDefault(static_cast<short>(word & 0xFFFFu)), field = f;
        break;
      case kElementTypeU2:
        if (auto* f = makeKind<Core::kwUnsignedShortMetaField>()) f->setDefault(static_cast<unsigned short>(word)), field = f;
        break;
      case kElementTypeI4:
      case kElementTypeValueType:
        if (auto* f = makeKind<Core::kwIntMetaField>()) f->setDefault(static_cast<int>(word)), field = f;
        break;
      case kElementTypeU4:
        if (auto* f = makeKind<Core::kwUnsignedIntMetaField>()) f->setDefault(static_cast<unsigned int>(word)), field = f;
        break;
      case kElementTypeR4: {
        float value = 0.0f;
        std::memcpy(&value, &word, sizeof(value));
        if (auto* f = makeKind<Core::kwFloatMetaField>()) f->setDefault(value), field = f;
        break;
      }
      case kElementTypeString:
        if (!readText()) return refuse("has a default text outside the identifier blob");
        if (auto* f = makeKind<Core::kwStringMetaField>()) {
          if (defaultText != nullptr) f->setDefault(defaultText);
          field = f;
        }
        break;
      case kElementTypeClass:
      case kElementTypeObject:
        if (auto* metaEnum = dynamic_cast<Core::kwMetaEnum*>(type._meta)) {
          if (auto* f = makeKind<kwDotNetEnumMetaField>()) {
            Core::kwObjectReplaceRef(f->_definedMetaEnum, metaEnum);
            f->_definedMetaEnum = metaEnum;
            f->setDefault(static_cast<int>(word));
            field = f;
          }
          break;
        }
        if ((record.flags & 1u) != 0) {
          if (!readText()) return refuse("has a handle text outside the identifier blob");
          if (auto* f = makeKind<Core::kwHandleMetaField>()) {
            f->_metaObject = referencedClass(type);
            if (defaultText != nullptr) {
              Core::kwHandle handle;
              handle.fromString(defaultText);
              if (!handle.isNull()) f->setDefault(handle);
            }
            field = f;
          }
          break;
        }
        if (auto* f = makeKind<Core::kwObjectRefMetaField>()) {
          f->_metaObject = referencedClass(type);
          if ((record.flags & 2u) != 0) {
            f->_construct = true;
          } else {
            if (!readText()) {
              f->release();
              return refuse("has a handle text outside the identifier blob");
            }
            if (defaultText != nullptr) {
              Core::kwHandle handle;
              handle.fromString(defaultText);
              if (Core::kwObject* object = handle.getObject()) f->setDefault(object);
            }
          }
          if (f->_metaObject != nullptr && f->_metaObject->isOfType(Core::kwMetaObject::getClassMetaSafe())) {
            f->setDeepCopyKind(Core::kwCopyShared);
          }
          field = f;
        }
        break;
      default:
        return refuse("has a type without a field kind (an unresolved class, or a type such as char, long or double)");
    }
  }
  if (field == nullptr) return refuse("could not be made (out of memory)");

  char name[kLibraryNameBuffer];
  fieldName(name, recordName);
  field->setFieldName(name);

  for (int i = 0; i < record.attributeCount; ++i) {
    const int index = record.firstAttribute + i;
    const char* attributeName = image->text(image->attribute(index).className);
    if (attributeName != nullptr && applyPolicy(field, attributeName)) continue;
    Core::kwObject* attribute = createEngineAttribute(*image, index);
    if (attribute == nullptr) continue;
    if (field->_attributes == nullptr) field->_attributes = Core::kwObjectList::instantiateFromPool(getScriptPool());
    if (auto* list = dynamic_cast<Core::kwObjectList*>(field->_attributes)) list->append(attribute);
    attribute->release();
  }

  const int alignment = std::max(field->getAlignment(), 1);
  const int start = meta->getInstanceSize() < 0 ? 0 : meta->getInstanceSize();
  const int offset = (start + alignment - 1) / alignment * alignment;
  if (offset + field->getTypeSize() > kMaxInstanceSize) {
    field->release();
    return refuse("makes the class larger than an engine instance can be (64 KiB)");
  }
  meta->addField(field);
  field->release();
  return 0;
}

Core::kwObject* createEngineAttribute(const LibraryImage& image, int index) {
  if (index < 0 || index >= image.attributeCount()) return nullptr;
  const LibraryAttributeRecord record = image.attribute(index);
  const char* name = image.text(record.className);
  if (name == nullptr) return nullptr;
  Core::kwMetaObject* klass = Core::kwFindMetaObject(name);
  if (klass == nullptr) {
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return nullptr;
    klass = Core::kwFindMetaObject(dot + 1);
    if (klass == nullptr) return nullptr;
  }
  if (klass->getAttribute(Core::kwRuntimeAttribute::getClassMetaSafe(), false) == nullptr) return nullptr;
  Core::kwObject* attribute = klass->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdMetaData));
  if (attribute == nullptr) return nullptr;
  Core::kwMetaObject* stringKind = Core::kwStringMetaField::getClassMetaSafe();
  Core::kwMetaObject* boolKind = Core::kwBoolMetaField::getClassMetaSafe();
  for (int i = 0; i < record.count; ++i) {
    const char* fieldNameText = image.text(image.argumentWord(record.firstName + i));
    const char* valueText = image.text(image.argumentWord(record.firstValue + i));
    Core::kwMetaField* field = attribute->getMeta()->getMetaFieldByName(fieldNameText);
    if (field == nullptr || valueText == nullptr || (field->getMeta() != stringKind && field->getMeta() != boolKind)) {
      attribute->release();
      return nullptr;
    }
    field->setFieldFromString(attribute, valueText, nullptr);
  }
  return attribute;
}

}  // namespace DotNet
