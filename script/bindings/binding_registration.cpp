/*
 * Brings the script bindings into the object system and answers lookups about them. One macro list
 * drives both class registration and the name array, so their orders cannot drift apart. The enums
 * are made on demand from constant tables and checked against the current registry on each
 * request, because a cached pointer may belong to a registry that is gone. The native tables sit
 * in a separate hand-kept array that is searched by class name.
 */
#include "script/bindings/binding_registration.h"

#include <cstdint>
#include <cstring>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "script/bindings/binding_attributes.h"
#include "script/bindings/data_transform_bindings.h"
#include "script/bindings/directory_bindings.h"
#include "script/bindings/list_bindings.h"
#include "script/bindings/math_bindings.h"
#include "script/bindings/netdb_bindings.h"
#include "script/bindings/object_bindings.h"
#include "script/bindings/slider_bindings.h"
#include "script/bindings/spline_bindings.h"
#include "script/bindings/statistic_bindings.h"
#include "script/system/native_tables.h"

namespace DotNet {

// The 46 binding classes in registration order (each registers its parents
// and field types first). Tools and object files see the classes in this
// order.
#define KW_DOTNET_BINDING_TYPES(X)                                                                            \
  X(kwSplineEnumerator) X(kwSplineBindings) X(kwSplinePointBindings)                                           \
  X(kwSliderUpdater) X(kwSliderHandleList) X(kwSlider)                                                         \
  X(kwDataTransformBindings) X(kwScriptedDataTransform)                                                        \
  X(kwPropertyInlineAttribute)                                                                                 \
  X(kwStringRefListEnumerator) X(kwStringRefListBindings) X(kwUnsignedIntListEnumerator)                       \
  X(kwUnsignedIntListBindings) X(kwFloatListEnumerator) X(kwFloatListBindings) X(kwBoolListEnumerator)         \
  X(kwBoolListBindings) X(kwIntListEnumerator) X(kwIntListBindings) X(kwHandleListEnumerator)                  \
  X(kwHandleListBindings) X(kwObjectListEnumerator) X(kwObjectListBindings)                                    \
  X(kwObjectDirectoryBindings) X(NetDatabase) X(kwDotNetStatistic) X(kwDotNetSlider) X(KilnworksMath)          \
  X(kwDotNetHandleHelper) X(kwDotNetHandle) X(Debug) X(Kilnworks)                                              \
  X(kwDebuggerDisplayAttribute) X(kwCallbackSlider)                                                            \
  X(kwToolShallowCopyResetAttribute) X(kwToolShallowCopyValueAttribute) X(kwToolShallowCopyReferenceAttribute) \
  X(kwToolDeepCopyResetAttribute) X(kwToolDeepCopyValueAttribute) X(kwToolDeepCopyReferenceAttribute)          \
  X(kwShallowCopyResetAttribute) X(kwShallowCopyValueAttribute) X(kwShallowCopyReferenceAttribute)             \
  X(kwDeepCopyResetAttribute) X(kwDeepCopyValueAttribute) X(kwDeepCopyReferenceAttribute)

// Asking a class for its meta object is what registers it, so the calls matter for their effect
// and only the last result is kept. With the present list that is the meta of
// kwDeepCopyReferenceAttribute.
Core::kwMetaObject* registerBindingTypes() {
  Core::kwMetaObject* last = nullptr;
#define KW_DOTNET_REGISTER_TYPE(X) last = X::getClassMetaSafe();
  KW_DOTNET_BINDING_TYPES(KW_DOTNET_REGISTER_TYPE)
#undef KW_DOTNET_REGISTER_TYPE
  return last;
}

// Turns each list entry into its text, so the array has 46 names and a class added to the list
// appears here too. The array is static and the caller must not free it; count must not be null.
const char* const* getBindingTypeNames(int* count) {
#define KW_DOTNET_TYPE_NAME(X) #X,
  static const char* const names[] = {KW_DOTNET_BINDING_TYPES(KW_DOTNET_TYPE_NAME)};
#undef KW_DOTNET_TYPE_NAME
  *count = static_cast<int>(sizeof(names) / sizeof(names[0]));
  return names;
}

namespace {

// Names and values pair up by position: kSliderModeNames[1] goes with kSliderModeValues[1], so
// kSliderModeLoop is 1. A new enumerator needs an entry in both arrays and a higher count in
// kEnums.
constexpr const char* kSliderModeNames[] = {"kSliderModePlayOnce", "kSliderModeLoop", "kSliderModePingPong"};
constexpr int32_t kSliderModeValues[] = {0, 1, 2};
constexpr const char* kResultNames[] = {"kSuccess", "kFailure"};
constexpr int32_t kResultValues[] = {0, 1};
constexpr const char* kSliderStateNames[] = {"kSliderStateStandby", "kSliderStateEaseIn", "kSliderStateSustain",
                                             "kSliderStateEaseOut", "kSliderStateDone"};
constexpr int32_t kSliderStateValues[] = {0, 1, 2, 3, 4};

// Describes one enum for registration. The arrays are borrowed, and count must not exceed the
// length of either, as nothing here checks it.
struct EnumTable {
  const char* name;
  const char* const* names;
  const int32_t* values;
  int count;
};

// Indexes into both kEnums and gEnums, so the order must match the rows of kEnums. It is also the
// order in which registerBindingEnums creates them.
enum { kSliderMode, kResult, kSliderState, kBindingEnumCount };

constexpr EnumTable kEnums[kBindingEnumCount] = {
    {"kwSliderMode", kSliderModeNames, kSliderModeValues, 3},
    {"kwResult", kResultNames, kResultValues, 2},
    {"kwSliderState", kSliderStateNames, kSliderStateValues, 5},
};

// The last meta enum found or made for each index. An entry can outlive the registry it came from,
// so it may be used only after isListed confirms it.
Core::kwMetaEnum* gEnums[kBindingEnumCount] = {};

// Compares addresses only and never reads through metaEnum, so a stale pointer can be passed in.
// Without a registry the answer is false.
bool isListed(const Core::kwMetaEnum* metaEnum) {
  const Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  if (registry == nullptr || metaEnum == nullptr) return false;
  for (int i = 0; i < registry->getMetaEnumCount(); ++i) {
    if (registry->getMetaEnum(i) == metaEnum) return true;
  }
  return false;
}

// The enum, created when the registry does not hold it (a registry made
// anew after a shut-down holds none of the earlier ones).
Core::kwMetaEnum* ensureEnum(int which) {
  // For kSliderState (2), a cached pointer still in the registry is returned at once; otherwise
  // the name kwSliderState is looked up, and only if that finds nothing are its five enumerators
  // registered.
  if (isListed(gEnums[which])) return gEnums[which];
  const EnumTable& table = kEnums[which];
  // Looking up by name first picks up an enum that is registered but not cached here, and so
  // avoids registering the name twice.
  gEnums[which] = Core::kwFindMetaEnum(table.name);
  if (gEnums[which] == nullptr) {
    gEnums[which] = Core::kwMetaEnum::registerEnum(table.name, table.names, table.values, table.count, false, nullptr);
  }
  return gEnums[which];
}

// In registration order.
const NativeTable* const kTables[] = {
    &kkwSplineEnumeratorNatives,       &kkwSplineBindingsNatives,       &kkwSplinePointBindingsNatives,
    &kkwSliderNatives,                 &kkwDataTransformBindingsNatives, &kkwScriptedDataTransformNatives,
    &kkwStringRefListEnumeratorNatives, &kkwStringRefListBindingsNatives, &kkwUnsignedIntListEnumeratorNatives,
    &kkwUnsignedIntListBindingsNatives, &kkwFloatListEnumeratorNatives,  &kkwFloatListBindingsNatives,
    &kkwBoolListEnumeratorNatives,     &kkwBoolListBindingsNatives,     &kkwIntListEnumeratorNatives,
    &kkwIntListBindingsNatives,        &kkwHandleListEnumeratorNatives, &kkwHandleListBindingsNatives,
    &kkwObjectListEnumeratorNatives,   &kkwObjectListBindingsNatives,   &kkwObjectDirectoryBindingsNatives,
    &kNetDatabaseNatives,              &kkwDotNetStatisticNatives,      &kkwDotNetSliderNatives,
    &kKilnworksMathNatives,            &kkwDotNetHandleHelperNatives,   &kDebugNatives,
    &kKilnworksNatives,
};

}  // namespace

Core::kwMetaEnum* registerBindingEnums() {
  Core::kwMetaEnum* last = nullptr;
  for (int i = 0; i < kBindingEnumCount; ++i) last = ensureEnum(i);
  return last;
}

// The getters go through ensureEnum on each call, so they keep working after the registry has been
// made anew. Callers that store the result lose that check.
Core::kwMetaEnum* getSliderModeEnum() { return ensureEnum(kSliderMode); }
Core::kwMetaEnum* getResultEnum() { return ensureEnum(kResult); }
Core::kwMetaEnum* getSliderStateEnum() { return ensureEnum(kSliderState); }

// Hands out the static array itself, 28 tables at present; count must not be null.
const NativeTable* const* getBindingNativeTables(int* count) {
  *count = static_cast<int>(sizeof(kTables) / sizeof(kTables[0]));
  return kTables;
}

// Linear search with an exact, case-sensitive match. Null comes back for a null name and also for
// a binding class that has no table in kTables.
const NativeTable* findBindingNativeTable(const char* className) {
  if (className == nullptr) return nullptr;
  for (const NativeTable* table : kTables) {
    if (std::strcmp(table->className, className) == 0) return table;
  }
  return nullptr;
}

}  // namespace DotNet
