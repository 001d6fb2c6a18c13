#pragma once

#include <cstdlib>
#include <cstring>
#include <map>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/string_pool.h"
#include "tests/support/test_memory_context.h"

// A malloc-backed pool for container tests. It knows every block it handed
// out, so contains() answers exactly, a free of a foreign pointer is counted
// as a fault instead of reaching free(), and a test can make the next
// allocations fail.
//
// The pool starts the memory context when needed, registers there (so that
// object headers and empty memory blocks can name it by index and addresses
// find it), and binds every built-in pool id to itself in a frame of its own
// while it lives.
class TrackingTestPool : public Core::kwMemoryPool {
 public:
  explicit TrackingTestPool(const char* name = "Test") {
    kwtest::ensureMemoryContext();
    // Named only in a string pool the test already runs with: a default pool
    // made here on first use would be replaced (and freed) by the test's own
    // while the name still refers to it.
    if (Core::kwStringPool::getExistingDefaultPool() != nullptr) setName(name);
    registered = activate() == 0;
    frame = new kwtest::ScopedPoolFrame(this);
  }
  ~TrackingTestPool() override {
    delete frame;
    frame = nullptr;
    for (auto& entry : blocks) std::free(entry.first);
    blocks.clear();
    if (isActive()) deactivate();
    _active = false;
  }

  int activate() override {
    if (kwMemoryPool::activate() != 0) return 1;
    _active = true;
    return 0;
  }
  bool isRangeBased() const override { return false; }
  bool supportsSentinels() const override { return false; }

  bool contains(const void* address) const override {
    auto it = blocks.upper_bound(const_cast<void*>(address));
    if (it == blocks.begin()) return false;
    --it;
    return static_cast<const char*>(address) < static_cast<const char*>(it->first) + (it->second ? it->second : 1);
  }
  size_t getAllocationSize(const void* block) const override {
    auto it = blocks.find(const_cast<void*>(block));
    return it == blocks.end() ? 0 : it->second;
  }

  void* allocateBlock(size_t size, unsigned alignment) override {
    if (failures > 0) {
      --failures;
      return nullptr;
    }
    void* p = nullptr;
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    if (posix_memalign(&p, alignment, size) != 0) return nullptr;
    blocks[p] = size;
    ++allocations;
    return p;
  }
  void* reallocateBlock(void* block, size_t size, unsigned alignment) override {
    if (block == nullptr) return allocateBlock(size, alignment);
    auto it = blocks.find(block);
    if (it == blocks.end()) {
      ++faults;
      return nullptr;
    }
    const size_t old = it->second;
    void* p = allocateBlock(size, alignment);
    if (p == nullptr) return nullptr;
    std::memcpy(p, block, old < size ? old : size);
    blocks.erase(block);
    std::free(block);
    return p;
  }
  int freeBlock(void* block) override {
    auto it = blocks.find(block);
    if (it == blocks.end()) {
      ++faults;
      return 1;
    }
    blocks.erase(it);
    std::free(block);
    ++frees;
    return 0;
  }

  size_t liveBlocks() const { return blocks.size(); }

  std::map<void*, size_t> blocks;
  int failures = 0;     // allocations still to refuse
  int faults = 0;       // frees or resizes of blocks this pool never gave
  int allocations = 0;
  int frees = 0;
  bool registered = false;
  kwtest::ScopedPoolFrame* frame = nullptr;
};
