#include "core/utils/voxel_item_pool.h"

#include "core/runtime/memory/memory_pool.h"

namespace Utils {

namespace {

// A growing pool without a configured capacity grows by this many.
constexpr int kDefaultBucketCapacity = 64;

void constructItem(kwVoxelItem* item) {
  item->_voxelId = kwInvalidVoxelId;
  item->_object = nullptr;
  item->_previous = nullptr;
  item->_next = nullptr;
}

size_t roundUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

kwVoxelItemPool::~kwVoxelItemPool() { freeBuckets(); }

// Bucket layout: the link word, padding up to the element alignment, then
// _bucketCapacity elements of _elementSize bytes (rounded to the alignment).
char* kwVoxelItemPool::bucketElements(Bucket* bucket) const {
  return reinterpret_cast<char*>(bucket) + roundUp(sizeof(Bucket), _elementAlignment);
}

size_t kwVoxelItemPool::bucketBytes() const {
  return roundUp(sizeof(Bucket), _elementAlignment) +
         static_cast<size_t>(_bucketCapacity) * roundUp(_elementSize, _elementAlignment);
}

void kwVoxelItemPool::freeBuckets() {
  while (_buckets != nullptr) {
    Bucket* next = _buckets->next;
    if (_memoryPool != nullptr) _memoryPool->free(_buckets);
    _buckets = next;
  }
  _free = nullptr;
  _totalCapacity = 0;
  _allocatedCount = 0;
}

int kwVoxelItemPool::setCapacity(size_t elementSize, size_t alignment, int capacity, Core::kwMemoryPool* memoryPool) {
  freeBuckets();
  // The pool hands out kwVoxelItem records: smaller sizes or alignments
  // than the record's would overlap them.
  _elementSize = elementSize < sizeof(kwVoxelItem) ? sizeof(kwVoxelItem) : elementSize;
  _elementAlignment = alignment < alignof(kwVoxelItem) ? alignof(kwVoxelItem) : alignment;
  _memoryPool = memoryPool;
  _bucketCapacity = capacity > 0 ? capacity : 0;
  if (_bucketCapacity == 0) return 0;
  return addBucket();
}

int kwVoxelItemPool::addBucket() {
  if (_memoryPool == nullptr) return 1;
  const int count = _bucketCapacity > 0 ? _bucketCapacity : kDefaultBucketCapacity;
  _bucketCapacity = count;
  auto* bucket = static_cast<Bucket*>(_memoryPool->allocateAligned(bucketBytes(), static_cast<unsigned>(_elementAlignment)));
  if (bucket == nullptr) return 1;
  bucket->next = _buckets;
  _buckets = bucket;
  const size_t stride = roundUp(_elementSize, _elementAlignment);
  char* elements = bucketElements(bucket);
  // Thread the free list so that the first element comes out first.
  for (int i = count - 1; i >= 0; --i) pushFree(reinterpret_cast<kwVoxelItem*>(elements + static_cast<size_t>(i) * stride));
  _totalCapacity += count;
  return 0;
}

kwVoxelItem* kwVoxelItemPool::allocateElement() {
  if (_free == nullptr && (_fixed || addBucket() != 0)) return nullptr;
  kwVoxelItem* item = _free;
  _free = item->_next;
  constructItem(item);
  ++_allocatedCount;
  return item;
}

void kwVoxelItemPool::deallocateElement(kwVoxelItem* element) {
  if (element == nullptr) return;
  if (_resetMode) constructItem(element);
  pushFree(element);
  --_allocatedCount;
}

void kwVoxelItemPool::deallocateAll() {
  _free = nullptr;
  const size_t stride = roundUp(_elementSize, _elementAlignment);
  for (Bucket* bucket = _buckets; bucket != nullptr; bucket = bucket->next) {
    char* elements = bucketElements(bucket);
    for (int i = _bucketCapacity - 1; i >= 0; --i) {
      auto* element = reinterpret_cast<kwVoxelItem*>(elements + static_cast<size_t>(i) * stride);
      if (_resetMode) constructItem(element);
      pushFree(element);
    }
  }
  _allocatedCount = 0;
}

}  // namespace Utils
