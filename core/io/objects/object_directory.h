#pragma once

#include <cstdint>

#include "core/io/kwx/kwx_unresolved_entry_list.h"
#include "core/io/objects/info.h"
#include "core/io/objects/object_load_parameters.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/containers/vector.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/handles/name.h"
#include "core/object/meta/object_ref_vector.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/core_enums.h"
#include "core/runtime/text/string_ref.h"

// kwObjectDirectory: the objects of one object file with their names and
// namespaces.
//
//   _objectList     the objects in file order, one reference each
//   _nameList       with _useNameList: one name per object (empty: unnamed)
//   _namespaceList  with _useNamespaceList: one namespace per object (empty:
//                   the directory's own namespace, its `_name`)
//
// The two name lists are created lazily by the first insert that needs them
// and are then kept exactly as long as the object list. Names compare by
// their 32-bit case-insensitive hash only.
//
// Loads: `load` resets the directory, picks a loader (explicit, by file
// type, or kwObjectLoader::chooseLoader), reads, then retries the pending
// references of this directory and of its transitive dependencies. A
// directory whose `_loader` is set is still loading (asynchronous reads
// only). References into other files that could not be resolved yet stay in
// the list of unresolved externals until a later resolveExternals.
//
// Unresolved externals: one text-reader record (kwKWXUnresolvedEntry) per
// reference from a holder into another file. With a field, the resolved
// object is stored into the holder by the field's kind (element `_index` of
// arrays, vectors and memory blocks); without one the holder is a container
// that resolves its element itself. The holder is not counted (an object of
// the directory). A record's texts (`_reference` "namespace.name", `_key`
// for hash-table elements or null; `_namespace` and `_value` stay null) are
// interned strings the directory keeps alive in `_unresolvedTexts`, one
// reference per record text: they outlive the document they were read from
// and go with the records (a resolving pass keeps only the texts of the
// records left; reset and release drop them all). A copy of a directory
// gets records of its own, whose texts it holds itself.
//
// Directories are normally created, named, counted and shared by the
// object stream manager (object_stream_manager.h).

namespace Core {

class kwContainer;
class kwMetaField;
class kwObjectDirectory;
class kwObjectLoader;
class kwThumbnailSet;

// Flag of an unresolved external: look the handle up by the two hashes
// only (the names were discarded). Bit 2, clear of the text reader's own
// bits, which containers set and clear while resolving.
constexpr uint32_t kwUnresolvedHashOnlyFlag = 4u;

// Memory blocks a directory owns (the KWZ loader keeps its sections here).
// The memory blocks a directory holds for its objects (it frees each one).
using kwDirectoryMemoryList = kwMemoryList;

#define KW_FIELDS_kwObjectDirectory(F)                                                                       \
  F(_name, kwNameMetaField)                                                                                  \
  F(_path, kwStringMetaField)                                                                                \
  F(_objectList, kwObjectRefMetaField, kwRefersTo<kwObjectList>(), kwConstruct(), kwReconstruct())           \
  F(_useNameList, kwBoolMetaField, kwDefault(true))                                                          \
  F(_nameList, kwObjectRefMetaField, kwRefersTo<kwNameList>(), kwConstruct(), kwReconstruct())               \
  F(_useNamespaceList, kwBoolMetaField)                                                                      \
  F(_namespaceList, kwObjectRefMetaField, kwRefersTo<kwNameList>(), kwConstruct(), kwReconstruct())          \
  F(_memory, kwObjectRefMetaField, kwRefersTo<kwMemoryList>(), kwNotPersistent())                            \
  F(_memoryUsage, kwSizeTypeMetaField, kwNotPersistent())                                                    \
  F(_childMemoryUsage, kwSizeTypeMetaField, kwNotPersistent())                                               \
  F(_readFileWorkingParentDirectory, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{kWorkingParentStorage}) \
  F(_loaderData, kwObjectRefMetaField, kwRefersTo<kwObject>(), kwNotPersistent())                            \
  F(_loader, kwObjectRefMetaField, kwRefersTo<kwObjectLoader>(), kwNotPersistent())                          \
  F(_sourceFileType, kwEnumMetaField, kwEnumOf{&getObjectDirectoryFileTypeMetaEnum})                        \
  F(_loadCount, kwIntMetaField, kwNotPersistent())                                                           \
  F(_unloadOnRelease, kwBoolMetaField, kwNotPersistent())                                                    \
  F(_debugObjects, kwObjectRefMetaField, kwRefersTo<kwObjectList>(), kwNotPersistent())                      \
  F(_dependencies, kwVectorMetaField, kwVectorOfRefsTo<kwObjectDirectory>(), kwNotPersistent())              \
  F(_unresolvedExternals, kwObjectRefMetaField, kwRefersTo<kwKWXUnresolvedEntryList>(), kwConstruct(),         \
    kwReconstruct(), kwNotPersistent())                                                                      \
  F(_thumbnails, kwObjectRefMetaField, kwRefersTo<kwObject>())                                              \
  F(_userSpecifiedPaths, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{kUserSpecifiedPathsStorage})

class kwStaticMetaField;
extern void (*const kWorkingParentStorage)(kwStaticMetaField*);
extern void (*const kUserSpecifiedPathsStorage)(kwStaticMetaField*);

// A generated object name: the class name and a counter in hexadecimal, cut
// to 255 characters. Writes `text` and returns its length.
constexpr int kGeneratedNameCapacity = 256;
int kwFormatGeneratedName(char (&text)[kGeneratedNameCapacity], const char* className, unsigned counter);

class kwObjectDirectory : public kwObject {
  KW_CLASS(kwObjectDirectory, kwObject, KW_FIELDS_kwObjectDirectory)
  kwObjectDirectory() = default;
  void userRelease() override;
  // A copy's records are its own (see above).
  void userShallowCopy(kwObject* source) override;
  void userDeepCopy(kwObject* source) override;
  // A directory written, copied or walked as an object has every name made
  // first.
  void preWrite() override;
  void clean() override;

  // The info object of a KWB file: its objects, names, namespaces and the
  // external directories it names (registered as "kwObjectDirectoryKWBInfo").
  class kwObjectDirectoryKWBInfo;

  // ---- Loading ----
  int load(const char* path, kwBlockingType blocking, const kwObjectLoadParameters* parameters);
  // Releases everything the directory holds; the name, path, file type,
  // load count, _useNameList and _unloadOnRelease survive.
  void reset();
  // `_path` becomes the full engine path of path.
  void setPath(const char* path);
  // With a loader attached, its updateRead; else 1.
  int updateRead(kwBlockingType blocking);
  bool isLoading() const { return _loader != nullptr; }

  // ---- Objects ----
  // Inserts at index (clamped to the count) with a namespace and a name
  // (either may be null or empty). 0 on success, 1 on failure.
  int insertObject(int index, kwObject* object, const kwName& nameSpace, const kwName& name);
  int insertObject(int index, kwObject* object, const char* nameSpace, const char* name);
  // At the end (the readers' call).
  int addObject(kwObject* object, const kwName& nameSpace, const kwName& name);
  int addObject(kwObject* object, const char* nameSpace = nullptr, const char* name = nullptr);
  // Inserts with an empty namespace and, when asked, a generated name
  // "<class name><hex counter>" unique among the names of the directory's
  // own namespace (the counter starts at the object count). The taken
  // names are looked up in an index, not scanned.
  int addObjectWithGeneratedName(int index, kwObject* object, bool generateName);
  // The name list with every name made (null when the directory has none).
  // Generated names of objects appended by addObjectWithGeneratedName are
  // made on first need, in order, exactly as they would have been made at
  // the insert: read the names through this or getObjectName, never
  // through `_nameList` directly.
  const kwNameList* getNameList() const;
  // Removes the first occurrence with its name and namespace; 1 when the
  // object is not in the directory.
  int removeObject(kwObject* object);

  int getObjectCount() const { return _objectList != nullptr ? _objectList->_count : 0; }
  kwObject* getObject(int index) const { return _objectList->getAt(index); }
  // The name and namespace entries of object i (the empty name without the
  // lists).
  const kwName& getObjectName(int index) const;
  const kwName& getObjectNamespace(int index) const;
  // Only with the name list: the first object with that name hash and that
  // namespace hash (0 for the empty namespace); null when none.
  kwObject* getObjectByName(const kwName& nameSpace, const kwName& name) const;
  kwObject* getObjectByName(const char* nameSpace, const char* name) const;
  kwObject* getObjectByName(const char* name) const;
  // The n-th object (from 0, list order) of the class or a class derived
  // from it.
  kwObject* getObjectByType(const kwMetaObject* meta, int n) const;
  kwObject* const* begin() const;
  kwObject* const* end() const;

  // ---- References into other directories ----
  // The object a "namespace.name" text names: a dependency named like the
  // namespace first, then the handle system. Sets *unresolved (when given)
  // for a null answer. The directory's own objects are not searched. No
  // reference is added.
  kwObject* findObjectByReference(const char* text, bool hashOnly, bool* unresolved) const;
  // Records a reference still to be resolved (the texts are interned and
  // kept by the directory). 1 when the list cannot be made or grown.
  int addUnresolvedExternal(kwObject* holder, kwMetaField* field, int index, const char* reference,
                            const char* key = nullptr, uint32_t flags = 0);
  int getUnresolvedExternalCount() const { return _unresolvedExternals != nullptr ? _unresolvedExternals->getCount() : 0; }
  const kwKWXUnresolvedEntry& getUnresolvedExternal(int i) const { return (*_unresolvedExternals)[i]; }
  // Retries the pending references of the transitive dependencies, then of
  // this directory; 1 when any remain.
  int resolveExternals();
  // Retries this directory's own pending references; 1 when some remain.
  int resolveUnresolvedExternals();
  // Fills out with the transitive dependencies (depth first, pre-order,
  // each once, the directory itself excluded, one reference each); with
  // prune, then drops those whose objects are all objects of this directory
  // too (pruneCoveredDirectories).
  void collectDependencies(kwObjectRefVector<kwObjectDirectory>& out, bool prune = true) const;
  // Removes (and releases) every entry of the array whose objects all
  // belong to the directory; an entry without objects goes too. The order
  // of the rest stays.
  static void pruneCoveredDirectories(const kwObjectDirectory* directory, kwObjectRefVector<kwObjectDirectory>& array);
  // Appends a dependency (one reference) unless present. The dependency
  // stands for one counted load of the stream manager that the caller made
  // and hands over: releaseDependencies unloads it.
  void addDependency(kwObjectDirectory* directory);
  int getDependencyCount() const { return _dependencies.getCount(); }
  kwObjectDirectory* getDependency(int i) const { return _dependencies[i]; }
  // Empties `_dependencies` and unloads each former dependency through the
  // stream manager.
  void releaseDependencies();

  // ---- Owned memory ----
  // Takes over a block that the directory frees at reset.
  int addMemoryBlock(const kwMemory& block);

  const kwName& getName() const { return _name; }
  void setName(const kwName& name) { _name = name; }
  void setName(const char* name) { _name = kwName(name); }
  const char* getPath() const { return _path.c_str(); }

  // Registration step: the static fields and the name lists' registration
  // join with the static, name and name-list kinds.
  static kwObjectDirectory* _readFileWorkingParentDirectory;  // not counted; read by nothing here
  static kwStringRefList* _userSpecifiedPaths;                 // read by nothing here

  kwName _name;
  kwStringRef _path;
  kwObjectList* _objectList = nullptr;
  bool _useNameList = true;
  bool _useNamespaceList = false;
  // Created with the directory (or by the first insert of a directory made
  // outside the object system); each holds one name per object while its
  // flag is set.
  kwNameList* _nameList = nullptr;
  kwNameList* _namespaceList = nullptr;
  kwMemoryList* _memory = nullptr;
  size_t _memoryUsage = 0;
  size_t _childMemoryUsage = 0;
  kwObject* _loaderData = nullptr;
  kwObjectLoader* _loader = nullptr;
  kwFileType _sourceFileType = kAuto;
  int _loadCount = 0;
  bool _unloadOnRelease = false;
  kwObjectList* _debugObjects = nullptr;
  kwObjectRefVector<kwObjectDirectory> _dependencies;
  // Created with the directory (or by the first record of a directory made
  // outside the object system).
  kwKWXUnresolvedEntryList* _unresolvedExternals = nullptr;
  kwObject* _thumbnails = nullptr;  // a kwThumbnailSet

  // After a read: holds every object of `created` (the objects the read
  // made) that the directory's objects reach through any reference but that
  // the directory does not list, so that uncounted references to them stay
  // valid once the reader drops what it made. Released by reset.
  void holdReachedObjects(kwObjectList* created);
  // Objects that reads into this directory could not make (unknown or
  // refused classes): each reader reports them and counts them here, so a
  // tool can tell a conversion that lost objects. Reset by reset.
  void countLostObject() { ++_lostObjects; }
  int getLostObjectCount() const { return _lostObjects; }

 private:
  // The objects holdReachedObjects keeps alive (counted). Not a field.
  kwObjectList* _heldObjects = nullptr;
  int _lostObjects = 0;  // not a field
  // The names the generated names must avoid: name hash -> how many objects
  // carry that name with an empty namespace (the empty-key hash counted
  // apart). Built by the first generated name, kept by insertObject,
  // removeObject and reset, and trusted only while the name list is the
  // one it was built from with the count it last saw; otherwise it is
  // rebuilt. Not a field: a copy or a read of the directory starts without.
  kwIntIntPassThroughHashTable* _takenNames = nullptr;
  const kwNameList* _takenNamesList = nullptr;
  int _takenNamesCount = -1;
  int _takenEmptyKeyNames = 0;
  bool takenNamesCurrent() const;
  void dropTakenNames();
  int rebuildTakenNames();
  void countTakenName(const kwName& nameSpace, const kwName& name, int delta);
  bool isGeneratedNameTaken(const kwName& candidate);

  // Names still to be generated: the objects at [_pendingNamesFrom,
  // _pendingNamesFrom + _pendingNames) of the object list were appended
  // with a generated name while the name list held _pendingNamesFrom
  // names. Every other change of the lists makes them first, so that each
  // name is what the insert would have made. Not fields: copies, saves and
  // walks of the directory make them first (clean, preWrite,
  // userShallowCopy).
  int _pendingNamesFrom = 0;
  int _pendingNames = 0;
  // Appends object with its generated name left to be made; 1 on failure.
  int appendWithPendingName(kwObject* object);
  // Makes the pending names (const: the names are there as if made at the
  // insert).
  void makePendingNames() const {
    if (_pendingNames != 0) const_cast<kwObjectDirectory*>(this)->generatePendingNames();
  }
  void generatePendingNames();
  // The generated name of object for a directory of `counter` objects:
  // "<class name><hex counter>", the counter raised past taken names.
  kwName generatedNameFor(kwObject* object, unsigned counter);

  // The texts of the records in _unresolvedExternals, one reference per
  // record text. Not a field: a copy rebuilds it from its own records.
  kwVector<kwStringRef> _unresolvedTexts;
  // The interned form of text (null stays null), kept in _unresolvedTexts;
  // false when it cannot be kept.
  bool keepText(const char* text, const char** kept);
  // Makes _unresolvedTexts hold exactly the texts of the present records.
  void rebuildUnresolvedTexts();
  void dropUnresolvedExternals();
  bool resolveRecord(kwKWXUnresolvedEntry& record);
  // 1 when a name list could not be created.
  int ensureNameLists(bool needNames, bool needNamespaces);
  static int nameCount(const kwNameList* list) { return list != nullptr ? list->_count : 0; }
};

#define KW_FIELDS_kwObjectDirectoryKWBInfo(F)                                                    \
  F(_objects, kwObjectRefMetaField, kwRefersTo<kwObjectList>(), kwConstruct(), kwReconstruct()) \
  F(_names, kwObjectRefMetaField, kwRefersTo<kwNameList>(), kwConstruct(), kwReconstruct())     \
  F(_externalDirectories, kwVectorMetaField, kwVectorOf<ExternalDirectoryInfoMetaField>())      \
  F(_namespaces, kwObjectRefMetaField, kwRefersTo<kwNameList>(), kwConstruct(), kwReconstruct())

class kwObjectDirectory::kwObjectDirectoryKWBInfo : public kwInfo {
  KW_CLASS(kwObjectDirectoryKWBInfo, kwInfo, KW_FIELDS_kwObjectDirectoryKWBInfo)
  kwObjectDirectoryKWBInfo() = default;
  void userRelease() override;

  // Element i of the two name lists names object i (shorter lists: the
  // missing names are empty).
  kwObjectList* _objects = nullptr;
  kwNameList* _names = nullptr;
  kwVector<ExternalDirectoryInfo> _externalDirectories;
  kwNameList* _namespaces = nullptr;
};
using kwObjectDirectoryKWBInfo = kwObjectDirectory::kwObjectDirectoryKWBInfo;

KW_TYPED_OBJECT_LIST(kwObjectDirectoryList, kwObjectDirectory)

}  // namespace Core
