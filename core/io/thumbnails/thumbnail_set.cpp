/*
 * Ties the life of one thumbnail table to a reflected object. Instantiation makes the table in the
 * set's own pool and release destroys it. The write hooks blank the registered field during a
 * write and afterwards restore it from the private pointer.
 */
#include "core/io/thumbnails/thumbnail_set.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

KW_REGISTER_CLASS(kwThumbnailSet, KW_FIELDS_kwThumbnailSet)

void* kwThumbnailSet::reallocateInPool(void* pool, void* block, size_t size) {
  auto* memoryPool = static_cast<kwMemoryPool*>(pool);
  if (memoryPool == nullptr) return nullptr;
  if (size == 0) {
    if (block != nullptr) memoryPool->free(block);
    return nullptr;
  }
  return memoryPool->reallocate(block, size);
}

ThumbnailTable* kwThumbnailSet::getTable() {
  if (_ownTable == nullptr) {
    kwMemoryPool* pool = getMemoryPool();
    // A set held in no pool uses the default pool. The choice becomes the table's user data, so
    // later resizes and the final free go through that same pool.
    if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
    _ownTable = thumbnailTableCreate(&kwThumbnailSet::reallocateInPool, pool);
  }
  // Whatever a file put in the field is dropped, never used or freed.
  _handle = _ownTable;
  return _ownTable;
}

void kwThumbnailSet::userInstantiate(bool fromFile) {
  kwObject::userInstantiate(fromFile);
  getTable();
}

void kwThumbnailSet::preWrite() {
  kwObject::preWrite();
  _handle = nullptr;  // host memory: never an index in a file
}

void kwThumbnailSet::postWrite() {
  kwObject::postWrite();
  _handle = _ownTable;
}

void kwThumbnailSet::userRelease() {
  thumbnailTableDestroy(_ownTable);
  _ownTable = nullptr;
  _handle = nullptr;
  kwObject::userRelease();
}

}  // namespace Core
