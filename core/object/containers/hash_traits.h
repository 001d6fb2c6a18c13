#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/object/containers/smart_pointer.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/name.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/string_ref.h"
#include "core/runtime/text/string_utils.h"

// Hash traits: what a kwTUHashTable knows about its key type. Every traits
// type gives, as static functions:
//   emptyKey()              the key that marks an empty slot;
//   isEmpty(key)            the key is the empty key;
//   equals(a, b)            two keys are one key;
//   hash(key)               32-bit hash of a non-empty key (home = hash mod
//                           capacity); callers that pass their own hash to a
//                           table use exactly this function;
//   invalidateKeys(keys, n) makes n key slots empty, dropping what they held.
// Value types are described by kwHashValueTraits<V>: the empty value, the
// reset of one slot and invalidateValues.
//
// Slots of counted types (interned strings, smart pointers) are the types'
// own objects; all-zero bytes are their null value, so a zero-filled block
// holds valid empty slots and assignment into a slot is the type's own
// assignment (a reference to the new content is added, the old dropped).

namespace Core {

// The empty key of int and 64-bit keys: every byte 0xFA.
constexpr uint32_t kwHashEmptyWord = 0xFAFAFAFAu;
constexpr int kwHashEmptyInt = static_cast<int>(kwHashEmptyWord);  // -84215046
constexpr unsigned long long kwHashEmptyUInt64 = 0xFAFAFAFAFAFAFAFAull;

// The integer mix for 32-bit keys and addresses (shift-add form; all
// arithmetic modulo 2^32, right shifts fill with zeros).
inline unsigned kwHashUInt32(const uint32_t& value) {
  uint32_t k = value;
  k = k + ~(k << 15);
  k = k ^ (k >> 10);
  k = k + (k << 3);
  k = k ^ (k >> 6);
  k = k + ~(k << 11);
  k = k ^ (k >> 16);
  return k;
}

// The 64-bit to 32-bit mix (arithmetic modulo 2^64, low 32 bits kept).
inline unsigned kwHashUInt64(const unsigned long long& value) {
  uint64_t k = value;
  k = ~k + (k << 18);
  k = k ^ (k >> 31);
  k = k * 21u;
  k = k ^ (k >> 11);
  k = k + (k << 6);
  k = k ^ (k >> 22);
  return static_cast<unsigned>(k);
}

// The hash of an address. Addresses are 64 bits wide on this host: both
// halves are folded together before the 32-bit mix, so that pointers which
// differ only above bit 31 do not share one home slot. Every pointer-keyed
// table and every caller hashing a pointer key uses this one function.
inline unsigned kwHashPointer(const void* pointer) {
  const uint64_t address = reinterpret_cast<uintptr_t>(pointer);
  return kwHashUInt32(static_cast<uint32_t>(address) ^ static_cast<uint32_t>(address >> 32));
}

template <class K>
struct kwHashTraits;

// ---- Integer keys ----

template <>
struct kwHashTraits<int> {
  static int emptyKey() { return kwHashEmptyInt; }
  static bool isEmpty(const int& key) { return key == kwHashEmptyInt; }
  static bool equals(const int& a, const int& b) { return a == b; }
  static unsigned hash(const int& key) { return kwHashUInt32(static_cast<uint32_t>(key)); }
  static void invalidateKeys(int* keys, unsigned n) {
    if (keys != nullptr) std::memset(keys, 0xFA, sizeof(int) * n);
  }
};

// int keys that are their own hash.
struct kwHashTraitsPassThrough : kwHashTraits<int> {
  static unsigned hash(const int& key) { return static_cast<uint32_t>(key); }
};

template <>
struct kwHashTraits<unsigned int> {
  static unsigned emptyKey() { return 0; }
  static bool isEmpty(const unsigned& key) { return key == 0; }
  static bool equals(const unsigned& a, const unsigned& b) { return a == b; }
  static unsigned hash(const unsigned& key) { return key; }
  static void invalidateKeys(unsigned* keys, unsigned n) {
    if (keys != nullptr) std::memset(keys, 0, sizeof(unsigned) * n);
  }
};

template <>
struct kwHashTraits<unsigned long long> {
  static unsigned long long emptyKey() { return kwHashEmptyUInt64; }
  static bool isEmpty(const unsigned long long& key) { return key == kwHashEmptyUInt64; }
  static bool equals(const unsigned long long& a, const unsigned long long& b) { return a == b; }
  static unsigned hash(const unsigned long long& key) { return kwHashUInt64(key); }
  static void invalidateKeys(unsigned long long* keys, unsigned n) {
    if (keys != nullptr) std::memset(keys, 0xFA, sizeof(unsigned long long) * n);
  }
};

// ---- Pointer keys (not counted, not owned) ----

template <class T>
struct kwHashTraits<T*> {
  static T* emptyKey() { return nullptr; }
  static bool isEmpty(T* const& key) { return key == nullptr; }
  static bool equals(T* const& a, T* const& b) { return a == b; }
  static unsigned hash(T* const& key) { return kwHashPointer(key); }
  static void invalidateKeys(T** keys, unsigned n) {
    if (keys != nullptr) std::memset(static_cast<void*>(keys), 0, sizeof(T*) * n);
  }
};

// Smart-pointer keys: the table holds a count on each key object.
template <class T>
struct kwHashTraits<kwSmartPointer<T>> {
  static kwSmartPointer<T> emptyKey() { return {}; }
  static bool isEmpty(const kwSmartPointer<T>& key) { return key.get() == nullptr; }
  static bool equals(const kwSmartPointer<T>& a, const kwSmartPointer<T>& b) { return a.get() == b.get(); }
  static unsigned hash(const kwSmartPointer<T>& key) { return kwHashPointer(key.get()); }
  static void invalidateKeys(kwSmartPointer<T>* keys, unsigned n) {
    if (keys == nullptr) return;
    for (unsigned i = 0; i < n; ++i) keys[i] = nullptr;
  }
};

// ---- Text keys ----

// Interned strings: one entry of one string pool is one key (compared by
// address). The hash is FNV-1a of the text; equal texts in two pools hash
// alike but are two keys.
template <>
struct kwHashTraits<kwStringRef> {
  static kwStringRef emptyKey() { return {}; }
  static bool isEmpty(const kwStringRef& key) { return key.get() == nullptr; }
  static bool equals(const kwStringRef& a, const kwStringRef& b) { return a.get() == b.get(); }
  // kwHashString of the text, which the pool keeps beside every entry.
  static unsigned hash(const kwStringRef& key) {
    return key.get() != nullptr ? kwStringPool::entryOf(key.get())->hash : kwHashString(nullptr);
  }
  static void invalidateKeys(kwStringRef* keys, unsigned n) {
    if (keys == nullptr) return;
    for (unsigned i = 0; i < n; ++i) keys[i].clear();
  }
};

// Interned strings compared and hashed without regard to the case of ASCII
// letters: "Tree" and "TREE" are one key.
struct kwHashTraitsStringRefCaseInsensitive : kwHashTraits<kwStringRef> {
  static bool equals(const kwStringRef& a, const kwStringRef& b) {
    if (a.get() == b.get()) return true;
    if (a.get() == nullptr || b.get() == nullptr) return false;
    return kwStricmp(a.get(), b.get()) == 0;
  }
  static unsigned hash(const kwStringRef& key) { return kwHashStringCaseInsensitive(key.get()); }
};

// The callers' own texts: neither copied nor owned, compared by content.
template <>
struct kwHashTraits<const char*> {
  static const char* emptyKey() { return nullptr; }
  static bool isEmpty(const char* const& key) { return key == nullptr; }
  static bool equals(const char* const& a, const char* const& b) { return kwStrcmp(a, b) == 0; }
  static unsigned hash(const char* const& key) { return kwHashString(key); }
  static void invalidateKeys(const char** keys, unsigned n) {
    if (keys != nullptr) std::memset(static_cast<void*>(keys), 0, sizeof(const char*) * n);
  }
};

// ---- Name and handle keys ----

// Names: the stored hash is the hash. Two names are one key when their
// hashes are equal and, where both carry texts, the texts match ignoring
// case: two different texts that share a hash stay two keys.
template <>
struct kwHashTraits<kwName> {
  static kwName emptyKey() { return {}; }
  static bool isEmpty(const kwName& key) { return key.getHash() == 0 && key.getText() == nullptr; }
  static bool equals(const kwName& a, const kwName& b) { return a.sameAs(b); }
  static unsigned hash(const kwName& key) { return key.getHash(); }
  static void invalidateKeys(kwName* keys, unsigned n) {
    if (keys == nullptr) return;
    for (unsigned i = 0; i < n; ++i) keys[i].clear();
  }
};

// Handles: one key per record, after collapsing redirects on both sides (in
// place: a search may re-point the caller's handle and the stored key). The
// hash is the name hash XOR the namespace hash of that record.
template <>
struct kwHashTraits<kwHandle> {
  static kwHandle emptyKey() { return {}; }
  static bool isEmpty(const kwHandle& key) { return key.isNull(); }
  static bool equals(const kwHandle& a, const kwHandle& b) {
    return const_cast<kwHandle&>(a).getInternalData() == const_cast<kwHandle&>(b).getInternalData();
  }
  static unsigned hash(const kwHandle& key) {
    const kwHandle::Data* record = const_cast<kwHandle&>(key).getInternalData();
    return record != nullptr ? (record->_name.getHash() ^ record->_namespace.getHash()) : 0;
  }
  static void invalidateKeys(kwHandle* keys, unsigned n) {
    if (keys == nullptr) return;
    for (unsigned i = 0; i < n; ++i) keys[i].release();
  }
};

// ---- Values ----

// Plain values: the value-initialised value is empty (null pointers, 0),
// nothing is released.
template <class V>
struct kwHashValueTraits {
  static_assert(std::is_trivially_copyable_v<V>, "counted value types need their own value traits");
  static constexpr bool kCounted = false;
  static V emptyValue() { return V{}; }
  static void reset(V& slot) { slot = V{}; }
  static void invalidateValues(V*, unsigned) {}
};

template <>
struct kwHashValueTraits<int> {
  static constexpr bool kCounted = false;
  static int emptyValue() { return kwHashEmptyInt; }
  static void reset(int& slot) { slot = kwHashEmptyInt; }
  static void invalidateValues(int*, unsigned) {}
};

template <class T>
struct kwHashValueTraits<kwSmartPointer<T>> {
  static constexpr bool kCounted = true;
  static kwSmartPointer<T> emptyValue() { return {}; }
  static void reset(kwSmartPointer<T>& slot) { slot = nullptr; }
  static void invalidateValues(kwSmartPointer<T>* values, unsigned n) {
    if (values == nullptr) return;
    for (unsigned i = 0; i < n; ++i) values[i] = nullptr;
  }
};

template <>
struct kwHashValueTraits<kwStringRef> {
  static constexpr bool kCounted = true;
  static kwStringRef emptyValue() { return {}; }
  static void reset(kwStringRef& slot) { slot.clear(); }
  static void invalidateValues(kwStringRef* values, unsigned n) {
    if (values == nullptr) return;
    for (unsigned i = 0; i < n; ++i) values[i].clear();
  }
};

template <>
struct kwHashValueTraits<kwHandle> {
  static constexpr bool kCounted = true;
  static kwHandle emptyValue() { return {}; }
  static void reset(kwHandle& slot) { slot.release(); }
  static void invalidateValues(kwHandle* values, unsigned n) {
    if (values == nullptr) return;
    for (unsigned i = 0; i < n; ++i) values[i].release();
  }
};

}  // namespace Core
