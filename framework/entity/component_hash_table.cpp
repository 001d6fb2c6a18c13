/*
 * Stores components by key in a hash table that can be changed while it is being walked. A safe
 * change asks for the record of the walks in progress: without one it goes straight into the
 * table, with one it goes into the side tables of that record, which finishIterating applies when
 * the last walk ends. The safe queries combine the table with those side tables. Records come from
 * a pool shared by the tables, and a shared list holds those in use. Direct changes pass through
 * changed(), which advances the shared generation and flags the table of the frame walk.
 */
#include "framework/entity/component_hash_table.h"

#include <cstring>
#include <vector>

#include "core/object/meta/meta_object.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/report.h"
#include "framework/entity/entity.h"

using Core::kwSmartPointer;
using Core::kwStringRef;

namespace {

void overrideElements(Core::kwMetaObject* meta) {
  Core::kwMetaField* key = Core::kwFindMetaFieldPrototype(ComponentHashTable::kElementKinds.keyKind);
  Core::kwMetaField* value = Core::kwFindMetaFieldPrototype(ComponentHashTable::kElementKinds.valueKind);
  // A kind whose prototype is not found leaves its element field as it was.
  if (key != nullptr) Core::kwReplaceElementField(meta, "_keys", key, true, &ComponentHashTable::_keysMetaField);
  if (value != nullptr) {
    Core::kwReplaceElementField(meta, "_values", value, true, &ComponentHashTable::_valuesMetaField);
  }
}

}  // namespace

KW_REGISTER_CLASS(ComponentHashTable, KW_FIELDS_ComponentHashTable, Core::kwClassStep{&overrideElements},
                  Core::kwPostRegistration{&ComponentHashTable::makeStatics},
                  Core::kwShutdownCallback{&ComponentHashTable::releaseStatics})
KW_REGISTER_CLASS(PendingComponentInfo, KW_FIELDS_PendingComponentInfo)
KW_REGISTER_CLASS(PendingComponentInfoList, KW_NO_FIELDS, Core::kwHolds<PendingComponentInfo>{})
KW_REGISTER_CLASS(PendingComponentInfoPool, KW_NO_FIELDS, Core::kwHolds<PendingComponentInfo>{})

namespace {

// The capacity attribute of the pool's static field; 4 without one.
int poolCapacity() {
  auto* field = ComponentHashTable::_classMeta != nullptr
                    ? dynamic_cast<Core::kwStaticMetaField*>(ComponentHashTable::_classMeta->getMetaFieldByName("_pendingInfoPool"))
                    : nullptr;
  Core::kwMetaField* storage = field != nullptr ? field->_storageMetaField : nullptr;
  auto* capacity = storage != nullptr ? static_cast<Core::kwCapacityAttribute*>(Core::kwFindAttributeIn(
                                            storage->getAttributes(), Core::kwCapacityAttribute::getClassMetaSafe()))
                                      : nullptr;
  // A missing field, storage or attribute, or a capacity of zero or less, ends in the fallback of
  // 4.
  return capacity != nullptr && capacity->_value > 0 ? capacity->_value : 4;
}

}  // namespace

// Makes only what is missing, so it can be called again: openRecord does so when a walk needs a
// record and the pool or the list is absent.
void ComponentHashTable::makeStatics() {
  if (_activeIterators == nullptr) _activeIterators = PendingComponentInfoList::instantiateFromPool(nullptr);
  if (_pendingInfoPool == nullptr) {
    _pendingInfoPool = PendingComponentInfoPool::instantiateFromPool(nullptr);
    if (_pendingInfoPool != nullptr) _pendingInfoPool->setCapacity(poolCapacity());
  }
}

void ComponentHashTable::releaseStatics() {
  // Records of walks still open go with the pool, which holds them all.
  Core::kwObjectReleaseAndClear(_activeIterators);
  Core::kwObjectReleaseAndClear(_pendingInfoPool);
}

ComponentHashTable* ComponentHashTable::create(Core::kwMemoryPool* pool, int entries) {
  ComponentHashTable* table = instantiateFromPool(pool);
  if (table != nullptr) table->activate(static_cast<unsigned>(entries < 1 ? 1 : entries));
  return table;
}

namespace {

const char* textOf(const kwStringRef& text) { return text.isEmpty() ? "" : text.c_str(); }

}  // namespace

bool ComponentHashTable::insertFromMemory(const void* key, const void* value) {
  const auto* object = static_cast<const Core::kwObject*>(value);
  // A null value passes this test and is handed on to the base class; only an object of a foreign
  // type is refused.
  if (object != nullptr && !object->isOfType(Component::getClassMetaSafe())) {
    Core::kwReportError("ComponentHashTable: an entry holds a '%s', not a component; the entry is dropped.",
                        object->getTypeName());
    return false;
  }
  changed();
  return ComponentHashTableBase::insertFromMemory(key, value);
}

int ComponentHashTable::dropForeignEntries(const char* owner) {
  const Core::kwMetaObject* componentMeta = Component::getClassMetaSafe();
  std::vector<kwStringRef> dropped;
  for (int slot = 0; slot < getCapacity(); ++slot) {
    if (!isValid(slot)) continue;
    // The slot read as the object it holds: what a file put there need not
    // be a component.
    kwSmartPointer<Component>& cell = getValues()[slot];
    Core::kwObject* object = nullptr;
    std::memcpy(static_cast<void*>(&object), static_cast<const void*>(&cell), sizeof object);
    if (object == nullptr || object->isOfType(componentMeta)) continue;
    Core::kwReportError("Entity \"%.128s\": the component table entry \"%.64s\" holds a '%s', not a component; the "
                        "entry is dropped.",
                        owner != nullptr ? owner : "", textOf(keyAt(slot)), object->getTypeName());
    // The cell is emptied by copying bytes, not by assignment, because the smart pointer would
    // treat the foreign object as a Component. Its reference is then released by hand, exactly
    // once, below.
    Core::kwObject* none = nullptr;
    std::memcpy(static_cast<void*>(&cell), static_cast<const void*>(&none), sizeof none);
    dropped.push_back(keyAt(slot));
    Core::kwObjectRelease(object);
  }
  // Erasing waits until the scan is over, since a removal may alter the slots the loop is still
  // going through. The list holds its own copies of the keys for this.
  for (const kwStringRef& key : dropped) erase(key);
  return static_cast<int>(dropped.size());
}

bool ComponentHashTable::put(const kwStringRef& key, Component* component) {
  // A table without slots cannot take an entry, so the first put gives it room.
  if (getCapacity() == 0) activate(1);
  changed();
  return insert(key, kwSmartPointer<Component>(component), Core::kwHashTraits<kwStringRef>::hash(key));
}

void ComponentHashTable::erase(const kwStringRef& key) {
  if (key.get() == nullptr || getCapacity() == 0) return;
  changed();
  remove(key, Core::kwHashTraits<kwStringRef>::hash(key));
}

void ComponentHashTable::activate(unsigned capacity) {
  changed();
  ComponentHashTableBase::activate(capacity);
}

void ComponentHashTable::rehash(int factor) {
  changed();
  ComponentHashTableBase::rehash(factor);
}

int ComponentHashTable::removeFromMemory(const void* key) {
  changed();
  return ComponentHashTableBase::removeFromMemory(key);
}

void ComponentHashTable::invalidateKeys(unsigned n) {
  changed();
  ComponentHashTableBase::invalidateKeys(n);
}

void ComponentHashTable::invalidateValues(unsigned n) {
  changed();
  ComponentHashTableBase::invalidateValues(n);
}

int ComponentHashTable::removeItemFromString(const char* itemName) {
  changed();
  return ComponentHashTableBase::removeItemFromString(itemName);
}

void ComponentHashTable::userRelease() {
  changed();
  // A table that goes away during its own frame walk must be forgotten here; otherwise
  // endFrameWalk could call finishWalk on a dead object.
  if (this == _frameWalkTable) _frameWalkTable = nullptr;
  ComponentHashTableBase::userRelease();
}

bool ComponentHashTable::contains(const kwStringRef& key) const {
  kwSmartPointer<Component> found;
  return key.get() != nullptr && lookup(key, found);
}

Component* ComponentHashTable::get(const kwStringRef& key) const {
  kwSmartPointer<Component>* found = nullptr;
  if (key.get() == nullptr || !lookupWithHash(key, Core::kwHashTraits<kwStringRef>::hash(key), found)) return nullptr;
  return found->get();
}

// Joins the open record, or opens one that also takes in the walks counted so far without a
// record. With two beginWalk calls in progress, the new record starts at a count of 3.
PendingComponentInfo* ComponentHashTable::beginIterating() {
  PendingComponentInfo* info = findIterator();
  if (info != nullptr) {
    ++info->_count;
    return info;
  }
  return openRecord(_unrecordedWalks + 1);
}

// Unlike beginIterating this adds no walk of its own: the record gets just the walks already under
// way. Null tells safeAdd and safeRemove to change the table directly.
PendingComponentInfo* ComponentHashTable::recordForChange() {
  if (_activeIterator != nullptr) return _activeIterator;
  const bool frameWalk = this == _frameWalkTable;
  return _unrecordedWalks > 0 || frameWalk ? openRecord(_unrecordedWalks) : nullptr;
}

PendingComponentInfo* ComponentHashTable::openRecord(int walks) {
  PendingComponentInfo* info = nullptr;
  if (_pendingInfoPool == nullptr || _activeIterators == nullptr) makeStatics();
  if (_pendingInfoPool == nullptr || _activeIterators == nullptr) return nullptr;
  info = _pendingInfoPool->allocate();
  if (info == nullptr) return nullptr;
  info->_hashTable = this;
  // The walks without a record so far end through it from now on, the
  // frame walk's among them.
  if (this == _frameWalkTable && !_frameWalkRecorded) {
    // The frame walk is not part of _unrecordedWalks, so its share is added here, and the flag
    // keeps it from being added twice. With no other walk, a safe change asks for 0 and the record
    // starts at 1, which endFrameWalk later takes back.
    ++walks;
    _frameWalkRecorded = true;
  }
  info->_count = walks;
  // These walks now live in the record's count. Leaving them here as well would make the table
  // look walked after the record has closed.
  _unrecordedWalks = 0;
  // A change is coming: update lists made before it are out of date.
  ++_generation;
  info->_pendingRemove = nullptr;
  info->_pendingAdd = nullptr;
  _activeIterators->append(info);
  _activeIterator = info;
  return info;
}

void ComponentHashTable::finishIterating(PendingComponentInfo* info) {
  if (info == nullptr || info->_hashTable != this) return;
  // An inner walk only lowers the count. The pending changes wait for the outermost one, as a walk
  // further out may still be going through the slots.
  if (info->_count != 1) {
    --info->_count;
    return;
  }
  if (_activeIterators != nullptr) {
    const int at = _activeIterators->find(info);
    if (at >= 0) _activeIterators->remove(at);
  }
  // The side tables leave the record before they are applied: a removal
  // may release a component whose release walks this table again.
  ComponentHashTable* removed = info->_pendingRemove;
  ComponentHashTable* added = info->_pendingAdd;
  info->_pendingRemove = nullptr;
  info->_pendingAdd = nullptr;
  // From here on the table counts as having no record, so safe changes made while the side tables
  // are applied do not land in the record being given back. Its fields are cleared before the pool
  // can hand it out again.
  if (_activeIterator == info) _activeIterator = nullptr;
  info->_hashTable = nullptr;
  info->_count = 0;
  if (_pendingInfoPool != nullptr) _pendingInfoPool->deallocate(info);
  if (removed != nullptr) {
    for (int slot = 0; slot < removed->getCapacity(); ++slot) {
      if (removed->isValid(slot)) erase(removed->getKeys()[slot]);
    }
    Core::kwObjectRelease(removed);
  }
  if (added != nullptr) {
    for (int slot = 0; slot < added->getCapacity(); ++slot) {
      if (added->isValid(slot)) put(added->getKeys()[slot], added->getValues()[slot].get());
    }
    Core::kwObjectRelease(added);
  }
}

// Counts what the table will hold once the pending changes are applied. With keys "0", "1" and
// "2", a pending removal of "1" and a pending addition of "3", the result is 3 - 1 + 1 = 3.
// Removing an absent key or adding a present one does not alter the count.
int ComponentHashTable::safeCount() const {
  const PendingComponentInfo* info = findIterator();
  if (info == nullptr) return _hashItemCount;
  int count = _hashItemCount;
  if (const ComponentHashTable* removed = info->_pendingRemove) {
    for (int slot = 0; slot < removed->getCapacity(); ++slot) {
      if (removed->isValid(slot) && contains(removed->getKeys()[slot])) --count;
    }
  }
  if (const ComponentHashTable* added = info->_pendingAdd) {
    for (int slot = 0; slot < added->getCapacity(); ++slot) {
      if (added->isValid(slot) && !contains(added->getKeys()[slot])) ++count;
    }
  }
  return count;
}

bool ComponentHashTable::safeAdd(const kwStringRef& key, const kwSmartPointer<Component>& component) {
  PendingComponentInfo* info = recordForChange();
  if (info == nullptr) return put(key, component.get());
  // A new addition cancels a pending removal of the same key; safeRemove does the reverse, so a
  // key does not wait in both side tables.
  if (info->_pendingRemove != nullptr) info->_pendingRemove->erase(key);
  if (info->_pendingAdd == nullptr) info->_pendingAdd = create(getMemoryPool(), 1);
  // During a walk the result tells how the side table took the entry, not the table itself.
  return info->_pendingAdd->put(key, component.get());
}

bool ComponentHashTable::safeRemove(const kwStringRef& key, const kwSmartPointer<Component>& component) {
  PendingComponentInfo* info = recordForChange();
  if (info == nullptr) {
    // Presence has to be read before the erase, which returns nothing. In the deferred case below,
    // the result comes from the side table and does not say whether the key was present.
    const bool present = contains(key);
    erase(key);
    return present;
  }
  if (info->_pendingAdd != nullptr) info->_pendingAdd->erase(key);
  if (info->_pendingRemove == nullptr) info->_pendingRemove = create(getMemoryPool(), 1);
  // The component is stored along with its key, but finishIterating removes by key alone.
  return info->_pendingRemove->put(key, component.get());
}

ComponentHashTable* ComponentHashTable::safeGet() const {
  const PendingComponentInfo* info = findIterator();
  const ComponentHashTable* removed = info != nullptr ? info->_pendingRemove : nullptr;
  const ComponentHashTable* added = info != nullptr ? info->_pendingAdd : nullptr;
  // This is only a starting size. Pending removals of absent keys can push it too low, even below
  // zero, hence the minimum of 1.
  int size = _hashItemCount - (removed != nullptr ? removed->_hashItemCount : 0) +
             (added != nullptr ? added->_hashItemCount : 0);
  ComponentHashTable* copy = create(getMemoryPool(), size < 1 ? 1 : size);
  if (copy == nullptr) return nullptr;
  for (int slot = 0; slot < getCapacity(); ++slot) {
    if (!isValid(slot)) continue;
    if (removed != nullptr && removed->contains(getKeys()[slot])) continue;
    copy->put(getKeys()[slot], getValues()[slot].get());
  }
  if (added != nullptr) {
    for (int slot = 0; slot < added->getCapacity(); ++slot) {
      // Additions are copied last, after the surviving entries of the table. The walked table
      // itself stays untouched, so this is allowed in the middle of a walk.
      if (added->isValid(slot)) copy->put(added->getKeys()[slot], added->getValues()[slot].get());
    }
  }
  return copy;
}

void GetComponentsByType::operator()(Component* component) {
  if (component == nullptr || list == nullptr || !component->isOfType(meta)) return;
  // Components that are not yet created and initialised are left out unless the flag asks for
  // them.
  if (component->isCreatedAndInitialized() || includeUninitialised) list->append(component);
}

void CloneComponent::operator()(Component* component) {
  if (component == nullptr || target == nullptr) return;
  Component* copy = Component::clone(component);
  if (copy == nullptr) return;
  target->addComponent(copy);
  // The reference obtained from clone is given back here, so the copy lives on only through a
  // reference held by the target.
  Core::kwObjectRelease(copy);
}
