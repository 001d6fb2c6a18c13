/*
 * Keeps a set of addresses in an open-addressed table with linear probing, where a slot of 0 is
 * empty. insert, erase and contains all locate a key through findSlot, which stops because insert
 * keeps the table at most half full. findSlot and grow take no lock and rely on their caller
 * holding _mutex.
 */
#include "core/runtime/memory/address_set.h"

#include <cstdlib>

namespace Core {

namespace {

// Must be a power of two: capacity - 1 serves as the index mask, and doubling keeps it valid.
constexpr size_t kFirstCapacity = 64;

size_t hashAddress(uintptr_t key, size_t mask) {
  // Blocks are at least 8-aligned: drop the low bits, then mix.
  return static_cast<size_t>(((key >> 3) * 0x9E3779B97F4A7C15ull) >> 17) & mask;
}

}  // namespace

kwAddressSet::~kwAddressSet() { clear(); }

size_t kwAddressSet::findSlot(uintptr_t key) const {
  const size_t mask = _capacity - 1;
  size_t i = hashAddress(key, mask);
  while (_slots[i] != 0 && _slots[i] != key) i = (i + 1) & mask;
  return i;
}

bool kwAddressSet::grow() {
  const size_t capacity = _capacity == 0 ? kFirstCapacity : _capacity * 2;
  auto* slots = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
  if (slots == nullptr) return false;
  uintptr_t* old = _slots;
  const size_t oldCapacity = _capacity;
  // The new table goes in before the loop because findSlot probes the current _slots and
  // _capacity.
  _slots = slots;
  _capacity = capacity;
  for (size_t i = 0; i < oldCapacity; ++i) {
    if (old[i] != 0) _slots[findSlot(old[i])] = old[i];
  }
  std::free(old);
  return true;
}

bool kwAddressSet::insert(const void* address) {
  const auto key = reinterpret_cast<uintptr_t>(address);
  if (key == 0) return false;
  std::lock_guard<std::mutex> lock(_mutex);
  // With 64 slots, the 32nd address still fits (32 * 2 = 64) and the 33rd doubles the table.
  if ((_count + 1) * 2 > _capacity && !grow()) return false;
  const size_t i = findSlot(key);
  if (_slots[i] == key) return true;
  _slots[i] = key;
  ++_count;
  return true;
}

bool kwAddressSet::erase(const void* address) {
  const auto key = reinterpret_cast<uintptr_t>(address);
  std::lock_guard<std::mutex> lock(_mutex);
  if (key == 0 || _capacity == 0) return false;
  const size_t mask = _capacity - 1;
  size_t hole = findSlot(key);
  if (_slots[hole] != key) return false;
  _slots[hole] = 0;
  --_count;
  // Backward shift: move later members of the probe run into the hole when
  // their home slot does not lie (cyclically) between the hole and them.
  for (size_t j = (hole + 1) & mask; _slots[j] != 0; j = (j + 1) & mask) {
    const size_t home = hashAddress(_slots[j], mask);
    // Across the wrap, with hole 62 and j 1, a member with home 63 stays, while one with home 61
    // moves into the hole.
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (!stays) {
      _slots[hole] = _slots[j];
      _slots[j] = 0;
      hole = j;
    }
  }
  return true;
}

bool kwAddressSet::contains(const void* address) const {
  const auto key = reinterpret_cast<uintptr_t>(address);
  std::lock_guard<std::mutex> lock(_mutex);
  if (key == 0 || _capacity == 0) return false;
  return _slots[findSlot(key)] == key;
}

size_t kwAddressSet::count() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _count;
}

void kwAddressSet::clear() {
  std::lock_guard<std::mutex> lock(_mutex);
  std::free(_slots);
  _slots = nullptr;
  _capacity = 0;
  _count = 0;
}

}  // namespace Core
