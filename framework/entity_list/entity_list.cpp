/*
 * Lets code change an entity list while loops still read it by index. An open walk is a record in
 * the class-wide active list, tied to its list by pointer; the safe operations look it up, queue
 * changes in it, and edit the list directly when there is none. Closing the outermost walk takes
 * the record off the active list, applies its queues and returns it to a pool for reuse. The tag
 * table at the end maps tag texts to such lists and refuses empty tags.
 */
#include "framework/entity_list/entity_list.h"

#include "core/object/meta/object.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/report.h"
#include "framework/entity/entity.h"
#include "framework/registration/typed_hash_table.h"

KW_REGISTER_CLASS(PendingEntityInfo, KW_FIELDS_PendingEntityInfo)
KW_REGISTER_CLASS(PendingEntityInfoList, KW_NO_FIELDS, Core::kwHolds<PendingEntityInfo>{})
KW_REGISTER_CLASS(PendingEntityInfoPool, KW_FIELDS_PendingEntityInfoPool)
KW_REGISTER_CLASS(NonRefCountedEntityList, KW_NO_FIELDS)
KW_REGISTER_CLASS(EntityList, KW_NO_FIELDS, Core::kwShutdownCallback{&EntityList::releaseStatics})
KW_REGISTER_CLASS(EntityTagEntityListHashTable, KW_NO_FIELDS,
                  Core::kwClassStep{&kwTypedHashTableElements<EntityTagEntityListHashTable>})

Core::kwMetaObject* NonRefCountedEntityList::getElementType() const { return Entity::_classMeta; }
Core::kwMetaObject* EntityList::getElementType() const { return Entity::_classMeta; }

// Both queues are owned and released here, while the walked list is not counted and its pointer is
// just dropped.
void PendingEntityInfo::userRelease() {
  Core::kwObjectReleaseAndClear(_pendingRemove);
  Core::kwObjectReleaseAndClear(_pendingAdd);
  _list = nullptr;
  Core::kwObject::userRelease();
}

// The free list holds its records without counting them, so each one's reference has to be dropped
// by hand before the list itself goes.
void PendingEntityInfoPool::userRelease() {
  if (_free != nullptr) {
    for (int i = _free->getCount() - 1; i >= 0; --i) Core::kwObjectRelease(_free->getAt(i));
  }
  Core::kwObjectReleaseAndClear(_free);
  Core::kwObject::userRelease();
}

// Taking a record off the uncounted list releases nothing: its one reference passes to the caller.
// No reset is needed here because give clears records on their way in.
PendingEntityInfo* PendingEntityInfoPool::take() {
  if (_free != nullptr && _free->getCount() > 0) {
    PendingEntityInfo* record = _free->getAt(_free->getCount() - 1);
    _free->remove(_free->getCount() - 1);
    return record;
  }
  return PendingEntityInfo::instantiateFromPool(getMemoryPool());
}

// Takes over the caller's reference. Clearing the queues and the list pointer here keeps one
// walk's changes from reaching the next user of the record.
void PendingEntityInfoPool::give(PendingEntityInfo* record) {
  if (record == nullptr) return;
  Core::kwObjectReleaseAndClear(record->_pendingRemove);
  Core::kwObjectReleaseAndClear(record->_pendingAdd);
  record->_list = nullptr;
  record->_count = 0;
  if (_free == nullptr) _free = PendingEntityInfoList::instantiateFromPool(getMemoryPool());
  _free->append(record);
}

int PendingEntityInfoPool::getFreeCount() const { return _free != nullptr ? _free->getCount() : 0; }

EntityList* EntityList::create(Core::kwMemoryPool* pool) { return EntityList::instantiateFromPool(pool); }

PendingEntityInfoList* EntityList::getActiveIterators() {
  if (_activeIterators == nullptr) _activeIterators = PendingEntityInfoList::instantiateFromPool(nullptr);
  return _activeIterators;
}

PendingEntityInfoPool* EntityList::getPendingInfoPool() {
  if (_pendingInfoPool == nullptr) _pendingInfoPool = PendingEntityInfoPool::instantiateFromPool(nullptr);
  return _pendingInfoPool;
}

void EntityList::releaseStatics() {
  if (_activeIterators != nullptr) {
    // Walks still open at shut-down: their records go with the pool's.
    for (int i = _activeIterators->getCount() - 1; i >= 0; --i) Core::kwObjectRelease(_activeIterators->getAt(i));
  }
  Core::kwObjectReleaseAndClear(_activeIterators);
  Core::kwObjectReleaseAndClear(_pendingInfoPool);
}

bool EntityList::contains(const Core::kwObjectListBase<true>* list, const Core::kwObject* object) {
  return list->find(object) >= 0;
}

// A list has at most one record here, since beginIterating reuses the one it finds. The search
// grows with the number of lists being walked, not with their length.
PendingEntityInfo* EntityList::findRecord() const {
  if (_activeIterators == nullptr) return nullptr;
  const int n = _activeIterators->getCount();
  for (int i = 0; i < n; ++i) {
    PendingEntityInfo* record = _activeIterators->getAt(i);
    if (record->_list == this) return record;
  }
  return nullptr;
}

// Nested walks share one record: an outer and an inner begin bring the count to 2, the inner
// finish brings it back to 1, and the outer finish applies the changes. On a null result no walk
// is recorded, so safe changes then act on the list at once.
PendingEntityInfo* EntityList::beginIterating() {
  if (PendingEntityInfo* record = findRecord(); record != nullptr) {
    ++record->_count;
    return record;
  }
  PendingEntityInfo* record = getPendingInfoPool()->take();
  if (record == nullptr) return nullptr;
  record->_list = this;
  record->_count = 1;
  getActiveIterators()->append(record);
  return record;
}

void EntityList::finishIterating(PendingEntityInfo* record) {
  // A record given back has no list, so finishing it a second time does nothing as long as it has
  // not been taken again.
  if (record == nullptr || record->_list != this) return;
  if (record->_count > 1) {
    --record->_count;
    return;
  }
  // Once the record is off the active list, findRecord no longer sees it, so safe calls made by a
  // release below edit the list directly. The record returns to the pool last, so a walk begun
  // meanwhile gets a different one.
  const int at = _activeIterators->find(record);
  if (at >= 0) _activeIterators->remove(at);
  // The pending lists leave the record before they are applied: removing an
  // entity may release it, and its release may walk this list again.
  EntityList* removed = record->_pendingRemove;
  EntityList* added = record->_pendingAdd;
  record->_pendingRemove = nullptr;
  record->_pendingAdd = nullptr;
  if (removed != nullptr) {
    for (int i = 0; i < removed->getCount(); ++i) {
      // The index is looked up afresh for each entry because earlier removals shift positions. An
      // entity that has already left the list is skipped.
      const int index = find(removed->kwObjectList::getAt(i));
      if (index >= 0) remove(index);
    }
    Core::kwObjectRelease(removed);
  }
  if (added != nullptr) {
    concatenate(added);
    Core::kwObjectRelease(added);
  }
  getPendingInfoPool()->give(record);
}

void EntityList::safeAdd(Entity* entity) {
  auto* object = static_cast<Core::kwObject*>(entity);
  PendingEntityInfo* record = findRecord();
  if (record == nullptr) {
    append(object);
    return;
  }
  if (record->_pendingRemove != nullptr) {
    for (int i = record->_pendingRemove->find(object); i >= 0; i = record->_pendingRemove->find(object)) {
      record->_pendingRemove->remove(i);
    }
  }
  if (record->_pendingAdd == nullptr) record->_pendingAdd = EntityList::instantiateFromPool(getMemoryPool());
  record->_pendingAdd->append(object);
}

void EntityList::safeRemove(Entity* entity) {
  auto* object = static_cast<Core::kwObject*>(entity);
  PendingEntityInfo* record = findRecord();
  if (record == nullptr) {
    const int index = find(object);
    if (index >= 0) remove(index);
    return;
  }
  // A queued addition is cancelled, yet the removal is still queued because the list itself may
  // hold the entity. With [A], adding then removing B leaves B only in the removal queue; it is
  // not found at the end and the list stays [A].
  if (record->_pendingAdd != nullptr) {
    for (int i = record->_pendingAdd->find(object); i >= 0; i = record->_pendingAdd->find(object)) {
      record->_pendingAdd->remove(i);
    }
  }
  if (record->_pendingRemove == nullptr) record->_pendingRemove = EntityList::instantiateFromPool(getMemoryPool());
  record->_pendingRemove->append(object);
}

// With [A, B, C], B queued for removal and D for addition, the result is [A, C, D]. The list and
// its queues stay untouched.
EntityList* EntityList::safeGet() const {
  EntityList* copy = EntityList::instantiateFromPool(getMemoryPool());
  if (copy == nullptr) return nullptr;
  const PendingEntityInfo* record = findRecord();
  if (record == nullptr) {
    copy->concatenate(this);
    return copy;
  }
  for (int i = 0; i < getCount(); ++i) {
    Core::kwObject* object = kwObjectList::getAt(i);
    if (record->_pendingRemove == nullptr || !contains(record->_pendingRemove, object)) copy->append(object);
  }
  if (record->_pendingAdd != nullptr) copy->concatenate(record->_pendingAdd);
  return copy;
}

EntityTagEntityListHashTable* EntityTagEntityListHashTable::create(Core::kwMemoryPool* pool, int entries) {
  EntityTagEntityListHashTable* table = instantiateFromPool(pool);
  if (table != nullptr) table->activate(static_cast<unsigned>(entries < 1 ? 1 : entries));
  return table;
}

// A table that was never activated has no slots, so it answers null before any lookup.
EntityList* EntityTagEntityListHashTable::find(const Core::kwStringRef& tag) const {
  if (tag.isEmpty() || getCapacity() == 0) return nullptr;
  Core::kwSmartPointer<EntityList>* found = nullptr;
  if (!lookupWithHash(tag, Core::kwHashTraits<Core::kwStringRef>::hash(tag), found)) return nullptr;
  return found->get();
}

bool EntityTagEntityListHashTable::put(const Core::kwStringRef& tag, EntityList* list) {
  if (tag.isEmpty()) return false;
  if (getCapacity() == 0) activate(1);
  return insert(tag, Core::kwSmartPointer<EntityList>(list), Core::kwHashTraits<Core::kwStringRef>::hash(tag));
}

// Compares pointers over every slot, so the cost follows the capacity; slots that are not valid
// hold no entry and are skipped.
bool EntityTagEntityListHashTable::holds(const EntityList* list) const {
  for (int slot = 0; slot < getCapacity(); ++slot) {
    if (isValid(slot) && getValues()[slot].get() == list) return true;
  }
  return false;
}

// The value arrives untyped, so its class is checked before the base stores it as an entity list.
// A null value passes the check and goes on to the base.
bool EntityTagEntityListHashTable::insertFromMemory(const void* key, const void* value) {
  const auto* object = static_cast<const Core::kwObject*>(value);
  if (object != nullptr && !object->isOfType(EntityList::getClassMetaSafe())) {
    Core::kwReportError("EntityTagEntityListHashTable: an entry holds a '%s', not an entity list; the entry is dropped.",
                        object->getTypeName());
    return false;
  }
  return EntityTagEntityListHashTableBase::insertFromMemory(key, value);
}
