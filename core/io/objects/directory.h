#pragma once

#include <cstdint>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <cstdint>

#include "core/io/objects/dir_entry.h"
#include "core/io/objects/external_entries.h"
#include "core/io/objects/info.h"
#include "core/io/objects/pointer_positions.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/containers/vector.h"
#include "core/object/meta/object_ref_vector.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// kwDirectory: the in-file directory of an object file, an object list of
// directory entries (one per object of the file, memory block held by a
// field, or object outside the file).
//
// Order: entries are kept sorted by the address held in `_ref`, so the entry
// of an object is found by binary search (findEntryForObject). With entry
// sharing (`_refList` set) one entry object may stand for many positions:
// `_refList` then holds the object of every position (sorted by address)
// and getEntry points the shared entry at the object of the position asked
// for each time.
//
// The KWB file class derives from this class and drives it; the file
// operations below are the part of that file the entries use (the file's
// class and kind tables, its version and byte order, its block and record
// streams, its entry pool and failure flag). The base answers are those of
// a directory that is no file: no tables, nothing to read or write.

namespace Core {

class kwMemory;
class kwMemoryPool;
class kwMetaField;
class kwMetaObject;
class kwObjectDirectory;
class kwReferenceResolverContext;
class kwResource;
class kwDirectoryList;

#define KW_FIELDS_kwDirectory(F)                                                                            \
  F(_name, kwStringMetaField)                                                                              \
  F(_externalDirectoryList, kwObjectRefMetaField, kwRefersTo<kwDirectoryList>(), kwConstruct(), kwReconstruct()) \
  F(_infoList, kwObjectRefMetaField, kwRefersTo<kwInfoList>(), kwConstruct(), kwReconstruct())               \
  F(_managingResource, kwObjectRefMetaField, kwRefersTo<kwResource>(), kwNotCounted())                     \
  F(_loadPendingState, kwBoolMetaField)                                                                    \
  F(_validState, kwBoolMetaField)                                                                          \
  F(_compatibleState, kwBoolMetaField)                                                                     \
  F(_loadedRefCount, kwIntMetaField)                                                                       \
  F(_metaFieldPerObjectIndices, kwObjectRefMetaField, kwRefersTo<kwShortListList>())                       \
  F(_concreteState, kwBoolMetaField)                                                                       \
  F(_sharingState, kwBoolMetaField, kwDefault(true))                                                       \
  F(_trackUniqueEntries, kwBoolMetaField)                                                                  \
  F(_uniqueEntryList, kwObjectRefMetaField, kwRefersTo<kwDirectory>())                                     \
  F(_refList, kwObjectRefMetaField, kwRefersTo<kwRawRefList>())                                            \
  F(_alignmentList, kwObjectRefMetaField, kwRefersTo<kwIntList>())                                         \
  F(_autoWriteFilePreProcessState, kwBoolMetaField, kwDefault(true))                                       \
  F(_useMemoryPoolAssignmentsState, kwBoolMetaField, kwDefault(true))                                      \
  F(_forceWriteMemoryPoolInfoFromMetaState, kwBoolMetaField)                                               \
  F(_stringTable, kwObjectRefMetaField, kwRefersTo<kwStringRefList>(), kwConstruct(), kwReconstruct())     \
  F(_stringRefCompatibilityMode, kwBoolMetaField)                                                          \
  F(_referenceResolverSet, kwObjectRefMetaField, kwRefersTo<kwReferenceResolverSet>())                     \
  F(_globalReferenceResolverSet, kwObjectRefMetaField, kwRefersTo<kwReferenceResolverSet>(), kwNotCounted()) \
  F(_resolverContext, kwObjectRefMetaField, kwRefersTo<kwReferenceResolverContext>(), kwConstruct(), kwReconstruct()) \
  F(_objectDirectory, kwObjectRefMetaField, kwRefersTo<kwObjectDirectory>())                               \
  F(_dependencies, kwVectorMetaField, kwVectorOfRefsTo<kwObjectDirectory>())                               \
  F(_handleNames, kwObjectRefMetaField, kwRefersTo<kwUnsignedIntStringHashTable>(), kwConstruct(), kwReconstruct()) \
  F(_memoryPoolIndices, kwVectorMetaField, kwVectorOf<kwUnsignedIntMetaField>())

class kwDirectory : public kwTObjectList<kwDirEntry> {
  KW_CLASS_VIA(kwDirectory, kwObjectList, kwTObjectList<kwDirEntry>, KW_FIELDS_kwDirectory)
  explicit kwDirectory(kwMemoryPool* pool = nullptr) : kwTObjectList<kwDirEntry>(pool) {}
  // Load count 0, the global resolver set, 64 handle-name slots.
  void userInstantiate(bool fromFile) override;
  // Releases the external directories through the managing resource and
  // detaches the infos that point here.
  void userRelease() override;

  // ---- Entries ----
  int getEntryCount() const { return _count; }
  // Entry i; with `_refList` the entry is first pointed at the list's
  // object i and its `_index` set to i. No range check.
  kwDirEntry* getEntry(int i);
  // The entry of the object (or block) at address, or null.
  kwDirEntry* findEntryForObject(const void* address);
  // The position of that entry, -1 when none: findEntryForObject without
  // pointing a shared entry at the object.
  int findEntryIndex(const void* address);
  // The position at which an entry for address belongs (lowest position
  // whose address is not below it; the count when none).
  int findInsertIndex(const void* address) const;
  // Entry i's setRef; with `_refList` and `_uniqueEntryList` also
  // retainRef and `_refList`[i]; with `_alignmentList` its element i.
  void setEntryObject(int i, void* object, int alignment);
  int getEntryAlignment(int i) const;
  // Inserts an entry at its sorted position (by its `_ref`), sets its
  // `_index`; returns the position (-1 on failure). The entries behind it
  // get their new `_index` at the next getEntry or findEntryForObject.
  int insertEntry(kwDirEntry* entry);

  // Builds the entries of everything reachable from root (objects of other
  // files become external entries) and names the root's entry; returns the
  // root's entry index, -1 on failure.
  int addObjectTree(kwObject* root, const char* name);
  // -1 for null or an object with an entry; else the new entry's index.
  int addObjectEntry(kwObject* object, const char* name);
  // -1 unless the object belongs to another file (a dependency names it, a
  // resolver names it, or its handle is in a system namespace).
  int addExternalEntry(kwObject* object, const char* name);
  // The two above for an object just found to have no entry (the tree walk
  // looks first, so they do not search again).
  int addNewObjectEntry(kwObject* object, const char* name);
  int addNewExternalEntry(kwObject* object, const char* name);
  int addRawEntry(kwObject* object, const char* name);
  // ---- Entries shared while they are built (a KWB write with sharing) ----
  // From beginSharedWalk on (only on an empty directory without `_refList`)
  // `_refList` holds the object of every position and counts it through
  // the position's entry (retainSharedRef), and the unnamed objects of one
  // class and recorded pool get one object entry between them, so no entry
  // is made per object. The file's sharing step then merges equal entries
  // as before. False (nothing changed) when the directory has entries or
  // the list cannot be made.
  bool beginSharedWalk();
  bool isSharedWalk() const { return _sharedWalk; }
  // Makes room for about that many positions of a shared building (a hint:
  // more still fit).
  void reserveSharedWalk(int positions);
  // Ends the shared building: the positions are put in address order (so
  // positions found during the walk change), and the entries that may stand
  // for more than one object are handed back (the directory's list holds
  // them).
  std::vector<kwDirEntry*> endSharedWalk();
  // A memory entry for a block held by a field (see kwDirectoryServices).
  int addMemoryEntry(kwMetaField* field, const kwMemory* block, kwMetaField* elementKind, int alignment,
                     const char* name, bool counted);
  // Hands memory entry `index` to one field of the same element kind (null:
  // chars) while a file is read; any other claim is reported and sets the
  // critical-failure flag (see kwDirectoryServices::claimMemoryEntry).
  bool claimMemoryEntry(int index, const kwMetaField* elementKind);
  // Forgets the claims (a new read starts).
  void resetMemoryClaims() { _claimedMemoryEntries.clear(); }
  // The object of the object entry with that name, or null.
  kwObject* findObjectByEntryName(const char* name);
  // The first entry with that name, or null.
  kwDirEntry* findEntryByName(const char* name);

  // ---- The directory's operations after those of the list ----
  // Sets an external entry's reference from this directory (by `_entryName`,
  // else entry `_entryIndex`); false when not found.
  virtual bool resolveExternalEntry(kwExternalDirEntry* entry);
  virtual void dump();

  // ---- File operations (the KWB file overrides them) ----
  virtual bool isObjectFile() const { return false; }
  // Reads a file into this directory; 0 with entries.
  virtual int readFile(const char* /*path*/) { return 1; }
  // Position i of the file's class table, null when none.
  virtual kwMetaObject* getFileMetaObject(int /*index*/) { return nullptr; }
  // The file's kind table: -1 when the file has none, else its length.
  virtual int getFileKindCount() const { return -1; }
  virtual kwMetaField* getFileKind(int /*index*/) { return nullptr; }
  virtual int getFileVersion() const { return 12; }
  // The alignment stored at a position of the file's alignment table (old
  // files), -1 when none.
  virtual int getFileAlignment(int /*position*/) const { return -1; }
  virtual bool isEndianSwap() const { return false; }
  virtual void setCriticalFailure() { _criticalFailure = true; }
  virtual bool hasCriticalFailure() const { return _criticalFailure; }
  // Reads size bytes of the memory section, then the padding to 4.
  virtual int readBlock(void* /*buffer*/, int /*size*/) { return 1; }
  // Writes size bytes to the memory section, then the padding to 4.
  virtual int writeBlock(const void* /*data*/, int /*size*/) { return 1; }
  // Writes a block of count elements of kind type to the memory section,
  // each converted by type->writeRawFieldMem (host elements hostSize bytes
  // apart, file elements fileSize bytes apart), then the padding to 4: 0 or
  // 1 as writeBlock. -1: not done here (the caller converts and calls
  // writeBlock).
  virtual int writeElementBlock(kwMetaField* /*type*/, const void* /*elements*/, int /*count*/, int /*hostSize*/,
                                int /*fileSize*/) {
    return -1;
  }
  // Counts one memory entry of bytes (rounded up to 4) for writing.
  virtual void countMemoryForWrite(int /*bytes*/) {}
  // Reads the record of an object entry's object at the current position.
  virtual int readObjectRecord(kwObject* /*object*/, kwMetaObject* /*meta*/) { return 1; }
  // Moves past the record of an object entry that made no object.
  virtual int skipObjectRecord() { return 0; }
  virtual int writeObjectRecord(kwObject* /*object*/) { return 1; }
  // Records the class for writing and counts the object; its class index.
  virtual int registerObjectForWrite(kwObject* /*object*/, kwMetaObject* /*meta*/) { return -1; }
  // The list of shareable entries of one entry class, null without sharing.
  virtual kwObjectList* getEntryPoolList(kwMetaObject* /*entryClass*/) { return nullptr; }
  virtual const char* getBasePath() const { return ""; }
  virtual kwUserLoadFunction getUserLoadFunction() const { return nullptr; }
  // Bytes of the record being read after source; -1 when unknown.
  virtual int getBytesAvailable(const void* /*source*/) const { return -1; }
  // The object of every position while a read resolves references
  // (kwDirectoryServices::getObjectTable); null when the reader keeps none.
  virtual void* const* getReadObjectTable(int* count, const uint8_t** isObject) {
    *count = 0;
    *isObject = nullptr;
    return nullptr;
  }

  // ---- Infos, pools, handle names, strings ----
  void addInfo(kwInfo* info);
  // Once: every object entry's object runs its platform-write completion.
  void makeObjectsConcrete();
  int addMemoryPoolIndex(kwMemoryPool* pool);
  kwMemoryPool* getMemoryPool(int position) const;
  using kwObject::getMemoryPool;
  void addHandleName(uint32_t id, const kwStringRef& text);
  const kwStringRef* getHandleName(uint32_t id) const;
  // Position of the text in the sorted string table (inserted when new).
  int addToStringTable(const kwStringRef& text);
  void setObjectDirectory(kwObjectDirectory* directory);
  void setStringRefCompatibilityMode(bool mode) { _stringRefCompatibilityMode = mode; }
  // The stored-field map of a class index (see kwDirectoryServices).
  int getStoredFields(int classIndex, const uint16_t** ordinals) const;
  void addDependency(kwObjectDirectory* directory);

  // ---- Load references ----
  void addLoadRef();
  // At 0 or below: the managing resource releases the external directories
  // and drops this directory.
  void releaseLoadRef();

  bool _loadPendingState = false;
  bool _validState = false;
  bool _compatibleState = false;
  int _loadedRefCount = 0;  // changed atomically
  bool _concreteState = false;
  kwReferenceResolverSet* _referenceResolverSet = nullptr;
  kwReferenceResolverSet* _globalReferenceResolverSet = nullptr;
  kwStringRef _name;
  kwDirectoryList* _externalDirectoryList = nullptr;
  // Registered without its allocation pool "Default" for now: the field
  // pool-name table is not yet freed at shut-down.
  kwInfoList* _infoList = nullptr;
  kwResource* _managingResource = nullptr;  // not counted
  kwShortListList* _metaFieldPerObjectIndices = nullptr;
  bool _sharingState = true;
  bool _trackUniqueEntries = false;
  kwDirectory* _uniqueEntryList = nullptr;
  kwRawRefList* _refList = nullptr;
  kwIntList* _alignmentList = nullptr;
  bool _autoWriteFilePreProcessState = true;
  bool _useMemoryPoolAssignmentsState = true;
  bool _forceWriteMemoryPoolInfoFromMetaState = false;
  kwStringRefList* _stringTable = nullptr;
  bool _stringRefCompatibilityMode = false;
  kwReferenceResolverContext* _resolverContext = nullptr;  // handed to the resolvers
  kwObjectDirectory* _objectDirectory = nullptr;
  kwObjectRefVector<kwObjectDirectory> _dependencies;
  kwUnsignedIntStringHashTable* _handleNames = nullptr;
  kwVector<unsigned int> _memoryPoolIndices;
  // Classes of this directory's reads that no file refuses (see
  // kwObjectFileRefusal). Not a field.
  std::vector<const kwMetaObject*> _plainLoadClasses;

 private:
  static constexpr int kNoStaleIndex = 0x7FFFFFFF;
  // Renumbers `_index` of the entries from `_staleIndexFrom` on.
  void refreshEntryIndices();
  bool _criticalFailure = false;
  // The first position whose entry's `_index` may be behind (kNoStaleIndex:
  // none). Not a field.
  int _staleIndexFrom = kNoStaleIndex;
  // One flag per entry position: its memory block has a holder. Not a field.
  std::vector<uint8_t> _claimedMemoryEntries;
  // The sorted table's binary search by text; inserts when absent.
  int findOrInsertString(const kwStringRef& text);
  // addToStringTable once the index did not know the text where it stands.
  __attribute__((noinline)) int addToStringTableSlow(const kwStringRef& text);
  // Where each pooled text of the string table was last seen (not a field).
  // A position is used only after the table confirms it holds that very
  // pointer there, so inserts and other writers of the table leave it
  // merely out of date, never wrong; lookups that find it out of date
  // rebuild it once they outnumber an eighth of the table.
  kwPointerPositions _stringPositions;
  int _staleStringLookups = 0;
  // The entries shared while building, by class and recorded pool (not a
  // field; they hold no reference of their own).
  struct SharedWalkEntry {
    const kwMetaObject* meta;
    int poolHandle;
    kwDirEntry* entry;
  };
  std::vector<SharedWalkEntry> _sharedWalkEntries;
  size_t _lastSharedWalkEntry = 0;
  bool _sharedWalk = false;
  // While building shared, entries are appended in the order they are made
  // and found through this address -> position table (open addressing, at
  // most half full, not a field); endSharedWalk sorts the positions by
  // address once.
  kwPointerPositions _sharedWalkIndex;
  int findSharedWalkPosition(const void* address) const { return _sharedWalkIndex.find(address); }
  void rememberSharedWalkPosition(const void* address, int position) {
    if (address != nullptr) _sharedWalkIndex.set(address, position);
  }
  void sortSharedWalkPositions();
  // ---- Remembered during one tree walk (addObjectTree; not fields) ----
  // Whether any resolver of the two sets may name objects of a dynamic
  // class, by class; dropped when either set or its count changes.
  bool mayBeNamedByResolvers(kwObject* object);
  struct ResolverClassAnswer {
    const std::type_info* type;
    bool mayName;
  };
  bool _treeWalkCaches = false;
  std::vector<ResolverClassAnswer> _resolverClassAnswers;
  size_t _lastResolverClassAnswer = 0;
  const kwReferenceResolverSet* _answeredSets[2] = {nullptr, nullptr};
  int _answeredSetCounts[2] = {0, 0};
  // The pool id recorded for the last pool seen.
  const kwMemoryPool* _lastWalkPool = nullptr;
  int _lastWalkPoolId = -1;
  bool _lastWalkPoolKnown = false;
};

KW_TYPED_OBJECT_LIST(kwDirectoryList, kwDirectory)

}  // namespace Core
