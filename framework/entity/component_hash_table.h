#pragma once

#include "components/component/component.h"
#include "core/object/containers/element_pool.h"
#include "core/object/containers/hash_table.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/meta/attributes.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

class ComponentHashTable;
class Entity;

#define KW_FIELDS_PendingComponentInfo(F)                                                                     \
  F(_hashTable, Core::kwObjectRefMetaField, Core::kwRefersTo<ComponentHashTable>(), Core::kwNotCounted())     \
  F(_count, Core::kwIntMetaField)                                                                             \
  F(_pendingRemove, Core::kwObjectRefMetaField, Core::kwRefersTo<ComponentHashTable>(), Core::kwDestruct())                       \
  F(_pendingAdd, Core::kwObjectRefMetaField, Core::kwRefersTo<ComponentHashTable>(), Core::kwDestruct())

// The record of the walks of one table in progress.
class PendingComponentInfo : public Core::kwObject {
  KW_CLASS(PendingComponentInfo, Core::kwObject, KW_FIELDS_PendingComponentInfo)
 public:
  explicit PendingComponentInfo(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  ComponentHashTable* _hashTable = nullptr;     // not counted
  int _count = 0;
  ComponentHashTable* _pendingRemove = nullptr;  // counted
  ComponentHashTable* _pendingAdd = nullptr;     // counted
};

// Records without references.
class PendingComponentInfoList : public Core::kwTNonRefCountedObjectList<PendingComponentInfo> {
  KW_CLASS_VIA(PendingComponentInfoList, Core::kwNonRefCountedObjectList,
               Core::kwTNonRefCountedObjectList<PendingComponentInfo>, KW_NO_FIELDS)
  explicit PendingComponentInfoList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTNonRefCountedObjectList<PendingComponentInfo>(pool) {}
};

// The reusable records: a walk takes one and gives it back, so a walk that
// changes nothing allocates nothing once the pool has grown.
class PendingComponentInfoPool : public Core::kwTPool<PendingComponentInfo> {
  KW_CLASS_VIA(PendingComponentInfoPool, Core::kwPool, Core::kwTPool<PendingComponentInfo>, KW_NO_FIELDS)
  explicit PendingComponentInfoPool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<PendingComponentInfo>(pool) {}
};

using ComponentHashTableBase =
    Core::kwTUHashTable<Core::kwStringRef, Core::kwSmartPointer<Component>, Core::kwHashTraits<Core::kwStringRef>>;

// The class-wide fields of the component tables: the records of the walks,
// shared by every table. The pool they come from is made when the class
// registers, with room for the 4 records its field's capacity attribute
// gives, and grows as walks nest; the list holds the record of each walk in
// progress, one per table. Main thread only.
#define KW_COMPONENT_TABLE_STATIC(F, name, kind, ...)                                                   \
  F(name, ::Core::kwStaticMetaField,                                                                   \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                    \
        &::Core::kwStaticStorage<&ComponentHashTable::name, &ComponentHashTable::_classMeta,           \
                                 ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<kind> __VA_OPT__(, ) __VA_ARGS__>})

template <int N>
struct ComponentTableCapacity {
  void apply(Core::kwMetaField* field) const { Core::kwCapacity{N}.apply(field); }
};

#define KW_FIELDS_ComponentHashTable(F)                                                                 \
  KW_COMPONENT_TABLE_STATIC(F, _pendingInfoPool, PendingComponentInfoPool, ComponentTableCapacity<4>) \
  KW_COMPONENT_TABLE_STATIC(F, _activeIterators, PendingComponentInfoList)

// An entity's components by key ("0", "1", ...). Walks that call into the
// components go through beginIterating / finishIterating: additions and
// removals made meanwhile through the safe operations are recorded and
// applied when the outermost walk of the table ends, removals first. The
// safe queries answer with the contents the table will have then.
class ComponentHashTable : public ComponentHashTableBase {
  KW_CLASS_VIA(ComponentHashTable, Core::kwHashTable, ComponentHashTableBase, KW_FIELDS_ComponentHashTable)
 public:
  explicit ComponentHashTable(Core::kwMemoryPool* pool = nullptr) : ComponentHashTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwStringMetaField", true, "kwObjectRefMetaField",
                                                               true};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;

  // A new table in the pool, sized for n entries (at least 1). Counted.
  static ComponentHashTable* create(Core::kwMemoryPool* pool, int entries);

  PendingComponentInfo* beginIterating();
  void finishIterating(PendingComponentInfo* info);
  // The record of a walk of this table in progress, or null.
  PendingComponentInfo* findIterator() const { return _activeIterator; }
  // A walk that takes a record only once a safe change needs one: the walks
  // of the frame change nothing mostly, and then cost two counter steps.
  // Nests with beginIterating / finishIterating like any walk.
  void beginWalk() {
    if (_activeIterator != nullptr) {
      ++_activeIterator->_count;
    } else {
      ++_unrecordedWalks;
    }
  }
  void finishWalk() {
    if (_activeIterator != nullptr) {
      finishIterating(_activeIterator);
    } else if (_unrecordedWalks > 0) {
      --_unrecordedWalks;
    }
  }
  // Whether any walk of the table is in progress.
  bool isWalking() const { return _activeIterator != nullptr || _unrecordedWalks > 0 || this == _frameWalkTable; }

  // The frame's update walk (see SubLevel::onUpdate) visits the components
  // of one table at a time from the sub-level's update list: the table it
  // names here counts as walked once without the walk touching the table.
  // A safe change made meanwhile takes a record that holds the frame walk's
  // share (`_frameWalkRecorded`), which endFrameWalk gives back.
  // (Both flags are left clear by every frame walk, so they are written
  // only when set: one store each way in the common case.)
  static void beginFrameWalk(ComponentHashTable* table) {
    _frameWalkTable = table;
    if (_frameWalkRecorded) _frameWalkRecorded = false;
    if (_frameWalkTableChanged) _frameWalkTableChanged = false;
  }
  static void endFrameWalk() {
    ComponentHashTable* table = _frameWalkTable;
    _frameWalkTable = nullptr;
    if (_frameWalkTableChanged) _frameWalkTableChanged = false;
    if (!_frameWalkRecorded) return;
    _frameWalkRecorded = false;
    if (table != nullptr) table->finishWalk();
  }
  // Walks of one table after another, each of one call, while none of the
  // calls changed a table (the generation stays): the next table takes the
  // place of the last, and endFrameWalk ends the last.
  static void switchFrameWalk(ComponentHashTable* table) { _frameWalkTable = table; }
  // Whether the frame walk's table changed other than through the safe
  // operations (its slots no longer match the update list).
  static bool frameWalkTableChanged() { return _frameWalkTableChanged; }
  // Counts every change to the contents or the slot order of any table:
  // an update list is good while the count stays what it was at its making.
  static uint64_t getGeneration() { return _generation; }
  // Counts a change the lists depend on outside any table (an entity that
  // joins or leaves a sub-level).
  static void countChange() { ++_generation; }

  void activate(unsigned capacity) override;
  void rehash(int factor) override;
  int removeFromMemory(const void* key) override;
  void invalidateKeys(unsigned n) override;
  void invalidateValues(unsigned n) override;
  int removeItemFromString(const char* itemName) override;
  void userRelease() override;

  // The shared records (see above): made at registration, released when
  // the class shuts down.
  static void makeStatics();
  static void releaseStatics();
  inline static PendingComponentInfoPool* _pendingInfoPool = nullptr;  // counted
  inline static PendingComponentInfoList* _activeIterators = nullptr;  // counted

  int safeCount() const;
  bool safeAdd(const Core::kwStringRef& key, const Core::kwSmartPointer<Component>& component);
  bool safeRemove(const Core::kwStringRef& key, const Core::kwSmartPointer<Component>& component);
  // A new table (counted) of the effective contents.
  ComponentHashTable* safeGet() const;

  template <class F>
  void safeForEach(F& functor) const;

  // Entries read from text take components only: any other object is
  // reported and its entry not made.
  bool insertFromMemory(const void* key, const void* value) override;
  // Drops (with a report naming the owner) every entry that holds an object
  // that is not a component, as a binary load may leave; the count dropped.
  int dropForeignEntries(const char* owner);

  // Plain table operations with the key's own hash.
  bool put(const Core::kwStringRef& key, Component* component);
  void erase(const Core::kwStringRef& key);
  bool contains(const Core::kwStringRef& key) const;
  Component* get(const Core::kwStringRef& key) const;
  // Slot access: null for a free slot.
  Component* componentAt(int slot) const {
    return isValid(slot) ? getValues()[slot].get() : nullptr;
  }
  const Core::kwStringRef& keyAt(int slot) const { return getKeys()[slot]; }

 private:
  // The record of the walks in progress (also in the shared list of active
  // records); run-time only, never copied.
  PendingComponentInfo* _activeIterator = nullptr;
  // Walks in progress that have no record yet (none while one exists).
  int _unrecordedWalks = 0;
  // The record of the walks in progress, taken now for a change made
  // during them; null when no walk is in progress or no record is left.
  PendingComponentInfo* recordForChange();
  PendingComponentInfo* openRecord(int walks);
  void changed() {
    ++_generation;
    if (this == _frameWalkTable) _frameWalkTableChanged = true;
  }

  inline static ComponentHashTable* _frameWalkTable = nullptr;
  inline static bool _frameWalkRecorded = false;
  inline static bool _frameWalkTableChanged = false;
  inline static uint64_t _generation = 0;
};

// Functor of safeForEach: the components of a class (or derived), the
// created and initialised ones or, with the flag, every one.
struct GetComponentsByType {
  ComponentList* list;
  const Core::kwMetaObject* meta;
  bool includeUninitialised;
  void operator()(Component* component);
};

// Functor of safeForEach: copies of the components added to the target.
struct CloneComponent {
  Entity* target;
  void operator()(Component* component);
};

template <class F>
void ComponentHashTable::safeForEach(F& functor) const {
  const PendingComponentInfo* info = findIterator();
  const ComponentHashTable* removed = info != nullptr ? info->_pendingRemove : nullptr;
  for (int slot = 0; slot < getCapacity(); ++slot) {
    if (!isValid(slot)) continue;
    if (removed != nullptr && removed->contains(getKeys()[slot])) continue;
    functor(getValues()[slot].get());
  }
  if (info != nullptr && info->_pendingAdd != nullptr) {
    const ComponentHashTable* added = info->_pendingAdd;
    for (int slot = 0; slot < added->getCapacity(); ++slot) {
      if (added->isValid(slot)) functor(added->getValues()[slot].get());
    }
  }
}
