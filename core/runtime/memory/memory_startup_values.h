#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/memory/pool_ids.h"

// The memory start-up values: process-wide, set by the application before
// the Core starts (the failure callback, the last of them, is
// kwAllocationFailureCallback in memory_pool.h).

namespace Core {

// Bits of memoryDebugFlags.
constexpr uint32_t kwMemoryDebugSentinels = 1u << 0;   // pools use guard words
constexpr uint32_t kwMemoryDebugFill = 1u << 1;        // pools fill new and freed blocks
constexpr uint32_t kwMemoryDebugThreadSafe = 1u << 2;  // System, Bootstrap and String pools get locks

struct kwMemoryStartupValues {
  size_t bootstrapPoolSize = 1048576;
  size_t staticPoolSize = 4194304;
  size_t stringPoolSize = 2097152;
  // The Static pool stands on reserved address space and can grow in place
  // (heap_memory_pool.h); its growth limit starts at its size and is raised
  // by whoever reads the settings (the framework's memory system).
  bool staticPoolGrows = false;
  bool bootstrapIsStackPool = false;
  // Below kwPoolIdBuiltinCount: "Default" is bound to the pool of this id
  // instead of a new Default pool.
  int defaultPoolId = kwPoolIdBuiltinCount;
  // Class name of the Default pool; null means a heap pool.
  const char* defaultPoolClassName = nullptr;
  size_t defaultPoolSize = 16777216;  // when the Default pool is range-based
  // Every general id from 8 up gets a System-kind pool of its own.
  bool separateSystemPoolPerId = false;
  uint32_t memoryDebugFlags = 0;
  // First string-pool size; also the divisor of the String pool's bin.
  unsigned stringTableSize = 16384;
};

// The process-wide values (read by the memory context at start-up).
kwMemoryStartupValues& kwGetMemoryStartupValues();

}  // namespace Core
