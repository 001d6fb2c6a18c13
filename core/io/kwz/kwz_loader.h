#pragma once

#include <cstdint>

#include "core/io/kwz/kwz_decoder.h"
#include "core/io/kwz/kwz_format.h"
#include "core/io/objects/object_load_parameters.h"
#include "core/io/objects/object_loader.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/vector.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/object_ref_vector.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// The KWZ loader: a state machine that each update advances as far as the
// finished reads allow, so that a load runs without blocking while the file
// context reads in the background.
//
//   Idle -> Opening -> Opened -> ReadingHeader -> ReadHeader
//        -> ReadingSections -> ReadSections -> Finished
//   any failure -> Failed; Aborting -> Failed once its reads are done.
//
// The header read checks magic, version and the data platform 4; then the
// fixup block and every non-empty, non-"MetaData" section are read at once
// into blocks of their own (the section's pool, chosen by name). At
// ReadSections the decoder (kwz_decoder.h) builds the objects; the section
// memory is freed by the cleanup that ends the load, because the decoded
// objects own their storage on this host (the directory gets no section
// memory). The directory keeps every decoded object in its `_debugObjects`
// list, so that its reset and unload release them through their counts.
//
// Every file offset and size of the header is checked against the file's
// size before a read is issued, and a read that returns fewer bytes than it
// asked for fails the load.
//
// Dependencies (TDEP) load through the object stream manager (as the
// binary reader loads its own) and become dependencies of the directory;
// names of their objects (EXNM) resolve among them.
//
// Registered fields: every field of the loader's table, in its order. The
// lists of the fixup passes are registered lists that the loader makes with
// itself (construct; reconstruct) in its own pool, and the decoder fills
// them, so that each list has one store:
//   _vtableList         the meta object of each TMET class (on this host an
//                       object is built through its meta, which stands for
//                       its vtable)
//   _stringList         the TSTR strings, then the texts of RSTR words (they
//                       keep uncounted string fields alive until cleanup)
//   _externalList       a counted handle per EXID pair
//   _memoryHandleList   the record of each TMHN handle, made on the first
//                       RMHN word that names it; the decoder drops its
//                       references and empties the list when it ends
//   _namedExternalList  the object of each EXNM pair (null when unresolved)
//   _loadedData, _loadedPointers, _loadedPools, _workItemSections
//                       one entry per loaded section (null pointer and work
//                       item for an empty one)
//   _root, _names, _namespaces  the ROOT, ONAM and NSPC lists
//   _debugObjects       every decoded object: kept on every load, because
//                       the objects own their storage on this host and the
//                       directory must keep them; it passes to the directory
//   _dependencies       the transitive dependency directories, searched
//                       first for EXNM names
// `_fixupSections` is the fixup block (loader's pool) and `_typeNames` the
// TMET payload inside it. `_referenceResolverSet` (the caller's) and
// `_globalReferenceResolverSet` (the external-reference system's) are held
// with a reference; `_resolverContext` gets the directory's object list as
// its root objects and the path as its base path. EXNM names resolve
// through findNamedExternal.
// Cleanup empties every list (the handles of `_externalList` included: the
// vector kind releases object elements only) and frees the fixup block; the
// release runs cleanup, and the field pass then releases the lists.
// `_parsed` is the header read from `_header`, not a field.

namespace Core {

class kwFileDescriptor;
class kwFileWorkItem;
class kwFileWorkItemList;
class kwHandleMemoryList;
class kwMemoryList;
class kwMemoryPool;
class kwNameList;
class kwNonRefCountedObjectList;
class kwObjectDirectory;
class kwObjectList;
class kwRawRefList;
class kwReferenceResolverContext;
class kwReferenceResolverSet;
class kwStaticMetaField;
class kwStringRefList;

extern void (*const kKWZIgnoreVersionMismatchStorage)(kwStaticMetaField*);

#define KW_FIELDS_kwKWZLoader(F)                                                                              \
  F(_fileName, kwStringMetaField)                                                                             \
  F(_rootAllObjects, kwBoolMetaField)                                                                         \
  F(_fixupSections, kwRawRefMetaField)                                                                        \
  F(_header, kwRawRefMetaField)                                                                               \
  F(_vtableList, kwObjectRefMetaField, kwRefersTo<kwRawRefList>(), kwConstruct(), kwReconstruct())            \
  F(_stringList, kwObjectRefMetaField, kwRefersTo<kwStringRefList>(), kwConstruct(), kwReconstruct())         \
  F(_externalList, kwVectorMetaField, kwVectorOf<kwHandleMetaField>())                                        \
  F(_memoryHandleList, kwObjectRefMetaField, kwRefersTo<kwHandleMemoryList>(), kwConstruct(), kwReconstruct()) \
  F(_namedExternalList, kwObjectRefMetaField, kwRefersTo<kwObjectList>(), kwConstruct(), kwReconstruct())     \
  F(_loadedData, kwObjectRefMetaField, kwRefersTo<kwMemoryList>(), kwConstruct(), kwReconstruct())            \
  F(_loadedPointers, kwObjectRefMetaField, kwRefersTo<kwRawRefList>(), kwConstruct(), kwReconstruct())        \
  F(_loadedPools, kwObjectRefMetaField, kwRefersTo<kwNonRefCountedObjectList>(), kwConstruct(), kwReconstruct()) \
  F(_root, kwObjectRefMetaField, kwRefersTo<kwObjectList>())                                                  \
  F(_names, kwObjectRefMetaField, kwRefersTo<kwNameList>())                                                   \
  F(_namespaces, kwObjectRefMetaField, kwRefersTo<kwNameList>())                                              \
  F(_state, kwEnumMetaField, kwEnumOf{&getKWZLoaderStateMetaEnum})                                            \
  F(_file, kwObjectRefMetaField, kwRefersTo<kwFileDescriptor>())                                              \
  F(_fileWorkItem, kwObjectRefMetaField, kwRefersTo<kwFileWorkItem>())                                        \
  F(_workItemSections, kwObjectRefMetaField, kwRefersTo<kwFileWorkItemList>(), kwConstruct(), kwReconstruct()) \
  F(_output, kwObjectRefMetaField, kwRefersTo<kwObjectDirectory>())                                           \
  F(_loadingPool, kwObjectRefMetaField, kwRefersTo<kwMemoryPool>(), kwNotCounted())                           \
  F(_typeNames, kwRawRefMetaField)                                                                            \
  F(_memPoolSuffix, kwStringMetaField)                                                                        \
  F(_assertObjectLifetimes, kwBoolMetaField, kwNotPersistent())                                               \
  F(_debugObjects, kwObjectRefMetaField, kwRefersTo<kwObjectList>(), kwNotPersistent())                       \
  F(_referenceResolverSet, kwObjectRefMetaField, kwRefersTo<kwReferenceResolverSet>())                        \
  F(_globalReferenceResolverSet, kwObjectRefMetaField, kwRefersTo<kwReferenceResolverSet>())                  \
  F(_resolverContext, kwObjectRefMetaField, kwRefersTo<kwReferenceResolverContext>(), kwConstruct(), kwReconstruct()) \
  F(_dependencies, kwVectorMetaField, kwVectorOfRefsTo<kwObjectDirectory>())                                  \
  F(_objectDirectory, kwObjectRefMetaField, kwRefersTo<kwObjectDirectory>())                                  \
  F(_dependenciesLoaded, kwBoolMetaField)                                                                     \
  F(_discardObjectNames, kwBoolMetaField)                                                                     \
  F(_ignoreMetaObjectVersionMismatch, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{kKWZIgnoreVersionMismatchStorage})

class kwKWZLoader : public kwObject {
  KW_CLASS(kwKWZLoader, kwObject, KW_FIELDS_kwKWZLoader)
 public:
  enum State : int32_t {
    kStateIdle = 0,
    kStateOpening = 1,
    kStateOpened = 2,
    kStateReadingHeader = 3,
    kStateReadHeader = 4,
    kStateReadingSections = 5,
    kStateReadSections = 6,
    kStateFinished = 7,
    kStateAborting = 8,
    kStateFailed = 9,
  };

  kwKWZLoader() = default;
  void userRelease() override;

  // Starts a load of path into directory; runs the first update.
  int start(const char* path, kwObjectDirectory* directory, kwBlockingType blocking, kwMemoryPool* pool);
  // 0 while the load goes on or when it finished; 1 when it failed (state
  // kStateFailed, every resource released).
  int update(kwBlockingType blocking);
  State getState() const { return _state; }

  // The object an EXNM pair names with one reference for the caller, or
  // null: the entry
  // of that name (empty namespace) in the dependency directory named like
  // the namespace, among `_dependencies`; then the resolver of the
  // namespace in `_referenceResolverSet`, then in
  // `_globalReferenceResolverSet`; then the output directory's reference
  // lookup (its direct dependencies and the handle system).
  kwObject* findNamedExternal(const char* nameSpace, const char* name) const;

  // Empties the lists the decoder fills (vtables, strings, externals,
  // memory handles, named externals, root, names, namespaces, debug
  // objects), dropping every reference they hold.
  void emptyDecodedLists();
  // Drops the reference each record of `_memoryHandleList` holds and
  // empties the list.
  void releaseMemoryHandles();

  // Skips the layout-hash check of every load (class-wide).
  static bool _ignoreMetaObjectVersionMismatch;

  kwStringRef _fileName;
  bool _rootAllObjects = false;
  void* _fixupSections = nullptr;               // the fixup block, in the loader's pool
  uint8_t* _header = nullptr;                   // kwKWZHeaderSize bytes in the loader's pool
  kwRawRefList* _vtableList = nullptr;          // kwMetaObject* per TMET class
  kwStringRefList* _stringList = nullptr;
  kwVector<kwHandle> _externalList;             // EXID
  kwHandleMemoryList* _memoryHandleList = nullptr;  // TMHN records (one reference each)
  kwObjectList* _namedExternalList = nullptr;   // EXNM
  kwMemoryList* _loadedData = nullptr;          // one block per loaded section
  kwRawRefList* _loadedPointers = nullptr;      // the block's data, null for an empty section
  kwNonRefCountedObjectList* _loadedPools = nullptr;  // kwMemoryPool per section
  kwObjectList* _root = nullptr;
  kwNameList* _names = nullptr;
  kwNameList* _namespaces = nullptr;
  State _state = kStateIdle;
  kwFileDescriptor* _file = nullptr;
  kwFileWorkItem* _fileWorkItem = nullptr;
  kwFileWorkItemList* _workItemSections = nullptr;  // null for empty sections
  kwObjectDirectory* _output = nullptr;
  kwMemoryPool* _loadingPool = nullptr;         // not counted; replaces the Default pool for sections
  const char* _typeNames = nullptr;             // the TMET payload, inside the fixup block
  kwStringRef _memPoolSuffix;                   // tried on every section's pool name first
  bool _assertObjectLifetimes = false;
  kwObjectList* _debugObjects = nullptr;
  kwReferenceResolverSet* _referenceResolverSet = nullptr;
  kwReferenceResolverSet* _globalReferenceResolverSet = nullptr;
  kwReferenceResolverContext* _resolverContext = nullptr;
  kwObjectRefVector<kwObjectDirectory> _dependencies;
  kwObjectDirectory* _objectDirectory = nullptr;
  bool _dependenciesLoaded = false;             // the TDEP loads have been issued
  bool _discardObjectNames = false;

 private:
  int readSections(bool blocking);
  int waitForReads(bool blocking, bool* done);
  int buildOutput();
  bool dependencyLoading() const;
  int loadDependencies(bool blocking);
  void freeFixupBlock();
  void cleanup();

  kwKWZHeader _parsed;
};

class kwKWZObjectLoader : public kwObjectLoader {
  KW_CLASS(kwKWZObjectLoader, kwObjectLoader, KW_NO_FIELDS)
 public:
  kwKWZObjectLoader() = default;
  int read(kwObjectDirectory* directory, const char* path, kwBlockingType blocking,
           const kwObjectLoadParameters* parameters) override;
  const char* getExtension() const override { return "kwz"; }
  const char* getName() const override { return "Kilnworks Platform"; }
  const char* getPlatformName() const override { return "Kilnworks"; }
  bool testFileMemory(const void* memory, uint32_t size) const override {
    return size >= 4 && kwKWZLoad32(memory) == kwKWZMagic;
  }
  uint32_t getTestFileMemorySize() const override { return 4; }
  int updateRead(kwObjectDirectory* directory, kwBlockingType blocking) override;
};

// Registers the loader classes (the object loader enters the loader table
// as it registers).
void kwRegisterKWZClasses();

}  // namespace Core
