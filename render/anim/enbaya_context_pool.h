#pragma once

#include <cstdint>

#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "render/anim/anim_stream.h"

// Decoding contexts kept ready for playing compressed animations, in pools
// keyed by track (bone) count: starting an animation takes a context, ending
// it gives the context back, and neither allocates while a pool has a free
// one. Keys are track counts raised to the next multiple of the granularity
// (a power of two). Pools are made and sized from the settings of section
// "Anim" ("enbayaContextPool<tracks>" = count; "@enbayaPoolGranularity";
// "@enbayaPoolAutoExpand": grow on demand). Used by the thread that starts
// and stops animations; not thread-safe.

namespace Anim {

#define KW_FIELDS_kwEnbayaContextPool(F)                                                                          \
  F(_poolList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwRawRefListList>(), Core::kwConstruct(),       \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                               \
  F(_boneCountList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwUnsignedIntList>(), Core::kwConstruct(), \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                               \
  F(_freeIndexList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwUnsignedIntList>(), Core::kwConstruct(), \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                               \
  F(_poolGranularity, Core::kwIntMetaField, Core::kwDefault(1), Core::kwNotPersistent())                           \
  F(_autoExpand, Core::kwBoolMetaField, Core::kwNotPersistent())

class kwEnbayaContextPool : public Core::kwObject {
  KW_CLASS(kwEnbayaContextPool, Core::kwObject, KW_FIELDS_kwEnbayaContextPool)
  explicit kwEnbayaContextPool(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  // Reads the settings (pools, granularity, auto-expand).
  void onConstructed(bool constructing) override;
  // Frees every context.
  void userDeallocateFields() override;
  void userRelease() override;

  // A context for the track count (16-byte aligned, made for the pool's
  // key), or null (reported) when there is none to give.
  PgAnimationContext* allocate(unsigned trackCount);
  // Gives a context back: the last one in use takes its place.
  void releaseContext(PgAnimationContext* context);
  // The pool of the count's key, made empty when there is none; -1 without
  // memory.
  int findOrCreatePool(unsigned trackCount);
  // The pool of the count's key; -1.
  int findPool(unsigned trackCount) const;
  // Sizes pool `pool` to `count` contexts made for the key of the track
  // count (only free contexts are dropped); 1 without memory.
  int resizePool(int pool, unsigned trackCount, int count);

  unsigned getKey(unsigned trackCount) const;
  int getPoolCount() const { return _boneCountList != nullptr ? _boneCountList->getCount() : 0; }
  unsigned getPoolKey(int pool) const { return (*_boneCountList)[pool]; }
  int getContextCount(int pool) const;
  int getUsedCount(int pool) const { return static_cast<int>((*_freeIndexList)[pool]); }
  PgAnimationContext* getContext(int pool, int i) const;

  // The program's pool: made when the compressed state class registers,
  // released at shut-down. The setter replaces it (counted; tests).
  static kwEnbayaContextPool* getInstance();
  static void setInstance(kwEnbayaContextPool* pool);

  Core::kwRawRefListList* _poolList = nullptr;     // counted; context addresses per key
  Core::kwUnsignedIntList* _boneCountList = nullptr;  // counted; the key of each pool
  Core::kwUnsignedIntList* _freeIndexList = nullptr;  // counted; contexts in use per pool
  int32_t _poolGranularity = 1;
  bool _autoExpand = false;

 private:
  void freeContexts();
  inline static kwEnbayaContextPool* _instance = nullptr;
};

// The reports' name of allocate.
inline constexpr const char* kEnbayaAllocateName = "PgAnimationContext *Anim::kwEnbayaContextPool::allocate(kwUnsignedInt)";

}  // namespace Anim
