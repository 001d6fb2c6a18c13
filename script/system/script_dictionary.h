#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/object/containers/hash_table.h"
#include "core/object/containers/hash_traits.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/system/script_list.h"
#include "script/system/system_classes.h"
#include "script/vm/data_meta_field.h"
#include "script/vm/dotnet_data.h"

// Script dictionaries: an engine hash table whose keys and values are whole
// script values (open addressing, linear probing, doubling past half full,
// removal by backward shifting), its pair type and its enumerator.
//
// Keys: a string key (type word 0x4000000E, no meta) hashes its text with
// FNV-1a (a string without text, and the empty text, hash as 0); any other
// key hashes its 8-byte payload with its two halves folded, through the
// engine's integer mix (an integer key its 32-bit word). Two keys match
// when their type pairs are equal and their values compare equal. The
// natives read keys and values as the dictionary's type arguments read
// them first (readAsArgument), so in a table of Int32 keys Int32 5 and
// UInt32 5 are one key. The empty key is the void value (0x40000001, no
// meta).
//
// The key and value blocks hold script values (field kind
// DotNetDataMetaField), so a dictionary saves in both object-file forms.
// Pairs come from the dictionary's own memory pool (there is no fixed pool
// of pairs).

namespace DotNet {

struct DotNetHashTraits {
  // Keys are 32-byte values: tables keep probe tags beside them.
  static constexpr bool kProbeTags = true;
  static DotNetData emptyKey() {
    DotNetData key;
    return key;
  }
  static bool isEmpty(const DotNetData& key) {
    return key._type._meta == nullptr && key._type._flags == (kElementTypeVoid | kIsSimple);
  }
  // Numbers other than floats, booleans and objects of one type are equal
  // exactly when their payloads are; strings compare their texts; the rest
  // through the value comparison.
  static bool equals(const DotNetData& a, const DotNetData& b) {
    if (!(a._type == b._type)) return false;
    const uint32_t element = a._type._flags & kTypeMask;
    if (((a._representation | b._representation) & 0xFEu) == 0 && element != kElementTypeR4 &&
        element != kElementTypeR8) {
      // One text pointer is one text; two pointers may still hold equal texts.
      if (a._data == b._data) return true;
      if (element != kElementTypeString || (a._type._flags & kIsArray) != 0) return false;
    }
    return a.equals(b, false) == 0;
  }
  [[gnu::always_inline]] static unsigned hash(const DotNetData& key) {
    if (key._type._meta == nullptr && key._type._flags == (kElementTypeString | kIsSimple)) return textHash(key);
    if (isIntegerKey(key._type)) return Core::kwHashUInt32(key.getWord());
    return Core::kwHashUInt32(static_cast<uint32_t>(key._data) ^ static_cast<uint32_t>(key._data >> 32));
  }
  // FNV-1a of a string key's text; 0 without text. An owned string is a
  // pooled text, whose entry holds that hash already.
  static unsigned textHash(const DotNetData& key) {
    if ((key.getRepresentation() & BaseRepFilter) == Complex && key.getPayload() != 0) {
      const char* text = static_cast<const char*>(key.getPointer());
      return text[0] == 0 ? 0 : Core::kwStringPool::entryOf(text)->hash;
    }
    return readTextHash(key);
  }
  static unsigned readTextHash(const DotNetData& key);
  static void invalidateKeys(DotNetData* keys, unsigned n) {
    for (unsigned i = 0; i < n; ++i) keys[i].setVoid();
  }
};

}  // namespace DotNet

namespace Core {

template <>
struct kwHashValueTraits<DotNet::DotNetData> {
  static constexpr bool kCounted = true;
  static DotNet::DotNetData emptyValue() { return DotNet::DotNetData(); }
  static void reset(DotNet::DotNetData& slot) { slot.setVoid(); }
  static void invalidateValues(DotNet::DotNetData* values, unsigned n) {
    for (unsigned i = 0; i < n; ++i) values[i].setVoid();
  }
};

}  // namespace Core

namespace DotNet {

class kwDotNetDataDataHashTable : public Core::kwTUHashTable<DotNetData, DotNetData, DotNetHashTraits> {
  using kwTableBase = Core::kwTUHashTable<DotNetData, DotNetData, DotNetHashTraits>;
  KW_CLASS_VIA(kwDotNetDataDataHashTable, Core::kwHashTable, kwTableBase, KW_NO_FIELDS)
  explicit kwDotNetDataDataHashTable(Core::kwMemoryPool* pool = nullptr) : kwTableBase(pool) {}

  // Whether a live slot holds a key matching key; its slot in *slot.
  [[gnu::always_inline]] bool findKey(const DotNetData& key, int* slot) const {
    if (isIntegerKey(key._type) && (key._representation & 0xFEu) == 0) [[likely]] {
      // A plain integer key: the grouped walk with the key compared by its
      // type pair and payload, the rest out of line.
      const int found = findWordKey(key);
      if (found != kNoTags) {
        if (found < 0) return false;
        if (slot != nullptr) *slot = found;
        return true;
      }
    }
    return findAnyKey(key, slot);
  }
  // The slot of a plain integer key (isIntegerKey, a representation that
  // neither owns nor refers), -1 when it is absent, or kNoTags when the
  // table's capacity is not a power of two (the general walk then decides).
  // The key at the home slot is compared in the key block itself, by its
  // type pair and payload, with no tag read first: at the table's load (at
  // most one half) most held keys sit at home, and an empty home slot ends
  // a miss there. Past home the key block is walked on the same way.
  static constexpr int kNoTags = -2;
  // The capacity less one when it is a power of two (and not 0): the mask
  // of a home slot; else -1.
  [[gnu::always_inline]] int wordMask() const {
    const unsigned capacity = static_cast<unsigned>(slotCount());
    return capacity != 0 && (capacity & (capacity - 1)) == 0 ? static_cast<int>(capacity - 1) : -1;
  }
  [[gnu::always_inline]] int findWordKey(const DotNetData& key) const {
    const int wordMaskOrNone = wordMask();
    if (wordMaskOrNone < 0) [[unlikely]] return kNoTags;
    const auto mask = static_cast<unsigned>(wordMaskOrNone);
    const DotNetData* keys = getKeys();
    const unsigned hash = Core::kwHashUInt32(key.getWord());
    const unsigned home = hash & mask;
    const DotNetData& atHome = keys[home];
    if (atHome._type == key._type) {
      if (heldWordKeyEquals(atHome, key)) return static_cast<int>(home);
    } else if (DotNetHashTraits::isEmpty(atHome)) {
      return -1;
    }
    return findPastHome(key, hash, mask);
  }
  // findWordKey past a home slot that holds another key: the key block
  // itself walked on, each held key compared by its type pair and payload,
  // with no probe tag read (at the table's load the path past home is short:
  // its first slot is most often empty or the key's).
  [[gnu::noinline]] int findPastHome(const DotNetData& key, unsigned hash, unsigned mask) const {
    return walkPastHome(getKeys(), key, hash, mask);
  }
  [[gnu::always_inline]] static int walkPastHome(const DotNetData* keys, const DotNetData& key, unsigned hash,
                                                 unsigned mask) {
    unsigned slot = (hash + 1) & mask;
    for (unsigned n = 1; n <= mask; ++n) {
      const DotNetData& held = keys[slot];
      if (held._type == key._type) {
        if (heldWordKeyEquals(held, key)) return static_cast<int>(slot);
      } else if (DotNetHashTraits::isEmpty(held)) {
        return -1;
      }
      slot = (slot + 1) & mask;
    }
    return -1;
  }
  // The probe tags for the grouped walk (present, a power-of-two capacity
  // of at least kTagGroup) and, in *mask, the capacity less one; null when
  // they are not in place.
  [[gnu::always_inline]] const uint32_t* wordTags(unsigned* mask) const {
    const unsigned capacity = static_cast<unsigned>(slotCount());
    const uint32_t* tags = currentTagsOrNull(capacity);
    if (tags == nullptr || capacity < kTagGroup || (capacity & (capacity - 1)) != 0) [[unlikely]] return nullptr;
    *mask = capacity - 1;
    return tags;
  }
  // Whether a held key equals a plain integer key as the grouped walk
  // compares them.
  [[gnu::always_inline]] static bool heldWordKeyEquals(const DotNetData& held, const DotNetData& key) {
    if (!(held._type == key._type)) return false;
    if ((held._representation & 0xFEu) == 0) [[likely]] return held._data == key._data;
    return DotNetHashTraits::equals(held, key);
  }
  // findKey for any key.
  [[gnu::noinline]] bool findAnyKey(const DotNetData& key, int* slot) const {
    if (DotNetHashTraits::isEmpty(key)) return false;
    const unsigned hash = DotNetHashTraits::hash(key);
    const unsigned capacity = static_cast<unsigned>(slotCount());
    const uint32_t* tags = currentTagsOrNull(capacity);
    // The grouped walk needs present tags and a mask for the home slot;
    // the table's own walk rebuilds stale tags and handles the rest.
    const int found = tags != nullptr && capacity >= kTagGroup && (capacity & (capacity - 1)) == 0
                          ? findTagged(tags, capacity, key, hash)
                          : findLive(key, hash);
    if (found < 0) return false;
    if (slot != nullptr) *slot = found;
    return true;
  }
  // Removes the key's pair; whether one was removed.
  bool removeKey(const DotNetData& key);
  bool add(const DotNetData& key, const DotNetData& value) { return insert(key, value, DotNetHashTraits::hash(key)); }

  // The kTagGroup tags from group[0] on a probe path: bit i of the result
  // set where group[i] equals tag before the first empty tag (tags past it
  // are not on the path), bit i of *empty set where group[i] is empty.
  // Without branches: which slot of the group to compare is data, not a
  // predicted branch.
  [[gnu::always_inline]] static unsigned tagGroupOnPath(const uint32_t* group, uint32_t tag, unsigned* empty) {
    unsigned emptyBits = 0, match = 0;
#if defined(__SSE2__)
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
    emptyBits = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(words, _mm_setzero_si128()))));
    match = static_cast<unsigned>(
        _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(words, _mm_set1_epi32(static_cast<int>(tag))))));
#else
    for (unsigned i = 0; i < kTagGroup; ++i) {
      emptyBits |= static_cast<unsigned>(group[i] == 0) << i;
      match |= static_cast<unsigned>(group[i] == tag) << i;
    }
#endif
    *empty = emptyBits;
    // Below the lowest empty bit; every bit when there is none.
    return match & ((emptyBits & (0u - emptyBits)) - 1u);
  }

  // The probe path read four tags at a time: the first
  // empty tag ends it, and only tags equal to the key's are compared as
  // keys, in path order (the same slots the one-at-a-time walk visits,
  // with one branch per group in place of two per slot). Capacity: a power of two, at least
  // kTagGroup.
  // kWordKey: key is a plain integer (isIntegerKey, representation without
  // ownership or indirection), compared as equals compares it: type pairs
  // equal and, for a plain table key, payloads equal.
  static constexpr unsigned kTagGroup = 4;
  template <bool kWordKey = false>
  [[gnu::always_inline]] int findTagged(const uint32_t* tags, unsigned capacity, const DotNetData& key, unsigned hash) const {
    const DotNetData* keys = getKeys();
    const uint32_t tag = Core::kwHashTagOf(hash);
    auto matches = [&key](const DotNetData& held) {
      if constexpr (kWordKey) return heldWordKeyEquals(held, key);
      return DotNetHashTraits::equals(held, key);
    };
    unsigned slot = hash & (capacity - 1);
    // The home slot's key first, alone, when its tag matches: most held
    // keys sit there, and the key is read while the tag test is still
    // being predicted. The walk then starts at the home slot again without
    // comparing that key twice.
    if (tags[slot] == tag && matches(keys[slot])) return static_cast<int>(slot);
    unsigned skipHome = 1;
    for (unsigned seen = 0; seen < capacity;) {
      if (slot + kTagGroup > capacity) {
        // The last slots before the path wraps: one at a time.
        const uint32_t t = tags[slot];
        if (t == 0) return -1;
        if (t == tag && skipHome == 0 && matches(keys[slot])) return static_cast<int>(slot);
        skipHome = 0;
        ++seen;
        if (++slot == capacity) slot = 0;
        continue;
      }
      unsigned empty = 0;
      unsigned match = tagGroupOnPath(tags + slot, tag, &empty);
      match &= ~skipHome;
      skipHome = 0;
      while (match != 0) {
        const unsigned at = slot + static_cast<unsigned>(__builtin_ctz(match));
        if (matches(keys[at])) return static_cast<int>(at);
        match &= match - 1;
      }
      if (empty != 0) return -1;
      seen += kTagGroup;
      slot += kTagGroup;
      if (slot == capacity) slot = 0;
    }
    return -1;
  }

  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;
};

#define KW_FIELDS_Dictionary_2(F)                                                                        \
  F(_meta, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaObject>(), ::Core::kwNotCounted(), \
    ::Core::kwNotPersistent(), ::Core::kwShallowCopy{::Core::kwCopyShared}, ::Core::kwDeepCopy{::Core::kwCopyShared})

class Dictionary_2 : public kwDotNetDataDataHashTable {
  KW_CLASS_MEMBERS(Dictionary_2, kwDotNetDataDataHashTable, kwDotNetDataDataHashTable, KW_FIELDS_Dictionary_2)
  explicit Dictionary_2(Core::kwMemoryPool* pool = nullptr) : kwDotNetDataDataHashTable(pool) {}
  Core::kwMetaObject* getMeta() const override;

  // A new dictionary has 8 empty slots.
  void userInstantiate(bool fromFile) override;
  // Object keys hash by address: they are re-hashed in place after a load.
  void onFileLoaded() override;
  int readFromXml(Core::kwXmlNode* node, Core::kwKWXFile* reader) override;
  int writeToXml(Core::kwXmlNode* node, Core::kwKWXFile* writer) override;
  bool resolveReferenceInContainer(Core::kwKWXFile* file, Core::kwKWXUnresolvedEntry* entry) override;
  bool resolveExternalReference(Core::kwObjectDirectory* directory, Core::kwKWXUnresolvedEntry* entry) override;
  int setItemFromString(const char* itemName, const char* value) override;
  void bufferContainerItems(Core::kwStringBuf* buffer, const char* prefix) const override;
  void findAllObjects(Core::kwKWXFile* file, Core::kwObjectList* list) override;
  int removeItemFromString(const char* itemName) override;

  // Text parsed as the key (side 0) or value (side 1) type; false when it
  // does not parse.
  bool parseSide(int side, const char* text, DotNetData& out) const;
  // Whether the key (0) or value (1) type argument is an object type.
  bool isObjectSide(int side) const;

  // Type argument 0 (keys) or 1 (values), found once.
  const DotNetType& typeArgument(int side) {
    if (!_argumentsKnown) {
      _arguments[0] = collectionTypeArgument(this, _classMeta, 0);
      _arguments[1] = collectionTypeArgument(this, _classMeta, 1);
      _argumentsKnown = true;
      _plainKeys = isIntegerKey(_arguments[0]) ? kKeysOfTheKeyType : kAnyIntegerKey;
    }
    return _arguments[side];
  }
  // Which plain integer keys the key type argument reads as they stand
  // (readAsArgument leaves them unchanged): none known yet (the type
  // arguments are not found), keys of exactly the key type (an integer
  // key type), or every one (a key type that is not an integer).
  enum PlainKeys : uint8_t { kPlainKeysUnknown = 0, kKeysOfTheKeyType = 1, kAnyIntegerKey = 2 };
  // Whether the key type argument reads this plain integer key as it stands.
  [[gnu::always_inline]] bool readsKeyAsItStands(const DotNetData& key) const {
    return _plainKeys == kAnyIntegerKey || (_plainKeys == kKeysOfTheKeyType && key._type == _arguments[0]);
  }
  // Whether key is an integer (isIntegerKey) that the key type argument
  // reads as it stands; under an integer key type, only a key of exactly
  // that type (which is then an integer) is.
  [[gnu::always_inline]] bool readsPlainIntegerAsItStands(const DotNetData& key) const {
    const PlainKeys plain = _plainKeys;
    if (plain == kAnyIntegerKey) return isIntegerKey(key._type);
    return plain == kKeysOfTheKeyType && key._type == _arguments[0];
  }
  // A plain integer key as the key type argument reads it (readAsArgument),
  // in *read, when that takes no more than its type pair: the key as it
  // stands, or its 32-bit word under a key type of Int32 or UInt32 (where
  // an integer computed as another integer type keeps its word). False
  // otherwise, with nothing written.
  [[gnu::always_inline]] bool readPlainKey(const DotNetData& key, DotNetData* read) const {
    if (readsKeyAsItStands(key)) {
      read->_type = key._type;
      read->_data = key._data;
    } else if (_plainKeys == kKeysOfTheKeyType && (_arguments[0]._flags == (kElementTypeI4 | kIsSimple) ||
                                                   _arguments[0]._flags == (kElementTypeU4 | kIsSimple))) {
      read->_type = _arguments[0];
      read->_data = key.getUInt();
    } else {
      return false;
    }
    read->_representation = Normal;
    return true;
  }

  Core::kwMetaObject* _meta = nullptr;  // not counted: the instance's closed dictionary type
  bool _argumentsKnown = false;         // not reflected: _arguments holds the type arguments
  PlainKeys _plainKeys = kPlainKeysUnknown;  // not reflected: set with _arguments
  DotNetType _arguments[2];
};

#define KW_FIELDS_KeyValuePair_2(F)         \
  F(_key, ::DotNet::DotNetDataMetaField)    \
  F(_value, ::DotNet::DotNetDataMetaField)

class KeyValuePair_2 : public ValueType {
  KW_CLASS(KeyValuePair_2, ValueType, KW_FIELDS_KeyValuePair_2)
  // Releases what the key and value own (their type words stay).
  void userRelease() override;

  DotNetData _key;
  DotNetData _value;
};

// An enumerator counts a reference to its dictionary and reads only live
// slots below the table's present capacity.
class Enumerator : public ValueType {
  KW_CLASS(Enumerator, ValueType, KW_NO_FIELDS)
  void userRelease() override;

  Core::kwSmartPointer<kwDotNetDataDataHashTable> _table;  // the dictionary
  int _current = 0;                                        // the slot of the current pair
  int _end = 0;                                            // the capacity when the enumerator was made
  bool _first = true;                                      // no MoveNext yet
  KeyValuePair_2* _keyValuePair[2] = {nullptr, nullptr};   // counted: the two pairs handed out in turn
  int _keyValueIndex = 0;                                  // which pair is used next
};

}  // namespace DotNet
