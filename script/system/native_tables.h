#pragma once

#include "script/vm/method_call.h"

namespace Core {
class kwMetaObject;
}  // namespace Core

// The native name tables of the System classes.
//
// Each class that carries natives has one constant table: its entries, in
// order, become the class's meta functions when it registers. The order is
// part of the library contract (a method definition binds by the index its
// record stores), and so are the names (method references bind by name), so
// a table only ever grows at its end.
//
// Each entry also says which library member it serves: the member's name and
// its parameter types as the member is declared, comma-separated without
// blanks ("object,object"; "" for none; `this` not listed). A tool that
// turns compiled library code into script libraries finds the native of a
// base-library member through findNative.

namespace DotNet {

struct NativeEntry {
  const char* name;               // the meta function's name ("Concat3_Internal")
  DotNetNativeFunction function;  // the native
  const char* member;             // the member it serves ("Concat")
  const char* parameters;         // the member's parameter types ("object,object")
};

struct NativeTable {
  const char* className;  // the registered class ("String")
  const NativeEntry* entries;
  int count;
};

// Every table, in the order the classes register.
const NativeTable* const* getNativeTables(int* count);
// The table of a registered class name, or null.
const NativeTable* findNativeTable(const char* className);
// The index of the native serving member with those parameter types in the
// class's table, its name in *nativeName (may be null); -1 (nothing stored)
// when the class has no such native.
int findNative(const char* className, const char* member, const char* parameters, const char** nativeName);

// Makes the entries of table the meta functions of meta (once: a meta that
// already has functions is left alone).
void attachNatives(Core::kwMetaObject* meta, const NativeTable& table);
// The table attached to meta, or null.
const NativeTable* attachedNativeTable(const Core::kwMetaObject* meta);

// A class option step that attaches Table when the class registers.
template <const NativeTable* Table>
void attachNativesStep(Core::kwMetaObject* meta) {
  attachNatives(meta, *Table);
}

// ---- Argument helpers shared by the natives ----

// Parameter slot i of a native's call.
inline DotNetData& argument(DotNetMethodCall* call, int i) { return call->_parameters[i]; }

// Stores a result and answers the exit code of a value.
inline int returnValue(DotNetData* result, const DotNetData& value) {
  if (result != nullptr) *result = value;
  return kDotNetExitReturnValue;
}
int returnString(DotNetData* result, const Core::kwStringRef& text);
int returnInt(DotNetData* result, int32_t value);
int returnUInt(DotNetData* result, uint32_t value);
int returnBool(DotNetData* result, bool value);
int returnFloat(DotNetData* result, float value);

}  // namespace DotNet
