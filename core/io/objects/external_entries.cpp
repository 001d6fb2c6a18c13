/*
 * Binds entries that stand for objects outside the file being read to live objects. An instantiate
 * call looks its target up by name or key, resolve goes by index, and with a file at hand the
 * result is stored through the file's setEntryObject, which calls back into the entry's setRef and
 * keeps the per-position lists in step. When instantiate finds no target it flags a critical
 * failure on the file, stores null at the entry's position and returns 1. Indexed and info entries
 * read the file's external directory list, so that list and the directories in it must be filled
 * before these entries are processed.
 */
#include "core/io/objects/external_entries.h"

#include "core/io/objects/directory.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/resolver_lookup.h"
#include "core/io/objects/resource.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"

namespace Core {

namespace {

// The new object is counted before the old one is released. If both are the same object and the
// slot holds its last reference, the reverse order would destroy it before it is stored again.
void setCountedRef(void*& slot, void* object) {
  kwObject* old = static_cast<kwObject*>(slot);
  kwObjectAddRef(static_cast<kwObject*>(object));
  slot = object;
  kwObjectRelease(old);
}

// Gives null for a missing file, a missing list or an index out of range, so callers test only the
// result. With 3 directories, indices 0 to 2 pass and 3 gives null.
kwDirectory* externalDirectory(kwDirectory* file, int index) {
  if (file == nullptr || file->_externalDirectoryList == nullptr) return nullptr;
  if (index < 0 || index >= file->_externalDirectoryList->_count) return nullptr;
  return file->_externalDirectoryList->getAt(index);
}

}  // namespace

// ---- kwExternalDirEntry ----

void kwExternalDirEntry::setRef(void* object) { setCountedRef(_ref, object); }

int kwExternalDirEntry::instantiate(kwDirectory* file) {
  _externalFilePath = kwStringRef(file != nullptr ? file->getBasePath() : "");
  // Cleared first, because success is judged below by `_ref` being set; a reference left from
  // earlier would pass for a fresh load.
  setRef(nullptr);
  loadExternal(file != nullptr ? file->getUserLoadFunction() : nullptr);
  if (_ref != nullptr) {
    if (file != nullptr) file->setEntryObject(_index, _ref, -1);
    return 0;
  }
  KW_REPORT_BREAK(kwReportWarning("kwKWBFile::readFile() - External Entry \"%s\" failed to load with base path (\"%s\")\n",
                                  _entryName.c_str(), _externalFilePath.c_str()));
  if (file != nullptr) {
    file->setCriticalFailure();
    file->setEntryObject(_index, nullptr, -1);
  }
  return 1;
}

// Tries the cheapest source first: the resource's directory of that name, then reading the file,
// then the user's load function. Each step runs only while `_ref` is still null, and each reports
// success by setting it.
bool kwExternalDirEntry::loadExternal(kwUserLoadFunction userLoadFunction) {
  kwResource* resource = kwResource::getGlobal();
  kwDirectory* directory = resource != nullptr ? resource->findDirectory(_directoryName.get()) : nullptr;
  // A directory not yet known is registered empty under the name, so that it can collect the
  // objects loaded for it.
  if (directory == nullptr && resource != nullptr) {
    directory = kwDirectory::instantiateFromPool(resource->getMemoryPool());
    if (directory != nullptr) {
      directory->_name = _directoryName;
      resource->addDirectory(directory);
      directory->release();  // the resource holds it
    }
  }
  if (directory != nullptr) directory->resolveExternalEntry(this);
  if (_ref == nullptr) {
    loadExternalDirect(userLoadFunction);
    if (_ref == nullptr && userLoadFunction != nullptr) userLoadFunction(this, directory);
  }
  if (_ref == nullptr) return false;
  if (directory != nullptr && directory->findEntryForObject(_ref) == nullptr) {
    // Later entries naming the same object find it in that directory.
    kwExternalDirEntry* copy = kwExternalDirEntry::instantiateFromPool(directory->getMemoryPool());
    if (copy != nullptr) {
      copy->_directoryName = _directoryName;
      copy->_entryName = _entryName;
      copy->setName(_entryName.get());
      copy->setRef(_ref);
      // Taken before the append, so it equals the position the copy is about to get: with 4
      // entries present the copy becomes entry 4. `_refList`, when present, must grow by the same
      // step to stay parallel to the entries.
      copy->_index = directory->_count;
      directory->append(copy);
      if (directory->_refList != nullptr) directory->_refList->append(_ref);
      copy->release();
    }
  }
  return true;
}

bool kwExternalDirEntry::loadExternalDirect(kwUserLoadFunction /*userLoadFunction*/) {
  // The reading is the KWB file's: a directory of that class reads the file
  // (the KWB library registers the class; without it nothing is read).
  kwMetaObject* fileClass = kwFindMetaObject("kwKWBFile");
  if (fileClass == nullptr || _directoryName.get() == nullptr) return false;
  kwObject* object = fileClass->createInstance(getMemoryPool());
  if (object == nullptr) return false;
  // The class is found by name only, so the instance's type is checked before the cast to
  // kwDirectory.
  if (!object->isOfType(kwDirectory::_classMeta)) {
    object->release();
    return false;
  }
  kwDirectory* file = static_cast<kwDirectory*>(object);
  // The directory name is tried as a path by itself first. A failed read or an empty result leads
  // to a second try below the base path: "data" and "a/b" give "data/a/b".
  if (file->readFile(_directoryName.get()) != 0 || file->getEntryCount() == 0) {
    kwStackStringBuf<2048> path("%s/%s", _externalFilePath.c_str(), _directoryName.get());
    file->readFile(path.c_str());
  }
  kwObject* found = file->findObjectByEntryName(_entryName.c_str());
  // An entry name the file lacks falls back to the entry called "root".
  if (found == nullptr) found = file->findObjectByEntryName("root");
  // The entry must take its own reference before the file is released, since the file may hold the
  // only other one.
  if (found != nullptr) setRef(found);
  file->release();
  return found != nullptr;
}

// ---- kwExternalIndexedEntry ----

void kwExternalIndexedEntry::resolve(kwDirectory* file) {
  kwDirectory* directory = externalDirectory(file, _directoryIndex);
  if (directory == nullptr || _entryIndex < 0) return;
  void* object = nullptr;
  // With `_refList` one entry may stand for many positions, so its `_ref` need not belong to the
  // position asked for; the list does. An index out of range returns early and leaves the present
  // reference alone.
  if (directory->_refList != nullptr) {
    if (_entryIndex >= directory->_refList->_count) return;
    object = (*directory->_refList)[_entryIndex];
  } else {
    if (_entryIndex >= directory->getEntryCount()) return;
    kwDirEntry* entry = directory->getAt(_entryIndex);
    object = entry != nullptr ? entry->_ref : nullptr;
  }
  setRef(object);
  if (file != nullptr) file->setEntryObject(_index, object, -1);
}

// ---- kwExternalInfoEntry ----

void kwExternalInfoEntry::setRef(void* object) { setCountedRef(_ref, object); }

int kwExternalInfoEntry::instantiate(kwDirectory* file) {
  kwDirectory* directory = externalDirectory(file, _directoryIndex);
  kwInfo* info = nullptr;
  if (directory != nullptr && directory->_infoList != nullptr) {
    // The scan stops at the first info whose name matches, so a later one with the same name is
    // not reached.
    for (int i = 0; i < directory->_infoList->_count && info == nullptr; ++i) {
      kwInfo* candidate = directory->_infoList->getAt(i);
      if (candidate != nullptr && kwStrcmp(candidate->_name.c_str(), _infoName.c_str()) == 0) info = candidate;
    }
  }
  if (info == nullptr) {
    if (file != nullptr) {
      file->setCriticalFailure();
      file->setEntryObject(_index, nullptr, -1);
    }
    return 1;
  }
  kwObject* object = info->getObjectByKey(_key.get(), file);
  if (file != nullptr) {
    file->setEntryObject(_index, object, -1);
  } else {
    setRef(object);
  }
  return 0;
}

// ---- kwExternalObjectEntry ----

void kwExternalObjectEntry::setRef(void* object) { setCountedRef(_ref, object); }
// These four count the object passed in and leave `_ref` alone, so an entry shared by several
// positions can hold one count for each position's object.
void kwExternalObjectEntry::retainRef(void* object) { kwObjectAddRef(static_cast<kwObject*>(object)); }
void kwExternalObjectEntry::releaseRef(void* object) { kwObjectRelease(static_cast<kwObject*>(object)); }
void kwExternalObjectEntry::retainSharedRef(void* object) { kwObjectAddRef(static_cast<kwObject*>(object)); }
void kwExternalObjectEntry::releaseSharedRef(void* object) { kwObjectRelease(static_cast<kwObject*>(object)); }

// Searches the file's dependencies in order, then its own resolver set, the process-wide resolver
// of the namespace, and last the handle manager. The first hit wins; without a file the first two
// are skipped.
int kwExternalObjectEntry::instantiate(kwDirectory* file) {
  const kwName nameSpace(_resolveNamespace.get());
  const kwName name(_resolveName.get());
  kwObject* found = nullptr;
  if (file != nullptr) {
    for (int i = 0; i < file->_dependencies.getCount() && found == nullptr; ++i) {
      kwObjectDirectory* dependency = file->_dependencies[i];
      if (dependency == nullptr) continue;
      // A dependency's own name acts as the namespace of its contents, so its objects are looked
      // up with an empty one. For namespace "A" and name "x", dependency "A" is asked for "x"
      // alone, while dependency "B" is asked for "x" in "A".
      if (dependency->getName().getHash() == nameSpace.getHash()) {
        found = dependency->getObjectByName(kwName(), name);
      } else {
        found = dependency->getObjectByName(nameSpace, name);
      }
    }
  }
  const kwHandleName handleName(nameSpace, name);
  if (found == nullptr && file != nullptr) found = kwFindObjectInResolverSet(file->_referenceResolverSet, handleName);
  if (found == nullptr && nameSpace.getText() != nullptr) {
    // The process-wide set, through the resolver of the namespace (the set
    // is not created for a look-up).
    if (kwReferenceResolver* resolver = kwExternalReferenceSystem::findResolver(nameSpace.getText())) {
      kwObject* object = nullptr;
      resolver->resolveReference(object, name.getText());
      found = object;
      kwObjectRelease(object);
    }
  }
  if (found == nullptr) {
    if (kwObjectHandleManager* handles = kwObjectHandleManager::getInstance()) found = handles->get(handleName);
  }
  if (found == nullptr) {
    if (file != nullptr) {
      file->setCriticalFailure();
      file->setEntryObject(_index, nullptr, -1);
    }
    return 1;
  }
  if (file != nullptr) {
    file->setEntryObject(_index, found, -1);
  } else {
    setRef(found);
  }
  return 0;
}

}  // namespace Core
