#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// The SDK's allocation entry points. Every SDK allocation goes through six
// process-wide hooks, all null until the SDK core installs the default
// allocator or the embedding layer installs its own:
//   allocate(size), deallocate(pointer), reallocate(pointer, size),
//   aligned allocate(size, alignment), aligned deallocate(pointer),
//   aligned reallocate(pointer, size, alignment).
// Sizes handed to the hooks are 32-bit. The entry points take sizes computed
// in 64 bits and refuse (null, nothing called) anything above UINT32_MAX, so
// that a size never wraps on its way to a hook.
//
// A null result of an installed allocate or reallocate hook is fatal: the SDK
// does not carry on with a missing block and aborts the process. Without a
// hook the entry points return null instead.

using nhAllocateFunction = void* (*)(uint32_t size);
using nhDeallocateFunction = void (*)(void* pointer);
using nhReallocateFunction = void* (*)(void* pointer, uint32_t size);
using nhAlignedAllocateFunction = void* (*)(uint32_t size, uint32_t alignment);
using nhAlignedDeallocateFunction = void (*)(void* pointer);
using nhAlignedReallocateFunction = void* (*)(void* pointer, uint32_t size, uint32_t alignment);

class nhMemory {
 public:
  static void setAllocateFunction(nhAllocateFunction f);
  static void setDeallocateFunction(nhDeallocateFunction f);
  static void setReallocateFunction(nhReallocateFunction f);
  static void setAlignedAllocateFunction(nhAlignedAllocateFunction f);
  static void setAlignedDeallocateFunction(nhAlignedDeallocateFunction f);
  static void setAlignedReallocateFunction(nhAlignedReallocateFunction f);

  static nhAllocateFunction getAllocateFunction();
  static nhDeallocateFunction getDeallocateFunction();
  static nhReallocateFunction getReallocateFunction();
  static nhAlignedAllocateFunction getAlignedAllocateFunction();
  static nhAlignedDeallocateFunction getAlignedDeallocateFunction();
  static nhAlignedReallocateFunction getAlignedReallocateFunction();

  // Null without a hook or for a size above UINT32_MAX; aborts when an
  // installed hook answers null.
  static void* allocate(uint64_t size);
  // Hands the pointer (null included) to the hook; nothing without one.
  static void deallocate(void* pointer);
  // Like allocate, through the reallocate hook. A refused size leaves the old
  // block as it was.
  static void* reallocate(void* pointer, uint64_t size);

  // count x size computed in 64 bits, zero-filled; for the C libraries that
  // want a calloc.
  static void* allocateZeroed(uint64_t count, uint64_t size);

  // Clears all six hooks (the core's quit).
  static void clearAllFunctions();
};

// The C library's strdup and calloc over the SDK hooks, for the libraries
// that take allocation hooks of their own: a copy of a text (null for null),
// and count x size zero-filled bytes (null when that passes 32 bits).
char* nhStrdup(const char* text);
void* nhCallocate(uint64_t count, uint64_t size);

// Placement construction and destruction of SDK objects in hook memory.
// nhNew returns null when the memory could not be had (no hook installed).
template <class T, class... Args>
T* nhNew(Args&&... args) {
  void* p = nhMemory::allocate(sizeof(T));
  if (!p) return nullptr;
  return new (p) T(static_cast<Args&&>(args)...);
}

template <class T>
void nhDelete(T* object) {
  if (!object) return;
  object->~T();
  nhMemory::deallocate(object);
}
