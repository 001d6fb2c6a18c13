// Pool creation and binding from configurations (kwMemoryContext).

#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_frame_config.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/memory_pool_config.h"
#include "core/runtime/memory/memory_pool_lists.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

namespace {

// The first pool of the list whose name is the same interned string.
kwMemoryPool* findByName(const kwMemoryPoolList* pools, const kwStringRef& name) {
  // A null list counts as empty, so a caller without new pools goes straight on to its next way of
  // finding one.
  if (pools == nullptr) return nullptr;
  for (int i = 0; i < pools->getCount(); ++i) {
    kwMemoryPool* pool = pools->getAt(i);
    if (pool != nullptr && pool->getNameRef() == name) return pool;
  }
  return nullptr;
}

}  // namespace

// While the context is inactive there are no frames to search, so frameIndex is ignored and the id
// alone decides.
kwMemoryPool* kwMemoryContext::getMemoryPoolFromFrame(int id, int frameIndex) {
  if (!_active) return fixedLookup(id);
  return lookupFrom(getThreadFrameManager(), id, frameIndex);
}

int kwMemoryContext::getTopFrameIndex() {
  if (!_active) return 0;
  kwMemoryPoolFrameManager* manager = getThreadFrameManager();
  // A negative _activeFrame is reported as 0, so the result 0 does not prove that a frame exists.
  return manager != nullptr && manager->_activeFrame > 0 ? manager->_activeFrame : 0;
}

int kwMemoryContext::createPools(kwMemoryPoolList** out, kwMemoryPoolConfig* const* configs, int count) {
  if (out == nullptr) return 1;
  *out = nullptr;
  kwMemoryPoolConfigList* list = kwMemoryPoolConfigList::instantiateFromPool(kwGetMemoryPool(kwPoolIdTemporary));
  if (list == nullptr) return 1;
  int result = 0;
  for (int i = 0; i < count && configs != nullptr; ++i) {
    // A failed append is remembered but does not stop the loop, so the other configurations still
    // get their pools.
    if (list->append(configs[i]) != 0) result = 1;
  }
  // Runs even after a failed append. The caller can therefore get 1 together with a filled *out,
  // and still has to release that list.
  if (instantiatePools(out, list) != 0) result = 1;
  kwObjectRelease(list);
  return result;
}

int kwMemoryContext::instantiatePools(kwMemoryPoolList** out, const kwMemoryPoolConfigList* configs) {
  if (out == nullptr) return 1;
  *out = kwMemoryPoolList::instantiateFromPool(kwGetMemoryPool(kwPoolIdTemporary));
  if (*out == nullptr) return 1;
  int result = 0;
  const int count = configs != nullptr ? configs->getCount() : 0;
  for (int i = 0; i < count; ++i) {
    kwMemoryPool* pool = nullptr;
    if (kwMemoryPoolConfig::createPool(&pool, configs->getAt(i)) != 0) result = 1;
    // A pool that was made but reported an error stays in the list. Only a missing one is skipped,
    // so positions may shift: if the second of three configurations gives no pool, the third one's
    // pool sits at index 1.
    if (pool == nullptr) continue;
    if ((*out)->append(pool) != 0) result = 1;
    kwObjectRelease(pool);  // the list holds it
  }
  return result;
}

int kwMemoryContext::applyFrameConfigs(kwMemoryFrameConfig* const* configs, int count,
                                       const kwMemoryPoolList* newPools) {
  kwMemoryFrameConfigList* list = kwMemoryFrameConfigList::instantiateFromPool(kwGetMemoryPool(kwPoolIdTemporary));
  if (list == nullptr) return 1;
  int result = 0;
  for (int i = 0; i < count && configs != nullptr; ++i) {
    if (list->append(configs[i]) != 0) result = 1;
  }
  // Unlike createPools, an incomplete list stops everything here: no id is bound unless each
  // configuration was collected.
  if (result == 0) result = bindFrameConfigs(list, newPools);
  kwObjectRelease(list);
  return result;
}

// Bindings take effect one by one and are not undone: when the third configuration fails, the
// first two stay bound.
int kwMemoryContext::bindFrameConfigs(const kwMemoryFrameConfigList* configs, const kwMemoryPoolList* newPools) {
  const int count = configs != nullptr ? configs->getCount() : 0;
  for (int i = 0; i < count; ++i) {
    const kwMemoryFrameConfig* config = configs->getAt(i);
    if (config == nullptr) continue;
    // Having no source at all is an error, while a _poolName that matches nothing is not.
    if (config->_sharedHandle == -1 && config->_poolName.isEmpty()) return 1;

    kwMemoryPool* pool = nullptr;
    if (config->_sharedHandle == -1) {
      // New pools are matched by _poolName, but the registered pools below by _poolAlias.
      pool = findByName(newPools, config->_poolName);
      // Else the first registered pool, in index order, named like the
      // alias. An empty alias matches nothing: a configuration whose pool
      // is missing clears its id rather than binding some unnamed pool.
      if (pool == nullptr && !config->_poolAlias.isEmpty() && _active) {
        for (int index = 0; index < _memoryPoolList.size() && pool == nullptr; ++index) {
          if (!_memoryPoolList.inUse(index)) continue;
          kwMemoryPool* candidate = _memoryPoolList.get(index);
          if (candidate != nullptr && candidate->getNameRef() == config->_poolAlias) pool = candidate;
        }
      }
    } else {
      // Looked up at this moment, so order matters: if an earlier entry bound id 50 to a new pool,
      // a later one with _sharedHandle 50 gets that pool.
      pool = getMemoryPool(config->_sharedHandle);
    }

    const char* name = "";
    if (!config->_poolAlias.isEmpty()) {
      name = config->_poolAlias.c_str();
    } else if (config->_poolHandle >= 0 && config->_poolHandle < kwPoolIdBuiltinCount) {
      name = getPoolIdName(config->_poolHandle);
    } else if (pool != nullptr) {
      name = pool->getName();
    }
    // The pool may be null here, which clears the id. A _poolHandle left at its default of -1 lies
    // outside the frame's tables and ends the loop with 1.
    if (bindPoolInCurrentThread(config->_poolHandle, pool, name, -1) != 0) return 1;  // reported
  }
  return 0;
}

}  // namespace Core
