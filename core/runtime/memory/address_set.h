#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// A set of block addresses: open addressing with linear probing and
// backward-shift deletion (no tombstones), kept at most half full.
//
// The System pool kind keeps the user blocks it has handed out here, so that
// it can tell its own blocks from any other address without reading memory
// in front of that address (which may not be readable at all). The slots come
// from the system heap (calloc): the System kind is the one pool kind that
// may call the system allocator.
//
// Every operation takes the set's own mutex, so that an address search from
// one thread may run beside allocations on another.

namespace Core {

class kwAddressSet {
 public:
  kwAddressSet() = default;
  ~kwAddressSet();
  kwAddressSet(const kwAddressSet&) = delete;
  kwAddressSet& operator=(const kwAddressSet&) = delete;

  // False when the slots could not grow (the address is then not added).
  bool insert(const void* address);
  // False when the address was not in the set.
  bool erase(const void* address);
  bool contains(const void* address) const;
  size_t count() const;
  // Drops every address and gives the slots back.
  void clear();

 private:
  size_t findSlot(uintptr_t key) const;  // slot holding key, or an empty one
  bool grow();

  mutable std::mutex _mutex;
  uintptr_t* _slots = nullptr;  // 0 = empty
  size_t _capacity = 0;         // power of two, or 0
  size_t _count = 0;
};

}  // namespace Core
