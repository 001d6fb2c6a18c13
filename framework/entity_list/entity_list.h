#pragma once

#include "core/object/containers/hash_table.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

class Entity;
class EntityList;

// The record of one list that is being walked: how many walks run on it and
// the changes made meanwhile through the safe operations.
#define KW_FIELDS_PendingEntityInfo(F)                                                    \
  F(_list, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityList>(), Core::kwNotCounted()) \
  F(_count, Core::kwIntMetaField)                                                         \
  F(_pendingRemove, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityList>())           \
  F(_pendingAdd, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityList>())

class PendingEntityInfo : public Core::kwObject {
  KW_CLASS(PendingEntityInfo, Core::kwObject, KW_FIELDS_PendingEntityInfo)
 public:
  explicit PendingEntityInfo(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  EntityList* _list = nullptr;           // not counted
  int _count = 0;
  EntityList* _pendingRemove = nullptr;  // created on first use
  EntityList* _pendingAdd = nullptr;     // created on first use
};

// Records without references.
class PendingEntityInfoList : public Core::kwTNonRefCountedObjectList<PendingEntityInfo> {
  KW_CLASS_VIA(PendingEntityInfoList, Core::kwNonRefCountedObjectList, Core::kwTNonRefCountedObjectList<PendingEntityInfo>,
               KW_NO_FIELDS)
  explicit PendingEntityInfoList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTNonRefCountedObjectList<PendingEntityInfo>(pool) {}
};

// The reusable iteration records: a walk takes one and gives it back, so a
// walk allocates nothing once the pool has grown.
#define KW_FIELDS_PendingEntityInfoPool(F) \
  F(_free, Core::kwObjectRefMetaField, Core::kwRefersTo<PendingEntityInfoList>(), Core::kwNotPersistent())

class PendingEntityInfoPool : public Core::kwObject {
  KW_CLASS(PendingEntityInfoPool, Core::kwObject, KW_FIELDS_PendingEntityInfoPool)
 public:
  explicit PendingEntityInfoPool(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;
  // A cleared record (a new one when none is free).
  PendingEntityInfo* take();
  void give(PendingEntityInfo* record);
  int getFreeCount() const;

  PendingEntityInfoList* _free = nullptr;  // each element holds the record's one reference
};

// Entity pointers without references.
class NonRefCountedEntityList : public Core::kwNonRefCountedObjectList {
  KW_CLASS(NonRefCountedEntityList, Core::kwNonRefCountedObjectList, KW_NO_FIELDS)
  explicit NonRefCountedEntityList(Core::kwMemoryPool* pool = nullptr) : Core::kwNonRefCountedObjectList(pool) {}
  Core::kwMetaObject* getElementType() const override;
  template <class E = Entity>
  E* getAt(int i) const {
    return static_cast<E*>(Core::kwNonRefCountedObjectList::getAt(i));
  }
};

// The game tree's list of counted entity references, safe to change while it
// is walked. A walker brackets its walk with beginIterating/finishIterating
// and reads the elements by index in between; additions and removals made
// meanwhile through safeAdd/safeRemove wait in the walk's record and take
// effect when the outermost walk of the list finishes, removals first.
class EntityList : public Core::kwObjectList {
  KW_CLASS(EntityList, Core::kwObjectList, KW_NO_FIELDS)
 public:
  explicit EntityList(Core::kwMemoryPool* pool = nullptr) : Core::kwObjectList(pool) {}
  Core::kwMetaObject* getElementType() const override;
  template <class E = Entity>
  E* getAt(int i) const {
    return static_cast<E*>(Core::kwObjectList::getAt(i));
  }

  static EntityList* create(Core::kwMemoryPool* pool);

  PendingEntityInfo* beginIterating();
  void finishIterating(PendingEntityInfo* record);
  void safeAdd(Entity* entity);
  void safeRemove(Entity* entity);
  // The list as it will be when the walks end: a new list (one reference
  // for the caller), in this list's pool.
  EntityList* safeGet() const;
  // Visits the entities safeGet would hold, in its order; the visitor
  // returns false to stop.
  template <class Visitor>
  void safeForEach(Visitor& visitor) const;

  // The record of this list's walk, or null when it is idle.
  PendingEntityInfo* findRecord() const;
  bool isIterating() const { return findRecord() != nullptr; }

  // The walk records of every list, and their pool (created on first use,
  // released when the class shuts down).
  static PendingEntityInfoList* getActiveIterators();
  static PendingEntityInfoPool* getPendingInfoPool();
  static void releaseStatics();

  static inline PendingEntityInfoPool* _pendingInfoPool = nullptr;
  static inline PendingEntityInfoList* _activeIterators = nullptr;

 private:
  static bool contains(const Core::kwObjectListBase<true>* list, const Core::kwObject* object);
};

template <class Visitor>
void EntityList::safeForEach(Visitor& visitor) const {
  const PendingEntityInfo* record = findRecord();
  const EntityList* removed = record != nullptr ? record->_pendingRemove : nullptr;
  for (int i = 0; i < getCount(); ++i) {
    if (removed != nullptr && contains(removed, Core::kwObjectList::getAt(i))) continue;
    if (!visitor(getAt(i))) return;
  }
  if (record != nullptr && record->_pendingAdd != nullptr) {
    for (int i = 0; i < record->_pendingAdd->getCount(); ++i) {
      if (!visitor(record->_pendingAdd->getAt(i))) return;
    }
  }
}

// Entity tag (its text) -> the EntityList of the entities carrying it: a
// sub-level's index of its entities by tag.
using EntityTagEntityListHashTableBase =
    Core::kwTUHashTable<Core::kwStringRef, Core::kwSmartPointer<EntityList>, Core::kwHashTraits<Core::kwStringRef>>;

class EntityTagEntityListHashTable : public EntityTagEntityListHashTableBase {
  KW_CLASS_VIA(EntityTagEntityListHashTable, Core::kwHashTable, EntityTagEntityListHashTableBase, KW_NO_FIELDS)
 public:
  explicit EntityTagEntityListHashTable(Core::kwMemoryPool* pool = nullptr) : EntityTagEntityListHashTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwStringMetaField", true, "kwObjectRefMetaField",
                                                               true};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;

  // A new table in the pool with room for n entries (at least 1). Counted.
  static EntityTagEntityListHashTable* create(Core::kwMemoryPool* pool, int entries);
  // The list of a tag, or null.
  EntityList* find(const Core::kwStringRef& tag) const;
  bool put(const Core::kwStringRef& tag, EntityList* list);
  // True when one of the entries is the list.
  bool holds(const EntityList* list) const;
  // Entries read from text take entity lists only: any other object is
  // reported and its entry not made.
  bool insertFromMemory(const void* key, const void* value) override;
};
