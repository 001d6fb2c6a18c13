#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Positions remembered by address (host memory only, never stored): open
// addressing, at most half full. The null address is a key like any other.
// Positions are 0 or more; find answers -1 for an address never set.

namespace Core {

class kwPointerPositions {
 public:
  int find(const void* key) const {
    if (key == nullptr) return _nullPosition;
    if (_slots.empty()) return -1;
    const size_t mask = _slots.size() - 1;
    for (size_t slot = slotOf(key, mask);; slot = (slot + 1) & mask) {
      if (_slots[slot].key == key) return _slots[slot].position;
      if (_slots[slot].key == nullptr) return -1;
    }
  }

  void set(const void* key, int position) {
    if (key == nullptr) {
      _nullPosition = position;
      return;
    }
    if (2 * (_count + 1) > _slots.size()) grow();
    const size_t mask = _slots.size() - 1;
    size_t slot = slotOf(key, mask);
    while (_slots[slot].key != nullptr && _slots[slot].key != key) slot = (slot + 1) & mask;
    if (_slots[slot].key == nullptr) ++_count;
    _slots[slot] = Slot{key, position};
  }

  // Keys remembered (the null key included).
  size_t size() const { return _count + (_nullPosition >= 0 ? 1 : 0); }
  bool empty() const { return size() == 0; }

  // Room for at least keys keys without growing; the keys set are kept.
  void reserve(size_t keys) {
    size_t slots = _slots.empty() ? kFirstSlots : _slots.size();
    while (slots < 2 * keys) slots *= 2;
    if (slots != _slots.size()) rehash(slots);
  }

  void clear() {
    _slots.clear();
    _count = 0;
    _nullPosition = -1;
  }

  // Forgets every key and keeps the room.
  void forgetAll() {
    std::fill(_slots.begin(), _slots.end(), Slot{nullptr, -1});
    _count = 0;
    _nullPosition = -1;
  }

 private:
  struct Slot {
    const void* key;
    int position;
  };

  static size_t slotOf(const void* key, size_t mask) {
    uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return static_cast<size_t>(x) & mask;
  }

  static constexpr size_t kFirstSlots = 64;

  void grow() { rehash(_slots.empty() ? kFirstSlots : 2 * _slots.size()); }

  void rehash(size_t slots) {
    std::vector<Slot> grown(slots, Slot{nullptr, -1});
    const size_t mask = grown.size() - 1;
    for (const Slot& known : _slots) {
      if (known.key == nullptr) continue;
      size_t slot = slotOf(known.key, mask);
      while (grown[slot].key != nullptr) slot = (slot + 1) & mask;
      grown[slot] = known;
    }
    _slots.swap(grown);
  }

  std::vector<Slot> _slots;
  size_t _count = 0;
  int _nullPosition = -1;
};

}  // namespace Core
