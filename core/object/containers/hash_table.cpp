#include "core/object/containers/hash_table.h"

#include <cstring>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"

namespace Core {

kwHashTable::kwHashTable(kwMemoryPool* pool) : kwContainer(pool), _values(pool, 4), _keys(pool, 4) {}

kwHashTable::~kwHashTable() {
  // The field passes free the blocks first once tables are registered; a
  // table destroyed without them frees them here. The entries were dropped
  // by the typed destructor or by userRelease.
  if (_keys.hasData()) _keys.release();
  if (_values.hasData()) _values.release();
}

kwMemoryPool* kwHashTable::getTablePool() const {
  if (!isNotPooled()) {
    if (kwMemoryPool* pool = getMemoryPool()) return pool;
  }
  return kwGetMemoryPool(kwPoolIdDefault);
}

void kwHashTable::userRelease() {
  clear();
  kwContainer::userRelease();
}

void kwHashTable::onFileLoaded() {
  // Object keys hash by address, and a loaded object has a new one.
  const kwHashTableElementKinds kinds = getElementKinds();
  if (kinds.keyKind != nullptr && std::strcmp(kinds.keyKind, "kwObjectRefMetaField") == 0) rehash(1);
  kwContainer::onFileLoaded();
}

kwHashTableElementKinds kwHashTable::getElementKinds() const {
  return {"kwUnsignedCharMetaField", true, "kwUnsignedCharMetaField", true};
}

void kwHashTable::clear() {
  const int capacity = getCapacity();
  invalidateKeys(static_cast<unsigned>(capacity));
  invalidateValues(static_cast<unsigned>(capacity));
  _hashItemCount = 0;
}

int kwHashTable::allocateStorage(unsigned capacity, size_t keySize, size_t valueSize) {
  kwMemoryPool* valuesPool = _values.getMemoryPool();
  if (valuesPool == nullptr) valuesPool = getTablePool();
  kwMemoryPool* keysPool = _keys.getMemoryPool();
  if (keysPool == nullptr) keysPool = getTablePool();
  const size_t valuesAlignment = _values.getAlignment();
  const size_t keysAlignment = _keys.getAlignment();

  _values.release();
  int failed = _values.allocateArrayAligned(capacity, valueSize, valuesAlignment, valuesPool);
  _keys.release();
  failed |= _keys.allocateArrayAligned(capacity, keySize, keysAlignment, keysPool);
  if (failed != 0) {
    _values.releaseToPool(valuesPool);
    _keys.releaseToPool(keysPool);
    KW_REPORT_BREAK(kwReportError("HashTable: no storage for %u slots of %zu + %zu bytes.", capacity, keySize,
                                  valueSize));
    return Keel::kFailure;
  }
  invalidateKeys(capacity);
  return Keel::kSuccess;
}

int kwHashTable::moveStorageTo(kwMemory* keysCopy, kwMemory* valuesCopy) {
  kwMemoryPool* temporary = kwGetMemoryPool(kwPoolIdTemporary);
  if (temporary == nullptr) temporary = getTablePool();
  *keysCopy = kwMemory(temporary, _keys.getAlignment());
  *valuesCopy = kwMemory(temporary, _values.getAlignment());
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
  if (_keys.getSize() > 0) std::memset(_keys.getData(), 0, _keys.getSize());
  if (_values.getSize() > 0) std::memset(_values.getData(), 0, _values.getSize());
  invalidateKeys(static_cast<unsigned>(getCapacity()));
  return Keel::kSuccess;
}

int kwHashTable::readFromXml(kwXmlNode*, kwKWXFile*) {
  KW_REPORT_BREAK(kwReportError("HashTable: %s cannot be read from a text object file yet.", getTypeName()));
  return Keel::kFailure;
}

int kwHashTable::writeToXml(kwXmlNode*, kwKWXFile*) {
  KW_REPORT_BREAK(kwReportError("HashTable: %s cannot be written to a text object file yet.", getTypeName()));
  return Keel::kFailure;
}

bool kwHashTable::resolveReferenceInContainer(kwKWXFile*, kwKWXUnresolvedEntry*) { return false; }

int kwHashTable::setItemFromString(const char*, const char*) { return Keel::kFailure; }

void kwHashTable::bufferContainerItems(kwStringBuf*, const char*) const {}

int kwHashTable::removeItemFromString(const char*) { return Keel::kFailure; }

void kwHashTableReportRefusedCapacity(const kwHashTable* table, int capacity, const char* why) {
  KW_REPORT_BREAK(kwReportError("HashTable: capacity %d refused for a table of %d entries: %s.", capacity,
                                table->_hashItemCount, why));
}

}  // namespace Core
