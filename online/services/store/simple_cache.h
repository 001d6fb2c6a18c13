#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_hash_map.h"
#include "online/sdk/nhContainers/nh_string.h"

namespace loamfast {

// Recently read or written values of one database, by cache key "%s-%i"
// (the key and the storage class). The full key is used: two long keys
// sharing their first 254 characters must not share a value.
class lfSimpleCache {
 public:
  lfSimpleCache() : _map(4, 0.75f) {}

  static nhString cacheKey(const char* key, int32_t storageClass);

  // True and the value when held; out is unchanged otherwise.
  bool getCacheValue(const nhString& key, nhString& out) const { return _map.get(key, out); }
  bool contains(const nhString& key) const { return _map.contains(key); }
  void setCacheValue(const nhString& key, const nhString& value) {
    _map.remove(key);
    _map.put(key, value);
  }
  void remove(const nhString& key) { _map.remove(key); }
  void clear() { _map.clear(); }

 private:
  nhHashMap<nhString, nhString> _map;
};

}  // namespace loamfast
