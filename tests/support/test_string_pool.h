#pragma once

#include "core/runtime/text/string_pool.h"
#include "tests/support/test_memory_pool.h"

// Installs a default string pool over a test memory pool for the lifetime of
// the scope (the Core start-up does this in the engine). Every kwStringRef
// made in the scope must be gone before it ends.
namespace Core {

class kwTestStringPoolScope {
 public:
  explicit kwTestStringPoolScope(unsigned blockSize = kwStringPool::kDefaultBlockSize,
                                 unsigned bucketCount = kwStringPool::kDefaultBucketCount)
      : _memory("TestString") {
    _pool = kwStringPool::create(&_memory);
    _pool->setSizes(blockSize, bucketCount);
    _pool->initialize();
    // The pool it replaces stays alive and comes back at the end: names
    // interned there before (pool names, for one) still refer to it.
    _previous = kwStringPool::getExistingDefaultPool();
    kwObjectAddRef(_previous);
    kwStringPool::setDefaultPool(_pool);
  }
  ~kwTestStringPoolScope() {
    kwStringPool::setDefaultPool(_previous);
    kwObjectRelease(_previous);
    _pool->release();
  }
  kwTestStringPoolScope(const kwTestStringPoolScope&) = delete;
  kwTestStringPoolScope& operator=(const kwTestStringPoolScope&) = delete;

  kwStringPool* pool() const { return _pool; }
  kwTestMemoryPool& memory() { return _memory; }

 private:
  kwTestMemoryPool _memory;
  kwStringPool* _pool;
  kwStringPool* _previous = nullptr;
};

}  // namespace Core
