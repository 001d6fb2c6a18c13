#pragma once

#include "core/io/objects/dir_entry.h"
#include "core/runtime/text/string_ref.h"

// Entries for objects outside the file:
//   kwExternalDirEntry      an object of another KWB file, by directory name
//                           and entry name (or index); loaded through the
//                           global resource
//   kwExternalIndexedEntry  entry `_entryIndex` of directory `_directoryIndex`
//                           of the file's external directory list
//   kwExternalInfoEntry     what an info of an external directory provides
//                           under a key
//   kwExternalObjectEntry   an object by handle name (namespace, name)
// The directory and object kinds count their `_ref`.

namespace Core {

class kwDirectory;
class kwExternalDirEntry;
class kwMetaObject;

// A caller's way of loading what an external directory entry names: sets
// the entry's reference (setRef) when it finds the object; 0 on success.
using kwUserLoadFunction = int (*)(kwExternalDirEntry* entry, kwDirectory* file);

#define KW_FIELDS_kwExternalDirEntry(F)                         \
  F(_directoryName, kwStringMetaField, kwDefault("Quillon"))    \
  F(_entryName, kwStringMetaField, kwDefault("default"))        \
  F(_entryIndex, kwIntMetaField)                                \
  F(_externalFilePath, kwStringMetaField, kwNotPersistent())

class kwExternalDirEntry : public kwDirEntry {
  KW_CLASS(kwExternalDirEntry, kwDirEntry, KW_FIELDS_kwExternalDirEntry)
  kwExternalDirEntry() = default;

  void setRef(void* object) override;
  // Takes the file's base path and loads the directory through
  // loadExternal; 1 (with a warning and the file's critical-failure flag)
  // when no object comes of it.
  int instantiate(kwDirectory* file) override;

  // The two operations this entry adds.
  // Finds `_directoryName` in the global resource (creating an empty
  // directory there when absent) and asks it for the entry; else
  // loadExternalDirect, then the user function. Found objects are also
  // entered in that directory for later entries. True with a reference.
  virtual bool loadExternal(kwUserLoadFunction userLoadFunction);
  // Reads the file `_directoryName` (then `_externalFilePath`/`_directoryName`)
  // with a KWB file object and takes the entry named `_entryName`, else the
  // one named "root".
  virtual bool loadExternalDirect(kwUserLoadFunction userLoadFunction);

  kwStringRef _directoryName;
  kwStringRef _entryName;
  int _entryIndex = 0;
  kwStringRef _externalFilePath;
};

#define KW_FIELDS_kwExternalIndexedEntry(F)                                                 \
  F(_directoryIndex, kwIntMetaField)                                                        \
  F(_entryIndex, kwIntMetaField)                                                            \
  F(_entryType, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotPersistent())        \
  F(_entryTypeIndex, kwIntMetaField, kwDefault(-1))                                         \
  F(_objectType, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotPersistent())       \
  F(_objectTypeIndex, kwIntMetaField, kwDefault(-1))

class kwExternalIndexedEntry : public kwDirEntry {
  KW_CLASS(kwExternalIndexedEntry, kwDirEntry, KW_FIELDS_kwExternalIndexedEntry)
  kwExternalIndexedEntry() = default;
  // Object `_entryIndex` of external directory `_directoryIndex` becomes
  // this entry's object (nothing when either is out of range).
  void resolve(kwDirectory* file) override;

  int _directoryIndex = 0;
  int _entryIndex = 0;
  kwMetaObject* _entryType = nullptr;
  int _entryTypeIndex = -1;
  kwMetaObject* _objectType = nullptr;
  int _objectTypeIndex = -1;
};

#define KW_FIELDS_kwExternalInfoEntry(F)         \
  F(_key, kwStringMetaField)                     \
  F(_directoryIndex, kwIntMetaField, kwDefault(-1)) \
  F(_infoName, kwStringMetaField)

class kwExternalInfoEntry : public kwDirEntry {
  KW_CLASS(kwExternalInfoEntry, kwDirEntry, KW_FIELDS_kwExternalInfoEntry)
  kwExternalInfoEntry() = default;
  void setRef(void* object) override;
  // The first info named `_infoName` of external directory
  // `_directoryIndex` answers `_key`; 1 (critical failure) without one.
  int instantiate(kwDirectory* file) override;

  kwStringRef _key;
  int _directoryIndex = -1;
  kwStringRef _infoName;
};

#define KW_FIELDS_kwExternalObjectEntry(F) \
  F(_resolveNamespace, kwStringMetaField)  \
  F(_resolveName, kwStringMetaField)

class kwExternalObjectEntry : public kwDirEntry {
  KW_CLASS(kwExternalObjectEntry, kwDirEntry, KW_FIELDS_kwExternalObjectEntry)
  kwExternalObjectEntry() = default;
  void setRef(void* object) override;
  void retainRef(void* object) override;
  void releaseRef(void* object) override;
  void retainSharedRef(void* object) override;
  void releaseSharedRef(void* object) override;
  // Resolves (namespace, name): the file's dependencies, its resolver set,
  // the global resolver set, then the handle system; 1 (critical failure)
  // when nothing answers.
  int instantiate(kwDirectory* file) override;

  kwStringRef _resolveNamespace;
  kwStringRef _resolveName;
};

}  // namespace Core
