#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/object/containers/container.h"
#include "core/object/containers/hash_element.h"
#include "core/object/containers/hash_traits.h"
#include "core/object/containers/memory_block.h"
#include "core/runtime/result.h"
#include "core/object/registration/class_registration_macros.h"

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
// Probe tags: a table whose traits ask for them (a static constexpr bool
// kProbeTags = true) keeps, in memory only, one 32-bit tag per slot beside
// the key block: 0 for an empty slot, the key's hash with its top bit set
// for a live one. Lookups, inserts and removals probe the tags and read a
// key only where its tag matches, so a miss touches no key at all. The tags
// follow every change the table makes; they describe one key block of one
// capacity, so a block the table did not make (a file load, a copy through
// the meta fields, a re-allocation) makes them stale, and the next probe
// rebuilds them from the keys. Loads and copies also mark them stale
// (onFileLoaded, userDeepCopy, userShallowCopy); code that writes keys in
// place through getKeys() calls keysEdited() afterwards. The stored forms
// never hold the tags.
//
// No locking inside: a table is used by one thread at a time (a lookup of
// a tagged table may rebuild its tags).
//
// Registered fields (in this order): `_values` and `_keys`, memory
// references whose element kind is raw bytes here and the real key and
// value kinds in every named table (hash_tables.h); `_hashItemCount`;
// `_autoRehash` (default true); `_loadFactor` (default 0.5).
//
// Type-free access (object files, item editing, see hash_table.cpp): the
// text object-file form is
//   <node count="live entries"> <dictitem key="..." value="..."/> ... </node>
// with "ref" in place of "value" for object values; key and value texts of
// text elements come from the element meta fields, object elements are
// reference texts resolved after the whole file was read. Binary object
// files save a table through its reflected fields (the two blocks with their
// element kinds); tables with object keys re-hash after any load, since the
// objects' addresses changed.

namespace Core {

// The element kinds of a table class: the meta-field kind names of one key
// and one value, and whether each side holds a reference. The class step of
// a named table replaces the inherited `_keys` and `_values` fields by
// copies naming these kinds; type-free code reads the kinds from those
// fields (getKeyMetaField, getValueMetaField).
struct kwHashTableElementKinds {
  const char* keyKind;
  bool keyRefCounted;
  const char* valueKind;
  bool valueRefCounted;
};

class kwUnsignedCharMetaField;

#define KW_FIELDS_kwHashTable(F)                                                          \
  F(_values, kwMemoryRefMetaField, kwElementsOf<kwUnsignedCharMetaField>(), kwDestruct()) \
  F(_keys, kwMemoryRefMetaField, kwElementsOf<kwUnsignedCharMetaField>(), kwDestruct())   \
  F(_hashItemCount, kwIntMetaField)                                                       \
  F(_autoRehash, kwBoolMetaField, kwDefault(true))                                        \
  F(_loadFactor, kwFloatMetaField, kwDefault(0.5f))

// The two sides of a table.
enum class kwHashSide { kKeys, kValues };

class kwHashTable : public kwContainer {
  KW_CLASS(kwHashTable, kwContainer, KW_FIELDS_kwHashTable)
 public:
  explicit kwHashTable(kwMemoryPool* pool = nullptr);
  ~kwHashTable() override;

  // kwObject operations.
  // Empties the table (references dropped); the blocks go with the object.
  void userRelease() override;
  // Tables whose keys are object references are re-hashed in place after a
  // file was read (the addresses changed).
  void onFileLoaded() override;

  // Container operations (hash_table.cpp): the XML form, the resolution of
  // deferred references, item editing by text ("#key"), the objects a file
  // must contain.
  int readFromXml(kwXmlNode* node, kwKWXFile* reader) override;
  int writeToXml(kwXmlNode* node, kwKWXFile* writer) override;
  // True when every reference of the entry was resolved (the pair is then
  // inserted; an unresolved object key is null and inserts nothing).
  bool resolveReferenceInContainer(kwKWXFile* file, kwKWXUnresolvedEntry* entry) override;
  bool resolveExternalReference(kwObjectDirectory* directory, kwKWXUnresolvedEntry* entry) override;
  // "#key" = value text: kSuccess when the pair was inserted; a name that
  // does not begin with "#" is no item of the table (kSuccess, nothing done).
  int setItemFromString(const char* itemName, const char* value) override;
  // Hash tables buffer nothing.
  void bufferContainerItems(kwStringBuf* buffer, const char* prefix) const override;
  void findAllObjects(kwKWXFile* file, kwObjectList* list) override;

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
  // "#key": removes the entry (kSuccess also when absent); a name without
  // "#" is a failure here.
  virtual int removeItemFromString(const char* itemName);

  // The element meta fields: the `_memType` of "_keys" / "_values" of the
  // table's meta object (looked up by name on every call); null for a table
  // built outside the object model.
  kwMetaField* getKeyMetaField() const;
  kwMetaField* getValueMetaField() const;
  // One side's element given as text: the text itself for text elements;
  // for object elements null when the text holds no "." within its first
  // 256 characters, else the object bound to that handle name (kFailure
  // when none is).
  int itemElementFromString(kwHashSide side, const char* text, const void** out) const;

  // What the type-free code needs of the typed table, per side: whether the
  // elements are objects, and element i as an object or as text.
  virtual bool isObjectElement(kwHashSide /*side*/) const { return false; }
  virtual kwObject* getElementObject(kwHashSide /*side*/, int /*index*/) const { return nullptr; }
  virtual void getElementText(kwStringRef& out, kwHashSide /*side*/, int /*index*/) const { out.clear(); }
  // The larger of the key and value sizes in bytes (the raw byte here).
  virtual int getLargestElementSize() const { return 1; }
  // After a binary load: null when the table's fields agree (a key block of
  // whole keys within the capacity limits, a value block of as many values,
  // a count equal to the live slots, every live key in its home run), else
  // the fault. The always-empty table holds nothing to check.
  virtual const char* checkLoaded() const { return nullptr; }
  // Makes a table that failed checkLoaded safe to release: the elements of
  // both blocks are dropped and the blocks freed (count and capacity 0).
  virtual void discardLoaded() {}
  // After a binary load, before checkLoaded: when the key block holds whole
  // keys within the limits and the count differs from the live slots, the
  // count becomes theirs; whether it changed.
  virtual bool recountLoaded() { return false; }
  // recountLoaded (reported), then checkLoaded; a faulty table is reported
  // (with `file`, the file's name) and discarded. 0 when sound.
  int checkLoadedTable(const char* file);

  // Element kinds of the class (see kwHashTableElementKinds): raw bytes for
  // the untyped table.
  virtual kwHashTableElementKinds getElementKinds() const;

  // Empties every slot, dropping what keys and values held; the capacity
  // and both blocks stay.
  void clear();

  // The keys were written without the table (see getKeys): the probe tags
  // are rebuilt before the next probe.
  void keysEdited() { _tagKeys = nullptr; }
  // Copies through the meta fields may reuse the key block's address.
  void userDeepCopy(kwObject* source) override;
  void userShallowCopy(kwObject* source) override;

  // The body of every activate: fresh zero-filled blocks of capacity keys
  // and values, each from its own pool with its own alignment code, then
  // every key slot made empty. What the blocks held is freed without being
  // released entry by entry (activate is for a table without entries).
  // `_hashItemCount` is not touched. 1 when a block could not be had (both
  // blocks are then empty). The alignment arguments raise a block's
  // alignment code to at least the element type's alignment (the block of a
  // field whose element kind is the raw-byte kind starts with a small code).
  int allocateStorage(unsigned capacity, size_t keySize, size_t valueSize, size_t keyAlignment = 0,
                      size_t valueAlignment = 0);

  // The first step of a re-hash at unchanged capacity: the blocks' bytes
  // are copied into keysCopy and valuesCopy (same sizes and alignment
  // codes, from the pool bound to "Temporary"), the table's blocks are
  // zero-filled and their key slots made empty. The copies then own what
  // the entries held. 1 (nothing changed) when no copy could be had.
  int moveStorageTo(kwMemory* keysCopy, kwMemory* valuesCopy);

  // The pool a table block is taken from when it is bound to none.
  kwMemoryPool* getTablePool() const;

  // A capacity from outside input (the XML "count"): not negative, and its
  // blocks within the memory-block limit. Reports a refused count.
  bool isAcceptableCapacity(long long capacity) const;

  // Registered fields, in order.
  kwMemory _values;          // capacity x sizeof(V) bytes
  kwMemory _keys;            // capacity x sizeof(K) bytes
  int _hashItemCount = 0;    // live slots
  bool _autoRehash = true;   // grow automatically on insert
  float _loadFactor = 0.5f;  // grow when live / capacity is above this

 protected:
  // The probe tags' block holds at least capacity words (kept when it does);
  // false when none could be had.
  bool sizeTags(unsigned capacity) const;
  // Tags for the present key block, every slot empty (the block was just
  // emptied); stale when no tag block could be had.
  void resetTags(unsigned capacity);
  // The tags when they describe the present key block, else null.
  uint32_t* currentTagsOrNull(unsigned capacity) const {
    return _tagKeys != nullptr && _tagKeys == _keys.getData() && _tagCapacity == capacity
               ? static_cast<uint32_t*>(_tags.getData())
               : nullptr;
  }
  uint32_t* tagBlock() const { return static_cast<uint32_t*>(_tags.getData()); }
  // Marks the tags as describing the present key block.
  void tagsDescribeKeys(unsigned capacity) const {
    _tagKeys = _keys.getData();
    _tagCapacity = capacity;
  }

 private:
  // In memory only (no registered field): the probe tags of tagged tables.
  mutable kwMemory _tags;               // one word per slot
  mutable const void* _tagKeys = nullptr;  // the key block they describe, or null (stale)
  mutable unsigned _tagCapacity = 0;    // the capacity they describe
};

// Whether a traits type asks for probe tags (static constexpr bool kProbeTags).
template <class Traits, class = void>
struct kwHashUsesProbeTags : std::false_type {};
template <class Traits>
struct kwHashUsesProbeTags<Traits, std::void_t<decltype(Traits::kProbeTags)>> : std::bool_constant<Traits::kProbeTags> {};

// The tag of a live key: its hash with the top bit set (never 0, and for a
// power-of-two capacity the tag gives the home slot as the hash does).
constexpr uint32_t kwHashTagBit = 0x80000000u;
inline uint32_t kwHashTagOf(unsigned hash) { return hash | kwHashTagBit; }

// The home slot of a hash: hash mod capacity, a mask for powers of two.
inline unsigned kwHashHomeSlot(unsigned hash, unsigned capacity) {
  return (capacity & (capacity - 1)) == 0 ? hash & (capacity - 1) : hash % capacity;
}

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
  static constexpr bool kTagged = kwHashUsesProbeTags<Traits>::value;

  explicit kwTUHashTable(kwNoInit tag) : kwHashTable(tag) {}
  explicit kwTUHashTable(kwMemoryPool* pool = nullptr) : kwHashTable(pool) {
    if (alignof(K) > 4) _keys.setAlignment(alignof(K));
    if (alignof(V) > 4) _values.setAlignment(alignof(V));
  }
  ~kwTUHashTable() override {
    // A table destroyed without its release pass drops its entries here,
    // while the typed operations are still reachable.
    if (_hashItemCount > 0) clear();
  }

  // The slots. Code that writes keys through this pointer (rather than
  // through the table's operations) calls keysEdited() afterwards.
  K* getKeys() const { return static_cast<K*>(_keys.getData()); }
  V* getValues() const { return static_cast<V*>(_values.getData()); }

  // Adds the pair, or replaces the value (and the stored key) of an equal
  // key. The empty key is refused (false), as is a new key when no slot
  // could be had; with auto-rehash on a full table doubles first. After a
  // successful insert with auto-rehash on, the table doubles when
  // live / capacity is above the load factor.
  bool insert(const K& key, const V& value, unsigned hash) {
    if (Traits::isEmpty(key)) return false;
    const unsigned capacity = static_cast<unsigned>(slotCount());
    const int slot = probe(key, hash);
    if (slot >= 0) {
      if (Traits::isEmpty(getKeys()[slot])) ++_hashItemCount;
      writeSlot(static_cast<unsigned>(slot), key, value, hash);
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

  // Removes the key's entry if present; whether there was one. The entries
  // behind it on its probe run move back into the hole when their home slot
  // allows it, so no marker is left.
  bool remove(const K& key, unsigned hash) {
    const int capacity = slotCount();
    K* keys = getKeys();
    V* values = getValues();
    const int slot = probe(key, hash);
    if (slot < 0 || Traits::isEmpty(keys[slot])) return false;
    uint32_t* tags = nullptr;
    if constexpr (kTagged) tags = currentTags();
    // With tags and a power-of-two capacity the tag gives the home slot.
    const bool tagHomes = tags != nullptr && (capacity & (capacity - 1)) == 0;
    int hole = slot;
    int scan = slot;
    for (int i = 0; i < capacity; ++i) {
      if (++scan == capacity) scan = 0;
      if (tags != nullptr ? tags[scan] == 0 : Traits::isEmpty(keys[scan])) break;
      const unsigned scanHash = tagHomes ? tags[scan] : Traits::hash(keys[scan]);
      const int home = static_cast<int>(kwHashHomeSlot(scanHash, static_cast<unsigned>(capacity)));
      const bool moves = scan > hole ? (home <= hole || home > scan) : (home > scan && home <= hole);
      if (moves) {
        keys[hole] = keys[scan];
        values[hole] = values[scan];
        if (tags != nullptr) tags[hole] = tags[scan];
        hole = scan;
      }
    }
    Traits::invalidateKeys(keys + hole, 1);
    ValueTraits::reset(values[hole]);
    if (tags != nullptr) tags[hole] = 0;
    --_hashItemCount;
    return true;
  }

  // Hashes the key with the traits; on success copies the value into out.
  bool lookup(const K& key, V& out) const {
    if (Traits::isEmpty(key)) return false;
    return lookupWithHash(key, Traits::hash(key), out);
  }
  bool lookupWithHash(const K& key, unsigned hash, V& out) const {
    const int slot = findLive(key, hash);
    if (slot < 0) return false;
    out = getValues()[slot];
    return true;
  }
  // On success gives the stored value; the pointer stays valid until the
  // next insert, remove or change of capacity.
  bool lookupWithHash(const K& key, unsigned hash, V*& out) const {
    const int slot = findLive(key, hash);
    if (slot < 0) return false;
    out = getValues() + slot;
    return true;
  }
  // The live slot whose key equals key (hash: the traits' hash of key), or
  // -1.
  int findLive(const K& key, unsigned hash) const {
    if (Traits::isEmpty(key)) return -1;
    const K* keys = getKeys();
    if constexpr (kTagged) {
      const unsigned capacity = static_cast<unsigned>(slotCount());
      if (const uint32_t* tags = currentTags()) {
        const uint32_t tag = kwHashTagOf(hash);
        unsigned slot = kwHashHomeSlot(hash, capacity);
        for (unsigned n = 0; n < capacity; ++n) {
          const uint32_t t = tags[slot];
          if (t == 0) return -1;
          if (t == tag && Traits::equals(keys[slot], key)) return static_cast<int>(slot);
          if (++slot == capacity) slot = 0;
        }
        return -1;
      }
    }
    const int slot = kwHashTableFindSlot<K, Traits>(static_cast<unsigned>(slotCount()), hash, key, keys);
    if (slot < 0 || Traits::isEmpty(keys[slot]) || !Traits::equals(keys[slot], key)) return -1;
    return slot;
  }

  // Assigns key and value of one slot with the types' reference handling;
  // no probing, the count is unchanged. Index in 0 .. capacity-1.
  void set(unsigned index, const K& key, const V& value) {
    getKeys()[index] = key;
    getValues()[index] = value;
    if constexpr (kTagged) {
      if (uint32_t* tags = currentTagsOrNull(static_cast<unsigned>(slotCount()))) {
        tags[index] = Traits::isEmpty(key) ? 0 : kwHashTagOf(Traits::hash(key));
      }
    }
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
    const int old = slotCount();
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
      if (allocateStorage(static_cast<unsigned>(capacity), sizeof(K), sizeof(V), alignof(K), alignof(V)) != 0) {
        _keys = savedKeys;
        _values = savedValues;
        return Keel::kFailure;
      }
      oldKeys = savedKeys;
      oldValues = savedValues;
    }
    if constexpr (kTagged) resetTags(static_cast<unsigned>(capacity));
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

  void activate(unsigned capacity) override {
    if (allocateStorage(capacity, sizeof(K), sizeof(V), alignof(K), alignof(V)) != 0) return;
    if constexpr (kTagged) resetTags(capacity);
  }
  void rehash(int factor) override { setCapacity(factor * slotCount()); }
  bool isValid(int index) const override { return !Traits::isEmpty(getKeys()[index]); }
  int getCapacity() const override { return slotCount(); }
  // The capacity without the virtual call.
  int slotCount() const { return static_cast<int>(_keys.getSize() / sizeof(K)); }
  void invalidateKeys(unsigned n) override {
    Traits::invalidateKeys(getKeys(), n);
    if constexpr (kTagged) {
      const unsigned capacity = static_cast<unsigned>(slotCount());
      if (uint32_t* tags = currentTagsOrNull(capacity)) std::memset(tags, 0, sizeof(uint32_t) * (n < capacity ? n : capacity));
    }
  }
  void invalidateValues(unsigned n) override { ValueTraits::invalidateValues(getValues(), n); }

  // Converts the untyped key and value (see hash_element.h) and inserts the
  // pair; false for a key that converts to the empty key.
  bool insertFromMemory(const void* key, const void* value) override {
    K typedKey = Traits::emptyKey();
    V typedValue{};
    kwHashTableTypeFromMemory(typedKey, key, getKeyMetaField());
    kwHashTableTypeFromMemory(typedValue, value, getValueMetaField());
    if (Traits::isEmpty(typedKey)) return false;
    return insert(typedKey, typedValue, Traits::hash(typedKey));
  }
  int removeFromMemory(const void* key) override {
    K typedKey = Traits::emptyKey();
    kwHashTableTypeFromMemory(typedKey, key, getKeyMetaField());
    if (Traits::isEmpty(typedKey)) return Keel::kFailure;
    remove(typedKey, Traits::hash(typedKey));
    return Keel::kSuccess;
  }

  int getLargestElementSize() const override {
    return static_cast<int>(sizeof(K) > sizeof(V) ? sizeof(K) : sizeof(V));
  }
  const char* checkLoaded() const override {
    const size_t keyBytes = _keys.getData() != nullptr ? _keys.getSize() : 0;
    const size_t valueBytes = _values.getData() != nullptr ? _values.getSize() : 0;
    if (keyBytes % sizeof(K) != 0) return "its key block holds no whole number of keys";
    const size_t capacity = keyBytes / sizeof(K);
    if (capacity > 0x7FFFFFFFu || capacity * sizeof(V) > kwMemoryMaxSize) return "its capacity is beyond the limits";
    if (valueBytes != capacity * sizeof(V)) return "its value block does not match its key block";
    if (_hashItemCount < 0 || static_cast<size_t>(_hashItemCount) > capacity) return "its count exceeds its capacity";
    const K* keys = getKeys();
    size_t live = 0;
    for (size_t i = 0; i < capacity; ++i) {
      if (Traits::isEmpty(keys[i])) continue;
      ++live;
      // Object keys hash by address and are re-hashed once the file is
      // loaded; every other key must be found where it lies.
      if (!kwHashElement<K>::kIsObject &&
          kwHashTableFindSlot<K, Traits>(static_cast<unsigned>(capacity), Traits::hash(keys[i]), keys[i], keys) !=
              static_cast<int>(i)) {
        return "a key lies outside its home run";
      }
    }
    if (live != static_cast<size_t>(_hashItemCount)) return "its count disagrees with its live slots";
    return nullptr;
  }
  bool recountLoaded() override {
    const size_t keyBytes = _keys.getData() != nullptr ? _keys.getSize() : 0;
    if (keyBytes % sizeof(K) != 0 || keyBytes / sizeof(K) > 0x7FFFFFFFu) return false;
    const size_t capacity = keyBytes / sizeof(K);
    const K* keys = getKeys();
    int live = 0;
    for (size_t i = 0; i < capacity; ++i) live += Traits::isEmpty(keys[i]) ? 0 : 1;
    if (live == _hashItemCount) return false;
    _hashItemCount = live;
    return true;
  }
  void discardLoaded() override {
    const size_t keyBytes = _keys.getData() != nullptr ? _keys.getSize() : 0;
    const size_t valueBytes = _values.getData() != nullptr ? _values.getSize() : 0;
    if (keyBytes >= sizeof(K)) Traits::invalidateKeys(getKeys(), static_cast<unsigned>(keyBytes / sizeof(K)));
    if (valueBytes >= sizeof(V)) ValueTraits::invalidateValues(getValues(), static_cast<unsigned>(valueBytes / sizeof(V)));
    _keys.release();
    _values.release();
    _hashItemCount = 0;
    keysEdited();
  }
  bool isObjectElement(kwHashSide side) const override {
    return side == kwHashSide::kKeys ? kwHashElement<K>::kIsObject : kwHashElement<V>::kIsObject;
  }
  kwObject* getElementObject(kwHashSide side, int index) const override {
    if (index < 0 || index >= slotCount()) return nullptr;
    return side == kwHashSide::kKeys ? kwHashElement<K>::toObject(getKeys()[index])
                                     : kwHashElement<V>::toObject(getValues()[index]);
  }
  void getElementText(kwStringRef& out, kwHashSide side, int index) const override {
    out.clear();
    if (index < 0 || index >= slotCount()) return;
    if (side == kwHashSide::kKeys) {
      kwHashElement<K>::toText(out, getKeys()[index], getKeyMetaField());
    } else {
      kwHashElement<V>::toText(out, getValues()[index], getValueMetaField());
    }
  }

 private:
  // The slot that holds key, or else the first empty slot on key's probe
  // path; -1 when neither exists (as kwHashTableFindSlot).
  int probe(const K& key, unsigned hash) const {
    if constexpr (kTagged) {
      const unsigned capacity = static_cast<unsigned>(slotCount());
      if (const uint32_t* tags = currentTags()) {
        const K* keys = getKeys();
        const uint32_t tag = kwHashTagOf(hash);
        unsigned slot = kwHashHomeSlot(hash, capacity);
        for (unsigned n = 0; n < capacity; ++n) {
          const uint32_t t = tags[slot];
          if (t == 0 || (t == tag && Traits::equals(keys[slot], key))) return static_cast<int>(slot);
          if (++slot == capacity) slot = 0;
        }
        return -1;
      }
    }
    return kwHashTableFindSlot<K, Traits>(static_cast<unsigned>(slotCount()), hash, key, getKeys());
  }
  // Stores a pair whose key hashes to hash.
  void writeSlot(unsigned index, const K& key, const V& value, unsigned hash) {
    getKeys()[index] = key;
    getValues()[index] = value;
    if constexpr (kTagged) {
      if (uint32_t* tags = currentTagsOrNull(static_cast<unsigned>(slotCount()))) tags[index] = kwHashTagOf(hash);
    }
  }
  // The tags of the present key block, rebuilt from the keys when stale;
  // null without a key block or when no tag block could be had (probes
  // then read the keys).
  uint32_t* currentTags() const {
    const unsigned capacity = static_cast<unsigned>(slotCount());
    if (capacity == 0) return nullptr;
    if (uint32_t* tags = currentTagsOrNull(capacity)) [[likely]] return tags;
    return rebuildTags(capacity);
  }
  // Kept out of the probes' line: they then need fewer registers.
  [[gnu::noinline]] uint32_t* rebuildTags(unsigned capacity) const {
    if (!sizeTags(capacity)) return nullptr;
    uint32_t* tags = tagBlock();
    const K* keys = getKeys();
    for (unsigned i = 0; i < capacity; ++i) tags[i] = Traits::isEmpty(keys[i]) ? 0 : kwHashTagOf(Traits::hash(keys[i]));
    tagsDescribeKeys(capacity);
    return tags;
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
