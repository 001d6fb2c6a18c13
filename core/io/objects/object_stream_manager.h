#pragma once

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_load_parameters.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/singleton.h"
#include "core/object/registration/class_registration_macros.h"

// kwObjectStreamManager: loads, finds, shares and unloads object files.
//
// One object directory per loaded file, registered under its name (the
// file name without extension unless the caller names it) and under its
// full engine path (compared without case). Each counted load holds one
// reference on the directory (`_loadCount` counts them); the tables hold
// none. A load of a directory that is loaded already counts one more load
// on it and on every directory it depends on (each once per top-level load:
// the visited set stops cycles). Asynchronous reads wait in `_pending` and
// are finished by updatePending, one per call unless asked for all; loads
// requested meanwhile wait in `_pendingLoad` and are counted then. When a
// directory's read ends its objects get handles (namespace.name), and the
// handles go before it leaves the tables.
//
// Callers that receive a directory from load or findByPath receive one
// extra reference of their own, which they release.
//
// Directories are found by their files' paths: files of one name in other
// folders or mounts (a level "default" beside the image
// "textures:/default.kwz") are directories of their own, sharing the
// handle namespace of that name; the name table holds the first loaded of
// each name. One file has one name: loading it under another is refused.

namespace Core {

#define KW_FIELDS_kwObjectStreamManager(F)                                                                       \
  F(_directories, kwObjectRefMetaField, kwRefersTo<kwNameNonRefObjectHashTable>(), kwConstruct(), kwReconstruct()) \
  F(_directoryPaths, kwObjectRefMetaField, kwRefersTo<kwStringInsensitiveNonRefObjectHashTable>(), kwConstruct(),  \
    kwReconstruct())                                                                                             \
  F(_pending, kwObjectRefMetaField, kwRefersTo<kwObjectDirectoryList>(), kwConstruct(), kwReconstruct())         \
  F(_pendingLoad, kwObjectRefMetaField, kwRefersTo<kwObjectDirectoryList>(), kwConstruct(), kwReconstruct())

class kwObjectStreamManager : public kwTSingleton<kwObjectStreamManager> {
  KW_CLASS_VIA(kwObjectStreamManager, kwSingleton, kwTSingleton<kwObjectStreamManager>, KW_FIELDS_kwObjectStreamManager)
  kwObjectStreamManager() = default;
  // Registers the instance and creates both tables with 100 slots.
  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // The operations the manager adds after those of kwObject (the
  // framework's manager overrides both and calls these).
  // A directory has finished loading: binds each object to its handle name
  // (or a runtime handle).
  virtual void addDirectoryHandles(kwObjectDirectory* directory, kwBlockingType blocking);
  // Unbinds every object of the directory from its handle.
  virtual void removeDirectoryHandles(kwObjectDirectory* directory);

  kwObjectDirectory* load(const char* path, kwBlockingType blocking, const kwObjectLoadParameters* parameters);
  kwObjectDirectory* loadWithName(const char* path, const char* name, kwBlockingType blocking,
                                  const kwObjectLoadParameters* parameters);
  kwObjectDirectory* reload(const char* path, kwBlockingType blocking, const kwObjectLoadParameters* parameters);
  kwObjectDirectory* findByPath(const char* path);
  // The first loaded directory of a name (no reference added), or null.
  kwObjectDirectory* findByName(const char* name) const;
  void unload(kwObjectDirectory* directory);
  int unloadByPath(const char* path);
  // Finishes asynchronous loads; true while some are still pending.
  bool updatePending(bool finishAll);

  int getDirectoryCount() const;
  int getPendingCount() const { return _pending != nullptr ? _pending->_count : 0; }
  int getPendingLoadCount() const { return _pendingLoad != nullptr ? _pendingLoad->_count : 0; }

  // The tables hold no references (the directories' loads do); a manager
  // made outside the object system creates them in userInstantiate.
  kwNameNonRefObjectHashTable* _directories = nullptr;
  kwStringInsensitiveNonRefObjectHashTable* _directoryPaths = nullptr;
  kwObjectDirectoryList* _pending = nullptr;
  kwObjectDirectoryList* _pendingLoad = nullptr;

 private:
  kwObjectDirectory* loadStep(const char* path, const kwName& name, kwBlockingType blocking,
                              const kwObjectLoadParameters* parameters, kwObjectRefVector<kwObjectDirectory>& visited);
  void unloadStep(kwObjectDirectory* directory, kwObjectRefVector<kwObjectDirectory>& visited);
  void removeFromTables(kwObjectDirectory* directory);
};

}  // namespace Core
