/*
 * Lets the object system handle script values (DotNetData) held in object fields or packed in
 * memory blocks: constructing, copying, comparing, traversing, and saving to and loading from
 * files. Most file work turns on payloadForm, which sorts a value's type into a word, a long, a
 * string, an object or nothing; the directory pass, the record writer, the record reader and the
 * platform form all follow its answer, so they must agree on it. A record's type part goes through
 * one shared type field, created while classes register and given back at shut-down. Values that
 * refer to other storage are left out of traversal and files alike. The end of the code sets up
 * the list that backs blocks of such values.
 */
#include "script/vm/data_meta_field.h"

#include <cstring>
#include <new>

#include "core/object/fields/directory_services.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/platform/platform_queries.h"
#include "script/system/script_dictionary.h"
#include "script/vm/type_meta_field.h"

namespace DotNet {

namespace {

// Host 32 bytes aligned to 8; on 32-bit platforms 24 bytes (one pointer
// word, the meta), aligned to 8; the record is the kind's own.
const Core::kwKindLayout kDataLayout{sizeof(DotNetData), alignof(DotNetData), 24, 1, 8, DotNetDataMetaField::kRecordSize,
                                     Core::kwRawForm::kOwn, nullptr, nullptr, nullptr};

// A value with one of these bits refers to a slot or field elsewhere, so its payload must not be
// taken for an object or a number to save.
constexpr uint32_t kByReference = Indirect | RawIndirect | FieldReference;

DotNetData* itemsOf(void* values) { return static_cast<DotNetData*>(values); }
const DotNetData* itemsOf(const void* values) { return static_cast<const DotNetData*>(values); }
// Counts whole items only: with 32-byte items, 100 bytes give 3 and the last 4 bytes are ignored.
// Zero or negative sizes give 0, so the loops over a block do not run.
int itemCount(int bytes) { return bytes > 0 ? bytes / static_cast<int>(sizeof(DotNetData)) : 0; }

// Copies byte by byte because a record need not be aligned. Only a swap of exactly 1 reverses the
// bytes: 0x01020304 then becomes 0x04030201.
uint32_t load32(const uint8_t* p, int swap) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swap == 1 ? __builtin_bswap32(v) : v;
}
void store32(uint8_t* p, uint32_t v, int swap) {
  if (swap == 1) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}
uint64_t load64(const uint8_t* p, int swap) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return swap == 1 ? __builtin_bswap64(v) : v;
}
void store64(uint8_t* p, uint64_t v, int swap) {
  if (swap == 1) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// A null meta answers false, since dynamic_cast of a null pointer gives null; callers need not
// test it first.
bool isEnumMeta(const Core::kwBaseMeta* meta) { return dynamic_cast<const Core::kwMetaEnum*>(meta) != nullptr; }

// The payload's form in records: by its element type (and, for objects, its
// meta).
enum class PayloadForm { kNone, kWord, kLong, kString, kObject };

PayloadForm payloadForm(const DotNetType& type) {
  // Arrays are decided before the element type is looked at, so an array of integers is saved as
  // an object, not as a word.
  if (type.isArray()) return type._meta == nullptr && !type.isSimple() ? PayloadForm::kNone : PayloadForm::kObject;
  switch (type.getElementType()) {
    case kElementTypeBoolean:
    case kElementTypeChar:
    case kElementTypeI1:
    case kElementTypeU1:
    case kElementTypeI2:
    case kElementTypeU2:
    case kElementTypeI4:
    case kElementTypeU4:
    case kElementTypeR4:
      // A float goes along as its 32 bits; no numeric conversion takes place.
      return PayloadForm::kWord;
    case kElementTypeI8:
    case kElementTypeU8:
      return PayloadForm::kLong;
    case kElementTypeString:
      return PayloadForm::kString;
    case kElementTypeValueType:
    case kElementTypeClass:
    case kElementTypeObject:
      if (type._meta == nullptr) return PayloadForm::kNone;
      // An enum's type carries a meta like a class does, but its payload is a number. It must be
      // caught before the object case, or the number would be used as a pointer.
      if (!type.isSimple() && isEnumMeta(type._meta)) return PayloadForm::kLong;
      return PayloadForm::kObject;
    default:
      return PayloadForm::kNone;
  }
}

// Element types whose values a record can hold.
bool isKnownElementType(uint32_t element) {
  switch (element) {
    // End, void and the system type have no payload form, yet are accepted here: such a record
    // keeps its type and reads with a zero payload instead of being reported.
    case kElementTypeEnd:
    case kElementTypeVoid:
    case kElementTypeBoolean:
    case kElementTypeChar:
    case kElementTypeI1:
    case kElementTypeU1:
    case kElementTypeI2:
    case kElementTypeU2:
    case kElementTypeI4:
    case kElementTypeU4:
    case kElementTypeI8:
    case kElementTypeU8:
    case kElementTypeR4:
    case kElementTypeString:
    case kElementTypeValueType:
    case kElementTypeClass:
    case kElementTypeObject:
    case kElementTypeSystemType:
      return true;
    default:
      return false;
  }
}

Core::kwMetaField* stringKind() { return Core::kwStringMetaField::getGenericMetaFieldSafe(); }
Core::kwMetaField* objectKind() { return Core::kwObjectRefMetaField::getGenericMetaFieldSafe(); }

void reportRecord(const char* field, const char* why) {
  Core::kwReportError("DotNet: a script value record of field %s reads as zero: %s.", field, why);
}

// Copies source into an item of a block copied into pool: owned texts gain
// a reference, counted objects are deep-copied into the pool.
void copyItemInto(Core::kwMemoryPool* pool, const DotNetData& source, DotNetData& target) {
  // Constructs instead of assigning, because the words already there are a bitwise duplicate of
  // the source's: treating them as a live value could release a reference that only the source
  // holds.
  new (&target) DotNetData();
  if (!source.isSimple() && source.isOwned() && source.getPayload() != 0 && !source.isFieldReference()) {
    auto* object = static_cast<Core::kwObject*>(source.getPointer());
    Core::kwObject* copy = object->createCopy(pool, 1);
    if (copy != nullptr) {
      // The item takes over the new copy as its owner, with the source's type and representation,
      // so no reference is added here.
      target.adoptOwned(source.getType(), reinterpret_cast<uintptr_t>(copy), source.getRepresentation());
      return;
    }
  }
  // Also reached when an object could not be copied; the target is then assigned from the source
  // like any other value.
  target = source;
}

// The backing hash table of script dictionaries.
Core::kwMetaObject* dataHashTableClass() { return kwDotNetDataDataHashTable::getClassMetaBase(); }

void freeItems(DotNetData* items, int count) {
  for (int i = 0; i < count; ++i) items[i].setZero();
}

}  // namespace

// Null before registration and after shut-down, so users must test it: the writer then leaves the
// type bytes zero, and the reader reports the record and yields a zero value.
DotNetTypeMetaField* DotNetDataMetaField::_typeField = nullptr;

namespace {

// The type field lives as long as the object system: the Core's shut-down
// gives it back before the metas go.
void releaseTypeField() {
  DotNetTypeMetaField* field = DotNetDataMetaField::_typeField;
  // Cleared before the release, so that nothing running during it can find a field that is going
  // away.
  DotNetDataMetaField::_typeField = nullptr;
  if (field != nullptr) Core::kwObjectRelease(field);
}

void makeTypeField(Core::kwMetaObject*) {
  // A repeated call changes nothing, which keeps the shut-down callback registered once per field
  // made.
  if (DotNetDataMetaField::_typeField != nullptr) return;
  Core::kwMetaObject* meta = DotNetTypeMetaField::getClassMetaSafe();
  DotNetDataMetaField::_typeField = static_cast<DotNetTypeMetaField*>(meta->createInstance(nullptr));
  if (DotNetDataMetaField::_typeField == nullptr) return;
  DotNetDataMetaField::_typeField->setFieldName("_type");
  Core::kwAddShutdownCallback(&releaseTypeField);
}

// Makes the list's "_data" block use this kind for its elements, so that its items are copied,
// freed and saved by the block methods below.
void overrideDataListElements(Core::kwMetaObject* meta) {
  Core::kwReplaceElementField(meta, "_data", DotNetDataMetaField::getGenericMetaFieldSafe(), true,
                              &kwDotNetDataList::_dataMetaField);
}

}  // namespace

// The class steps run the two set-up functions above as part of registration; without them records
// would have no type part and the list would keep its former element field.
KW_REGISTER_CLASS(DotNetDataMetaField, KW_NO_FIELDS, ::Core::kwClassStep{&makeTypeField})
KW_REGISTER_CLASS(kwDotNetDataList, KW_NO_FIELDS, ::Core::kwClassStep{&overrideDataListElements})

// ---- Layout, construction and copies ----

const Core::kwKindLayout* DotNetDataMetaField::getKindLayout() const { return &kDataLayout; }

int DotNetDataMetaField::getPlatformTypeSize(int platform) const {
  const int pointer = Core::kwGetPlatformPointerSize(platform);
  // The meta pointer and the type word together, the latter padded to pointer size on 64-bit
  // platforms. With the 8-byte payload and the 4-byte representation that makes 28, rounded up to
  // 32; with 4-byte pointers it makes 20, rounded up to 24. Must agree with kDataLayout and with
  // the offsets in saveKWZValue.
  const int pair = pointer == 8 ? 16 : 8;
  return ((8 + pair + 4 + 7) / 8) * 8;
}

int DotNetDataMetaField::getPlatformAlignment(int platform) { return capPlatformAlignment(8, platform); }

void DotNetDataMetaField::constructField(Core::kwObject* obj) {
  // The slot is raw storage at this point, so it is constructed in place; setZero would first look
  // at words that were never written.
  new (valueIn(obj)) DotNetData(DotNetData::ZeroTag{});
}

void DotNetDataMetaField::resetField(Core::kwObject* obj) {
  reinterpret_cast<DotNetData*>(valueIn(obj))->setZero();
}

void DotNetDataMetaField::destructField(Core::kwObject* obj) {
  reinterpret_cast<DotNetData*>(valueIn(obj))->setZero();
}

// Even the deep copy of a field is a plain assignment; only copyMemoryValues duplicates counted
// objects, through copyItemInto.
void DotNetDataMetaField::copyValueDeep(Core::kwObject* destination, const Core::kwObject* source) {
  copyValueShared(destination, source);
}

void DotNetDataMetaField::copyValueShared(Core::kwObject* destination, const Core::kwObject* source) {
  if (destination == source) return;
  *reinterpret_cast<DotNetData*>(valueIn(destination)) = *reinterpret_cast<const DotNetData*>(valueIn(source));
}

void DotNetDataMetaField::copyValueClone(Core::kwObject* destination, const Core::kwObject* source) {
  copyValueShared(destination, source);
}

// ---- Memory blocks of values ----

void DotNetDataMetaField::addMemoryRefs(void* values, int bytes) {
  if (values == nullptr) return;
  DotNetData* items = itemsOf(values);
  for (int i = 0; i < itemCount(bytes); ++i) {
    if (items[i].isOwned()) items[i].setComplex(items[i]);
  }
}

void DotNetDataMetaField::removeMemoryRefs(Core::kwObject* obj, void* values, int bytes) {
  if (obj == nullptr || values == nullptr) return;
  const int count = itemCount(bytes);
  // What is freed depends on the owner. A list frees its used items, capped by the block: with a
  // count of 3 in a block of 8, three are zeroed. A script hash table frees the whole block, as
  // its entries may lie anywhere in it. For other owners nothing is freed.
  if (obj->isOfType(kwDotNetDataList::getClassMetaSafe())) {
    const int used = static_cast<kwDotNetDataList*>(obj)->getCount();
    freeItems(itemsOf(values), used < count ? used : count);
  } else if (Core::kwMetaObject* table = dataHashTableClass();
             table != nullptr && obj->isOfType(table)) {
    freeItems(itemsOf(values), count);
  }
}

void DotNetDataMetaField::copyMemoryValues(Core::kwMemoryPool* pool, int bytes, const void* source, void* destination) {
  if (source == nullptr || destination == nullptr) return;
  const DotNetData* from = itemsOf(source);
  DotNetData* to = itemsOf(destination);
  // Goes by the bytes given, not by an owner's count, so spare items within them must hold a valid
  // value too, such as zero.
  for (int i = 0; i < itemCount(bytes); ++i) {
    // The block copy duplicated the words; the target item owns nothing yet.
    copyItemInto(pool, from[i], to[i]);
  }
}

bool DotNetDataMetaField::isMemoryEqual(const Core::kwMemory* a, const Core::kwMemory* b, int bytes) {
  // Also covers two blocks without data, which count as equal. Past this point both blocks must
  // hold at least the given bytes.
  if (a->getData() == b->getData()) return true;
  if (a->getData() == nullptr || b->getData() == nullptr) return false;
  const DotNetData* x = itemsOf(a->getData());
  const DotNetData* y = itemsOf(b->getData());
  for (int i = 0; i < itemCount(bytes); ++i) {
    // equals answers 0 for a match, like a comparison. The types must match as well, so a 32-bit 5
    // and a 64-bit 5 differ.
    if (!(x[i].getType() == y[i].getType()) || x[i].equals(y[i], false) != 0) return false;
  }
  return true;
}

bool DotNetDataMetaField::isEqual1(const Core::kwObject* a, const Core::kwObject* b) {
  const auto* x = reinterpret_cast<const DotNetData*>(valueIn(a));
  const auto* y = reinterpret_cast<const DotNetData*>(valueIn(b));
  return x->getType() == y->getType() && x->equals(*y, false) == 0;
}

void DotNetDataMetaField::traverseReferences(Core::kwObject* obj, Core::kwTraversalVisitor visitor, void* data,
                                             const Core::kwTraversalChain* chain) {
  traverseValues(valueIn(obj), 1, visitor, data, chain);
}

void DotNetDataMetaField::traverseValues(void* values, int count, Core::kwTraversalVisitor visitor, void* data,
                                         const Core::kwTraversalChain* chain) {
  if (values == nullptr) return;
  DotNetData* items = itemsOf(values);
  for (int i = 0; i < count; ++i) {
    if (items[i].isSimple() || (items[i].getRepresentation() & kByReference) != 0) continue;
    auto* object = static_cast<Core::kwObject*>(items[i].getPointer());
    // An enum value is not simple either, but its payload is a number; following it as an object
    // pointer would read arbitrary memory.
    if (object == nullptr || isEnumMeta(items[i].getType()._meta)) continue;
    object->clean();
    object->traverseReferences(visitor, data, chain);
  }
}

// Lists what the record of this value will refer to, so it must cover the same strings, objects
// and metas that writeRawFieldMem writes.
int DotNetDataMetaField::addValueToDirectory(void* value, Core::kwDirectory* directory) {
  if (value == nullptr) return 0;
  DotNetData& item = *itemsOf(value);
  if ((item.getRepresentation() & kByReference) != 0) return 0;
  const PayloadForm form = payloadForm(item.getType());
  if (form == PayloadForm::kString) {
    const Core::kwStringRef text(item.getString());
    Core::kwDirectoryAddToStringTable(directory, text);
  } else if (!item.isSimple()) {
    if (form == PayloadForm::kObject && item.getPayload() != 0) {
      Core::kwDirectoryAddObjectEntry(directory, static_cast<Core::kwObject*>(item.getPointer()), nullptr);
    }
    // Listed even when the object is null or the value is an enum, because the record's type part
    // still names the meta.
    if (item.getType()._meta != nullptr) Core::kwDirectoryAddObjectEntry(directory, item.getType()._meta, nullptr);
  }
  return 0;
}

int DotNetDataMetaField::addMemoryToDirectory(Core::kwDirectory* directory, Core::kwMetaField* owner, void*,
                                              Core::kwMemory* block, int alignment, bool counted) {
  if (block != nullptr && block->getData() != nullptr) {
    DotNetData* items = itemsOf(block->getData());
    // Runs over the block's full size, spare items included, before the block itself is entered;
    // an absent or empty block still gets its entry.
    for (int i = 0; i < itemCount(static_cast<int>(block->getSize())); ++i) addValueToDirectory(&items[i], directory);
  }
  return Core::kwDirectoryAddMemoryEntry(directory, owner, block, this, alignment, nullptr, counted);
}

// ---- Binary records ----

int DotNetDataMetaField::writeRawFieldMem(const void* value, void* destination, Core::kwDirectory* directory, int swap) {
  auto* out = static_cast<uint8_t*>(destination);
  // Clearing first gives unused bytes a fixed value, for example bytes 4 to 7 beside a word. The
  // payload starts at 0, the type at 8 and the representation at 16; a by-reference value stays
  // all zero.
  std::memset(out, 0, kRecordSize);
  const DotNetData& item = *itemsOf(value);
  // A reference to a slot or a field has no meaning in a file.
  if ((item.getRepresentation() & kByReference) != 0) return kRecordSize;
  const DotNetType& type = item.getType();
  switch (payloadForm(type)) {
    case PayloadForm::kWord:
      store32(out, item.getWord(), swap);
      break;
    case PayloadForm::kLong:
      store64(out, item.getPayload(), swap);
      break;
    case PayloadForm::kString: {
      const Core::kwStringRef text(item.getString());
      stringKind()->writeRawFieldMem(&text, out, directory, swap);
      break;
    }
    case PayloadForm::kObject: {
      const void* object = item.getPointer();
      objectKind()->writeRawFieldMem(&object, out, directory, swap);
      break;
    }
    case PayloadForm::kNone:
      break;
  }
  if (_typeField != nullptr) _typeField->writeRawFieldMem(&type, out + 8, directory, swap);
  // The ownership bit is written too: the reader uses it to decide whether the loaded value holds
  // a reference.
  store32(out + 16, item.getRepresentation(), swap);
  return kRecordSize;
}

int DotNetDataMetaField::readRawField(Core::kwObject* obj, const void* source, Core::kwDirectory* directory, int swap) {
  auto* slot = reinterpret_cast<DotNetData*>(valueIn(obj));
  // Must come first: readRawFieldMem constructs over the slot without releasing, so a reference
  // still held there would be lost.
  slot->setZero();
  return readRawFieldMem(slot, source, directory, swap);
}

// Returns the record's size on each path, rejected records included, so a caller can step on to
// the next one. The item is zero from the start and is filled only after the type and
// representation have passed the checks.
int DotNetDataMetaField::readRawFieldMem(void* value, const void* source, Core::kwDirectory* directory, int swap) {
  const auto* in = static_cast<const uint8_t*>(source);
  // The storage is fresh: nothing it held is released.
  auto* item = new (value) DotNetData(DotNetData::ZeroTag{});
  const char* name = _fieldName.c_str() != nullptr ? _fieldName.c_str() : "?";
  const uint32_t representation = load32(in + 16, swap);
  DotNetType type(nullptr, 0);
  if (_typeField == nullptr || _typeField->readRawFieldMem(&type, in + 8, directory, swap) == 0) {
    reportRecord(name, "its type cannot be read");
    return kRecordSize;
  }
  // Such a value would turn bytes of the file into an address. The writer saves these values as
  // zeros, so its own records do not end up here.
  if ((representation & kByReference) != 0) {
    reportRecord(name, "it refers to storage");
    return kRecordSize;
  }
  if (!isKnownElementType(type.getElementType())) {
    reportRecord(name, "its element type is unknown");
    return kRecordSize;
  }
  if (!type.isArray() && type.getElementType() == kElementTypeSystemType) {
    // A type handle's payload is a meta object: never taken from the file.
    item->setValue(type, 0);
    return kRecordSize;
  }
  switch (payloadForm(type)) {
    case PayloadForm::kWord:
      item->setValue(type, load32(in, swap));
      break;
    case PayloadForm::kLong:
      item->setValue(type, load64(in, swap));
      break;
    case PayloadForm::kString: {
      Core::kwStringRef text;
      stringKind()->readRawFieldMem(&text, in, directory, swap);
      int failed = 0;
      // A string that reads as null becomes an empty one.
      DotNetData::fromString(*item, text.c_str() != nullptr ? text.c_str() : "", type._meta, type._flags, &failed);
      break;
    }
    case PayloadForm::kObject: {
      void* object = nullptr;
      objectKind()->readRawFieldMem(&object, in, directory, swap);
      auto* resolved = static_cast<Core::kwObject*>(object);
      if (resolved == nullptr) {
        item->setValue(type, 0);
      } else if ((representation & Complex) != 0 && (representation & ~BaseRepFilter) == KwObject) {
        // This reference is the one the item will own, so it is taken before the item adopts the
        // object. It needs both the ownership bit and a representation that is otherwise KwObject.
        resolved->addRefInternal();
        item->adoptOwned(type, reinterpret_cast<uintptr_t>(resolved), representation);
      } else {
        // No reference was taken on this path, so the ownership bit is removed; otherwise the item
        // would later release one it never had.
        item->adoptOwned(type, reinterpret_cast<uintptr_t>(resolved), representation & ~Complex);
      }
      break;
    }
    case PayloadForm::kNone:
      item->setValue(type, 0);
      break;
  }
  return kRecordSize;
}

// ---- Text ----

void DotNetDataMetaField::valueToString(Core::kwStringRef& out, const void*, Core::kwDirectory*) { out.assign(""); }

// Script values have no text form, so the result is empty whatever the slot holds.
void DotNetDataMetaField::getFieldString(Core::kwStringRef& out, const Core::kwObject*, Core::kwDirectory*) {
  out.assign("");
}

// ---- Platform files ----

int DotNetDataMetaField::saveKWZValue(Core::kwObject*, void* copy, Core::kwKWZSaver*, Core::kwKWZSaverFile*, int,
                                      Core::kwMetaField*, int, int platform) {
  // The copy holds the host slot; the platform value is payload (8), meta,
  // type word and representation at the platform's pointer size.
  DotNetData item;
  // Copies the raw words so that no reference is taken. They are cleared again below, before any
  // return, because the destructor of item would otherwise release what the original slot owns.
  std::memcpy(static_cast<void*>(&item), copy, sizeof(DotNetData));
  const uint64_t payload = item.getPayload();
  const DotNetType type = item.getType();
  const uint32_t representation = item.getRepresentation();
  std::memset(static_cast<void*>(&item), 0, sizeof(DotNetData));  // the copy owns nothing
  const PayloadForm form = (representation & kByReference) != 0 ? PayloadForm::kNone : payloadForm(type);
  // Enums are refused as well: their payload is a number, but their type holds a meta pointer of
  // the host. The copy is still unchanged when 1 is returned.
  if (form == PayloadForm::kString || form == PayloadForm::kObject || (!type.isSimple() && type._meta != nullptr)) {
    Core::kwReportError("DotNet: a script value holding a string, an object or a class type has no platform form.");
    return 1;
  }
  const int pointer = Core::kwGetPlatformPointerSize(platform);
  auto* out = static_cast<uint8_t*>(copy);
  // Clears at least 32 bytes, so that no host words remain behind a 24-byte platform value; copy
  // must have that much room.
  std::memset(out, 0, static_cast<size_t>(getPlatformTypeSize(platform) > 32 ? getPlatformTypeSize(platform) : 32));
  if (form == PayloadForm::kWord) store32(out, static_cast<uint32_t>(payload), 0);
  if (form == PayloadForm::kLong) store64(out, payload, 0);
  // With 8-byte pointers the type word lands at 16 and the representation at 24; with 4-byte
  // pointers at 12 and 16. The meta at 8 stays zero, since types that need one were refused above.
  store32(out + 8 + pointer, type._flags, 0);
  store32(out + 8 + 2 * pointer, representation, 0);
  return 0;
}

// ---- The backing list ----

void kwDotNetDataList::userAllocateFields(bool constructing) {
  if (constructing) {
    _count = 0;
    _capacity = 0;
    // Set before the base class allocates its fields, so that it already finds the alignment and
    // an empty list.
    _data.setAlignment(alignof(DotNetData));
  }
  Core::kwTDataList<DotNetData>::userAllocateFields(constructing);
}

void kwDotNetDataList::onConstructed(bool constructing) {
  if (constructing) {
    DotNetData* items = getData();
    // Has to run while _count still tells how many items there are; the count drops to zero only
    // afterwards.
    for (int i = 0; items != nullptr && i < _count; ++i) items[i].setZero();
    _count = 0;
  }
  Core::kwTDataList<DotNetData>::onConstructed(constructing);
}

}  // namespace DotNet
