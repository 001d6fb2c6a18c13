/*
 * Carries values across the border between scripts and engine variants. Coming in, the variant's
 * meta field picks the script type and the width to load; going out, the element type picks the
 * meta field. The trip is not symmetric: narrow integers leave as 32-bit ones, and a zero payload
 * leaves as the integer 0 whatever its type was. References are resolved on the way out, by
 * calling the same conversion on the value they lead to.
 */
#include <cstdint>
#include <cstring>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/runtime/text/string_ref.h"
#include "core/utils/variant.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/field_reference.h"
#include "script/vm/field_type.h"
#include "script/vm/unaligned_value.h"

// Conversions between script values and engine variants (a 16-byte value
// plus the meta field that is its kind).
//
// A variant of a narrow kind holds its value in its first bytes; the script
// value takes it extended to 32 bits by that width (signed kinds
// sign-extended, unsigned zero-extended), so a short -2 reads as -2.

namespace DotNet {

namespace {

constexpr DotNetType simpleType(uint32_t element) { return DotNetType(nullptr, element | kIsSimple); }

// T has to be the storage type of Kind, because nothing here checks that the two agree.
template <class Kind, class T>
void makeVariant(Utils::kwVariant& out, T value) {
  out = Utils::kwVariant(&value, Kind::getGenericMetaFieldSafe());
}

}  // namespace

DotNetData::DotNetData(const Utils::kwVariant& variant) {
  const void* s = variant.storage();
  switch (DotNetFieldType::getKind(variant.getType())) {
    case DotNetFieldType::kInt:
    case DotNetFieldType::kEnum:
      setValue(simpleType(kElementTypeI4), loadUnaligned<uint32_t>(s));
      break;
    case DotNetFieldType::kShort:
      // The signed step extends the sign and the unsigned one keeps the payload's upper half
      // clear: the short -2 becomes 0xFFFFFFFE, not a number with all 64 bits filled.
      setValue(simpleType(kElementTypeI2), static_cast<uint32_t>(static_cast<int32_t>(loadUnaligned<int16_t>(s))));
      break;
    case DotNetFieldType::kSByte:
      setValue(simpleType(kElementTypeI1), static_cast<uint32_t>(static_cast<int32_t>(loadUnaligned<int8_t>(s))));
      break;
    case DotNetFieldType::kUInt:
      setValue(simpleType(kElementTypeU4), loadUnaligned<uint32_t>(s));
      break;
    case DotNetFieldType::kUShort:
      setValue(simpleType(kElementTypeU2), loadUnaligned<uint16_t>(s));
      break;
    case DotNetFieldType::kByte:
      setValue(simpleType(kElementTypeU1), loadUnaligned<uint8_t>(s));
      break;
    case DotNetFieldType::kFloat:
      setValue(simpleType(kElementTypeR4), loadUnaligned<uint32_t>(s));
      break;
    case DotNetFieldType::kBool:
      // Reduces the byte to its lowest bit, so the payload is exactly 0 or 1.
      setValue(simpleType(kElementTypeBoolean), loadUnaligned<uint8_t>(s) & 1u);
      break;
    case DotNetFieldType::kString:
      // Borrowed: the variant keeps the string alive.
      setValue(DotNetType(nullptr, kStringTypeWord), reinterpret_cast<uintptr_t>(loadUnaligned<const char*>(s)));
      break;
    case DotNetFieldType::kObject:
      setObject(loadUnaligned<Core::kwObject*>(s), true);
      break;
    case DotNetFieldType::kHandle:
      setObject(static_cast<const Core::kwHandle*>(s)->getObject(), true);
      break;
    default:  // vectors, bit fields, properties and other kinds
      break;
  }
}

void DotNetData::toVariant(Utils::kwVariant& out) const {
  // False, 0.0f, a null string and a null object all leave as the integer 0, so a receiver cannot
  // tell them apart by kind. The cases below can rely on a nonzero payload.
  if (_data == 0) {
    makeVariant<Core::kwIntMetaField>(out, int32_t{0});
    return;
  }
  if (_representation == Indirect) {
    const auto* target = static_cast<const DotNetData*>(getPointer());
    // Follows a single step only. As the target may not be a reference itself, the recursive call
    // cannot come back here, and longer chains give 0.
    if (target != nullptr && target != this && target->_representation != Indirect) {
      target->toVariant(out);
    } else {
      makeVariant<Core::kwIntMetaField>(out, int32_t{0});
    }
    return;
  }
  switch (getElementType()) {
    case kElementTypeBoolean:
      // A false value has already left through the zero check, so a Boolean that gets this far is
      // true.
      makeVariant<Core::kwBoolMetaField>(out, true);
      return;
    case kElementTypeI1:
    case kElementTypeI2:
    case kElementTypeI4:
      makeVariant<Core::kwIntMetaField>(out, static_cast<int32_t>(getWord()));
      return;
    case kElementTypeU1:
    case kElementTypeU2:
    case kElementTypeU4:
    case kElementTypeValueType:
      makeVariant<Core::kwUnsignedIntMetaField>(out, getWord());
      return;
    case kElementTypeR4: {
      float value;
      const uint32_t word = getWord();
      // Copies the bits instead of converting the number: the word 0x3F800000 is 1.0f, not
      // 1065353216.0f.
      std::memcpy(&value, &word, sizeof(value));
      makeVariant<Core::kwFloatMetaField>(out, value);
      return;
    }
    case kElementTypeString: {
      const Core::kwStringRef text(getString());
      out = Utils::kwVariant(&text, Core::kwStringMetaField::getGenericMetaFieldSafe());
      return;
    }
    case kElementTypeObject: {
      // Has to come before getObject, since the payload here is a reference record and not an
      // engine object.
      if (isFieldReference()) {
        // The value of the field behind the reference.
        const auto* reference = static_cast<const DotNetFieldReference*>(getPointer());
        // The field is read at the moment of conversion. The local must outlive the nested call,
        // as it may own the string being converted; an unsupported field arrives as the describing
        // text, and a reference without a target as its field's default.
        DotNetData read;
        readField(read, reference->_target, reference->_field, true);
        read.toVariant(out);
        return;
      }
      Core::kwObject* object = getObject();
      out = Utils::kwVariant(&object, Core::kwObjectRefMetaField::getGenericMetaFieldSafe());
      return;
    }
    default:
      makeVariant<Core::kwIntMetaField>(out, int32_t{0});
      return;
  }
}

}  // namespace DotNet
