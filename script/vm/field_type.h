#pragma once

#include <cstdint>

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

namespace Core {
class kwMetaField;
}  // namespace Core

// DotNetFieldType: what kind of value each engine field holds, for the
// conversions between script values and reflected fields.
//
// Registering the class stamps a packed code into the `_id` word of the meta
// object of each engine meta-field class of the table below:
//   [31..24 0 | 23..16 item element type | 15..8 field element type | 7..0 kind]
// Every other meta-field class keeps its `_id`; a code word of 0 (or any
// kind byte outside the table) reads as kUnsupported, so a field of an
// unknown kind is never read or written as a number.

namespace DotNet {

// X(meta-field class, code word), in stamping order.
#define KW_DOTNET_FIELD_KIND_CODES(X)                  \
  X(::Core::kwIntMetaField, 0x00080800u)               \
  X(::Core::kwShortMetaField, 0x00060601u)             \
  X(::Core::kwCharMetaField, 0x00040402u)              \
  X(::Core::kwUnsignedIntMetaField, 0x00090903u)       \
  X(::Core::kwUnsignedShortMetaField, 0x00070704u)     \
  X(::Core::kwUnsignedCharMetaField, 0x00050505u)      \
  X(::Core::kwFloatMetaField, 0x000C0C06u)             \
  X(::Core::kwBoolMetaField, 0x00020207u)              \
  X(::Core::kwStringMetaField, 0x000E0E08u)            \
  X(::Core::kwObjectRefMetaField, 0x001C1C09u)         \
  X(::Math::kwVec3fMetaField, 0x001C1C0Au)             \
  X(::Math::kwVec4fMetaField, 0x001C1C0Bu)             \
  X(::Core::kwEnumMetaField, 0x001C1C0Cu)              \
  X(::DotNet::kwDotNetEnumMetaField, 0x001C1C0Cu)      \
  X(::Core::kwBitFieldMetaField, 0x0009090Du)          \
  X(::Core::kwPropertyFieldMetaField, 0x0058580Eu)     \
  X(::Core::kwHandleMetaField, 0x001C1C0Fu)            \
  X(::Core::kwIntArrayMetaField, 0x00081415u)          \
  X(::Core::kwUnsignedIntArrayMetaField, 0x00091416u)  \
  X(::Core::kwFloatArrayMetaField, 0x000C1417u)        \
  X(::Core::kwBoolArrayMetaField, 0x00021410u)         \
  X(::Core::kwCharArrayMetaField, 0x00041411u)         \
  X(::Core::kwUnsignedCharArrayMetaField, 0x00051412u) \
  X(::Core::kwShortArrayMetaField, 0x00061413u)        \
  X(::Core::kwUnsignedShortArrayMetaField, 0x00071414u) \
  X(::Core::kwEnumArrayMetaField, 0x00551418u)         \
  X(::Core::kwStringArrayMetaField, 0x000E1419u)

class DotNetFieldType : public Core::kwObject {
  KW_CLASS(DotNetFieldType, Core::kwObject, KW_NO_FIELDS)
  DotNetFieldType() = default;

  // The field kinds (the registered enum `Values`).
  enum Values : uint32_t {
    kInt = 0,
    kShort = 1,
    kSByte = 2,
    kUInt = 3,
    kUShort = 4,
    kByte = 5,
    kFloat = 6,
    kBool = 7,
    kString = 8,
    kObject = 9,
    kVec3 = 10,
    kVec4 = 11,
    kEnum = 12,
    kBitField = 13,
    kProperty = 14,
    kHandle = 15,
    kBoolArray = 16,
    kByteArray = 17,
    kUByteArray = 18,
    kShortArray = 19,
    kUShortArray = 20,
    kIntArray = 21,
    kUIntArray = 22,
    kFloatArray = 23,
    kEnumArray = 24,
    kStringArray = 25,
    kUnsupported = 255,
  };

  // The post-registration step: ensures each class of the table is
  // registered and stamps its code, in table order.
  static void stampFieldKinds();
  // The code word stamped into the meta of the field's class (0 when none).
  static uint32_t getCode(const Core::kwMetaField* field);
  // The kind of a field (kUnsupported for null, unstamped or unknown).
  static Values getKind(const Core::kwMetaField* field);
};

}  // namespace DotNet
