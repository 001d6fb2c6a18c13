/*
 * Carries one object of a file through loading and saving. On load, instantiate() makes the object
 * from the file's class index, readData() fills it or skips its record, and the two later steps
 * are passed on to the object. On save, prepareWrite() has to come before registerForWrite(),
 * which records the index of the class chosen there. The entry owns a counted reference to its
 * object, replaced through setRef().
 */
#include "core/io/objects/dir_entry.h"

#include "core/io/objects/directory.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_file_services.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"

namespace Core {

// Only a built-in id other than Default and Current is looked up as given. Everything else, such
// as -1, and an id whose pool does not exist, ends at the default pool.
kwMemoryPool* kwDirEntryPoolForHandle(int id) {
  if (id < 0 || id == kwPoolIdDefault || id == kwPoolIdCurrent || id >= kwPoolIdBuiltinCount) {
    return kwGetMemoryPool(kwPoolIdDefault);
  }
  kwMemoryPool* pool = kwGetMemoryPool(id);
  return pool != nullptr ? pool : kwGetMemoryPool(kwPoolIdDefault);
}

// ---- kwDirEntry ----

void kwDirEntry::userRelease() {
  setRef(nullptr);
  kwNamedObject::userRelease();
}

void kwDirEntry::dump() {
  kwOutput("kwDirEntry::dump:\n");
  kwOutput("    getSize():          0x%x\n", static_cast<unsigned>(getSize()));
}

// ---- kwObjectDirEntry ----

void kwObjectDirEntry::setRef(void* object) {
  kwObject* old = static_cast<kwObject*>(_ref);
  // The new object is retained before the old one is released. Setting the same object again takes
  // its count from 1 to 2 and back to 1; the other order would destroy it.
  kwObjectAddRef(static_cast<kwObject*>(object));
  _ref = object;
  kwObjectRelease(old);
}

void kwObjectDirEntry::retainRef(void* object) { kwObjectAddRef(static_cast<kwObject*>(object)); }
void kwObjectDirEntry::releaseRef(void* object) { kwObjectRelease(static_cast<kwObject*>(object)); }
void kwObjectDirEntry::retainSharedRef(void* object) { kwObjectAddRef(static_cast<kwObject*>(object)); }
void kwObjectDirEntry::releaseSharedRef(void* object) { kwObjectRelease(static_cast<kwObject*>(object)); }

// Returns an equal entry from the file's pool, or this one after adding it so that later equals
// can find it. Equal means the same class, pool handle and name, a null name counting as empty. No
// reference is added for the caller.
kwDirEntry* kwObjectDirEntry::getSharedEntry(kwDirectory* file) {
  if (file == nullptr) return this;
  kwObjectList* pool = file->getEntryPoolList(getMeta());
  if (pool == nullptr) return this;
  for (int i = 0; i < pool->_count; ++i) {
    kwObjectDirEntry* other = static_cast<kwObjectDirEntry*>(pool->getAt(i));
    if (other == nullptr || other->getMeta() != getMeta()) continue;
    // Entries whose count has all the bits of this mask set are passed over, even when they match.
    if ((other->getRefCount() & kwDirEntryUnsharedCount) == kwDirEntryUnsharedCount) continue;
    if (other->_typeMeta != _typeMeta || other->_memoryPoolHandle != _memoryPoolHandle) continue;
    const char* a = other->_name.c_str();
    const char* b = _name.c_str();
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    if (kwStrcmp(a, b) != 0) continue;
    return other;
  }
  pool->append(this);
  return this;
}

// Returns 1 only when creating the object fails, which also marks the file as critically failed.
// An unknown or refused class leaves the entry empty and returns 0, so loading can go on.
int kwObjectDirEntry::instantiate(kwDirectory* file) {
  kwMetaObject* meta = file != nullptr ? file->getFileMetaObject(_typeMetaIndex) : nullptr;
  if (meta == nullptr) {
    // A class this program does not know: no object, not a failure.
    setRef(nullptr);
    return 0;
  }
  if (const char* refusal = kwObjectFileRefusal(meta, file->_plainLoadClasses)) {
    // The record's bytes are skipped with the entry's empty object.
    kwReportError("%s: an object of class '%s' is not read: %s.", file->_name.c_str() != nullptr ? file->_name.c_str() : "",
                  meta->getName().c_str(), refusal);
    // Only a refused class is counted as lost here; an unknown class returns earlier, without a
    // report.
    if (file->_objectDirectory != nullptr) file->_objectDirectory->countLostObject();
    setRef(nullptr);
    return 0;
  }
  kwObject* object = meta->createInstanceForLoad(kwDirEntryPoolForHandle(_memoryPoolHandle));
  if (object == nullptr) {
    file->setCriticalFailure();
    setRef(nullptr);
    return 1;
  }
  // An object of a run-time class takes the class it was made with.
  kwTakeRunTimeClass(object, kwRunTimeClassField(meta));
  file->setEntryObject(_index, object, -1);
  object->release();  // the entry holds it
  return 0;
}

int kwObjectDirEntry::readData(kwDirectory* file) {
  kwObject* object = getObject();
  if (file == nullptr) return 0;
  // An entry that made no object (a refused class) still has its record.
  if (object == nullptr) return file->skipObjectRecord();
  return file->readObjectRecord(object, file->getFileMetaObject(_typeMetaIndex));
}

void kwObjectDirEntry::finishLoad() {
  if (kwObject* object = getObject()) object->finishLoad();
}

void kwObjectDirEntry::onFileLoaded() {
  if (kwObject* object = getObject()) object->onFileLoaded();
}

// A class can name another class to be saved as. The present one stays when there is no such
// function or it returns null.
void kwObjectDirEntry::prepareWrite() {
  if (_typeMeta == nullptr) return;
  if (kwMetaGetFunction saveMeta = _typeMeta->getSaveMetaFunction()) {
    if (kwMetaObject* meta = saveMeta()) _typeMeta = meta;
  }
}

void kwObjectDirEntry::registerForWrite(kwDirectory* file) {
  if (file == nullptr || getObject() == nullptr) return;
  _typeMetaIndex = file->registerObjectForWrite(getObject(), _typeMeta);
}

// An entry without an object writes nothing and still succeeds.
int kwObjectDirEntry::writeData(kwDirectory* file) {
  if (file == nullptr || getObject() == nullptr) return 0;
  return file->writeObjectRecord(getObject());
}

// This is the instance size of the class in memory, not the length of the record in the file.
int kwObjectDirEntry::getSize() const { return _typeMeta != nullptr ? _typeMeta->getInstanceSize() : 0; }

void kwObjectDirEntry::dump() {
  kwOutput("kwObjectDirEntry::dump:\n");
  kwDirEntry::dump();
}

}  // namespace Core
