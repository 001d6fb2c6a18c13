/*
 * Implements the base field kind, which treats a member of a reflected object as `_size` plain
 * bytes unless a derived kind overrides an operation. Sizes, alignment, text and file forms come
 * from the kind's layout row where getKindLayout gives one, and from simple fallbacks otherwise. A
 * default value sits inside `_default` itself when small and in a pool block when larger;
 * constructField copies it into new objects. Two global side tables hold invalidate functions and
 * pool names, with a property bit saying whether a lookup is worthwhile. The prototypes registered
 * at the end supply the type indexes.
 */
#include "core/object/meta/meta_field.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/object/containers/pair_lists.h"
#include "core/object/fields/directory_services.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"

namespace Core {

// The inline default keeps the value in the block's pointer word; the word
// follows the 32-bit size word at the pointer's alignment.
static_assert(sizeof(kwMemory) == 2 * sizeof(void*), "kwMemory is a size word and a pointer");
constexpr size_t kDefaultValueWordOffset = sizeof(void*);

namespace {

// Side tables of all fields (pair_lists.h), made on first use with room for
// 512 pairs and kept until the registry shuts down.
kwInvFuncPairList* gInvalidateFunctions = nullptr;
kwPoolNamePairList* gPoolNames = nullptr;
constexpr int kSideTableCapacity = 512;

}  // namespace

void kwReleaseMetaFieldSideTables() {
  kwDestroySideTable(gInvalidateFunctions);
  kwDestroySideTable(gPoolNames);
}

namespace {

template <class List>
List* tableOf(List*& table) {
  if (table == nullptr) table = kwCreateSideTable<List>(kSideTableCapacity);
  return table;
}

// Linear search for the field's pair; null when the table is missing or has none. The result
// points into the list, so use it before the next append, which may move the pairs.
template <class List>
auto* findPair(List* list, const kwMetaField* field) {
  using Pair = std::remove_reference_t<decltype((*list)[0])>;
  if (list == nullptr) return static_cast<Pair*>(nullptr);
  for (int i = 0; i < list->getCount(); ++i) {
    if ((*list)[i].field == field) return &(*list)[i];
  }
  return static_cast<Pair*>(nullptr);
}

// An inline default is marked by the not-owned bit together with a non-zero size in the block's
// word. The field size is tested too, because a larger value can't fit in the pointer word.
bool defaultIsInline(const kwMemory& block, uint16_t size) {
  return (block.getWord() & kwMemoryNotOwnedBit) != 0 && (block.getWord() & kwMemorySizeMask) != 0 &&
         size <= kwFieldInlineDefaultLimit;
}

}  // namespace

kwMetaField::kwMetaField() { _default.setAlignment(4); }

kwMetaField::~kwMetaField() = default;


// Keeps the bits in kwFieldKeptBitsMask and resets the other properties to their defaults.
void kwMetaField::onConstructed(bool) { _properties = (_properties & kwFieldKeptBitsMask) | kwFieldDefaultProperties; }

// The default is a value, not a block to share or copy as memory: an inline
// default keeps the value in the block's pointer word, so the registered
// `_default` field is skipped by copies and the value is copied here. An
// inline default takes the source's two words; a default in a block gets a
// block of this field's own with the same bytes; no default leaves none.
void kwMetaField::userDeepCopy(kwObject* source) {
  auto* from = static_cast<kwMetaField*>(source);
  if (from == this) return;
  if (defaultIsInline(from->_default, from->_size) && from->_size <= kwFieldInlineDefaultLimit) {
    // A block of this field's own must go back to its pool before the two words are overwritten,
    // since its address would be lost with them.
    if (!defaultIsInline(_default, _size) && _default.hasData()) freeDefaultBlock();
    std::memcpy(static_cast<void*>(&_default), &from->_default, sizeof(kwMemory));
    return;
  }
  const void* value = from->getDefault();
  if (value == nullptr || from->_default.getSize() == 0) {
    if (!defaultIsInline(_default, _size) && _default.hasData()) freeDefaultBlock();
    return;
  }
  // allocateDefault recomputes `_size` from this field's type, so the copy below takes the smaller
  // of the two sizes and can't run past either default.
  allocateDefault();
  void* storage = getDefault();
  if (storage != nullptr) std::memcpy(storage, value, std::min<size_t>(_size, from->_default.getSize()));
}

// A default is a value of its field, so a shallow copy must not share the source's block either.
void kwMetaField::userShallowCopy(kwObject* source) { userDeepCopy(source); }

void kwMetaField::userRelease() {
  // While the object system runs, nothing is freed here; at shut-down the field gives back its
  // attributes and its default itself.
  if (kwIsObjectSystemActive()) return;
  releaseAttributes();
  freeDefaultBlock();
}

void kwMetaField::freeDefaultBlock() {
  kwMemoryPool* pool = getMemoryPool();
  // Read before the reset, so that the empty block keeps the alignment of the old one.
  const size_t alignment = _default.getAlignment();
  // With an inline default the pointer word holds value bytes, not an address, and must never
  // reach the pool.
  if (!defaultIsInline(_default, _size) && _default.hasData()) _default.releaseToPool(pool);
  kwMemory empty(pool, alignment);
  _default = empty;
}

// ---- Default value ----

void* kwMetaField::getDefault() {
  // The address lies inside this field object: with 8-byte pointers, a 4-byte default occupies
  // bytes 8 to 11 of `_default`. Without a default the result below is null, which constructField
  // takes as zero.
  if (defaultIsInline(_default, _size)) return reinterpret_cast<uint8_t*>(&_default) + kDefaultValueWordOffset;
  return _default.getData();
}

// Prepares storage for one value and refreshes `_size` first, since the size decides between the
// inline word and a block. An existing block that is large enough is kept, old bytes included.
void kwMetaField::allocateDefault() {
  _size = static_cast<uint16_t>(getTypeSize());
  const bool isInline = defaultIsInline(_default, _size);
  if (!isInline && _default.hasData()) {
    if (_default.getSize() >= _size && _size > kwFieldInlineDefaultLimit) return;
    freeDefaultBlock();
  }
  if (_size <= kwFieldInlineDefaultLimit) {
    // Keeps the alignment bits, clears the value word and records the size. A type of size 0 is
    // recorded as 1, because defaultIsInline takes a zero size for no default at all.
    _default.setRaw((_default.getWord() & kwMemoryAlignmentMask) | kwMemoryNotOwnedBit | (_size != 0 ? _size : 1u), nullptr);
    return;
  }
  int alignment = getAlignment();
  if (alignment < 4) alignment = 4;
  kwMemoryPool* pool = getMemoryPool();
  if (pool == nullptr || _default.allocateArrayAligned(1, _size, static_cast<size_t>(alignment), pool) != 0) {
    // No storage: a default of recorded size 0.
    kwMemory empty(pool, static_cast<size_t>(alignment));
    _default = empty;
  }
}

// `value` must point to `_size` bytes, counted after allocateDefault has refreshed it. A null
// value just prepares the storage.
void kwMetaField::setDefault(const void* value) {
  allocateDefault();
  void* storage = getDefault();
  if (value != nullptr && storage != nullptr) std::memcpy(storage, value, _size);
}

// ---- Names, owner, type ----

void kwMetaField::setFieldName(const char* text) { _fieldName = kwStringRef(text); }
void kwMetaField::setFieldNameRef(const kwStringRef& name) { _fieldName = name; }

void kwMetaField::setNameAndOffset(const kwStringRef& name, int offset, kwMetaObject* owner) {
  _fieldName = name;
  // Offsets are kept in 16 bits, so a field must start within the first 65536 bytes of its object.
  _offset = static_cast<uint16_t>(offset);
  setParentMeta(owner);
}

// The owner is remembered by its index, with -1 for none, and getParentMetaObject turns the index
// back into a class.
void kwMetaField::setParentMeta(kwMetaObject* owner) { _parentMetaObjectIndex = owner != nullptr ? owner->_index : -1; }

kwMetaObject* kwMetaField::getParentMetaObject() const {
  // The index is resolved only while the object system is active; before and after that a field
  // reports no owner.
  if (_parentMetaObjectIndex < 0 || !kwIsObjectSystemActive()) return nullptr;
  return kwGetMetaObjectByIndex(_parentMetaObjectIndex);
}

void kwMetaField::updateTypeInfo() {
  kwMetaField* generic = getGenericMetaField();
  _typeIndex = generic != nullptr ? generic->_internalIndex : -1;
  _size = static_cast<uint16_t>(getTypeSize());
}

// Looks the index up on first use. While there is no generic field the result stays -1 and the
// next call tries again.
int kwMetaField::getTypeIndex() {
  if (_typeIndex == -1) {
    kwMetaField* generic = getGenericMetaField();
    if (generic != nullptr) _typeIndex = generic->_internalIndex;
  }
  return _typeIndex;
}

// ---- Attributes and side tables ----

void kwMetaField::setAttributes(kwObject* list) {
  kwObjectReplaceRef(_attributes, list);
  _attributes = list;
}

void kwMetaField::releaseAttributes() {
  kwObject* old = _attributes;
  _attributes = nullptr;
  kwObjectRelease(old);
}

void kwMetaField::teardown() {
  releaseAttributes();
  if (getDefault() != nullptr) setDefault(nullptr);
}

void kwMetaField::setInvFunction(kwInvalidateFunction function) {
  // The bit tells whether the field has a function, so getInvFunction can answer null for the
  // others without searching the table.
  _properties = function != nullptr ? (_properties | kwFieldHasInvFunctionBit) : (_properties & ~kwFieldHasInvFunctionBit);
  kwInvFuncPairList* list = tableOf(gInvalidateFunctions);
  if (list == nullptr) return;
  for (int i = 0; i < list->getCount(); ++i) {
    if ((*list)[i].field == this) (*list)[i].function = function;
  }
  list->append(kwInvFuncPair{this, function});
}

kwInvalidateFunction kwMetaField::getInvFunction() const {
  if ((_properties & kwFieldHasInvFunctionBit) == 0) return nullptr;
  const kwInvFuncPair* pair = findPair(gInvalidateFunctions, this);
  return pair != nullptr ? pair->function : nullptr;
}

// An empty name clears the bit, and getPoolName then returns null although the pair stays in the
// table. The pair is reused when a name is set again.
void kwMetaField::setPoolName(const kwStringRef& name) {
  _properties = !name.isEmpty() ? (_properties | kwFieldHasPoolNameBit) : (_properties & ~kwFieldHasPoolNameBit);
  kwPoolNamePairList* list = tableOf(gPoolNames);
  if (list == nullptr) return;
  if (kwPoolNamePair* pair = findPair(list, this)) {
    pair->name = name;
    return;
  }
  list->append(kwPoolNamePair{this, name});
}

const kwStringRef* kwMetaField::getPoolName() const {
  if ((_properties & kwFieldHasPoolNameBit) == 0) return nullptr;
  const kwPoolNamePair* pair = findPair(gPoolNames, this);
  // Points into the side table, so the result shouldn't be held across a later setPoolName on any
  // field.
  return pair != nullptr ? &pair->name : nullptr;
}

void kwMetaField::setElementMeta(int argument, kwMetaObject** cell, kwMetaObject* metaMeta, int flags) {
  // The cell may still be empty when the element class hasn't registered yet. A placeholder meta
  // fills it, and later users of the same cell then get that same meta.
  if (*cell == nullptr) *cell = kwCreatePlaceholderMeta(metaMeta);
  setElementType(argument, *cell, flags);
}

// ---- Dispatch ----

void kwMetaField::construct(kwObject* obj) {
  // Kinds outside these three leave the field's storage untouched.
  switch (getConstructKind()) {
    case kwConstructKindField: constructField(obj); break;
    case kwConstructKindReset: resetField(obj); break;
    case kwConstructKindCustom: constructFieldCustom(obj); break;
    default: break;
  }
}

void kwConstructField(kwObject* obj, kwMetaField* field) {
  if (field != nullptr) field->construct(obj);
}

// Carries out one copy kind through the kind's own operation; a value without a case here copies
// nothing.
void kwMetaField::copyByKind(kwObject* destination, const kwObject* source, uint32_t kind) {
  switch (kind) {
    case kwCopyDeep: copyValueDeep(destination, source); break;
    case kwCopyShared: copyValueShared(destination, source); break;
    case kwCopyClone: copyValueClone(destination, source); break;
    case kwCopyReset: copyValueReset(destination, source); break;
    case kwCopySkip: copyValueSkip(destination, source); break;
    default: break;
  }
}

void kwMetaField::copyDeepByKind(kwObject* destination, const kwObject* source) {
  copyByKind(destination, source, getDeepCopyKind());
}

int kwMetaField::addFieldToDirectory(kwObject* obj, kwDirectory* directory) {
  return addValueToDirectory(valueIn(obj), directory);
}

int kwMetaField::capPlatformAlignment(int value, int platform) {
  // Caps alignments above 4 on platforms 11 and 12: 16 becomes 4 there and stays 16 elsewhere,
  // while 2 stays 2 everywhere.
  return (platform == 11 || platform == 12) && value > 4 ? 4 : value;
}

void kwMetaField::freeInOwnPool(void* block) {
  if (block == nullptr) return;
  kwMemoryPool* pool = getMemoryPool();
  if (pool != nullptr) pool->free(block);
}

// An alignment byte of 0 means that none was set. The natural one is then stored and flagged as
// defaulted, which getPlatformAlignment relies on to tell it from an explicit alignment. Later
// calls find the byte filled and return it.
int kwMetaField::lazyAlignment(int natural) {
  if ((_properties & kwFieldAlignmentMask) == 0) {
    _properties = (_properties & ~(kwFieldAlignmentMask | kwFieldAlignmentDefaultedBit)) | kwFieldAlignmentDefaultedBit |
                  ((static_cast<uint32_t>(natural) & 0xFFu) << kwFieldAlignmentShift);
  }
  return getAlignmentByte();
}

// ---- Base operations: a plain value of `_size` bytes ----

void kwMetaField::clean(kwObject*) {}
void kwMetaField::preWrite(kwObject*) {}

// A bare byte copy that counts no references and releases nothing; `value` must supply `_size`
// bytes.
void kwMetaField::setValue(kwObject* obj, const void* value) { std::memcpy(valueIn(obj), value, _size); }
void kwMetaField::getValue(const kwObject* obj, void* value) const { std::memcpy(value, valueIn(obj), _size); }
// The source field locates the value in `source`, but this field's setValue decides how much is
// read, so both fields need the same value type.
void kwMetaField::setValueFromField(kwObject* obj, kwMetaField* sourceField, const kwObject* source) {
  setValue(obj, sourceField->valueIn(source));
}

// Plain elements refer to nothing, so there are no references to add, remove or copy for a block
// of them.
void kwMetaField::addMemoryRefs(void*, int) {}
void kwMetaField::removeMemoryRefs(kwObject*, void*, int) {}
void kwMetaField::copyMemoryValues(kwMemoryPool*, int, const void*, void*) {}

int kwMetaField::addMemoryToDirectory(kwDirectory* directory, kwMetaField* owner, void*, kwMemory* block, int alignment,
                                      bool counted) {
  // Plain elements: the block becomes one memory entry with this kind.
  return kwDirectoryAddMemoryEntry(directory, owner, block, this, alignment, nullptr, counted);
}

bool kwMetaField::isMemoryEqual(const kwMemory* a, const kwMemory* b, int bytes) {
  // The same address, two nulls included, is equal without reading a byte. Otherwise both blocks
  // must hold at least `bytes` bytes, as their sizes aren't compared.
  if (a->getData() == b->getData()) return true;
  if (a->getData() == nullptr || b->getData() == nullptr) return false;
  return std::memcmp(a->getData(), b->getData(), static_cast<size_t>(bytes)) == 0;
}

// ---- Sizes and alignments: the kind's layout row, or the base rules ----

int kwMetaField::getTypeSize() const {
  const kwKindLayout* layout = getKindLayout();
  if (layout == nullptr) return 0;
  // The whole size, also for arrays past the 65535 bytes that the 16-bit
  // `_size` holds (1024 matrices and more): cut to 16 bits it would read as
  // nothing, or as a fraction of the value.
  return layout->hostSize * getArrayCount();
}

int kwMetaField::getPlatformTypeSize(int platform) const {
  const kwKindLayout* layout = getKindLayout();
  // Without a layout row there is nothing to derive a platform size from, so the host size stands
  // in.
  if (layout == nullptr) return getTypeSize();
  return kwLayoutPlatformSize(*layout, kwGetPlatformPointerSize(platform)) * getArrayCount();
}

int kwMetaField::getAlignment() {
  const kwKindLayout* layout = getKindLayout();
  // Not a pure query: the first call may store the natural alignment in `_properties`.
  return layout != nullptr ? lazyAlignment(layout->hostAlignment) : getAlignmentByte();
}

// The platform alignment is derived from the 32-bit tables only: a
// defaulted alignment is the kind's natural platform alignment (the alignment
// byte holds the host one), widened to the pointer size where the value is
// one pointer that widens on this platform. Platform 4 has 4-byte pointers,
// so its sizes are the 32-bit sizes.
int kwMetaField::getPlatformAlignment(int platform) {
  // Must come first, because this call may set the defaulted bit that the two tests below read.
  int a = getAlignment();
  const kwKindLayout* layout = getKindLayout();
  if (isAlignmentDefaulted() && layout != nullptr) a = layout->platformAlignment;
  // A lone pointer has 4 bytes on kwPlatformQuern and 8 where pointers have 8, so its alignment
  // becomes 8. A value with the same size on both platforms keeps the table's alignment.
  if (isAlignmentDefaulted() && getPlatformTypeSize(platform) != getPlatformTypeSize(kwPlatformQuern) &&
      getPlatformElementSize(kwPlatformQuern) == 4) {
    const int w = kwGetPlatformPointerSize(platform);
    if (getPlatformElementSize(platform) == w) a = w;
  }
  // The cap comes last, so it also limits explicit and widened alignments.
  return capPlatformAlignment(a, platform);
}

// Gives the field its default bytes, or zeros when it has none.
void kwMetaField::constructField(kwObject* obj) {
  const void* value = getDefault();
  if (value != nullptr) {
    std::memcpy(valueIn(obj), value, _size);
  } else {
    std::memset(valueIn(obj), 0, _size);
  }
}

// For plain bytes the deep, shared and clone copies are the same; they are separate operations so
// that a derived kind can tell them apart.
void kwMetaField::copyValueDeep(kwObject* destination, const kwObject* source) {
  std::memcpy(valueIn(destination), valueIn(source), _size);
}
void kwMetaField::copyValueShared(kwObject* destination, const kwObject* source) {
  std::memcpy(valueIn(destination), valueIn(source), _size);
}
void kwMetaField::copyValueClone(kwObject* destination, const kwObject* source) {
  std::memcpy(valueIn(destination), valueIn(source), _size);
}
// The source is ignored: the destination's field is constructed anew by its construct kind.
void kwMetaField::copyValueReset(kwObject* destination, const kwObject*) { construct(destination); }

void kwMetaField::dump(kwObject* obj, int, const char* indent) {
  kwStringRef text;
  getFieldString(text, obj, nullptr);
  kwOutput("%s%s = %s\n", indent != nullptr ? indent : "", _fieldName.c_str(), text.c_str());
}

// A result of -1 marks a field that isn't saved; a persistent plain value adds no entry and gives
// 0.
int kwMetaField::addValueToDirectory(void*, kwDirectory*) { return isPersistent() ? 0 : -1; }

int kwMetaField::compare(const kwObject* a, const kwObject* b) {
  bool equal = true;
  // Two property bits select the comparison. The result is 0 for equal and 1 for different, with
  // no ordering between the values.
  switch ((_properties >> kwFieldCompare1Shift) & 3u) {
    case 0: equal = isEqual1(a, b); break;
    case 1: equal = isEqual2(a, b); break;
    case 2: equal = isEqual3(a, b); break;
    default: equal = isEqualIgnored(a, b); break;
  }
  return equal ? 0 : 1;
}

bool kwMetaField::isEqual1(const kwObject* a, const kwObject* b) {
  return std::memcmp(valueIn(a), valueIn(b), _size) == 0;
}

// For example, 5 becomes 8, while 0 and 8 stay as they are.
static int roundUp4(int n) { return (n + 3) & ~3; }

// The space the field takes in raw form, rounded like the results of readRawField and
// writeRawField so that positions agree. Three 2-byte elements need 6 bytes and count as 8; a
// field that isn't persistent takes none.
int kwMetaField::getRawSize() {
  if (!isPersistent()) return 0;
  const kwKindLayout* layout = getKindLayout();
  return roundUp4(layout != nullptr ? layout->rawBytes * getArrayCount() : _size);
}

int kwMetaField::readRawField(kwObject* obj, const void* source, kwDirectory* directory, int swap) {
  // The result includes the padding up to a multiple of 4, so the caller can advance `source` by
  // it directly.
  return roundUp4(readRawFieldMem(valueIn(obj), source, directory, swap));
}

int kwMetaField::writeRawField(const kwObject* obj, void* destination, kwDirectory* directory, int swap) {
  if (!isPersistent()) return 0;
  // Padding is counted in the result but not written, so up to 3 bytes of `destination` keep what
  // they held.
  return roundUp4(writeRawFieldMem(valueIn(obj), destination, directory, swap));
}

namespace {

// Swaps from both ends towards the middle; the middle byte of an odd size stays in place, and
// sizes 0 and 1 change nothing.
void reverseBytes(uint8_t* bytes, int size) {
  for (int i = 0, j = size - 1; i < j; ++i, --j) {
    const uint8_t t = bytes[i];
    bytes[i] = bytes[j];
    bytes[j] = t;
  }
}

// A signed host integer of hostSize bytes (little-endian host).
int64_t loadSigned(const uint8_t* p, int hostSize) {
  // memcpy is used because the bytes may be unaligned. Widths of 1, 2 and 4 are sign-extended, so
  // a single byte 0xFF loads as -1; any other width reads 8 bytes.
  switch (hostSize) {
    case 1: return static_cast<int8_t>(p[0]);
    case 2: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { int32_t v; std::memcpy(&v, p, 4); return v; }
    default: { int64_t v; std::memcpy(&v, p, 8); return v; }
  }
}

// Keeps the low bytes of the value: 300 stored in one byte leaves 44. That is why writeRawFieldMem
// limits a value before it stores it.
void storeSigned(uint8_t* p, int hostSize, int64_t value) {
  switch (hostSize) {
    case 1: p[0] = static_cast<uint8_t>(value); break;
    case 2: { const auto v = static_cast<int16_t>(value); std::memcpy(p, &v, 2); break; }
    case 4: { const auto v = static_cast<int32_t>(value); std::memcpy(p, &v, 4); break; }
    default: std::memcpy(p, &value, 8); break;
  }
}

}  // namespace

// Raw forms. Plain bytes are copied (then swapped as a whole through
// swapEndian); a narrowed integer is written element by element in its file
// width. A value that does not fit that width is reported and written
// saturated, so that the file holds the nearest value it can.
int kwMetaField::writeRawFieldMem(const void* value, void* destination, kwDirectory*, int swap) {
  const kwKindLayout* layout = getKindLayout();
  if (layout == nullptr || layout->raw == kwRawForm::kBytes) {
    const int size = layout != nullptr ? layout->hostSize * getArrayCount() : _size;
    std::memcpy(destination, value, static_cast<size_t>(size));
    // The swap is applied to the written copy, so the object's own value keeps host byte order.
    if (swap == 1) swapEndian(destination, 1);
    return size;
  }
  const int width = layout->rawBytes;
  const auto* in = static_cast<const uint8_t*>(value);
  auto* out = static_cast<uint8_t*>(destination);
  if (layout->raw == kwRawForm::kNarrowUnsigned) {
    // The largest value of the file width, 65535 for 2 bytes. The width must stay below 8, since a
    // shift by 64 bits is undefined.
    const uint64_t high = (uint64_t{1} << (width * 8)) - 1;
    for (int i = 0; i < getArrayCount(); ++i, in += layout->hostSize, out += width) {
      uint64_t v = static_cast<uint64_t>(loadSigned(in, layout->hostSize));
      // Undoes the sign extension of loadSigned. A 4-byte 0xFFFFFFFF loads as -1 and becomes
      // 4294967295 here, which is then limited to 65535 in a 2-byte form.
      if (layout->hostSize < 8) v &= (uint64_t{1} << (layout->hostSize * 8)) - 1;
      if (v > high) {
        KW_REPORT_BREAK(kwReportError("%s: value %llu of field %s does not fit its %d-byte file form.", getTypeName(),
                                      static_cast<unsigned long long>(v), _fieldName.c_str(), width));
        v = high;
      }
      storeSigned(out, width, static_cast<int64_t>(v));
      if (swap == 1) reverseBytes(out, width);
    }
    return width * getArrayCount();
  }
  // A 2-byte form spans -32768 to 32767, so 40000 is written as 32767 and -40000 as -32768.
  const int64_t high = (int64_t{1} << (width * 8 - 1)) - 1;
  const int64_t low = -high - 1;
  for (int i = 0; i < getArrayCount(); ++i, in += layout->hostSize, out += width) {
    int64_t v = loadSigned(in, layout->hostSize);
    if (v < low || v > high) {
      KW_REPORT_BREAK(kwReportError("%s: value %lld of field %s does not fit its %d-byte file form.", getTypeName(),
                                    static_cast<long long>(v), _fieldName.c_str(), width));
      v = v < low ? low : high;
    }
    storeSigned(out, width, v);
    if (swap == 1) reverseBytes(out, width);
  }
  // The size without padding; writeRawField does the rounding.
  return width * getArrayCount();
}

int kwMetaField::readRawFieldMem(void* value, const void* source, kwDirectory*, int swap) {
  const kwKindLayout* layout = getKindLayout();
  if (layout == nullptr || layout->raw == kwRawForm::kBytes) {
    const int size = layout != nullptr ? layout->hostSize * getArrayCount() : _size;
    std::memcpy(value, source, static_cast<size_t>(size));
    if (swap == 1) swapEndian(value, 1);
    return size;
  }
  const int width = layout->rawBytes;
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(value);
  for (int i = 0; i < getArrayCount(); ++i, in += width, out += layout->hostSize) {
    // Each element is swapped in a local copy, so the source bytes stay unchanged and may be read
    // again.
    uint8_t file[8];
    std::memcpy(file, in, static_cast<size_t>(width));
    if (swap == 1) reverseBytes(file, width);
    int64_t v = loadSigned(file, width);
    // loadSigned extends the sign, so an unsigned 0xFFFF would arrive as -1; the mask restores
    // 65535. For 8 bytes there is nothing to mask, and the shift would be undefined.
    if (layout->raw == kwRawForm::kNarrowUnsigned && width < 8) v &= (int64_t{1} << (width * 8)) - 1;
    storeSigned(out, layout->hostSize, v);
  }
  return width * getArrayCount();
}

// Reads `count` values one at a time. The two strides are in bytes and separate, because the
// spacing of elements in memory and in the source can differ.
void kwMetaField::readRawFieldMemBlock(void* value, int valueStride, const void* source, int sourceStride, int count,
                                       kwDirectory* directory, int swap) {
  auto* out = static_cast<uint8_t*>(value);
  const auto* in = static_cast<const uint8_t*>(source);
  for (int i = 0; i < count; ++i) {
    readRawFieldMem(out + static_cast<size_t>(i) * static_cast<size_t>(valueStride),
                    in + static_cast<size_t>(i) * static_cast<size_t>(sourceStride), directory, swap);
  }
}

// A kind with a layout row swaps count x getArrayCount() values of its host
// size (an array's elements one by one); other kinds reverse each `_size`
// bytes.
void kwMetaField::swapEndian(void* values, int count) {
  const kwKindLayout* layout = getKindLayout();
  int size = _size;
  if (layout != nullptr) {
    size = layout->hostSize;
    count *= getArrayCount();
  }
  // Single bytes have no order to change. An array of three 4-byte elements with a count of 1 gets
  // three reversals of 4 bytes below, not one of 12.
  if (size <= 1) return;
  auto* bytes = static_cast<uint8_t*>(values);
  for (int v = 0; v < count; ++v, bytes += size) reverseBytes(bytes, size);
}

void kwMetaField::swapFieldEndian(kwObject* obj) { swapEndian(valueIn(obj), 1); }

// Returns the number of characters read; 0 means that nothing was read or that there is no object.
int kwMetaField::setFieldFromString(kwObject* obj, const char* text, kwDirectory* context) {
  if (obj == nullptr) return 0;
  return parseValue(valueIn(obj), text, context);
}

void kwMetaField::getFieldString(kwStringRef& out, const kwObject* obj, kwDirectory* context) {
  valueToString(out, valueIn(obj), context);
}

int kwMetaField::parseValue(void* value, const char* text, kwDirectory*) {
  const kwKindLayout* layout = getKindLayout();
  // 0 tells the caller that nothing was read, as for a null text or a kind that has no parser.
  if (layout != nullptr) return layout->parse != nullptr && text != nullptr ? layout->parse(value, text) : 0;
  // Without a layout row the whole text counts as read, although no value is stored.
  return text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
}

void kwMetaField::valueToString(kwStringRef& out, const void* value, kwDirectory*) {
  const kwKindLayout* layout = getKindLayout();
  if (layout == nullptr) {
    // A kind without a layout row has no text for its value and gives the field's name instead.
    out = _fieldName;
    return;
  }
  if (value == nullptr || layout->print == nullptr) {
    // A null value reads as the kind's zero text, where there is one; a kind that can't print
    // gives an empty text.
    out = layout->zeroText != nullptr && layout->print != nullptr ? kwStringRef(layout->zeroText) : kwStringRef();
    return;
  }
  // Every plain value's text fits the printers' 1024 characters.
  char buffer[1024];
  layout->print(buffer, sizeof(buffer), value);
  out = kwStringRef(buffer);
}

void kwMetaField::arrayToString(kwStringRef& out, const void* values, int count, kwDirectory* context, const char*, int) {
  // Element texts joined by single blanks. The work buffer comes from the
  // field's own pool.
  const int elementSize = getElementSize();
  size_t length = 0;
  size_t capacity = 256;
  char* buffer = nullptr;
  kwMemoryPool* pool = getMemoryPool();
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
  // Without a pool or a buffer the function returns early and leaves `out` as it was.
  if (pool == nullptr) return;
  buffer = static_cast<char*>(pool->allocate(capacity));
  if (buffer == nullptr) return;
  buffer[0] = '\0';
  for (int i = 0; i < count; ++i) {
    kwStringRef text;
    valueToString(text, static_cast<const uint8_t*>(values) + static_cast<size_t>(i) * static_cast<size_t>(elementSize), context);
    const size_t n = std::strlen(text.c_str());
    // The 2 extra bytes are for the blank and the terminator. With 250 characters joined and 10 to
    // add, 262 exceeds 256 and the capacity doubles to 512.
    if (length + n + 2 > capacity) {
      while (length + n + 2 > capacity) capacity *= 2;
      char* grown = static_cast<char*>(pool->reallocate(buffer, capacity));
      // When the buffer can't grow, the elements joined so far become the result.
      if (grown == nullptr) break;
      buffer = grown;
    }
    std::memcpy(buffer + length, text.c_str(), n);
    length += n;
    if (i + 1 < count) buffer[length++] = ' ';
    buffer[length] = '\0';
  }
  out = kwStringRef(buffer);
  pool->free(buffer);
}

int kwMetaField::parseArray(const char* text, void* values, int count, kwDirectory* context) {
  if (text == nullptr) return 0;
  const int elementSize = getElementSize();
  int consumed = 0;
  for (int i = 0; i < count; ++i) {
    // The next element starts exactly where the last one stopped, so parseValue has to consume any
    // blank between elements itself.
    const int n = parseValue(static_cast<uint8_t*>(values) + static_cast<size_t>(i) * static_cast<size_t>(elementSize),
                             text + consumed, context);
    // One unreadable element makes the whole result 0, but the elements before it have already
    // been stored.
    if (n == 0) return 0;
    consumed += n;
  }
  return consumed;
}

}  // namespace Core

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/field_settings.h"

namespace Core {

KW_REGISTER_CLASS(kwMetaField, KW_FIELDS_kwMetaField, kwAbstract{})

kwObjectRefVector<kwMetaField>& kwMetaField::getRegisteredMetaFields() {
  // The list is set up on the first call, with its pool bound before any capacity is requested. A
  // prototype's position in it is its `_internalIndex`, so entries must not be removed or
  // reordered.
  static kwObjectRefVector<kwMetaField>* prototypes = nullptr;
  if (prototypes == nullptr) {
    static kwObjectRefVector<kwMetaField> storage;
    prototypes = &storage;
    prototypes->bindPool(kwGetMemoryPool(kwPoolIdMetaData));
    prototypes->setCapacity(1024);
  }
  return *prototypes;
}

void kwMetaField::registerPrototype(kwMetaField* generic) {
  auto& prototypes = getRegisteredMetaFields();
  // Appended before the release below, which would otherwise drop the last reference and destroy
  // the prototype.
  prototypes.append(generic);
  generic->release();  // the list's reference is the only one
  // The number must be in place before updateTypeInfo, which reads the `_internalIndex` of the
  // generic field and so sees the new one when that is this prototype itself. Being 16-bit signed,
  // it allows for indexes up to 32767.
  generic->_internalIndex = static_cast<int16_t>(prototypes.getCount() - 1);
  generic->updateTypeInfo();
}

}  // namespace Core
