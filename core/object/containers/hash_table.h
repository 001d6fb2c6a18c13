#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/object/containers/container.h"
#include "core/object/containers/hash_traits.h"
#include "core/object/containers/memory_block.h"
#include "core/runtime/result.h"

// kwHashTable: the engine's associative container.
//
// Keys and values lie in two parallel blocks: slot i of `_keys` holds a key
// or the traits' empty key, slot i of `_values` the value of that key (the
// values of empty slots mean nothing). Slots are found by open addressing
// with linear probing from hash mod capacity; any positive capacity is
// valid (no rounding to powers of two). There are no deleted markers:
// removal shifts the entries behind the hole back.
//
// Invariants:
//   capacity = byte size of `_keys` / size of K (0 without a block);
//   `_hashItemCount` = number of live slots (key not empty);
//   every live key is reached from its home slot by stepping forward
//     (wrapping at the end) without passing an empty slot;
//   no two live slots hold equal keys.
//
// Callers compute the hash of a key (the traits' hash, see hash_traits.h)
// and pass it to insert, remove and lookupWithHash; the table hashes keys
// itself only in lookup and when entries move (growth, removal, re-hash), so
// a caller's hash that is not the traits' hash loses the entry.
//
// Both blocks come from the pool they were last bound to, else from the pool
// that holds the table object (else the pool bound to "Default"); each
// block keeps its alignment code across re-allocations.
//
// kwHashTable holds the fields and the type-free operations; by itself it is
// an always-empty table. kwTUHashTable<K, V, Traits> supplies every
// operation for one key type, one value type and one traits type.
//
// Iteration: visit slots 0 .. getCapacity()-1 and take those for which
// isValid is true, reading the key and value arrays at that index. The
// order changes with every re-hash.
//
// No locking inside: a table is used by one thread at a time.
//
// First form: the class and its named instances are plain C++ classes with
// the reflected fields in their registered order. Registration (memory
// references of element kind `_memType`, int, bool, float), the object-file
// and text operations of the container base, and insertFromMemory /
// removeFromMemory / removeItemFromString join with the field kinds.

namespace Core {

// The element kinds of a table class: the meta-field kind names of one key
// and one value, and whether each side holds a reference. The registered
// field function of a named table copies the inherited `_keys` and
// `_values` fields with these kinds (First form of reading the `_memType`
// of the two memory-reference fields).
struct kwHashTableElementKinds {
  const char* keyKind;
  bool keyRefCounted;
  const char* valueKind;
  bool valueRefCounted;
};

class kwHashTable : public kwContainer {
 public:
  explicit kwHashTable(kwMemoryPool* pool = nullptr);
  ~kwHashTable() override;

  // kwObject operations.
  // Empties the table (references dropped); the blocks go with the object.
  void userRelease() override;
  // Tables whose keys are object references are re-hashed in place after a
  // file was read (the addresses changed).
  void onFileLoaded() override;

  // Container operations: the object-file and text forms of tables join
  // with the field kinds; until then they refuse (reported).
  int readFromXml(kwXmlNode* node, kwKWXFile* reader) override;
  int writeToXml(kwXmlNode* node, kwKWXFile* writer) override;
  bool resolveReferenceInContainer(kwKWXFile* file, kwKWXUnresolvedEntry* entry) override;
  int setItemFromString(const char* itemName, const char* value) override;
  // Hash tables buffer nothing.
  void bufferContainerItems(kwStringBuf* buffer, const char* prefix) const override;

  // The operations tables add, in slot order. The base class is an always
  // empty table: nothing happens, isValid false, capacity 0, inserts refused.
  virtual void activate(unsigned /*capacity*/) {}
  virtual void rehash(int /*factor*/) {}
  virtual bool isValid(int /*index*/) const { return false; }
  virtual int getCapacity() const { return 0; }
  virtual bool insertFromMemory(const void* /*key*/, const void* /*value*/) { return false; }
  virtual int removeFromMemory(const void* /*key*/) { return Keel::kFailure; }
  virtual void invalidateKeys(unsigned /*n*/) {}
  virtual void invalidateValues(unsigned /*n*/) {}
  virtual int removeItemFromString(const char* itemName);

  // Element kinds of the class (see kwHashTableElementKinds): raw bytes for
  // the untyped table.
  virtual kwHashTableElementKinds getElementKinds() const;

  // Empties every slot, dropping what keys and values held; the capacity
  // and both blocks stay.
  void clear();

  // The body of every activate: fresh zero-filled blocks of capacity keys
  // and values, each from its own pool with its own alignment code, then
  // every key slot made empty. What the blocks held is freed without being
  // released entry by entry (activate is for a table without entries).
  // `_hashItemCount` is not touched. 1 when a block could not be had (both
  // blocks are then empty).
  int allocateStorage(unsigned capacity, size_t keySize, size_t valueSize);

  // The first step of a re-hash at unchanged capacity: the blocks' bytes
  // are copied into keysCopy and valuesCopy (same sizes and alignment
  // codes, from the pool bound to "Temporary"), the table's blocks are
  // zero-filled and their key slots made empty. The copies then own what
  // the entries held. 1 (nothing changed) when no copy could be had.
  int moveStorageTo(kwMemory* keysCopy, kwMemory* valuesCopy);

  // The pool a table block is taken from when it is bound to none.
  kwMemoryPool* getTablePool() const;

  // Registered fields, in order.
  kwMemory _values;          // capacity x sizeof(V) bytes
  kwMemory _keys;            // capacity x sizeof(K) bytes
  int _hashItemCount = 0;    // live slots
  bool _autoRehash = true;   // grow automatically on insert
  float _loadFactor = 0.5f;  // grow when live / capacity is above this
};

// The slot that holds key, or else the first empty slot on key's probe
// path; -1 when neither exists (capacity 0, or every slot holds some other
// key). Equality is tested before emptiness.
template <class K, class Traits>
int kwHashTableFindSlot(unsigned capacity, unsigned hash, const K& key, const K* keys) {
  if (capacity == 0) return -1;
  unsigned slot = hash % capacity;
  for (unsigned i = 0; i < capacity; ++i) {
    if (Traits::equals(keys[slot], key)) return static_cast<int>(slot);
    if (Traits::isEmpty(keys[slot])) return static_cast<int>(slot);
    if (++slot == capacity) slot = 0;
  }
  return -1;
}

template <class K, class V, class Traits = kwHashTraits<K>>
class kwTUHashTable : public kwHashTable {
 public:
  using KeyType = K;
  using ValueType = V;
  using TraitsType = Traits;
  using ValueTraits = kwHashValueTraits<V>;

  explicit kwTUHashTable(kwMemoryPool* pool = nullptr) : kwHashTable(pool) {
    if (alignof(K) > 4) _keys.setAlignment(alignof(K));
    if (alignof(V) > 4) _values.setAlignment(alignof(V));
  }
  ~kwTUHashTable() override {
    // A table destroyed without its release pass drops its entries here,
    // while the typed operations are still reachable.
    if (_hashItemCount > 0) clear();
  }

  K* getKeys() const { return static_cast<K*>(_keys.getData()); }
  V* getValues() const { return static_cast<V*>(_values.getData()); }

  // Adds the pair, or replaces the value (and the stored key) of an equal
  // key. The empty key is refused (false), as is a new key when no slot
  // could be had; with auto-rehash on a full table doubles first. After a
  // successful insert with auto-rehash on, the table doubles when
  // live / capacity is above the load factor.
  bool insert(const K& key, const V& value, unsigned hash) {
    if (Traits::isEmpty(key)) return false;
    const unsigned capacity = static_cast<unsigned>(getCapacity());
    const int slot = kwHashTableFindSlot<K, Traits>(capacity, hash, key, getKeys());
    if (slot >= 0) {
      if (Traits::isEmpty(getKeys()[slot])) ++_hashItemCount;
      set(static_cast<unsigned>(slot), key, value);
    } else if (!_autoRehash) {
      return false;
    }
    if (!_autoRehash) return true;
    if (slot < 0) {
      // The arguments may lie in the blocks that the re-hash frees.
      const K keyCopy = key;
      const V valueCopy = value;
      rehash(2);
      _autoRehash = false;
      const bool inserted = insert(keyCopy, valueCopy, hash);
      _autoRehash = true;
      return inserted;
    }
    if (static_cast<float>(_hashItemCount) / static_cast<float>(capacity) > _loadFactor) rehash(2);
    return true;
  }

  // Removes the key's entry if present. The entries behind it on its probe
  // run move back into the hole when their home slot allows it, so no
  // marker is left.
  void remove(const K& key, unsigned hash) {
    const int capacity = getCapacity();
    K* keys = getKeys();
    V* values = getValues();
    const int slot = kwHashTableFindSlot<K, Traits>(static_cast<unsigned>(capacity), hash, key, keys);
    if (slot < 0 || Traits::isEmpty(keys[slot])) return;
    int hole = slot;
    int scan = slot;
    for (int i = 0; i < capacity; ++i) {
      if (++scan == capacity) scan = 0;
      if (Traits::isEmpty(keys[scan])) break;
      const int home = static_cast<int>(Traits::hash(keys[scan]) % static_cast<unsigned>(capacity));
      const bool moves = scan > hole ? (home <= hole || home > scan) : (home > scan && home <= hole);
      if (moves) {
        set(static_cast<unsigned>(hole), keys[scan], values[scan]);
        hole = scan;
      }
    }
    Traits::invalidateKeys(keys + hole, 1);
    ValueTraits::reset(values[hole]);
    --_hashItemCount;
  }

  // Hashes the key with the traits; on success copies the value into out.
  bool lookup(const K& key, V& out) const {
    if (Traits::isEmpty(key)) return false;
    return lookupWithHash(key, Traits::hash(key), out);
  }
  bool lookupWithHash(const K& key, unsigned hash, V& out) const {
    const V* found = nullptr;
    if (!find(key, hash, found)) return false;
    out = *found;
    return true;
  }
  // On success gives the stored value; the pointer stays valid until the
  // next insert, remove or change of capacity.
  bool lookupWithHash(const K& key, unsigned hash, V*& out) const {
    const V* found = nullptr;
    if (!find(key, hash, found)) return false;
    out = const_cast<V*>(found);
    return true;
  }

  // Assigns key and value of one slot with the types' reference handling;
  // no probing, the count is unchanged. Index in 0 .. capacity-1.
  void set(unsigned index, const K& key, const V& value) {
    getKeys()[index] = key;
    getValues()[index] = value;
  }

  // Re-creates the storage with the given capacity and re-inserts every
  // live entry at the place its present hash gives it (the re-inserts
  // follow the insert rules, auto-rehash included).
  //
  // Refused (reported, nothing changed, result 1): a negative capacity;
  // capacity 0 for a table with entries; with auto-rehash off, a capacity
  // below the number of entries; storage that the pools cannot give. So a
  // change of capacity never loses an entry.
  int setCapacity(int capacity) {
    if (!acceptsCapacity(capacity)) return Keel::kFailure;
    const int old = getCapacity();
    kwMemory oldKeys;
    kwMemory oldValues;
    if (capacity == old) {
      if (old == 0) return Keel::kSuccess;
      if (moveStorageTo(&oldKeys, &oldValues) != 0) return Keel::kFailure;
    } else {
      kwMemory savedKeys = _keys;
      kwMemory savedValues = _values;
      // The table gets empty blocks bound to the same pools, same codes.
      _keys = kwMemory(savedKeys.getMemoryPool(), savedKeys.getAlignment());
      _values = kwMemory(savedValues.getMemoryPool(), savedValues.getAlignment());
      if (allocateStorage(static_cast<unsigned>(capacity), sizeof(K), sizeof(V)) != 0) {
        _keys = savedKeys;
        _values = savedValues;
        return Keel::kFailure;
      }
      oldKeys = savedKeys;
      oldValues = savedValues;
    }
    _hashItemCount = 0;
    K* keys = static_cast<K*>(oldKeys.getData());
    V* values = static_cast<V*>(oldValues.getData());
    for (int i = 0; i < old; ++i) {
      if (!Traits::isEmpty(keys[i])) {
        insert(keys[i], values[i], Traits::hash(keys[i]));
        Traits::invalidateKeys(keys + i, 1);
      }
      ValueTraits::reset(values[i]);
    }
    oldKeys.release();
    oldValues.release();
    return Keel::kSuccess;
  }

  // ---- Type-free operations ----

  void activate(unsigned capacity) override { allocateStorage(capacity, sizeof(K), sizeof(V)); }
  void rehash(int factor) override { setCapacity(factor * getCapacity()); }
  bool isValid(int index) const override { return !Traits::isEmpty(getKeys()[index]); }
  int getCapacity() const override { return static_cast<int>(_keys.getSize() / sizeof(K)); }
  void invalidateKeys(unsigned n) override { Traits::invalidateKeys(getKeys(), n); }
  void invalidateValues(unsigned n) override { ValueTraits::invalidateValues(getValues(), n); }

 private:
  bool find(const K& key, unsigned hash, const V*& out) const {
    if (Traits::isEmpty(key)) return false;
    const K* keys = getKeys();
    const int slot = kwHashTableFindSlot<K, Traits>(static_cast<unsigned>(getCapacity()), hash, key, keys);
    if (slot < 0 || !Traits::equals(keys[slot], key) || Traits::isEmpty(keys[slot])) return false;
    out = getValues() + slot;
    return true;
  }
  bool acceptsCapacity(int capacity) const;
};

// Reports a refused change of capacity (kept out of line).
void kwHashTableReportRefusedCapacity(const kwHashTable* table, int capacity, const char* why);

template <class K, class V, class Traits>
bool kwTUHashTable<K, V, Traits>::acceptsCapacity(int capacity) const {
  const char* why = nullptr;
  if (capacity < 0) {
    why = "it is negative";
  } else if (capacity == 0 && _hashItemCount > 0) {
    why = "the table holds entries";
  } else if (!_autoRehash && capacity < _hashItemCount) {
    why = "it is below the number of entries and auto-rehash is off";
  } else if (static_cast<unsigned long long>(capacity) * sizeof(K) > kwMemoryMaxSize ||
             static_cast<unsigned long long>(capacity) * sizeof(V) > kwMemoryMaxSize) {
    why = "its blocks would exceed the memory-block limit";
  }
  if (why == nullptr) return true;
  kwHashTableReportRefusedCapacity(this, capacity, why);
  return false;
}

}  // namespace Core
