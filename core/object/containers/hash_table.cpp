/*
 * Implements the half of the hash table that needs no knowledge of key and value types: block
 * allocation, probe-tag upkeep, loading checks, XML reading and writing, reference resolution and
 * item editing by text. It reaches the slots through virtual calls such as getCapacity, isValid
 * and insertFromMemory, which kwTUHashTable overrides. Text elements travel as zero-terminated
 * strings and object elements as object pointers, so most methods ask isObjectElement for each
 * side first. Reading inserts pure text pairs at once but queues pairs with an object on either
 * side, which the two resolve methods insert later.
 */
#include "core/object/containers/hash_table.h"

#include <cstring>

#include <cstdio>

#include "core/io/kwx/kwx_file.h"
#include "core/io/objects/object_directory.h"
#include "core/io/xml/xml_node.h"
#include "core/object/fields/directory_services.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

namespace {

// The capacity for a node without a "count" attribute; the table still grows on insert if
// auto-rehash is on.
constexpr long long kDefaultReadCapacity = 4;
constexpr size_t kReferenceTextCapacity = 1024;

// The element kind of a table's memory-reference field.
kwMetaField* elementFieldOf(const kwMetaObject* meta, const char* fieldName) {
  if (meta == nullptr) return nullptr;
  // A missing field and a field of another kind both end as null here, and kwHashElement's general
  // conversions then convert nothing.
  auto* field = dynamic_cast<kwMemoryRefMetaField*>(meta->getMetaFieldByName(fieldName));
  return field != nullptr ? field->_memType : nullptr;
}

}  // namespace

// Both blocks start with alignment code 4; the typed constructor raises it for element types that
// need more.
kwHashTable::kwHashTable(kwMemoryPool* pool) : kwContainer(pool), _values(pool, 4), _keys(pool, 4) {}

// clear() would do nothing here: the typed part is already destroyed, so its virtual calls would
// reach the empty base versions.
kwHashTable::~kwHashTable() {
  // The field passes free the blocks first once tables are registered; a
  // table destroyed without them frees them here. The entries were dropped
  // by the typed destructor or by userRelease.
  if (_keys.hasData()) _keys.release();
  if (_values.hasData()) _values.release();
  // The tags are no registered field, so no pass over the fields reaches them.
  if (_tags.hasData()) _tags.release();
}

// A table that is not pooled, or whose pool is unknown, falls back to the default pool.
kwMemoryPool* kwHashTable::getTablePool() const {
  if (!isNotPooled()) {
    if (kwMemoryPool* pool = getMemoryPool()) return pool;
  }
  return kwGetMemoryPool(kwPoolIdDefault);
}

// Elements are dropped while the typed overrides can still be reached, before the base class
// releases its part.
void kwHashTable::userRelease() {
  clear();
  kwContainer::userRelease();
}

void kwHashTable::onFileLoaded() {
  kwContainer::onFileLoaded();
  // A loaded key block may have the address and capacity of the former one, which
  // currentTagsOrNull would take for a match; the stale mark forces a rebuild.
  keysEdited();
  // Object keys hash by address, and a loaded object has a new one.
  if (isObjectElement(kwHashSide::kKeys)) rehash(1);
}

void kwHashTable::userDeepCopy(kwObject* source) {
  kwContainer::userDeepCopy(source);
  keysEdited();
}

void kwHashTable::userShallowCopy(kwObject* source) {
  kwContainer::userShallowCopy(source);
  keysEdited();
}

// Keeps the tag block only when its size is exact: capacity 8 needs 32 bytes, so a 64-byte block
// is released and replaced. A true result says nothing about the contents; the caller fills the
// words and then calls tagsDescribeKeys. It is const because a lookup may have to rebuild the
// tags.
bool kwHashTable::sizeTags(unsigned capacity) const {
  const size_t bytes = static_cast<size_t>(capacity) * sizeof(uint32_t);
  if (_tags.hasData() && _tags.getSize() == bytes) return true;
  // The tags live where the keys live, and go with them.
  kwMemoryPool* pool = _keys.getMemoryPool();
  if (pool == nullptr) pool = getTablePool();
  if (_tags.hasData()) _tags.release();
  // Set before the allocation can fail, so that no probe takes the released block for current
  // tags.
  _tagKeys = nullptr;
  if (bytes == 0 || pool == nullptr) return false;
  return _tags.allocateAligned(bytes, alignof(uint32_t), pool) == 0;
}

// The tags are marked stale first, so each early return leaves them to be rebuilt by the next
// probe. setCapacity calls this after the new slots are emptied and before it re-inserts, so
// writeSlot can keep the tags current from the first entry on.
void kwHashTable::resetTags(unsigned capacity) {
  _tagKeys = nullptr;
  if (capacity == 0 || !_keys.hasData() || !sizeTags(capacity)) return;
  std::memset(_tags.getData(), 0, static_cast<size_t>(capacity) * sizeof(uint32_t));
  tagsDescribeKeys(capacity);
}

kwHashTableElementKinds kwHashTable::getElementKinds() const {
  return {"kwUnsignedCharMetaField", true, "kwUnsignedCharMetaField", true};
}

int kwHashTable::checkLoadedTable(const char* file) {
  // The count is derived from the slots: one that disagrees is put right
  // (files written before empty keys were skipped count a free slot).
  const int stored = _hashItemCount;
  // Runs before checkLoaded, which would otherwise refuse the table for its count alone. A stored
  // count of 5 over 4 live slots becomes 4 with a warning, and the table is kept.
  if (recountLoaded()) {
    kwReportWarning("%s: a loaded %s gives the count %d for its %d live slots; the live slots are kept.",
                    file != nullptr ? file : "", getTypeName(), stored, _hashItemCount);
  }
  const char* fault = checkLoaded();
  if (fault == nullptr) return 0;
  kwReportError("%s: a loaded %s is refused: %s (count %d).", file != nullptr ? file : "", getTypeName(), fault,
                _hashItemCount);
  // Comes after the report, since it sets the count that the message prints to 0.
  discardLoaded();
  return 1;
}

// Covers every slot, not just live ones, and leaves the capacity alone. In a tagged table
// invalidateKeys also zeroes the tags if they are current.
void kwHashTable::clear() {
  const int capacity = getCapacity();
  invalidateKeys(static_cast<unsigned>(capacity));
  invalidateValues(static_cast<unsigned>(capacity));
  _hashItemCount = 0;
}

int kwHashTable::allocateStorage(unsigned capacity, size_t keySize, size_t valueSize, size_t keyAlignment,
                                 size_t valueAlignment) {
  // Pools and alignments are settled before any release, so the new blocks do not depend on what a
  // released block still remembers. The larger alignment wins: code 4 with an element alignment of
  // 16 gives 16.
  kwMemoryPool* valuesPool = _values.getMemoryPool();
  if (valuesPool == nullptr) valuesPool = getTablePool();
  kwMemoryPool* keysPool = _keys.getMemoryPool();
  if (keysPool == nullptr) keysPool = getTablePool();
  const size_t valuesAlignment = _values.getAlignment() > valueAlignment ? _values.getAlignment() : valueAlignment;
  const size_t keysAlignment = _keys.getAlignment() > keyAlignment ? _keys.getAlignment() : keyAlignment;

  _values.release();
  int failed = _values.allocateArrayAligned(capacity, valueSize, valuesAlignment, valuesPool);
  _keys.release();
  // The keys are tried even if the values failed; one failure is enough to give both blocks back,
  // so the table never keeps keys without values.
  failed |= _keys.allocateArrayAligned(capacity, keySize, keysAlignment, keysPool);
  if (failed != 0) {
    _values.releaseToPool(valuesPool);
    _keys.releaseToPool(keysPool);
    // A pool with a budget has said so itself, naming its setting, and
    // counts its later failures: the table adds no report of its own.
    const bool budgeted = (valuesPool != nullptr && valuesPool->getBudgetSetting() != nullptr) ||
                          (keysPool != nullptr && keysPool->getBudgetSetting() != nullptr);
    if (!budgeted) {
      KW_REPORT_BREAK(kwReportError("HashTable: no storage for %u slots of %zu + %zu bytes.", capacity, keySize,
                                    valueSize));
    }
    return Keel::kFailure;
  }
  // The traits decide what an empty key looks like, so zero-filled bytes are not relied on.
  invalidateKeys(capacity);
  return Keel::kSuccess;
}

// Moves the entries as raw bytes, so no reference count changes; setCapacity then re-inserts from
// the copies and drops what they hold.
int kwHashTable::moveStorageTo(kwMemory* keysCopy, kwMemory* valuesCopy) {
  kwMemoryPool* temporary = kwGetMemoryPool(kwPoolIdTemporary);
  if (temporary == nullptr) temporary = getTablePool();
  *keysCopy = kwMemory(temporary, _keys.getAlignment());
  *valuesCopy = kwMemory(temporary, _values.getAlignment());
  // The table's own blocks stay untouched until both copies have storage, so a failure here loses
  // nothing.
  if (keysCopy->allocateAligned(_keys.getSize(), _keys.getAlignment(), temporary) != 0 ||
      valuesCopy->allocateAligned(_values.getSize(), _values.getAlignment(), temporary) != 0) {
    keysCopy->release();
    valuesCopy->release();
    KW_REPORT_BREAK(kwReportError("HashTable: no temporary copy of %zu + %zu bytes for a re-hash.", _keys.getSize(),
                                  _values.getSize()));
    return Keel::kFailure;
  }
  if (_keys.getSize() > 0) std::memcpy(keysCopy->getData(), _keys.getData(), _keys.getSize());
  if (_values.getSize() > 0) std::memcpy(valuesCopy->getData(), _values.getData(), _values.getSize());
  // The bytes must be zeroed before invalidateKeys runs: the copies own the references now, and
  // assigning empty keys over the old bytes could release them a second time.
  if (_keys.getSize() > 0) std::memset(_keys.getData(), 0, _keys.getSize());
  if (_values.getSize() > 0) std::memset(_values.getData(), 0, _values.getSize());
  invalidateKeys(static_cast<unsigned>(getCapacity()));
  return Keel::kSuccess;
}

kwMetaField* kwHashTable::getKeyMetaField() const { return elementFieldOf(getMeta(), "_keys"); }

kwMetaField* kwHashTable::getValueMetaField() const { return elementFieldOf(getMeta(), "_values"); }

int kwHashTable::itemElementFromString(kwHashSide side, const char* text, const void** out) const {
  *out = nullptr;
  // Text is handed on as the caller's own pointer, null included; the conversion happens in
  // insertFromMemory or removeFromMemory.
  if (!isObjectElement(side)) {
    *out = text;
    return Keel::kSuccess;
  }
  // An unqualified text counts as "no object" and succeeds with null, whereas a qualified name
  // with no object behind it is a failure.
  if (!kwHandleName::isQualified(text)) return Keel::kSuccess;
  kwObjectHandleManager* manager = kwObjectHandleManager::getInstance();
  kwObject* object = manager != nullptr ? manager->get(kwHandleName(text)) : nullptr;
  *out = object;
  return object != nullptr ? Keel::kSuccess : Keel::kFailure;
}

// "#sword" with the value "12" inserts the key text "sword" with the value text "12"; an equal key
// gets the new value. Both sides are converted to untyped elements before the insert, so an
// unknown object name leaves the table unchanged.
int kwHashTable::setItemFromString(const char* itemName, const char* value) {
  if (kwIsEmptyString(itemName)) return Keel::kFailure;
  if (itemName[0] != '#') return Keel::kSuccess;
  const void* key = nullptr;
  if (itemElementFromString(kwHashSide::kKeys, itemName + 1, &key) != Keel::kSuccess) return Keel::kFailure;
  const void* element = nullptr;
  if (itemElementFromString(kwHashSide::kValues, value, &element) != Keel::kSuccess) return Keel::kFailure;
  // A refusal means that the key converted to the empty key or that no slot could be had.
  return insertFromMemory(key, element) ? Keel::kSuccess : Keel::kFailure;
}

int kwHashTable::removeItemFromString(const char* itemName) {
  if (itemName == nullptr || itemName[0] != '#') return Keel::kFailure;
  const void* key = nullptr;
  if (itemElementFromString(kwHashSide::kKeys, itemName + 1, &key) != Keel::kSuccess) return Keel::kFailure;
  return removeFromMemory(key);
}

// Writes live slots in slot order, so the order of items depends on the capacity. A failure part
// way leaves the items added so far in the node.
int kwHashTable::writeToXml(kwXmlNode* node, kwKWXFile* writer) {
  if (node == nullptr || writer == nullptr) return Keel::kFailure;
  if (kwXmlSetAttributeInt(node, "count", _hashItemCount) != 0) return Keel::kFailure;
  const bool objectKeys = isObjectElement(kwHashSide::kKeys);
  const bool objectValues = isObjectElement(kwHashSide::kValues);
  char reference[kReferenceTextCapacity];
  kwStringRef text;
  // The capacity is read again before every step.
  for (int i = 0; i < getCapacity(); ++i) {
    if (!isValid(i)) continue;
    kwXmlNode* item = writer->addChildElement(node, "dictitem");
    if (item == nullptr) return Keel::kFailure;
    if (objectKeys) {
      kwXmlSetAttribute(item, "key", writer->getReferenceString(getElementObject(kwHashSide::kKeys, i), reference,
                                                                sizeof reference));
    } else {
      getElementText(text, kwHashSide::kKeys, i);
      kwXmlSetAttribute(item, "key", text.isEmpty() ? "" : text.c_str());
    }
    if (objectValues) {
      kwXmlSetAttribute(item, "ref", writer->getReferenceString(getElementObject(kwHashSide::kValues, i), reference,
                                                                sizeof reference));
    } else {
      getElementText(text, kwHashSide::kValues, i);
      kwXmlSetAttribute(item, "value", text.isEmpty() ? "" : text.c_str());
    }
  }
  return Keel::kSuccess;
}

int kwHashTable::readFromXml(kwXmlNode* node, kwKWXFile* reader) {
  if (node == nullptr) return Keel::kFailure;
  long long capacity = kDefaultReadCapacity;
  if (const char* countText = kwXmlGetAttribute(node, "count")) {
    // " %d ": a text that holds no number gives capacity 0 (the table then
    // loads empty). A count larger than the items that follow is valid.
    capacity = 0;
    long long value = 0;
    // Capacity 0 stays 0 because doubling it gives 0 again, so each later insert is refused even
    // with auto-rehash on.
    if (std::sscanf(countText, " %lld ", &value) == 1) capacity = value;
    // The refusal comes before clear(), so a bad count leaves the present entries in place.
    if (!isAcceptableCapacity(capacity)) return Keel::kFailure;
  }
  // Fresh storage for a table being read: whatever it held is dropped.
  clear();
  // The count serves as the starting capacity, not as the number of items to read. With count 3
  // and default settings, the second insert gives 2/3, above 0.5, and doubles the table to 6; the
  // third gives 3/6, which is not above it, so 6 remains.
  activate(static_cast<unsigned>(capacity));

  // One object side is enough to defer the whole pair, since key and value are inserted together.
  const bool deferred = isObjectElement(kwHashSide::kKeys) || isObjectElement(kwHashSide::kValues);
  const char* valueAttribute = isObjectElement(kwHashSide::kValues) ? "ref" : "value";
  int left = 0;
  for (kwXmlNode* item = kwXmlGetNextElement(node, nullptr); item != nullptr; item = kwXmlGetNextElement(node, item)) {
    const char* name = kwXmlGetName(item);
    if (name == nullptr || std::strcmp(name, "dictitem") != 0) continue;
    const char* key = kwXmlGetAttribute(item, "key");
    if (key == nullptr) continue;
    const char* value = kwXmlGetAttribute(item, deferred ? valueAttribute : "value");
    if (value == nullptr) continue;
    if (deferred) {
      // Inserted once every object of the file exists.
      if (reader == nullptr || reader->addUnresolvedReference(this, nullptr, 0, key, value) != 0) ++left;
    } else if (key[0] == '\0') {
      // An empty text is no key (a written empty string reads as a free
      // slot).
      kwReportWarning("HashTable: an item of a %s has an empty key; it is skipped.", getTypeName());
    } else {
      // The result is not looked at: a refused key is dropped, and a repeated key replaces the
      // earlier value.
      insertFromMemory(key, value);
    }
  }
  if (left > 0) {
    KW_REPORT_BREAK(kwReportError("HashTable: %d object item(s) of a %s could not be deferred for resolution.", left,
                                  getTypeName()));
    return Keel::kFailure;
  }
  return Keel::kSuccess;
}

bool kwHashTable::resolveReferenceInContainer(kwKWXFile* file, kwKWXUnresolvedEntry* entry) {
  if (file == nullptr || entry == nullptr) return false;
  bool unresolved = false;
  kwObject* keyObject = nullptr;
  kwObject* valueObject = nullptr;
  const void* key = entry->_key;
  const void* value = entry->_reference;
  if (isObjectElement(kwHashSide::kKeys)) {
    file->resolveReference(&keyObject, entry->_key, &unresolved);
    key = keyObject;
  }
  if (isObjectElement(kwHashSide::kValues)) {
    file->resolveReference(&valueObject, entry->_reference, &unresolved);
    value = valueObject;
  }
  // The insert runs even if a reference failed: a missing object value is stored as null under its
  // key, and a later insert of that key replaces it. It must precede the releases below, which
  // could otherwise free an object before the table holds it.
  insertFromMemory(key, value);
  // The resolution's own references; the table holds its own.
  kwObjectRelease(keyObject);
  kwObjectRelease(valueObject);
  if (unresolved) entry->_flags |= kwKWXEntryUnresolvedFlag;
  return !unresolved;
}

bool kwHashTable::resolveExternalReference(kwObjectDirectory* directory, kwKWXUnresolvedEntry* entry) {
  // A reference to another file's object is looked up through the directory
  // that recorded it (its dependencies, then the handle system), with the
  // texts the directory kept for the entry.
  if (entry == nullptr) return false;
  bool unresolved = false;
  const bool hashOnly = (entry->_flags & kwUnresolvedHashOnlyFlag) != 0;
  // Both sides share one unresolved flag, so a single miss marks the entry. The objects found are
  // used as borrowed pointers, with no release after the insert.
  auto resolve = [&](const char* text) { return kwDirectoryFindObjectByReference(directory, text, hashOnly, &unresolved); };
  const void* key = entry->_key;
  const void* value = entry->_reference;
  if (isObjectElement(kwHashSide::kKeys)) key = resolve(entry->_key);
  if (isObjectElement(kwHashSide::kValues)) value = resolve(entry->_reference);
  insertFromMemory(key, value);
  if (unresolved) {
    entry->_flags |= kwKWXEntryUnresolvedFlag;
  } else {
    // An earlier attempt may have set the flag, so success has to clear it.
    entry->_flags &= ~kwKWXEntryUnresolvedFlag;
  }
  return !unresolved;
}

void kwHashTable::findAllObjects(kwKWXFile* file, kwObjectList* list) {
  if (file == nullptr || list == nullptr) return;
  // Empty slots are visited too; their null elements are ignored.
  for (const kwHashSide side : {kwHashSide::kKeys, kwHashSide::kValues}) {
    // A side made of text holds no objects, so a table with name keys and object values visits its
    // values only.
    if (!isObjectElement(side)) continue;
    for (int i = 0; i < getCapacity(); ++i) file->collectObjects(getElementObject(side, i), list);
  }
}

void kwHashTable::bufferContainerItems(kwStringBuf*, const char*) const {}

bool kwHashTable::isAcceptableCapacity(long long capacity) const {
  const long long size = getLargestElementSize();
  // The range tests come before the product, which then stays below 2^62 and cannot overflow. The
  // larger element size stands for both blocks: 1000 slots of 8-byte keys and 4-byte values are
  // checked as 8000 bytes.
  if (capacity >= 0 && capacity <= 0x7FFFFFFFLL && capacity * size <= static_cast<long long>(kwMemoryMaxSize)) {
    return true;
  }
  KW_REPORT_BREAK(kwReportError(
      "HashTable: count %lld of a %s refused: it must be 0 or more and fit %zu bytes of %lld-byte elements.", capacity,
      getTypeName(), kwMemoryMaxSize, size));
  return false;
}

// Only reports; acceptsCapacity returns the refusal itself, before setCapacity has changed
// anything.
void kwHashTableReportRefusedCapacity(const kwHashTable* table, int capacity, const char* why) {
  KW_REPORT_BREAK(kwReportError("HashTable: capacity %d refused for a table of %d entries: %s.", capacity,
                                table->_hashItemCount, why));
}

}  // namespace Core
