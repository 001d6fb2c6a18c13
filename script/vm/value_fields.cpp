/*
 * Moves values between an engine object's fields and script values by a switch over the field's
 * kind. A read looks for a missing field first, then for a missing object, for which a typed
 * default stands in, and only then touches storage; array kinds are picked out after the switch. A
 * write takes the opposite path but silently drops what it cannot store. Property fields go
 * through their callbacks, using the kind of the inner field, so a new scalar kind needs a case in
 * the direct and the property paths as well as in the defaults.
 */
#include <cstdint>
#include <cstring>

#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/meta/meta_field.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/field_type.h"
#include "script/vm/kept_texts.h"
#include "script/vm/unaligned_value.h"

// Reading and writing reflected fields of engine objects as script values.
//
// The kind of a field is one byte of its class's meta object (stamped by
// DotNetFieldType); no name lookups happen here. Array kinds are read as
// arrays over the object's own storage.
//
// Strings: a read gives an owned string (one reference of the value's own),
// so a copy kept in a local stays valid after the field changes. A write
// into a field that does not count its string leaves the text among the
// kept texts (kept_texts.h), so the field never points at freed text.

namespace DotNet {

using Kind = DotNetFieldType::Values;

namespace {

constexpr uint32_t simple(uint32_t element) { return element | kIsSimple; }

// The literal that stands for a field the runtime does not convert.
constexpr const char* kUnsupportedText = "???";

// A caller that wants something to show gets the literal, others get Void. The literal lives as
// long as the program, so the value can point at it without owning a reference.
void setUnsupported(DotNetData& out, bool describe) {
  if (describe) {
    out.setValue(DotNetType(nullptr, kStringTypeWord), reinterpret_cast<uintptr_t>(kUnsupportedText));
  } else {
    out.setVoid();
  }
}

// ---- Kinds ----

// The item element type of an array kind.
uint32_t arrayItemType(Kind kind) {
  switch (kind) {
    case DotNetFieldType::kBoolArray:
    case DotNetFieldType::kByteArray:
      return kElementTypeI1;
    case DotNetFieldType::kUByteArray:
      return kElementTypeU1;
    case DotNetFieldType::kShortArray:
      return kElementTypeI2;
    case DotNetFieldType::kUShortArray:
      return kElementTypeU2;
    case DotNetFieldType::kUIntArray:
      return kElementTypeU4;
    case DotNetFieldType::kFloatArray:
      return kElementTypeR4;
    case DotNetFieldType::kStringArray:
      return kElementTypeString;
    default:
      // Kinds without a case of their own are read as 32-bit signed items. An array kind with
      // another item width needs its own case, or the array would step through storage by the
      // wrong size.
      return kElementTypeI4;
  }
}

// Relies on the array kinds being contiguous in the enum, from kBoolArray to kStringArray; a new
// array kind must be placed between these two.
bool isArrayKind(Kind kind) { return kind >= DotNetFieldType::kBoolArray && kind <= DotNetFieldType::kStringArray; }

// A value that stands for an object (or for none).
bool holdsObject(const DotNetData& value, Core::kwObject** out) {
  const DotNetData* v = &value;
  // Follows references from slot to slot until it meets a real value. The limit of 64 hops ends
  // the walk even when slots point at each other in a ring.
  for (int i = 0; i < 64 && v != nullptr && v->getRepresentation() == Indirect; ++i) {
    v = static_cast<const DotNetData*>(v->getPointer());
  }
  // A reference that leads nowhere counts as no object, which is a valid answer and lets the
  // caller clear its field.
  if (v == nullptr) {
    *out = nullptr;
    return true;
  }
  // A zero payload passes whatever its type, so the integer 0 can stand for null.
  if (v->getElementType() == kElementTypeObject || v->isArray() || v->getPayload() == 0) {
    *out = v->getObject();
    return true;
  }
  // A nonzero number or string is not an object. Returning false, with out left unset, tells the
  // caller to leave its field alone.
  return false;
}

// Chooses the script type from the inner field, as the property's own kind only says that it is a
// property. The getter runs before out is changed.
void readProperty(DotNetData& out, Core::kwObject* object, Core::kwPropertyFieldMetaField* field, bool describe) {
  const Kind kind = DotNetFieldType::getKind(field->_innerMetaField);
  Core::kwPropertyGetFunction get = field->_getCallbackFunction;
  if (get == nullptr) {
    setUnsupported(out, describe);
    return;
  }
  uint32_t element = 0;
  switch (kind) {
    case DotNetFieldType::kInt:
    case DotNetFieldType::kEnum:
      element = kElementTypeI4;
      break;
    case DotNetFieldType::kShort:
      element = kElementTypeI2;
      break;
    case DotNetFieldType::kSByte:
      element = kElementTypeI1;
      break;
    case DotNetFieldType::kUInt:
      element = kElementTypeU4;
      break;
    case DotNetFieldType::kUShort:
      element = kElementTypeU2;
      break;
    case DotNetFieldType::kByte:
      element = kElementTypeU1;
      break;
    case DotNetFieldType::kFloat:
      element = kElementTypeR4;
      break;
    case DotNetFieldType::kBool:
      element = kElementTypeBoolean;
      break;
    case DotNetFieldType::kString: {
      Core::kwStringRef text;
      get(object, &text);
      // The local value takes its own reference to the text, so clearing out cannot free the
      // string that is about to be assigned.
      const DotNetData owned(text);
      out.setVoid();
      out = owned;
      return;
    }
    default:
      setUnsupported(out, describe);
      return;
  }
  // The getter writes its native value into the low bytes of a zeroed
  // payload.
  alignas(8) uint8_t payload[8] = {};
  get(object, payload);
  DotNetData temporary;
  // All eight bytes become the payload, whatever the width of the native value, which is why the
  // buffer has to start as zeros: a byte of 7 then gives a payload of 7 and no stray upper bits.
  temporary.setValue(DotNetType(nullptr, simple(element)), loadUnaligned<uint64_t>(payload));
  out.setVoid();
  out = temporary;
}

void writeProperty(Core::kwObject* object, Core::kwPropertyFieldMetaField* field, const DotNetData& value) {
  Core::kwPropertySetFunction set = field->_setCallbackFunction;
  // A property without a setter is read-only, and a write to it is ignored.
  if (set == nullptr) return;
  switch (DotNetFieldType::getKind(field->_innerMetaField)) {
    case DotNetFieldType::kInt:
    case DotNetFieldType::kShort:
    case DotNetFieldType::kSByte:
    case DotNetFieldType::kEnum:
    case DotNetFieldType::kUInt:
    case DotNetFieldType::kUShort:
    case DotNetFieldType::kByte:
    case DotNetFieldType::kFloat: {
      // The setter receives the address of a whole word. For a narrow kind it finds the value in
      // the first bytes, which are the low ones on a little-endian machine.
      const uint32_t word = value.getWord();
      set(object, &word);
      break;
    }
    case DotNetFieldType::kBool: {
      // Tests the whole payload and passes exactly 0 or 1, so a value of 256 still sets the
      // property to true instead of being cut to a zero byte.
      const uint8_t byte = value.getPayload() != 0 ? 1 : 0;
      set(object, &byte);
      break;
    }
    case DotNetFieldType::kString: {
      // This reference lasts only until the setter returns; a setter that wants the text for
      // longer has to take its own.
      const Core::kwStringRef text(value.getString());
      set(object, &text);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Gives the value a field would read as when there is no object to read from. The payload is zero
// in every case, and only the type depends on the kind.
void DotNetData::getFieldDefault(DotNetData& out, Core::kwMetaField* field) {
  Kind kind = DotNetFieldType::getKind(field);
  if (kind == DotNetFieldType::kProperty) {
    // Looks through one level of property, so a float property defaults to a float zero. The
    // kProperty case below serves an inner field that is itself a property.
    kind = DotNetFieldType::getKind(static_cast<Core::kwPropertyFieldMetaField*>(field)->_innerMetaField);
  }
  switch (kind) {
    case DotNetFieldType::kUInt:
      out.setValue(DotNetType(nullptr, simple(kElementTypeU4)), 0);
      break;
    case DotNetFieldType::kFloat:
      out.setValue(DotNetType(nullptr, simple(kElementTypeR4)), 0);
      break;
    case DotNetFieldType::kBool:
      out.setValue(DotNetType(nullptr, simple(kElementTypeBoolean)), 0);
      break;
    case DotNetFieldType::kString:
      out.setValue(DotNetType(nullptr, kStringTypeWord), 0);
      break;
    case DotNetFieldType::kInt:
    case DotNetFieldType::kShort:
    case DotNetFieldType::kSByte:
    case DotNetFieldType::kUShort:
    case DotNetFieldType::kByte:
    case DotNetFieldType::kEnum:
    case DotNetFieldType::kBitField:
    case DotNetFieldType::kProperty:
      out.setValue(DotNetType(nullptr, simple(kElementTypeI4)), 0);
      break;
    default:  // objects, vectors, handles, arrays and unsupported kinds
      out.setObject(nullptr, true);
      break;
  }
}

void DotNetData::readField(DotNetData& out, Core::kwObject* object, Core::kwMetaField* field, bool describeUnsupported) {
  if (field == nullptr) {
    setUnsupported(out, describeUnsupported);
    return;
  }
  // This comes before any use of valueIn, which needs an object. It also means that an unsupported
  // kind gives a null object here, not the describing text.
  if (object == nullptr) {
    getFieldDefault(out, field);
    return;
  }
  const Kind kind = DotNetFieldType::getKind(field);
  uint8_t* storage = field->valueIn(object);
  switch (kind) {
    case DotNetFieldType::kInt:
    case DotNetFieldType::kEnum:
      out.setValue(DotNetType(nullptr, simple(kElementTypeI4)), loadUnaligned<uint32_t>(storage));
      return;
    case DotNetFieldType::kShort:
      // Loading through the signed 16-bit type extends the sign: stored bytes of 0xFFFE read as
      // -2, while the kUShort case reads them as 65534.
      out.setInt(loadUnaligned<int16_t>(storage));
      return;
    case DotNetFieldType::kSByte:
      out.setInt(loadUnaligned<int8_t>(storage));
      return;
    case DotNetFieldType::kUInt:
      out.setUInt(loadUnaligned<uint32_t>(storage));
      return;
    case DotNetFieldType::kUShort:
      out.setInt(loadUnaligned<uint16_t>(storage));
      return;
    case DotNetFieldType::kByte:
      out.setInt(loadUnaligned<uint8_t>(storage));
      return;
    case DotNetFieldType::kFloat:
      // The float travels as raw bits, so 1.5 arrives as the word 0x3FC00000 and no rounding or
      // conversion takes place.
      out.setValue(DotNetType(nullptr, simple(kElementTypeR4)), loadUnaligned<uint32_t>(storage));
      return;
    case DotNetFieldType::kBool:
      // Only the lowest bit of the byte counts; the other bits are ignored.
      out.setBool((loadUnaligned<uint8_t>(storage) & 1u) != 0);
      return;
    case DotNetFieldType::kString: {
      const char* text = loadUnaligned<const char*>(storage);
      if (static_cast<Core::kwStringMetaField*>(field)->_refCounted) {
        // A counted field holds an interned string: share it.
        const DotNetData owned(*reinterpret_cast<const Core::kwStringRef*>(storage));
        // The reference held by the local keeps the text alive while out lets go of its old value,
        // even if that was the last other holder.
        out = owned;
      } else {
        // An uncounted field may hold any text: intern it by its characters.
        out.setString(text);
      }
      return;
    }
    case DotNetFieldType::kObject:
      out.setObject(loadUnaligned<Core::kwObject*>(storage), true);
      return;
    case DotNetFieldType::kBitField:
      out.setUInt(static_cast<uint32_t>(static_cast<Core::kwBitFieldMetaField*>(field)->getValue(object)));
      return;
    case DotNetFieldType::kProperty:
      readProperty(out, object, static_cast<Core::kwPropertyFieldMetaField*>(field), describeUnsupported);
      return;
    case DotNetFieldType::kHandle: {
      const Core::kwHandle* handle = static_cast<Core::kwHandleMetaField*>(field)->handleIn(object);
      out.setObject(handle->getObject(), true);
      return;
    }
    default:
      break;
  }
  if (isArrayKind(kind)) {
    // The wrapper is given the object and its storage, not a copy of the items. The item type must
    // match the real width in storage, since that is what arrayItemType supplies.
    DotNetArray::wrap(out, object, storage, field->getArrayCount(), arrayItemType(kind));
    return;
  }
  setUnsupported(out, describeUnsupported);
}

// A value that does not suit the field is not reported, so a caller that needs to know must check
// the types beforehand.
void DotNetData::writeField(Core::kwObject* object, Core::kwMetaField* field, const DotNetData& value) {
  if (object == nullptr || field == nullptr) return;
  const Kind kind = DotNetFieldType::getKind(field);
  uint8_t* storage = field->valueIn(object);
  switch (kind) {
    case DotNetFieldType::kInt:
    case DotNetFieldType::kUInt:
    case DotNetFieldType::kEnum:
    case DotNetFieldType::kFloat:
      // The word is stored bit for bit with no numeric conversion, so a float field needs a value
      // that already carries float bits.
      storeUnaligned<uint32_t>(storage, value.getWord());
      return;
    case DotNetFieldType::kShort:
    case DotNetFieldType::kUShort:
      // Keeps the low 16 bits without clamping: 70000 is stored as 4464. The byte kinds below cut
      // in the same way, so 300 becomes 44.
      storeUnaligned<uint16_t>(storage, static_cast<uint16_t>(value.getWord()));
      return;
    case DotNetFieldType::kSByte:
    case DotNetFieldType::kByte:
      storeUnaligned<uint8_t>(storage, static_cast<uint8_t>(value.getWord()));
      return;
    case DotNetFieldType::kBool:
      storeUnaligned<uint8_t>(storage, value.getPayload() != 0 ? 1 : 0);
      return;
    case DotNetFieldType::kString: {
      const Core::kwStringRef text(value.getString());
      // Assigning through the reference type keeps the counts of the old and the new string right.
      // A plain pointer store would upset them.
      if (static_cast<Core::kwStringMetaField*>(field)->_refCounted) {
        *reinterpret_cast<Core::kwStringRef*>(storage) = text;
      } else {
        // The text has to be kept before its bare pointer is stored, because the local reference
        // ends with this block and the field holds none.
        keepText(text);
        storeUnaligned<const char*>(storage, text.get());
      }
      return;
    }
    case DotNetFieldType::kObject: {
      Core::kwObject* target = nullptr;
      // A null target is stored and clears the field, whereas a value that is no object leaves the
      // old target in place. The store goes through the meta field, not straight into storage.
      if (holdsObject(value, &target)) static_cast<Core::kwObjectRefMetaField*>(field)->store(object, target);
      return;
    }
    case DotNetFieldType::kBitField:
      static_cast<Core::kwBitFieldMetaField*>(field)->setValueFromInt(object, static_cast<int>(value.getWord()));
      return;
    case DotNetFieldType::kProperty:
      writeProperty(object, static_cast<Core::kwPropertyFieldMetaField*>(field), value);
      return;
    case DotNetFieldType::kHandle: {
      Core::kwObject* target = nullptr;
      if (!holdsObject(value, &target)) return;
      // The handle is completed in a local first, so the field goes from the old target to the new
      // one in a single assignment.
      Core::kwHandle handle;
      handle.assignObject(target);
      *static_cast<Core::kwHandleMetaField*>(field)->handleIn(object) = handle;
      return;
    }
    default:  // vectors, arrays and kinds without a conversion
      return;
  }
}

}  // namespace DotNet
