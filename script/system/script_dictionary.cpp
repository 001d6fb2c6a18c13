#include "script/system/script_dictionary.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "core/io/kwx/kwx_file.h"
#include "core/io/kwx/kwx_unresolved_entry.h"
#include "core/io/objects/object_directory.h"
#include "core/io/xml/xml_node.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/result.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/report.h"
#include "script/system/native_tables.h"
#include "script/system/script_list.h"
#include "script/system/system_natives.h"
#include "script/vm/call_path.h"
#include "script/vm/script_meta_object.h"

namespace DotNet {

namespace {

constexpr int kNewCapacity = 8;
constexpr int kFileCapacity = 4;
// The largest starting capacity a file's "count" may ask for.
constexpr int kCapacityLimit = 1 << 20;

bool isObjectType(const DotNetType& type) {
  return (type._flags & kIsSimple) == 0 && dynamic_cast<Core::kwMetaObject*>(type._meta) != nullptr;
}

}  // namespace

unsigned DotNetHashTraits::readTextHash(const DotNetData& key) {
  const char* text = key.getString();
  if (text == nullptr || text[0] == 0) return 0;
  return Core::kwHashMemory(text, std::strlen(text));
}

// ---- The backing table ----

bool kwDotNetDataDataHashTable::removeKey(const DotNetData& key) {
  if (DotNetHashTraits::isEmpty(key)) return false;
  const DotNetData copy = key;  // the key may lie in the slot that is cleared
  return remove(copy, DotNetHashTraits::hash(copy));
}

// ---- Dictionary_2 ----

Core::kwMetaObject* Dictionary_2::getMeta() const { return _meta != nullptr ? _meta : _classMeta; }

void Dictionary_2::userInstantiate(bool fromFile) {
  kwDotNetDataDataHashTable::userInstantiate(fromFile);
  if (!fromFile && getCapacity() == 0) activate(kNewCapacity);
}

bool Dictionary_2::isObjectSide(int side) const { return isObjectType(collectionTypeArgument(this, _classMeta, side)); }

bool Dictionary_2::parseSide(int side, const char* text, DotNetData& out) const {
  const DotNetType type = collectionTypeArgument(this, _classMeta, side);
  int failed = 0;
  DotNetData::fromString(out, text != nullptr ? text : "", type._meta, type._flags, &failed);
  return failed == 0;
}

void Dictionary_2::onFileLoaded() {
  kwDotNetDataDataHashTable::onFileLoaded();
  if (isObjectSide(0)) rehash(1);
}

int Dictionary_2::readFromXml(Core::kwXmlNode* node, Core::kwKWXFile* reader) {
  if (node == nullptr) return Keel::kFailure;
  int capacity = kFileCapacity;
  if (const char* countText = Core::kwXmlGetAttribute(node, "count")) {
    int count = 0;
    if (std::sscanf(countText, " %d ", &count) != 1) count = 0;
    // No table has capacity 0 (it would have no home slot).
    capacity = count < 1 ? 1 : (count > kCapacityLimit ? kCapacityLimit : count);
  }
  clear();
  if (setCapacity(capacity) != Keel::kSuccess) return Keel::kFailure;
  const bool objectKeys = isObjectSide(0);
  const bool objectValues = isObjectSide(1);
  int result = Keel::kSuccess;
  int index = 0;
  for (Core::kwXmlNode* item = Core::kwXmlGetNextElement(node, nullptr); item != nullptr;
       item = Core::kwXmlGetNextElement(node, item), ++index) {
    if (std::strcmp(Core::kwXmlGetName(item), "dictitem") != 0) continue;
    const char* keyText = Core::kwXmlGetAttribute(item, "key");
    const char* valueText = Core::kwXmlGetAttribute(item, "value");
    const char* refText = Core::kwXmlGetAttribute(item, "ref");
    if (keyText == nullptr || (valueText == nullptr && refText == nullptr)) continue;
    if (!objectKeys && !objectValues) {
      if (valueText == nullptr) continue;
      DotNetData key, value;
      if (parseSide(0, keyText, key) && parseSide(1, valueText, value) && !DotNetHashTraits::isEmpty(key)) {
        add(key, value);
      } else {
        Core::kwReportError("Script dictionary: dictitem \"%s\" = \"%s\" does not parse as the dictionary's types.",
                            keyText, valueText);
        result = Keel::kFailure;
      }
      continue;
    }
    const char* second = objectValues ? refText : valueText;
    if (second == nullptr || reader == nullptr || reader->addUnresolvedReference(this, nullptr, index, keyText, second) != 0) {
      result = Keel::kFailure;
    }
  }
  return result;
}

namespace {

// One side of a deferred pair: parsed, or resolved through resolve.
template <class Resolve>
bool deferredSide(const Dictionary_2* table, int side, const char* text, DotNetData& out, Resolve resolve) {
  if (!table->isObjectSide(side)) return table->parseSide(side, text, out);
  Core::kwObject* object = nullptr;
  bool unresolved = false;
  resolve(&object, text, &unresolved);
  if (object == nullptr) return false;
  out.setObject(object, true);
  Core::kwObjectRelease(object);  // the resolution's own reference
  return !unresolved;
}

}  // namespace

bool Dictionary_2::resolveReferenceInContainer(Core::kwKWXFile* file, Core::kwKWXUnresolvedEntry* entry) {
  if (file == nullptr || entry == nullptr) return false;
  auto resolve = [file](Core::kwObject** out, const char* text, bool* unresolved) {
    file->resolveReference(out, text, unresolved);
  };
  DotNetData key, value;
  if (deferredSide(this, 0, entry->_key, key, resolve) && deferredSide(this, 1, entry->_reference, value, resolve) &&
      !DotNetHashTraits::isEmpty(key)) {
    add(key, value);
    return true;
  }
  entry->_flags |= Core::kwKWXEntryUnresolvedFlag;
  return false;
}

bool Dictionary_2::resolveExternalReference(Core::kwObjectDirectory*, Core::kwKWXUnresolvedEntry*) {
  // References into other files are not followed here.
  return false;
}

int Dictionary_2::writeToXml(Core::kwXmlNode* node, Core::kwKWXFile* writer) {
  if (node == nullptr || writer == nullptr) return Keel::kFailure;
  if (Core::kwXmlSetAttributeInt(node, "count", _hashItemCount) != 0) return Keel::kFailure;
  char reference[kElementReferenceCapacity];
  const int capacity = getCapacity();
  for (int i = 0; i < capacity; ++i) {
    const DotNetData& key = getKeys()[i];
    if (DotNetHashTraits::isEmpty(key)) continue;
    Core::kwXmlNode* item = writer->addChildElement(node, "dictitem");
    if (item == nullptr) return Keel::kFailure;
    Core::kwStringRef text;
    int failed = 0;
    if (DotNet::isObjectElement(key)) {
      Core::kwXmlSetAttribute(item, "key", writer->getReferenceString(key.getObject(), reference, sizeof reference));
    } else {
      key.toString(text, &failed);
      Core::kwXmlSetAttribute(item, "key", text.c_str());
    }
    const DotNetData& value = getValues()[i];
    if (DotNet::isObjectElement(value)) {
      Core::kwXmlSetAttribute(item, "ref", writer->getReferenceString(value.getObject(), reference, sizeof reference));
    } else {
      value.toString(text, &failed);
      Core::kwXmlSetAttribute(item, "value", text.c_str());
    }
  }
  return Keel::kSuccess;
}

int Dictionary_2::setItemFromString(const char* itemName, const char* value) {
  if (itemName == nullptr || itemName[0] != '#') return Keel::kSuccess;
  DotNetData key, parsed;
  if (!parseSide(0, itemName + 1, key) || !parseSide(1, value, parsed) || DotNetHashTraits::isEmpty(key)) {
    return Keel::kFailure;
  }
  return add(key, parsed) ? Keel::kSuccess : Keel::kFailure;
}

int Dictionary_2::removeItemFromString(const char* itemName) {
  if (itemName == nullptr || itemName[0] != '#') return Keel::kFailure;
  DotNetData key;
  if (!parseSide(0, itemName + 1, key)) return Keel::kFailure;
  removeKey(key);
  return Keel::kSuccess;
}

void Dictionary_2::bufferContainerItems(Core::kwStringBuf*, const char*) const {}

void Dictionary_2::findAllObjects(Core::kwKWXFile* file, Core::kwObjectList* list) {
  if (file == nullptr) return;
  const bool keys = isObjectSide(0);
  const bool values = isObjectSide(1);
  for (int i = 0; i < getCapacity(); ++i) {
    if (DotNetHashTraits::isEmpty(getKeys()[i])) continue;
    if (keys) file->collectObjects(getKeys()[i].getObject(), list);
    if (values) file->collectObjects(getValues()[i].getObject(), list);
  }
}

// ---- Pairs and enumerators ----

void KeyValuePair_2::userRelease() {
  _key.release();
  _value.release();
  ValueType::userRelease();
}

void Enumerator::userRelease() {
  for (KeyValuePair_2*& pair : _keyValuePair) {
    Core::kwObjectRelease(pair);
    pair = nullptr;
  }
  _table = nullptr;
  ValueType::userRelease();
}

namespace {

// The first live slot at or after from, below the table's present
// capacity; the capacity when there is none.
int nextLive(const kwDotNetDataDataHashTable* table, int from) {
  const int capacity = table->getCapacity();
  for (int i = from < 0 ? 0 : from; i < capacity; ++i) {
    if (!DotNetHashTraits::isEmpty(table->getKeys()[i])) return i;
  }
  return capacity;
}

bool enumeratorMoveNext(Enumerator* e) {
  if (e->_table == nullptr) return false;
  if (e->_first) {
    e->_first = false;
    return e->_current != e->_end;
  }
  const int next = nextLive(e->_table.get(), e->_current + 1);
  if (next == e->_end || next >= e->_table->getCapacity()) return false;
  e->_current = next;
  return true;
}

// The pair for the current slot: one of the enumerator's two, unless a
// script still holds that one, which then is left as it is.
KeyValuePair_2* enumeratorCurrent(Enumerator* e) {
  KeyValuePair_2*& held = e->_keyValuePair[e->_keyValueIndex];
  if (held == nullptr || held->getRefCount() >= 2) {
    Core::kwObjectRelease(held);
    Core::kwMemoryPool* pool = e->_table != nullptr ? e->_table->getMemoryPool() : nullptr;
    held = KeyValuePair_2::instantiateFromPool(pool);
    if (held == nullptr) return nullptr;
  }
  KeyValuePair_2* pair = held;
  e->_keyValueIndex = 1 - e->_keyValueIndex;
  const kwDotNetDataDataHashTable* table = e->_table.get();
  if (table != nullptr && e->_current >= 0 && e->_current < table->getCapacity() &&
      !DotNetHashTraits::isEmpty(table->getKeys()[e->_current])) {
    pair->_key = table->getKeys()[e->_current];
    pair->_value = table->getValues()[e->_current];
  }
  return pair;
}

// An object is a dictionary when its class derives from Dictionary_2 (every
// instance of such a class is one).
[[gnu::noinline]] Dictionary_2* dictionaryByMeta(Core::kwObject* object) {
  Core::kwMetaObject* meta = object->getMeta();
  return meta != nullptr && meta->isOfType(Dictionary_2::_classMeta) ? static_cast<Dictionary_2*>(object) : nullptr;
}

inline Dictionary_2* dictionaryOf(DotNetMethodCall* call) {
  const DotNetData& self = argument(call, 0);
  if (self.isSimple()) return nullptr;
  // A receiver held in the slot itself (not through a reference) is its
  // payload.
  Core::kwObject* object = (self.getRepresentation() & 0xFEu) == 0 ? static_cast<Core::kwObject*>(self.getPointer())
                                                                    : self.getObject();
  if (object == nullptr) return nullptr;
  // Every closed dictionary type is an instance of this one class. The
  // type records are compared by address, which one program's single
  // record of the class makes enough; where the addresses differ the meta
  // check decides.
  if (&typeid(*object) == &typeid(Dictionary_2)) [[likely]] return static_cast<Dictionary_2*>(object);
  return dictionaryByMeta(object);
}

// Reads argument slot i of a dictionary native as the dictionary's key
// (side 0) or value (side 1) type.
inline void readSideArgument(DotNetMethodCall* call, Dictionary_2* d, int i, int side) {
  DotNetData& value = argument(call, i);
  if (isIntegerKey(value._type)) readAsArgument(value, d->typeArgument(side));
}

// The common lookup of a script: a dictionary held in the receiver slot
// itself and a plain integer key that its type argument reads as a type
// pair (readPlainKey: *key the key as read). The receiver, or null when
// any of that does not hold (the caller then takes the general path, which
// reads the key as the type argument and walks any table).
[[gnu::always_inline]] inline Dictionary_2* wordKeyDictionary(DotNetMethodCall* call, DotNetData* key) {
  const DotNetData& self = argument(call, 0);
  const DotNetData& given = argument(call, 1);
  if ((self._type._flags & kIsSimple) != 0 || (self._representation & 0xFEu) != 0) return nullptr;
  if (!isIntegerKey(given._type) || (given._representation & 0xFEu) != 0) return nullptr;
  auto* object = static_cast<Core::kwObject*>(self.getPointer());
  if (object == nullptr || &typeid(*object) != &typeid(Dictionary_2)) return nullptr;
  auto* d = static_cast<Dictionary_2*>(object);
  return d->readPlainKey(given, key) ? d : nullptr;
}

int objectResult(DotNetData* result, Core::kwObject* object) {
  DotNetData value;
  value.setObject(object, true);
  return returnValue(result, value);
}

int dictionaryInstantiate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Dictionary_2* d = dictionaryOf(call)) d->userInstantiate(argument(call, 1).getWord() != 0);
  return kDotNetExitReturnVoid;
}

int dictionaryAdd(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Dictionary_2* d = dictionaryOf(call)) {
    readSideArgument(call, d, 1, 0);
    readSideArgument(call, d, 2, 1);
    if (!DotNetHashTraits::isEmpty(argument(call, 1))) d->add(argument(call, 1), argument(call, 2));
  }
  return kDotNetExitReturnVoid;
}

int dictionaryClear(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Dictionary_2* d = dictionaryOf(call)) d->clear();
  return kDotNetExitReturnVoid;
}

[[gnu::noinline]] int dictionaryContainsAnyKey(DotNetMethodCall* call, DotNetData* result) {
  Dictionary_2* d = dictionaryOf(call);
  if (d != nullptr) readSideArgument(call, d, 1, 0);
  return returnBool(result, d != nullptr && d->findKey(argument(call, 1), nullptr));
}

int dictionaryContainsKey(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  DotNetData key;
  if (const Dictionary_2* d = wordKeyDictionary(call, &key)) {
    const int slot = d->findWordKey(key);
    if (slot != kwDotNetDataDataHashTable::kNoTags) return returnBool(result, slot >= 0);
  }
  return dictionaryContainsAnyKey(call, result);
}

int dictionaryContainsValue(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Dictionary_2* d = dictionaryOf(call);
  bool found = false;
  if (d != nullptr) {
    readSideArgument(call, d, 1, 1);
    const DotNetData probe = argument(call, 1);
    for (int i = 0; i < d->getCapacity() && !found; ++i) {
      found = !DotNetHashTraits::isEmpty(d->getKeys()[i]) && DotNetHashTraits::equals(d->getValues()[i], probe);
    }
  }
  return returnBool(result, found);
}

// Whether a key was removed.
int dictionaryRemove(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Dictionary_2* d = dictionaryOf(call);
  // The key is the call's argument slot, never one of the table's, so the
  // removal reads it in place (removeKey copies a key that may be a slot).
  if (d != nullptr) readSideArgument(call, d, 1, 0);
  const DotNetData& key = argument(call, 1);
  return returnBool(result, d != nullptr && !DotNetHashTraits::isEmpty(key) && d->remove(key, DotNetHashTraits::hash(key)));
}

[[gnu::noinline]] int dictionaryTryGetAnyValue(DotNetMethodCall* call, DotNetData* result) {
  Dictionary_2* d = dictionaryOf(call);
  if (d == nullptr) return returnBool(result, false);
  readSideArgument(call, d, 1, 0);
  int slot = -1;
  if (d->findKey(argument(call, 1), &slot)) {
    const DotNetData found = d->getValues()[slot];
    argument(call, 2).storeIndirect(found);
    return returnBool(result, true);
  }
  DotNetData none;
  none.setValue(d->typeArgument(1), 0);
  argument(call, 2).storeIndirect(none);
  return returnBool(result, false);
}

int dictionaryTryGetValue(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  DotNetData key;
  if (Dictionary_2* d = wordKeyDictionary(call, &key)) {
    const int slot = d->findWordKey(key);
    if (slot >= 0) {
      const DotNetData found = d->getValues()[slot];
      argument(call, 2).storeIndirect(found);
      return returnBool(result, true);
    }
    if (slot == -1) {
      // Absent: the value type's default, from the type arguments the
      // dictionary found once (wordKeyDictionary answers only after that).
      DotNetData none;
      none.setValue(d->typeArgument(1), 0);
      argument(call, 2).storeIndirect(none);
      return returnBool(result, false);
    }
  }
  return dictionaryTryGetAnyValue(call, result);
}

int dictionaryGetCount(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Dictionary_2* d = dictionaryOf(call);
  return returnInt(result, d != nullptr ? d->_hashItemCount : 0);
}

[[gnu::noinline]] int dictionaryGetAnyItem(DotNetMethodCall* call, DotNetData* result) {
  Dictionary_2* d = dictionaryOf(call);
  if (d == nullptr) return returnInt(result, 0);
  readSideArgument(call, d, 1, 0);
  int slot = -1;
  if (d->findKey(argument(call, 1), &slot)) return returnValue(result, d->getValues()[slot]);
  // Written in place: a void value built beside the result and copied whole
  // would be read back before its parts were stored.
  if (result != nullptr) result->setVoid();
  return kDotNetExitReturnValue;
}

// Whether a held key equals a plain integer key by type pair and payload
// (a held key of another representation is compared on the general walk).
[[gnu::always_inline]] inline bool heldPlainKeyEquals(const DotNetData& held, const DotNetData& key) {
  return held._type == key._type && (held._representation & 0xFEu) == 0 && held._data == key._data;
}

// Copies value into a result that owns nothing when value owns nothing
// either (the slot is then its three words); false, with nothing written,
// otherwise.
[[gnu::always_inline]] inline bool plainResult(DotNetData* result, const DotNetData& value) {
  if (result == nullptr || ((result->_representation | value._representation) & Complex) != 0) return false;
  std::memcpy(static_cast<void*>(result), static_cast<const void*>(&value), sizeof(DotNetData));
  return true;
}

// get_Item of a plain integer key that the key type reads as it stands,
// whose home slot holds another key (see dictionaryGetItem).
[[gnu::noinline]] int dictionaryGetItemPastHome(const Dictionary_2* d, const DotNetData& key, unsigned hash,
                                                unsigned mask, DotNetData* result) {
  const int slot = kwDotNetDataDataHashTable::walkPastHome(d->getKeys(), key, hash, mask);
  if (slot >= 0) {
    if (plainResult(result, d->getValues()[slot])) [[likely]] return kDotNetExitReturnValue;
    return returnValue(result, d->getValues()[slot]);
  }
  if (result != nullptr) result->setVoid();
  return kDotNetExitReturnValue;
}

[[gnu::noinline]] int dictionaryGetWordItem(DotNetMethodCall* call, DotNetData* result) {
  DotNetData key;
  if (const Dictionary_2* d = wordKeyDictionary(call, &key)) {
    const int slot = d->findWordKey(key);
    if (slot >= 0) return returnValue(result, d->getValues()[slot]);
    if (slot == -1) {
      if (result != nullptr) result->setVoid();
      return kDotNetExitReturnValue;
    }
  }
  return dictionaryGetAnyItem(call, result);
}

int dictionaryGetEnumerator(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Dictionary_2* d = dictionaryOf(call);
  if (d == nullptr) return objectResult(result, nullptr);
  Enumerator* e = Enumerator::instantiateFromPool(d->getMemoryPool());
  if (e == nullptr) return objectResult(result, nullptr);
  e->_table = d;
  e->_current = nextLive(d, 0);
  e->_end = d->getCapacity();
  e->_first = true;
  objectResult(result, e);
  e->release();  // the result holds it
  return kDotNetExitReturnValue;
}

int dictionaryGetMeta(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Dictionary_2* d = dictionaryOf(call);
  return objectResult(result, d != nullptr ? d->getMeta() : nullptr);
}

int dictionarySetupDynamic(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  if (Core::kwMetaObject* meta = Dictionary_2::getClassMetaSafe()) meta->_properties |= Core::kwMetaAbstract;
  return kDotNetExitReturnVoid;
}

KeyValuePair_2* pairOf(DotNetMethodCall* call) { return dynamic_cast<KeyValuePair_2*>(argument(call, 0).getObject()); }

int pairGetKey(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  KeyValuePair_2* pair = pairOf(call);
  return pair != nullptr ? returnValue(result, pair->_key) : returnInt(result, 0);
}

int pairGetValue(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  KeyValuePair_2* pair = pairOf(call);
  return pair != nullptr ? returnValue(result, pair->_value) : returnInt(result, 0);
}

int pairUserRelease(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (KeyValuePair_2* pair = pairOf(call)) {
    pair->_key.release();
    pair->_value.release();
  }
  return kDotNetExitReturnVoid;
}

Enumerator* enumeratorOf(DotNetMethodCall* call) { return dynamic_cast<Enumerator*>(argument(call, 0).getObject()); }

int enumeratorMoveNextNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Enumerator* e = enumeratorOf(call);
  return returnBool(result, e != nullptr && enumeratorMoveNext(e));
}

int enumeratorCurrentNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Enumerator* e = enumeratorOf(call);
  return objectResult(result, e != nullptr ? enumeratorCurrent(e) : nullptr);
}

// get_Item of a plain integer key that the key type reads as it stands,
// decided on the key block alone: the home slot's key, then the walk past
// it (see dictionaryGetItem).
[[gnu::noinline]] int dictionaryGetItemByKeys(const Dictionary_2* d, const DotNetData& key, unsigned hash,
                                              unsigned mask, DotNetData* result) {
  const unsigned home = hash & mask;
  const DotNetData& held = d->getKeys()[home];
  if (heldPlainKeyEquals(held, key)) {
    if (plainResult(result, d->getValues()[home])) [[likely]] return kDotNetExitReturnValue;
    return returnValue(result, d->getValues()[home]);
  }
  if (DotNetHashTraits::isEmpty(held)) {
    // An empty home slot: the key is absent.
    if (result != nullptr) result->setVoid();
    return kDotNetExitReturnValue;
  }
  return dictionaryGetItemPastHome(d, key, hash, mask, result);
}

// Makes a result the void value, in place when it owns nothing (the three
// words stored as immediates, as setVoid leaves them).
[[gnu::always_inline]] inline void voidResult(DotNetData* result) {
  if (result == nullptr) return;
  if ((result->_representation & Complex) == 0) [[likely]] {
    result->_data = 0;
    result->_type = DotNetType(nullptr, kVoidTypeWord);
    result->_representation = Normal;
    return;
  }
  result->setVoid();
}

// get_Item of any other key or receiver: the word-key path decides the
// integer keys it can (one the key type reads by its word, stale tags), the
// general path the rest.
[[gnu::noinline]] int dictionaryGetOtherItem(DotNetMethodCall* call, DotNetData* result) {
  if (!isIntegerKey(argument(call, 1)._type)) return dictionaryGetAnyItem(call, result);
  return dictionaryGetWordItem(call, result);
}

int dictionaryGetItem(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The common lookup, decided in one group of probe tags with few
  // registers and no branch on where along its path a key lies: a
  // dictionary held in the receiver slot itself, a plain integer key that
  // the key type reads as it stands, a power-of-two capacity with its tags
  // in place, and a result that owns nothing, as the value does not. The four tags from the
  // home slot on give, without a branch, the first slot before an empty one
  // whose tag is the key's; that slot's key is compared in the key block.
  // No such slot and an empty tag in the group: the key is absent, and no
  // key is read. A full group with no such slot: the next four the same
  // way. A path longer than that, a tag matching another key or a home
  // slot among the last seven: the key block alone decides.
  // Everything else (other receivers, keys the key type reads otherwise,
  // stale tags) on the general paths.
  const DotNetData* parameters = call->_parameters;
  const DotNetData& self = parameters[0];
  const DotNetData& key = parameters[1];
  if (((self._type._flags & kIsSimple) | ((self._representation | key._representation) & 0xFEu)) == 0) [[likely]] {
    auto* object = static_cast<const Core::kwObject*>(self.getPointer());
    if (object != nullptr && &typeid(*object) == &typeid(Dictionary_2)) [[likely]] {
      auto* d = static_cast<const Dictionary_2*>(object);
      if (d->readsPlainIntegerAsItStands(key)) [[likely]] {
        unsigned mask = 0;
        if (const uint32_t* tags = d->wordTags(&mask)) [[likely]] {
          const unsigned hash = Core::kwHashUInt32(key.getWord());
          const unsigned home = hash & mask;
          constexpr unsigned kGroup = kwDotNetDataDataHashTable::kTagGroup;
          if (home + 2 * kGroup <= mask + 1) [[likely]] {
            const uint32_t tag = Core::kwHashTagOf(hash);
            unsigned empty = 0;
            unsigned match = kwDotNetDataDataHashTable::tagGroupOnPath(tags + home, tag, &empty);
            unsigned slot = home;
            if (match == 0 && empty == 0) {
              // Four live slots with other keys: the next four, where
              // the paths of most of the rest end.
              slot += kGroup;
              match = kwDotNetDataDataHashTable::tagGroupOnPath(tags + slot, tag, &empty);
            }
            if (match != 0) {
              slot += static_cast<unsigned>(__builtin_ctz(match));
              if (heldPlainKeyEquals(d->getKeys()[slot], key) && plainResult(result, d->getValues()[slot]))
                  [[likely]] {
                return kDotNetExitReturnValue;
              }
            } else if (empty != 0) {
              voidResult(result);
              return kDotNetExitReturnValue;
            }
          }
          return dictionaryGetItemByKeys(d, key, hash, mask, result);
        }
      }
    }
  }
  return dictionaryGetOtherItem(call, result);
}

constexpr NativeEntry kDictionaryEntries[] = {
    {"userInstantiate_Internal", &dictionaryInstantiate, "userInstantiate", "bool"},
    {"Add_Internal", &dictionaryAdd, "Add", "TKey,TValue"},
    {"Clear_Internal", &dictionaryClear, "Clear", ""},
    {"ContainsKey_Internal", &dictionaryContainsKey, "ContainsKey", "TKey"},
    {"ContainsValue_Internal", &dictionaryContainsValue, "ContainsValue", "TValue"},
    {"Remove_Internal", &dictionaryRemove, "Remove", "TKey"},
    {"TryGetValue_Internal", &dictionaryTryGetValue, "TryGetValue", "TKey,TValue&"},
    {"get_Count_Internal", &dictionaryGetCount, "get_Count", ""},
    {"get_Item_Internal", &dictionaryGetItem, "get_Item", "TKey"},
    {"set_Item_Internal", &dictionaryAdd, "set_Item", "TKey,TValue"},
    {"GetEnumerator_Internal", &dictionaryGetEnumerator, "GetEnumerator", ""},
    {"getMeta_Internal", &dictionaryGetMeta, "getMeta", ""},
    {"setupDynamic_Internal", &dictionarySetupDynamic, "setupDynamic", ""},
};
constexpr NativeEntry kKeyValuePairEntries[] = {
    {"get_Key_Internal", &pairGetKey, "get_Key", ""},
    {"get_Value_Internal", &pairGetValue, "get_Value", ""},
    {"userRelease_Internal", &pairUserRelease, "userRelease", ""},
};
constexpr NativeEntry kEnumeratorEntries[] = {
    {"MoveNext_Internal", &enumeratorMoveNextNative, "MoveNext", ""},
    {"get_Current_Internal", &enumeratorCurrentNative, "get_Current", ""},
};

// The key and value blocks hold script values.
void overrideTableElements(Core::kwMetaObject* meta) {
  Core::kwReplaceElementField(meta, "_values", DotNetDataMetaField::getGenericMetaFieldSafe(), true,
                              &kwDotNetDataDataHashTable::_valuesMetaField);
  Core::kwReplaceElementField(meta, "_keys", DotNetDataMetaField::getGenericMetaFieldSafe(), true,
                              &kwDotNetDataDataHashTable::_keysMetaField);
}

void markDictionaryAbstract() {
  if (Dictionary_2::_classMeta != nullptr) Dictionary_2::_classMeta->_properties |= Core::kwMetaAbstract;
  // The lookups read their slots and the table alone: a call site runs them
  // without a frame of their own.
  for (DotNetNativeFunction lookup : {&dictionaryGetItem, &dictionaryTryGetValue, &dictionaryContainsKey,
                                      &dictionaryGetCount}) {
    addFrameFreeNative(lookup);
  }
}

}  // namespace

KW_DOTNET_NATIVE_TABLE(kDictionaryNatives, "Dictionary_2", kDictionaryEntries);
KW_DOTNET_NATIVE_TABLE(kKeyValuePairNatives, "KeyValuePair_2", kKeyValuePairEntries);
KW_DOTNET_NATIVE_TABLE(kEnumeratorNatives, "Enumerator", kEnumeratorEntries);

KW_REGISTER_CLASS(kwDotNetDataDataHashTable, KW_NO_FIELDS, ::Core::kwClassStep{&overrideTableElements})
KW_REGISTER_CLASS(Dictionary_2, KW_FIELDS_Dictionary_2, ::Core::kwMetaMeta<kwDotNetMetaObject>{}, ::Core::kwOwnMetaField{},
                  ::Core::kwPostRegistration{&markDictionaryAbstract},
                  ::Core::kwClassStep{&attachNativesStep<&kDictionaryNatives>})
KW_REGISTER_CLASS(KeyValuePair_2, KW_FIELDS_KeyValuePair_2, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kKeyValuePairNatives>})
KW_REGISTER_CLASS(Enumerator, KW_NO_FIELDS, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kEnumeratorNatives>})

}  // namespace DotNet
