/*
 * Implements fields that hold pointers: the shared base, counted object references, their arrays,
 * and raw pointers. Values are reached as slots of one native pointer each, and in raw and text
 * form a slot becomes the index of its object in a directory. Object fields route most writes
 * through storeElement, which keeps reference counts balanced, while creation, copying and
 * destruction decide who owns the creation reference. The base class and the raw kinds move
 * pointers without counting them.
 */
#include "core/object/fields/ref_kinds.h"

#include <cstdio>
#include <cstring>

#include "core/object/containers/data_list.h"
#include "core/object/containers/hash_table.h"
#include "core/object/fields/directory_services.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/value_text.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/object_memory.h"
#include "core/object/meta/raw_swap.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_ref.h"

namespace Core {

KW_REGISTER_CLASS(kwRefMetaField, KW_FIELDS_kwRefMetaField, kwAbstract{})
KW_REGISTER_CLASS(kwObjectRefMetaField, KW_FIELDS_kwObjectRefMetaField, kwBootstrapClass{})
KW_REGISTER_CLASS(kwObjectRefArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwRawRefMetaField, KW_NO_FIELDS, kwBootstrapClass{})
KW_REGISTER_CLASS(kwRawRefArrayMetaField, KW_FIELDS_kwArrayKind)

// One native pointer | one pointer word in platform files | a 4-byte
// directory index in binary records | no text form of a single value.
const kwKindLayout kwRefLayout{sizeof(void*), alignof(void*), 4, 1, 4, 4, kwRawForm::kOwn, nullptr, nullptr, nullptr};

namespace {

constexpr int kPointer = static_cast<int>(sizeof(void*));

// Addresses print as 0x followed by hex digits (0x0 for null) on every host.
struct AddressText {
  char text[24];
  explicit AddressText(const void* address) {
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
  }
};

// Copies the bytes instead of casting, so the slot needs no particular type or alignment. With
// 8-byte pointers, element 3 starts at byte 24.
kwObject* objectAt(const void* values, int i) {
  kwObject* object;
  std::memcpy(&object, static_cast<const uint8_t*>(values) + static_cast<size_t>(i) * kPointer, sizeof(object));
  return object;
}

void storeAt(void* values, int i, const void* pointer) {
  std::memcpy(static_cast<uint8_t*>(values) + static_cast<size_t>(i) * kPointer, &pointer, sizeof(pointer));
}

// A 0xFF byte ends the text just as a terminating zero does.
bool endOfText(char c) { return c == '\0' || static_cast<unsigned char>(c) == 0xFF; }

// The position just past the next c at or after i, or -1 when the text ends
// first.
int skipPast(const char* text, int i, char c) {
  while (!endOfText(text[i]) && text[i] != c) ++i;
  // In "ab{c" a search for '{' from 0 stops at 2 and returns 3.
  return endOfText(text[i]) ? -1 : i + 1;
}

}  // namespace

// ---- Reference base ----

void* kwRefMetaField::loadPointer(const kwObject* obj, int element) const { return objectAt(valueIn(obj), element); }

// Writes the slot without touching any reference count. Code that stores counted objects adds and
// releases around this call, as storeElement does.
void kwRefMetaField::storePointer(kwObject* obj, void* value, int element) const { storeAt(valueIn(obj), element, value); }

// Treats the slots as raw memory: whatever they held is overwritten, not released.
void kwRefMetaField::initializeStorage(kwObject* obj) { std::memset(valueIn(obj), 0, static_cast<size_t>(getTypeSize())); }
void kwRefMetaField::clearStorage(kwObject* obj) { std::memset(valueIn(obj), 0, static_cast<size_t>(getTypeSize())); }

// Orders by address and looks at the first element alone, so the order says nothing about the
// contents of the objects and can differ from one run to the next.
int kwRefMetaField::compare(const kwObject* a, const kwObject* b) {
  const auto pa = reinterpret_cast<uintptr_t>(loadPointer(a));
  const auto pb = reinterpret_cast<uintptr_t>(loadPointer(b));
  return pa == pb ? 0 : (pa < pb ? -1 : 1);
}

// Writes one 32-bit index for each element, so an array of three takes 12 bytes. Null pointers, a
// null directory and objects the directory does not know are all written as -1.
int kwRefMetaField::writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) {
  const int count = getArrayCount();
  auto* out = static_cast<uint8_t*>(destination);
  for (int i = 0; i < count; ++i) {
    const void* pointer = objectAt(value, i);
    int32_t n = -1;
    if (directory != nullptr && pointer != nullptr) {
      n = kwDirectoryIndexOf(directory, pointer);
      if (n < 0) {
        // The element is reported but still written, as -1, so the record keeps its size and the
        // following elements their positions.
        n = -1;
        const void* address = static_cast<const uint8_t*>(value) + static_cast<size_t>(i) * kPointer;
        // A field that belongs to no class has no owner name to print, hence the two forms of the
        // message.
        kwMetaObject* owner = getParentMetaObject();
        const AddressText at(address), to(pointer);
        if (owner != nullptr) {
          KW_REPORT_BREAK(kwReportError(
              "%s->%s(%s)->writeRawFieldMem()%s[0] = %s, Not in directory\nDid you modify the object after adding it to the directory?",
              owner->getName().c_str(), _fieldName.c_str(), getTypeName(), at.text, to.text));
        } else {
          KW_REPORT_BREAK(kwReportError(
              "%s->writeRawFieldMem()%s[0] = %s, Not in directory\nDid you modify an object after adding it to the directory?",
              getTypeName(), at.text, to.text));
        }
      }
    }
    uint32_t word = static_cast<uint32_t>(n);
    if (swap == 1) word = kwRawSwap32(word);
    std::memcpy(out + 4 * i, &word, 4);
  }
  return 4 * count;
}

// Stores what the directory returns for each index, with no count and no class check. Object
// references override this with a reader that does both.
int kwRefMetaField::readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) {
  const int count = getArrayCount();
  const auto* in = static_cast<const uint8_t*>(source);
  for (int i = 0; i < count; ++i) {
    uint32_t word;
    std::memcpy(&word, in + 4 * i, 4);
    if (swap == 1) word = kwRawSwap32(word);
    storeAt(value, i, kwDirectoryObjectAt(directory, static_cast<int32_t>(word)));
  }
  return 4 * count;
}

// Each element on its own line: the padded label, "{{ " to open a run of
// two or more ("{ " otherwise), the directory index, and " }}" to close the
// run (" }" otherwise). The buffer is sized for the texts exactly.
void kwPrintReferenceLines(kwStringRef& out, const void* values, int count, kwDirectory* context, const char* label,
                           int labelWidth, kwReferenceIndexFunction indexAt) {
  if (label == nullptr) label = "";
  const int labelLength = static_cast<int>(std::strlen(label));
  // A width of -1 asks for the label plus five columns: "items" is padded to 10.
  if (labelWidth == -1) labelWidth = labelLength + 5;
  // The printf width pads a short label but does not cut a long one, so the longer of the two
  // lengths must be reserved.
  const int padded = labelWidth > labelLength ? labelWidth : labelLength;
  // padded label + "{{ " + "Reference[ " + 11 digits + " ]" + " }}\n"
  const size_t lineCapacity = static_cast<size_t>(padded) + 3 + 11 + 11 + 2 + 4;
  // With a padded label of 10, a line needs at most 10 + 3 + 11 + 11 + 2 + 4 = 41 bytes, so two
  // elements ask for 83 with the terminator. The 11 digits cover the sign and ten digits of the
  // lowest 32-bit number.
  const size_t capacity = static_cast<size_t>(count > 0 ? count : 0) * lineCapacity + 1;
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdTemporary);
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
  char* buffer = pool != nullptr ? static_cast<char*>(pool->allocate(capacity)) : nullptr;
  if (buffer == nullptr) {
    out = kwStringRef();
    return;
  }
  size_t length = 0;
  buffer[0] = '\0';
  for (int i = 0; i < count; ++i) {
    const int index = indexAt(values, i, context);
    // For two elements with indexes 4 and 7 the lines read "{{ Reference[ 4 ] }" and "{ Reference[
    // 7 ] }}". The outer pair of braces thus opens on the first line and closes on the last, and a
    // single element has no outer pair.
    const char* open = i == 0 && count >= 2 ? "{{ " : "{ ";
    const char* close = i == count - 1 && count > 1 ? " }}\n" : " }\n";
    const int n = std::snprintf(buffer + length, capacity - length, "%-*s%sReference[ %d ]%s", labelWidth > 0 ? labelWidth : 0,
                                label, open, index, close);
    if (n < 0) break;
    // snprintf returns the length it wanted to write, which can exceed the room left. The clamp
    // keeps length on the terminator, so capacity - length cannot wrap around.
    length += static_cast<size_t>(n) < capacity - length ? static_cast<size_t>(n) : capacity - length - 1;
  }
  out = kwStringRef(buffer);
  pool->free(buffer);
}

// Reads the lines that kwPrintReferenceLines writes by searching for braces and brackets; labels
// and the word before the bracket are skipped unread. Null text returns 0 and leaves the values
// untouched, while text that ends early still has store called for the remaining elements, with
// read false.
int kwParseReferenceLines(const char* text, void* values, int count, kwDirectory* context,
                          kwReferenceStoreFunction store) {
  if (text == nullptr) return 0;
  int i = 0;
  bool ended = false;
  // A run of two or more has an outer brace that belongs to no element. In "{{ Reference[ 4 ] }"
  // this step takes the first brace, and element 0 then finds the second.
  if (count >= 2) {
    const int next = skipPast(text, i, '{');
    if (next < 0) ended = true;
    else i = next;
  }
  for (int e = 0; e < count; ++e) {
    bool read = false;
    int index = -1;
    if (!ended) {
      const int brace = skipPast(text, i, '{');
      if (brace < 0) {
        ended = true;
      } else {
        i = brace;
        // Without a directory an index has no meaning, so the element's brace is consumed and read
        // stays false.
        if (context != nullptr) {
          const int bracket = skipPast(text, i, '[');
          if (bracket < 0) {
            ended = true;
          } else {
            i = bracket;
            // Set before the number is scanned: a bracket with no number, or with one outside 32
            // bits, reaches store as read with index -1.
            read = true;
            long long number = 0;
            const int n = kwScanInteger(text + i, &number);
            if (n > 0) {
              i += n;
              // Negative numbers stay: the memory kinds give them meanings
              // (-2 - n: an empty block of pool n); the others read every
              // number outside their tables as none.
              if (number >= -0x7FFFFFFFLL - 1 && number <= 0x7FFFFFFF) index = static_cast<int>(number);
            }
          }
        }
      }
    }
    store(values, e, index, read, context);
  }
  // The position is just past the last item consumed, normally the last number. The closing
  // bracket and braces after it are not included.
  return i;
}

namespace {
int objectIndexAt(const void* values, int i, kwDirectory* context) { return kwDirectoryIndexOf(context, objectAt(values, i)); }
void storeObjectAt(void* values, int e, int index, bool read, kwDirectory* context) {
  storeAt(values, e, read ? kwDirectoryObjectAt(context, index) : nullptr);
}
}  // namespace

void kwRefMetaField::arrayToString(kwStringRef& out, const void* values, int count, kwDirectory* context,
                                   const char* label, int labelWidth) {
  kwPrintReferenceLines(out, values, count, context, label, labelWidth, &objectIndexAt);
}

int kwRefMetaField::parseArray(const char* text, void* values, int count, kwDirectory* context) {
  return kwParseReferenceLines(text, values, count, context, &storeObjectAt);
}

// ---- Object references ----

kwObject* kwObjectRefMetaField::getDefaultObject(int element) const {
  // No default storage and a stored null default both give null here. Callers that must tell them
  // apart test getDefault() themselves.
  const void* storage = getDefault();
  return storage != nullptr ? objectAt(storage, element) : nullptr;
}

void kwObjectRefMetaField::userDeepCopy(kwObject* source) {
  kwMetaField::userDeepCopy(source);
  // The copied field names the same default object, so it takes a reference of its own, which
  // userRelease gives back.
  kwObjectAddRef(getDefaultObject());
}

// The base shallow copy is the deep copy (through the virtual above), which
// already took the default's reference: one reference per copy.
void kwObjectRefMetaField::userShallowCopy(kwObject* source) { userDeepCopy(source); }

void kwObjectRefMetaField::userRelease() {
  kwObject* object = getDefaultObject();
  if (object != nullptr) {
    // The slot is emptied before the release, so neither the object's destruction nor the base
    // release finds a dead pointer in it.
    storeAt(getDefault(), 0, nullptr);
    object->release();
  }
  kwMetaField::userRelease();
}

void kwObjectRefMetaField::storeElement(kwObject* obj, int element, kwObject* value) {
  if (countsValue()) {
    kwObject* old = static_cast<kwObject*>(loadPointer(obj, element));
    // Adding before releasing matters when value is already in the slot. With one reference the
    // count goes 1, 2, 1; the other order would reach 0 and destroy the object about to be stored.
    kwObjectAddRef(value);
    storePointer(obj, value, element);
    kwObjectRelease(old);
  } else {
    storePointer(obj, value, element);
  }
}

void kwObjectRefMetaField::store(kwObject* obj, kwObject* value) {
  storeElement(obj, 0, value);
  // With _reconstruct a null is replaced by a fresh object at once, provided _construct is set
  // too, since instantiateValue does nothing without it.
  if (value == nullptr && _reconstruct) instantiateValue(obj);
}

// Here value is the address of a pointer, whereas setDefault below takes the object pointer
// itself.
void kwObjectRefMetaField::setValue(kwObject* obj, const void* value) { store(obj, objectAt(value, 0)); }

void kwObjectRefMetaField::setDefault(const void* value) {
  kwObject* object = static_cast<kwObject*>(const_cast<void*>(value));
  // Null on a field without default storage must not create any: constructField and resetField
  // treat existing storage as a default, even one that holds null.
  if (object == nullptr && getDefault() == nullptr) return;
  kwObject* old = getDefaultObject();
  allocateDefault();
  void* storage = getDefault();
  if (storage == nullptr) return;
  // As in storeElement, the new object is counted before the old one is released, so setting the
  // same default again cannot destroy it.
  kwObjectAddRef(object);
  storeAt(storage, 0, object);
  kwObjectRelease(old);
}

void kwObjectRefMetaField::setDefault(kwObject* object) { setDefault(static_cast<const void*>(object)); }

void kwObjectRefMetaField::constructField(kwObject* obj) {
  // With a default, the owner refers to the default object itself, not to a copy. Without one, the
  // object already in the slot is kept and its own fields are constructed again.
  if (getDefault() != nullptr) {
    store(obj, getDefaultObject());
    return;
  }
  kwObject* value = static_cast<kwObject*>(loadPointer(obj));
  if (value != nullptr) value->reconstructFields();
}

void kwObjectRefMetaField::resetField(kwObject* obj) { store(obj, getDefault() != nullptr ? getDefaultObject() : nullptr); }

// Picks the pool for a new value: the owner's when the field names none or the registry is
// shutting down, else the named one. When no pool has that name, keepNull decides between
// returning null and falling back to the owner's pool.
kwMemoryPool* kwObjectRefMetaField::valuePool(const kwObject* owner, bool keepNull) const {
  const kwStringRef* poolName = getPoolName();
  if (poolName == nullptr || poolName->isEmpty()) return owner->getMemoryPool();
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (registry != nullptr && registry->isShuttingDown()) return owner->getMemoryPool();
  kwMemoryPool* pool = kwFindMemoryPoolByName(poolName->c_str());
  return pool != nullptr || keepNull ? pool : owner->getMemoryPool();
}

// Replaces the element with a new instance of the referred class. The caller checks _construct;
// without a class or an instance the slot stays as it was.
void kwObjectRefMetaField::instantiateElement(kwObject* obj, int element) {
  if (_metaObject == nullptr) return;
  kwObject* value = _metaObject->createInstance(valuePool(obj, false));
  if (value == nullptr) return;
  const bool counts = countsValue();
  if (counts) {
    kwObject* old = static_cast<kwObject*>(loadPointer(obj, element));
    kwObjectAddRef(value);
    storePointer(obj, value, element);
    kwObjectRelease(old);
  } else {
    storePointer(obj, value, element);
  }
  applyCapacityAttribute(value);
  // For a counting field the count goes from 1 at creation to 2 in the slot and back to 1 here.
  // Releasing last keeps the object alive while its capacity is set. A field that does not count
  // leaves the creation reference with the slot.
  if (counts) value->release();
}

void kwObjectRefMetaField::applyCapacityAttribute(kwObject* value) {
  // Negative capacities are taken as 0. A list is given room when its element size is known,
  // because its storage cannot be measured without one.
  auto* capacity = static_cast<kwCapacityAttribute*>(getAttribute(kwCapacityAttribute::_classMeta));
  if (capacity == nullptr || value == nullptr) return;
  if (auto* table = dynamic_cast<kwHashTable*>(value)) {
    table->activate(static_cast<unsigned>(capacity->_value > 0 ? capacity->_value : 0));
  } else if (auto* list = dynamic_cast<kwDataList*>(value); list != nullptr && list->getElementSize() > 0) {
    list->setCapacity(capacity->_value > 0 ? capacity->_value : 0, list->getElementSize());
  }
}

void kwObjectRefMetaField::instantiateValue(kwObject* obj) {
  if (_construct) instantiateElement(obj, 0);
}

void kwObjectRefMetaField::destructField(kwObject* obj) {
  // Either flag means the slot owns a reference: a counted one, or with _destruct the one from
  // creation. With neither, the object belongs to someone else and the slot is left alone.
  if (!_destruct && !_refCounted) return;
  kwObject* value = static_cast<kwObject*>(loadPointer(obj));
  // Emptying the slot first keeps code that runs during the object's destruction from reaching it
  // through this field.
  storePointer(obj, nullptr);
  kwObjectRelease(value);
}

void kwObjectRefMetaField::copyValueShared(kwObject* destination, const kwObject* source) {
  for (int i = 0; i < getArrayCount(); ++i) storeElement(destination, i, static_cast<kwObject*>(loadPointer(source, i)));
}

// Copies one element by content. Two nulls need nothing, a null source clears the destination, a
// destination of the same class is overwritten in place, and otherwise a new copy replaces it.
void kwObjectRefMetaField::copyDeepElement(kwObject* destination, const kwObject* source, int element, bool clone) {
  kwObject* s = static_cast<kwObject*>(loadPointer(source, element));
  kwObject* d = static_cast<kwObject*>(loadPointer(destination, element));
  if (s == nullptr && d == nullptr) return;
  if (s == nullptr) {
    storeElement(destination, element, nullptr);
    // Arrays keep the null; a single field is the case that gets a fresh object.
    if (element == 0 && getArrayCount() == 1 && _reconstruct) instantiateValue(destination);
    return;
  }
  // Reusing the object keeps its address, so other holders of the destination's object see the new
  // contents.
  if (d != nullptr && d->getMeta() == s->getMeta()) {
    if (clone) {
      d->copyFieldsFrom(s);
    } else {
      s->clean();
      d->copyAllFrom(s);
    }
    return;
  }
  // Unlike instantiateElement, this passes true, so an unknown pool name reaches createCopy as a
  // null pool.
  kwMemoryPool* pool = valuePool(destination, true);
  if (!clone) s->clean();
  kwObject* v = s->createCopy(pool, clone ? 0 : 1);
  storeElement(destination, element, v);
  // Give back the creation reference exactly when storing added one.
  if (countsValue()) kwObjectRelease(v);
}

void kwObjectRefMetaField::copyValueDeep(kwObject* destination, const kwObject* source) {
  for (int i = 0; i < getArrayCount(); ++i) copyDeepElement(destination, source, i, false);
}

void kwObjectRefMetaField::copyValueClone(kwObject* destination, const kwObject* source) {
  for (int i = 0; i < getArrayCount(); ++i) copyDeepElement(destination, source, i, true);
}

// The source is ignored. Objects already in the destination stay in place and have their own
// fields constructed again.
void kwObjectRefMetaField::copyValueReset(kwObject* destination, const kwObject*) {
  for (int i = 0; i < getArrayCount(); ++i) {
    kwObject* d = static_cast<kwObject*>(loadPointer(destination, i));
    if (d != nullptr) d->reconstructFields();
  }
}

void kwObjectRefMetaField::dump(kwObject* obj, int depth, const char* indent) {
  kwObject* value = static_cast<kwObject*>(loadPointer(obj));
  const AddressText text(value);
  kwOutput("%s%s = %s\n", indent != nullptr ? indent : "", _fieldName.c_str(), text.text);
  // At depth 0 the address is printed and the object itself is not entered.
  if (depth != 0 && value != nullptr) value->dump(depth, indent);
}

void kwObjectRefMetaField::traverseReferences(kwObject* obj, kwTraversalVisitor visitor, void* data,
                                              const kwTraversalChain* chain) {
  for (int i = 0; i < getArrayCount(); ++i) {
    kwObject* value = static_cast<kwObject*>(loadPointer(obj, i));
    if (value != nullptr) value->traverseReferences(visitor, data, chain);
  }
}

// Walks elements that lie in a block instead of in an object's field, so the count comes from the
// caller, not from getArrayCount().
void kwObjectRefMetaField::traverseValues(void* values, int count, kwTraversalVisitor visitor, void* data,
                                          const kwTraversalChain* chain) {
  if (values == nullptr) return;
  for (int i = 0; i < count; ++i) {
    kwObject* value = objectAt(values, i);
    if (value == nullptr) continue;
    value->clean();
    value->traverseReferences(visitor, data, chain);
  }
}

bool kwObjectRefMetaField::equalElements(const kwObject* a, const kwObject* b, uint32_t shift) {
  for (int i = 0; i < getArrayCount(); ++i) {
    const auto* x = static_cast<const kwObject*>(loadPointer(a, i));
    const auto* y = static_cast<const kwObject*>(loadPointer(b, i));
    // The same pointer, or null on both sides, is equal without entering the object. After this
    // line a single null means the two differ.
    if (x == y) continue;
    if (x == nullptr || y == nullptr) return false;
    const bool equal = shift == kwFieldCompare1Shift ? x->equals1(y) : shift == kwFieldCompare2Shift ? x->equals2(y) : x->equals3(y);
    if (!equal) return false;
  }
  return true;
}

bool kwObjectRefMetaField::isEqual1(const kwObject* a, const kwObject* b) { return equalElements(a, b, kwFieldCompare1Shift); }
bool kwObjectRefMetaField::isEqual2(const kwObject* a, const kwObject* b) { return equalElements(a, b, kwFieldCompare2Shift); }
bool kwObjectRefMetaField::isEqual3(const kwObject* a, const kwObject* b) { return equalElements(a, b, kwFieldCompare3Shift); }

int kwObjectRefMetaField::readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) {
  int entries = 0;
  const uint8_t* isObject = nullptr;
  void* const* refs = kwDirectoryGetObjectTable(directory, &entries, &isObject);
  // Without a table the readers look up entries one by one. A null directory leaves entries at 0,
  // so every index reads as null.
  if (refs == nullptr) entries = directory != nullptr ? kwDirectoryGetEntryCount(directory) : 0;
  const kwMetaObject* passed = nullptr;
  return readRawFieldMemCounted(value, source, directory, swap, entries, refs, isObject, &passed);
}

void kwObjectRefMetaField::readRawFieldMemBlock(void* value, int valueStride, const void* source, int sourceStride,
                                                int count, kwDirectory* directory, int swap) {
  // The entries and the class check are worked out once for the block.
  int entries = 0;
  const uint8_t* isObject = nullptr;
  void* const* refs = kwDirectoryGetObjectTable(directory, &entries, &isObject);
  if (refs == nullptr) entries = directory != nullptr ? kwDirectoryGetEntryCount(directory) : 0;
  // Shared by the whole block: a thousand references to objects of one class need one isOfType
  // test, not a thousand.
  const kwMetaObject* passed = nullptr;
  auto* out = static_cast<uint8_t*>(value);
  const auto* in = static_cast<const uint8_t*>(source);
  for (int i = 0; i < count; ++i) {
    readRawFieldMemCounted(out + static_cast<size_t>(i) * static_cast<size_t>(valueStride),
                           in + static_cast<size_t>(i) * static_cast<size_t>(sourceStride), directory, swap, entries,
                           refs, isObject, &passed);
  }
}

int kwObjectRefMetaField::readRawFieldMemCounted(void* value, const void* source, kwDirectory* directory, int swap,
                                                 int entries, void* const* refs, const uint8_t* isObject,
                                                 const kwMetaObject** passed) {
  // Each element's entry is looked up once: its object is stored, except
  // that a memory entry stands for a block, never for an object: an index
  // that names one comes from a damaged file and reads as null.
  const int count = getArrayCount();
  const auto* in = static_cast<const uint8_t*>(source);
  // A referred class that is not complete yet cannot be tested against, so its references are
  // stored unchecked.
  const bool checked = _metaObject != nullptr && _metaObject->isComplete();
  for (int i = 0; i < count; ++i) {
    uint32_t word;
    std::memcpy(&word, in + 4 * i, 4);
    if (swap == 1) word = kwRawSwap32(word);
    const int n = static_cast<int32_t>(word);
    // With 5 entries, index 4 is looked up while 5 and -1 read as null.
    if (n < 0 || n >= entries) {
      storeAt(value, i, nullptr);
      continue;
    }
    if (refs != nullptr) {
      storeAt(value, i, isObject[n] != 0 ? refs[n] : nullptr);
    } else {
      kwDirEntry* entry = kwDirectoryGetEntry(directory, n);
      if (entry == nullptr || kwDirEntryGetElementKind(entry) != nullptr) {
        storeAt(value, i, nullptr);
        continue;
      }
      storeAt(value, i, kwDirEntryGetRef(entry));
    }
    // An object of another class than the field refers to is not stored.
    const kwObject* target = objectAt(value, i);
    if (target == nullptr || !checked) continue;
    const kwMetaObject* own = target->getMeta();
    // The class of the last accepted object needs no second test. The null check matters because
    // *passed starts out null and would otherwise match an object without a class.
    if (own != nullptr && own == *passed) continue;
    if (!target->isOfType(_metaObject)) {
      KW_REPORT_BREAK(kwReportError("%s: entry %d is a %s, not a %s.", _fieldName.c_str(), n, target->getTypeName(),
                                    _metaObject->getName().c_str()));
      storeAt(value, i, nullptr);
      continue;
    }
    *passed = own;
  }
  // Counting waits until the slots are final, so rejected elements, now null, add nothing. Earlier
  // contents of the slots were overwritten without a release, so the storage must not hold counted
  // references when reading starts.
  if (countsValue()) {
    for (int i = 0; i < count; ++i) kwObjectAddRef(objectAt(value, i));
  }
  return 4 * count;
}

void kwObjectRefMetaField::addMemoryRefs(void* values, int bytes) {
  if (values == nullptr) return;
  // The number of elements is rounded down: with 8-byte pointers, 20 bytes cover two and the last
  // 4 are ignored. Whether the field counts is not checked here.
  for (int i = 0; i < bytes / kPointer; ++i) kwObjectAddRef(objectAt(values, i));
}

void kwObjectRefMetaField::removeMemoryRefs(kwObject*, void* values, int bytes) {
  if (values == nullptr) return;
  for (int i = 0; i < bytes / kPointer; ++i) kwObjectRelease(objectAt(values, i));
}

void kwObjectRefMetaField::copyMemoryValues(kwMemoryPool* pool, int bytes, const void* source, void* destination) {
  if (source == nullptr || destination == nullptr) return;
  for (int i = 0; i < bytes / kPointer; ++i) {
    kwObject* s = objectAt(source, i);
    // Each copy's creation reference passes to the destination block. What the block held before
    // is overwritten without a release.
    storeAt(destination, i, s != nullptr ? s->createCopy(pool, 1) : nullptr);
  }
}

// Compares the first bytes of both blocks by object content, not by address. The block sizes are
// not checked, so both must hold at least that many bytes.
bool kwObjectRefMetaField::isMemoryEqual(const kwMemory* a, const kwMemory* b, int bytes) {
  const void* x = a->getData();
  const void* y = b->getData();
  if (x == nullptr || y == nullptr) return x == y;
  for (int i = 0; i < bytes / kPointer; ++i) {
    kwObject* p = objectAt(x, i);
    kwObject* q = objectAt(y, i);
    if (p == nullptr && q == nullptr) continue;
    if (p == nullptr || q == nullptr || !p->equals2(q)) return false;
  }
  return true;
}

void kwObjectRefMetaField::retainValue(kwObject* obj) {
  if (_refCounted) kwObjectAddRef(static_cast<kwObject*>(loadPointer(obj)));
}

// When the release destroyed the object (the field held the last
// reference), the field forgets it (and makes a fresh value with
// _reconstruct); otherwise the pointer stays.
void kwObjectRefMetaField::releaseValue(kwObject* obj) {
  kwObject* value = static_cast<kwObject*>(loadPointer(obj));
  if (!_refCounted || value == nullptr) return;
  // The count has to be read before the release, since the object may no longer exist afterwards.
  const bool last = value->getRefCount() == 1;
  value->release();
  if (last) {
    storePointer(obj, nullptr);
    if (_reconstruct) instantiateValue(obj);
  }
}

void kwObjectRefMetaField::setMetaObject(kwMetaObject** cell, kwMetaObject* metaMeta) {
  // The class cell is filled with a placeholder if needed, so a field can refer to a class before
  // that class is registered. Its references pass unchecked until the class is complete.
  kwEnsurePlaceholderMeta(cell, metaMeta);
  _metaObject = *cell;
}

// ---- Object-reference arrays ----

void kwObjectRefArrayMetaField::constructField(kwObject* obj) {
  // Unlike the single field, an array does not look at its default here; resetField is where the
  // defaults are stored.
  for (int i = 0; i < getArrayCount(); ++i) {
    kwObject* value = static_cast<kwObject*>(loadPointer(obj, i));
    if (value != nullptr) value->reconstructFields();
  }
}

void kwObjectRefArrayMetaField::resetField(kwObject* obj) {
  const bool hasDefault = getDefault() != nullptr;
  // Each element takes its own default, or null, and storeElement releases what was there. Nulls
  // stay, whatever _reconstruct says.
  for (int i = 0; i < getArrayCount(); ++i) storeElement(obj, i, hasDefault ? getDefaultObject(i) : nullptr);
}

void kwObjectRefArrayMetaField::instantiateValue(kwObject* obj) {
  if (!_construct) return;
  for (int i = 0; i < getArrayCount(); ++i) instantiateElement(obj, i);
}

void kwObjectRefArrayMetaField::destructField(kwObject* obj) {
  if (!_destruct && !_refCounted) return;
  for (int i = 0; i < getArrayCount(); ++i) {
    kwObject* value = static_cast<kwObject*>(loadPointer(obj, i));
    // Each slot is emptied before its own release, as in the single field.
    storePointer(obj, nullptr, i);
    kwObjectRelease(value);
  }
}

void kwObjectRefArrayMetaField::retainValue(kwObject* obj) {
  if (!_refCounted) return;
  for (int i = 0; i < getArrayCount(); ++i) kwObjectAddRef(static_cast<kwObject*>(loadPointer(obj, i)));
}

void kwObjectRefArrayMetaField::releaseValue(kwObject* obj) {
  if (!_refCounted) return;
  for (int i = 0; i < getArrayCount(); ++i) {
    kwObject* value = static_cast<kwObject*>(loadPointer(obj, i));
    if (value == nullptr) continue;
    const bool last = value->getRefCount() == 1;
    value->release();
    // A destroyed object is forgotten, but unlike the single field no replacement is made.
    if (last) storePointer(obj, nullptr, i);
  }
}

void kwObjectRefArrayMetaField::setElement(kwObject* obj, int index, kwObject* object) {
  // An index outside the array is ignored and the object gains no reference.
  if (index >= 0 && index < getArrayCount()) storeElement(obj, index, object);
}

// ---- Raw references ----

void kwRawRefMetaField::dump(kwObject* obj, int, const char* indent) {
  const AddressText text(loadPointer(obj));
  kwOutput("%s%s = %s\n", indent != nullptr ? indent : "", _fieldName.c_str(), text.text);
}

int kwRawRefMetaField::addValueToDirectory(void* value, kwDirectory* directory) {
  // The value is the address of the slot, not the stored pointer. A field that is not persistent
  // adds no entry and returns -1.
  if (!isPersistent() || value == nullptr) return -1;
  return kwDirectoryAddObjectEntry(directory, objectAt(value, 0), nullptr);
}

int kwRawRefArrayMetaField::addValueToDirectory(void* value, kwDirectory* directory) {
  if (!isPersistent() || value == nullptr) return -1;
  for (int i = 0; i < getArrayCount(); ++i) kwDirectoryAddObjectEntry(directory, objectAt(value, i), nullptr);
  // Several entries have no single index to return, so 0 just says that the elements were handled.
  return 0;
}

}  // namespace Core
