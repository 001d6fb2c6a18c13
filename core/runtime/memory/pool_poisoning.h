#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// What the address sanitizer knows of the memory pools.
//
// A pool hands out pieces of one block of its own, so the sanitizer, which
// sees only the block, would find neither an overflow from one piece into
// the next nor a use of a freed piece. In a build with AddressSanitizer
// every range-based pool therefore marks with the sanitizer's manual
// poisoning what it does not hand out: free memory, the slack after a
// block, alignment gaps, guard words and the pool's own headers, records
// and free-list links inside its block. Exactly the bytes a live block
// holds for its caller are unpoisoned (the first getAllocationSize bytes,
// or the size of a sized allocation).
//
// Who does what:
//   the kind's activation   poisons its whole block once its own
//                           bookkeeping is written
//   allocateCommon          unpoisons a block it hands out, poisons a block
//                           freed (and the old block of a move)
//   the kind's deactivation unpoisons its whole block before giving it back
//                           (memory from a parent, a static array or a
//                           stack frame must be usable again)
//
// The pools' own reads and writes of poisoned memory sit in functions marked
// KW_POOL_INTERNAL, which the sanitizer leaves unchecked, or go through the
// word and copy helpers below. The sanitizer tracks memory in 8-byte
// granules and can mark only a granule's tail as poisoned; every pool here
// places its blocks at 8-byte boundaries or more, so no two blocks share a
// granule.
//
// In other builds the macros vanish, the helpers are plain loads, stores
// and memmove, and nothing changes.

#if defined(__SANITIZE_ADDRESS__)
#define KW_POOL_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_POOL_POISONING 1
#endif
#endif
#ifndef KW_POOL_POISONING
#define KW_POOL_POISONING 0
#endif

#if KW_POOL_POISONING
#include <sanitizer/asan_interface.h>
#define KW_POOL_INTERNAL __attribute__((no_sanitize_address))
#else
#define KW_POOL_INTERNAL
#endif

namespace Core {

// Marks [address, address + size) as not to be touched by the caller.
inline void kwPoolPoison(const void* address, size_t size) {
#if KW_POOL_POISONING
  if (address != nullptr && size != 0) ASAN_POISON_MEMORY_REGION(address, size);
#else
  (void)address;
  (void)size;
#endif
}

// Marks [address, address + size) as the caller's.
inline void kwPoolUnpoison(const void* address, size_t size) {
#if KW_POOL_POISONING
  if (address != nullptr && size != 0) ASAN_UNPOISON_MEMORY_REGION(address, size);
#else
  (void)address;
  (void)size;
#endif
}

// True when the sanitizer would report a touch of the byte (always false
// without the sanitizer). For tests.
inline bool kwPoolIsPoisoned(const void* address) {
#if KW_POOL_POISONING
  return __asan_address_is_poisoned(address) != 0;
#else
  (void)address;
  return false;
#endif
}

// Pool bookkeeping words inside poisoned memory, at positions that need not
// be aligned.
template <class T>
KW_POOL_INTERNAL inline T kwPoolLoad(const void* at) {
  typedef T Unaligned __attribute__((aligned(1), may_alias));
  return *static_cast<const Unaligned*>(at);
}
template <class T>
KW_POOL_INTERNAL inline void kwPoolStore(void* at, T value) {
  typedef T Unaligned __attribute__((aligned(1), may_alias));
  *static_cast<Unaligned*>(at) = value;
}

// memmove for the pools' moves of a block's bytes, which may read the old
// block's slack and write the new block before it is unpoisoned.
KW_POOL_INTERNAL inline void kwPoolCopy(void* to, const void* from, size_t size) {
#if KW_POOL_POISONING
  // Byte by byte through volatile pointers, so that the compiler makes no
  // library call (the library's memmove is checked).
  auto* d = static_cast<volatile unsigned char*>(to);
  const auto* s = static_cast<const volatile unsigned char*>(from);
  if (d < s) {
    for (size_t i = 0; i < size; ++i) d[i] = s[i];
  } else {
    for (size_t i = size; i-- > 0;) d[i] = s[i];
  }
#else
  std::memmove(to, from, size);
#endif
}

}  // namespace Core
