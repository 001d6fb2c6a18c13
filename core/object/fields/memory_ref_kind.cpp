#include "core/object/fields/memory_ref_kind.h"

#include <cstring>

#include "core/object/fields/directory_services.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/report.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/object_memory.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"

namespace Core {

KW_REGISTER_CLASS(kwMemoryRefMetaField, KW_FIELDS_kwMemoryRefMetaField, kwBootstrapClass{})

namespace {
constexpr uint32_t kMemoryRefProperties(uint32_t properties) {
  return (properties & ~(kwFieldConstructKindMask | (7u << kwFieldShallowCopyShift))) | kwConstructKindCustom |
         (kwCopyClone << kwFieldShallowCopyShift);
}
}  // namespace

kwMemoryRefMetaField::kwMemoryRefMetaField() { _properties = kMemoryRefProperties(_properties); }

void kwMemoryRefMetaField::onConstructed(bool constructing) {
  kwMetaField::onConstructed(constructing);
  _properties = kMemoryRefProperties(_properties);
}

void kwMemoryRefMetaField::userRelease() {
  // The default block of a memory reference is a real block (the default's
  // own `_default`); give it back before the base clears the descriptor.
  void* storage = getDefault();
  if (storage != nullptr) {
    auto* block = static_cast<kwMemory*>(storage);
    if (block->hasData() && block->isOwned()) block->release();
  }
  kwMetaField::userRelease();
}

int kwMemoryRefMetaField::resolveAlignment() {
  if (_memTypeAlignment == -1 && _memType != nullptr) _memTypeAlignment = _memType->getAlignment();
  return _memTypeAlignment;
}

void kwMemoryRefMetaField::initializeStorage(kwObject* obj) {
  kwMemory* block = blockIn(obj);
  std::memset(static_cast<void*>(block), 0, sizeof(kwMemory));
  resolveAlignment();
  kwMemoryPool* pool = nullptr;
  const kwStringRef* poolName = getPoolName();
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (poolName != nullptr && !poolName->isEmpty() && (registry == nullptr || !registry->isShuttingDown())) {
    pool = kwFindMemoryPoolByName(poolName->c_str());
  }
  if (pool == nullptr) pool = obj->getMemoryPool();
  block->setMemoryPool(pool);
  if (_memTypeAlignment != -1) block->setAlignment(static_cast<size_t>(_memTypeAlignment));
}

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
uint32_t swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }
}  // namespace

int kwMemoryRefMetaField::writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) {
  const auto* block = static_cast<const kwMemory*>(value);
  int32_t n = -1;
  if (block->hasData()) {
    n = kwDirEntryGetIndex(kwDirectoryFindEntryForObject(directory, block->getData()));
    if (n < 0) {
      kwMetaObject* owner = getParentMetaObject();
      if (owner != nullptr) {
        KW_REPORT_BREAK(kwReportError(
            "%s->%s(%s)->writeRawFieldMem()%p[0] = %p,Not in directory\nDid you modify the object after adding it to the directory ?",
            owner->getName().c_str(), _fieldName.c_str(), getTypeName(), value, block->getData()));
      } else {
        KW_REPORT_BREAK(kwReportError(
            "%s->writeRawFieldMem()%p[0] = %p,Not in directory\nDid you modify an object after adding it to the directory ?",
            getTypeName(), value, block->getData()));
      }
    }
  }
  if (n < 0) {
    const int position = block->hasData() ? -1 : kwDirectoryGetPoolIndex(directory, block->getMemoryPool());
    n = position >= 0 ? -2 - position : -1;
  }
  uint32_t word = static_cast<uint32_t>(n);
  if (swap == 1) word = swap32(word);
  std::memcpy(destination, &word, 4);
  return 4;
}

int kwMemoryRefMetaField::readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) {
  auto* block = static_cast<kwMemory*>(value);
  *block = kwMemory();
  if (directory == nullptr) return 4;
  uint32_t word;
  std::memcpy(&word, source, 4);
  if (swap == 1) word = swap32(word);
  const auto n = static_cast<int32_t>(word);
  if (n < -1) {
    block->setMemoryPool(kwDirectoryGetPoolAt(directory, -2 - n));
  } else if (n >= 0 && n < kwDirectoryGetEntryCount(directory)) {
    kwDirEntry* entry = kwDirectoryGetEntry(directory, n);
    void* data = kwDirEntryGetRef(entry);
    const int size = data != nullptr ? kwDirEntryGetSize(entry) : 0;
    const int alignment = kwDirectoryGetEntryAlignment(directory, n);
    // The largest power of two not above the alignment, at least 4.
    uint32_t code = 0;
    while (code < kwMemoryMaxAlignmentCode && alignment >= (8 << code)) ++code;
    if (data != nullptr && size > 0 && static_cast<size_t>(size) <= kwMemoryMaxSize) {
      block->setRaw((code << kwMemoryAlignmentShift) | static_cast<uint32_t>(size), data);
    }
    if (_memType == nullptr && this != getGenericMetaField()) _memType = kwDirEntryGetElementKind(entry);
  }
  return 4;
}

void kwMemoryRefMetaField::instantiateValue(kwObject* obj) {
  if (!_construct || _memType == nullptr) return;
  const int elementSize = _memType->getTypeSize();
  if (elementSize <= 0) return;
  const int count = (_memSize + elementSize - 1) / elementSize;
  kwMemory* block = blockIn(obj);
  kwMemoryPool* pool = block->getMemoryPool();
  if (pool == nullptr) pool = obj->getMemoryPool();
  if (count > 0 && pool != nullptr) {
    block->allocateArrayAligned(static_cast<size_t>(count), static_cast<size_t>(elementSize), block->getAlignment(), pool);
  }
}

void kwMemoryRefMetaField::destructField(kwObject* obj) {
  if (!_destruct) return;
  kwMemory* block = blockIn(obj);
  if (_refCounted && _memType != nullptr && block->hasData()) {
    _memType->removeMemoryRefs(obj, block->getData(), static_cast<int>(block->getSize()));
  }
  block->release();
}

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
    kwMemory empty(block->getMemoryPool(), block->getAlignment());
    *block = empty;
  }
  if (_refCounted && _memType != nullptr && block->hasData()) {
    _memType->addMemoryRefs(block->getData(), static_cast<int>(block->getSize()));
  }
}

void kwMemoryRefMetaField::clearStorage(kwObject* obj) { std::memset(valueIn(obj), 0, sizeof(kwMemory)); }

void kwMemoryRefMetaField::setDefault(const kwMemory* block) {
  if (block == nullptr) return;
  kwMetaField::setDefault(static_cast<const void*>(block));
}

}  // namespace Core
