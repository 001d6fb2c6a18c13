/*
 * Keeps the entries for the objects and memory blocks an object file stores or refers to, in
 * ascending address order, so that a binary search finds them. addObjectTree follows the
 * references from a root and gives what it meets an external entry when a name is known, otherwise
 * an object entry. Between beginSharedWalk and endSharedWalk positions are appended unsorted and
 * one entry may serve many objects, `_refList` holding each position's object; the end sorts them.
 * An entry's `_ref` and `_index` then describe the position last asked for. A load count decides
 * when the directory leaves its resource.
 */
#include "core/io/objects/directory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "core/io/objects/memory_dir_entry.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/resolver_lookup.h"
#include "core/io/objects/resource.h"
#include "core/io/objects/tree_walk_checks.h"
#include "core/object/fields/compound_kind.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/fields/string_kind.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/memory_bits.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

namespace {

// The pool id recorded for an object or block of pool `pool`: -1 when it is
// the Default or the Current pool, or bound to no id.
int recordedPoolId(kwMemoryPool* pool) {
  if (pool == nullptr) return -1;
  if (pool == kwGetMemoryPool(kwPoolIdDefault) || pool == kwGetMemoryPool(kwPoolIdCurrent)) return -1;
  kwMemoryContext* context = kwMemoryContext::get();
  return context != nullptr ? context->getPoolIdOfPool(pool, -1) : -1;
}

}  // namespace

void kwDirectory::userInstantiate(bool fromFile) {
  kwTObjectList<kwDirEntry>::userInstantiate(fromFile);
  _loadedRefCount = 0;
  // `_globalReferenceResolverSet` is taken when a look-up needs it (the
  // external reference system is created on first use, and an in-file
  // directory that never resolves should not create it).
  if (_handleNames != nullptr && _handleNames->getCapacity() == 0) _handleNames->activate(64);
}

// External directories go back to the managing resource by name. After a releaseLoadRef that
// reached its last step with a resource set, the external list is already empty, so no name is
// given back twice.
void kwDirectory::userRelease() {
  if (_externalDirectoryList != nullptr && _managingResource != nullptr) {
    for (int i = _externalDirectoryList->_count - 1; i >= 0; --i) {
      kwDirectory* external = _externalDirectoryList->getAt(i);
      if (external != nullptr) _managingResource->releaseDirectoryByName(external->_name.get());
    }
  }
  if (_infoList != nullptr) {
    for (int i = 0; i < _infoList->_count; ++i) {
      kwInfo* info = _infoList->getAt(i);
      // addInfo overwrites the back pointer, so an info listed here may belong to another
      // directory by now; that pointer is left alone.
      if (info != nullptr && info->_directory == this) info->_directory = nullptr;
    }
  }
  _dependencies.releaseAll();
  _memoryPoolIndices.setCapacity(0);
  kwObjectRelease(_objectDirectory);
  _objectDirectory = nullptr;
  kwTObjectList<kwDirEntry>::userRelease();
}

// ---- Entries ----

void kwDirectory::refreshEntryIndices() {
  // `_staleIndexFrom` is the first position whose entry may carry an outdated `_index`; everything
  // before it is right. At or past the end there is nothing to renumber.
  if (_staleIndexFrom >= _count) {
    _staleIndexFrom = kNoStaleIndex;
    return;
  }
  for (int i = _staleIndexFrom < 0 ? 0 : _staleIndexFrom; i < _count; ++i) {
    if (kwDirEntry* e = getAt(i)) e->_index = i;
  }
  _staleIndexFrom = kNoStaleIndex;
}

// The entry comes back pointed at position i: with `_refList`, `_ref` and `_index` are set here
// because the same entry may stand at other positions too. If one entry stands at 2 and 5, a
// renumbering leaves its `_index` at 5, and getEntry(2) puts it back to 2. Use what is needed from
// the entry before asking for another position.
kwDirEntry* kwDirectory::getEntry(int i) {
  if (_staleIndexFrom != kNoStaleIndex) refreshEntryIndices();
  kwDirEntry* entry = getAt(i);
  if (entry != nullptr && _refList != nullptr && i < _refList->_count) {
    // Setting the reference an entry holds already changes nothing (a
    // counted entry would take and drop one reference).
    void* ref = (*_refList)[i];
    if (entry->_ref != ref) entry->setRef(ref);
    entry->_index = i;
  }
  return entry;
}

// Lower bound: the first position whose address is not below the key, or the count when all are
// below. With 0x100, 0x200, 0x300 the key 0x200 gives 1, 0x250 gives 2 and 0x400 gives 3 at once.
// A caller must still compare the address at the result, and the answer means something only while
// the positions are sorted.
int kwDirectory::findInsertIndex(const void* address) const {
  const uintptr_t key = kwAddressOf(address);
  int low = 0;
  int high = _refList != nullptr ? _refList->_count : _count;
  // Objects made one after another from a pool mostly come in ascending
  // order: an address above the last one belongs at the end.
  if (high > 0) {
    const void* last = _refList != nullptr ? (*_refList)[high - 1] : (getAt(high - 1) != nullptr ? getAt(high - 1)->_ref : nullptr);
    if (kwAddressOf(last) < key) return high;
  }
  while (low < high) {
    const int middle = low + (high - low) / 2;
    const void* at = _refList != nullptr ? (*_refList)[middle] : (getAt(middle) != nullptr ? getAt(middle)->_ref : nullptr);
    if (kwAddressOf(at) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

kwDirEntry* kwDirectory::findEntryForObject(const void* address) {
  if (address == nullptr) return nullptr;
  // During a shared walk the positions are in the order of adding, so a binary search would miss
  // objects; the table from address to position is the one source here, and its miss is final.
  if (_sharedWalk) {
    const int at = findSharedWalkPosition(address);
    if (at < 0) return nullptr;
    kwDirEntry* entry = getAt(at);
    if (entry != nullptr) {
      entry->setRef(const_cast<void*>(address));
      entry->_index = at;
    }
    return entry;
  }
  if (_refList != nullptr && !_sharedWalkIndex.empty()) {
    // After a shared build the table remembers each object's position; a
    // position is used only when `_refList` holds that object there.
    const int at = findSharedWalkPosition(address);
    if (at >= 0 && at < _refList->_count && (*_refList)[at] == address) {
      kwDirEntry* entry = getAt(at);
      if (entry != nullptr) {
        entry->setRef(const_cast<void*>(address));
        entry->_index = at;
      }
      return entry;
    }
  }
  // A miss in the remembered table falls through to here, so the table may be incomplete or
  // outdated without hiding an object. With `_refList` the address is compared there, as the
  // entry's own `_ref` may be that of another position.
  const int i = findInsertIndex(address);
  if (_refList != nullptr) {
    if (i >= _refList->_count || (*_refList)[i] != address) return nullptr;
    kwDirEntry* entry = getAt(i);
    if (entry != nullptr) {
      entry->setRef(const_cast<void*>(address));
      entry->_index = i;
    }
    return entry;
  }
  if (i >= _count || getAt(i) == nullptr || getAt(i)->_ref != address) return nullptr;
  // The position is known here: the entry's `_index` is set from it (it
  // may be behind after inserts, see insertEntry).
  kwDirEntry* entry = getAt(i);
  entry->_index = i;
  return entry;
}

// Takes the same routes as findEntryForObject but does not call setRef, so a shared entry stays
// pointed at the object it was last asked for. Use it when the position is all that is needed.
int kwDirectory::findEntryIndex(const void* address) {
  if (address == nullptr) return -1;
  if (_sharedWalk) {
    const int at = findSharedWalkPosition(address);
    return at >= 0 && getAt(at) != nullptr ? at : -1;
  }
  if (_refList != nullptr && !_sharedWalkIndex.empty()) {
    const int at = findSharedWalkPosition(address);
    if (at >= 0 && at < _refList->_count && (*_refList)[at] == address) return getAt(at) != nullptr ? at : -1;
  }
  const int i = findInsertIndex(address);
  if (_refList != nullptr) {
    if (i >= _refList->_count || (*_refList)[i] != address) return -1;
    return getAt(i) != nullptr ? i : -1;
  }
  if (i >= _count || getAt(i) == nullptr || getAt(i)->_ref != address) return -1;
  getAt(i)->_index = i;
  return i;
}

// Replaces the object of a position without moving the position. Look-ups by address after this
// rely on the new addresses still being in ascending order. An index outside the list is ignored.
void kwDirectory::setEntryObject(int i, void* object, int alignment) {
  if (i < 0 || i >= _count) return;
  kwDirEntry* entry = getAt(i);
  if (entry != nullptr) entry->setRef(object);
  if (_refList != nullptr && _uniqueEntryList != nullptr && i < _refList->_count) {
    // The entry can be pointed at another position's object later, so the object recorded in
    // `_refList` is also handed to the entry's retainRef.
    if (entry != nullptr) entry->retainRef(object);
    (*_refList)[i] = object;
  }
  if (_alignmentList != nullptr && i < _alignmentList->_count) (*_alignmentList)[i] = alignment;
}

int kwDirectory::getEntryAlignment(int i) const {
  if (_alignmentList == nullptr || i < 0 || i >= _alignmentList->_count) return -1;
  return (*_alignmentList)[i];
}

// The position comes from the entry's `_ref`, so setRef has to be called before this; the add
// methods here all do so. `_refList` and `_alignmentList` run parallel to the entries and get a
// slot at the same position. Returns that position, or -1 when nothing was inserted.
int kwDirectory::insertEntry(kwDirEntry* entry) {
  if (entry == nullptr) return -1;
  // Built shared, the entry goes at the end; the positions are sorted once
  // the walk is over.
  const int position = _sharedWalk ? _count : findInsertIndex(entry->_ref);
  if (insert(position, entry) != 0) return -1;
  if (_refList != nullptr) {
    if (_sharedWalk) {
      // Every position's object is in `_refList` from the start and counted
      // through its entry.
      if (_refList->insert(position, entry->_ref) != 0) {
        // Takes the entry out again so that the entries and `_refList` keep the same length;
        // sortSharedWalkPositions sorts nothing when they differ.
        remove(position);
        return -1;
      }
      entry->retainSharedRef(entry->_ref);
      rememberSharedWalkPosition(entry->_ref, position);
    } else {
      _refList->insert(position, entry->_ref);
      // The positions behind moved: the remembered ones are dropped.
      _sharedWalkIndex.clear();
    }
  }
  // -1 stands for no recorded alignment, the same value getEntryAlignment gives for a position it
  // has no record of.
  if (_alignmentList != nullptr) _alignmentList->insert(position, -1);
  // The entries behind the new one moved up by one; their `_index` is
  // brought up to date at the next lookup (getEntry, findEntryForObject),
  // so a run of inserts renumbers once.
  entry->_index = position;
  // Keeps the lowest outdated position. With 5 entries, an insert at 2 makes it 3; a further
  // insert at 4 leaves it at 3, since that range already covers the entries moved. An insert at
  // the end moves nothing and leaves it as it is.
  if (position + 1 < _count && position + 1 < _staleIndexFrom) _staleIndexFrom = position + 1;
  return position;
}

// Gives -1 both for null and for an object that has an entry already, so -1 alone does not tell a
// failure from a duplicate.
int kwDirectory::addObjectEntry(kwObject* object, const char* name) {
  if (object == nullptr || findEntryForObject(object) != nullptr) return -1;
  return addNewObjectEntry(object, name);
}

// Does not look for an existing entry: the caller must have done so, as addObjectEntry and the
// walk's visitor do. Otherwise one object would take two positions.
int kwDirectory::addNewObjectEntry(kwObject* object, const char* name) {
  object->clean();
  object->preWrite();
  kwMetaObject* meta = object->getMeta();
  // A class with a save meta clears `_concreteState`, which is what lets a later
  // makeObjectsConcrete do its work; while the flag is set that method returns at once.
  if (isObjectFile()) {
    if (_autoWriteFilePreProcessState) object->preparePlatformWrite();
    if (meta != nullptr && meta->getSaveMetaFunction() != nullptr) _concreteState = false;
  }
  int poolHandle = -1;
  if (_useMemoryPoolAssignmentsState) {
    kwMemoryPool* pool = object->getMemoryPool();
    // A pool named by the class takes the place of the object's own pool, but just when the
    // context knows a pool of that name; otherwise the object's pool stays.
    if (_forceWriteMemoryPoolInfoFromMetaState && meta != nullptr && meta->getPoolName() != nullptr) {
      if (kwMemoryContext* context = kwMemoryContext::get()) {
        if (kwMemoryPool* named = context->getMemoryPoolByName(meta->getPoolName()->get(), -1)) pool = named;
      }
    }
    int id;
    // Objects in a row often share a pool, so the last answer is kept for the walk. The separate
    // flag is needed because null is a possible pool and could not mark an empty cache.
    if (_treeWalkCaches && _lastWalkPoolKnown && pool == _lastWalkPool) {
      id = _lastWalkPoolId;
    } else {
      id = recordedPoolId(pool);
      if (_treeWalkCaches) {
        _lastWalkPool = pool;
        _lastWalkPoolId = id;
        _lastWalkPoolKnown = true;
      }
    }
    if (id >= 0) poolHandle = id;
  }
  // A name is stored in the entry itself, so an object added with a name gets an entry of its own.
  // Without one, class and pool id are all that tells two object entries apart here, and they form
  // the key of the search below.
  const bool shareable = _sharedWalk && name == nullptr;
  if (shareable) {
    const size_t known = _sharedWalkEntries.size();
    for (size_t k = 0; k < known; ++k) {
      // Objects of one class mostly come in runs: the last hit is tried first.
      const size_t at = (_lastSharedWalkEntry + k) % known;
      const SharedWalkEntry& shared = _sharedWalkEntries[at];
      if (shared.meta != meta || shared.poolHandle != poolHandle) continue;
      _lastSharedWalkEntry = at;
      shared.entry->setRef(object);
      // The same entry goes into the list once more, at a new position. For three objects of one
      // class and pool the list holds three positions with one entry, while `_refList` holds the
      // three objects.
      return insertEntry(shared.entry);
    }
  }
  kwObjectDirEntry* entry = kwObjectDirEntry::instantiateFromPool(getMemoryPool());
  if (entry == nullptr) return -1;
  entry->setRef(object);
  if (name != nullptr) entry->setName(name);
  if (poolHandle >= 0) entry->setMemoryPoolHandle(poolHandle);
  entry->_typeMeta = meta;
  const int position = insertEntry(entry);
  // Remembered after a successful insert, because the pointer kept here is not counted: the list's
  // reference keeps the entry alive once the creation reference is released below. An entry that
  // was not inserted must not be found by later objects.
  if (position >= 0 && shareable) {
    _lastSharedWalkEntry = _sharedWalkEntries.size();
    _sharedWalkEntries.push_back(SharedWalkEntry{meta, poolHandle, entry});
  }
  entry->release();
  return position;
}

// Starts only on an empty directory without `_refList`, since sorted positions already there would
// have no counterpart in the new list. Calling it again during a shared walk changes nothing and
// gives true.
bool kwDirectory::beginSharedWalk() {
  if (_sharedWalk) return true;
  if (_count != 0 || _refList != nullptr) return false;
  _refList = kwRawRefList::instantiateFromPool(kwGetMemoryPool(kwPoolIdTemporary));
  if (_refList == nullptr) return false;
  _sharedWalkEntries.clear();
  _lastSharedWalkEntry = 0;
  _sharedWalkIndex.clear();
  _sharedWalk = true;
  return true;
}

// A hint for speed: the walk also works without it or with a number that is too low. 1000
// positions reserve 1064; requests above 4194304 are ignored rather than taken at their word.
void kwDirectory::reserveSharedWalk(int positions) {
  if (!_sharedWalk || positions <= 0 || positions > (1 << 22)) return;
  const int room = positions + 64;
  reserve(room);
  _refList->grow(room, static_cast<int>(sizeof(void*)));
  _sharedWalkIndex.reserve(static_cast<size_t>(room));
}

// Brings entries and `_refList` into address order together, so that the binary search works
// again. Should the two differ in length, count is 0: nothing is moved and the remembered
// positions are just forgotten.
void kwDirectory::sortSharedWalkPositions() {
  const int count = _refList != nullptr && _refList->_count == _count ? _count : 0;
  void** objects = count > 0 ? _refList->getData() : nullptr;
  kwObject** entries = count > 0 ? getData() : nullptr;
  bool ascending = true;
  bool descending = true;
  for (int i = 1; (ascending || descending) && i < count; ++i) {
    ascending = ascending && kwAddressOf(objects[i - 1]) < kwAddressOf(objects[i]);
    descending = descending && kwAddressOf(objects[i - 1]) > kwAddressOf(objects[i]);
  }
  // With no or one position both flags stay true, so neither branch runs. Addresses are unique,
  // which is why strict comparisons are enough.
  if (descending && !ascending) {
    // Made from the top of a pool down: the order is reversed.
    std::reverse(objects, objects + count);
    std::reverse(entries, entries + count);
  } else if (!ascending) {
    // The entries move with their objects; the list keeps its references.
    // Objects come from a few pools and blocks in a few ascending runs:
    // the runs are merged pairwise (no two positions share an address).
    using Item = std::pair<uintptr_t, kwObject*>;
    std::vector<Item> order(static_cast<size_t>(count));
    // `bounds` holds the start of each ascending run and, last, the count. Addresses 10, 30, 20,
    // 40, 15 give 0, 2, 4, 5, which is three runs. The first pass merges the first two and leaves
    // 0, 4, 5; the second gives 0, 5, one run, and the loop ends.
    std::vector<size_t> bounds{0};
    for (int i = 0; i < count; ++i) {
      order[static_cast<size_t>(i)] = {kwAddressOf(objects[i]), entries[i]};
      if (i > 0 && kwAddressOf(objects[i - 1]) > kwAddressOf(objects[i])) bounds.push_back(static_cast<size_t>(i));
    }
    bounds.push_back(static_cast<size_t>(count));
    const auto byAddress = [](const Item& a, const Item& b) { return a.first < b.first; };
    for (size_t runs = bounds.size() - 1; runs > 1; runs = bounds.size() - 1) {
      std::vector<size_t> merged{0};
      size_t k = 0;
      for (; k + 2 <= runs; k += 2) {
        std::inplace_merge(order.begin() + static_cast<std::ptrdiff_t>(bounds[k]),
                           order.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]),
                           order.begin() + static_cast<std::ptrdiff_t>(bounds[k + 2]), byAddress);
        merged.push_back(bounds[k + 2]);
      }
      // With an odd number of runs the last has no partner; its end is carried over so that it
      // takes part in the next pass.
      if (k < runs) merged.push_back(bounds[runs]);
      bounds.swap(merged);
    }
    for (int i = 0; i < count; ++i) {
      objects[i] = reinterpret_cast<void*>(order[static_cast<size_t>(i)].first);
      entries[i] = order[static_cast<size_t>(i)].second;
    }
  }
  // Any entry may have moved, so renumbering starts from the front at the next getEntry.
  _staleIndexFrom = 0;
  // The table now answers the sorted positions (a checked cache: see
  // findEntryForObject).
  _sharedWalkIndex.forgetAll();
  for (int i = 0; i < count; ++i) rememberSharedWalkPosition(objects[i], i);
}

// Returns the entries that were open to sharing, whether they serve one object or many. The
// pointers carry no reference of their own and hold as long as the list keeps the entries. Outside
// a shared walk the result is empty and nothing is sorted.
std::vector<kwDirEntry*> kwDirectory::endSharedWalk() {
  std::vector<kwDirEntry*> shared;
  if (!_sharedWalk) return shared;
  shared.reserve(_sharedWalkEntries.size());
  for (const SharedWalkEntry& known : _sharedWalkEntries) shared.push_back(known.entry);
  _sharedWalkEntries.clear();
  _lastSharedWalkEntry = 0;
  // Cleared before the sort, so that look-ups from here on may use the sorted positions again.
  _sharedWalk = false;
  sortSharedWalkPositions();
  return shared;
}

int kwDirectory::addExternalEntry(kwObject* object, const char* name) {
  if (object == nullptr || findEntryForObject(object) != nullptr) return -1;
  return addNewExternalEntry(object, name);
}

// Looks for a name under which the object can be found outside the file: first in the
// dependencies, then in the directory's own resolvers, the global ones, and last among system
// handles. Without a name it adds nothing and gives -1, which the walk takes as the sign to store
// the object in the file. The caller must have checked that the object has no entry yet.
int kwDirectory::addNewExternalEntry(kwObject* object, const char* name) {
  kwStringRef nameSpace;
  kwStringRef objectName;
  // The loop does not stop at a hit: when several dependencies name the object, the one added last
  // wins.
  for (int i = 0; i < _dependencies.getCount(); ++i) {
    kwObjectDirectory* dependency = _dependencies[i];
    if (dependency == nullptr || dependency->_objectList == nullptr) continue;
    const int at = dependency->_objectList->find(object);
    if (at < 0 || dependency->getObjectName(at).isEmpty()) continue;
    nameSpace = dependency->getName().getString();
    objectName = dependency->getObjectName(at).getString();
  }
  if (objectName.get() == nullptr) {
    // Taken before the test below, because mayBeNamedByResolvers reads the member and would
    // otherwise judge without the global set.
    if (_globalReferenceResolverSet == nullptr) _globalReferenceResolverSet = kwGetGlobalResolverSet();
    // A result of 0 from kwFindReferenceName means found. The handle is asked when the quick test
    // rules the resolvers out or when both sets fail; a hit in the directory's own set skips the
    // global one.
    if (!mayBeNamedByResolvers(object) ||
        (kwFindReferenceName(_referenceResolverSet, object, nameSpace, objectName) != 0 &&
         kwFindReferenceName(_globalReferenceResolverSet, object, nameSpace, objectName) != 0)) {
      kwObjectHandleManager* handles = kwObjectHandleManager::getInstance();
      if (handles != nullptr && object->hasHandle() && handles->isInSystemNamespace(object)) {
        kwHandleName handleName;
        handles->getHandleName(handleName, object);
        nameSpace = handleName._namespace.getString();
        objectName = handleName._name.getString();
      }
    }
  }
  if (objectName.get() == nullptr) return -1;
  kwExternalObjectEntry* entry = kwExternalObjectEntry::instantiateFromPool(getMemoryPool());
  if (entry == nullptr) return -1;
  entry->_resolveNamespace = nameSpace;
  entry->_resolveName = objectName;
  entry->setRef(object);
  if (name != nullptr) entry->setName(name);
  const int position = insertEntry(entry);
  entry->release();
  return position;
}

// False means that no resolver can name an object of this class, so the caller skips the search by
// name. True is no promise, just a reason to search, and outside a tree walk it is the answer
// given.
bool kwDirectory::mayBeNamedByResolvers(kwObject* object) {
  if (!_treeWalkCaches) return true;
  kwReferenceResolverSet* sets[2] = {_referenceResolverSet, _globalReferenceResolverSet};
  for (int k = 0; k < 2; ++k) {
    const int count = sets[k] != nullptr ? sets[k]->_hashItemCount : 0;
    // Answers hold for the sets they were made with. Another set, or a changed number of items in
    // one, drops them all, since a new resolver may name classes that were ruled out before.
    if (sets[k] != _answeredSets[k] || count != _answeredSetCounts[k]) {
      _resolverClassAnswers.clear();
      _answeredSets[k] = sets[k];
      _answeredSetCounts[k] = count;
    }
  }
  const std::type_info* type = &typeid(*object);
  const size_t known = _resolverClassAnswers.size();
  // The last index may lie past the end after the answers were cleared; the remainder brings it
  // back into range, and with no answers the loop does not run, so there is no division by zero.
  for (size_t k = 0; k < known; ++k) {
    // Objects of one class mostly come in runs: the last answer is tried first.
    const size_t at = (_lastResolverClassAnswer + k) % known;
    if (_resolverClassAnswers[at].type != type) continue;
    _lastResolverClassAnswer = at;
    return _resolverClassAnswers[at].mayName;
  }
  // The answer is kept for the C++ class of the object, so the check has to depend on the class
  // alone and not on the single object. Beyond 64 classes answers are worked out anew each time
  // instead of being stored.
  const bool mayName = kwResolverSetMayName(sets[0], object) || kwResolverSetMayName(sets[1], object);
  if (known < 64) {
    _lastResolverClassAnswer = known;
    _resolverClassAnswers.push_back(ResolverClassAnswer{type, mayName});
  }
  return mayName;
}

// The base entry stores the pointer without counting it, so something else has to keep the object
// alive while the entry is in use.
int kwDirectory::addRawEntry(kwObject* object, const char* name) {
  if (object == nullptr || findEntryForObject(object) != nullptr) return -1;
  kwDirEntry* entry = kwDirEntry::instantiateFromPool(getMemoryPool());
  if (entry == nullptr) return -1;
  entry->setRef(object);
  if (name != nullptr) entry->setName(name);
  const int position = insertEntry(entry);
  entry->release();
  return position;
}

int kwDirectory::addMemoryEntry(kwMetaField* field, const kwMemory* block, kwMetaField* elementKind, int alignment,
                                const char* name, bool counted) {
  // The key is the address of the data, not of the kwMemory that describes it, so two descriptors
  // of one block lead to a single entry. Empty blocks get no entry and -1.
  if (block == nullptr || block->getData() == nullptr || findEntryForObject(block->getData()) != nullptr) return -1;
  kwMemoryDirEntry* entry = kwMemoryDirEntry::instantiateFromPool(getMemoryPool());
  if (entry == nullptr) return -1;
  // A block without an element kind is a block of chars.
  entry->setMemType(elementKind != nullptr ? elementKind : kwCharMetaField::getGenericMetaFieldSafe());
  const int hostSize = entry->_memType != nullptr ? entry->_memType->getTypeSize() : 1;
  // The count follows from the element size, so setMemType has to come first. A block of 50 bytes
  // with elements of 12 counts 4, the remainder being dropped; an element size of 0 counts 0.
  entry->_elementCount = hostSize > 0 ? static_cast<int>(block->getSize() / static_cast<size_t>(hostSize)) : 0;
  entry->_alignment = alignment;
  entry->_refCounted = counted;
  if (_useMemoryPoolAssignmentsState) {
    kwMemoryPool* pool = block->getMemoryPool();
    if (_forceWriteMemoryPoolInfoFromMetaState && field != nullptr && field->getPoolName() != nullptr) {
      if (kwMemoryContext* context = kwMemoryContext::get()) {
        if (kwMemoryPool* named = context->getMemoryPoolByName(field->getPoolName()->get(), -1)) pool = named;
      }
    }
    const int id = recordedPoolId(pool);
    if (id >= 0) entry->setMemoryPoolHandle(id);
  }
  entry->setRef(block->getData());
  if (name != nullptr) entry->setName(name);
  const int position = insertEntry(entry);
  entry->release();
  return position;
}

// Lets one field take a block while loading. The entry must exist, hold memory and have elements
// of the wanted kind, and no other field may have taken it before. Any breach is reported, marks
// the directory as critically failed and gives false; the claim is then not recorded.
bool kwDirectory::claimMemoryEntry(int index, const kwMetaField* elementKind) {
  kwDirEntry* entry = index >= 0 && index < getEntryCount() ? getEntry(index) : nullptr;
  const kwMetaField* wanted = elementKind != nullptr ? elementKind : kwCharMetaField::getGenericMetaFieldSafe();
  const char* fault = nullptr;
  if (entry == nullptr) {
    fault = "names no entry";
  } else if (!entry->isOfType(kwMemoryDirEntry::getClassMetaSafe())) {
    fault = "names an entry that holds no memory block";
  } else {
    const kwMetaField* kind = static_cast<kwMemoryDirEntry*>(entry)->_memType;
    // Both the class of the kind and its size must match: compound kinds can share a class and
    // still differ in size.
    if (kind == nullptr || wanted == nullptr || kind->getMeta() != wanted->getMeta() ||
        kind->getTypeSize() != wanted->getTypeSize()) {
      fault = "names a block of other elements";
    } else if (static_cast<size_t>(index) < _claimedMemoryEntries.size() && _claimedMemoryEntries[index] != 0) {
      fault = "names a block that another field holds";
    }
  }
  if (fault != nullptr) {
    kwReportError("%s: a field of %s elements %s (memory entry %d of %d)", _name.c_str() != nullptr ? _name.c_str() : "",
                  wanted != nullptr ? wanted->getTypeName() : "char", fault, index, getEntryCount());
    setCriticalFailure();
    return false;
  }
  // The table is sized at the first claim and grows if entries were added since; positions past
  // its end count as unclaimed.
  if (_claimedMemoryEntries.size() < static_cast<size_t>(getEntryCount())) {
    _claimedMemoryEntries.resize(static_cast<size_t>(getEntryCount()), 0);
  }
  _claimedMemoryEntries[static_cast<size_t>(index)] = 1;
  return true;
}

namespace {

// How the walk treats one field of a class.
enum class WalkStep : uint8_t {
  kField,        // the kind adds and walks its value itself
  kAddOnly,      // the kind adds its value; it reaches no object
  kObjects,      // object references: each object is walked
  kObjectBlock,  // a block of object references: each object is walked
};

struct WalkField {
  kwMetaField* field;
  WalkStep step;
};

// The fields of one class that the walk visits, in field order. Plain values
// (their kind adds nothing and reaches no object) are left out.
struct WalkPlan {
  const kwMetaObject* meta;
  std::vector<WalkField> fields;
};

// Tests only (see kwSetGenericTreeWalk).
std::atomic<bool> gGenericTreeWalk{false};

struct TreeWalk {
  kwDirectory* directory;
  // Set when an object could get no entry. The walk goes on with the rest, and addObjectTree
  // reports the failure at the end.
  bool failed;
  // Each plan stays where it is while the walk adds more (a plan is in use
  // by every frame of an object of its class).
  std::vector<std::unique_ptr<WalkPlan>> plans;
  size_t lastPlan = 0;
};

// Called with a null field for the object itself and with a field for each of its fields. 1 tells
// the traversal not to go deeper, 0 to go on.
int visitForEntries(kwObject* object, kwMetaField* field, void* data) {
  TreeWalk* walk = static_cast<TreeWalk*>(data);
  kwDirectory* directory = walk->directory;
  if (field == nullptr) {
    // An object met before ends the descent here, so cycles end and an object reached by two paths
    // is stored once. The external entry is tried before the object entry: what can be named
    // elsewhere is referred to, and its own fields are not walked.
    if (directory->findEntryForObject(object) != nullptr) return 1;
    if (directory->addNewExternalEntry(object, nullptr) != -1) return 1;
    if (directory->addNewObjectEntry(object, nullptr) == -1) {
      walk->failed = true;
      return 1;
    }
    return 0;
  }
  kwMetaObject* meta = object->getMeta();
  if (meta != nullptr) {
    if (kwMetaGetFunction saveMeta = meta->getSaveMetaFunction()) {
      kwMetaObject* saved = saveMeta();
      const int index = meta->getFieldIndex(field);
      // Fields beyond the save meta's count are not saved and must not pull objects into the file.
      // With 7 fields in the class and 5 in the save meta, fields 5 and 6 are passed over.
      if (saved != nullptr && index >= saved->getMetaFieldCount()) return 1;
    }
  }
  return field->addFieldToDirectory(object, directory) == -1 ? 1 : 0;
}

// Kinds that add nothing to a directory and reach no object (none of these
// overrides the base field's directory add or walk). The exact class is
// asked for: a kind derived from one of these may do more.
bool isPlainValueKind(const kwMetaField* field) {
  const std::type_info& type = typeid(*field);
  return type == typeid(kwIntMetaField) || type == typeid(kwIntArrayMetaField) ||
         type == typeid(kwUnsignedIntMetaField) || type == typeid(kwUnsignedIntArrayMetaField) ||
         type == typeid(kwFloatMetaField) || type == typeid(kwFloatArrayMetaField) ||
         type == typeid(kwShortMetaField) || type == typeid(kwUnsignedShortMetaField) ||
         type == typeid(kwCharMetaField) || type == typeid(kwUnsignedCharMetaField) ||
         type == typeid(kwBoolMetaField);
}

bool isStringKind(const kwMetaField* field) {
  const std::type_info& type = typeid(*field);
  return type == typeid(kwStringMetaField) || type == typeid(kwStringArrayMetaField);
}

// A struct whose members are plain values and texts reaches no object.
bool reachesNoObject(const kwMetaField* kind) {
  if (kind == nullptr) return true;
  if (isPlainValueKind(kind) || isStringKind(kind)) return true;
  const std::type_info& type = typeid(*kind);
  // Compounds are looked into one level deep. A compound inside a compound gives false even if it
  // holds plain values; that costs a slower walk but loses no object.
  if (type != typeid(kwCompoundMetaField) && type != typeid(kwNameMetaField)) return false;
  const auto* compound = static_cast<const kwCompoundMetaField*>(kind);
  for (int i = 0; i < compound->getMemberCount(); ++i) {
    const kwMetaField* member = compound->getMember(i);
    if (member == nullptr || !(isPlainValueKind(member) || isStringKind(member))) return false;
  }
  return true;
}

WalkStep walkStepOf(const kwMetaField* field) {
  if (isStringKind(field)) return WalkStep::kAddOnly;
  const std::type_info& type = typeid(*field);
  if (type == typeid(kwObjectRefMetaField) || type == typeid(kwObjectRefArrayMetaField)) return WalkStep::kObjects;
  if (type == typeid(kwMemoryRefMetaField)) {
    const kwMetaField* element = static_cast<const kwMemoryRefMetaField*>(field)->_memType;
    if (element != nullptr && typeid(*element) == typeid(kwObjectRefMetaField)) return WalkStep::kObjectBlock;
    if (element == nullptr || reachesNoObject(element)) return WalkStep::kAddOnly;
  }
  // Whatever is not recognised above takes this route, where the kind does its own walk. A new
  // kind that reaches objects therefore works without a change here.
  return WalkStep::kField;
}

// The plan of meta's class, or null for a class the walk visits field by
// field through the generic visitor (a class saved under another layout).
const WalkPlan* walkPlanOf(TreeWalk* walk, kwMetaObject* meta) {
  const size_t known = walk->plans.size();
  for (size_t k = 0; k < known; ++k) {
    // Objects of one class mostly come in runs: the last hit is tried first.
    const size_t at = (walk->lastPlan + k) % known;
    if (walk->plans[at]->meta != meta) continue;
    walk->lastPlan = at;
    return walk->plans[at].get();
  }
  // The null answer is not remembered, so each object of such a class comes through the search
  // again.
  if (meta->getSaveMetaFunction() != nullptr) return nullptr;
  auto plan = std::make_unique<WalkPlan>(WalkPlan{meta, {}});
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    if (field == nullptr) return nullptr;
    if (isPlainValueKind(field)) continue;
    plan->fields.push_back(WalkField{field, walkStepOf(field)});
  }
  walk->lastPlan = known;
  walk->plans.push_back(std::move(plan));
  return walk->plans.back().get();
}

// The generic traversal with the directory's visitor, as
// kwObject::traverseReferences does it, but with each class's fields taken
// from its plan: plain values are skipped, and objects behind object
// references (alone or in blocks) are walked here directly.
void walkObject(kwObject* object, const kwTraversalChain* chain, TreeWalk* walk) {
  // An object that is already on the path from the root is not entered a second time. The chain is
  // made of nodes on the stack, one per active call, each linked to its caller's.
  for (const kwTraversalChain* c = chain; c != nullptr; c = c->next) {
    if (c->object == object) return;
  }
  // The object gets its entry before its fields are walked, so a reference back to it finds the
  // entry and stops.
  if (visitForEntries(object, nullptr, walk) == 1) return;
  object->clean();
  kwMetaObject* meta = object->getMeta();
  if (meta == nullptr) return;
  const kwTraversalChain node{object, chain};
  const WalkPlan* plan = walkPlanOf(walk, meta);
  if (plan == nullptr) {
    for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
      kwMetaField* field = meta->getMetaField(i);
      // A null field makes the visitor look at the object itself, which has its entry by now; it
      // gives 1, and the null field is not called.
      if (visitForEntries(object, field, walk) != 1) field->traverseReferences(object, &visitForEntries, walk, &node);
    }
    return;
  }
  kwDirectory* directory = walk->directory;
  for (const WalkField& planned : plan->fields) {
    kwMetaField* field = planned.field;
    // The field adds its own entry first, such as that of a memory block, before the objects
    // behind it are walked. -1 ends the work on this field, not on the object.
    if (field->addFieldToDirectory(object, directory) == -1) continue;
    switch (planned.step) {
      case WalkStep::kAddOnly:
        break;
      case WalkStep::kObjects: {
        const auto* refs = static_cast<const kwRefMetaField*>(field);
        for (int i = 0; i < refs->getArrayCount(); ++i) {
          if (auto* value = static_cast<kwObject*>(refs->loadPointer(object, i))) walkObject(value, &node, walk);
        }
        break;
      }
      case WalkStep::kObjectBlock: {
        const auto* blockField = static_cast<const kwMemoryRefMetaField*>(field);
        const auto* block = reinterpret_cast<const kwMemory*>(field->valueIn(object));
        if (!block->hasData() || block->getData() == nullptr) break;
        // The count comes from the kind's element size while the loop steps by the size of a host
        // pointer, so both must agree. On a 64-bit host a block of 40 bytes holds 5 references.
        const int count = static_cast<int>(block->getSize()) / blockField->getElementBytes();
        const auto* values = static_cast<const uint8_t*>(block->getData());
        for (int i = 0; i < count; ++i) {
          kwObject* value;
          // Copied out byte by byte, since the block is raw memory and this makes no demand on its
          // alignment or type.
          std::memcpy(&value, values + static_cast<size_t>(i) * sizeof(value), sizeof(value));
          if (value == nullptr) continue;
          value->clean();
          walkObject(value, &node, walk);
        }
        break;
      }
      case WalkStep::kField:
        field->traverseReferences(object, &visitForEntries, walk, &node);
        break;
    }
  }
}

}  // namespace

// The flag is one for all directories. Each addObjectTree call reads it once, so a walk that is
// under way keeps the route it started with.
void kwSetGenericTreeWalk(bool generic) { gGenericTreeWalk = generic; }

// Gives the position of the root's entry, which may be an external one, or -1 when the root or any
// object below it got no entry. After -1 the entries added so far stay in the directory.
int kwDirectory::addObjectTree(kwObject* root, const char* name) {
  if (root == nullptr) return -1;
  TreeWalk walk{this, false, {}, 0};
  // What the walk remembers (resolver answers per class, the last pool's
  // id) holds for this walk only.
  const bool outerWalk = !_treeWalkCaches;
  // A call made from within another walk of this directory shares that walk's caches and leaves it
  // to the outer call to reset and end them.
  if (outerWalk) {
    _treeWalkCaches = true;
    _resolverClassAnswers.clear();
    _lastResolverClassAnswer = 0;
    _answeredSets[0] = _answeredSets[1] = nullptr;
    _answeredSetCounts[0] = _answeredSetCounts[1] = 0;
    _lastWalkPoolKnown = false;
  }
  if (gGenericTreeWalk) {
    root->traverseReferences(&visitForEntries, &walk, nullptr);
  } else {
    walkObject(root, nullptr, &walk);
  }
  if (outerWalk) _treeWalkCaches = false;
  kwDirEntry* entry = findEntryForObject(root);
  if (entry == nullptr || walk.failed) return -1;
  if (name != nullptr) entry->setName(name);
  return entry->_index;
}

// Compares through getAt and calls getEntry for the hit alone, so the search does not point shared
// entries at other objects on its way. Of several entries with one name the first is given.
kwDirEntry* kwDirectory::findEntryByName(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < _count; ++i) {
    kwDirEntry* entry = getAt(i);
    if (entry != nullptr && kwStrcmp(entry->_name.c_str(), name) == 0) return getEntry(i);
  }
  return nullptr;
}

// Entries of other types with the same name are passed over, so a memory block called like an
// object does not hide it.
kwObject* kwDirectory::findObjectByEntryName(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < _count; ++i) {
    kwDirEntry* entry = getAt(i);
    if (entry == nullptr || !entry->isOfType(kwObjectDirEntry::_classMeta)) continue;
    if (kwStrcmp(entry->_name.c_str(), name) == 0) return getEntry(i)->getObject();
  }
  return nullptr;
}

// Called on the directory that holds the target. A name takes precedence; the index counts just
// when the name is null or empty, and an unknown name does not fall back to it. True means the
// target entry was found, and its `_ref` is passed on as it stands, null included.
bool kwDirectory::resolveExternalEntry(kwExternalDirEntry* entry) {
  if (entry == nullptr) return false;
  kwDirEntry* target = nullptr;
  if (entry->_entryName.get() == nullptr || entry->_entryName.get()[0] == '\0') {
    if (entry->_entryIndex >= 0 && entry->_entryIndex < _count) target = getEntry(entry->_entryIndex);
  } else {
    target = findEntryByName(entry->_entryName.get());
  }
  if (target == nullptr) return false;
  entry->setRef(target->_ref);
  return true;
}

void kwDirectory::dump() {
  kwOutput("kwDirectory::dump:\n");
  for (int i = 0; i < _count; ++i) {
    if (kwDirEntry* entry = getEntry(i)) entry->dump();
  }
}

// ---- Infos, pools, handle names, strings ----

void kwDirectory::addInfo(kwInfo* info) {
  if (info == nullptr) return;
  if (_infoList == nullptr) {
    _infoList = kwInfoList::instantiateFromPool(kwGetMemoryPool(kwPoolIdDefault));
    if (_infoList == nullptr) return;
  }
  // A nameless info is called after its type and the number of infos of that class already listed:
  // the first gets 0 at the end, the third gets 2.
  if (info->_name.get() == nullptr || info->_name.get()[0] == '\0') {
    int same = 0;
    for (int i = 0; i < _infoList->_count; ++i) {
      kwInfo* other = _infoList->getAt(i);
      if (other != nullptr && other->getMeta() == info->getMeta()) ++same;
    }
    kwStackStringBuf<256> text("%s%d", info->getTypeName(), same);
    info->setName(text.c_str());
  }
  if (_infoList->find(info) < 0) _infoList->append(info);
  // An info that is listed already is not added twice, but it is tied to this directory again.
  info->_directory = this;
}

// The counterpart of addNewObjectEntry's steps before writing. The flag is set before the loop, so
// a second call, even one made from within the callbacks, returns at once.
void kwDirectory::makeObjectsConcrete() {
  if (_concreteState) return;
  _concreteState = true;
  for (int i = 0; i < _count; ++i) {
    kwDirEntry* entry = getAt(i);
    if (entry == nullptr || !entry->isOfType(kwObjectDirEntry::_classMeta)) continue;
    if (static_cast<kwObjectDirEntry*>(entry)->_typeMeta == nullptr) continue;
    // getEntry, not getAt, because a shared entry has to be pointed at the object of position i
    // first.
    kwObject* object = getEntry(i)->getObject();
    if (object == nullptr) continue;
    object->postWrite();
    object->finishPlatformWrite();
  }
}

// Returns the position in this directory's own list, not the pool's index. Pools with indices 12,
// 3 and 12 added in turn give 0, 1 and 0; getMemoryPool(position) goes the other way.
int kwDirectory::addMemoryPoolIndex(kwMemoryPool* pool) {
  if (pool == nullptr) return -1;
  const unsigned index = static_cast<unsigned>(pool->getPoolIndexValue());
  const int at = _memoryPoolIndices.find(index);
  if (at >= 0) return at;
  if (_memoryPoolIndices.append(index) != 0) return -1;
  return _memoryPoolIndices.getCount() - 1;
}

kwMemoryPool* kwDirectory::getMemoryPool(int position) const {
  if (position < 0 || position >= _memoryPoolIndices.getCount()) return nullptr;
  kwMemoryContext* context = kwMemoryContext::get();
  return context != nullptr ? context->getPoolByIndex(static_cast<int>(_memoryPoolIndices[position])) : nullptr;
}

// The id 0 stands for no handle and is neither stored here nor found by getHandleName. The table
// gets its capacity at first use if userInstantiate had no table to set up.
void kwDirectory::addHandleName(uint32_t id, const kwStringRef& text) {
  if (_handleNames == nullptr || id == 0) return;
  if (_handleNames->getCapacity() == 0) _handleNames->activate(64);
  _handleNames->insert(id, text, kwHashTraits<unsigned int>::hash(id));
}

const kwStringRef* kwDirectory::getHandleName(uint32_t id) const {
  if (_handleNames == nullptr || id == 0 || _handleNames->getCapacity() == 0) return nullptr;
  kwStringRef* found = nullptr;
  if (!_handleNames->lookupWithHash(id, kwHashTraits<unsigned int>::hash(id), found)) return nullptr;
  return found;
}

int kwDirectory::addToStringTable(const kwStringRef& text) {
  if (_stringTable == nullptr) return -1;
  // The empty reference has a position too (null is a key like any other).
  const int seen = _stringPositions.find(text.get());
  if (seen >= 0 && seen < _stringTable->_count && (*_stringTable)[seen].get() == text.get()) return seen;
  return addToStringTableSlow(text);
}

int kwDirectory::addToStringTableSlow(const kwStringRef& text) {
  const int count = _stringTable->_count;
  const int position = findOrInsertString(text);
  // Either the insert failed, or the slot holds equal characters under another pointer. The
  // position is returned but not remembered, because the pointer check in addToStringTable could
  // not confirm it.
  if (position < 0 || position >= _stringTable->_count || (*_stringTable)[position].get() != text.get()) {
    return position;
  }
  // An unchanged count means the text was there and just the hint was outdated. All hints are
  // rebuilt once such misses reach an eighth of the table: with 80 texts, at the tenth. This
  // spreads the cost instead of paying it at each insert.
  if (_stringTable->_count == count && ++_staleStringLookups * 8 >= count) {
    // Found, but not where the index said: the table moved under it.
    // Known texts keep their slots; texts the table lost are dropped once
    // they outnumber the table.
    if (_stringPositions.size() > 2 * static_cast<size_t>(count) + 64) _stringPositions.clear();
    for (int i = 0; i < count; ++i) _stringPositions.set((*_stringTable)[i].get(), i);
    _staleStringLookups = 0;
  } else {
    _stringPositions.set(text.get(), position);
  }
  return position;
}

// Binary search over texts sorted by kwStrcmp. An insert moves all later texts up by one: adding
// "b" to "a", "c" gives 1 and moves "c" from 1 to 2. A position handed out earlier is therefore
// final only when no more texts are added.
int kwDirectory::findOrInsertString(const kwStringRef& text) {
  int low = 0;
  int high = _stringTable->_count;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    const int order = kwStrcmp((*_stringTable)[middle].get(), text.get());
    if (order == 0) return middle;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (_stringTable->insert(low, text) != 0) return -1;
  return low;
}

void kwDirectory::setObjectDirectory(kwObjectDirectory* directory) {
  // The reference held in `_objectDirectory` passes from the old directory to the new one here and
  // is dropped in userRelease.
  kwObjectReplaceRef(_objectDirectory, directory);
  _objectDirectory = directory;
}

// -1 means nothing is recorded for the class, and `ordinals` is then left untouched; 0 with null
// ordinals means the class has a slot but no list. The ordinals point into the directory's list
// and must not be freed or kept beyond it.
int kwDirectory::getStoredFields(int classIndex, const uint16_t** ordinals) const {
  if (_metaFieldPerObjectIndices == nullptr || classIndex < 0 || classIndex >= _metaFieldPerObjectIndices->_count) {
    return -1;
  }
  kwShortList* list = _metaFieldPerObjectIndices->getAt(classIndex);
  if (list == nullptr) {
    if (ordinals != nullptr) *ordinals = nullptr;
    return 0;
  }
  if (ordinals != nullptr) *ordinals = reinterpret_cast<const uint16_t*>(list->getData());
  return list->_count;
}

void kwDirectory::addDependency(kwObjectDirectory* directory) {
  // Each dependency is listed once, at the place where it was first added. That order decides
  // which name addNewExternalEntry takes.
  if (directory == nullptr || _dependencies.indexOf(directory) >= 0) return;
  _dependencies.append(directory);
}

// ---- Load references ----

void kwDirectory::addLoadRef() { std::atomic_ref<int>(_loadedRefCount).fetch_add(1); }

void kwDirectory::releaseLoadRef() {
  // fetch_sub gives the value before the subtraction: 2 leaves one user and returns, while 1 or
  // less goes on to the unload. Taking the decision from that one result lets a single thread see
  // the step from 1 to 0.
  if (std::atomic_ref<int>(_loadedRefCount).fetch_sub(1) - 1 > 0) return;
  kwObjectAddRef(this);  // alive for the step
  if (kwResource* resource = _managingResource) {
    if (_externalDirectoryList != nullptr) {
      for (int i = _externalDirectoryList->_count - 1; i >= 0; --i) {
        kwDirectory* external = _externalDirectoryList->getAt(i);
        // The name is copied before the remove, which may drop the last reference to the external
        // directory and its text with it. Going from the end keeps the positions still to be
        // visited in place.
        kwStringRef name = external != nullptr ? external->_name : kwStringRef();
        _externalDirectoryList->remove(i);
        if (name.get() != nullptr) resource->releaseDirectoryByName(name.get());
      }
    }
    resource->removeDirectory(this);
  }
  // May destroy the directory, so no member can be touched after this.
  release();
}

}  // namespace Core
