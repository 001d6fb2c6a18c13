#include "script/vm/runtime_enums.h"

#include <cstdint>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "script/vm/value_types.h"

namespace DotNet {

namespace {

// Enumerator tables: E(name, value), in registration order.
#define KW_ENUM_AttributeTargets(E)                                                                     \
  E(Class, 4) E(Enum_, 16) E(Method, 64) E(Property, 128) E(Field, 256) E(Interface, 1024) E(Parameter, 2048) \
  E(ReturnValue, 8192) E(GenericParameter, 16384) E(All, 32767)
#define KW_ENUM_StringComparison(E) E(CurrentCulture, 0) E(CurrentCultureIgnoreCase, 1)
#define KW_ENUM_kwDotNetWatchType(E) \
  E(kDotNetWatchTypeNone, 0) E(kDotNetWatchTypeEmptyStack, 1) E(kDotNetWatchTypeAll, 2)
#define KW_ENUM_kwDotNetDebuggerBreakReason(E)                                                      \
  E(kDotNetDebuggerBreakReasonUser, 0) E(kDotNetDebuggerBreakReasonBreakpoint, 1)                   \
  E(kDotNetDebuggerBreakReasonStep, 2) E(kDotNetDebuggerBreakReasonException, 3)
#define KW_ENUM_ElementType(E) KW_DOTNET_ELEMENT_TYPES(E)
#define KW_ENUM_RepresentationMask(E) E(BaseRepFilter, 255) E(ExtendedRepShift, 16)
#define KW_ENUM_DotNetExitReason(E)                                                                 \
  E(kDotNetExitContinue, 0) E(kDotNetExitBreak, 1) E(kDotNetExitReturnValue, 2) E(kDotNetExitReturnVoid, 3) \
  E(kDotNetExitYield, 4) E(kDotNetExitLeave, 5)
#define KW_ENUM_ConstructFlags(E) E(kHandle, 1) E(kConstruct, 2)
#define KW_ENUM_TypeFlags(E) E(kIsSimple, 1073741824) E(kIsArray, -2147483647 - 1) E(kTypeMask, 255)
#define KW_ENUM_Representations(E) E(KwObject, 65536) E(KwHandle, 131072) E(KwObjectNoRef, 262144)
#define KW_ENUM_FlagTypes(E) E(StaticMethod, 4) E(Constructor, 8) E(AbstractMethod, 32) E(RuntimeImplMethod, 64)
#define KW_ENUM_Values(E)                                                                                   \
  E(kInt, 0) E(kShort, 1) E(kSByte, 2) E(kUInt, 3) E(kUShort, 4) E(kByte, 5) E(kFloat, 6) E(kBool, 7)          \
  E(kString, 8) E(kObject, 9) E(kVec3, 10) E(kVec4, 11) E(kEnum, 12) E(kBitField, 13) E(kProperty, 14)         \
  E(kHandle, 15) E(kBoolArray, 16) E(kByteArray, 17) E(kUByteArray, 18) E(kShortArray, 19) E(kUShortArray, 20) \
  E(kIntArray, 21) E(kUIntArray, 22) E(kFloatArray, 23) E(kEnumArray, 24) E(kStringArray, 25) E(kUnsupported, 255)
#define KW_ENUM_DataRepresentation(E) \
  E(Normal, 0) E(Complex, 1) E(Indirect, 2) E(RawIndirect, 4) E(FieldReference, 8)

// Every enum: G(table, registered name), in registration order. Two enums
// are registered under the name "Flags".
#define KW_DOTNET_RUNTIME_ENUMS(G)                         \
  G(AttributeTargets, "AttributeTargets")                  \
  G(StringComparison, "StringComparison")                  \
  G(kwDotNetWatchType, "kwDotNetWatchType")                \
  G(kwDotNetDebuggerBreakReason, "kwDotNetDebuggerBreakReason") \
  G(ElementType, "ElementType")                            \
  G(RepresentationMask, "RepresentationMask")              \
  G(DotNetExitReason, "DotNetExitReason")                  \
  G(ConstructFlags, "Flags")                               \
  G(TypeFlags, "Flags")                                    \
  G(Representations, "Representations")                    \
  G(FlagTypes, "FlagTypes")                                \
  G(Values, "Values")                                      \
  G(DataRepresentation, "DataRepresentation")

enum RuntimeEnum : int {
#define KW_DOTNET_ENUM_INDEX(table, name) k##table,
  KW_DOTNET_RUNTIME_ENUMS(KW_DOTNET_ENUM_INDEX)
#undef KW_DOTNET_ENUM_INDEX
  kRuntimeEnumCount
};

#define KW_ENUM_NAME_ENTRY(name, value) #name,
#define KW_ENUM_VALUE_ENTRY(name, value) static_cast<int32_t>(value),

struct EnumTable {
  const char* name;
  const char* const* names;
  const int32_t* values;
  int count;
};

#define KW_DOTNET_ENUM_ARRAYS(table, registeredName)                                          \
  const char* const k##table##Names[] = {KW_ENUM_##table(KW_ENUM_NAME_ENTRY)};               \
  const int32_t k##table##Values[] = {KW_ENUM_##table(KW_ENUM_VALUE_ENTRY)};
KW_DOTNET_RUNTIME_ENUMS(KW_DOTNET_ENUM_ARRAYS)
#undef KW_DOTNET_ENUM_ARRAYS

const EnumTable kTables[kRuntimeEnumCount] = {
#define KW_DOTNET_ENUM_TABLE(table, registeredName) \
  {registeredName, k##table##Names, k##table##Values, static_cast<int>(sizeof(k##table##Values) / sizeof(int32_t))},
    KW_DOTNET_RUNTIME_ENUMS(KW_DOTNET_ENUM_TABLE)
#undef KW_DOTNET_ENUM_TABLE
};

// The enums as registered; an entry counts only while the registry lists it.
Core::kwMetaEnum* gRegistered[kRuntimeEnumCount] = {};

bool isListed(const Core::kwMetaEnum* metaEnum) {
  const Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  if (registry == nullptr || metaEnum == nullptr) return false;
  for (int i = 0; i < registry->getMetaEnumCount(); ++i) {
    if (registry->getMetaEnum(i) == metaEnum) return true;
  }
  return false;
}

Core::kwMetaEnum* ensureEnum(int which) {
  if (isListed(gRegistered[which])) return gRegistered[which];
  const EnumTable& table = kTables[which];
  gRegistered[which] = Core::kwMetaEnum::registerEnum(table.name, table.names, table.values, table.count, false, nullptr);
  return gRegistered[which];
}

}  // namespace

Core::kwMetaEnum* registerRuntimeEnums() {
  Core::kwMetaEnum* last = nullptr;
  for (int i = 0; i < kRuntimeEnumCount; ++i) last = ensureEnum(i);
  return last;
}

Core::kwMetaEnum* getElementTypeEnum() { return ensureEnum(kElementType); }
Core::kwMetaEnum* getWatchTypeEnum() { return ensureEnum(kkwDotNetWatchType); }
Core::kwMetaEnum* getDebuggerBreakReasonEnum() { return ensureEnum(kkwDotNetDebuggerBreakReason); }

}  // namespace DotNet
