/*
 * Loads, shares, reloads and unloads object directories, keeping one directory per file. Loaded
 * directories are found through a table by full path and a table by name; both must change
 * together, which removeFromTables sees to. Each load adds a load count with one reference of its
 * own, plus a reference for the caller, and unload takes back the count and its reference. A read
 * that goes on after load returns waits in `_pending`, and further loads of it queue in
 * `_pendingLoad`, until updatePending finds it ended. Handles for the objects are made once the
 * read has ended and removed before the directory is emptied or read again.
 */
#include "core/io/objects/object_stream_manager.h"

#include <cstring>

#include "core/io/file_path.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

namespace {

// The full engine path of a path (the text itself when it does not parse).
kwStringRef fullPathOf(const char* path) {
  kwFilePath* filePath = kwFilePath::instantiate();
  if (filePath == nullptr) return kwStringRef(path);
  // Built before the path object is released, since getPath is read from it.
  kwStringRef result(filePath->set(path) == 0 ? filePath->getPath() : path);
  kwObjectRelease(filePath);
  return result;
}

// The file name of a path without its extension.
kwName fileNameOf(const char* path) {
  kwFilePath* filePath = kwFilePath::instantiate();
  if (filePath == nullptr) return kwName();
  kwName name;
  if (filePath->set(path) == 0 && filePath->getFile()[0] != '\0') name = kwName(filePath->getFile());
  kwObjectRelease(filePath);
  return name;
}

// Two nulls, or one shared text, match at once; a single null matches nothing. Otherwise case is
// ignored, so "RAM:A.kwb" and "ram:a.kwb" are one path.
bool samePath(const kwStringRef& a, const kwStringRef& b) {
  if (a.get() == b.get()) return true;
  if (a.get() == nullptr || b.get() == nullptr) return false;
  return kwStricmp(a.get(), b.get()) == 0;
}

// Whether two engine paths name one file. Different engine paths may reach
// the same file through different devices ("cwd:" and "app:" over the
// host's folder, an alias device over "ram:"), so when the engine paths
// differ the native paths the file context resolves them to decide (with
// the platform's case rule).
bool sameFile(const kwStringRef& a, const kwStringRef& b) {
  if (samePath(a, b)) return true;
  if (a.get() == nullptr || b.get() == nullptr) return false;
  kwFilePath* first = kwFilePath::instantiate();
  kwFilePath* second = kwFilePath::instantiate();
  bool same = false;
  if (first != nullptr && second != nullptr && first->set(a.get()) == 0 && second->set(b.get()) == 0) {
    const kwStackStringBuf<kwFilePathCapacity + 1> native("%s", first->getNativePath());
    const char* other = second->getNativePath();
    // Both paths must resolve to a real native path; otherwise two unresolved paths with empty
    // native texts would pass for the same file.
    if (first->isValid() && second->isValid() && !native.isEmpty()) {
      same = first->getNativeCaseSensitive() ? std::strcmp(native.c_str(), other) == 0
                                             : kwStricmp(native.c_str(), other) == 0;
    }
  }
  kwObjectRelease(first);
  kwObjectRelease(second);
  return same;
}

// The loaded directory of a full engine path: the one recorded under it,
// else one recorded under another engine path of the same file (a device
// added after the load can change which engine path names it); null when
// none.
kwObjectDirectory* directoryOfPath(kwStringInsensitiveNonRefObjectHashTable* paths, const kwStringRef& fullPath) {
  if (paths == nullptr) return nullptr;
  kwObject* found = nullptr;
  // The hashed lookup settles the common case. Only on a miss is each recorded path compared by
  // file, which costs two path objects per differing entry.
  if (!paths->lookup(fullPath, found) || found == nullptr) {
    found = nullptr;
    for (int i = 0; i < paths->getCapacity() && found == nullptr; ++i) {
      if (!paths->isValid(i)) continue;
      kwStringRef recorded;
      paths->getElementText(recorded, kwHashSide::kKeys, i);
      if (sameFile(recorded, fullPath)) found = paths->getElementObject(kwHashSide::kValues, i);
    }
  }
  if (found == nullptr || !found->isOfType(kwObjectDirectory::_classMeta)) return nullptr;
  return static_cast<kwObjectDirectory*>(found);
}

}  // namespace

// The tables and lists are created in the manager's own pool. The two tables are keyed
// differently: `_directories` by name, `_directoryPaths` by full path with case ignored. Fields
// already set are kept.
void kwObjectStreamManager::userInstantiate(bool fromFile) {
  kwTSingleton<kwObjectStreamManager>::userInstantiate(fromFile);
  kwMemoryPool* pool = getMemoryPool();
  if (_directories == nullptr) _directories = kwCreateInPool<kwNameNonRefObjectHashTable>(pool, pool);
  if (_directoryPaths == nullptr) _directoryPaths = kwCreateInPool<kwStringInsensitiveNonRefObjectHashTable>(pool, pool);
  if (_directories != nullptr) _directories->activate(100);
  if (_directoryPaths != nullptr) _directoryPaths->activate(100);
  if (_pending == nullptr) _pending = kwObjectDirectoryList::instantiateFromPool(pool);
  if (_pendingLoad == nullptr) _pendingLoad = kwObjectDirectoryList::instantiateFromPool(pool);
}

// Gives up the lists and tables before the base class ends the singleton. It does not unload or
// reset the directories still entered, so that has to happen earlier.
void kwObjectStreamManager::userRelease() {
  kwObjectRelease(_pendingLoad);
  _pendingLoad = nullptr;
  kwObjectRelease(_pending);
  _pending = nullptr;
  kwObjectRelease(_directoryPaths);
  _directoryPaths = nullptr;
  kwObjectRelease(_directories);
  _directories = nullptr;
  kwTSingleton<kwObjectStreamManager>::userRelease();
}

int kwObjectStreamManager::getDirectoryCount() const {
  // Counted by path, because the name table holds one directory per name and would miss others
  // that share it.
  return _directoryPaths != nullptr ? _directoryPaths->_hashItemCount : 0;
}

// Where several directories share a name, this gives the one that holds it in the table. No
// reference is added for the caller.
kwObjectDirectory* kwObjectStreamManager::findByName(const char* name) const {
  if (_directories == nullptr || name == nullptr) return nullptr;
  const kwName key(name);
  kwObject* found = nullptr;
  if (!_directories->lookup(key, found)) return nullptr;
  return static_cast<kwObjectDirectory*>(found);
}

// ---- Handles ----

void kwObjectStreamManager::addDirectoryHandles(kwObjectDirectory* directory, kwBlockingType /*blocking*/) {
  // Call this after the read has ended, when the object list is complete. An object without a
  // name, or in a directory that does not use its name list, gets a run-time handle instead of a
  // named one.
  kwObjectHandleManager* handles = kwObjectHandleManager::getInstance();
  if (directory == nullptr || handles == nullptr) return;
  const int count = directory->getObjectCount();
  for (int i = 0; i < count; ++i) {
    kwObject* object = directory->getObject(i);
    if (object == nullptr) continue;
    kwHandle handle;
    const kwName& name = directory->getObjectName(i);
    if (directory->_useNameList && !name.isEmpty()) {
      const kwName& own = directory->getObjectNamespace(i);
      // An object's own namespace wins over the directory's name: "Lamp" in directory "props"
      // becomes props/Lamp unless the object brings another namespace.
      const kwName& nameSpace = own.isEmpty() ? directory->getName() : own;
      handles->add(handle, object, kwHandleName(nameSpace, name), false);
    } else {
      handles->addRuntime(handle, object);
    }
    // The handle holds a reference: the bit lets the object's last outside
    // release unbind it.
    if (!handle.isNull()) object->setCountBits(kwObjectHasHandleBit);
  }
}

// Walks the directory's present objects, so it must run before a reset or a new read changes that
// list.
void kwObjectStreamManager::removeDirectoryHandles(kwObjectDirectory* directory) {
  kwObjectHandleManager* handles = kwObjectHandleManager::findInstance();
  if (directory == nullptr || handles == nullptr) return;
  const int count = directory->getObjectCount();
  for (int i = 0; i < count; ++i) {
    kwObject* object = directory->getObject(i);
    if (object != nullptr) handles->removeObject(object);
  }
}

// ---- Loads ----

kwObjectDirectory* kwObjectStreamManager::load(const char* path, kwBlockingType blocking,
                                               const kwObjectLoadParameters* parameters) {
  return loadWithName(path, nullptr, blocking, parameters);
}

kwObjectDirectory* kwObjectStreamManager::loadWithName(const char* path, const char* name, kwBlockingType blocking,
                                                       const kwObjectLoadParameters* parameters) {
  if (path == nullptr) return nullptr;
  // A null or empty name means the file's own: "props/lamp.kwb" loads as "lamp". A path that
  // yields no name loads nothing.
  const kwName directoryName = (name != nullptr && name[0] != '\0') ? kwName(name) : fileNameOf(path);
  if (directoryName.isEmpty()) return nullptr;
  // One list serves the whole walk over dependencies, so that each directory gains at most one
  // count per call.
  kwObjectRefVector<kwObjectDirectory> visited;
  visited.bindPool(kwGetMemoryPool(kwPoolIdTemporary));
  kwObjectDirectory* directory = loadStep(path, directoryName, blocking, parameters, visited);
  visited.releaseAll();
  return directory;
}

// Finds or creates the directory and settles its counts. A directory already loaded gains one load
// count and two references, one for the load and one for the caller. One still loading gains just
// the caller's reference now. A new one starts with its creation reference, which serves as the
// load's, and gains the caller's. Null means no reference was handed out.
kwObjectDirectory* kwObjectStreamManager::loadStep(const char* path, const kwName& name, kwBlockingType blocking,
                                                   const kwObjectLoadParameters* parameters,
                                                   kwObjectRefVector<kwObjectDirectory>& visited) {
  if (_directories == nullptr || _directoryPaths == nullptr) return nullptr;
  // A file is one directory, found by its path (or, reached through another
  // device, by its name and the file it is); files of one name in other
  // folders or mounts are directories of their own.
  const kwStringRef fullPath = fullPathOf(path);
  kwObjectDirectory* directory = nullptr;
  kwObject* found = nullptr;
  if (_directoryPaths->lookup(fullPath, found) && found != nullptr) {
    directory = static_cast<kwObjectDirectory*>(found);
    // One file, one name: the file under a second name is refused.
    if (!directory->getName().sameAs(name)) return nullptr;
  } else if (_directories->lookup(name, found) && found != nullptr &&
             static_cast<kwObjectDirectory*>(found)->_path.get() != nullptr &&
             sameFile(static_cast<kwObjectDirectory*>(found)->_path, fullPath)) {
    directory = static_cast<kwObjectDirectory*>(found);
  }
  bool stillLoading = false;
  if (directory != nullptr) {
    if (directory->isLoading()) {
      // One entry is queued per request, and the load count waits until updatePending finds the
      // read ended. A second load during the read thus leaves the count at 1 now and raises it to
      // 2 later.
      _pendingLoad->append(directory);
      stillLoading = true;
    } else {
      // The directory itself counts as visited: a dependency cycle through
      // it does not count it twice for one load.
      if (visited.indexOf(directory) < 0) visited.append(directory);
      for (int i = 0; i < directory->getDependencyCount(); ++i) {
        kwObjectDirectory* dependency = directory->getDependency(i);
        if (dependency == nullptr || visited.indexOf(dependency) >= 0) continue;
        // Marked before the inner step, which ends cycles and shared branches. If A needs B and C,
        // and both need D, loading A again adds one count to each of the four: D is counted
        // through B and skipped through C.
        visited.append(dependency);
        kwObjectDirectory* counted = loadStep(dependency->getPath(), dependency->getName(), blocking, parameters, visited);
        kwObjectRelease(counted);  // the caller's reference of the inner step
      }
    }
  } else {
    // The target pool matters only here, when a directory is created; one that is already loaded
    // stays in the pool it has.
    kwMemoryPool* pool = parameters != nullptr && parameters->_targetMemoryPool != nullptr
                             ? parameters->_targetMemoryPool
                             : kwGetMemoryPool(kwPoolIdDefault);
    directory = kwObjectDirectory::instantiateFromPool(pool);
    if (directory == nullptr) return nullptr;
    directory->setName(name);
    directory->setPath(path);
    // The name table holds the first loaded directory of each name.
    kwObject* holder = nullptr;
    if (!_directories->lookup(name, holder) || holder == nullptr) {
      _directories->insert(name, directory, kwHashTraits<kwName>::hash(name));
    }
    // Entered before the read starts, so a lookup of this path made during the read finds this
    // directory instead of creating a second one.
    _directoryPaths->insert(directory->_path, directory,
                            kwHashTraitsStringRefCaseInsensitive::hash(directory->_path));
    const int result = directory->load(path, blocking, parameters);
    if (result == 1) {
      // The entries go before the release: the tables have no share in the reference counting
      // here, and the release may end the directory.
      removeFromTables(directory);
      directory->release();
      return nullptr;
    }
    if (result == 0) {
      if (!directory->isLoading()) {
        addDirectoryHandles(directory, blocking);
      } else {
        // The read goes on, so the handles are left to updatePending.
        _pending->append(directory);
      }
    }
    // The creation reference becomes this load's reference below.
    directory->_loadCount += 1;
    kwObjectAddRef(directory);  // the caller's
    return directory;
  }
  if (!stillLoading) {
    directory->_loadCount += 1;
    kwObjectAddRef(directory);  // this load's
  }
  kwObjectAddRef(directory);  // the caller's
  return directory;
}

// Each entry is removed only if it maps to this very directory, so one entered by another
// directory under the same name stays.
void kwObjectStreamManager::removeFromTables(kwObjectDirectory* directory) {
  kwObject* mapped = nullptr;
  if (_directoryPaths != nullptr && _directoryPaths->lookup(directory->_path, mapped) && mapped == directory) {
    _directoryPaths->remove(directory->_path, kwHashTraitsStringRefCaseInsensitive::hash(directory->_path));
  }
  const kwName& name = directory->getName();
  if (_directories == nullptr || !_directories->lookup(name, mapped) || mapped != directory) return;
  _directories->remove(name, name.getHash());
  // The name goes to another loaded directory of that name, if any.
  for (int i = 0; _directoryPaths != nullptr && i < _directoryPaths->getCapacity(); ++i) {
    if (!_directoryPaths->isValid(i)) continue;
    auto* other = static_cast<kwObjectDirectory*>(_directoryPaths->getElementObject(kwHashSide::kValues, i));
    if (other != nullptr && other != directory && other->getName().sameAs(name)) {
      _directories->insert(name, other, kwHashTraits<kwName>::hash(name));
      break;
    }
  }
}

// Reads a loaded directory again in place. It adds neither a load count nor a reference, so the
// result is borrowed and needs no matching unload.
kwObjectDirectory* kwObjectStreamManager::reload(const char* path, kwBlockingType blocking,
                                                 const kwObjectLoadParameters* parameters) {
  kwObjectDirectory* directory = directoryOfPath(_directoryPaths, fullPathOf(path));
  // Falls back to the holder of the file name in the name table, whatever folder it was loaded
  // from.
  if (directory == nullptr) directory = findByName(fileNameOf(path).getText());
  if (directory == nullptr) return nullptr;
  // Must come before the read, while the directory still lists the objects these handles were made
  // for.
  removeDirectoryHandles(directory);
  if (directory->load(path, blocking, parameters) != 0) return nullptr;
  if (directory->isLoading()) {
    _pending->append(directory);
  } else {
    addDirectoryHandles(directory, blocking);
  }
  return directory;
}


kwObjectDirectory* kwObjectStreamManager::findByPath(const char* path) {
  if (_directoryPaths == nullptr || path == nullptr) return nullptr;
  kwObjectDirectory* found = directoryOfPath(_directoryPaths, fullPathOf(path));
  // Unlike findByName and reload, this hands the caller a reference, which the caller must
  // release; the load count is unchanged.
  kwObjectAddRef(found);
  return found;
}

// ---- Unloads ----

void kwObjectStreamManager::unload(kwObjectDirectory* directory) {
  if (directory == nullptr) return;
  kwObjectRefVector<kwObjectDirectory> visited;
  visited.bindPool(kwGetMemoryPool(kwPoolIdTemporary));
  unloadStep(directory, visited);
  visited.releaseAll();
}

// Takes back one load of the file: 0 when a directory was found, 1 when none is loaded under the
// path.
int kwObjectStreamManager::unloadByPath(const char* path) {
  if (_directoryPaths == nullptr || path == nullptr) return 1;
  kwObjectDirectory* found = directoryOfPath(_directoryPaths, fullPathOf(path));
  if (found == nullptr) return 1;
  unload(found);
  return 0;
}

// Takes back one load. With a count of 2, the first call lowers it to 1 and passes the unload on
// to the dependencies; the second reaches 0 and, when `_unloadOnRelease` is off, empties the
// directory. The load's reference is dropped last, because everything before it still uses the
// directory.
void kwObjectStreamManager::unloadStep(kwObjectDirectory* directory, kwObjectRefVector<kwObjectDirectory>& visited) {
  bool releaseAtEnd = false;
  // Taken before the count drops, to tell a directory that had no loads left on entry from one
  // whose last load ends here.
  const bool wasUnloaded = directory->_loadCount <= 0;
  if (directory->_loadCount >= 1) {
    directory->_loadCount -= 1;
    releaseAtEnd = true;
  }
  // With `_unloadOnRelease` set, a count of 0 is not enough: while references remain, the
  // directory keeps its contents and takes the other branch.
  if (directory->_loadCount == 0 && (!directory->_unloadOnRelease || directory->getRefCount() == 0)) {
    kwObject* mapped = nullptr;
    // A directory no longer in the table has been taken down already, so a repeated unload does
    // nothing here.
    if (_directoryPaths != nullptr && _directoryPaths->lookup(directory->_path, mapped) && mapped == directory) {
      removeDirectoryHandles(directory);
      removeFromTables(directory);
      // Both lists must forget the directory, or updatePending would count loads and make handles
      // for one that has been emptied.
      const int pending = _pending->find(directory);
      if (pending >= 0) _pending->remove(pending);
      // The queue can hold the directory several times. Going backwards, a removal does not shift
      // entries still to be checked.
      for (int i = _pendingLoad->_count - 1; i >= 0; --i) {
        if (_pendingLoad->getAt(i) == directory) _pendingLoad->remove(i);
      }
      directory->reset();
    }
  } else {
    if (visited.indexOf(directory) < 0) visited.append(directory);
    for (int i = 0; i < directory->getDependencyCount(); ++i) {
      kwObjectDirectory* dependency = directory->getDependency(i);
      if (dependency == nullptr) continue;
      if (visited.indexOf(dependency) >= 0) {
        // The walk has come back to a directory it already met. If this one had no loads left on
        // entry, it gives up its dependencies, which can undo a cycle of directories holding each
        // other. The loop stops because the list it walks has been released.
        if (wasUnloaded && directory->_unloadOnRelease) {
          directory->releaseDependencies();
          break;
        }
        continue;
      }
      visited.append(dependency);
      unloadStep(dependency, visited);
    }
  }
  if (releaseAtEnd) directory->release();
}

// ---- Asynchronous loads ----

bool kwObjectStreamManager::updatePending(bool finishAll) {
  if (_pending == nullptr) return false;
  for (int i = _pending->_count - 1; i >= 0; --i) {
    // Counting loads below can run further load steps, so the index is checked against the list's
    // present size.
    if (i >= _pending->_count) continue;
    kwObjectDirectory* directory = _pending->getAt(i);
    if (directory == nullptr) continue;
    bool ended = !directory->isLoading();
    if (!ended) ended = directory->updateRead(kNonBlocking) == 1 || !directory->isLoading();
    if (!ended) continue;
    kwObjectAddRef(directory);  // alive while its queued loads are counted
    for (int at = _pendingLoad->find(directory); at >= 0; at = _pendingLoad->find(directory)) {
      // Removed before the load step, so each queued request is counted once and the search moves
      // on to the next.
      _pendingLoad->remove(at);
      kwObjectRefVector<kwObjectDirectory> visited;
      visited.bindPool(kwGetMemoryPool(kwPoolIdTemporary));
      kwObjectDirectory* counted =
          loadStep(directory->getPath(), directory->getName(), kNonBlocking, nullptr, visited);
      // Drops the reference this step made for a caller; the one who queued the load got theirs at
      // the time. The load's own reference stays.
      kwObjectRelease(counted);
      visited.releaseAll();
    }
    const int at = _pending->find(directory);
    if (at >= 0) _pending->remove(at);
    // The read has ended, so the object list can now be given its handles.
    addDirectoryHandles(directory, kNonBlocking);
    directory->release();
    if (!finishAll) break;
  }
  return _pending->_count > 0;
}

}  // namespace Core
