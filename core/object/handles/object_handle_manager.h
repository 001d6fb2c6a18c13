#pragma once

#include "core/object/containers/element_pool.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/singleton.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/handle_redirect.h"
#include "core/runtime/result.h"

// kwObjectHandleManager: the singleton that owns every handle record.
//
//   _handleTable          key (name hash | namespace hash << 32) -> the
//                         record; one reference per record
//   _objectToHandleTable  bound object -> its record (plain pointers)
//   _handlePool           the records; _handleRedirectPool the alias objects
//
// Invariants: a record is in _handleTable under its key from creation until
// it is retired, and no two records share a key; an object is in
// _objectToHandleTable exactly while it is bound, and its has-handle bit is
// cleared whenever it is unbound. `add` sets the bit on the object it binds;
// the runtime and alias bindings leave it to their callers (assignObject
// sets it for runtime handles, aliases never carry it).
//
// Locks. Any thread may drop the last outside reference of a handle-bound
// object, which unbinds it here, so both locks are made at set-up: `_lock`
// (recursive mutex) is taken by every public operation, `_handleLock` (one
// permit) around every use of _handleTable. Order: `_lock`, then
// `_handleLock`. Drops of handle references that may retire a record also
// take `_lock` (see handle.h).
//
// Names that share both 32-bit hashes but differ in text are one table key;
// such a second name never yields a handle (it would resolve to another
// object): lookups give null and `add` reports the collision.
//
// Handles must be released before the manager goes: its tear-down unbinds
// every object, empties the table and frees the record pool.

namespace Core {

class kwMutex;
class kwSemaphore;
class kwStringRefList;
class kwStringBuf;

// The record pool and the redirect pool (registered typed element pools).
class kwStaticMetaField;
// The storage of the registered static `_fixedSize` (a bool field that
// registration does not construct).
void kwObjectHandleManagerFixedSizeStorage(kwStaticMetaField* field);

class kwHandlesPool : public kwTPool<kwHandle::Data> {
  KW_CLASS_VIA(kwHandlesPool, kwPool, kwTPool<kwHandle::Data>, KW_NO_FIELDS)
  explicit kwHandlesPool(kwMemoryPool* pool = nullptr) : kwTPool<kwHandle::Data>(pool) {}
};
class kwHandleRedirectPool : public kwTPool<kwHandleRedirect> {
  KW_CLASS_VIA(kwHandleRedirectPool, kwPool, kwTPool<kwHandleRedirect>, KW_NO_FIELDS)
  explicit kwHandleRedirectPool(kwMemoryPool* pool = nullptr) : kwTPool<kwHandleRedirect>(pool) {}
};

// Registered fields, in registration order. The references are made and
// released by set-up and tear-down, not by the fields: the locks are plain
// counted references (set-up makes them active; a lock constructed with the
// object would be inactive), and the runtime namespace name is set by
// set-up. `_fixedSize` is the class-wide static field, registered at the
// end by a field step (object_handle_manager.cpp) that leaves the start-up
// value in place.
#define KW_FIELDS_kwObjectHandleManager(F)                                      \
  F(_systemNamespaces, kwObjectRefMetaField, kwRefersTo<kwStringRefList>())     \
  F(_resolveToHandleFunction, kwRawRefMetaField, kwNotCounted())                \
  F(_lock, kwObjectRefMetaField, kwRefersTo<kwMutex>())                         \
  F(_handleLock, kwObjectRefMetaField, kwRefersTo<kwSemaphore>())               \
  F(_highWaterCount, kwIntMetaField, kwDefault(0))                              \
  F(_runtimeHandleName, kwNameMetaField)                                        \
  F(_runtimeHandleId, kwUnsignedIntMetaField, kwDefault(1u))                    \
  F(_handlePool, kwObjectRefMetaField, kwRefersTo<kwHandlesPool>())             \
  F(_handleTable, kwObjectRefMetaField, kwRefersTo<kwNamespaceHashHandleTable>()) \
  F(_objectToHandleTable, kwObjectRefMetaField, kwRefersTo<kwObjectHandleTable>()) \
  F(_handleRedirectPool, kwObjectRefMetaField, kwRefersTo<kwHandleRedirectPool>()) \
  F(_fixedSize, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{&kwObjectHandleManagerFixedSizeStorage})

class kwObjectHandleManager : public kwTSingleton<kwObjectHandleManager> {
  KW_CLASS_VIA(kwObjectHandleManager, kwSingleton, kwTSingleton<kwObjectHandleManager>,
               KW_FIELDS_kwObjectHandleManager)

  // Optional hook asked first for an object's handle name; 1 = it gave one.
  using ResolveFunction = int (*)(kwObject* object, kwHandleName* out);

  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // Binds obj to name and sets its has-handle bit. With check, an object
  // already under the name is reported (and replaced). An invalid name gives
  // a null handle and changes nothing.
  void add(kwHandle& out, kwObject* obj, const kwHandleName& name, bool check);
  // Binds obj to the next runtime handle ("runtime", number as hash).
  void addRuntime(kwHandle& out, kwObject* obj);
  // Makes name an alias of obj's handle.
  void addRedirect(kwHandle& out, kwObject* obj, const kwHandleName& name);
  int removeRedirect(const kwHandleName& name);
  int freeRedirect(kwHandleRedirect* redirect);
  int removeObject(kwObject* obj);
  int removeName(const kwHandleName& name);
  static void removeObjectIfActive(kwObject* obj);
  void getHandleForName(kwHandle& out, const kwHandleName& name);
  void getHandleByText(kwHandle& out, const char* text);
  void getHandleForObject(kwHandle& out, kwObject* obj);
  void getHandleName(kwHandleName& out, kwObject* obj);
  kwObject* get(const kwHandleName& name);
  // The object bound to the name, following redirects, or null; unlike get,
  // a name that has no handle stays without one (no record is made).
  kwObject* find(const kwHandleName& name);
  void addSystemNamespace(const kwStringRef& ns);
  void removeSystemNamespace(const kwStringRef& ns);
  bool isInSystemNamespace(kwObject* obj);
  void printStatistics() {}
  void noteObject(kwObject* /*obj*/) {}
  static void appendObjectHandleText(kwStringBuf* buffer, kwObject* obj, const char* separator);

  // The handle's side: the record of obj, or a new runtime one (has-handle
  // bit set), into out.
  void assignObjectHandle(kwHandle& out, kwObject* obj);
  // A drop of one reference that may retire the record, made under `_lock`.
  void dropRecordReference(kwHandle::Data* record);

  // Internal operations (`_lock` held).
  int findOrCreateHandleInternal(const kwHandleName& name, kwHandle& out);
  int lookupHandleInternal(const kwHandleName& name, kwHandle& out);
  void freeHandleInternal(kwHandle& handle);
  void getHandleInternal(kwObject* obj, kwHandle& out);
  int removeObjectInternal(kwObject* obj);
  int removeNameInternal(const kwHandleName& name);
  void addInternal(kwHandle& out, kwObject* obj, const kwHandleName& name, bool check);
  void addRedirectInternal(kwHandle& out, const kwHandle& target, const kwHandleName& name);

  int getHighWaterCount() const { return _highWaterCount; }
  unsigned getRuntimeHandleId() const { return _runtimeHandleId; }
  void setRuntimeHandleId(unsigned id) { _runtimeHandleId = id; }
  const kwName& getRuntimeHandleName() const { return _runtimeHandleName; }
  unsigned getRecordCount() const { return _handlePool != nullptr ? _handlePool->getAllocatedCount() : 0; }
  kwMutex* getLock() const { return _lock; }
  kwSemaphore* getHandleLock() const { return _handleLock; }

  // Start-up values (first form: set before the manager is created; they
  // join the Core start-up values). Tables and the record pool start with
  // _handleTableSize entries; _fixedSize makes them refuse to grow.
  static inline unsigned _handleTableSize = 128;
  static inline bool _fixedSize = false;

  kwStringRefList* _systemNamespaces;
  ResolveFunction _resolveToHandleFunction;
  int _highWaterCount;
  kwName _runtimeHandleName;
  unsigned _runtimeHandleId;
  kwHandlesPool* _handlePool;
  kwNamespaceHashHandleTable* _handleTable;
  kwObjectHandleTable* _objectToHandleTable;
  kwHandleRedirectPool* _handleRedirectPool;
  kwMutex* _lock;
  kwSemaphore* _handleLock;

 private:
  // The record a handle finally leads to: collapsing redirects in place,
  // plain ones through their targets.
  static kwHandle followRedirects(kwHandle& handle);
  void returnRedirect(kwHandleRedirect* redirect);
  bool _tearingDown;
};

}  // namespace Core
