#pragma once

#include <cstddef>
#include <cstdint>

#include "core/io/kwx/kwx_unresolved_entry_list.h"
#include "core/io/xml/xml_node.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/meta/object.h"
#include "core/object/meta/object_ref_vector.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

// kwKWXFile: the text object file (XML) being written or read: the
// document, the objects of the file with their names, the reference texts,
// and the lists of references and binaries still to be resolved.
//
// Registered fields (in this order):
//   _targetMemoryPool     counted: where the reader makes its objects
//                         (null: Default); set through setTargetMemoryPool
//   _fileName, _kwxName   the path of the read or write, and the document's
//                         own namespace ("this" unless the root names one)
//   _namespace            the namespace of the file's own objects (may be
//                         empty); a read gives it the root's name, else the
//                         directory's name, else "this"
//   _document             the document written or read (constructed)
//   _objectList           the file's objects, in naming order; each holds a
//   _nameList             reference, and element i of _nameList is the name
//   _nameIndexHash        of element i; the hash gives a name's index (names
//                         compare without regard to case, the first wins)
//   _ownedObjectList      the reader's creation references, creation order
//   _unresolvedReferences reference texts recorded by the reader and by
//                         containers, resolved once every object exists
//   _unresolvedBinaries   fields whose "binary" element comes later
//   _binaryBlockIndex     the number of binaries the writer has named
//   _deferredBinaries     the writer's copies of the blocks written at the end
//   _deferredBinaryHandles the memory-handle records those blocks came from
//                         (null for plain blocks; not counted)
//   reader and writer options, the resolver sets and context, the static
//   _useLegacyLoadingMethod, and _dependencies (the directories a read
//   document named).
//
// Construction. Through the meta object the field pass makes the document
// and the lists. The plain constructor (files on the stack) makes the lists
// in the given pool and leaves the document to the first read or write; a
// caller may lend a document by storing it in `_document` directly (the
// file takes no reference on it and never releases it).
//
// Objects are named by the file itself (addObject). An object of another
// file is found by its handle name: a dependency of that name, the file's
// resolver set, the process-wide set, then the handle manager; it is written
// by the name a dependency, a resolver set or its system-namespace handle
// gives it.

namespace Core {

class kwContainer;
class kwMetaField;
class kwObjectDirectory;
class kwStaticMetaField;
class kwVectorMetaField;
class kwXmlDocument;

// Finds an object of another file by its reference text ("namespace.name");
// sets *unresolved when nothing is found. The object carries no reference.
using kwKWXExternalLookup = kwObject* (*)(void* user, const char* text, bool* unresolved);
// Writes the "namespace.name" of an object of another file into buffer;
// false when it has none.
using kwKWXExternalNamer = bool (*)(void* user, const kwObject* object, char* buffer, size_t capacity);

// Field steps of the two fields whose settings need more than a setting.
void kwKWXFileLegacyLoadingStorage(kwStaticMetaField* field);
void kwKWXFileDependencyElements(kwVectorMetaField* field);

#define KW_FIELDS_kwKWXFile(F)                                                                                   \
  F(_targetMemoryPool, kwObjectRefMetaField, kwRefersTo<kwMemoryPool>())                                        \
  F(_fileName, kwStringMetaField)                                                                               \
  F(_kwxName, kwStringMetaField)                                                                                \
  F(_namespace, kwStringMetaField)                                                                              \
  F(_document, kwObjectRefMetaField, kwRefersTo<kwXmlDocument>(), kwConstruct(), kwReconstruct())               \
  F(_objectList, kwObjectRefMetaField, kwRefersTo<kwObjectList>(), kwConstruct(), kwReconstruct())              \
  F(_nameList, kwObjectRefMetaField, kwRefersTo<kwStringRefList>(), kwConstruct(), kwReconstruct())             \
  F(_ownedObjectList, kwObjectRefMetaField, kwRefersTo<kwObjectList>(), kwConstruct(), kwReconstruct())         \
  F(_nameIndexHash, kwObjectRefMetaField, kwRefersTo<kwStringInsensitiveIntHashTable>(), kwConstruct(),         \
    kwReconstruct())                                                                                            \
  F(_unresolvedReferences, kwObjectRefMetaField, kwRefersTo<kwKWXUnresolvedEntryList>(), kwConstruct(),         \
    kwReconstruct())                                                                                            \
  F(_unresolvedBinaries, kwObjectRefMetaField, kwRefersTo<kwKWXUnresolvedEntryList>(), kwConstruct(),           \
    kwReconstruct())                                                                                            \
  F(_binaryBlockIndex, kwIntMetaField)                                                                          \
  F(_deferredBinaries, kwObjectRefMetaField, kwRefersTo<kwMemoryList>(), kwConstruct(), kwReconstruct())        \
  F(_deferredBinaryHandles, kwObjectRefMetaField, kwRefersTo<kwHandleMemoryList>(), kwConstruct(),              \
    kwReconstruct())                                                                                            \
  F(_rootAllObjects, kwBoolMetaField)                                                                           \
  F(_assertObjectLifetimes, kwBoolMetaField, kwNotPersistent())                                                 \
  F(_referenceResolverSet, kwObjectRefMetaField, kwRefersTo<kwReferenceResolverSet>())                          \
  F(_globalReferenceResolverSet, kwObjectRefMetaField, kwRefersTo<kwReferenceResolverSet>())                    \
  F(_resolverContext, kwObjectRefMetaField, kwRefersTo<kwReferenceResolverContext>(), kwConstruct(),            \
    kwReconstruct())                                                                                            \
  F(_useLegacyLoadingMethod, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{&kwKWXFileLegacyLoadingStorage}) \
  F(_ignoreUnknownTypes, kwBoolMetaField)                                                                       \
  F(_dependencies, kwVectorMetaField, kwFieldStep<kwVectorMetaField>{&kwKWXFileDependencyElements})             \
  F(_discardObjectNames, kwBoolMetaField)                                                                       \
  F(_writeDefaultValues, kwBoolMetaField, kwDefault(true))                                                      \
  F(_useThumbnails, kwBoolMetaField)

class kwKWXFile : public kwObject {
  KW_CLASS(kwKWXFile, kwObject, KW_FIELDS_kwKWXFile)
 public:
  // pool: where the file's own tables live.
  explicit kwKWXFile(kwMemoryPool* pool = nullptr, const char* fileNamespace = nullptr);
  ~kwKWXFile() override;

  void userRelease() override;
  void onConstructed(bool constructing) override;

  // Reads the document at path into the directory: 0, or 1 when it cannot
  // be loaded or its root is not "kwx". Writes the directory as a document:
  // 0, or 1 when the document could not be built or saved. Both live with
  // the object-file services (the storage library), which know directories.
  int readFile(const char* path, kwObjectDirectory* directory);
  int writeFile(const char* path, kwObjectDirectory* directory);

  // Holds a reference on pool (null: Default) and drops the previous one.
  void setTargetMemoryPool(kwMemoryPool* pool);
  // The namespace of the file's own objects, or null.
  const char* getNamespace() const { return _namespace.isEmpty() ? nullptr : _namespace.get(); }

  // Names an object of this file (written to it or read from it); the file
  // holds a reference on it and an interned copy of the name. A name taken
  // before keeps its first object. 1 for a null object or when a table
  // could not grow (nothing is added then).
  int addObject(kwObject* object, const char* name);
  // Names the first object of `_objectList` that has no name yet (the
  // writer collects its objects first); 1 when every object is named or a
  // table could not grow.
  int nameCollected(const char* name);
  // The name of one of this file's objects, or null.
  const char* findName(const kwObject* object) const;
  int getNamedCount() const { return _objectList != nullptr ? _objectList->getCount() : 0; }
  kwObject* getNamedObject(int i) const { return _objectList->getAt(i); }
  const char* getNamedName(int i) const { return (*_nameList)[i].get(); }
  kwObject* findObject(const char* name) const;
  // The index of a name (without regard to case), or -1.
  int findNameIndex(const char* name) const;

  // The text written for a reference: "(null)" for null; "this.<name>" for
  // an object of this file; the writer's name of an object of another file;
  // "ERROR.ERROR" (reported: the reference is lost) when it cannot be
  // named. Written into buffer (cut to capacity); returns buffer.
  const char* getReferenceString(const kwObject* object, char* buffer, size_t capacity) const;

  // Creates an element named name in the document and appends it to parent.
  kwXmlNode* addChildElement(kwXmlNode* parent, const char* name);

  // Records a reference for the reader to resolve once every object of the
  // file exists. 1 when the list could not grow.
  int addUnresolvedReference(kwObject* object, kwMetaField* field, int index, const char* key, const char* value);
  int getUnresolvedCount() const { return _unresolvedReferences != nullptr ? _unresolvedReferences->getCount() : 0; }
  kwKWXUnresolvedEntry* getUnresolved(int i) { return &(*_unresolvedReferences)[i]; }
  void clearUnresolved();
  // Forgets the named objects (dropping the file's references), the
  // recorded references and binaries, and the writer's deferred blocks.
  void clearTables();
  // Releases the document when this file holds it.
  void dropDocument();
  // True when the file holds a reference on `_document` (it made it, or the
  // field pass did); false for a document a caller lent.
  bool _ownsDocument = false;

  // Resolves a reference text: "(null)" gives null; "this.<name>" or
  // "<own namespace>.<name>" gives the file's object of that name (null with
  // the flag untouched when there is none); any other namespace gives null
  // and sets *unresolved. A found object carries a reference for the caller.
  void resolveReference(kwObject** out, const char* text, bool* unresolved) const;

  // Hands every recorded container entry to its container (the reader's
  // last pass); returns how many stayed unresolved.
  int resolveContainerReferences();

  // Adds object, and for containers everything they refer to, to list;
  // null and objects already in the list are ignored.
  void collectObjects(kwObject* object, kwObjectList* list);

  // Cuts the container to its content (preWrite) and writes it into node.
  int writeContainer(kwContainer* container, kwXmlNode* node);

  // The element class of `_dependencies` (kwObjectDirectory's meta cell,
  // bound by the object-file services; the root class until then).
  static kwMetaObject** _dependencyClassCell;

  // ---- Registered fields ----
  kwMemoryPool* _targetMemoryPool = nullptr;
  kwStringRef _fileName;
  kwStringRef _kwxName;
  kwStringRef _namespace;
  kwXmlDocument* _document = nullptr;
  kwObjectList* _objectList = nullptr;
  kwStringRefList* _nameList = nullptr;
  kwObjectList* _ownedObjectList = nullptr;
  kwStringInsensitiveIntHashTable* _nameIndexHash = nullptr;
  kwKWXUnresolvedEntryList* _unresolvedReferences = nullptr;
  kwKWXUnresolvedEntryList* _unresolvedBinaries = nullptr;
  int32_t _binaryBlockIndex = 0;
  kwMemoryList* _deferredBinaries = nullptr;
  kwHandleMemoryList* _deferredBinaryHandles = nullptr;
  bool _rootAllObjects = false;
  bool _assertObjectLifetimes = false;
  kwReferenceResolverSet* _referenceResolverSet = nullptr;
  kwReferenceResolverSet* _globalReferenceResolverSet = nullptr;
  kwReferenceResolverContext* _resolverContext = nullptr;
  static bool _useLegacyLoadingMethod;
  bool _ignoreUnknownTypes = false;
  kwObjectRefVector<kwObject> _dependencies;
  bool _discardObjectNames = false;
  bool _writeDefaultValues = true;
  bool _useThumbnails = false;  // read and write the directory's thumbnail set

  // ---- Host hooks (not registered: functions of this process) ----
  // References into other files (set by the reader; null: unresolved).
  kwKWXExternalLookup _externalLookup = nullptr;
  void* _externalUser = nullptr;
  // Names of objects of other files (set by the writer; null: none).
  kwKWXExternalNamer _externalNamer = nullptr;
  void* _namerUser = nullptr;

 private:
  // Makes the lists that are missing (plain construction), in the file's
  // pool; false when one cannot be had.
  bool ensureTables();
  void releaseFields();
};

}  // namespace Core
