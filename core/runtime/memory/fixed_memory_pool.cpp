#include "core/runtime/memory/fixed_memory_pool.h"

#include "core/runtime/memory/pool_poisoning.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

// Free elements are poisoned (pool_poisoning.h); their links are the pool's
// own.
KW_POOL_INTERNAL void* loadLink(const void* element) { return kwPoolLoad<void*>(element); }
KW_POOL_INTERNAL void storeLink(void* element, void* next) { kwPoolStore(element, next); }

}  // namespace

kwFixedMemoryPool::~kwFixedMemoryPool() {
  if (_active) deactivate();
}

int kwFixedMemoryPool::setElementSize(size_t size) {
  if (_active) return 1;
  _elementSize = size;
  return 0;
}

int kwFixedMemoryPool::activate() {
  if (kwMemoryPool::activate() != 0) return 1;
  const auto address = reinterpret_cast<uintptr_t>(_address);
  size_t stride = _elementSize < kwPoolWordSize ? kwPoolWordSize : _elementSize;
  if (_useSentinels) stride += kwSentinelSize;
  stride = (stride + _alignment - 1) / _alignment * _alignment;
  const size_t count = _address != nullptr && _elementSize != 0 ? _size / stride : 0;
  if (_elementSize == 0 || address % _alignment != 0 || count == 0) {
    undoActivation();
    return 1;
  }
  _internalElementSize = stride;
  _elementCount = count;
  auto* element = static_cast<uint8_t*>(_address);
  for (size_t i = 0; i + 1 < count; ++i, element += stride) storeLink(element, element + stride);
  storeLink(element, nullptr);
  kwPoolPoison(_address, _size);
  _freeList = _address;
  _active = true;
  return 0;
}

int kwFixedMemoryPool::deactivate() {
  if (!_active) return 0;
  // A fixed pool never reports leaks: its users free by dropping the pool.
  _totalAllocated = 0;
  _userAllocated = 0;
  _blocksAllocated = 0;
  const int result = kwMemoryPool::deactivate();
  _active = false;
  _freeList = nullptr;
  _elementCount = 0;
  unpoisonBlock();
  freeOwnedBlock();
  return result;
}

bool kwFixedMemoryPool::isElement(const void* block) const {
  const auto start = reinterpret_cast<uintptr_t>(_address);
  const auto at = reinterpret_cast<uintptr_t>(block);
  return at >= start && at < start + _elementCount * _internalElementSize && (at - start) % _internalElementSize == 0;
}

void* kwFixedMemoryPool::takeElement() {
  void* element = _freeList;
  if (element == nullptr) return nullptr;
  _freeList = loadLink(element);
  _totalAllocated += _internalElementSize;
  _userAllocated += _elementSize;
  ++_blocksAllocated;
  raisePeaks();
  return element;
}

// Reached by sized allocations. Callers allocate objects of exactly the
// element size; a larger request is refused rather than overrun the element.
void* kwFixedMemoryPool::allocateBlock(size_t size, unsigned /*alignment*/) {
  if (size > _elementSize) return nullptr;
  return takeElement();
}

void* kwFixedMemoryPool::reallocateBlock(void* block, size_t size, unsigned /*alignment*/) {
  if (size > _elementSize) return nullptr;
  if (block == nullptr) return takeElement();
  if (!isElement(block)) {
    kwReportError("Fixed pool %s: reallocation of %p, which is not one of its elements.", getReportName(), block);
    return nullptr;
  }
  void* element = takeElement();
  if (element == nullptr) return nullptr;
  kwPoolCopy(element, block, size < _elementSize ? size : _elementSize);
  freeBlock(block);
  return element;
}

int kwFixedMemoryPool::freeBlock(void* block) {
  if (!isElement(block)) {
    kwReportError("Fixed pool %s: free of %p, which is not one of its elements.", getReportName(), block);
    return 1;
  }
  storeLink(block, _freeList);
  _freeList = block;
  _totalAllocated -= _internalElementSize;
  _userAllocated -= _elementSize;
  --_blocksAllocated;
  return 0;
}

int kwFixedMemoryPool::checkIntegrity() {
  if (!_active) return 0;
  size_t freeCount = 0;
  for (void* e = _freeList; e != nullptr; e = loadLink(e)) {
    // More links than elements means a cycle.
    if (!isElement(e) || ++freeCount > _elementCount) return 1;
  }
  // The live count is not compared: deactivation clears the counters before
  // its integrity check.
  return 0;
}

}  // namespace Core
