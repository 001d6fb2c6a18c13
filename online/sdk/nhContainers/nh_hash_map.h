#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhMemory/nh_memory.h"

// The smallest power of two not below n (0 gives 0).
inline uint32_t nhNextPowerOfTwo(uint32_t n) {
  if (n == 0) return 0;
  --n;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}

// The SDK's hashing class: FNV-1 with the prime 16777619 but a start value of
// 0. Plain value keys are hashed over their bytes least significant first
// (integers and enumerations by value, so the result does not depend on the
// host's byte order); nhString keys over their characters, each taken as a
// signed byte widened to 32 bits before the XOR.
struct nhHashingClass {
  static constexpr uint32_t kPrime = 16777619u;

  template <class K, bool = std::is_enum_v<K>>
  struct UnsignedOf {
    using type = std::make_unsigned_t<K>;
  };
  template <class K>
  struct UnsignedOf<K, true> {
    using type = std::make_unsigned_t<std::underlying_type_t<K>>;
  };

  static uint32_t hashBytes(const uint8_t* bytes, uint32_t count) {
    uint32_t h = 0;
    for (uint32_t i = 0; i < count; ++i) h = (h * kPrime) ^ bytes[i];
    return h;
  }

  static uint32_t hash(const nhString& key) {
    const char* text = key.getBuffer();
    uint32_t h = 0;
    for (uint32_t i = 0, n = key.getLength(); i < n; ++i) {
      h = (h * kPrime) ^ uint32_t(int32_t(int8_t(text[i])));
    }
    return h;
  }

  template <class K>
  static uint32_t hash(const K& key) {
    static_assert(std::is_trivially_copyable_v<K>, "plain value keys only");
    if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
      using U = typename UnsignedOf<K>::type;
      U value = U(key);
      uint32_t h = 0;
      for (size_t i = 0; i < sizeof(U); ++i) h = (h * kPrime) ^ uint32_t((value >> (8 * i)) & 0xFF);
      return h;
    } else {
      uint8_t bytes[sizeof(K)];
      std::memcpy(bytes, &key, sizeof(K));
      return hashBytes(bytes, sizeof(K));
    }
  }

  static bool equal(const nhString& a, const nhString& b) { return a == b; }

  template <class K>
  static bool equal(const K& a, const K& b) {
    return std::memcmp(&a, &b, sizeof(K)) == 0;
  }
};

// A chained hash map. The bucket count is a power of two; a put that would
// take the size above the threshold (bucket count x load factor) doubles the
// buckets first. A put never replaces: an existing key leaves the map as it
// was and answers false. Nodes are allocated through the SDK hooks.
//
// Iteration visits the buckets in ascending order and each chain from its
// head (newest first). The successor of a chain's last node is found by
// hashing that node's key again and scanning the later buckets, so an entry
// may be removed once the iterator has moved past it.
template <class K, class V, class H = nhHashingClass>
class nhHashMap {
 public:
  struct Node {
    V value;
    K key;
    Node* next;
  };

  class Iterator {
   public:
    bool isValid() const { return _node != nullptr; }
    const K& getKey() const { return _node->key; }
    V& getValue() const { return _node->value; }
    void next() { _node = _map->successor(_node); }

   private:
    friend class nhHashMap;
    Iterator(const nhHashMap* map, Node* node) : _map(map), _node(node) {}
    const nhHashMap* _map;
    Node* _node;
  };

  explicit nhHashMap(uint32_t initialCapacity = 4, float loadFactor = 0.75f) : _loadFactor(loadFactor) {
    _bucketCount = nhNextPowerOfTwo(initialCapacity ? initialCapacity : 1);
    _threshold = uint32_t(float(_bucketCount) * _loadFactor);
    _buckets = allocateBuckets(_bucketCount);
    if (!_buckets) _bucketCount = 0;
  }
  nhHashMap(const nhHashMap&) = delete;
  nhHashMap& operator=(const nhHashMap&) = delete;
  ~nhHashMap() {
    clear();
    nhMemory::deallocate(_buckets);
  }

  bool put(const K& key, const V& value) {
    if (_bucketCount == 0) return false;
    uint32_t h = H::hash(key);
    uint32_t index = h & (_bucketCount - 1);
    for (Node* n = _buckets[index]; n; n = n->next) {
      if (H::equal(n->key, key)) return false;
    }
    if (_size + 1 > _threshold) {
      resize(_bucketCount * 2);
      index = h & (_bucketCount - 1);
    }
    void* memory = nhMemory::allocate(sizeof(Node));
    if (!memory) return false;
    Node* node = new (memory) Node{value, key, _buckets[index]};
    _buckets[index] = node;
    ++_size;
    return true;
  }

  bool get(const K& key, V& out) const {
    Node* node = find(key);
    if (!node) return false;
    out = node->value;
    return true;
  }

  bool contains(const K& key) const { return find(key) != nullptr; }

  bool remove(const K& key) { return removeNode(key, nullptr); }
  bool remove(const K& key, V& out) { return removeNode(key, &out); }

  void clear() {
    for (uint32_t i = 0; i < _bucketCount; ++i) {
      Node* n = _buckets[i];
      while (n) {
        Node* next = n->next;
        destroyNode(n);
        n = next;
      }
      _buckets[i] = nullptr;
    }
    _size = 0;
  }

  // n is raised to a power of two; nothing when the map already has as many
  // buckets. Otherwise every node is put again into a new bucket array.
  void resize(uint32_t n) {
    n = nhNextPowerOfTwo(n);
    if (_bucketCount >= n) return;
    Node** fresh = allocateBuckets(n);
    if (!fresh) return;
    Node** old = _buckets;
    uint32_t oldCount = _bucketCount;
    _buckets = fresh;
    _bucketCount = n;
    _threshold = uint32_t(float(_bucketCount) * _loadFactor);
    // Relinking the nodes is putting them again: the same chain order, no
    // copies of keys or values.
    for (uint32_t i = 0; i < oldCount; ++i) {
      Node* node = old[i];
      while (node) {
        Node* next = node->next;
        uint32_t index = H::hash(node->key) & (_bucketCount - 1);
        node->next = _buckets[index];
        _buckets[index] = node;
        node = next;
      }
    }
    nhMemory::deallocate(old);
  }

  Iterator begin() const { return Iterator(this, firstFrom(0)); }

  uint32_t getSize() const { return _size; }
  uint32_t getBucketCount() const { return _bucketCount; }
  uint32_t getThreshold() const { return _threshold; }

 private:
  static Node** allocateBuckets(uint32_t count) {
    auto** buckets = static_cast<Node**>(nhMemory::allocate(uint64_t(count) * sizeof(Node*)));
    if (buckets) std::memset(buckets, 0, sizeof(Node*) * count);
    return buckets;
  }

  static void destroyNode(Node* node) {
    node->~Node();
    nhMemory::deallocate(node);
  }

  Node* find(const K& key) const {
    if (_bucketCount == 0) return nullptr;
    for (Node* n = _buckets[H::hash(key) & (_bucketCount - 1)]; n; n = n->next) {
      if (H::equal(n->key, key)) return n;
    }
    return nullptr;
  }

  bool removeNode(const K& key, V* out) {
    if (_bucketCount == 0) return false;
    Node** link = &_buckets[H::hash(key) & (_bucketCount - 1)];
    for (Node* n = *link; n; link = &n->next, n = n->next) {
      if (H::equal(n->key, key)) {
        *link = n->next;
        if (out) *out = n->value;
        destroyNode(n);
        --_size;
        return true;
      }
    }
    return false;
  }

  Node* firstFrom(uint32_t bucket) const {
    for (uint32_t i = bucket; i < _bucketCount; ++i) {
      if (_buckets[i]) return _buckets[i];
    }
    return nullptr;
  }

  Node* successor(Node* node) const {
    if (node->next) return node->next;
    return firstFrom((H::hash(node->key) & (_bucketCount - 1)) + 1);
  }

  uint32_t _size = 0;
  uint32_t _bucketCount = 0;
  float _loadFactor;
  uint32_t _threshold = 0;
  Node** _buckets = nullptr;
};
