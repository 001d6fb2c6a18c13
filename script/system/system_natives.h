#pragma once

#include "script/system/native_tables.h"

// The native name tables of the System classes (each defined beside its
// natives).

namespace DotNet {

// Defines a table over a constant array of entries.
#define KW_DOTNET_NATIVE_TABLE(Table, ClassName, Entries) \
  const NativeTable Table{ClassName, Entries, static_cast<int>(sizeof(Entries) / sizeof(Entries[0]))}

extern const NativeTable kRuntimeHelpersNatives;
extern const NativeTable kAttributeUsageAttributeNatives;
extern const NativeTable kTypeNatives;
extern const NativeTable kMemberInfoNatives;
extern const NativeTable kArrayNatives;
extern const NativeTable kStringNatives;
extern const NativeTable kIDisposableNatives;
extern const NativeTable kUInt32Natives;
extern const NativeTable kUInt16Natives;
extern const NativeTable kBooleanNatives;
extern const NativeTable kSingleNatives;
extern const NativeTable kInt32Natives;
extern const NativeTable kInt16Natives;
extern const NativeTable kObjectNatives;
extern const NativeTable kListNatives;
extern const NativeTable kIEnumerableNatives;
extern const NativeTable kIEnumeratorNatives;
extern const NativeTable kDictionaryNatives;
extern const NativeTable kKeyValuePairNatives;
extern const NativeTable kEnumeratorNatives;
extern const NativeTable kDelegateNatives;
extern const NativeTable kMulticastDelegateNatives;
extern const NativeTable kActionNatives;
extern const NativeTable kFuncNatives;

// Declares Object's virtual methods (ToString, Equals, GetHashCode) in its
// method table, bound to their natives and owned by no library, so that
// script overrides take their slots (run once the class is registered).
void declareObjectMethods();
// Takes them out of every script class again (shut-down: before the memory
// pools go).
void withdrawObjectMethods();

}  // namespace DotNet
