#pragma once

#include "core/runtime/memory/memory_pool.h"
#include "core/object/registration/class_registration_macros.h"

// The fixed pool: equal elements of one block, handed out from a free list.
//
// The block is cut into n = _size / stride elements in address order. A free
// element's first word points to the next free element (null ends the list),
// so an element holds at least one host pointer; the stride is that size plus
// the guard word when sentinels are on, rounded up to the pool's alignment.

namespace Core {

#define KW_FIELDS_kwFixedMemoryPool(F)       \
  F(_elementSize, kwSizeTypeMetaField)         \
  F(_internalElementSize, kwSizeTypeMetaField) \
  F(_freeList, kwRawRefMetaField)

class kwFixedMemoryPool : public kwMemoryPool {
  KW_CLASS(kwFixedMemoryPool, kwMemoryPool, KW_FIELDS_kwFixedMemoryPool)
 public:
  kwFixedMemoryPool() = default;
  ~kwFixedMemoryPool() override;

  // Refused (1) while active.
  int setElementSize(size_t size);

  int activate() override;
  int deactivate() override;
  bool isRangeBased() const override { return true; }
  size_t getAllocationSize(const void* /*block*/) const override { return _elementSize; }
  void* allocateBlock(size_t size, unsigned alignment) override;
  void* reallocateBlock(void* block, size_t size, unsigned alignment) override;
  int freeBlock(void* block) override;
  // The free list stays inside the block, its links land on element starts
  // and it holds no more links than there are elements (no cycle).
  int checkIntegrity() override;

  size_t getElementCount() const { return _elementCount; }

  // Registered fields after the base fields.
  size_t _elementSize = 0;          // what every caller gets
  size_t _internalElementSize = 0;  // the stride
  void* _freeList = nullptr;        // first free element

 private:
  bool isElement(const void* block) const;
  void* takeElement();

  size_t _elementCount = 0;  // n, set at activation
};

}  // namespace Core
