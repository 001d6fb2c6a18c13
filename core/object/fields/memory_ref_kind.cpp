#include "core/object/fields/memory_ref_kind.h"

#include <cstring>

#include "core/object/fields/value_kinds.h"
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

int kwMemoryRefMetaField::allocateMemory(kwObject*, int, kwMemoryPool*) { return 1; }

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
