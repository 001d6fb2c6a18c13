#pragma once

#include <cstddef>

#include "core/object/meta/context.h"
#include "core/object/meta/object.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool_frame.h"
#include "core/runtime/memory/memory_startup_values.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_index_table.h"
#include "core/runtime/memory/pool_pointer_list.h"

// The memory context: owner of the four initial pools, of the pool table
// (pool index -> pool) and of the default pool frames.
//
// Two numbers name pools. A pool id names a use of memory ("Default",
// "Image", ...) and is resolved through the calling thread's pool frames at
// the moment of allocation. A pool index is the slot of an active pool in the
// pool table; objects keep it in their header to find their pool when freed.
// Indices 0 to 3 belong to the initial pools (Bootstrap, System, Static,
// String). An index must fit the object header's 10 bits; the System kind's
// block tag holds 9, and the table never hands out an index that a pool
// cannot carry (registration is refused instead).
//
// Until activateFrames the context is inactive: lookups give the initial
// pools by a fixed rule and nothing is registered. Memory for the context's
// own tables comes from the initial pools; only the context object and the
// initial pools themselves are made with malloc.
//
// The pool table and the two pool lists are reflected objects (a
// kwMemoryPoolHandlePool and two kwNonRefCountedMemoryPoolList) in the
// Bootstrap pool, held by counted references. activateFrames may run before
// the object system does: they, like the first frames, are then made by
// plain construction, which is all they need; once the object system runs
// they are made through their metas (kwCreateMemoryObject).
//
// Locking: once setThreadSafe gave the context a read-write lock (_lock),
// registration and the swap of the default frames take it exclusively and
// the address search takes it shared. Without one (start-up never makes it)
// they must run on one thread at a time. Frames are per thread once a thread
// has asked for them.
//
// The default frames are read without a lock by threads that have no engine
// thread object (every lookup) and by new engine threads (to copy them). The
// manager is therefore published with a release store and read with an
// acquire load, and a replaced manager is never changed again and stays
// alive, held by the retired list, until the context is deactivated.

namespace Core {

class kwMemoryPool;
class kwSystemMemoryPool;
class kwMemoryPoolConfig;
class kwMemoryPoolConfigList;
class kwMemoryFrameConfig;
class kwMemoryFrameConfigList;
class kwMemoryPoolList;
class kwMemoryPoolHandlePool;
class kwNonRefCountedMemoryPoolList;
class kwMemoryPoolFrameList;
class kwReadWriteLock;

using kwCountedPoolArray = kwPoolPointerList<kwMemoryPool, true>;

// The pool table (_memoryPoolList) is a kwPoolIndexTable: one counted
// reference to the kwMemoryPoolHandlePool, which the object-reference field
// describes.
#define KW_FIELDS_kwMemoryContext(F)                                                             \
  F(_initialSystemPool, kwObjectRefMetaField, kwRefersTo<kwSystemMemoryPool>(), kwNotCounted())  \
  F(_bootstrapPool, kwObjectRefMetaField, kwRefersTo<kwMemoryPool>(), kwNotCounted())            \
  F(_staticPool, kwObjectRefMetaField, kwRefersTo<kwMemoryPool>(), kwNotCounted())               \
  F(_stringPool, kwObjectRefMetaField, kwRefersTo<kwMemoryPool>(), kwNotCounted())               \
  F(_defaultFrameManager, kwObjectRefMetaField, kwRefersTo<kwMemoryPoolFrameManager>())          \
  F(_memoryPoolList, kwObjectRefMetaField, kwRefersTo<kwMemoryPoolHandlePool>())                 \
  F(_orderedMemoryPoolList, kwObjectRefMetaField, kwRefersTo<kwNonRefCountedMemoryPoolList>())   \
  F(_aliasMemoryPoolList, kwObjectRefMetaField, kwRefersTo<kwNonRefCountedMemoryPoolList>())     \
  F(_maxPoolHandleValue, kwIntMetaField, kwDefault(128))                                         \
  F(_lock, kwObjectRefMetaField, kwRefersTo<kwReadWriteLock>())                                  \
  F(_active, kwBoolMetaField)

class kwMemoryContext : public kwObject {
  KW_CLASS_VIA(kwMemoryContext, kwContext, kwObject, KW_FIELDS_kwMemoryContext)
 public:
  kwMemoryContext();
  ~kwMemoryContext() override;

  // Makes the process-wide context with malloc; null when one exists already
  // or malloc fails.
  static kwMemoryContext* create();
  // Destroys the process-wide context (after destroyInitialPools).
  static void destroyContext();
  static kwMemoryContext* get();

  // Start-up and shut-down steps.
  int createInitialPools();
  // Adopts four pools made and activated by the caller (with indices preset
  // 0 to 3) as the initial pools; createInitialPools ends here too. For hosts
  // and tests that bring pools of their own; destroyInitialPools then
  // deactivates them, and frees them with free() only when `owned`.
  int installInitialPools(kwSystemMemoryPool* system, kwMemoryPool* bootstrap, kwMemoryPool* staticPool,
                          kwMemoryPool* stringPool, bool owned);
  int activateFrames();
  int createDefaultFramePools();
  int deactivate();
  void destroyInitialPools();

  // Registration (every pool's activation and deactivation). registerPool is
  // refused (1) when no index below the pool's limit is left.
  int registerPool(kwMemoryPool* pool);
  void unregisterPool(kwMemoryPool* pool);
  // Gives every registered alias of `actual` the same thread-safety.
  void setAliasesThreadSafe(kwMemoryPool* actual, bool on);

  // The pool at a pool index; null outside the table. While inactive: 1
  // System, 2 Static, 3 String, anything else Bootstrap.
  kwMemoryPool* getPoolByIndex(int index) const;
  // The pool whose memory holds the address (an alias of it when the block
  // carries the alias's guard word), or null.
  kwMemoryPool* findPoolForAddress(const void* address) const;
  // The pool bound to the id for the calling thread (kwGetMemoryPool).
  kwMemoryPool* getMemoryPool(int id);
  // The same search from the frame at frameIndex (-1: the top) down.
  kwMemoryPool* getMemoryPoolFromFrame(int id, int frameIndex);
  // Index of the calling thread's top frame (0 while the context is not
  // active or the thread has no frame).
  int getTopFrameIndex();

  // Frames.
  kwMemoryPoolFrameManager* getThreadFrameManager();
  // idCount 0 means _maxPoolHandleValue.
  int createMemoryPoolFrame(kwMemoryPoolFrame** frame, kwMemoryPool* pool, int idCount);
  int pushMemoryPoolFrame(kwMemoryPoolFrame* frame);
  int popMemoryPoolFrame();
  // frameIndex -1: the top frame. 1 when the id is outside the frame's tables
  // or there is no such frame.
  int bindPool(kwMemoryPoolFrameManager* manager, int id, kwMemoryPool* pool, const char* name, int frameIndex);
  int bindPoolInCurrentThread(int id, kwMemoryPool* pool, const char* name, int frameIndex);
  kwMemoryPool* getMemoryPoolByName(const char* name, int frameIndex);
  int getPoolIdByName(const char* name, int frameIndex);
  int getPoolIdOfPool(const kwMemoryPool* pool, int frameIndex);
  const char* getPoolNameOfId(int id, int frameIndex);
  kwMemoryPoolFrameList* getFrames();
  // The built-in name of an id ("" outside 0 to 42).
  static const char* getPoolIdName(int id);
  size_t getTotalAllocated() const;
  int setDefaultFramesFromCurrentThread();

  // Pools from configurations (the application's own pools). createPools
  // collects the configurations in a list and calls instantiatePools, which
  // makes a pool list (pool of the Temporary id) and one pool per
  // configuration; *out holds every pool made (one reference for the
  // caller). 0 when every pool was made and activated.
  int createPools(kwMemoryPoolList** out, kwMemoryPoolConfig* const* configs, int count);
  int instantiatePools(kwMemoryPoolList** out, const kwMemoryPoolConfigList* configs);
  // Binds ids in the calling thread's top frame by frame configurations,
  // in order; the pools searched first by name are newPools (may be null).
  // 1 at the first configuration that names neither a shared id nor a pool,
  // or whose id does not fit the top frame.
  int applyFrameConfigs(kwMemoryFrameConfig* const* configs, int count, const kwMemoryPoolList* newPools);
  int bindFrameConfigs(const kwMemoryFrameConfigList* configs, const kwMemoryPoolList* newPools);
  int setThreadSafe(int readerCount);

  bool isActive() const { return _active; }
  const kwPoolIndexTable& getPoolTable() const { return _memoryPoolList; }
  // Null while the context is not active.
  const kwNonRefCountedMemoryPoolList* getOrderedPools() const { return _orderedMemoryPoolList; }
  const kwNonRefCountedMemoryPoolList* getAliasPools() const { return _aliasMemoryPoolList; }
  kwReadWriteLock* getLock() const { return _lock; }

  // Registered fields, in memory order.
  kwSystemMemoryPool* _initialSystemPool = nullptr;  // not counted
  kwMemoryPool* _bootstrapPool = nullptr;            // not counted
  kwMemoryPool* _staticPool = nullptr;               // not counted
  kwMemoryPool* _stringPool = nullptr;               // not counted
  kwMemoryPoolFrameManager* _defaultFrameManager = nullptr;          // counted
  kwPoolIndexTable _memoryPoolList;                                   // the pool table (counted)
  kwNonRefCountedMemoryPoolList* _orderedMemoryPoolList = nullptr;    // range-based first (newest first), then the rest
  kwNonRefCountedMemoryPoolList* _aliasMemoryPoolList = nullptr;      // in registration order
  int _maxPoolHandleValue = 128;                                      // ids a new frame holds
  kwReadWriteLock* _lock = nullptr;                                   // counted; made by setThreadSafe
  bool _active = false;

 private:
  kwMemoryPool* fixedLookup(int id) const;
  kwMemoryPool* lookupFrom(kwMemoryPoolFrameManager* manager, int id, int frameIndex) const;
  int findIdByName(kwMemoryPoolFrameManager* manager, const char* name, int frameIndex) const;
  kwMemoryPool* createNamedPoolKind(kwMemoryPool* in, const char* className);
  void releaseTables();

  // The published default manager (acquire load).
  kwMemoryPoolFrameManager* loadDefaultFrames() const;
  void releaseRetiredFrames();

  bool _initialPoolsOwned = true;  // made here with malloc
  // Default managers replaced by setDefaultFramesFromCurrentThread, each
  // with one reference, kept until deactivation (readers may still use them).
  kwPoolPointerList<kwMemoryPoolFrameManager, true> _retiredFrameManagers;
};

// Debugging report of every registered pool, named pools sorted by name.
void kwPrintMemoryPoolUsage();
// The entry through which a pool dump to a file is asked for: does nothing.
int kwAlwaysTrue(const char* filePath);

}  // namespace Core
