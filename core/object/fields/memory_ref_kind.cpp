/*
 * Implements fields that hold a memory block of elements, singly or as an array of blocks, and
 * manages both the block and the references its elements hold. The field deals with the block's
 * pool, alignment and size, while the element kind `_memType` copies, compares, counts and
 * traverses the contents. Storage is first set up by initializeStorage, which picks the pool that
 * later allocations and copies prefer. Whenever a counted block is dropped, its element references
 * are given up before the memory is released, since they are read from that memory. Files and text
 * store a block as one number, made by blockNumber or writeRawFieldMem and resolved by
 * blockOfNumber.
 */
#include "core/object/fields/memory_ref_kind.h"

#include <cstdio>
#include <cstring>

#include "core/object/fields/directory_services.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/raw_swap.h"
#include "core/runtime/text/report.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/object_memory.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/object/registration/inherited_field_replacement.h"

namespace Core {

KW_REGISTER_CLASS(kwMemoryRefMetaField, KW_FIELDS_kwMemoryRefMetaField, kwBootstrapClass{})
KW_REGISTER_CLASS(kwMemoryRefArrayMetaField, KW_FIELDS_kwArrayKind)

namespace {
// Clears the construct-kind bits and the three shallow-copy bits, then sets custom construction
// and copying by clone; all other property bits pass through.
constexpr uint32_t kMemoryRefProperties(uint32_t properties) {
  return (properties & ~(kwFieldConstructKindMask | (7u << kwFieldShallowCopyShift))) | kwConstructKindCustom |
         (kwCopyClone << kwFieldShallowCopyShift);
}
}  // namespace

kwMemoryRefMetaField::kwMemoryRefMetaField() { _properties = kMemoryRefProperties(_properties); }

void kwMemoryRefMetaField::onConstructed(bool constructing) {
  kwMetaField::onConstructed(constructing);
  // Applied again after the base step, so both settings hold whatever that step leaves in the
  // property word.
  _properties = kMemoryRefProperties(_properties);
}

void kwMemoryRefMetaField::userRelease() {
  // The default block of a memory reference is a real block (the default's
  // own `_default`); give it back before the base clears the descriptor.
  void* storage = getDefault();
  // The default storage is itself a kwMemory descriptor. Only a block it owns is freed; a borrowed
  // one is left to its holder.
  if (storage != nullptr) {
    auto* block = static_cast<kwMemory*>(storage);
    if (block->hasData() && block->isOwned()) block->release();
  }
  // After the object system is switched off, fields go without their field
  // passes: the element kind made for this field alone is dropped here.
  if (!kwIsObjectSystemActive()) kwObjectReleaseAndClear(_memTypeRef);
  kwMetaField::userRelease();
}

// An alignment of -1 means not yet known. The element kind's alignment is looked up once and then
// kept, so a later change of element kind does not alter a value already resolved. Without an
// element kind the result stays -1, which callers must allow for.
int kwMemoryRefMetaField::resolveAlignment() {
  if (_memTypeAlignment == -1 && _memType != nullptr) _memTypeAlignment = _memType->getAlignment();
  return _memTypeAlignment;
}

void kwMemoryRefMetaField::initializeStorage(kwObject* obj) {
  kwMemory* block = blockIn(obj);
  // The storage may hold arbitrary bytes at this point, so it is zeroed before any setter of the
  // descriptor runs on it.
  std::memset(static_cast<void*>(block), 0, sizeof(kwMemory));
  resolveAlignment();
  kwMemoryPool* pool = nullptr;
  const kwStringRef* poolName = getPoolName();
  kwMetaRegistry* registry = kwMetaRegistry::get();
  // A named pool is looked up unless the registry is shutting down. With no name, no match or a
  // shutdown in progress, the object's own pool is used.
  if (poolName != nullptr && !poolName->isEmpty() && (registry == nullptr || !registry->isShuttingDown())) {
    pool = kwFindMemoryPoolByName(poolName->c_str());
  }
  if (pool == nullptr) pool = obj->getMemoryPool();
  block->setMemoryPool(pool);
  if (_memTypeAlignment != -1) block->setAlignment(static_cast<size_t>(_memTypeAlignment));
}

// Returns 0 on success and 1 on failure. A count of 0 succeeds with an empty block, while a
// positive count must end with data. An unresolved alignment of -1 is raised to 4, as is any
// smaller one.
int kwMemoryRefMetaField::allocateMemory(kwObject* obj, int count, kwMemoryPool* pool) {
  if (_memType == nullptr || count < 0 || pool == nullptr) return 1;
  const int elementSize = _memType->getTypeSize();
  const int alignment = resolveAlignment();
  kwMemory* block = blockIn(obj);
  // allocateArrayAligned zeroes the block, which reference elements need.
  if (block->allocateArrayAligned(static_cast<size_t>(count), static_cast<size_t>(elementSize),
                                  static_cast<size_t>(alignment > 4 ? alignment : 4), pool) != 0) {
    return 1;
  }
  return count > 0 && !block->hasData() ? 1 : 0;
}

namespace {
}  // namespace

// Numbers from 0 up are directory entries, -1 is nothing, and numbers from -2 down name the pool
// of a block without an entry. Pool position 3 gives -2 - 3 = -5, and blockOfNumber gets back -2 -
// (-5) = 3. Saving the pool lets an empty block allocate from the same one after loading.
int kwMemoryRefMetaField::blockNumber(const kwMemory* block, kwDirectory* directory) {
  if (directory == nullptr) return -1;
  if (block->hasData()) {
    const int n = kwDirEntryGetIndex(kwDirectoryFindEntryForObject(directory, block->getData()));
    if (n >= 0) return n;
  }
  const kwMemoryPool* pool = block->getMemoryPool();
  if (pool == nullptr) return -1;
  const int position = kwDirectoryGetPoolIndex(directory, const_cast<kwMemoryPool*>(pool));
  return position >= 0 ? -2 - position : -1;
}

void kwMemoryRefMetaField::blockOfNumber(kwMemory* block, int n, kwDirectory* directory, const kwMetaField* elementKind) {
  *block = kwMemory();
  if (directory == nullptr || n == -1) return;
  // Only the pool is restored here; the block stays empty.
  if (n < -1) {
    block->setMemoryPool(kwDirectoryGetPoolAt(directory, -2 - n));
    return;
  }
  // The entry is handed to this holder alone (a second holder would free
  // it again); a number that names no memory entry of the holder's kind
  // comes from a damaged file and fails the read.
  if (!kwDirectoryClaimMemoryEntry(directory, n, elementKind) || n >= kwDirectoryGetEntryCount(directory)) return;
  kwDirEntry* entry = kwDirectoryGetEntry(directory, n);
  if (entry == nullptr || kwDirEntryGetElementKind(entry) == nullptr) return;
  // A null reference gives size 0, so it fails the test below and the block stays empty.
  void* data = kwDirEntryGetRef(entry);
  const int size = data != nullptr ? kwDirEntryGetSize(entry) : 0;
  const int alignment = kwDirectoryGetEntryAlignment(directory, n);
  // The largest power of two not above the alignment, at least 4.
  uint32_t code = 0;
  while (code < kwMemoryMaxAlignmentCode && alignment >= (8 << code)) ++code;
  // Size and alignment code are packed into one word, so a size above the maximum would run into
  // the code bits. Code 0 stands for 4 and code 2 for 16.
  if (data != nullptr && size > 0 && static_cast<size_t>(size) <= kwMemoryMaxSize) {
    block->setRaw((code << kwMemoryAlignmentShift) | static_cast<uint32_t>(size), data);
  }
}

// Writes one 32-bit number per block and returns the bytes written, 12 for three blocks. Each
// block with data must already be in the directory; one that is not gets reported and saved as -1.
int kwMemoryRefMetaField::writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) {
  const int count = getArrayCount();
  auto* out = static_cast<uint8_t*>(destination);
  for (int i = 0; i < count; ++i) {
    const kwMemory* block = static_cast<const kwMemory*>(value) + i;
    int32_t n = -1;
    if (block->hasData()) {
      n = kwDirEntryGetIndex(kwDirectoryFindEntryForObject(directory, block->getData()));
      if (n < 0) {
        kwMetaObject* owner = getParentMetaObject();
        if (owner != nullptr) {
          KW_REPORT_BREAK(kwReportError(
              "%s->%s(%s)->writeRawFieldMem()%p[0] = %p,Not in directory\nDid you modify the object after adding it to the directory ?",
              owner->getName().c_str(), _fieldName.c_str(), getTypeName(), static_cast<const void*>(block),
              block->getData()));
        } else {
          KW_REPORT_BREAK(kwReportError(
              "%s->writeRawFieldMem()%p[0] = %p,Not in directory\nDid you modify an object after adding it to the directory ?",
              getTypeName(), static_cast<const void*>(block), block->getData()));
        }
      }
    }
    if (n < 0) {
      // Only an empty block is saved by its pool. One with data but no entry must not look like an
      // intentionally empty block, so it gets -1.
      const int position = block->hasData() ? -1 : kwDirectoryGetPoolIndex(directory, block->getMemoryPool());
      n = position >= 0 ? -2 - position : -1;
    }
    uint32_t word = static_cast<uint32_t>(n);
    // The swap comes last, because the number has to be chosen in host order.
    if (swap == 1) word = kwRawSwap32(word);
    std::memcpy(out + 4 * i, &word, 4);
  }
  return 4 * count;
}

// Reads as many words as writeRawFieldMem wrote, so both sides need the same array count. Passing
// `_memType` lets blockOfNumber check that the entry suits this field.
int kwMemoryRefMetaField::readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) {
  const int count = getArrayCount();
  const auto* in = static_cast<const uint8_t*>(source);
  for (int i = 0; i < count; ++i) {
    uint32_t word;
    std::memcpy(&word, in + 4 * i, 4);
    if (swap == 1) word = kwRawSwap32(word);
    blockOfNumber(static_cast<kwMemory*>(value) + i, static_cast<int32_t>(word), directory, _memType);
  }
  return 4 * count;
}

void kwMemoryRefMetaField::instantiateValue(kwObject* obj) {
  if (!_construct || _memType == nullptr) return;
  const int elementSize = _memType->getTypeSize();
  if (elementSize <= 0) return;
  // `_memSize` is in bytes and is rounded up to whole elements: 10 bytes of 4-byte elements give
  // (10 + 3) / 4 = 3. A size of 0 gives no elements and allocates nothing.
  const int count = (_memSize + elementSize - 1) / elementSize;
  kwMemory* block = blockIn(obj);
  kwMemoryPool* pool = block->getMemoryPool();
  if (pool == nullptr) pool = obj->getMemoryPool();
  if (count > 0 && pool != nullptr) {
    block->allocateArrayAligned(static_cast<size_t>(count), static_cast<size_t>(elementSize), block->getAlignment(), pool);
  }
}

// With `_destruct` off the field leaves its block alone. Otherwise the references go first,
// because the element kind reads them from the block that release gives back.
void kwMemoryRefMetaField::destructField(kwObject* obj) {
  if (!_destruct) return;
  kwMemory* block = blockIn(obj);
  if (_refCounted && _memType != nullptr && block->hasData()) {
    _memType->removeMemoryRefs(obj, block->getData(), static_cast<int>(block->getSize()));
  }
  block->release();
}

// Resets the field to its default block, or to an empty one. It expects storage already set up by
// initializeStorage, because it reads the old block, pool and alignment.
void kwMemoryRefMetaField::constructField(kwObject* obj) {
  kwMemory* block = blockIn(obj);
  if (_refCounted && _memType != nullptr && block->hasData()) {
    _memType->removeMemoryRefs(obj, block->getData(), static_cast<int>(block->getSize()));
  }
  if (_releaseOnReset) block->release();
  const auto* defaultBlock = static_cast<const kwMemory*>(getDefault());
  if (defaultBlock != nullptr && defaultBlock->hasData()) {
    block->copyFrom(defaultBlock);
  } else {
    // The empty descriptor keeps the old pool and alignment, so a later allocation still goes to
    // the right place.
    kwMemory empty(block->getMemoryPool(), block->getAlignment());
    *block = empty;
  }
  // The default's elements were copied as bytes, so the new block needs its own references in
  // addition to those of the default.
  if (_refCounted && _memType != nullptr && block->hasData()) {
    _memType->addMemoryRefs(block->getData(), static_cast<int>(block->getSize()));
  }
}

void kwMemoryRefMetaField::clearStorage(kwObject* obj) { std::memset(valueIn(obj), 0, sizeof(kwMemory)); }

void kwMemoryRefMetaField::setDefault(const kwMemory* block) {
  // Null is ignored and the present default stays, unlike in the handle kinds, where null releases
  // it.
  if (block == nullptr) return;
  kwMetaField::setDefault(static_cast<const void*>(block));
}

// ---- Element blocks ----

namespace {
// A null kind gives false in both tests, because dynamic_cast of a null pointer yields null;
// callers need not check `_memType` first.
bool isReferenceKind(const kwMetaField* kind) { return dynamic_cast<const kwRefMetaField*>(kind) != nullptr; }
bool isObjectKind(const kwMetaField* kind) { return dynamic_cast<const kwObjectRefMetaField*>(kind) != nullptr; }

struct Address {
  // Room for "0x", up to 16 hexadecimal digits and the terminator, 19 characters in all.
  // Formatting the number directly gives the same text on each platform, which %p does not
  // promise.
  char text[24];
  explicit Address(const void* a) {
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a)));
  }
};

// The pointer is read with memcpy, so the block needs neither a particular type nor alignment for
// it. The index counts pointers, not bytes, and must lie within the block.
kwObject* objectIn(const void* data, size_t i) {
  kwObject* object;
  std::memcpy(&object, static_cast<const uint8_t*>(data) + i * sizeof(void*), sizeof(object));
  return object;
}
}  // namespace

// The result is at least 1, also without an element kind, so callers can divide by it.
int kwMemoryRefMetaField::getElementBytes() const {
  const int size = _memType != nullptr ? _memType->getTypeSize() : 1;
  return size > 0 ? size : 1;
}

// The element bytes are not cleared here, so the caller must release or overwrite the block next;
// otherwise the same references could be given up twice.
void kwMemoryRefMetaField::removeElementRefs(kwObject* obj, kwMemory* block) {
  if (_refCounted && _memType != nullptr && block->hasData()) {
    _memType->removeMemoryRefs(obj, block->getData(), static_cast<int>(block->getSize()));
  }
}

// Changes the number of elements and keeps those that fit. Returns 0 on success, also when the
// size is already right, and 1 on failure.
int kwMemoryRefMetaField::resizeMemory(kwObject* obj, unsigned count, kwMemoryPool* pool) {
  kwMemory* block = blockIn(obj);
  const size_t elementSize = static_cast<size_t>(getElementBytes());
  // The product is formed in 64 bits so that it cannot wrap. 1073741825 elements of 4 bytes make
  // 4294967300 bytes, which would wrap to 4 in 32 bits and pass the size limit.
  const uint64_t wanted = static_cast<uint64_t>(count) * elementSize;
  const size_t oldBytes = block->getSize();
  if (wanted == oldBytes) return 0;
  if (wanted > kwMemoryMaxSize) {
    kwReportError("%s: %u elements of %d bytes exceed the largest block", _fieldName.c_str(), count,
                  static_cast<int>(elementSize));
    return 1;
  }
  const size_t newBytes = static_cast<size_t>(wanted);
  // This must come before the reallocation, since the tail may no longer exist afterwards.
  if (newBytes < oldBytes && _refCounted && _memType != nullptr) {
    // The dropped elements give up their references. Should the pool then
    // fail to shrink the block, they are left zeroed, never dangling.
    auto* tail = static_cast<uint8_t*>(block->getData()) + newBytes;
    _memType->removeMemoryRefs(obj, tail, static_cast<int>(oldBytes - newBytes));
    if (isReferenceKind(_memType)) std::memset(tail, 0, oldBytes - newBytes);
  }
  size_t alignment = block->getAlignment();
  const int elementAlignment = resolveAlignment();
  // The new block takes the stricter of its present alignment and the element kind's; an
  // unresolved -1 is skipped by the first test.
  if (elementAlignment > 0 && static_cast<size_t>(elementAlignment) > alignment) alignment = static_cast<size_t>(elementAlignment);
  // The caller's pool is preferred, then the block's, then the object's.
  if (pool == nullptr) pool = block->getMemoryPool();
  if (pool == nullptr) pool = obj->getMemoryPool();
  block->reallocateAligned(newBytes, alignment, pool);
  // Equal sizes returned early, so an unchanged size here means that the reallocation did not take
  // place.
  if ((newBytes != 0 && !block->hasData()) || block->getSize() == oldBytes) return 1;
  if (newBytes > oldBytes) {
    auto* added = static_cast<uint8_t*>(block->getData()) + oldBytes;
    // New elements start as the element kind's default, except references, which start as null:
    // copying a default reference here would add a holder without counting it. Growing from 3 to 5
    // elements of 8 bytes starts at byte 24 and fills two elements.
    const void* fill = _memType != nullptr && !isReferenceKind(_memType) ? _memType->getDefault() : nullptr;
    if (fill == nullptr) {
      std::memset(added, 0, newBytes - oldBytes);
    } else {
      for (size_t at = 0; at + elementSize <= newBytes - oldBytes; at += elementSize) std::memcpy(added + at, fill, elementSize);
    }
  }
  return 0;
}

int kwMemoryRefMetaField::fillMemory(kwObject* obj, const void* value, unsigned count) {
  if (_memType == nullptr) return 1;
  kwMemory* block = blockIn(obj);
  const size_t elementSize = static_cast<size_t>(getElementBytes());
  const size_t room = block->getSize() / elementSize;
  // The count is cut to what the block holds, so the fill never enlarges it: 9 elements of 8 bytes
  // into a 40-byte block fill 5. Values are written as plain bytes and no reference counts change.
  const size_t n = count < room ? count : room;
  auto* data = static_cast<uint8_t*>(block->getData());
  if (data == nullptr) return 0;
  if (value == nullptr) {
    std::memset(data, 0, n * elementSize);
  } else {
    for (size_t i = 0; i < n; ++i) std::memcpy(data + i * elementSize, value, elementSize);
  }
  return 0;
}

int kwMemoryRefMetaField::fillMemoryWithDefault(kwObject* obj, unsigned count) {
  if (_memType == nullptr) return 1;
  // An element kind without a default passes null here, which fillMemory treats as a fill with
  // zeros.
  return fillMemory(obj, _memType->getDefault(), count);
}

// Copies the bytes first and then settles the elements. A clone shares the elements and counts
// them again, while a deep copy lets the element kind make copies of its own.
void kwMemoryRefMetaField::copyBlock(kwObject* destination, const kwObject* source, bool clone) {
  kwMemory* to = blockIn(destination);
  const kwMemory* from = blockIn(source);
  // Copying a field onto itself must stop here, or the steps below would drop the references and
  // release the block about to be read.
  if (to == from) return;
  removeElementRefs(destination, to);
  if (_releaseOnCopy) to->release();
  // The copy is made in the destination's own pool, or its object's; the source's pool is not
  // consulted.
  kwMemoryPool* pool = to->getMemoryPool();
  if (pool == nullptr) pool = destination->getMemoryPool();
  if (from->hasData()) {
    // On failure the destination becomes an empty block that still has a pool and alignment, not a
    // partial copy.
    if (pool == nullptr || to->copyFromInPool(from, pool) != 0) {
      *to = kwMemory(pool, to->getAlignment());
      return;
    }
  } else {
    *to = kwMemory(pool, to->getAlignment());
    return;
  }
  if (_memType == nullptr) return;
  if (!clone) {
    // The destination already holds the source's raw bytes, which copyMemoryValues replaces
    // element by element. Those bytes carry no references of their own yet.
    _memType->copyMemoryValues(pool, static_cast<int>(from->getSize()), from->getData(), to->getData());
  } else if (_refCounted) {
    _memType->addMemoryRefs(to->getData(), static_cast<int>(to->getSize()));
  }
}

void kwMemoryRefMetaField::copyValueDeep(kwObject* destination, const kwObject* source) { copyBlock(destination, source, false); }
void kwMemoryRefMetaField::copyValueClone(kwObject* destination, const kwObject* source) { copyBlock(destination, source, true); }

void kwMemoryRefMetaField::copyMemoryValues(kwMemoryPool* pool, int bytes, const void* source, void* destination) {
  // Blocks as elements: each destination element becomes its own copy of
  // the source element's block.
  if (source == nullptr || destination == nullptr || bytes <= 0) return;
  // Trailing bytes that do not fill a whole descriptor are ignored.
  const size_t count = static_cast<size_t>(bytes) / sizeof(kwMemory);
  for (size_t i = 0; i < count; ++i) {
    kwMemory from;
    std::memcpy(static_cast<void*>(&from), static_cast<const uint8_t*>(source) + i * sizeof(kwMemory), sizeof(kwMemory));
    kwMemory to(pool, from.getAlignment());
    if (from.hasData()) to.copyFromInPool(&from, pool);
    // The old destination descriptor is overwritten, not released. When copyBlock calls this, it
    // is a byte copy of the source's descriptor, and releasing it would free the source's block.
    std::memcpy(static_cast<uint8_t*>(destination) + i * sizeof(kwMemory), static_cast<const void*>(&to), sizeof(kwMemory));
  }
}

int kwMemoryRefMetaField::addMemoryToDirectory(kwDirectory* directory, kwMetaField* owner, void*, kwMemory* block,
                                               int alignment, bool counted) {
  // Blocks as elements: the block, then each element's own block (no
  // element kind recorded for those).
  const int index = kwDirectoryAddMemoryEntry(directory, owner, block, this, alignment, nullptr, counted);
  if (block != nullptr && block->hasData()) {
    const size_t count = block->getSize() / sizeof(kwMemory);
    for (size_t i = 0; i < count; ++i) {
      kwMemory element;
      std::memcpy(static_cast<void*>(&element), static_cast<const uint8_t*>(block->getData()) + i * sizeof(kwMemory),
                  sizeof(kwMemory));
      if (element.hasData()) kwDirectoryAddMemoryEntry(directory, owner, &element, nullptr, static_cast<int>(element.getAlignment()), nullptr, counted);
    }
  }
  // Only the outer block's index is returned; the element blocks are found again through their
  // data addresses.
  return index;
}

int kwMemoryRefMetaField::addValueToDirectory(void* value, kwDirectory* directory) {
  if (!isPersistent() || value == nullptr) return -1;
  auto* block = static_cast<kwMemory*>(value);
  int alignment = static_cast<int>(block->getAlignment());
  const int elementAlignment = resolveAlignment();
  // A block alignment of 4 gives way to the element's, otherwise the larger one wins: block 16
  // with element 4 stays 16, and block 4 with element 8 becomes 8. If the element alignment is
  // unresolved, 4 becomes -1.
  if (alignment < elementAlignment || alignment == 4) alignment = elementAlignment;
  // The element kind does the adding because it may have more to enter than the block itself, as
  // addMemoryToDirectory does when the elements are blocks.
  if (_memType != nullptr) return _memType->addMemoryToDirectory(directory, this, block, block, alignment, _refCounted);
  return kwDirectoryAddMemoryEntry(directory, this, block, nullptr, alignment, nullptr, _refCounted);
}

// The printed address is that of the descriptor inside the object, not of its data. Elements are
// dumped only for object references and a positive depth, and null ones are skipped.
void kwMemoryRefMetaField::dump(kwObject* obj, int depth, const char* indent) {
  kwMemory* block = blockIn(obj);
  const Address at(block);
  kwOutput("%s%s = %s\n", indent != nullptr ? indent : "", _fieldName.c_str(), at.text);
  if (depth > 0 && isObjectKind(_memType) && block->hasData()) {
    const size_t count = block->getSize() / sizeof(void*);
    for (size_t i = 0; i < count; ++i) {
      kwObject* element = objectIn(block->getData(), i);
      if (element != nullptr) element->dump(depth, indent);
    }
  }
}

void kwMemoryRefMetaField::traverseReferences(kwObject* obj, kwTraversalVisitor visitor, void* data,
                                              const kwTraversalChain* chain) {
  kwMemory* block = blockIn(obj);
  if (_memType == nullptr || !block->hasData()) return;
  // The byte size is turned into an element count; getElementBytes keeps the divisor above zero.
  _memType->traverseValues(block->getData(), static_cast<int>(block->getSize()) / getElementBytes(), visitor, data, chain);
}

// The strictest of the three comparisons: both fields must refer to the same data address with the
// same size, so a separate copy with equal contents is different.
bool kwMemoryRefMetaField::isEqual1(const kwObject* a, const kwObject* b) {
  if (a == b) return true;
  const kwMemory* x = blockIn(a);
  const kwMemory* y = blockIn(b);
  return x->getData() == y->getData() && x->getSize() == y->getSize();
}

bool kwMemoryRefMetaField::isEqual2(const kwObject* a, const kwObject* b) {
  if (a == b) return true;
  const kwMemory* x = blockIn(a);
  const kwMemory* y = blockIn(b);
  if (x->getSize() != y->getSize()) return false;
  if (!x->hasData() && !y->hasData()) return true;
  // The element kind decides what equal means, which can differ from equal bytes. Without a kind
  // the bytes are compared.
  if (_memType != nullptr) return _memType->isMemoryEqual(x, y, static_cast<int>(x->getSize()));
  return isEqual3(a, b);
}

bool kwMemoryRefMetaField::isEqual3(const kwObject* a, const kwObject* b) {
  if (a == b) return true;
  const kwMemory* x = blockIn(a);
  const kwMemory* y = blockIn(b);
  if (x->getSize() != y->getSize()) return false;
  // Two empty blocks are equal, and memcmp is kept from being called with null pointers.
  if (x->getSize() == 0) return true;
  return std::memcmp(x->getData(), y->getData(), x->getSize()) == 0;
}

void kwMemoryRefMetaField::swapEndian(void* values, int count) {
  // The size word as an unsigned int, the data pointer as a raw reference.
  auto* bytes = static_cast<uint8_t*>(values);
  // Each of the `count` values consists of getArrayCount() blocks, so an array field with 3 blocks
  // and a count of 2 swaps 6 descriptors.
  const int blocks = count * getArrayCount();
  for (int i = 0; i < blocks; ++i) {
    uint8_t* at = bytes + static_cast<size_t>(i) * sizeof(kwMemory);
    uint32_t word;
    std::memcpy(&word, at, 4);
    word = kwRawSwap32(word);
    std::memcpy(at, &word, 4);
    // The pointer takes up the last bytes of the descriptor, so its position is counted from the
    // end and any padding after the size word is skipped.
    uint8_t* pointer = at + (sizeof(kwMemory) - sizeof(void*));
    // Reverses the bytes from the outside in; with 8-byte pointers it exchanges 0 and 7, 1 and 6,
    // 2 and 5, 3 and 4. A second call restores the value.
    for (size_t l = 0, r = sizeof(void*) - 1; l < r; ++l, --r) {
      const uint8_t t = pointer[l];
      pointer[l] = pointer[r];
      pointer[r] = t;
    }
  }
}

namespace {
int blockIndexAt(const void* values, int i, kwDirectory* context);
void storeBlockAt(void* values, int e, int index, bool read, kwDirectory* context);
// The field whose text form is being read or written (the text helpers
// take plain functions).
thread_local kwMemoryRefMetaField* tTextField = nullptr;
}  // namespace

void kwMemoryRefMetaField::arrayToString(kwStringRef& out, const void* values, int count, kwDirectory* context,
                                         const char* label, int labelWidth) {
  kwPrintReferenceLines(out, values, count, context, label, labelWidth, &blockIndexAt);
}

int kwMemoryRefMetaField::parseArray(const char* text, void* values, int count, kwDirectory* context) {
  // The previous field is saved and put back, so a parse started inside another leaves the outer
  // one's field in place. storeBlockAt needs the field only for its element kind.
  kwMemoryRefMetaField* previous = tTextField;
  tTextField = this;
  const int n = kwParseReferenceLines(text, values, count, context, &storeBlockAt);
  tTextField = previous;
  return n;
}

namespace {
int blockIndexAt(const void* values, int i, kwDirectory* context) {
  kwMemory block;
  // The descriptor is copied out as bytes, so the values need no particular alignment; blockNumber
  // only looks at it.
  std::memcpy(static_cast<void*>(&block), static_cast<const uint8_t*>(values) + static_cast<size_t>(i) * sizeof(kwMemory),
              sizeof(kwMemory));
  return kwMemoryRefMetaField::blockNumber(&block, context);
}
void storeBlockAt(void* values, int e, int index, bool read, kwDirectory* context) {
  auto* block = reinterpret_cast<kwMemory*>(static_cast<uint8_t*>(values) + static_cast<size_t>(e) * sizeof(kwMemory));
  // A line that could not be read, or a call outside parseArray, leaves an empty block instead of
  // the old contents.
  if (!read || tTextField == nullptr) {
    *block = kwMemory();
    return;
  }
  kwMemoryRefMetaField::blockOfNumber(block, index, context, tTextField->_memType);
}
}  // namespace

void kwMemoryRefMetaField::setParentMeta(kwMetaObject* owner) {
  kwMetaField::setParentMeta(owner);
  // The element kind gets the same owner as the field. One that is set later is not reached by
  // this call.
  if (_memType != nullptr) _memType->setParentMeta(owner);
}

// ---- Arrays of blocks ----

void kwMemoryRefArrayMetaField::initializeStorage(kwObject* obj) {
  kwMemoryRefMetaField::initializeStorage(obj);
  kwMemory* blocks = blockIn(obj);
  // The base sets up block 0 and does the pool lookup once; the other blocks take over its pool
  // and alignment.
  for (int i = 1; i < getArrayCount(); ++i) blocks[i] = kwMemory(blocks[0].getMemoryPool(), blocks[0].getAlignment());
}

void kwMemoryRefArrayMetaField::clearStorage(kwObject* obj) {
  // The base clears a single descriptor, so the array has to clear all of its own.
  std::memset(valueIn(obj), 0, sizeof(kwMemory) * static_cast<size_t>(getArrayCount()));
}

void kwMemoryRefArrayMetaField::destructField(kwObject* obj) {
  if (!_destruct) return;
  kwMemory* blocks = blockIn(obj);
  for (int i = 0; i < getArrayCount(); ++i) {
    // Object elements are released one by one while the block still exists, since their pointers
    // are read from it.
    if (_refCounted && isObjectKind(_memType) && blocks[i].hasData()) {
      const size_t count = blocks[i].getSize() / sizeof(void*);
      for (size_t e = 0; e < count; ++e) kwObjectRelease(objectIn(blocks[i].getData(), e));
    }
    blocks[i].release();
  }
}

void kwMemoryRefArrayMetaField::traverseReferences(kwObject* obj, kwTraversalVisitor visitor, void* data,
                                                   const kwTraversalChain* chain) {
  if (!isObjectKind(_memType)) return;
  kwMemory* blocks = blockIn(obj);
  for (int i = 0; i < getArrayCount(); ++i) {
    if (!blocks[i].hasData()) continue;
    const size_t count = blocks[i].getSize() / sizeof(void*);
    for (size_t e = 0; e < count; ++e) {
      kwObject* element = objectIn(blocks[i].getData(), e);
      if (element == nullptr) continue;
      // Each object is cleaned before the traversal goes on into its own references.
      element->clean();
      element->traverseReferences(visitor, data, chain);
    }
  }
}

int kwMemoryRefArrayMetaField::addValueToDirectory(void* value, kwDirectory* directory) {
  if (!isPersistent() || value == nullptr) return -1;
  // The base handles one block per call, so it is called for each block in turn. The result is 0
  // and not an index, because several blocks have no single one.
  for (int i = 0; i < getArrayCount(); ++i) kwMemoryRefMetaField::addValueToDirectory(static_cast<kwMemory*>(value) + i, directory);
  return 0;
}

int kwMemoryRefArrayMetaField::writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) {
  // Rounds up to a multiple of 4. The base returns 4 bytes per block, so 12 for three blocks stays
  // 12.
  return (kwMemoryRefMetaField::writeRawFieldMem(value, destination, directory, swap) + 3) & ~3;
}

int kwMemoryRefArrayMetaField::readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) {
  return kwMemoryRefMetaField::readRawFieldMem(value, source, directory, swap);
}

void kwMemoryRefArrayMetaField::swapEndian(void* values, int count) { kwMemoryRefMetaField::swapEndian(values, count); }

// Gives a memory field its element kind, alignment and counting rule through
// kwReplaceInheritedField; a null kind changes nothing. An alignment of -1 leaves the choice to
// the element kind when resolveAlignment first runs.
void kwReplaceElementField(kwMetaObject* meta, const char* name, kwMetaField* kind, bool counted, kwMetaField** cell,
                           int alignment) {
  if (kind == nullptr) return;
  kwReplaceInheritedField<kwMemoryRefMetaField>(meta, name, cell, [&](kwMemoryRefMetaField* field) {
    field->setElementKind(kind);
    field->_memTypeAlignment = alignment;
    // Without this flag destructField would return early and leave the block unreleased.
    field->_destruct = true;
    field->_refCounted = counted;
  });
}

}  // namespace Core
