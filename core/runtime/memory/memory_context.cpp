/*
 * Keeps one context that answers which memory pool serves an id, a name, a pool index or an
 * address. Ids and names resolve through a stack of frames that an engine thread copies from the
 * default frames on first use; indices and addresses resolve through a table and two lists that
 * registerPool fills. Start-up runs create, then createInitialPools or installInitialPools, then
 * activateFrames and createDefaultFramePools; shut-down runs deactivate, destroyInitialPools and
 * destroyContext. Until activateFrames succeeds, and again after deactivate, lookups use fixed
 * rules over the four initial pools.
 */
#include "core/runtime/memory/memory_context.h"

#include "core/object/containers/string_ref_list.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"

#include <atomic>
#include <cstring>

#include "core/runtime/memory/alias_memory_pool.h"
#include "core/runtime/memory/block_memory_pool.h"
#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/memory_pool_handle_pool.h"
#include "core/runtime/memory/memory_pool_lists.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/memory/stack_memory_pool.h"
#include "core/runtime/memory/system_memory_pool.h"
#include "core/runtime/platform/osx_system_memory_pool.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/read_write_lock.h"
#include "core/runtime/threads/thread.h"

#include "core/runtime/memory/bidirectional_heap_memory_pool.h"
#include "core/runtime/memory/heap_memory_pool.h"

namespace Core {

namespace {

// Null before create and from the start of destroyContext; the free functions at the end test it,
// so they can be called outside the context's lifetime.
kwMemoryContext* gContext = nullptr;
kwMemoryStartupValues gStartupValues;

// The calling thread's frame manager, with the engine thread it came from.
// Valid while that thread object is current and still holds the manager in
// its slot 0.
thread_local kwThread* tCachedThread = nullptr;
// Neither cached pointer holds a reference. The pair is a shortcut only: getThreadFrameManager
// compares both with the current thread and its slot before using it.
thread_local kwMemoryPoolFrameManager* tCachedManager = nullptr;

// Starting sizes, not limits: the table and the lists may grow when pools are registered.
constexpr int kInitialTableSlots = 128;
constexpr int kInitialListCapacity = 128;

// The macro drops the id and keeps the name, so a name's position is its id. KW_BUILTIN_POOL_IDS
// has to list the ids from 0 upward without gaps, or getPoolIdName returns the wrong name.
const char* const kBuiltinPoolNames[kwPoolIdBuiltinCount] = {
#define KW_POOL_ID_NAME(id, e, name) name,
    KW_BUILTIN_POOL_IDS(KW_POOL_ID_NAME)
#undef KW_POOL_ID_NAME
};

// Ids from 8 up that the first frame leaves unbound.
bool isSkippedDefaultId(int id) {
  // A lookup of one of these ids still succeeds: lookupFrom finds no binding and falls back to the
  // Default pool. Their names are not bound by the first frame either.
  switch (id) {
    case kwPoolIdFast:
    case kwPoolIdAGP:
    case kwPoolIdVRAM:
    case kwPoolIdAuxiliary:
    case kwPoolIdVRAMTopDown:
    case kwPoolIdVramA:
    case kwPoolIdVramB:
      return true;
    default:
      return false;
  }
}

kwMemoryPool* createHeapPoolIn(kwMemoryPool* in) { return kwCreateInPool<kwHeapMemoryPool>(in); }

// Set while the calling thread holds the context's lock exclusively: the
// table and lists it changes then may grow, and growing a block asks for the
// pool of its address, which must not wait for the lock the thread holds.
thread_local bool tHoldsWriteLock = false;

// Exclusive hold on the context's lock for a scope. With a null lock (setThreadSafe not in force)
// or inside another ScopedWrite of the same thread it does nothing, so nested use cannot deadlock.
// The flag is per thread, not per lock, which is enough because the context has one lock.
class ScopedWrite {
 public:
  explicit ScopedWrite(kwReadWriteLock* lock) : _lock(tHoldsWriteLock ? nullptr : lock) {
    if (_lock == nullptr) return;
    _lock->lockWrite();
    tHoldsWriteLock = true;
  }
  ~ScopedWrite() {
    // Only the guard that took the lock clears the flag; an inner guard has a null _lock and
    // leaves the outer one's hold in place.
    if (_lock == nullptr) return;
    tHoldsWriteLock = false;
    _lock->unlockWrite();
  }
  ScopedWrite(const ScopedWrite&) = delete;
  ScopedWrite& operator=(const ScopedWrite&) = delete;

 private:
  kwReadWriteLock* _lock;
};

// Shared hold for a scope. It is skipped when this thread already holds the lock exclusively,
// since lockRead would then wait for the thread itself.
class ScopedRead {
 public:
  explicit ScopedRead(kwReadWriteLock* lock) : _lock(tHoldsWriteLock ? nullptr : lock) {
    if (_lock != nullptr) _lock->lockRead();
  }
  ~ScopedRead() {
    if (_lock != nullptr) _lock->unlockRead();
  }
  ScopedRead(const ScopedRead&) = delete;
  ScopedRead& operator=(const ScopedRead&) = delete;

 private:
  kwReadWriteLock* _lock;
};

}  // namespace

// The values are returned for changing in place. createInitialPools, activateFrames and
// createDefaultFramePools read them as they run, so a value set after its step has no effect on
// the pools already made.
kwMemoryStartupValues& kwGetMemoryStartupValues() { return gStartupValues; }

kwMemoryContext::kwMemoryContext() = default;

// After deactivate there is little left to release here; the releases cover a context destroyed
// without it. The four initial pools are not destroyed here: destroyInitialPools has to run while
// the context still exists.
kwMemoryContext::~kwMemoryContext() {
  releaseRetiredFrames();
  kwObjectReleaseAndClear(_defaultFrameManager);
  kwObjectReleaseAndClear(_lock);
  releaseTables();
}

// The acquire load pairs with the release store in setDefaultFramesFromCurrentThread, so a thread
// that sees a new manager also sees its filled frames. The const_cast is there because atomic_ref
// needs a non-const object.
kwMemoryPoolFrameManager* kwMemoryContext::loadDefaultFrames() const {
  return std::atomic_ref<kwMemoryPoolFrameManager*>(const_cast<kwMemoryPoolFrameManager*&>(_defaultFrameManager))
      .load(std::memory_order_acquire);
}

// Drops the managers that setDefaultFramesFromCurrentThread replaced. It runs only at deactivate
// and destruction, because until then another thread may still be reading or copying one.
void kwMemoryContext::releaseRetiredFrames() { _retiredFrameManagers.release(); }

void kwMemoryContext::releaseTables() {
  _memoryPoolList.release();
  kwObjectReleaseAndClear(_orderedMemoryPoolList);
  kwObjectReleaseAndClear(_aliasMemoryPoolList);
}

// A second call returns null rather than the existing context, which get returns. The object comes
// from malloc because no pool exists yet.
kwMemoryContext* kwMemoryContext::create() {
  if (gContext != nullptr) return nullptr;
  gContext = kwCreateWithMalloc<kwMemoryContext>();
  return gContext;
}

void kwMemoryContext::destroyContext() {
  kwMemoryContext* context = gContext;
  // Cleared before the context is destroyed, so that pool calls made during the destruction find
  // no context instead of a half-released one.
  gContext = nullptr;
  tCachedThread = nullptr;
  tCachedManager = nullptr;
  kwDestroyWithMalloc(context);
}

kwMemoryContext* kwMemoryContext::get() { return gContext; }

// An id out of range gives an empty string, never null, so the result can go straight into a
// message or a binding.
const char* kwMemoryContext::getPoolIdName(int id) {
  return id >= 0 && id < kwPoolIdBuiltinCount ? kBuiltinPoolNames[id] : "";
}

// ---------------------------------------------------------------------------
// Start-up and shut-down

int kwMemoryContext::createInitialPools() {
  // A callback installed before start-up is kept.
  if (kwAllocationFailureCallback == nullptr) kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
  const kwMemoryStartupValues& values = gStartupValues;
  // Set first, and each pool below is stored in its member before it is activated, so after a
  // failed return destroyInitialPools still finds and destroys the pools made so far.
  _initialPoolsOwned = true;

  // The System pool is built directly: pool objects cannot come from pools
  // before there are any.
  auto* system = kwCreateWithMalloc<kwOsxSystemMemoryPool>();
  _initialSystemPool = system;
  if (system == nullptr) return 1;
  system->setPoolIndexValue(kwPoolIdSystem);
  if (system->activate() != 0) return 1;

  if (values.bootstrapIsStackPool) {
    auto* stack = kwCreateWithMalloc<kwStackMemoryPool>();
    if (stack != nullptr) {
      stack->_overheadSize = 0;
      stack->_reportUnorderedFrees = true;
    }
    _bootstrapPool = stack;
  } else {
    _bootstrapPool = kwCreateWithMalloc<kwHeapMemoryPool>();
  }
  if (_bootstrapPool == nullptr) return 1;
  _bootstrapPool->createMemory(system, values.bootstrapPoolSize, 4);
  // The index must agree with the inactive rule of getPoolByIndex, which maps 1 to System, 2 to
  // Static, 3 to String and the rest to Bootstrap. Blocks handed out now are traced back to their
  // pool by that number.
  _bootstrapPool->setPoolIndexValue(0);
  if (_bootstrapPool->activate() != 0) return 1;

  auto* staticPool = kwCreateWithMalloc<kwHeapMemoryPool>();
  _staticPool = staticPool;
  if (staticPool == nullptr) return 1;
  // A refused reservation falls back to a fixed block from System. A reserved pool's growth limit
  // starts at staticPoolSize, so it grows only once setGrowthLimit has raised it.
  if (!values.staticPoolGrows || staticPool->reserveMemory(values.staticPoolSize) != 0) {
    staticPool->createMemory(system, values.staticPoolSize, 4);
  }
  _staticPool->setPoolIndexValue(2);
  if (_staticPool->activate() != 0) return 1;

  // The String pool owns its block; its bin of 32-byte blocks serves the
  // string pool's small entries.
  auto* stringPool = kwCreateWithMalloc<kwBidirectionalHeapMemoryPool>();
  _stringPool = stringPool;
  if (stringPool == nullptr) return 1;
  // Rounds up to a multiple of 4: 1001 becomes 1004, and 1000 stays 1000.
  const size_t rounded = (values.stringPoolSize + 3) & ~static_cast<size_t>(3);
  stringPool->createMemory(system, rounded, 4);
  stringPool->setPoolIndexValue(3);
  // One 32-byte block is set aside per stringTableSize bytes of pool: a pool of 1048576 bytes with
  // a table size of 4096 gets 256 blocks. The first test avoids a division by zero, the second
  // skips a bin that would have no blocks.
  if (values.stringTableSize != 0 && rounded / values.stringTableSize != 0) {
    stringPool->addBin(32, static_cast<unsigned>(rounded / values.stringTableSize));
  }
  if (stringPool->activate() != 0) return 1;
  return 0;
}

// The alternative to createInitialPools for pools made elsewhere. It changes nothing when a pool
// is null or a System pool is already set. With owned true, destroyInitialPools destroys the
// objects with kwDestroyWithMalloc, so they must have been made by kwCreateWithMalloc. The pools
// are not activated here, yet activateFrames allocates from Bootstrap and Static.
int kwMemoryContext::installInitialPools(kwSystemMemoryPool* system, kwMemoryPool* bootstrap, kwMemoryPool* staticPool,
                                         kwMemoryPool* stringPool, bool owned) {
  if (_initialSystemPool != nullptr || system == nullptr || bootstrap == nullptr || staticPool == nullptr ||
      stringPool == nullptr) {
    return 1;
  }
  if (kwAllocationFailureCallback == nullptr) kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
  _initialSystemPool = system;
  _bootstrapPool = bootstrap;
  _staticPool = staticPool;
  _stringPool = stringPool;
  _initialPoolsOwned = owned;
  return 0;
}

// Builds the table, the lists and the default manager with its first frame, then registers the
// four pools and binds their ids. Lookups made on the way still follow the fixed rules, since
// _active is set last. A second call while active returns 1.
int kwMemoryContext::activateFrames() {
  if (_active) return 1;
  if (_initialSystemPool == nullptr || _bootstrapPool == nullptr || _staticPool == nullptr || _stringPool == nullptr) {
    return 1;
  }
  // The pool classes that instantiation by name serves (when the object
  // system runs; start-ups without it build the kinds directly).
  if (kwIsObjectSystemActive()) {
    kwSystemMemoryPool::getClassMetaSafe();
    kwHeapMemoryPool::getClassMetaSafe();
    kwStackMemoryPool::getClassMetaSafe();
    kwBlockMemoryPool::getClassMetaSafe();
    // The context's tables and the frames are then made through their
    // metas, which count what their release passes uncount.
    kwMemoryPoolHandlePool::getClassMetaSafe();
    kwNonRefCountedMemoryPoolList::getClassMetaSafe();
    kwMemoryPoolFrameManager::getClassMetaSafe();
    kwMemoryPoolFrame::getClassMetaSafe();
    kwMemoryPoolFrameList::getClassMetaSafe();
    kwPoolHandleTable::getClassMetaSafe();
    kwStringRefList::getClassMetaSafe();
  }

  // The lists need no meta object (plain construction before the object
  // system runs); their blocks come from the pool in their headers
  // (Bootstrap, index 0, by the fixed rule now and by the table's slot 0
  // once active).
  releaseTables();
  _orderedMemoryPoolList = kwCreateMemoryObject<kwNonRefCountedMemoryPoolList>(_bootstrapPool, _bootstrapPool);
  _aliasMemoryPoolList = kwCreateMemoryObject<kwNonRefCountedMemoryPoolList>(_bootstrapPool, _bootstrapPool);
  if (_memoryPoolList.create(_bootstrapPool, kInitialTableSlots) != 0 || _orderedMemoryPoolList == nullptr ||
      _aliasMemoryPoolList == nullptr ||
      _orderedMemoryPoolList->setCapacity(kInitialListCapacity, _orderedMemoryPoolList->getElementSize()) != 0 ||
      _aliasMemoryPoolList->setCapacity(kInitialListCapacity, _aliasMemoryPoolList->getElementSize()) != 0) {
    // Drops whichever of the three were made, so that a later attempt starts from nothing.
    releaseTables();
    return 1;
  }

  kwMemoryPoolFrameManager* manager = kwMemoryPoolFrameManager::create(_staticPool);
  kwMemoryPoolFrame* frame = kwMemoryPoolFrame::create(_staticPool, _maxPoolHandleValue);
  if (manager == nullptr || frame == nullptr || manager->push(frame) != 0) {
    kwObjectRelease(manager);
    kwObjectRelease(frame);
    return 1;
  }
  // The manager holds the frame after the push, so the creation reference can go.
  kwObjectRelease(frame);
  kwObjectReplaceRef(_defaultFrameManager, manager);
  _defaultFrameManager = manager;
  kwObjectRelease(manager);

  // The order follows the inactive rule of getPoolByIndex (Bootstrap 0, System 1, Static 2, String
  // 3), so that blocks allocated before activation still lead to the same pool once the table
  // answers. Changing it would send their frees elsewhere.
  kwMemoryPool* initial[] = {_bootstrapPool, _initialSystemPool, _staticPool, _stringPool};
  for (kwMemoryPool* pool : initial) {
    if (registerPool(pool) != 0) return 1;
  }

  // The calling thread runs on the default manager at this point.
  bindPool(_defaultFrameManager, kwPoolIdSystem, _initialSystemPool, "System", -1);
  // "Debug": a heap pool that is registered but never given memory, so that
  // allocations from it fail.
  if (kwMemoryPool* debug = createNamedPoolKind(_initialSystemPool, "kwHeapMemoryPool")) {
    debug->setName("Debug");
    bindPool(_defaultFrameManager, kwPoolIdDebug, debug, "Debug", -1);
    registerPool(debug);
    kwObjectRelease(debug);  // the frame holds it
  }
  bindPool(_defaultFrameManager, kwPoolIdBootstrap, _bootstrapPool, "Bootstrap", -1);
  // Two ids share this pool; asking getPoolIdOfPool for it gives whichever of them is lower.
  bindPool(_defaultFrameManager, kwPoolIdMetaData, _bootstrapPool, "MetaData", -1);
  bindPool(_defaultFrameManager, kwPoolIdStatic, _staticPool, "Static", -1);
  bindPool(_defaultFrameManager, kwPoolIdString, _stringPool, "String", -1);

  if (gStartupValues.memoryDebugFlags & kwMemoryDebugThreadSafe) {
    _initialSystemPool->setThreadSafe(true);
    _bootstrapPool->setThreadSafe(true);
    _stringPool->setThreadSafe(true);
  }
  // Made thread-safe whatever the flag says: getThreadFrameManager copies a new thread's frames
  // into this pool, so several threads may allocate from it at once.
  _staticPool->setThreadSafe(true);

  _initialSystemPool->setName("System");
  _bootstrapPool->setName("Bootstrap");
  _staticPool->setName("Static");
  _stringPool->setName("String");
  // From here ids go through the frames and indices through the table, which is why both had to be
  // filled first.
  _active = true;
  return 0;
}

// The caller receives a reference to release and a pool that is neither activated nor given
// memory. A null class name means a heap pool.
kwMemoryPool* kwMemoryContext::createNamedPoolKind(kwMemoryPool* in, const char* className) {
  // Once the object system runs, any registered pool class is instantiated
  // through its meta object (a portable class gives its platform class).
  // Before that, and for names that are no pool class, the kinds of this
  // module are built directly.
  if (className != nullptr && kwIsObjectSystemActive()) {
    kwMetaObject* meta = kwFindMetaObject(className);
    kwMetaObject* base = kwMemoryPool::getClassMetaSafe();
    // The type test makes the cast below valid. A class that is no pool, or an instance that could
    // not be made, falls through to the names compared further down.
    if (meta != nullptr && base != nullptr && meta->isOfType(base)) {
      if (auto* pool = static_cast<kwMemoryPool*>(meta->createInstance(in))) return pool;
    }
  }
  if (className == nullptr || std::strcmp(className, "kwHeapMemoryPool") == 0) return createHeapPoolIn(in);
  if (std::strcmp(className, "kwSystemMemoryPool") == 0 || std::strcmp(className, "kwOsxSystemMemoryPool") == 0) {
    return kwCreateInPool<kwOsxSystemMemoryPool>(in);
  }
  if (std::strcmp(className, "kwStackMemoryPool") == 0) return kwCreateInPool<kwStackMemoryPool>(in);
  kwReportError("Memory context: no pool class named \"%s\"; the Default pool is a heap pool.", className);
  return createHeapPoolIn(in);
}

// Pushes a second frame on the calling thread and binds Default and the remaining ids there, above
// the first frame's bindings. A pool that fails to activate is still bound and the loop goes on,
// but the method returns 1 at the end.
int kwMemoryContext::createDefaultFramePools() {
  const kwMemoryStartupValues& values = gStartupValues;
  kwMemoryPoolFrame* frame = nullptr;
  if (createMemoryPoolFrame(&frame, getMemoryPool(kwPoolIdBootstrap), _maxPoolHandleValue) != 0) return 1;
  const int pushed = pushMemoryPoolFrame(frame);
  kwObjectRelease(frame);
  if (pushed != 0) return 1;

  int result = 0;
  // An id outside the built-in range, such as -1, asks for a new pool of the named class; one
  // inside it makes Default share that existing pool.
  if (values.defaultPoolId >= kwPoolIdBuiltinCount || values.defaultPoolId < 0) {
    kwMemoryPool* pool = createNamedPoolKind(getMemoryPool(kwPoolIdBootstrap), values.defaultPoolClassName);
    if (pool == nullptr) return 1;
    // Only range-based kinds manage a block of their own, which has to be there before activate.
    if (pool->isRangeBased()) pool->createMemory(getMemoryPool(kwPoolIdSystem), values.defaultPoolSize, 4);
    pool->setName("Default");
    if (pool->activate() != 0) result = 1;
    bindPoolInCurrentThread(kwPoolIdDefault, pool, "Default", -1);
    kwObjectRelease(pool);  // the frame holds it
  } else {
    // Default is not bound yet, so there is no fallback here: the id has to be one that
    // activateFrames bound, or the lookup yields null. The binding carries that pool's name, not
    // "Default"; findIdByName allows for this.
    bindPoolInCurrentThread(kwPoolIdDefault, getMemoryPool(values.defaultPoolId), getPoolIdName(values.defaultPoolId), -1);
  }

  for (int id = kwPoolIdCurrent; id < kwPoolIdBuiltinCount; ++id) {
    if (isSkippedDefaultId(id)) continue;
    // Separate pools keep separate statistics per id. Otherwise these ids share the Default pool,
    // and only their names differ.
    if (values.separateSystemPoolPerId) {
      kwMemoryPool* pool = createNamedPoolKind(getMemoryPool(kwPoolIdBootstrap), "kwSystemMemoryPool");
      if (pool == nullptr) return 1;
      if (pool->activate() != 0) result = 1;
      bindPoolInCurrentThread(id, pool, getPoolIdName(id), -1);
      kwObjectRelease(pool);
    } else {
      bindPoolInCurrentThread(id, getMemoryPool(kwPoolIdDefault), getPoolIdName(id), -1);
    }
  }
  return result;
}

int kwMemoryContext::deactivate() {
  if (!_active) return 1;
  // With the lock gone the scoped guards below do nothing, so other threads must have stopped
  // using the context by now.
  kwObjectReleaseAndClear(_lock);
  kwMemoryPool* initial[] = {_initialSystemPool, _bootstrapPool, _staticPool, _stringPool};
  for (kwMemoryPool* pool : initial) pool->setName(nullptr);
  // Removes the calling thread's frames down to the first, which undoes the push of
  // createDefaultFramePools. Frames of other threads are not touched.
  if (kwMemoryPoolFrameManager* manager = getThreadFrameManager()) {
    while (manager->getFrameCount() > 1) manager->pop();
  }
  for (int i = 0; i < _aliasMemoryPoolList->getCount(); ++i) _aliasMemoryPoolList->getAt(i)->setThreadSafe(false);
  for (int i = 0; i < _orderedMemoryPoolList->getCount(); ++i) {
    _orderedMemoryPoolList->getAt(i)->setThreadSafe(false);
  }
  // The default frames go while the context is still active: pools that only
  // the frames held are then destroyed, and their objects freed, through the
  // real pool table rather than the fixed inactive rule.
  kwObjectRelease(_defaultFrameManager);
  _defaultFrameManager = nullptr;
  releaseRetiredFrames();
  tCachedThread = nullptr;
  tCachedManager = nullptr;
  // Cleared only after the frames are gone. The table and list memory came from Bootstrap, which
  // the inactive rule still finds by index 0, so it can be freed afterwards.
  _active = false;
  releaseTables();
  return 0;
}

void kwMemoryContext::destroyInitialPools() {
  // System comes last because createInitialPools took the blocks of the other pools from it, and
  // deactivating them may give those blocks back.
  kwMemoryPool* pools[] = {_stringPool, _staticPool, _bootstrapPool, _initialSystemPool};
  for (kwMemoryPool* pool : pools) {
    if (pool == nullptr) continue;
    if (pool->isActive()) pool->deactivate();
    pool->setName(nullptr);
  }
  // Objects last: a later pool may still hold the lock of an earlier one.
  for (kwMemoryPool* pool : pools) {
    if (pool == nullptr) continue;
    // Pools installed with owned false are deactivated above, but their objects stay with whoever
    // installed them.
    if (_initialPoolsOwned) kwDestroyWithMalloc(pool);
  }
  _stringPool = _staticPool = _bootstrapPool = nullptr;
  // A null System pool is what lets installInitialPools accept a new set.
  _initialSystemPool = nullptr;
}

// ---------------------------------------------------------------------------
// Registration and lookup

int kwMemoryContext::registerPool(kwMemoryPool* pool) {
  if (pool == nullptr || !_memoryPoolList.exists()) return 1;
  ScopedWrite guard(_lock);
  const int current = pool->getPoolIndexValue();
  // Registering a pool twice succeeds without listing it twice. The identity test is needed
  // because a new pool's index value may name a slot that another pool occupies.
  if (_memoryPoolList.inUse(current) && _memoryPoolList.get(current) == pool) return 0;
  const int index = _memoryPoolList.take(pool, pool->getPoolIndexLimit());
  if (index < 0) {
    kwReportError("Memory context: no pool index below %u is left for pool %s.", pool->getPoolIndexLimit(),
                  pool->getName()[0] != '\0' ? pool->getName() : "(null)");
    return 1;
  }
  pool->setPoolIndexValue(index);
  int listed;
  // The list position decides which pool findPoolForAddress meets first. Range-based pools go to
  // the front, newest first: registering heap pools A and then B gives B, A. A pool whose block
  // was cut from an older pool is thus found before the pool around it. Other kinds go to the end.
  if (pool->isAliasPool()) {
    listed = _aliasMemoryPoolList->append(pool);
  } else if (pool->isRangeBased()) {
    listed = _orderedMemoryPoolList->insert(0, pool);
  } else {
    listed = _orderedMemoryPoolList->append(pool);
  }
  if (listed != 0) {
    // The pool keeps its index value, but the slot no longer holds it, so a later call takes a
    // slot afresh.
    _memoryPoolList.give(index);
    return 1;
  }
  return 0;
}

void kwMemoryContext::unregisterPool(kwMemoryPool* pool) {
  if (pool == nullptr || !_memoryPoolList.exists()) return;
  ScopedWrite guard(_lock);
  const int alias = _aliasMemoryPoolList->find(pool);
  if (alias >= 0) {
    _aliasMemoryPoolList->remove(alias);
  } else {
    const int ordered = _orderedMemoryPoolList->find(pool);
    if (ordered >= 0) _orderedMemoryPoolList->remove(ordered);
  }
  const int index = pool->getPoolIndexValue();
  // The slot is given back only if it holds this very pool; a pool that was never registered may
  // carry the index of another.
  if (_memoryPoolList.inUse(index) && _memoryPoolList.get(index) == pool) _memoryPoolList.give(index);
}

void kwMemoryContext::setAliasesThreadSafe(kwMemoryPool* actual, bool on) {
  if (_aliasMemoryPoolList == nullptr) return;
  for (int i = 0; i < _aliasMemoryPoolList->getCount(); ++i) {
    // The cast holds because registerPool puts only pools that answer isAliasPool into this list.
    auto* alias = static_cast<kwAliasMemoryPool*>(_aliasMemoryPoolList->getAt(i));
    if (alias->getActualPool() == actual) alias->setThreadSafe(on);
  }
}

// The rule for ids while inactive. An id without a case of its own, Default included, gets
// Bootstrap, so start-up code can allocate under it before frames exist.
kwMemoryPool* kwMemoryContext::fixedLookup(int id) const {
  switch (id) {
    case kwPoolIdSystem:
      return _initialSystemPool;
    case kwPoolIdStatic:
      return _staticPool;
    case kwPoolIdString:
      return _stringPool;
    default:
      return _bootstrapPool;
  }
}

// Takes a pool index, the number kept by setPoolIndexValue, not a pool id. The inactive cases must
// stay in step with the indices set in createInitialPools.
kwMemoryPool* kwMemoryContext::getPoolByIndex(int index) const {
  if (!_active) {
    switch (index) {
      case 1:
        return _initialSystemPool;
      case 2:
        return _staticPool;
      case 3:
        return _stringPool;
      default:
        return _bootstrapPool;
    }
  }
  return _memoryPoolList.get(index);
}

kwMemoryPool* kwMemoryContext::findPoolForAddress(const void* address) const {
  if (address == nullptr) return nullptr;
  if (!_active) {
    // System is asked last, since the blocks of the other pools may lie in memory it handed out.
    kwMemoryPool* pools[] = {_bootstrapPool, _staticPool, _stringPool, _initialSystemPool};
    for (kwMemoryPool* pool : pools) {
      if (pool != nullptr && pool->isActive() && pool->contains(address)) return pool;
    }
    return nullptr;
  }
  // Growing a list under ScopedWrite can lead back here on the same thread; the guard then takes
  // no lock.
  ScopedRead guard(_lock);
  kwMemoryPool* found = nullptr;
  for (int i = 0; i < _orderedMemoryPoolList->getCount() && found == nullptr; ++i) {
    kwMemoryPool* pool = _orderedMemoryPoolList->getAt(i);
    if (pool->isActive() && pool->contains(address)) found = pool;
  }
  if (found == nullptr) return nullptr;
  for (int i = 0; i < _aliasMemoryPoolList->getCount(); ++i) {
    auto* alias = static_cast<kwAliasMemoryPool*>(_aliasMemoryPoolList->getAt(i));
    // An active alias of the pool found that also contains the address is preferred to the pool
    // itself, so the caller gets the more specific owner.
    if (alias->isActive() && alias->getActualPool() == found && alias->contains(address)) return alias;
  }
  return found;
}

// Searches from the chosen frame down to frame 0, so upper frames hide lower ones. If no frame
// binds the id, a second pass searches for Default. With two frames and kwPoolIdFast unbound, it
// tries frames 1 and 0 for Fast, then finds Default in frame 1. An id that is already Default gets
// a single pass.
kwMemoryPool* kwMemoryContext::lookupFrom(kwMemoryPoolFrameManager* manager, int id, int frameIndex) const {
  if (manager == nullptr) return nullptr;
  const int top = manager->resolveFrameIndex(frameIndex);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = top; i >= 0; --i) {
      if (kwMemoryPool* pool = manager->getFrame(i)->getPool(id)) return pool;
    }
    if (id == kwPoolIdDefault) break;
    id = kwPoolIdDefault;
  }
  return nullptr;
}

kwMemoryPool* kwMemoryContext::getMemoryPool(int id) {
  if (!_active) return fixedLookup(id);
  return lookupFrom(getThreadFrameManager(), id, -1);
}

// ---------------------------------------------------------------------------
// Frames

kwMemoryPoolFrameManager* kwMemoryContext::getThreadFrameManager() {
  kwThread* thread = kwThread::getCurrent();
  // A thread without an engine thread object works on the default manager itself, so its pushes
  // and bindings change what later threads copy.
  if (thread == nullptr) return loadDefaultFrames();
  kwObject* held = thread->getThreadLocalObject(kwThread::kSlotFrameManager);
  if (held != nullptr) {
    if (thread == tCachedThread && held == tCachedManager) return tCachedManager;
    tCachedThread = thread;
    tCachedManager = static_cast<kwMemoryPoolFrameManager*>(held);
    return tCachedManager;
  }
  kwMemoryPoolFrameManager* shared = loadDefaultFrames();
  if (shared == nullptr) return nullptr;
  // First request of this thread: the default manager serves it while the
  // copy is made, then the copy is the thread's own.
  thread->setThreadLocalObject(kwThread::kSlotFrameManager, shared);
  // getMemoryPool comes back into this method. The slot already holds the shared manager, so the
  // inner call returns that instead of starting another copy without end.
  kwMemoryPoolFrameManager* own = shared->copyInto(getMemoryPool(kwPoolIdStatic));
  if (own == nullptr) {
    kwReportError("Memory context: the pool frames of a new thread could not be copied; it shares the default frames.");
    // The slot keeps the shared manager, so later calls on this thread return it and do not try
    // the copy again.
    return shared;
  }
  thread->setThreadLocalObject(kwThread::kSlotFrameManager, own);
  kwObjectRelease(own);
  // The inner call above has cached the shared manager for this thread, so the pair is set again
  // to the thread's own copy.
  tCachedThread = thread;
  tCachedManager = own;
  return own;
}

// An idCount of 0 or less means the context's usual number of ids. The caller owns the reference
// and may release it once the frame is pushed.
int kwMemoryContext::createMemoryPoolFrame(kwMemoryPoolFrame** frame, kwMemoryPool* pool, int idCount) {
  if (frame == nullptr) return 1;
  *frame = kwMemoryPoolFrame::create(pool, idCount > 0 ? idCount : _maxPoolHandleValue);
  return *frame != nullptr ? 0 : 1;
}

int kwMemoryContext::pushMemoryPoolFrame(kwMemoryPoolFrame* frame) {
  kwMemoryPoolFrameManager* manager = getThreadFrameManager();
  return manager != nullptr ? manager->push(frame) : 1;
}

int kwMemoryContext::popMemoryPoolFrame() {
  kwMemoryPoolFrameManager* manager = getThreadFrameManager();
  return manager != nullptr ? manager->pop() : 1;
}

// Takes the manager as an argument so that activateFrames can fill the default frames before the
// context is active; bindPoolInCurrentThread passes the calling thread's.
int kwMemoryContext::bindPool(kwMemoryPoolFrameManager* manager, int id, kwMemoryPool* pool, const char* name,
                              int frameIndex) {
  kwMemoryPoolFrame* frame = manager != nullptr ? manager->resolveFrame(frameIndex) : nullptr;
  if (frame == nullptr) return 1;
  if (frame->bind(id, pool, name) != 0) {
    kwReportError("Memory context: pool id %d cannot be bound in a frame of %d ids.", id, frame->getIdCount());
    return 1;
  }
  return 0;
}

int kwMemoryContext::bindPoolInCurrentThread(int id, kwMemoryPool* pool, const char* name, int frameIndex) {
  return bindPool(getThreadFrameManager(), id, pool, name, frameIndex);
}

int kwMemoryContext::findIdByName(kwMemoryPoolFrameManager* manager, const char* name, int frameIndex) const {
  if (name == nullptr) return -1;
  if (manager != nullptr) {
    for (int i = manager->resolveFrameIndex(frameIndex); i >= 0; --i) {
      const kwMemoryPoolFrame* frame = manager->getFrame(i);
      for (int id = 0; id < frame->getIdCount(); ++id) {
        // An empty name never matches, as ids without a name would otherwise answer to it.
        if (std::strcmp(frame->getName(id), name) == 0 && name[0] != '\0') return id;
      }
    }
  }
  // Default may be bound under another name, for example "String" when defaultPoolId is the String
  // pool, and while inactive there are no frames to search. The name "Default" is therefore known
  // even when no frame has it.
  return std::strcmp(name, "Default") == 0 ? kwPoolIdDefault : -1;
}

// The name yields an id, and the pool is then looked up by that id from the same starting frame,
// so an upper frame's binding of the id wins over the frame where the name was found. While
// inactive only "Default" is known, and it gives Bootstrap.
kwMemoryPool* kwMemoryContext::getMemoryPoolByName(const char* name, int frameIndex) {
  kwMemoryPoolFrameManager* manager = _active ? getThreadFrameManager() : nullptr;
  const int id = findIdByName(manager, name, frameIndex);
  if (id < 0) return nullptr;
  if (!_active) return fixedLookup(id);
  return lookupFrom(manager, id, frameIndex);
}

int kwMemoryContext::getPoolIdByName(const char* name, int frameIndex) {
  return findIdByName(_active ? getThreadFrameManager() : nullptr, name, frameIndex);
}

// Gives the first match, from the upper frame down and from the lowest id up, so a pool bound to
// several ids reports the lowest in that frame. It returns -1 while the context is inactive.
int kwMemoryContext::getPoolIdOfPool(const kwMemoryPool* pool, int frameIndex) {
  kwMemoryPoolFrameManager* manager = _active ? getThreadFrameManager() : nullptr;
  if (manager == nullptr || pool == nullptr) return -1;
  for (int i = manager->resolveFrameIndex(frameIndex); i >= 0; --i) {
    const kwMemoryPoolFrame* frame = manager->getFrame(i);
    for (int id = 0; id < frame->getIdCount(); ++id) {
      if (frame->getPool(id) == pool) return id;
    }
  }
  return -1;
}

const char* kwMemoryContext::getPoolNameOfId(int id, int frameIndex) {
  kwMemoryPoolFrameManager* manager = _active ? getThreadFrameManager() : nullptr;
  if (manager == nullptr || id < 0) return "";
  for (int i = manager->resolveFrameIndex(frameIndex); i >= 0; --i) {
    const char* name = manager->getFrame(i)->getName(id);
    // A frame without a name for the id is passed over, so a lower frame's name shows through.
    if (name[0] != '\0') return name;
  }
  return "";
}

// Hands out the manager's own list, not a copy, so changes to it act on the thread's lookups.
kwMemoryPoolFrameList* kwMemoryContext::getFrames() {
  kwMemoryPoolFrameManager* manager = getThreadFrameManager();
  return manager != nullptr ? manager->_frames : nullptr;
}

size_t kwMemoryContext::getTotalAllocated() const {
  ScopedRead guard(_lock);
  size_t total = 0;
  for (int i = 0; i < _memoryPoolList.size(); ++i) {
    // Slots given back leave gaps, hence the test. The totals are added as they stand: a block
    // that one registered heap pool gives another as its memory counts in both.
    if (_memoryPoolList.inUse(i)) total += _memoryPoolList.get(i)->_totalAllocated;
  }
  return total;
}

// Makes the calling thread's frames the starting point for threads that ask for theirs later;
// threads with their own copy keep it. On failure the present default stays in force. The copy is
// made before the lock is taken, so its allocations do not run under it.
int kwMemoryContext::setDefaultFramesFromCurrentThread() {
  kwMemoryPoolFrameManager* current = getThreadFrameManager();
  if (current == nullptr) return 1;
  kwMemoryPool* staticPool = getMemoryPool(kwPoolIdStatic);
  kwMemoryPoolFrameManager* copy = current->copyInto(staticPool);
  if (copy == nullptr) return 1;
  ScopedWrite guard(_lock);
  kwMemoryPoolFrameManager* old = _defaultFrameManager;
  // The old manager is retired, not released: a thread may have loaded it
  // just before the swap. Its reference moves to the retired list.
  if (old != nullptr) {
    if (!_retiredFrameManagers.exists() && _retiredFrameManagers.create(staticPool, 4) != 0) {
      kwObjectRelease(copy);
      return 1;
    }
    if (_retiredFrameManagers.append(old) != 0) {
      kwObjectRelease(copy);
      return 1;
    }
    kwObjectRelease(old);  // the retired list holds it now
  }
  // The copy's creation reference becomes the context's.
  std::atomic_ref<kwMemoryPoolFrameManager*>(_defaultFrameManager).store(copy, std::memory_order_release);
  // The calling thread may have been sharing the old manager; clearing the pair makes its next
  // request read the slot again.
  if (tCachedManager == old) {
    tCachedThread = nullptr;
    tCachedManager = nullptr;
  }
  return 0;
}

// A count of 0 removes the lock, which requires that no other thread is inside a guarded call. A
// negative count, or a lock already in place, changes nothing and returns 0, so a new reader count
// takes a call with 0 first. It needs the object system to be running.
int kwMemoryContext::setThreadSafe(int readerCount) {
  if (!kwIsObjectSystemActive()) return 1;
  if (readerCount == 0) {
    kwObjectReleaseAndClear(_lock);
    return 0;
  }
  if (readerCount < 0 || _lock != nullptr) return 0;
  kwReadWriteLock* lock = kwReadWriteLock::create(getMemoryPool(kwPoolIdStatic), readerCount);
  if (lock == nullptr) return 1;
  const int activated = lock->activate();
  _lock = lock;  // the creation reference
  return activated;
}

// ---------------------------------------------------------------------------
// The calls of memory_context_link.h and pool_ids.h

kwMemoryPool* kwGetMemoryPool(int id) { return gContext != nullptr ? gContext->getMemoryPool(id) : nullptr; }

kwMemoryPool* kwGetPoolByIndex(int index) { return gContext != nullptr ? gContext->getPoolByIndex(index) : nullptr; }

// Differs from kwMemoryContextExists between create and the end of activateFrames, and after
// deactivate, when the context exists but answers by the fixed rules.
bool kwMemoryContextIsActive() { return gContext != nullptr && gContext->isActive(); }

bool kwMemoryContextExists() { return gContext != nullptr; }

// Without a context this reports failure, while unregistering below is silently skipped.
int kwMemoryContextRegisterPool(kwMemoryPool* pool) { return gContext != nullptr ? gContext->registerPool(pool) : 1; }

void kwMemoryContextUnregisterPool(kwMemoryPool* pool) {
  if (gContext != nullptr) gContext->unregisterPool(pool);
}

void kwMemoryContextSetAliasesThreadSafe(kwMemoryPool* actual, bool on) {
  if (gContext != nullptr && gContext->isActive()) gContext->setAliasesThreadSafe(actual, on);
}

kwMemoryPool* kwFindPoolForAddress(const void* address) {
  return gContext != nullptr ? gContext->findPoolForAddress(address) : nullptr;
}

// Needs no context, because the start-up values are a global of their own.
uint32_t kwGetMemoryDebugFlags() { return gStartupValues.memoryDebugFlags; }

}  // namespace Core
