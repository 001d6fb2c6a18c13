// The natives of Object, MemberInfo, Type, Array, RuntimeHelpers,
// IDisposable and AttributeUsageAttribute.

#include <vector>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/string_utils.h"
#include "script/system/native_tables.h"
#include "script/system/object_text.h"
#include "script/system/system_object.h"
#include "script/system/system_natives.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"

namespace DotNet {

namespace {

// Type word for every Type value made here; the class itself travels in the payload, not in the
// value's type.
constexpr uint32_t kTypeValueWord = kElementTypeSystemType | kIsSimple;

// Wraps a class or enum record as a script Type. The record's address becomes the payload and the
// value's own type has no class, so typesEqual can compare two Types by payload alone. A null meta
// is allowed and gives the null Type.
DotNetData typeValue(Core::kwBaseMeta* meta) {
  DotNetData value;
  value.setValue(DotNetType(nullptr, kTypeValueWord), reinterpret_cast<uintptr_t>(meta));
  return value;
}

// The payload a value's words stand for, following references.
uint64_t payloadOf(const DotNetData& value) {
  return reinterpret_cast<uintptr_t>(value.getObject());
}

// Gives an object its handle name and does not look for a script ToString. declareObjectMethods
// enters this native as Object's ToString, so going through valueToText here could lead straight
// back to it.
int objectToString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const DotNetData& self = argument(call, 0);
  if (self.getElementType() == kElementTypeObject) return returnString(result, objectName(self.getObject()));
  Core::kwStringRef text;
  int failed = 0;
  self.toString(text, &failed);
  // A value that toString cannot print still gets a text instead of failing the call.
  if (failed != 0) return returnString(result, Core::kwStringRef("(valuetype)"));
  return returnString(result, text);
}

// Numbers hash the four bytes of their word; objects, strings and types
// the eight bytes of their pointer.
int objectGetHashCode(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const DotNetData& self = argument(call, 0);
  const uint32_t element = self.getElementType();
  if (element == kElementTypeObject || element == kElementTypeString || element == kElementTypeSystemType ||
      self.isArray()) {
    const uint64_t payload = payloadOf(self);
    return returnUInt(result, Core::kwHashMemory(&payload, sizeof(payload)));
  }
  // Every other kind hashes four bytes, so an integer 5 and an object whose address ends in the
  // same word go through different lengths of input.
  const uint32_t word = self.getUInt();
  return returnUInt(result, Core::kwHashMemory(&word, sizeof(word)));
}

// Only the class pointer of the argument's type is kept. A value whose type carries no class
// therefore gives the null Type.
int objectGetType(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnValue(result, typeValue(argument(call, 0).getType()._meta));
}

// All eight payload bytes: two object values at addresses with equal low
// words stay apart.
int objectEquals(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, payloadOf(argument(call, 0)) == payloadOf(argument(call, 1)));
}

// Unlike objectToString, this runs a script ToString when the object's class has one. The thread
// is passed on because that call needs its runtime.
int objectConvertToString(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  return returnString(result, valueToText(thread, argument(call, 0)));
}

// Asks for the handle name only, without running script code. It can still change state: an object
// without a name is given a generated one by objectName.
int objectFindName(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnString(result, objectName(argument(call, 0).getObject()));
}

int memberInfoGetName(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnString(result, memberName(argument(call, 0)));
}

// The handle is handed back unchanged, so a type handle must already have the form that typeValue
// builds.
int typeGetTypeFromHandle(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnValue(result, argument(call, 0));
}

// Looks the name up among the classes first and among the enums only when no class is found, so a
// class wins over an enum of the same name. A null or unknown name gives the null Type rather than
// an error.
int typeGetType(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  const char* name = argument(call, 0).getString();
  if (name == nullptr) return returnValue(result, typeValue(nullptr));
  const DotNetRuntime* runtime = thread != nullptr ? thread->_runtime : nullptr;
  Core::kwBaseMeta* meta = findScriptMetaObject(name, runtime);
  if (meta == nullptr) meta = findScriptMetaEnum(name, runtime);
  return returnValue(result, typeValue(meta));
}

// Two Types are equal when they point to the same class record; names are not compared. Two null
// Types are equal as well.
bool typesEqual(DotNetMethodCall* call) { return payloadOf(argument(call, 0)) == payloadOf(argument(call, 1)); }

int typeEquality(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, typesEqual(call));
}

int typeInequality(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, !typesEqual(call));
}

int arrayGetLength(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnInt(result, 0); }

// Shared by the entries that need a callable method but no work. It leaves the result slot
// unwritten, which is why it must return the void exit code.
int doNothing(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

// The last text of an entry lists the declared parameters without the receiver. Equals lists one
// object yet reads arguments 0 and 1, because argument 0 is the object it is called on.
constexpr NativeEntry kObjectEntries[] = {
    {"ToString", &objectToString, "ToString", ""},
    {"GetHashCode", &objectGetHashCode, "GetHashCode", ""},
    {"GetType", &objectGetType, "GetType", ""},
    {"Equals", &objectEquals, "Equals", "object"},
    {"ConvertToString_Internal", &objectConvertToString, "ConvertToString", "object"},
    {"FindName_Internal", &objectFindName, "FindName", "object"},
};
constexpr NativeEntry kMemberInfoEntries[] = {
    {"get_Name_Internal", &memberInfoGetName, "get_Name", ""},
};
// op_Equality and op_Inequality have no receiver, so both of their operands are listed and they
// arrive as arguments 0 and 1.
constexpr NativeEntry kTypeEntries[] = {
    {"GetTypeFromHandle_Internal", &typeGetTypeFromHandle, "GetTypeFromHandle", "RuntimeTypeHandle"},
    {"GetType_Internal", &typeGetType, "GetType", "string"},
    {"op_Equality_Internal", &typeEquality, "op_Equality", "Type,Type"},
    {"op_Inequality_Internal", &typeInequality, "op_Inequality", "Type,Type"},
};
constexpr NativeEntry kArrayEntries[] = {
    {"get_Length_Internal", &arrayGetLength, "get_Length", ""},
};
constexpr NativeEntry kRuntimeHelpersEntries[] = {
    {"InitializeArray_Internal", &doNothing, "InitializeArray", "Array,RuntimeFieldHandle"},
};
constexpr NativeEntry kAttributeUsageAttributeEntries[] = {
    {"Ctor_Internal", &doNothing, ".ctor", "AttributeTargets"},
};
constexpr NativeEntry kIDisposableEntries[] = {
    {"Dispose_Internal", &doNothing, "Dispose", ""},
};

// Object's virtual methods, declared so that script overrides take their
// slots: a call naming Object's method on a script object runs the
// override, the native only where nothing overrides.
struct VirtualDeclaration {
  const char* name;
  // Together with a null owner, this pointer identifies a declared method later, both when
  // declaring again and when withdrawing.
  DotNetNativeFunction function;
  uint32_t returnWord;
  // Adds one parameter of type Object after the receiver.
  bool takesObject;
};
// The functions are the same ones kObjectEntries names, so a virtual call that nothing overrides
// and a direct native call run the same code.
constexpr VirtualDeclaration kObjectVirtuals[] = {
    {"ToString", &objectToString, kStringTypeWord, false},
    {"Equals", &objectEquals, kElementTypeBoolean | kIsSimple, true},
    {"GetHashCode", &objectGetHashCode, kElementTypeI4 | kIsSimple, false},
};

}  // namespace

// Builds a method definition for each entry of kObjectVirtuals and enters it into Object's class.
// Object must be registered with its method tables in place; before that the call does nothing.
void declareObjectMethods() {
  Core::kwMetaObject* object = Object::_classMeta;
  kwDotNetMetaObject* meta = asScriptMeta(object);
  if (meta == nullptr || meta->_methods == nullptr) return;
  const DotNetType objectType(object, kElementTypeObject);
  for (const VirtualDeclaration& declaration : kObjectVirtuals) {
    // Once per registration: a second run finds its own declaration.
    if (DotNetMethodDefinition* present = findMethod(meta, declaration.name, nullptr)) {
      if (present->_owner == nullptr && present->_method == declaration.function) continue;
    }
    DotNetMethodDefinition* method = DotNetMethodDefinition::instantiateFromPool(getScriptPool());
    // Methods entered before the pool ran out stay in place. A later call skips those and goes on
    // with the rest.
    if (method == nullptr) return;
    method->_name = Core::kwStringRef(declaration.name);
    method->_declaringType = objectType;
    method->_retType = DotNetType(nullptr, declaration.returnWord);
    method->_method = declaration.function;
    method->_stackHeight = 1;
    if (method->_parameters != nullptr) {
      // The receiver counts as a parameter and must come first: ToString ends up with one
      // parameter and Equals with two. scriptToString relies on this count.
      method->_parameters->append(kwDotNetMetaObject::_thisPointer);
      if (declaration.takesObject) method->_parameters->append(objectType);
    }
    // enterMethod is given nothing but the definition, so its name, declaring type and parameters
    // have to be filled in before this point.
    enterMethod(method);
    // Gives up the reference that came with the new definition.
    method->release();
  }
}

// Undoes declareObjectMethods in two passes: it collects the declarations from Object's chains,
// then removes them from every script class in the registry, since derived classes can have taken
// them in.
void withdrawObjectMethods() {
  kwDotNetMetaObject* object = asScriptMeta(Object::_classMeta);
  if (object == nullptr) return;
  // The owning pointers keep each definition alive until the last class has been handled, even
  // after Object's own chains have let go of it.
  std::vector<Core::kwSmartPointer<DotNetMethodDefinition>> declared;
  for (const VirtualDeclaration& declaration : kObjectVirtuals) {
    // The whole chain of the name is walked, because methods of the same name share it. Only those
    // with a null owner and the declared native are collected, so a script's own ToString is left
    // alone.
    for (DotNetMethodDefinition* m = findMethod(object, declaration.name, nullptr); m != nullptr; m = m->_next) {
      if (m->_owner == nullptr && m->_method == declaration.function) declared.emplace_back(m);
    }
  }
  // With nothing declared, no class loses its virtual table.
  if (declared.empty()) return;
  // Every class whose chains or table took them in.
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  for (int i = 0; registry != nullptr && i < registry->getMetaObjectCount(); ++i) {
    kwDotNetMetaObject* script = asScriptMeta(registry->getMetaObject(i));
    if (script == nullptr) continue;
    for (const auto& method : declared) withdrawMethods(script, nullptr, method.get());
    // The table may still hold slots for the withdrawn methods, so it is emptied for every script
    // class, whether or not a method was removed from it. The flag below is reset along with it,
    // as an empty table must not count as having its base methods.
    if (script->_vTable != nullptr) script->_vTable->clear();
    script->_baseMethodsInherited = false;
  }
}

// Each table ties a script class name to its entries. The class name and the entries' names and
// parameter texts are plain strings, so a change on the script side has to be repeated here by
// hand.
KW_DOTNET_NATIVE_TABLE(kObjectNatives, "Object", kObjectEntries);
KW_DOTNET_NATIVE_TABLE(kMemberInfoNatives, "MemberInfo", kMemberInfoEntries);
KW_DOTNET_NATIVE_TABLE(kTypeNatives, "Type", kTypeEntries);
KW_DOTNET_NATIVE_TABLE(kArrayNatives, "Array", kArrayEntries);
KW_DOTNET_NATIVE_TABLE(kRuntimeHelpersNatives, "RuntimeHelpers", kRuntimeHelpersEntries);
KW_DOTNET_NATIVE_TABLE(kAttributeUsageAttributeNatives, "AttributeUsageAttribute", kAttributeUsageAttributeEntries);
KW_DOTNET_NATIVE_TABLE(kIDisposableNatives, "IDisposable", kIDisposableEntries);

}  // namespace DotNet
