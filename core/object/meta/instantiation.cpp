/*
 * Turns a class's meta object into live instances, from a pool, in caller-supplied memory or by
 * class name. The pool variants meet in createInstanceInternal, which settles the class, the pool
 * and the block, then hands over to constructInstance, the step shared with constructInPlace. A
 * mode chooses between a full instance and one for loading, which stops before initializeInstance.
 * The smart-pointer variants drop the creation reference once the pointer holds the object.
 */
#include <cstring>

#include "core/object/containers/smart_pointer.h"

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/object_memory.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

// Instantiation: objects are created through their meta object. The type
// override is followed, abstract classes refuse, the pool is chosen, a
// zero-filled block of the class's size and alignment is allocated and the
// object is placed with the class's construct function; the meta fields then
// give every field its default, and the class's hooks run in a fixed order.

namespace Core {

namespace {
constexpr int kModeFull = 0;
constexpr int kModeLoad = 1;

// True for a still incomplete class while the registry initializes and the object system isn't
// active yet; constructInstance then leaves out the initializeStorage pass.
bool skipsStoragePass(const kwMetaObject* meta) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  return !meta->isComplete() && registry != nullptr && registry->isInitializing() && !kwIsObjectSystemActive();
}
}  // namespace

kwObject* kwMetaObject::createInstance(kwMemoryPool* pool) { return createInstanceInternal(pool, kModeFull); }

kwObject* kwMetaObject::createInstanceForLoad(kwMemoryPool* pool) { return createInstanceInternal(pool, kModeLoad); }

kwObject* kwMetaObject::createInstanceInternal(kwMemoryPool* pool, int mode) {
  kwMetaObject* meta = this;
  // A chain of overrides is followed to a class without one.
  while ((meta->_properties & kwMetaHasInstantiateFunction) != 0) {
    kwMetaGetFunction function = meta->getInstantiateFunction();
    if (function == nullptr) break;
    kwMetaObject* instead = function();
    if (instead == nullptr || instead == meta) break;
    meta = instead;
  }
  // These tests apply to the class the overrides led to, so an abstract class can be asked for as
  // long as its override is concrete.
  if ((meta->_properties & kwMetaAbstract) != 0 || meta->_vTablePointer == nullptr || meta->_sizeofSize <= 0) return nullptr;

  if (pool == nullptr) {
    const kwStringRef* name = meta->getPoolName();
    if (name != nullptr && !name->isEmpty()) pool = kwFindMemoryPoolByName(name->c_str());
    if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
    if (pool == nullptr) return nullptr;
  }
  // An alignment is passed on when the class needs more than the pool has: with a pool alignment
  // of 16, a class needing 32 passes 32 and one needing 8 passes 0.
  const unsigned alignment = meta->_requiredAlignment > pool->_alignment ? meta->_requiredAlignment : 0u;
  void* block = pool->callocateSized(1, static_cast<size_t>(meta->_sizeofSize), alignment);
  if (block == nullptr) return nullptr;
  return meta->constructInstance(block, pool, mode);
}

void kwMetaObject::createInstanceRef(kwSmartPointer<kwObject>& out, kwMemoryPool* pool) {
  kwObject* object = createInstanceInternal(pool, kModeFull);
  out = object;
  kwObjectRelease(object);  // the smart pointer holds it now
}

void kwMetaObject::createInstanceRefDefault(kwSmartPointer<kwObject>& out) {
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdDefault);
  if (pool == nullptr) {
    out = nullptr;
    return;
  }
  createInstanceRef(out, pool);
}

void kwCreateObjectByName(kwSmartPointer<kwObject>& out, const char* className, kwMemoryPool* pool) {
  kwMetaObject* meta = className != nullptr ? kwFindMetaObject(className) : nullptr;
  if (meta == nullptr) {
    out = nullptr;
    return;
  }
  meta->createInstanceRef(out, pool);
}

void kwCreateObjectByNameDefault(kwSmartPointer<kwObject>& out, const char* className) {
  kwMetaObject* meta = className != nullptr ? kwFindMetaObject(className) : nullptr;
  if (meta == nullptr) {
    out = nullptr;
    return;
  }
  meta->createInstanceRefDefault(out);
}

// A class without a pool name uses the Static pool here, not the Default one. For a named class
// null is passed, so that createInstanceInternal looks the name up after following overrides.
kwObject* kwMetaObject::createInstanceInOwnPool() {
  const kwStringRef* name = getPoolName();
  if (name != nullptr && !name->isEmpty()) return createInstanceInternal(nullptr, kModeFull);
  return createInstanceInternal(kwGetMemoryPool(kwPoolIdStatic), kModeFull);
}

kwObject* kwMetaObject::constructInPlace(void* memory, kwMemoryPool* pool) {
  // Overrides and the abstract property aren't consulted here: the memory must fit this very
  // class, `_sizeofSize` bytes long.
  if (_vTablePointer == nullptr || _sizeofSize <= 0) return nullptr;
  std::memset(memory, 0, static_cast<size_t>(_sizeofSize));
  kwObject* object = constructInstance(memory, pool, kModeFull);
  // Set last, because constructInstance initializes the count word that holds this bit.
  if (object != nullptr) object->setCountBits(kwObjectNotPooledBit);
  return object;
}

kwObject* kwMetaObject::constructInstance(void* memory, kwMemoryPool* pool, int mode) {
  if (_vTablePointer == nullptr) return nullptr;
  kwObject* object = _vTablePointer(memory);
  const int index = pool != nullptr ? pool->getPoolIndexValue() : 0;
  object->initCountWord(index > 0 ? static_cast<uint32_t>(index) : 0u);
  if (!skipsStoragePass(this)) {
    for (int i = 0; i < getMetaFieldCount(); ++i) _metaFields[i]->initializeStorage(object);
  }
  // An instance for loading has its storage prepared but no instantiated values, defaults or
  // hooks, and isn't added to `_instanceCount`.
  if (mode == kModeLoad) return object;
  initializeInstance(object, pool);
  return object;
}

void kwMetaObject::initializeInstance(kwObject* object, kwMemoryPool*) {
  for (int i = 0; i < getMetaFieldCount(); ++i) _metaFields[i]->instantiateValue(object);
  object->userAllocateFields(true);
  // Defaults go in after userAllocateFields and before userInstantiate, so the last hook sees the
  // fields with their defaults.
  object->applyFieldDefaults(this);
  object->userInstantiate(false);
  _instanceCount.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace Core
