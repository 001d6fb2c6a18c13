#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// Pool configurations: how an application describes a pool it wants. A
// configuration names the pool class to instantiate (_poolType, a meta
// object), its size and alignment, where its block comes from (a parent pool
// id looked up some frames below the top, or a block the caller supplies)
// and option bits; setupPool turns a new pool of that class into an active
// pool. The variants differ only in the registered default of _poolType
// (and the alias variant in _frameOffset: an alias looks its actual pool up
// from the top frame).
//
// Option bits (_poolOptionFlags) come in on/off pairs; a pair left at 0
// leaves the pool's own setting alone:
//   0x01 / 0x02  guard words on / off (on only where the kind supports them)
//   0x04 / 0x08  fill patterns on / off
//   0x10 / 0x20  thread-safe on / off
// Activation comes last, so the process-wide memory-debug flags it applies
// win over an "off" bit.

namespace Core {

class kwMemoryPool;
class kwMetaObject;

constexpr uint32_t kwPoolOptionSentinelsOn = 0x1;
constexpr uint32_t kwPoolOptionSentinelsOff = 0x2;
constexpr uint32_t kwPoolOptionFillOn = 0x4;
constexpr uint32_t kwPoolOptionFillOff = 0x8;
constexpr uint32_t kwPoolOptionThreadSafeOn = 0x10;
constexpr uint32_t kwPoolOptionThreadSafeOff = 0x20;

#define KW_FIELDS_kwMemoryPoolConfig(F)                              \
  F(_name, kwStringMetaField)                                        \
  F(_size, kwSizeTypeMetaField)                                      \
  F(_alignment, kwIntMetaField, kwDefault(-1))                       \
  F(_poolOptionFlags, kwUnsignedIntMetaField)                        \
  F(_poolType, kwObjectRefMetaField, kwRefersTo<kwMetaObject>())     \
  F(_parentHandle, kwIntMetaField, kwDefault(-1))                    \
  F(_address, kwRawRefMetaField)                                     \
  F(_frameOffset, kwIntMetaField, kwDefault(1))

class kwMemoryPoolConfig : public kwObject {
  KW_CLASS(kwMemoryPoolConfig, kwObject, KW_FIELDS_kwMemoryPoolConfig)
  kwMemoryPoolConfig() = default;

  // Sets the pool up from this configuration (block, name, alignment,
  // options) and activates it; the activation's result. 1 for no pool, and
  // for an alignment left negative (no parent block can be aligned so).
  virtual int setupPool(kwMemoryPool* pool);

  // Fills name, size, alignment, option bits and address; the parent id and
  // frame offset keep their values.
  static void set(kwMemoryPoolConfig* config, const char* name, size_t size, int alignment, uint32_t optionFlags,
                  void* address);
  // A new alias configuration in the pool of the Temporary id over the pool
  // bound to parentHandle; address null. 1 when it cannot be made.
  static int create(kwMemoryPoolConfig** out, int parentHandle, const char* name, size_t size, int alignment,
                    uint32_t optionFlags);
  // Instantiates _poolType in the pool of the Default id and runs setupPool
  // on it. *out is the new pool (one reference) or null when the
  // configuration names no class or the class cannot be instantiated;
  // returns 0 when the pool was made and set up.
  static int createPool(kwMemoryPool** out, kwMemoryPoolConfig* config);

  kwStringRef _name;
  size_t _size = 0;
  int _alignment = -1;
  uint32_t _poolOptionFlags = 0;
  kwMetaObject* _poolType = nullptr;  // counted
  int _parentHandle = -1;             // -1: the Default id (7)
  void* _address = nullptr;
  int _frameOffset = 1;

 protected:
  // Gives a pool without a caller-supplied block its block: by default
  // from the parent.
  virtual void makeBlock(kwMemoryPool* pool, kwMemoryPool* parent);
  // After the pool's activation.
  virtual void finishPool(kwMemoryPool* /*pool*/) {}
};

class kwAliasMemoryPoolConfig : public kwMemoryPoolConfig {
  KW_CLASS(kwAliasMemoryPoolConfig, kwMemoryPoolConfig, KW_NO_FIELDS)
  kwAliasMemoryPoolConfig() = default;
};

// A growth limit above the size (not registered: set by the code that
// makes the configuration) makes a pool that stands on reserved address
// space and grows up to the limit (heap_memory_pool.h).
class kwHeapMemoryPoolConfig : public kwMemoryPoolConfig {
  KW_CLASS(kwHeapMemoryPoolConfig, kwMemoryPoolConfig, KW_NO_FIELDS)
  kwHeapMemoryPoolConfig() = default;

  size_t _growthLimit = 0;

 protected:
  void makeBlock(kwMemoryPool* pool, kwMemoryPool* parent) override;
  void finishPool(kwMemoryPool* pool) override;
};

class kwSystemMemoryPoolConfig : public kwMemoryPoolConfig {
  KW_CLASS(kwSystemMemoryPoolConfig, kwMemoryPoolConfig, KW_NO_FIELDS)
  kwSystemMemoryPoolConfig() = default;
};

KW_TYPED_OBJECT_LIST(kwMemoryPoolConfigList, kwMemoryPoolConfig)

}  // namespace Core
