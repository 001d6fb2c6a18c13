#pragma once

// A randomised alloc/free/realloc run against a shadow model of the live
// blocks: every block is filled with its own byte, and after each step the
// pool's integrity check must pass, every live block must still hold its
// byte (so no two live blocks overlap and no bookkeeping lands in one) and
// the pool's block count must match the model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>

#include "core/runtime/memory/memory_pool.h"

namespace kwtest {

struct ShadowRunOptions {
  int steps = 2000;
  size_t maxSize = 200;
  size_t maxLive = 64;
  bool reallocate = true;
  bool checkBlockCount = true;
  unsigned seed = 12345;
};

inline void runShadowModel(Core::kwMemoryPool& pool, const ShadowRunOptions& options) {
  struct Live {
    size_t size;
    uint8_t fill;
  };
  std::map<uint8_t*, Live> live;
  std::mt19937 rng(options.seed);
  uint8_t nextFill = 1;
  auto check = [&](int step) {
    ASSERT_EQ(pool.checkIntegrity(), 0) << "step " << step;
    if (options.checkBlockCount) {
      ASSERT_EQ(pool._blocksAllocated, live.size()) << "step " << step;
    }
    uint8_t* end = nullptr;
    for (const auto& [block, info] : live) {
      ASSERT_TRUE(end == nullptr || block >= end) << "blocks overlap at step " << step;
      end = block + info.size;
      for (size_t i = 0; i < info.size; ++i) {
        ASSERT_EQ(block[i], info.fill) << "block " << static_cast<void*>(block) << " byte " << i << " step " << step;
      }
    }
  };
  for (int step = 0; step < options.steps; ++step) {
    const unsigned op = rng() % 3;
    if ((op == 0 || live.empty()) && live.size() < options.maxLive) {
      const size_t size = 1 + rng() % options.maxSize;
      auto* block = static_cast<uint8_t*>(pool.allocate(size));
      if (block != nullptr) {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % pool._alignment, 0u);
        std::memset(block, nextFill, size);
        live[block] = {size, nextFill++};
        if (nextFill == 0) nextFill = 1;
      }
    } else if (!live.empty() && (op == 1 || !options.reallocate)) {
      auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
      pool.free(it->first);
      live.erase(it);
    } else if (!live.empty()) {
      auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
      const size_t size = 1 + rng() % options.maxSize;
      const Live old = it->second;
      auto* moved = static_cast<uint8_t*>(pool.reallocate(it->first, size));
      if (moved != nullptr) {
        const size_t kept = std::min(size, old.size);
        for (size_t i = 0; i < kept; ++i) ASSERT_EQ(moved[i], old.fill) << "reallocation lost byte " << i;
        live.erase(it);
        std::memset(moved, old.fill, size);
        live[moved] = {size, old.fill};
      }
    }
    check(step);
    if (::testing::Test::HasFatalFailure()) return;
  }
  for (const auto& [block, info] : live) pool.free(block);
  EXPECT_EQ(pool._blocksAllocated, 0u);
  EXPECT_EQ(pool.checkIntegrity(), 0);
}

}  // namespace kwtest
