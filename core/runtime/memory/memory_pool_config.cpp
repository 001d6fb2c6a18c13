/*
 * Turns a pool description into an active pool. createPool instantiates the class in _poolType and
 * hands the new pool to setupPool, which finds it a block, applies name, alignment and option
 * bits, activates it and, on success, calls finishPool. makeBlock and finishPool are the virtual
 * steps a variant can override, as the heap variant does to reserve address space and set a growth
 * limit. The registrations give each variant its own default pool class, and the static create
 * functions fill in configurations made in the pool of the Temporary id.
 */
#include "core/runtime/memory/memory_pool_config.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/alias_memory_pool.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_frame_config.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/system_memory_pool.h"
#include "core/runtime/text/report.h"
#include "core/object/registration/inherited_field_replacement.h"

namespace Core {

namespace {

// A variant changes the registered default of an inherited field
// (kwReplaceInheritedField).
template <class Pool>
void poolTypeDefaultsTo(kwMetaObject* meta) {
  // A static in a function template exists once per Pool, so the alias, heap and system variants
  // each keep a replaced field of their own.
  static kwMetaField* cell = nullptr;
  kwReplaceInheritedField<kwObjectRefMetaField>(meta, "_poolType", &cell, [](kwObjectRefMetaField* field) {
    field->setMetaObject(&kwMetaObject::_classMeta, nullptr);
    field->setDefault(Pool::getClassMetaSafe());
  });
}

// The base default of 1 starts the parent lookup one frame below the top. With top index 3, offset
// 1 starts at frame 2, while the alias variant's 0 starts at frame 3.
void aliasFrameOffsetDefaultsToTop(kwMetaObject* meta) {
  static kwMetaField* cell = nullptr;
  kwReplaceInheritedField<kwIntMetaField>(meta, "_frameOffset", &cell, [](kwIntMetaField* field) { field->setDefault(0); });
}

}  // namespace

KW_REGISTER_CLASS(kwMemoryPoolConfig, KW_FIELDS_kwMemoryPoolConfig)
KW_REGISTER_CLASS(kwAliasMemoryPoolConfig, KW_NO_FIELDS, kwClassStep{&poolTypeDefaultsTo<kwAliasMemoryPool>},
                  kwClassStep{&aliasFrameOffsetDefaultsToTop})
KW_REGISTER_CLASS(kwHeapMemoryPoolConfig, KW_NO_FIELDS, kwClassStep{&poolTypeDefaultsTo<kwHeapMemoryPool>})
KW_REGISTER_CLASS(kwSystemMemoryPoolConfig, KW_NO_FIELDS, kwClassStep{&poolTypeDefaultsTo<kwSystemMemoryPool>})
KW_REGISTER_CLASS(kwMemoryPoolConfigList, KW_NO_FIELDS, kwHolds<kwMemoryPoolConfig>{})
KW_REGISTER_CLASS(kwMemoryFrameConfig, KW_FIELDS_kwMemoryFrameConfig)
KW_REGISTER_CLASS(kwMemoryFrameConfigList, KW_NO_FIELDS, kwHolds<kwMemoryFrameConfig>{})

int kwMemoryPoolConfig::setupPool(kwMemoryPool* pool) {
  if (pool == nullptr) return 1;
  // A caller-supplied block skips the parent lookup and makeBlock altogether.
  if (_address != nullptr) {
    pool->setMemory(_address, _size);
  } else {
    // A negative alignment (the registered default, never filled in) cannot
    // align a parent block: the pool is left inactive, with a report.
    if (_alignment < 0) {
      kwReportError("Memory pool config \"%s\": alignment %d; set the configuration before creating its pool.",
                    _name.c_str(), _alignment);
      return 1;
    }
    // Parent id -1 stands for the Default id, and the lookup below maps other negative ids there
    // too.
    const int parentId = _parentHandle == -1 ? kwPoolIdDefault : _parentHandle;
    kwMemoryPool* parent = nullptr;
    if (kwMemoryContext* context = kwMemoryContext::get()) {
      // An offset larger than the stack is deep is clamped to the bottom frame: top index 1 with
      // offset 3 gives -2, hence 0. Without a context the parent stays null and is passed on as
      // such.
      int start = context->getTopFrameIndex() - _frameOffset;
      if (start < 0) start = 0;
      parent = context->getMemoryPoolFromFrame(parentId < 0 ? kwPoolIdDefault : parentId, start);
    }
    kwMetaObject* systemKind = kwSystemMemoryPool::_classMeta;
    // The test reads _poolType, not the class of the pool passed in. A configuration with no type,
    // or one used before the system pool class has its meta object, therefore still goes through
    // makeBlock.
    const bool needsNoBlock = _poolType != nullptr && systemKind != nullptr && _poolType->isOfType(systemKind);
    if (!needsNoBlock) makeBlock(pool, parent);
  }
  pool->setName(_name);
  // Alignment 0 keeps the pool's own value, and a pool that is already active is not realigned.
  // Otherwise the request is raised to the pool's minimum and then to 4: a request of 2 with a
  // minimum of 1 gives 4, and 8 with a minimum of 16 gives 16.
  if (_alignment != 0 && !pool->isActive()) {
    unsigned alignment = static_cast<unsigned>(_alignment);
    if (alignment < pool->getMinimumAlignment()) alignment = pool->getMinimumAlignment();
    if (alignment < 4u) alignment = 4u;
    pool->_alignment = alignment;
  }
  const uint32_t flags = _poolOptionFlags;
  // Guard words change only while the pool is inactive or has ordinal 0; for other pools both bits
  // are ignored. In each of the three pairs the "on" bit decides when both are set, so 0x3 asks
  // for guard words.
  if ((flags & (kwPoolOptionSentinelsOn | kwPoolOptionSentinelsOff)) != 0 && (!pool->isActive() || pool->_ordinal == 0)) {
    pool->_useSentinels = (flags & kwPoolOptionSentinelsOn) != 0 && pool->supportsSentinels();
  }
  if ((flags & (kwPoolOptionFillOn | kwPoolOptionFillOff)) != 0) pool->_fillMemory = (flags & kwPoolOptionFillOn) != 0;
  if ((flags & (kwPoolOptionThreadSafeOn | kwPoolOptionThreadSafeOff)) != 0) {
    pool->setThreadSafe((flags & kwPoolOptionThreadSafeOn) != 0);
  }
  const int result = pool->activate();
  // finishPool runs only after a successful activation, so an override can count on an active
  // pool.
  if (result == 0) finishPool(pool);
  return result;
}

// Also the fallback of the heap variant. _kilnworksMemory is set only here, so pools on a caller's
// block or on reserved address space do not get it from this code.
void kwMemoryPoolConfig::makeBlock(kwMemoryPool* pool, kwMemoryPool* parent) {
  pool->createMemory(parent, _size, static_cast<unsigned>(_alignment));
  pool->_kilnworksMemory = true;
}

// Reserving is tried only for a heap pool whose limit exceeds its size, for example size 1 MB with
// limit 4 MB. If the limit is not larger, the pool is of another class or the reservation fails,
// the block comes from the parent.
void kwHeapMemoryPoolConfig::makeBlock(kwMemoryPool* pool, kwMemoryPool* parent) {
  auto* heap = pool->isOfType(kwHeapMemoryPool::getClassMetaSafe()) ? static_cast<kwHeapMemoryPool*>(pool) : nullptr;
  if (heap != nullptr && _growthLimit > _size && heap->reserveMemory(_size) == 0) return;
  kwMemoryPoolConfig::makeBlock(pool, parent);
}

void kwHeapMemoryPoolConfig::finishPool(kwMemoryPool* pool) {
  // _poolType can be set to a class other than the variant's default, so the type is checked
  // before the cast.
  if (_growthLimit > _size && pool->isOfType(kwHeapMemoryPool::getClassMetaSafe())) {
    static_cast<kwHeapMemoryPool*>(pool)->setGrowthLimit(_growthLimit);
  }
}

// _poolType also keeps its value, so the same call serves each variant. A null or empty name
// clears the old one.
void kwMemoryPoolConfig::set(kwMemoryPoolConfig* config, const char* name, size_t size, int alignment,
                             uint32_t optionFlags, void* address) {
  if (config == nullptr) return;
  if (name == nullptr || name[0] == '\0') {
    config->_name.clear();
  } else {
    config->_name.assign(name);
  }
  config->_size = size;
  config->_alignment = alignment;
  config->_poolOptionFlags = optionFlags;
  config->_address = address;
}

int kwMemoryPoolConfig::create(kwMemoryPoolConfig** out, int parentHandle, const char* name, size_t size,
                               int alignment, uint32_t optionFlags) {
  if (out == nullptr) return 1;
  *out = kwAliasMemoryPoolConfig::instantiateFromPool(kwGetMemoryPool(kwPoolIdTemporary));
  if (*out == nullptr) return 1;
  set(*out, name, size, alignment, optionFlags, nullptr);
  (*out)->_parentHandle = parentHandle;
  return 0;
}

int kwMemoryPoolConfig::createPool(kwMemoryPool** out, kwMemoryPoolConfig* config) {
  if (out == nullptr) return 1;
  *out = nullptr;
  if (config == nullptr || config->_poolType == nullptr) return 1;
  kwMetaObject* kind = config->_poolType;
  kwMemoryPool* pool = nullptr;
  // The class is checked before anything is created, because the cast is valid only for a class
  // derived from kwMemoryPool. Another class leaves pool null and shares the report below with a
  // failed instantiation.
  if (kwMetaObject* base = kwMemoryPool::getClassMetaSafe(); base != nullptr && kind->isOfType(base)) {
    pool = static_cast<kwMemoryPool*>(kind->createInstance(kwGetMemoryPool(kwPoolIdDefault)));
  }
  if (pool == nullptr) {
    kwReportError("Memory pool config \"%s\": class %s gives no memory pool.", config->_name.c_str(),
                  kind->_name.c_str());
    return 1;
  }
  *out = pool;
  // *out is already set here, so a failed setup returns non-zero together with a pool whose
  // reference the caller holds.
  return config->setupPool(pool);
}

int kwMemoryFrameConfig::create(kwMemoryFrameConfig** out, int id, const char* poolName, const char* poolAlias) {
  if (out == nullptr) return 1;
  *out = kwMemoryFrameConfig::instantiateFromPool(kwGetMemoryPool(kwPoolIdTemporary));
  if (*out == nullptr) return 1;
  (*out)->_poolHandle = id;
  (*out)->_sharedHandle = -1;
  // A null or empty name or alias leaves the field as the new object has it.
  if (poolName != nullptr && poolName[0] != '\0') (*out)->_poolName.assign(poolName);
  if (poolAlias != nullptr && poolAlias[0] != '\0') (*out)->_poolAlias.assign(poolAlias);
  return 0;
}

}  // namespace Core
