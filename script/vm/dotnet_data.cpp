/*
 * Sets script values, and reads or writes through those that refer to a value elsewhere. The
 * representation picks the route: Indirect leads to another slot, RawIndirect to bare storage
 * typed by the element type, and a field reference goes through readField and writeField. The
 * getters make these tests in turn, and storeIndirect is their counterpart for writing. Pointers
 * from getString and getObject carry no reference for the caller, so something else must keep the
 * target alive.
 */
#include "script/vm/dotnet_data.h"

#include <cstring>

#include "core/object/meta/meta_object.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/system_object.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/field_reference.h"
#include "script/vm/kept_texts.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/unaligned_value.h"

// Ownership, the setters, and the getters that read through a value's
// representation.

namespace DotNet {

namespace {

// Longest chain of Indirect values followed before giving up (a chain is
// never longer than a few links; a cycle would only come from damage).
constexpr int kMaxIndirection = 64;

const DotNetData* indirectTarget(const DotNetData* value) { return static_cast<const DotNetData*>(value->getPointer()); }

// The innermost slot an Indirect chain reaches (null for a null target).
const DotNetData* followIndirect(const DotNetData* value) {
  // Follows up to 64 links; a 65th gives null, the same answer as a null target, so callers need a
  // single test.
  for (int i = 0; value != nullptr && value->getRepresentation() == Indirect; ++i) {
    if (i == kMaxIndirection) return nullptr;
    value = indirectTarget(value);
  }
  return value;
}

// Reads the field behind a field-reference value into out (void when the
// reference object is null).
void readReferencedField(const DotNetData& reference, DotNetData& out) {
  auto* target = static_cast<DotNetFieldReference*>(reference.getPointer());
  if (target == nullptr) return;
  DotNetData::readField(out, target->_target, target->_field, true);
}

// Copies the bits without converting: the word 0x3F800000 gives 1.0, not 1065353216.0.
float floatOfWord(uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

}  // namespace

void DotNetData::releaseLastStringReference(Core::kwStringPoolEntry* entry) {
  Core::kwStringRef::releaseData(entry->block, entry);
}

// A null text leaves a string value with no data and nothing to release. Relaxed order is enough
// for the count, since the caller's reference already keeps the entry alive.
DotNetData::DotNetData(const Core::kwStringRef& text) : _type(nullptr, kStringTypeWord) {
  const char* data = text.get();
  if (data == nullptr) return;
  Core::kwStringPool::entryOf(data)->count.fetch_add(1, std::memory_order_relaxed);
  _data = reinterpret_cast<uintptr_t>(data);
  _representation = kOwnedString;
}

void DotNetData::setString(const char* text) {
  // Interning takes its reference before the old contents are replaced, so text may be the string
  // this value holds now. Both temporaries drop their references at the end.
  const Core::kwStringRef interned(text);
  const DotNetData owned(interned);
  *this = owned;
}

// The type comes from the object itself: null gets the class Object, an array gets a word made
// from its item type and no meta, others the script meta of their class.
void DotNetData::setObject(Core::kwObject* object, bool counted) {
  Core::kwBaseMeta* meta = nullptr;
  uint32_t flags = kObjectTypeWord;
  if (object == nullptr) {
    meta = Object::_classMeta != nullptr ? Object::_classMeta : Object::getClassMetaSafe();
  } else {
    Core::kwMetaObject* klass = object->getMeta();
    if (klass != nullptr && klass == DotNetArray::_classMeta) {
      const uint32_t element = static_cast<DotNetArray*>(object)->_type._flags & kTypeMask;
      flags = element | (element != kElementTypeObject ? kIsSimple : 0u) | kIsArray;
    } else {
      meta = getScriptMeta(klass);
    }
    // adoptOwned adds no reference, so the one it takes over must be added here; an object whose
    // count is 0 gets none.
    if (counted && object->getRefCount() != 0) object->addRefInternal();
  }
  adoptOwned(DotNetType(meta, flags), reinterpret_cast<uintptr_t>(object), counted ? kCountedObject : kUncountedObject);
}

// A class without a native meta leaves the null object and returns null. Otherwise setObject
// raises a new object's count from 1 to 2 and the release brings it back to 1.
Core::kwObject* DotNetData::createInstance(Core::kwMetaObject* klass) {
  Core::kwMetaObject* native = getNativeMeta(klass);
  Core::kwObject* object = native != nullptr ? native->createInstance(getScriptPool()) : nullptr;
  setObject(object, true);
  Core::kwObjectRelease(object);  // the value holds the only reference now
  return object;
}

// ---- Getters ----

bool DotNetData::getBoolSlow() const {
  const uint32_t r = _representation;
  if (r == RawIndirect) {
    const void* storage = getPointer();
    if (storage == nullptr) return false;
    switch (getElementType()) {
      case kElementTypeI1:
      case kElementTypeU1:
        return loadUnaligned<uint8_t>(storage) != 0;
      case kElementTypeI2:
      case kElementTypeU2:
        return loadUnaligned<uint16_t>(storage) != 0;
      case kElementTypeI4:
      case kElementTypeU4:
        return loadUnaligned<uint32_t>(storage) != 0;
      case kElementTypeR4:
        // Compared as a float so that negative zero, whose bits are not all zero, reads as false.
        return loadUnaligned<float>(storage) != 0.0f;
      default:
        // Boolean storage counts by its lowest bit: 3 reads as true, 2 as false.
        return (loadUnaligned<uint8_t>(storage) & 1u) != 0;
    }
  }
  if (r == Indirect) {
    const DotNetData* target = indirectTarget(this);
    return target != nullptr && target->_data != 0;
  }
  if ((r & BaseRepFilter) == (Complex | FieldReference)) {
    DotNetData read;
    readReferencedField(*this, read);
    return read._data != 0;
  }
  return _data != 0;
}

// The caller, not the element type, chooses the extension: for I1 and U1 alike, the byte 0xFF
// gives 0xFFFFFFFF when signExtend is set and 255 otherwise.
uint32_t DotNetData::getWordSlow(bool signExtend) const {
  const uint32_t r = _representation;
  if (r == RawIndirect) {
    const void* storage = getPointer();
    if (storage == nullptr) return 0;
    switch (getElementType()) {
      case kElementTypeBoolean:
        return loadUnaligned<uint8_t>(storage) & 1u;
      case kElementTypeI1:
      case kElementTypeU1:
        return signExtend ? static_cast<uint32_t>(static_cast<int32_t>(loadUnaligned<int8_t>(storage))) : loadUnaligned<uint8_t>(storage);
      case kElementTypeI2:
      case kElementTypeU2:
        return signExtend ? static_cast<uint32_t>(static_cast<int32_t>(loadUnaligned<int16_t>(storage)))
                          : loadUnaligned<uint16_t>(storage);
      default:
        return loadUnaligned<uint32_t>(storage);
    }
  }
  if (r == Indirect) {
    const DotNetData* target = indirectTarget(this);
    return target != nullptr ? target->getWord() : 0;
  }
  if ((r & BaseRepFilter) == (Complex | FieldReference)) {
    DotNetData read;
    readReferencedField(*this, read);
    return read.getWord();
  }
  return getWord();
}

float DotNetData::getFloatSlow() const {
  const uint32_t r = _representation;
  if (r == RawIndirect) {
    const void* storage = getPointer();
    if (storage == nullptr) return 0.0f;
    switch (getElementType()) {
      case kElementTypeBoolean:
        return (loadUnaligned<uint8_t>(storage) & 1u) != 0 ? 1.0f : 0.0f;
      case kElementTypeI1:
      case kElementTypeU1:
        return static_cast<float>(loadUnaligned<uint8_t>(storage));
      case kElementTypeI2:
      case kElementTypeU2:
        return static_cast<float>(loadUnaligned<uint16_t>(storage));
      default:
        return loadUnaligned<float>(storage);
    }
  }
  if (r == Indirect) {
    const DotNetData* target = indirectTarget(this);
    return target != nullptr ? floatOfWord(target->getWord()) : 0.0f;
  }
  if ((r & BaseRepFilter) == (Complex | FieldReference)) {
    DotNetData read;
    readReferencedField(*this, read);
    return floatOfWord(read.getWord());
  }
  return floatOfWord(getWord());
}

const char* DotNetData::getString() const {
  if (_data == 0) return nullptr;
  if (getElementType() == kElementTypeString) {
    const uint32_t r = _representation;
    if (r == Indirect) {
      // followIndirect returns a slot that is not Indirect, so the call on it cannot come back
      // here and loop.
      const DotNetData* target = followIndirect(indirectTarget(this));
      return target != nullptr ? target->getString() : nullptr;
    }
    if ((r & BaseRepFilter) == Normal || (r & BaseRepFilter) == Complex) return static_cast<const char*>(getPointer());
    return nullptr;
  }
  if (isFieldReference()) {
    DotNetData read;
    readReferencedField(*this, read);
    const char* text = read.getString();
    // A counted field keeps its text alive after the read value lets go of
    // it; a text nothing else holds (the copy read from an uncounted field,
    // a property's computed text) is kept for the run.
    if (text != nullptr && read.isOwned() && Core::kwStringPool::getRefCount(text) == 1) {
      keepText(Core::kwStringRef(text));
    }
    return text;
  }
  return nullptr;
}

// The element type is not tested, unlike in getString, so the value must hold or refer to an
// object or null.
Core::kwObject* DotNetData::getObject() const {
  const uint32_t r = _representation;
  if (r == Indirect) {
    const DotNetData* target = followIndirect(indirectTarget(this));
    return target != nullptr ? target->getObject() : nullptr;
  }
  if ((r & BaseRepFilter) == (Complex | FieldReference)) {
    if (_data == 0) return nullptr;
    DotNetData read;
    readReferencedField(*this, read);
    // The field keeps the object alive after the read value lets go of it.
    return static_cast<Core::kwObject*>(read.getPointer());
  }
  return static_cast<Core::kwObject*>(getPointer());
}

// Meant for values that refer elsewhere: whatever is neither a field reference nor RawIndirect is
// taken as the address of a slot.
void DotNetData::storeIndirect(const DotNetData& value) {
  const uint32_t r = _representation;
  if ((r & BaseRepFilter) == (Complex | FieldReference)) {
    auto* reference = static_cast<DotNetFieldReference*>(getPointer());
    if (reference != nullptr) writeField(reference->_target, reference->_field, value);
    return;
  }
  if (r == RawIndirect) {
    void* storage = getPointer();
    if (storage == nullptr) return;
    // The storage keeps its type and the value is cut to fit: storing 300 in a U1 leaves 44. For
    // R4 the bits are copied, so the value must already be a float.
    switch (getElementType()) {
      case kElementTypeBoolean:
        storeUnaligned<uint8_t>(storage, value._data != 0 ? 1 : 0);
        break;
      case kElementTypeI1:
      case kElementTypeU1:
        storeUnaligned<uint8_t>(storage, static_cast<uint8_t>(value.getWord()));
        break;
      case kElementTypeI2:
      case kElementTypeU2:
        storeUnaligned<uint16_t>(storage, static_cast<uint16_t>(value.getWord()));
        break;
      case kElementTypeI4:
      case kElementTypeU4:
      case kElementTypeR4:
        storeUnaligned<uint32_t>(storage, value.getWord());
        break;
      default:
        break;
    }
    return;
  }
  auto* target = static_cast<DotNetData*>(getPointer());
  if (target == nullptr) return;
  *target = value;
  // getString tests this value's own element type before it follows the link, so the type must
  // change along with the slot: a string put into a slot that held a number would otherwise read
  // as null.
  _type = value._type;
}

}  // namespace DotNet
