#include "core/object/meta/object.h"

#include <typeinfo>

#include "core/object/meta/field_change.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

namespace {
std::atomic<bool> gObjectSystemActive{false};
std::atomic<kwObjectHandleReleaseFunction> gHandleRelease{nullptr};
}  // namespace

bool kwIsObjectSystemActive() { return gObjectSystemActive.load(std::memory_order_acquire); }
void kwSetObjectSystemActive(bool active) { gObjectSystemActive.store(active, std::memory_order_release); }

void kwSetObjectHandleReleaseFunction(kwObjectHandleReleaseFunction function) {
  gHandleRelease.store(function, std::memory_order_release);
}

kwObject::kwObject(kwMemoryPool* pool) {
  uint32_t index = 0;
  if (pool != nullptr && pool->getPoolIndexValue() >= 0 &&
      static_cast<uint32_t>(pool->getPoolIndexValue()) < kwObjectPoolIndexLimit) {
    index = static_cast<uint32_t>(pool->getPoolIndexValue());
  }
  _countWord.store(1u | (index << kwObjectPoolIndexShift), std::memory_order_relaxed);
}

kwMetaObject* kwObject::getMeta() const { return _classMeta; }

void kwObject::setPoolIndexBits(uint32_t poolIndex) {
  uint32_t word = _countWord.load(std::memory_order_relaxed);
  uint32_t wanted;
  do {
    wanted = (word & ((1u << kwObjectPoolIndexShift) - 1)) | ((poolIndex & 0x3FFu) << kwObjectPoolIndexShift);
  } while (!_countWord.compare_exchange_weak(word, wanted, std::memory_order_relaxed));
}

kwMemoryPool* kwObject::getMemoryPool() const { return kwGetPoolByIndex(static_cast<int>(getPoolIndex())); }

bool kwObject::isOfType(const kwMetaObject* meta) const {
  const kwMetaObject* own = getMeta();
  return own != nullptr && meta != nullptr && own->isOfType(meta);
}

const char* kwObject::getTypeName() const {
  const kwMetaObject* meta = kwIsObjectSystemActive() ? getMeta() : nullptr;
  return meta != nullptr ? meta->_name.c_str() : "<uninitialized>";
}

const kwStringRef* kwObject::getTypeNameRef() const {
  const kwMetaObject* meta = getMeta();
  return meta != nullptr ? &meta->_name : nullptr;
}

void* kwObject::allocateInOwnPool(size_t size) {
  kwMemoryPool* pool = getMemoryPool();
  return pool != nullptr ? pool->allocate(size) : nullptr;
}

void* kwObject::allocateAlignedInOwnPool(size_t size, unsigned alignment) {
  kwMemoryPool* pool = getMemoryPool();
  return pool != nullptr ? pool->allocateAligned(size, alignment) : nullptr;
}

void kwObject::preWrite() {
  kwMetaObject* meta = getMeta();
  if (meta == nullptr) return;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) meta->getMetaField(i)->preWrite(this);
}

void kwObject::clean() {
  kwMetaObject* meta = getMeta();
  if (meta == nullptr) return;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) meta->getMetaField(i)->clean(this);
}

void kwObject::releaseLast(uint32_t word, uint32_t oldCount) {
  if (oldCount == 1) {
    destroy();
    return;
  }
  if ((word & kwObjectHasHandleBit) != 0 && oldCount == 2) {
    // The remaining reference is the handle's: unbinding drops it, which
    // destroys the object inside the call.
    kwObjectHandleReleaseFunction unbind = gHandleRelease.load(std::memory_order_acquire);
    if (unbind != nullptr) unbind(this);
  }
}

void kwObject::destroy() {
  // The registration context is gone: the process is shutting down and the
  // memory is left to the pools' end.
  if (kwMetaRegistry::isGone()) return;

  const bool notPooled = isNotPooled();
  kwMemoryPool* pool = notPooled ? nullptr : getMemoryPool();
  if (!kwIsObjectSystemActive()) {
    userRelease();
    this->~kwObject();
    if (pool != nullptr) pool->freeSized(this, 0);
    return;
  }

  kwMetaObject* meta = getMeta();
  // A class that is not reflected (yet) answers the root's meta: it was not
  // counted in that meta and its size is not the root's, so it is freed
  // without a size, as before the object system starts.
  if (meta != nullptr && meta == _classMeta && typeid(*this) != typeid(kwObject)) {
    userRelease();
    this->~kwObject();
    if (pool != nullptr) pool->freeSized(this, 0);
    return;
  }
  if (meta != nullptr) meta->_instanceCount.fetch_sub(1, std::memory_order_acq_rel);
  userRelease();
  userDeallocateFields();
  size_t size = 0;
  if (meta != nullptr) {
    const int count = meta->getMetaFieldCount();
    for (int i = 0; i < count; ++i) meta->getMetaField(i)->destructField(this);
    for (int i = 0; i < count; ++i) meta->getMetaField(i)->clearStorage(this);
    if (meta->_sizeofSize > 0) size = static_cast<size_t>(meta->_sizeofSize);
  }
  // The fields' storage is zero now; the C++ destructor ends the lifetime of
  // the members that no field describes.
  this->~kwObject();
  if (pool != nullptr) pool->freeSized(this, size);
}

void kwObject::finishLoad() {
  userAllocateFields(false);
  onConstructed(false);
  userInstantiate(true);
  // What the object derives from its fields follows what the file gave.
  kwRunFieldChangeHandlers(this);
  kwMetaObject* meta = getMeta();
  if (meta != nullptr) meta->_instanceCount.fetch_add(1, std::memory_order_acq_rel);
}

void kwObject::reconstructFields() {
  kwMetaObject* meta = getMeta();
  if (meta != nullptr) {
    for (int i = 0; i < meta->getMetaFieldCount(); ++i) meta->getMetaField(i)->construct(this);
  }
  onConstructed(true);
}

void kwObject::applyFieldDefaults(kwMetaObject* meta) {
  if (meta != nullptr) {
    for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
      kwMetaField* field = meta->getMetaField(i);
      if (!field->ownsConstruction()) field->construct(this);
    }
  }
  onConstructed(true);
}

}  // namespace Core
