/*
 * Keeps ready-made animation decoding contexts in pools described by three parallel lists: entry p
 * of each gives a pool's contexts, its key and its number in use. Within a pool the contexts in
 * use fill the front of the list, so the number in use is also the index of the next free one.
 * allocate() hands out that entry and moves the boundary up; releaseContext() swaps the returned
 * context to the boundary and moves it down. resizePool() relies on this order when it shrinks a
 * pool from the end.
 */
#include "render/anim/enbaya_context_pool.h"

#include <cstdio>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/object/containers/string_ref_list.h"

namespace Anim {

KW_REGISTER_CLASS(kwEnbayaContextPool, KW_FIELDS_kwEnbayaContextPool)

namespace {

// The smallest power of two not below v: 5 gives 8, 8 stays 8. The cap at 1 << 30 ends the loop
// for huge values before the shift can overflow, and keeps the result within int32_t.
unsigned nextPowerOfTwo(int v) {
  if (v < 1) return 1;  // a granularity below 1 would key every count 0
  unsigned p = 1;
  while (p < static_cast<unsigned>(v) && p < (1u << 30)) p <<= 1;
  return p;
}

}  // namespace

kwEnbayaContextPool* kwEnbayaContextPool::getInstance() { return _instance; }

void kwEnbayaContextPool::setInstance(kwEnbayaContextPool* pool) {
  Core::kwObjectReplaceRef(_instance, pool);
  _instance = pool;
}

void kwEnbayaContextPool::onConstructed(bool constructing) {
  Core::kwObject::onConstructed(constructing);
  if (!constructing) return;
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  if (registry == nullptr) return;
  auto* names = Core::kwStringRefList::instantiateFromPool(getMemoryPool());
  if (names != nullptr) {
    registry->getAttributeNames("Anim", names);
    for (int i = 0; i < names->getCount(); ++i) {
      const char* name = (*names)[i].c_str();
      int bones = -1;
      char tail = 0;
      // Exactly one conversion means that the number ends the name: "enbayaContextPool60" gives 1
      // and is taken, while "enbayaContextPool60x" also fills tail, gives 2 and is skipped.
      if (name == nullptr || std::sscanf(name, "enbayaContextPool%d%c", &bones, &tail) != 1) continue;
      int count = -1;
      char path[160];
      std::snprintf(path, sizeof path, "Anim/@%s", name);
      if (registry->getInt(path, count) != 0 || bones < 0 || count < 0) continue;
      const int pool = findOrCreatePool(static_cast<unsigned>(bones));
      if (pool >= 0) resizePool(pool, static_cast<unsigned>(bones), count);
    }
    names->release();
  }
  int granularity = 1;
  registry->getInt("Anim/@enbayaPoolGranularity", granularity);
  // getKey() masks with granularity - 1, which rounds correctly only for a power of two, so a
  // setting of 6 becomes 8.
  _poolGranularity = static_cast<int32_t>(nextPowerOfTwo(granularity));
  bool expand = false;
  registry->getBool("Anim/@enbayaPoolAutoExpand", expand);
  _autoExpand = expand;
}

// Empties the pools but keeps them and their keys. Contexts still handed out are freed too, so no
// caller may hold one past this. A second run finds empty or null lists and frees nothing, which
// lets both teardown methods call it.
void kwEnbayaContextPool::freeContexts() {
  if (_poolList == nullptr) return;
  Core::kwMemoryPool* pool = getMemoryPool();
  for (int p = 0; p < _poolList->getCount(); ++p) {
    Core::kwRawRefList* list = _poolList->getAt(p);
    if (_freeIndexList != nullptr && p < _freeIndexList->getCount()) (*_freeIndexList)[p] = 0;
    if (list == nullptr) continue;
    for (int i = 0; i < list->getCount(); ++i) {
      if ((*list)[i] != nullptr && pool != nullptr) pool->free((*list)[i]);
      (*list)[i] = nullptr;
    }
    list->setCount(0);
  }
}

void kwEnbayaContextPool::userDeallocateFields() {
  freeContexts();
  Core::kwObject::userDeallocateFields();
}

void kwEnbayaContextPool::userRelease() {
  // The lists hold bare addresses, so the blocks must be freed while _poolList can still name
  // them.
  freeContexts();
  Core::kwObjectReleaseAndClear(_poolList);
  Core::kwObjectReleaseAndClear(_boneCountList);
  Core::kwObjectReleaseAndClear(_freeIndexList);
  Core::kwObject::userRelease();
}

// Adds g - 1 and clears the low bits: with granularity 4, 5 becomes 8 & ~3 = 8, 8 becomes 11 & ~3
// = 8, and 0 stays 0.
unsigned kwEnbayaContextPool::getKey(unsigned n) const {
  const unsigned g = _poolGranularity < 1 ? 1u : static_cast<unsigned>(_poolGranularity);
  // Summed in 64 bits so that a count near the top of the unsigned range does not wrap before the
  // mask.
  const uint64_t raised = static_cast<uint64_t>(n) + g - 1;
  return static_cast<unsigned>(raised & ~static_cast<uint64_t>(g - 1));
}

int kwEnbayaContextPool::findPool(unsigned n) const {
  if (_boneCountList == nullptr) return -1;
  const unsigned key = getKey(n);
  for (int i = 0; i < _boneCountList->getCount(); ++i) {
    if ((*_boneCountList)[i] == key) return i;
  }
  return -1;
}

int kwEnbayaContextPool::findOrCreatePool(unsigned n) {
  const int found = findPool(n);
  if (found >= 0) return found;
  if (_poolList == nullptr || _boneCountList == nullptr || _freeIndexList == nullptr) return -1;
  auto* list = Core::kwRawRefList::instantiateFromPool(getMemoryPool());
  if (list == nullptr) return -1;
  const int at = _poolList->getCount();
  // The chain stops at the first failure, which can leave the earlier lists one entry longer; the
  // rollback below brings all three back to the same length, as a pool index must fit each of
  // them.
  const bool ok = _poolList->append(list) == 0 && _boneCountList->append(getKey(n)) == 0 && _freeIndexList->append(0u) == 0;
  list->release();
  if (!ok) {
    _poolList->setCount(at);
    _boneCountList->setCount(at);
    _freeIndexList->setCount(at);
    return -1;
  }
  return at;
}

int kwEnbayaContextPool::getContextCount(int pool) const {
  if (_poolList == nullptr || pool < 0 || pool >= _poolList->getCount()) return -1;
  const Core::kwRawRefList* list = _poolList->getAt(pool);
  return list != nullptr ? list->getCount() : 0;
}

PgAnimationContext* kwEnbayaContextPool::getContext(int pool, int i) const {
  // A bad pool counts as -1 and a missing list as 0, so this one test also keeps getAt() from
  // being reached for either.
  if (i < 0 || i >= getContextCount(pool)) return nullptr;
  return static_cast<PgAnimationContext*>((*_poolList->getAt(pool))[i]);
}

int kwEnbayaContextPool::resizePool(int pool, unsigned n, int m) {
  if (_poolList == nullptr || pool < 0 || pool >= _poolList->getCount() || m < 0) return 1;
  Core::kwRawRefList* list = _poolList->getAt(pool);
  if (list == nullptr) return 1;
  Core::kwMemoryPool* memory = getMemoryPool();
  const int c = list->getCount();
  const unsigned key = getKey(n);
  if (m > c) {
    if (list->setCapacity(m) != 0 || memory == nullptr) return 1;
    // Sized by the key, not by n, so that one context serves any track count that rounds to the
    // key.
    const size_t bytes = PgAnimationContext::ComputeSize(static_cast<int>(key));
    for (int i = c; i < m; ++i) {
      void* block = memory->allocateAligned(bytes, 16);
      // Contexts appended before a failure stay in the pool, so a return of 1 can still mean that
      // it grew.
      if (block == nullptr) return 1;
      PgAnimationContext::Construct(block, static_cast<int>(key));
      if (list->append(block) != 0) {
        memory->free(block);
        return 1;
      }
    }
    return 0;
  }
  // Contexts in use are never taken away.
  const int used = static_cast<int>((*_freeIndexList)[pool]);
  if (m < used) m = used;
  for (int i = m; i < c; ++i) {
    if (memory != nullptr) memory->free((*list)[i]);
  }
  return list->setCount(m);
}

PgAnimationContext* kwEnbayaContextPool::allocate(unsigned n) {
  const unsigned key = getKey(n);
  int pool = findPool(n);
  if (pool < 0) {
    if (!_autoExpand) {
      Core::kwReportError("%s: Could not find a context pool for %d-bone animations.", kEnbayaAllocateName,
                          static_cast<int>(n));
      return nullptr;
    }
    Core::kwReportNotice("%s: Allocating context pool for %d-bone animations.", kEnbayaAllocateName,
                         static_cast<int>(n));
    pool = findOrCreatePool(n);
    if (pool < 0) return nullptr;
  }
  const int f = static_cast<int>((*_freeIndexList)[pool]);
  const int c = getContextCount(pool);
  if (f >= c) {
    if (!_autoExpand) {
      Core::kwReportError("%s: Exhausted context pool for %d-bone animations at count %d. (actual bone count is %d)",
                          kEnbayaAllocateName, static_cast<int>(key), c, static_cast<int>(n));
      return nullptr;
    }
    Core::kwReportNotice("%s: Expanding context pool for %d-bone animations %d -> %d. (actual bone count is %d)",
                         kEnbayaAllocateName, static_cast<int>(key), c, c + 1, static_cast<int>(n));
    if (resizePool(pool, n, c + 1) != 0 || getContextCount(pool) <= f) {
      Core::kwReportError("%s: no memory for a context of %d-bone animations", kEnbayaAllocateName,
                          static_cast<int>(key));
      return nullptr;
    }
  }
  (*_freeIndexList)[pool] = static_cast<unsigned>(f + 1);
  // The context comes as its last user left it: Construct() runs only when resizePool() makes the
  // block.
  return getContext(pool, f);
}

void kwEnbayaContextPool::releaseContext(PgAnimationContext* x) {
  if (x == nullptr || _poolList == nullptr) return;
  // The pool of the bound stream's key first, then every pool (a context
  // whose binding failed names no track count).
  int first = x->getStream() != nullptr ? findPool(static_cast<unsigned>(x->getStream()->GetTrackCount())) : -1;
  for (int pass = 0; pass < 2; ++pass) {
    for (int p = 0; p < _poolList->getCount(); ++p) {
      // Pass 0 visits only the pool `first`, pass 1 only the others; with first = -1, pass 0
      // visits none.
      if ((pass == 0) != (p == first)) continue;
      Core::kwRawRefList* list = _poolList->getAt(p);
      const int f = static_cast<int>((*_freeIndexList)[p]);
      // Only the part in use is searched, so a context that is already free, or not from these
      // pools, changes nothing.
      for (int i = 0; list != nullptr && i < f && i < list->getCount(); ++i) {
        if ((*list)[i] != x) continue;
        // Swapped rather than overwritten, so the list keeps each address for reuse and for the
        // final free. Releasing A from [A, B, C] with 3 in use gives [C, B, A] with 2 in use.
        void* last = (*list)[f - 1];
        (*list)[f - 1] = (*list)[i];
        (*list)[i] = last;
        (*_freeIndexList)[p] = static_cast<unsigned>(f - 1);
        return;
      }
    }
  }
}

}  // namespace Anim
