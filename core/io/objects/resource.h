#pragma once

#include "core/io/objects/directory.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// kwResource: a collection of in-file directories that keeps directories of
// other files loaded while files refer into them. Core keeps one global
// resource (created at start-up with an empty directory named "system");
// a resource that does not find a directory asks the global one.

namespace Core {

#define KW_FIELDS_kwResource(F)                                                                             \
  F(_directoryList, kwObjectRefMetaField, kwRefersTo<kwDirectoryList>(), kwConstruct(), kwReconstruct(),     \
    kwNotPersistent())                                                                                      \
  F(_relativeFilePath, kwStringMetaField)                                                                   \
  F(_absoluteFilePath, kwStringMetaField)                                                                   \
  F(_autoCompatibility, kwBoolMetaField, kwDefault(true))                                                   \
  F(_KWBSharingState, kwBoolMetaField, kwDefault(true))                                                     \
  F(_KWBChunkSize, kwIntMetaField, kwDefault(131072))                                                       \
  F(_useMemoryPoolAssignmentsState, kwBoolMetaField, kwDefault(true))                                       \
  F(_referenceResolverSet, kwObjectRefMetaField, kwRefersTo<kwReferenceResolverSet>())

class kwResource : public kwObject {
  KW_CLASS(kwResource, kwObject, KW_FIELDS_kwResource)
  kwResource() = default;

  // The first directory whose name equals the text byte for byte; else,
  // unless this is the global resource, the global resource's answer.
  kwDirectory* findDirectory(const char* name) const;
  // Appends (one reference) unless present.
  void addDirectory(kwDirectory* directory);
  // Reads "<relative>/<name>", then "<absolute>/<name>" (each only when
  // that path is set), then the bare name into the directory; the first
  // read that yields entries wins. The directory, or null.
  kwDirectory* readDirectoryFile(kwDirectory* directory);
  // Drops one load reference of the named directory (this resource becomes
  // its managing resource when it has none).
  void releaseDirectoryByName(const char* name);
  // Removes the directory from the list (dropping the list's reference).
  void removeDirectory(kwDirectory* directory);
  // Drops one load reference of every directory held (over a copy).
  void releaseAll();
  // Empties the list.
  void removeAll();
  int getDirectoryCount() const;

  // The Core's global resource while the Core runs (or a caller set one).
  static kwResource* getGlobal() { return _global; }
  static void setGlobal(kwResource* resource) { _global = resource; }

  bool _useMemoryPoolAssignmentsState = true;
  kwDirectoryList* _directoryList = nullptr;
  kwStringRef _relativeFilePath;
  kwStringRef _absoluteFilePath;
  bool _autoCompatibility = true;
  bool _KWBSharingState = true;
  int _KWBChunkSize = 131072;
  kwReferenceResolverSet* _referenceResolverSet = nullptr;

 private:
  static inline kwResource* _global = nullptr;
};

}  // namespace Core
