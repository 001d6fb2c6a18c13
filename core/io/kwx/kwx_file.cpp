/*
 * Keeps the tables of one XML object file: its objects with their names, a name index, and the
 * references and binaries put off until later. Element i of the object list and element i of the
 * name list belong together, and the hash maps a name to that i. Objects enter one by one through
 * addObject, or are gathered into the list first and then named in order by nameCollected. Writing
 * turns an object into a reference text through its name; reading records such texts and looks the
 * objects up again by name. Tables that could not be made at construction are tried again when
 * something is added.
 */
#include "core/io/kwx/kwx_file.h"

#include <cstdio>
#include <cstring>

#include "core/io/xml/xml_document.h"
#include "core/object/containers/container.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

namespace {

using kwNameTraits = kwStringInsensitiveIntHashTable::TraitsType;

// Slots of the name table made on its first name.
constexpr unsigned kNameTableCapacity = 16;

// A list of the file's own, in pool: through its meta object when the
// object system runs, else with its plain constructor. Null when the pool
// cannot give it (or no pool is known).
template <class L>
L* makeTable(kwMemoryPool* pool) {
  // A null pool is passed on as it is here; the fallback to the Default pool belongs to the plain
  // path below.
  if (kwIsObjectSystemActive()) return L::instantiateFromPool(pool);
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
  return kwCreateInPool<L>(pool);
}

// An existing table is left alone, so repeated calls cost a null check and fill in just what is
// missing.
template <class L>
bool ensure(L*& table, kwMemoryPool* pool) {
  if (table == nullptr) table = makeTable<L>(pool);
  return table != nullptr;
}

}  // namespace

// The results of ensure are ignored here: a list that could not be made stays null, and
// ensureTables tries it again before anything is added.
kwKWXFile::kwKWXFile(kwMemoryPool* pool, const char* fileNamespace) : kwObject(pool), _namespace(fileNamespace) {
  ensure(_objectList, pool);
  ensure(_nameList, pool);
  ensure(_ownedObjectList, pool);
  ensure(_nameIndexHash, pool);
  ensure(_unresolvedReferences, pool);
  ensure(_unresolvedBinaries, pool);
  ensure(_deferredBinaries, pool);
  ensure(_deferredBinaryHandles, pool);
  _dependencies.bindPool(pool);
}

// May run after userRelease has already released the fields; every pointer is cleared on release,
// so the second pass finds nothing left to drop.
kwKWXFile::~kwKWXFile() { releaseFields(); }

void kwKWXFile::userRelease() {
  // A document that a caller lent is not the field's to release.
  if (!_ownsDocument) _document = nullptr;
  releaseFields();
  kwObject::userRelease();
}

void kwKWXFile::onConstructed(bool constructing) {
  kwObject::onConstructed(constructing);
  // The field pass made the document: the file holds it.
  _ownsDocument = _document != nullptr;
}

void kwKWXFile::releaseFields() {
  dropDocument();
  _dependencies.releaseAll();
  kwObjectReleaseAndClear(_targetMemoryPool);
  kwObjectReleaseAndClear(_objectList);
  kwObjectReleaseAndClear(_nameList);
  kwObjectReleaseAndClear(_ownedObjectList);
  kwObjectReleaseAndClear(_nameIndexHash);
  kwObjectReleaseAndClear(_unresolvedReferences);
  kwObjectReleaseAndClear(_unresolvedBinaries);
  kwObjectReleaseAndClear(_deferredBinaries);
  kwObjectReleaseAndClear(_deferredBinaryHandles);
  kwObjectReleaseAndClear(_referenceResolverSet);
  kwObjectReleaseAndClear(_globalReferenceResolverSet);
  kwObjectReleaseAndClear(_resolverContext);
}

// Stops at the first list that cannot be made and keeps those made so far, so a later call resumes
// from there.
bool kwKWXFile::ensureTables() {
  kwMemoryPool* pool = isNotPooled() ? nullptr : getMemoryPool();
  return ensure(_objectList, pool) && ensure(_nameList, pool) && ensure(_ownedObjectList, pool) &&
         ensure(_nameIndexHash, pool) && ensure(_unresolvedReferences, pool) && ensure(_unresolvedBinaries, pool) &&
         ensure(_deferredBinaries, pool) && ensure(_deferredBinaryHandles, pool);
}

void kwKWXFile::setTargetMemoryPool(kwMemoryPool* pool) {
  // The new pool is counted before the old one is released, so passing the pool already held
  // cannot drop its last reference.
  kwObjectAddRef(pool);
  kwObjectRelease(_targetMemoryPool);
  _targetMemoryPool = pool;
}

void kwKWXFile::dropDocument() {
  if (_ownsDocument) kwObjectRelease(_document);
  _document = nullptr;
  _ownsDocument = false;
}

void kwKWXFile::clearUnresolved() {
  if (_unresolvedReferences != nullptr) _unresolvedReferences->setCount(0);
}

// Objects and names must be emptied together, since addObject refuses to work while their counts
// differ. The document, the owned objects and the dependencies are left as they are.
void kwKWXFile::clearTables() {
  if (_objectList != nullptr) _objectList->removeAll();
  if (_nameList != nullptr) _nameList->setCount(0);
  if (_nameIndexHash != nullptr) _nameIndexHash->clear();
  clearUnresolved();
  if (_unresolvedBinaries != nullptr) _unresolvedBinaries->setCount(0);
  if (_deferredBinaries != nullptr) _deferredBinaries->setCount(0);
  if (_deferredBinaryHandles != nullptr) _deferredBinaryHandles->setCount(0);
  _binaryBlockIndex = 0;
}

int kwKWXFile::addObject(kwObject* object, const char* name) {
  // Equal counts are required because nameCollected names the first unnamed object. With 3 objects
  // and 3 names the new object and its name both land at index 3; with 3 objects and 1 name, the
  // name would go to object 1 instead.
  if (object == nullptr || !ensureTables() || _nameList->getCount() != _objectList->getCount()) return 1;
  const int index = _objectList->getCount();
  if (_objectList->append(object) != 0) return 1;
  if (nameCollected(name) != 0) {
    // Takes the object back out so that both lists are the same length again.
    _objectList->remove(index);
    return 1;
  }
  return 0;
}

int kwKWXFile::nameCollected(const char* name) {
  if (!ensureTables()) return 1;
  const int index = _nameList->getCount();
  if (index >= _objectList->getCount()) return 1;
  const kwStringRef text(name);
  if (_nameList->append(text) != 0) return 1;
  // An unnamed or duplicate entry still takes its place in the name list, which keeps the indices
  // aligned, but is not hashed. With "Box" at 0 and "box" at 2, a lookup of either spelling gives
  // 0.
  if (text.isEmpty() || findNameIndex(text.get()) >= 0) return 0;  // the first object keeps a name
  if (_nameIndexHash->getCapacity() == 0) _nameIndexHash->activate(kNameTableCapacity);
  if (_nameIndexHash->getCapacity() == 0 || !_nameIndexHash->insert(text, index, kwNameTraits::hash(text))) {
    // Without its hash entry the name is withdrawn, so the next call starts again at the same
    // index.
    _nameList->remove(index);
    return 1;
  }
  return 0;
}

int kwKWXFile::findNameIndex(const char* name) const {
  // The hash has no capacity until the first non-empty name is added, so that case is answered
  // before the lookup.
  if (name == nullptr || name[0] == '\0' || _nameIndexHash == nullptr || _nameIndexHash->getCapacity() == 0) return -1;
  int index = -1;
  if (!_nameIndexHash->lookup(kwStringRef(name), index)) return -1;
  return index;
}

const char* kwKWXFile::findName(const kwObject* object) const {
  if (object == nullptr || _objectList == nullptr || _nameList == nullptr) return nullptr;
  const int index = _objectList->find(object);
  // Objects collected but not yet named lie past the end of the name list and count as nameless.
  if (index < 0 || index >= _nameList->getCount()) return nullptr;
  const kwStringRef& name = (*_nameList)[index];
  return name.isEmpty() ? nullptr : name.get();
}

kwObject* kwKWXFile::findObject(const char* name) const {
  const int index = findNameIndex(name);
  return index >= 0 && index < getNamedCount() ? _objectList->getAt(index) : nullptr;
}

const char* kwKWXFile::getReferenceString(const kwObject* object, char* buffer, size_t capacity) const {
  if (capacity == 0) return buffer;
  if (object == nullptr) {
    std::snprintf(buffer, capacity, "(null)");
  } else if (const char* name = findName(object)) {
    // The file's own names are tried before the external namer, which fills the buffer itself when
    // it succeeds.
    std::snprintf(buffer, capacity, "this.%s", name);
  } else if (_externalNamer == nullptr || !_externalNamer(_namerUser, object, buffer, capacity)) {
    kwReportError("KWX: a reference to a '%s' can be named neither in this file nor in another; written as ERROR.ERROR.",
                  object->getTypeName());
    std::snprintf(buffer, capacity, "ERROR.ERROR");
  }
  return buffer;
}

kwXmlNode* kwKWXFile::addChildElement(kwXmlNode* parent, const char* name) {
  if (_document == nullptr || parent == nullptr) return nullptr;
  kwXmlNode* node = _document->createNode(name);
  if (node == nullptr || kwXmlAppendNode(parent, node) != 0) return nullptr;
  return node;
}

int kwKWXFile::addUnresolvedReference(kwObject* object, kwMetaField* field, int index, const char* key,
                                      const char* value) {
  if (!ensureTables()) return 1;
  // The entry borrows the key and reference texts, so both must outlive it.
  kwKWXUnresolvedEntry entry;
  entry._object = object;
  entry._field = field;
  entry._index = index;
  entry._key = key;
  entry._reference = value;
  entry._namespace = getNamespace();
  return _unresolvedReferences->append(entry);
}

void kwKWXFile::resolveReference(kwObject** out, const char* text, bool* unresolved) const {
  *out = nullptr;
  if (text == nullptr || std::strcmp(text, "(null)") == 0) return;
  // Only the first dot separates the namespace: "this.Box.Lid" gives a spaceLength of 4 and the
  // name "Box.Lid". A text without a dot is taken whole as a name in this file.
  const char* dot = std::strchr(text, '.');
  const size_t spaceLength = dot != nullptr ? static_cast<size_t>(dot - text) : 0;
  const char* name = dot != nullptr ? dot + 1 : text;
  const char* space = getNamespace();
  // The namespace is compared with regard to case, unlike the name after it.
  const bool own = dot == nullptr || (spaceLength == 4 && std::strncmp(text, "this", 4) == 0) ||
                   (space != nullptr && std::strlen(space) == spaceLength && std::strncmp(text, space, spaceLength) == 0);
  if (own) {
    *out = findObject(name);
    kwObjectAddRef(*out);
    return;
  }
  // Another namespace: the reader's lookup of other files, when it has one.
  bool missing = true;
  if (_externalLookup != nullptr) {
    *out = _externalLookup(_externalUser, text, &missing);
    kwObjectAddRef(*out);
    // The returned pointer decides, whatever the lookup put in the flag. The caller's flag is
    // never set to false here, so it has to be initialised beforehand.
    missing = *out == nullptr;
  }
  if (missing && unresolved != nullptr) *unresolved = true;
}

int kwKWXFile::resolveContainerReferences() {
  int left = 0;
  // By index: a container may record further entries while it resolves.
  for (int i = 0; i < getUnresolvedCount(); ++i) {
    kwKWXUnresolvedEntry* entry = getUnresolved(i);
    auto* container = dynamic_cast<kwContainer*>(entry->_object);
    // Field entries, and entries whose object is not a container, are passed over without being
    // counted as left. Nothing is removed from the list, which clearUnresolved empties.
    if (entry->_field != nullptr || container == nullptr) continue;
    if (!container->resolveReferenceInContainer(this, entry)) ++left;
  }
  return left;
}

void kwKWXFile::collectObjects(kwObject* object, kwObjectList* list) {
  if (object == nullptr || list == nullptr || list->find(object) >= 0) return;
  // Added before its contents are visited, so containers that refer to each other end at the find
  // check above when the walk comes back to them.
  list->append(object);
  // Objects reached through fields join with the meta fields; containers
  // name theirs.
  if (auto* container = dynamic_cast<kwContainer*>(object)) container->findAllObjects(this, list);
}

int kwKWXFile::writeContainer(kwContainer* container, kwXmlNode* node) {
  if (container == nullptr) return 1;
  // This acts on the live container, so writing can change the object in memory as well as the
  // document.
  container->preWrite();
  return container->writeToXml(node, this);
}

}  // namespace Core
