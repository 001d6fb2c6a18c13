#include "core/io/objects/object_directory.h"

#include <cstdint>
#include <vector>

#include <cstring>

#include "core/io/file_path.h"
#include "core/io/kwx/kwx_file.h"
#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/object/containers/container.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"

namespace Core {

kwObjectDirectory* kwObjectDirectory::_readFileWorkingParentDirectory = nullptr;
kwStringRefList* kwObjectDirectory::_userSpecifiedPaths = nullptr;

namespace {

// A name of a text; null and "" give the empty name (hash 0).
kwName nameOf(const char* text) { return (text == nullptr || text[0] == '\0') ? kwName() : kwName(text); }

// Splits "namespace.name" at the first dot (the namespace cut at 255
// characters); text without a dot is a name only.
void splitReference(const char* text, kwName& nameSpace, kwName& name) {
  nameSpace.clear();
  name.clear();
  if (text == nullptr) return;
  if (std::strchr(text, '.') == nullptr) {
    name = nameOf(text);
    return;
  }
  kwStackStringBuf<256> ns;
  kwStackStringBuf<512> n;
  kwHandleName::splitText(text, &ns, &n);
  nameSpace = nameOf(ns.c_str());
  name = nameOf(n.c_str());
}

kwObjectStreamManager* streamManager() { return kwObjectStreamManager::findInstance(); }

}  // namespace

// ---- Objects ----

const kwName& kwObjectDirectory::getObjectName(int index) const {
  makePendingNames();
  return (_useNameList && index >= 0 && index < nameCount(_nameList)) ? (*_nameList)[index] : kwName::empty();
}

const kwName& kwObjectDirectory::getObjectNamespace(int index) const {
  return (_useNamespaceList && index >= 0 && index < nameCount(_namespaceList)) ? (*_namespaceList)[index]
                                                                                 : kwName::empty();
}

namespace {

// The list of a directory made outside the object system (its lists were
// not constructed) is made in the directory's pool on first need.
int makeNameList(kwNameList*& list, kwMemoryPool* pool) {
  if (list == nullptr) list = kwNameList::instantiateFromPool(pool);
  return list != nullptr ? 0 : 1;
}

}  // namespace

int kwObjectDirectory::ensureNameLists(bool needNames, bool needNamespaces) {
  const int count = getObjectCount();
  if (needNamespaces && !_useNamespaceList) {
    if (makeNameList(_namespaceList, getMemoryPool()) != 0) return 1;
    _namespaceList->setCount(0);
    _useNamespaceList = true;
  }
  if (needNames && !_useNameList) {
    if (makeNameList(_nameList, getMemoryPool()) != 0) return 1;
    _nameList->setCount(0);
    _useNameList = true;
  }
  if (_useNameList && makeNameList(_nameList, getMemoryPool()) != 0) return 1;
  if (_useNamespaceList && makeNameList(_namespaceList, getMemoryPool()) != 0) return 1;
  // A list switched on after objects arrived is brought to the object count
  // (the missing names are empty).
  if (_useNameList && _nameList->_count != count && _nameList->setCount(count) != 0) return 1;
  if (_useNamespaceList && _namespaceList->_count != count && _namespaceList->setCount(count) != 0) return 1;
  return 0;
}

const kwNameList* kwObjectDirectory::getNameList() const {
  makePendingNames();
  return _nameList;
}

int kwObjectDirectory::insertObject(int index, kwObject* object, const kwName& nameSpace, const kwName& name) {
  makePendingNames();
  if (_objectList == nullptr) {
    _objectList = kwObjectList::instantiateFromPool(getMemoryPool());
    if (_objectList == nullptr) return 1;
  }
  if (ensureNameLists(!name.isEmpty(), !nameSpace.isEmpty()) != 0) return 1;
  const bool tracked = takenNamesCurrent();
  if (!tracked && _takenNames != nullptr) dropTakenNames();
  const int count = getObjectCount();
  if (index < 0 || index > count) index = count;
  if (_objectList->insert(index, object) != 0) return 1;
  if (_useNameList && _nameList->insert(index, name) != 0) {
    _objectList->remove(index);
    return 1;
  }
  if (_useNamespaceList && _namespaceList->insert(index, nameSpace) != 0) {
    if (_useNameList) _nameList->remove(index);
    _objectList->remove(index);
    return 1;
  }
  if (tracked) {
    _takenNamesCount = nameCount(_nameList);
    countTakenName(_useNamespaceList ? nameSpace : kwName::empty(), name, 1);
  }
  return 0;
}

int kwObjectDirectory::insertObject(int index, kwObject* object, const char* nameSpace, const char* name) {
  return insertObject(index, object, nameOf(nameSpace), nameOf(name));
}

int kwObjectDirectory::addObject(kwObject* object, const kwName& nameSpace, const kwName& name) {
  return insertObject(getObjectCount(), object, nameSpace, name);
}

int kwObjectDirectory::addObject(kwObject* object, const char* nameSpace, const char* name) {
  return insertObject(getObjectCount(), object, nameOf(nameSpace), nameOf(name));
}

// ---- Generated names ----

bool kwObjectDirectory::takenNamesCurrent() const {
  return _takenNames != nullptr && _useNameList && _takenNamesList == _nameList &&
         _takenNamesCount == nameCount(_nameList);
}

void kwObjectDirectory::dropTakenNames() {
  kwObjectReleaseAndClear(_takenNames);
  _takenNamesList = nullptr;
  _takenNamesCount = -1;
  _takenEmptyKeyNames = 0;
}

void kwObjectDirectory::countTakenName(const kwName& nameSpace, const kwName& name, int delta) {
  if (_takenNames == nullptr || !nameSpace.isEmpty()) return;
  const int key = static_cast<int>(name.getHash());
  if (kwHashTraitsPassThrough::isEmpty(key)) {
    _takenEmptyKeyNames += delta;
    return;
  }
  const unsigned hash = kwHashTraitsPassThrough::hash(key);
  int count = 0;
  _takenNames->lookupWithHash(key, hash, count);
  count += delta;
  if (count > 0) {
    if (!_takenNames->insert(key, count, hash)) dropTakenNames();
  } else {
    _takenNames->remove(key, hash);
  }
}

int kwObjectDirectory::rebuildTakenNames() {
  const int count = nameCount(_nameList);
  if (_takenNames == nullptr) {
    _takenNames = kwIntIntPassThroughHashTable::instantiateFromPool(getMemoryPool());
    if (_takenNames == nullptr) return 1;
  }
  // Room for every name below the load factor, so that the build does not
  // re-hash on the way.
  unsigned capacity = 64;
  while (capacity < static_cast<unsigned>(count) * 2u + 16u && capacity < (1u << 30)) capacity *= 2u;
  _takenNames->clear();
  if (static_cast<unsigned>(_takenNames->getCapacity()) < capacity) _takenNames->activate(capacity);
  _takenEmptyKeyNames = 0;
  _takenNamesList = _nameList;
  _takenNamesCount = count;
  for (int i = 0; i < count && _takenNames != nullptr; ++i) countTakenName(getObjectNamespace(i), (*_nameList)[i], 1);
  return _takenNames != nullptr ? 0 : 1;
}

bool kwObjectDirectory::isGeneratedNameTaken(const kwName& candidate) {
  if (!takenNamesCurrent() && rebuildTakenNames() != 0) {
    // No index (memory is short): the names are scanned.
    dropTakenNames();
    for (int i = 0; i < nameCount(_nameList); ++i) {
      if ((*_nameList)[i].getHash() == candidate.getHash() && getObjectNamespace(i).isEmpty()) return true;
    }
    return false;
  }
  const int key = static_cast<int>(candidate.getHash());
  if (kwHashTraitsPassThrough::isEmpty(key)) return _takenEmptyKeyNames > 0;
  int count = 0;
  return _takenNames->lookupWithHash(key, kwHashTraitsPassThrough::hash(key), count) && count > 0;
}

int kwFormatGeneratedName(char (&text)[kGeneratedNameCapacity], const char* className, unsigned counter) {
  // The class name, then the counter in lower-case hexadecimal without
  // leading zeros, cut to the buffer as a formatted "%s%x" would be.
  int length = 0;
  if (className != nullptr) {
    while (className[length] != '\0' && length < kGeneratedNameCapacity - 1) {
      text[length] = className[length];
      ++length;
    }
  }
  char digits[8];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[counter & 0xFu];
    counter >>= 4;
  } while (counter != 0);
  while (count > 0 && length < kGeneratedNameCapacity - 1) text[length++] = digits[--count];
  text[length] = '\0';
  return length;
}

kwName kwObjectDirectory::generatedNameFor(kwObject* object, unsigned counter) {
  const char* className = object->getTypeName();
  kwName candidate;
  for (;;) {
    char text[kGeneratedNameCapacity];
    kwFormatGeneratedName(text, className, counter);
    candidate = kwName(text);
    if (!_useNameList || !isGeneratedNameTaken(candidate)) break;
    ++counter;
  }
  return candidate;
}

int kwObjectDirectory::addObjectWithGeneratedName(int index, kwObject* object, bool generateName) {
  if (!generateName || object == nullptr) return insertObject(index, object, kwName(), kwName());
  const int count = getObjectCount();
  // Appended (the readers' case): the name is made when first needed.
  if (_useNameList && (index < 0 || index >= count)) return appendWithPendingName(object);
  makePendingNames();
  const kwName candidate = generatedNameFor(object, static_cast<unsigned>(getObjectCount()));
  return insertObject(index, object, kwName(), candidate);
}

int kwObjectDirectory::appendWithPendingName(kwObject* object) {
  // A run that no longer matches the lists is settled first.
  if (_pendingNames != 0 &&
      (_nameList == nullptr || _objectList == nullptr || _nameList->_count != _pendingNamesFrom ||
       _objectList->_count != _pendingNamesFrom + _pendingNames)) {
    generatePendingNames();
  }
  if (_pendingNames == 0) {
    if (_objectList == nullptr) {
      _objectList = kwObjectList::instantiateFromPool(getMemoryPool());
      if (_objectList == nullptr) return 1;
    }
    if (ensureNameLists(false, false) != 0) return 1;
    _pendingNamesFrom = getObjectCount();
  }
  if (_objectList->append(object) != 0) return 1;
  if (_useNamespaceList && _namespaceList->append(kwName()) != 0) {
    _objectList->remove(_objectList->_count - 1);
    return 1;
  }
  ++_pendingNames;
  return 0;
}

void kwObjectDirectory::generatePendingNames() {
  const int from = _pendingNamesFrom;
  const int count = _pendingNames;
  _pendingNamesFrom = 0;
  _pendingNames = 0;
  // Lists shared with a copy may have been completed through it already;
  // lists changed behind the directory's back are left as they stand.
  if (count == 0 || _nameList == nullptr || _objectList == nullptr || _nameList->_count != from ||
      _objectList->_count < from + count) {
    return;
  }
  // The names were asked for while the list was on; a list switched off
  // since still keeps them, as it would have.
  const bool useNames = _useNameList;
  _useNameList = true;
  for (int i = from; i < from + count; ++i) {
    kwObject* object = _objectList->getAt(i);
    const kwName name = object != nullptr ? generatedNameFor(object, static_cast<unsigned>(i)) : kwName();
    const bool tracked = takenNamesCurrent();
    if (_nameList->append(name) != 0) {
      kwReportError("%s: the generated names of directory (%s) cannot be kept; objects from %d on stay unnamed.",
                    "void Core::kwObjectDirectory::generatePendingNames()",
                    _name.getText() != nullptr ? _name.getText() : "(null)", i);
      break;
    }
    if (tracked) {
      _takenNamesCount = nameCount(_nameList);
      countTakenName(kwName::empty(), name, 1);
    }
  }
  _useNameList = useNames;
}

int kwObjectDirectory::removeObject(kwObject* object) {
  makePendingNames();
  if (_objectList == nullptr) return 1;
  const int index = _objectList->find(object);
  if (index < 0) return 1;
  if (takenNamesCurrent() && index < nameCount(_nameList)) {
    countTakenName(getObjectNamespace(index), (*_nameList)[index], -1);
    if (_takenNames != nullptr) _takenNamesCount = nameCount(_nameList) - 1;
  } else if (_takenNames != nullptr) {
    dropTakenNames();
  }
  if (_useNameList && index < nameCount(_nameList)) _nameList->remove(index);
  if (_useNamespaceList && index < nameCount(_namespaceList)) _namespaceList->remove(index);
  _objectList->remove(index);
  return 0;
}

kwObject* kwObjectDirectory::getObjectByName(const kwName& nameSpace, const kwName& name) const {
  if (!_useNameList) return nullptr;
  makePendingNames();
  const int count = getObjectCount();
  for (int i = 0; i < count && i < nameCount(_nameList); ++i) {
    if ((*_nameList)[i].getHash() != name.getHash()) continue;
    if (getObjectNamespace(i).getHash() != nameSpace.getHash()) continue;
    return getObject(i);
  }
  return nullptr;
}

kwObject* kwObjectDirectory::getObjectByName(const char* nameSpace, const char* name) const {
  return getObjectByName(nameOf(nameSpace), nameOf(name));
}

kwObject* kwObjectDirectory::getObjectByName(const char* name) const { return getObjectByName(kwName(), nameOf(name)); }

kwObject* kwObjectDirectory::getObjectByType(const kwMetaObject* meta, int n) const {
  const int count = getObjectCount();
  for (int i = 0; i < count; ++i) {
    kwObject* object = getObject(i);
    if (object != nullptr && object->isOfType(meta) && n-- == 0) return object;
  }
  return nullptr;
}

kwObject* const* kwObjectDirectory::begin() const { return _objectList != nullptr ? _objectList->getData() : nullptr; }

kwObject* const* kwObjectDirectory::end() const {
  return _objectList != nullptr ? _objectList->getData() + _objectList->_count : nullptr;
}

int kwObjectDirectory::addMemoryBlock(const kwMemory& block) {
  if (_memory == nullptr) {
    _memory = kwMemoryList::instantiateFromPool(getMemoryPool());
    if (_memory == nullptr) return 1;
  }
  return _memory->append(block);
}

void kwObjectDirectory::setPath(const char* path) {
  kwFilePath* filePath = kwFilePath::instantiate();
  if (filePath == nullptr) return;
  if (filePath->set(path) == 0) {
    _path = kwStringRef(filePath->getPath());
  } else {
    _path = kwStringRef(path);
  }
  kwObjectRelease(filePath);
}

// ---- Loading ----

int kwObjectDirectory::load(const char* path, kwBlockingType blocking, const kwObjectLoadParameters* parameters) {
  reset();
  kwObjectLoader* loader = nullptr;
  if (parameters != nullptr && parameters->_loader != nullptr) {
    loader = parameters->_loader;
  } else if (parameters == nullptr || parameters->_fileType == kAuto) {
    loader = kwObjectLoader::chooseLoader(path);
  } else {
    const char* className = nullptr;
    switch (parameters->_fileType) {
      case kKWB: className = "kwKWBObjectLoader"; break;
      case kKWX: className = "kwKWXObjectLoader"; break;
      case kKWZ: className = "kwKWZObjectLoader"; break;
      default: break;
    }
    if (className != nullptr) loader = kwObjectLoader::getLoaderOfClass(kwFindMetaObject(className));
  }
  if (loader == nullptr) return 1;
  const int result = loader->read(this, path, blocking, parameters);
  resolveExternals();
  return result;
}

int kwObjectDirectory::updateRead(kwBlockingType blocking) {
  return _loader != nullptr ? _loader->updateRead(this, blocking) : 1;
}

namespace {

// A set of object addresses for one walk: open addressing in a power-of-two
// table, kept at most half full (no node per insert).
class ObjectSet {
 public:
  explicit ObjectSet(size_t expected) {
    size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    _slots.assign(capacity, nullptr);
  }
  // True when the object was not in the set before.
  bool insert(kwObject* object) {
    if ((_count + 1) * 2 > _slots.size()) grow();
    kwObject** slot = find(object);
    if (*slot != nullptr) return false;
    *slot = object;
    ++_count;
    return true;
  }
  bool contains(kwObject* object) const { return *const_cast<ObjectSet*>(this)->find(object) != nullptr; }

 private:
  kwObject** find(kwObject* object) {
    const size_t mask = _slots.size() - 1;
    size_t at = static_cast<size_t>((reinterpret_cast<uintptr_t>(object) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
    while (_slots[at] != nullptr && _slots[at] != object) at = (at + 1) & mask;
    return &_slots[at];
  }
  void grow() {
    std::vector<kwObject*> old(_slots.size() * 2, nullptr);
    old.swap(_slots);
    for (kwObject* object : old) {
      if (object != nullptr) *find(object) = object;
    }
  }
  std::vector<kwObject*> _slots;
  size_t _count = 0;
};

// One walk from every listed object. A listed object met below another one
// is not entered: it is walked as its own root, so what it reaches is found
// there. Only the unlisted objects reached are kept (in `seen`).
struct ReachWalk {
  const ObjectSet* listed;
  ObjectSet* seen;
  kwObject* root;
};

int collectReached(kwObject* object, kwMetaField* field, void* data) {
  if (field != nullptr) return 0;
  auto* walk = static_cast<ReachWalk*>(data);
  if (object == walk->root) return 0;
  // 1 stops the walk at a listed object or one seen before.
  if (walk->listed->contains(object)) return 1;
  return walk->seen->insert(object) ? 0 : 1;
}

}  // namespace

void kwObjectDirectory::holdReachedObjects(kwObjectList* created) {
  if (created == nullptr || created->_count == 0 || _objectList == nullptr) return;
  ObjectSet listed(static_cast<size_t>(_objectList->_count));
  for (int i = 0; i < _objectList->_count; ++i) {
    if (kwObject* object = _objectList->getAt(i)) listed.insert(object);
  }
  // Only a created object outside the list can need holding: when every one
  // is listed (a file of root objects), there is nothing to walk.
  bool unlisted = false;
  for (int i = 0; i < created->_count && !unlisted; ++i) {
    kwObject* object = created->getAt(i);
    unlisted = object != nullptr && !listed.contains(object);
  }
  if (!unlisted) return;
  ObjectSet reached(8);
  ReachWalk walk{&listed, &reached, nullptr};
  for (int i = 0; i < _objectList->_count; ++i) {
    if (kwObject* object = _objectList->getAt(i)) {
      walk.root = object;
      object->traverseReferences(&collectReached, &walk, nullptr);
    }
  }
  for (int i = 0; i < created->_count; ++i) {
    kwObject* object = created->getAt(i);
    if (object == nullptr || !reached.contains(object) || listed.contains(object)) continue;
    if (_heldObjects == nullptr) {
      _heldObjects = kwObjectList::instantiateFromPool(getMemoryPool());
      if (_heldObjects == nullptr) return;
    }
    _heldObjects->append(object);
    listed.insert(object);
  }
}

void kwObjectDirectory::reset() {
  kwObjectReleaseAndClear(_thumbnails);

  if (_objectList != nullptr) _objectList->removeAll();
  kwObjectReleaseAndClear(_heldObjects);
  _lostObjects = 0;
  if (_nameList != nullptr) _nameList->setCount(0);
  if (_namespaceList != nullptr) _namespaceList->setCount(0);
  _pendingNamesFrom = 0;
  _pendingNames = 0;
  _useNamespaceList = false;
  dropTakenNames();

  dropUnresolvedExternals();

  if (_debugObjects != nullptr) {
    // Drop every object held only by the list (and its handle) until a pass
    // drops nothing; what stays is held from outside.
    // A pass clears the slots it drops (last to first, as before) and
    // closes the gaps once at its end, so that a pass is linear in the
    // objects rather than shifting the rest at every drop.
    bool dropped = true;
    while (dropped) {
      dropped = false;
      for (int i = _debugObjects->_count - 1; i >= 0; --i) {
        kwObject* object = _debugObjects->getAt(i);
        if (object == nullptr) continue;
        const uint32_t count = object->getRefCount();
        if (count == 1 || (count == 2 && object->hasHandle())) {
          _debugObjects->setAt(i, nullptr);
          dropped = true;
        }
      }
      kwObject** slots = _debugObjects->getData();
      int kept = 0;
      for (int i = 0; i < _debugObjects->_count; ++i) {
        if (slots[i] != nullptr) slots[kept++] = slots[i];
      }
      for (int i = kept; i < _debugObjects->_count; ++i) slots[i] = nullptr;
      _debugObjects->setCount(kept);
    }
    for (int i = 0; i < _debugObjects->_count; ++i) {
      kwObject* object = _debugObjects->getAt(i);
      kwHandleName handleName;
      if (kwObjectHandleManager* handles = kwObjectHandleManager::getInstance()) handles->getHandleName(handleName, object);
      const kwStringRef handleText = handleName.isValid() ? handleName.toString() : kwStringRef();
      KW_REPORT_BREAK(kwReportWarning(
          "%s: Freeing object directory (%s) while an object (%s) of type %s still has %d external references.",
          "void Core::kwObjectDirectory::reset()", _name.getText() != nullptr ? _name.getText() : "(null)",
          handleText.get() != nullptr ? handleText.get() : "(null)", object->getTypeName(),
          static_cast<int>(object->getRefCount()) - 1));
      // Objects of every kind of file own their storage on this host, so
      // the holders outside keep them alive; nothing is forced free here.
    }
    kwObjectReleaseAndClear(_debugObjects);
  }

  releaseDependencies();

  if (_memory != nullptr) {
    for (int i = _memory->_count - 1; i >= 0; --i) (*_memory)[i].release();
    kwObjectReleaseAndClear(_memory);
  }
  _memoryUsage = 0;
  _childMemoryUsage = 0;

  kwObjectReleaseAndClear(_loader);
  kwObjectReleaseAndClear(_loaderData);
}

void kwObjectDirectory::userRelease() {
  if (_unloadOnRelease) {
    if (kwObjectStreamManager* manager = streamManager()) manager->unload(this);
  }
  reset();
  _dependencies.releaseAll();
  dropTakenNames();
  kwObjectReleaseAndClear(_nameList);
  kwObjectReleaseAndClear(_namespaceList);
  dropUnresolvedExternals();
  kwObjectReleaseAndClear(_unresolvedExternals);
  _unresolvedTexts.setCapacity(0);
  kwObject::userRelease();
}

void kwObjectDirectory::preWrite() {
  makePendingNames();
  kwObject::preWrite();
}

void kwObjectDirectory::clean() {
  makePendingNames();
  kwObject::clean();
}

void kwObjectDirectory::userShallowCopy(kwObject* source) {
  // A shallow copy shares the source's record list; the copy takes a list
  // of its own with the same records, whose texts it then keeps itself.
  auto* from = dynamic_cast<kwObjectDirectory*>(source);
  if (from != nullptr && from->_pendingNames != 0) {
    // The fields were copied before the source's names were made: the name
    // list is copied again once they are, as the copy would have found it.
    from->generatePendingNames();
    if (kwMetaField* field = getMeta()->getMetaFieldByName("_nameList")) {
      field->copyByKind(this, from, field->getShallowCopyKind());
    }
  }
  if (from != nullptr && _unresolvedExternals != nullptr && _unresolvedExternals == from->_unresolvedExternals) {
    kwKWXUnresolvedEntryList* own = kwKWXUnresolvedEntryList::instantiateFromPool(getMemoryPool());
    if (own != nullptr && own->append(_unresolvedExternals->getCount(), _unresolvedExternals->getData()) != 0) {
      kwObjectReleaseAndClear(own);
    }
    if (own == nullptr) {
      kwReportError("%s: the pending references of the copied directory (%s) cannot be copied.",
                    "void Core::kwObjectDirectory::userShallowCopy(Core::kwObject*)",
                    _name.getText() != nullptr ? _name.getText() : "(null)");
    }
    kwObjectRelease(_unresolvedExternals);
    _unresolvedExternals = own;
  }
  rebuildUnresolvedTexts();
}

// A deep copy made a list of its own; its records' texts still live in the
// source's keeping.
// (A deep copy cleans its source first, which makes the source's names.)
void kwObjectDirectory::userDeepCopy(kwObject* /*source*/) { rebuildUnresolvedTexts(); }

// ---- References into other directories ----

kwObject* kwObjectDirectory::findObjectByReference(const char* text, bool hashOnly, bool* unresolved) const {
  kwName nameSpace;
  kwName name;
  splitReference(text, nameSpace, name);
  kwObject* found = nullptr;
  for (int i = 0; i < _dependencies.getCount() && found == nullptr; ++i) {
    kwObjectDirectory* dependency = _dependencies[i];
    if (dependency == nullptr || dependency->_name.getHash() != nameSpace.getHash()) continue;
    found = dependency->getObjectByName(kwName(), name);
  }
  if (found == nullptr && !name.isEmpty()) {
    kwHandleName handleName;
    if (hashOnly) {
      kwName ns;
      kwName n;
      ns.setHash(nameSpace.getHash());
      n.setHash(name.getHash());
      handleName = kwHandleName(ns, n);
    } else {
      handleName = kwHandleName(nameSpace, name);
    }
    if (kwObjectHandleManager* handles = kwObjectHandleManager::getInstance()) found = handles->get(handleName);
  }
  if (found == nullptr && unresolved != nullptr) *unresolved = true;
  return found;
}

bool kwObjectDirectory::keepText(const char* text, const char** kept) {
  *kept = nullptr;
  if (text == nullptr) return true;
  kwStringRef ref(text);
  if (ref.get() == nullptr || _unresolvedTexts.append(ref) != 0) return false;
  *kept = ref.get();
  return true;
}

void kwObjectDirectory::rebuildUnresolvedTexts() {
  // The new references are taken while the old ones still hold the texts,
  // so each interned text keeps its address; a record whose texts cannot be
  // held any more is dropped rather than left pointing at freed text.
  kwVector<kwStringRef> previous;
  for (int i = 0; i < _unresolvedTexts.getCount(); ++i) {
    if (previous.append(_unresolvedTexts[i]) != 0) break;
  }
  _unresolvedTexts.setCount(0);
  if (_unresolvedExternals == nullptr) return;
  for (int i = 0; i < _unresolvedExternals->getCount(); ++i) {
    kwKWXUnresolvedEntry& record = (*_unresolvedExternals)[i];
    if (!keepText(record._reference, &record._reference) || !keepText(record._key, &record._key)) {
      kwReportError("%s: a pending reference of directory (%s) is dropped: its text cannot be kept.",
                    "void Core::kwObjectDirectory::rebuildUnresolvedTexts()",
                    _name.getText() != nullptr ? _name.getText() : "(null)");
      _unresolvedExternals->remove(i);
      --i;
    }
  }
}

void kwObjectDirectory::dropUnresolvedExternals() {
  if (_unresolvedExternals != nullptr) _unresolvedExternals->setCount(0);
  _unresolvedTexts.setCount(0);
}

int kwObjectDirectory::addUnresolvedExternal(kwObject* holder, kwMetaField* field, int index, const char* reference,
                                             const char* key, uint32_t flags) {
  if (_unresolvedExternals == nullptr) {
    _unresolvedExternals = kwKWXUnresolvedEntryList::instantiateFromPool(getMemoryPool());
    if (_unresolvedExternals == nullptr) return 1;
  }
  kwKWXUnresolvedEntry record;
  record._object = holder;
  record._field = field;
  record._index = index;
  record._flags = flags;
  if (!keepText(reference, &record._reference) || !keepText(key, &record._key)) return 1;
  return _unresolvedExternals->append(record) != 0 ? 1 : 0;
}

bool kwObjectDirectory::resolveRecord(kwKWXUnresolvedEntry& record) {
  if (record._field == nullptr) {
    // A container element: the container resolves it through this
    // directory; other holders have nothing to store into.
    if (record._object == nullptr || !record._object->isOfType(kwContainer::_classMeta)) return true;
    return static_cast<kwContainer*>(record._object)->resolveExternalReference(this, &record);
  }
  bool unresolved = false;
  kwObject* object = findObjectByReference(record._reference, (record._flags & kwUnresolvedHashOnlyFlag) != 0,
                                           &unresolved);
  if (object == nullptr) return false;
  kwMetaField* field = record._field;
  kwObject* holder = record._object;
  if (holder == nullptr) return true;
  if (field->getMeta() != nullptr && field->getMeta()->isOfType(kwObjectRefArrayMetaField::_classMeta)) {
    kwObjectRefArrayMetaField* array = static_cast<kwObjectRefArrayMetaField*>(field);
    if (record._index >= 0 && record._index < array->_num) array->setElement(holder, record._index, object);
  } else if (field->getMeta() != nullptr && field->getMeta()->isOfType(kwObjectRefMetaField::_classMeta)) {
    kwObject* value = object;
    static_cast<kwObjectRefMetaField*>(field)->setValue(holder, &value);
  } else if (field->getMeta() != nullptr && (field->getMeta()->isOfType(kwMemoryRefMetaField::_classMeta) ||
                                             field->getMeta()->isOfType(kwVectorMetaField::_classMeta))) {
    // Element index of the block: a memory reference is the block itself,
    // a vector its count and then its block.
    const bool isVector = field->getMeta()->isOfType(kwVectorMetaField::_classMeta);
    kwMemory* block = isVector ? &reinterpret_cast<kwVectorBase*>(field->valueIn(holder))->getMemory()
                               : reinterpret_cast<kwMemory*>(field->valueIn(holder));
    const size_t capacity = block->getSize() / sizeof(kwObject*);
    if (record._index >= 0 && static_cast<size_t>(record._index) < capacity && block->getData() != nullptr) {
      kwObject** slots = static_cast<kwObject**>(block->getData());
      const bool counted = static_cast<kwRefMetaField*>(field)->_refCounted;
      if (counted) kwObjectAddRef(object);
      slots[record._index] = object;
    }
  }
  return true;
}

int kwObjectDirectory::resolveUnresolvedExternals() {
  if (getUnresolvedExternalCount() == 0) return 0;
  // The records left unresolved move to the front (a record is resolved as
  // a copy: a container may mark it, and the list may grow meanwhile).
  int kept = 0;
  for (int i = 0; i < _unresolvedExternals->getCount(); ++i) {
    kwKWXUnresolvedEntry record = (*_unresolvedExternals)[i];
    if (!resolveRecord(record)) (*_unresolvedExternals)[kept++] = record;
  }
  _unresolvedExternals->setCount(kept);
  rebuildUnresolvedTexts();
  return getUnresolvedExternalCount() > 0 ? 1 : 0;
}

namespace {

void collectInto(const kwObjectDirectory* self, const kwObjectDirectory* from, kwObjectRefVector<kwObjectDirectory>& out) {
  for (int i = 0; i < from->_dependencies.getCount(); ++i) {
    kwObjectDirectory* dependency = from->_dependencies[i];
    if (dependency == nullptr || dependency == self || out.indexOf(dependency) >= 0) continue;
    out.append(dependency);
    collectInto(self, dependency, out);
  }
}

}  // namespace

void kwObjectDirectory::collectDependencies(kwObjectRefVector<kwObjectDirectory>& out, bool prune) const {
  collectInto(this, this, out);
  if (prune) pruneCoveredDirectories(this, out);
}

void kwObjectDirectory::pruneCoveredDirectories(const kwObjectDirectory* directory,
                                                kwObjectRefVector<kwObjectDirectory>& array) {
  if (directory == nullptr) return;
  for (int i = array.getCount() - 1; i >= 0; --i) {
    const kwObjectDirectory* entry = array[i];
    bool covered = true;
    for (int j = 0; entry != nullptr && j < entry->getObjectCount() && covered; ++j) {
      covered = directory->_objectList != nullptr && directory->_objectList->find(entry->getObject(j)) >= 0;
    }
    if (covered) array.remove(i);
  }
}

int kwObjectDirectory::resolveExternals() {
  kwObjectRefVector<kwObjectDirectory> dependencies;
  dependencies.bindPool(kwGetMemoryPool(kwPoolIdTemporary));
  collectDependencies(dependencies);
  int result = 0;
  for (int i = 0; i < dependencies.getCount(); ++i) {
    if (dependencies[i]->resolveUnresolvedExternals() != 0) result = 1;
  }
  if (resolveUnresolvedExternals() != 0) result = 1;
  dependencies.releaseAll();
  return result;
}

void kwObjectDirectory::addDependency(kwObjectDirectory* directory) {
  if (directory == nullptr || _dependencies.indexOf(directory) >= 0) return;
  _dependencies.append(directory);
}

void kwObjectDirectory::releaseDependencies() {
  if (_dependencies.getCount() == 0) return;
  kwObjectRefVector<kwObjectDirectory> former;
  former.bindPool(kwGetMemoryPool(kwPoolIdTemporary));
  for (int i = 0; i < _dependencies.getCount(); ++i) former.append(_dependencies[i]);
  while (_dependencies.getCount() > 0) _dependencies.remove(_dependencies.getCount() - 1);
  if (kwObjectStreamManager* manager = streamManager()) {
    for (int i = 0; i < former.getCount(); ++i) manager->unload(former[i]);
  }
  former.releaseAll();
}

// ---- The KWB info ----

void kwObjectDirectory::kwObjectDirectoryKWBInfo::userRelease() {
  kwObjectReleaseAndClear(_names);
  kwObjectReleaseAndClear(_namespaces);
  _externalDirectories.setCapacity(0);
  kwInfo::userRelease();
}

}  // namespace Core
