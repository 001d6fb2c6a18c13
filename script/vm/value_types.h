#pragma once

#include <cstdint>

// The words that describe a script value: element types, the flags of the
// type word, the representation word and the exit codes of every run
// function.
//
// Type word (the `_flags` of a DotNetType):
//   [31 array | 30 simple | 29..8 - | 7..0 element type]
// Representation word (the `_representation` of a DotNetData):
//   [31..16 extended representation | 15..8 - | 7..0 data representation]
//
// The element-type list is the one table every name lookup reads (the
// ElementType enum, type names, the registered enum).

namespace DotNet {

// X(name, value): the ECMA-335 element types followed by the runtime's own.
#define KW_DOTNET_ELEMENT_TYPES(X)                                                             \
  X(kElementTypeEnd, 0) X(kElementTypeVoid, 1) X(kElementTypeBoolean, 2) X(kElementTypeChar, 3) \
  X(kElementTypeI1, 4) X(kElementTypeU1, 5) X(kElementTypeI2, 6) X(kElementTypeU2, 7)          \
  X(kElementTypeI4, 8) X(kElementTypeU4, 9) X(kElementTypeI8, 10) X(kElementTypeU8, 11)        \
  X(kElementTypeR4, 12) X(kElementTypeR8, 13) X(kElementTypeString, 14) X(kElementTypePtr, 15) \
  X(kElementTypeByRef, 16) X(kElementTypeValueType, 17) X(kElementTypeClass, 18)               \
  X(kElementTypeVar, 19) X(kElementTypeArray, 20) X(kElementTypeGenericInst, 21)               \
  X(kElementTypeTypedByRef, 22) X(kElementTypeReserved_17, 23) X(kElementTypeI, 24)            \
  X(kElementTypeU, 25) X(kElementTypeReserved_1A, 26) X(kElementTypeFnPtr, 27)                 \
  X(kElementTypeObject, 28) X(kElementTypeSzArray, 29) X(kElementTypeMVar, 30)                 \
  X(kElementTypeCModReqd, 31) X(kElementTypeCModOpt, 32) X(kElementTypeInternal, 33)           \
  X(kElementTypeModifier, 64) X(kElementTypeSentinel, 65) X(kElementTypePinned, 69)            \
  X(kElementTypeSystemType, 80) X(kElementTypeBoxed, 81) X(kElementTypeEnum, 85)               \
  X(kElementTypeReserved, 86) X(kElementTypeCustomAttribute_Field, 87)                         \
  X(kElementTypeCustomAttribute_Property, 88) X(kElementTypeCustomAttribute_Enum, 89)          \
  X(kElementTypeYield, 90) X(kElementTypeCall, 91) X(kElementTypeCallConstructor, 92)

enum ElementType : uint32_t {
#define KW_DOTNET_ELEMENT_TYPE_ENUM(name, value) name = value,
  KW_DOTNET_ELEMENT_TYPES(KW_DOTNET_ELEMENT_TYPE_ENUM)
#undef KW_DOTNET_ELEMENT_TYPE_ENUM
};

// The name of an element type ("kElementTypeI4"), or null for a code that is
// not in the list.
const char* elementTypeName(uint32_t elementType);

// Type-word flags.
constexpr uint32_t kIsSimple = 0x40000000u;  // the payload is the value itself
constexpr uint32_t kIsArray = 0x80000000u;   // the payload is a script array
constexpr uint32_t kTypeMask = 0xFFu;        // the element type

// The type words that stand for one thing.
constexpr uint32_t kVoidTypeWord = kElementTypeVoid | kIsSimple;      // 0x40000001
constexpr uint32_t kStringTypeWord = kElementTypeString | kIsSimple;  // 0x4000000e
constexpr uint32_t kObjectTypeWord = kElementTypeObject;              // 0x1c, never simple

// Representation word, low byte (DataRepresentation).
constexpr uint32_t Normal = 0;          // the payload is the value; nothing owned
constexpr uint32_t Complex = 1;         // the slot owns a string or (extended) an object
constexpr uint32_t Indirect = 2;        // the payload points to another value slot
constexpr uint32_t RawIndirect = 4;     // the payload points to raw item storage
constexpr uint32_t FieldReference = 8;  // the payload is a DotNetFieldReference
// RepresentationMask.
constexpr uint32_t BaseRepFilter = 0xFFu;
constexpr uint32_t ExtendedRepShift = 16;
// Representations (the extended part).
constexpr uint32_t KwObject = 0x10000u;       // the slot holds one counted reference
constexpr uint32_t KwHandle = 0x20000u;       // held through its handle; never counted
constexpr uint32_t KwObjectNoRef = 0x40000u;  // held without a reference

// The words that occur.
constexpr uint32_t kOwnedString = Complex;                                   // 1
constexpr uint32_t kCountedObject = Complex | KwObject;                      // 0x10001
constexpr uint32_t kUncountedObject = Complex | KwObjectNoRef;               // 0x40001
constexpr uint32_t kFieldReferenceWord = Complex | FieldReference | KwObject;  // 0x10009

// The result of every run function and call operation.
enum DotNetExitReason : int {
  kDotNetExitContinue = 0,     // keep running (the interpreter loop never returns it)
  kDotNetExitBreak = 1,        // stopped at a debugger break
  kDotNetExitReturnValue = 2,  // finished and wrote its result
  kDotNetExitReturnVoid = 3,   // finished without a result
  kDotNetExitYield = 4,        // the thread suspends; the head frame runs again on resume
  kDotNetExitLeave = 5,        // finished; as the head frame of a run, abandons the thread
  // The runtime's own code, outside the registered enum: a fault ended the
  // thread (reported where it happened). Every call on the way up unlinks
  // its frame and passes it on; the run releases every frame that is left.
  kDotNetExitEnded = 6,
};

// Method flags (the `_flags` of a method signature).
enum FlagTypes : uint32_t {
  StaticMethod = 4,
  Constructor = 8,
  AbstractMethod = 32,
  RuntimeImplMethod = 64,
};

}  // namespace DotNet
