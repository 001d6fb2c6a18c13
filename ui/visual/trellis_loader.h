#pragma once

#include "core/io/objects/object_directory.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"

// Loads and unloads the UI's object files (the root file, the domains'
// menu files, the models' files) through the object stream manager,
// keeping the directories it loaded. Before a directory goes, every queued
// event whose sender is one of its UI objects is run to its end, so that no
// event outlives its sender.
//
// A file that does not load, or is damaged, gets the object-file reader's
// report naming it; the loader adds nothing then.

namespace Core {
class kwFilePath;
class kwMemoryPool;
}

class TrellisLoader;

#define KW_FIELDS_TrellisLoader(F)                                                                            \
  F(_directories, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObjectDirectoryList>(), Core::kwConstruct(), \
    Core::kwReconstruct())                                                                                    \
  F(_fileExtension, Core::kwStringMetaField)                                                                  \
  F(_assertObjectLifetimes, Core::kwStaticMetaField,                                                          \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                               \
        &Core::kwStaticStorage<&TrellisLoader::_assertObjectLifetimes, &TrellisLoader::_classMeta,             \
                               Core::kwBoolMetaField>})

class TrellisLoader : public Core::kwObject {
  KW_CLASS(TrellisLoader, Core::kwObject, KW_FIELDS_TrellisLoader)
  TrellisLoader() = default;

  // ---- Virtual operations, in slot order ----
  virtual void hook() {}
  // Unloads the directories from the last loaded to the first.
  virtual void unloadAll();
  // The directory of the path (its extension replaced by _fileExtension
  // when that is set), or null; null or empty text gives null. The caller
  // holds one reference on what it gets.
  virtual Core::kwObjectDirectory* load(const char* path, Core::kwMemoryPool* pool, int flags);
  virtual Core::kwObjectDirectory* loadPath(Core::kwFilePath* path, Core::kwMemoryPool* pool, int flags);
  virtual void unloadByPath(const char* path);
  virtual void unload(Core::kwObjectDirectory* directory);

  Core::kwObjectDirectoryList* _directories = nullptr;  // made with the loader
  Core::kwStringRef _fileExtension;                     // ".kwz" after framework start-up
  inline static bool _assertObjectLifetimes = true;     // not read by the loader

 private:
  // The engine path of a text with the extension rule (empty when the
  // text makes no path).
  bool makePath(const char* text, Core::kwFilePath* path) const;
  // Runs out the queued events of the directory's UI objects and drops one
  // load of it.
  void release(Core::kwObjectDirectory* directory);
};
