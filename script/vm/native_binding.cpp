/*
 * Gives script methods without a body a run function by writing `_method` and `_stackHeight`, from
 * which the run loop later calls the native and sizes its frame. The native is chosen by a
 * definition's table index, by a reference's type and member name, or by a constructor's parameter
 * types. The last two read the class's native table, whose entries pair a member name and a
 * comma-separated parameter text with the name of a native, and then look that name up in the meta
 * object. Where nothing is found the method stays as it was, except that a constructor can get a
 * no-op and a reference can go to the caller's fallback.
 */
#include "script/vm/native_binding.h"

#include <cstring>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "script/system/delegate.h"
#include "script/system/native_tables.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/script_meta_object.h"

namespace DotNet {

namespace {

// Both heights count DotNetData slots: executeCall reserves this many for the frame's stack, ahead
// of the method's locals.
constexpr int kNativeStackHeight = 1;
constexpr int kDelegateStackHeight = 8;

DotNetNativeFunction functionOf(const Core::kwMetaFunction* function) {
  // Only the first word of the stored pointer is used, so the entry has to hold the plain address
  // of a function with the DotNetNativeFunction signature.
  return reinterpret_cast<DotNetNativeFunction>(function->_functionPointer.words[0]);
}

bool isConstructor(const DotNetMethodDefinition* method) { return std::strcmp(method->_name.c_str(), ".ctor") == 0; }

Core::kwMetaObject* declaringMeta(const DotNetMethodDefinition* method) {
  if (method->_declaringType.isSimple()) return nullptr;
  return dynamic_cast<Core::kwMetaObject*>(method->_declaringType._meta);
}

// The native at the method's index of its class's table.
void bindByIndex(DotNetMethodDefinition* method, Core::kwMetaObject* meta) {
  // With five table functions the indexes 0 to 4 bind; -1 and 5 leave the method unchanged.
  if (meta == nullptr || method->_methodIndex < 0 || method->_methodIndex >= meta->getMetaFunctionCount()) return;
  if (Core::kwMetaFunction* function = meta->getMetaFunctionByIndex(method->_methodIndex)) {
    method->_method = functionOf(function);
    method->_stackHeight = kNativeStackHeight;
  }
}

// Whether entry serves the member called name: the overloads of a member
// all write its plain name; only their natives' names carry the number.
bool servesMember(const NativeEntry& entry, const char* name) { return std::strcmp(entry.member, name) == 0; }

// A parameter type as the native tables write it ("float", "Vector3";
// a by-reference parameter matches any "...&").
bool sameParameter(const DotNetType& type, const char* text, size_t length) {
  // The text is a slice that ends at a comma, not at a terminator, so the lengths are compared
  // first. In "float,int" the first slice has length 5 and equals "float", while a name that is
  // merely a prefix of the slice fails.
  const auto is = [&](const char* name) { return std::strlen(name) == length && std::strncmp(name, text, length) == 0; };
  if (type.getElementType() == kElementTypeByRef) return length > 0 && text[length - 1] == '&';
  if (type.isSimple()) {
    switch (type.getElementType()) {
      case kElementTypeR4: return is("float");
      case kElementTypeI4: return is("int");
      case kElementTypeU4: return is("uint");
      case kElementTypeBoolean: return is("bool");
      case kElementTypeString: return is("string");
      default: return false;
    }
  }
  // An object type that carries no class can only be written as "object" here; with a class, its
  // name has to match exactly.
  if (type._meta == nullptr) return is("object");
  Core::kwStringRef name;
  DotNetData::getTypeName(name, type);
  return is(name.c_str());
}

bool sameParameters(const DotNetMethodDefinition* method, const char* parameters) {
  int wanted = 0;
  // The number of types is the number of commas plus one, but zero for an empty text:
  // "float,Vector3" gives 2. Comparing the counts first keeps the loop below from running past
  // either list.
  for (const char* p = parameters; *p != '\0'; ++p) wanted += *p == ',' ? 1 : 0;
  if (*parameters != '\0') ++wanted;
  const int count = method->getParameterCount();
  // An instance method's list starts with `this`.
  const int first = method->isStatic() ? 0 : 1;
  if (count - first != wanted) return false;
  const char* text = parameters;
  for (int i = first; i < count; ++i) {
    const char* end = std::strchr(text, ',');
    const size_t length = end != nullptr ? static_cast<size_t>(end - text) : std::strlen(text);
    if (!sameParameter(method->_parameters->getData()[i], text, length)) return false;
    // After the last type the text moves to its terminator, and the equal counts end the loop at
    // the same time.
    text = end != nullptr ? end + 1 : text + length;
  }
  return true;
}

// Where the class's table serves several overloads of the member, the one
// whose parameters the reference's signature has (the overloads' natives
// are numbered in their declaration order: "op_Addition1_Internal").
const char* overloadNative(Core::kwMetaObject* meta, const DotNetMethodDefinition* method, const char* name) {
  const NativeTable* table = DotNet::attachedNativeTable(meta);
  // The null check on `_parameters` is needed because sameParameters reads the list without
  // testing it.
  if (table == nullptr || method->_parameters == nullptr) return nullptr;
  int overloads = 0;
  const char* found = nullptr;
  for (int i = 0; i < table->count; ++i) {
    const NativeEntry& entry = table->entries[i];
    if (!servesMember(entry, name)) continue;
    ++overloads;
    // The first match is kept, but the scan goes on because the total number of overloads decides
    // whether the match is used at all.
    if (found == nullptr && sameParameters(method, entry.parameters)) found = entry.name;
  }
  // A member with a single entry yields null even when its parameters match, so the caller goes on
  // to the "_Internal" and plain names.
  return overloads > 1 ? found : nullptr;
}

}  // namespace

int nativeNoOp(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

void bindMethodNative(DotNetMethodDefinition* method) {
  if (method == nullptr || (method->_flags & AbstractMethod) != 0 || method->_IL.getCount() > 0) return;
  Core::kwMetaObject* meta = declaringMeta(method);
  if ((method->_flags & RuntimeImplMethod) != 0) {
    // Delegate types run the natives of MulticastDelegate; the class itself
    // binds its own by index.
    Core::kwMetaObject* multicast = MulticastDelegate::getClassMetaBase();
    if (meta != nullptr && multicast != nullptr && meta != multicast && meta->isOfType(multicast)) {
      // Only the constructor is looked up with a signature; other methods are found by name alone.
      const DotNetMethodDefinition* signature = isConstructor(method) ? method : nullptr;
      if (DotNetMethodDefinition* found = findMethod(asScriptMeta(multicast), method->_name.c_str(), signature)) {
        // The pointer is copied as it stands now, so a later change to MulticastDelegate's own
        // method does not reach this one.
        method->_method = found->_method;
        method->_stackHeight = kDelegateStackHeight;
      } else if (Core::kwMetaFunction* function = multicast->getMetaFunction(method->_name.c_str())) {
        // No library defines MulticastDelegate's methods: its native of the name.
        method->_method = functionOf(function);
        method->_stackHeight = kDelegateStackHeight;
      }
      // A delegate type's method returns here even when no native was found; its index is not
      // tried against the derived class's table.
      return;
    }
    bindByIndex(method, meta);
    return;
  }
  // Just the value -1 selects the no-op. A constructor with a real index takes its native from the
  // table like other methods.
  if (method->_methodIndex == -1 && isConstructor(method)) {
    method->_method = &nativeNoOp;
    method->_stackHeight = kNativeStackHeight;
    return;
  }
  bindByIndex(method, meta);
}

void bindNativeMethod(kwDotNetLoadResolver* resolver, DotNetMethodDefinition* method, const char* typeName,
                      const char* methodName, int flags, DotNetNativeFallback fallback) {
  if (method == nullptr || methodName == nullptr) return;
  Core::kwMetaObject* meta = nullptr;
  DotNetType type;
  // If the type name is null, does not resolve or names a simple type, `meta` stays null and
  // control goes straight to the fallback, even for a constructor.
  if (typeName != nullptr && resolveTypeNameIn(resolver, typeName, &type) == 1 && !type.isSimple()) {
    meta = dynamic_cast<Core::kwMetaObject*>(type._meta);
  }
  if (meta != nullptr) {
    char internalName[kLibraryNameBuffer];
    Core::kwMetaFunction* function = nullptr;
    // The overload's numbered native has to be tried first, since the names built below are the
    // same for each overload and could not tell them apart.
    if (const char* overload = overloadNative(meta, method, methodName)) function = meta->getMetaFunction(overload);
    // sizeof counts the terminator, so the suffix needs 10 bytes: "op_Addition" with 11 characters
    // needs 21. A name that does not fit skips this form and is looked up plainly.
    if (function == nullptr && std::strlen(methodName) + sizeof("_Internal") <= sizeof(internalName)) {
      std::strcpy(internalName, methodName);
      std::strcat(internalName, "_Internal");
      function = meta->getMetaFunction(internalName);
    }
    if (function == nullptr) function = meta->getMetaFunction(methodName);
    if (function != nullptr) {
      // A delegate's natives call its targets from their own frame's stack.
      Core::kwMetaObject* multicast = MulticastDelegate::getClassMetaBase();
      const bool delegate = multicast != nullptr && meta->isOfType(multicast);
      method->_method = functionOf(function);
      method->_stackHeight = delegate ? kDelegateStackHeight : kNativeStackHeight;
      return;
    }
    // The class is known but has no native constructor, so the no-op is bound and the fallback is
    // not called.
    if (std::strcmp(methodName, ".ctor") == 0) {
      method->_method = &nativeNoOp;
      method->_stackHeight = kNativeStackHeight;
      return;
    }
  }
  // The fallback can receive a null `typeName`, because that case also ends up here.
  if (fallback != nullptr) fallback(resolver, method, typeName, methodName, flags);
}

namespace {

// Whether a parameter of a method matches one type of a native's parameter
// text: a keyword for a simple value, "object" or the class's name for an
// object.
bool parameterMatches(const DotNetType& type, const char* text, size_t length) {
  auto is = [&](const char* word) { return std::strlen(word) == length && std::strncmp(word, text, length) == 0; };
  if (type.isArray()) return false;
  if (type.isSimple()) {
    // The table is indexed by the element type's number: bool is 2, float is 12 and string is 14.
    // The order of the words must therefore not change.
    static constexpr const char* kKeywords[] = {nullptr, nullptr, "bool",  "char", "sbyte", "byte",  "short", "ushort",
                                                "int",   "uint",  "long",  "ulong", "float", "double", "string"};
    const uint32_t element = type.getElementType();
    // The native-sized integers have numbers beyond the end of the table, so they are handled
    // before the lookup.
    if (element == kElementTypeI || element == kElementTypeU) return is("IntPtr");
    return element < sizeof(kKeywords) / sizeof(kKeywords[0]) && kKeywords[element] != nullptr && is(kKeywords[element]);
  }
  if (type.getElementType() == kElementTypeString) return is("string");
  // "object" accepts a parameter of any class. As bindConstructorNative takes the first entry that
  // fits, an "object" entry placed before one with a class name wins.
  if (is("object")) return true;
  if (type._meta == nullptr) return false;
  Core::kwStringRef name;
  DotNetData::getTypeName(name, type);
  return is(name.c_str());
}

// Whether the method's parameters after `this` match a native's parameter text.
bool parametersMatch(const DotNetMethodDefinition* method, const char* text) {
  const int count = method->getParameterCount();
  // Index 0 is taken to be `this`, so this check suits instance methods only.
  int i = 1;
  const char* at = text;
  while (*at != '\0') {
    const char* end = std::strchr(at, ',');
    const size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
    if (i >= count || !parameterMatches((*method->_parameters)[i], at, length)) return false;
    ++i;
    at += length;
    if (*at == ',') ++at;
  }
  // Parameters left over after the text ends are a mismatch: with a count of 3, "float" stops at 2
  // and fails, while "float,int" reaches 3 and matches.
  return i == count;
}

}  // namespace

bool bindConstructorNative(DotNetMethodDefinition* method) {
  // The count includes `this`, so below 2 there are no arguments to tell constructors apart by.
  if (method == nullptr || !isConstructor(method) || method->getParameterCount() < 2) return false;
  Core::kwMetaObject* meta = declaringMeta(method);
  const NativeTable* table = attachedNativeTable(meta);
  if (table == nullptr) return false;
  for (int i = 0; i < table->count; ++i) {
    const NativeEntry& entry = table->entries[i];
    if (std::strcmp(entry.member, ".ctor") != 0 || !parametersMatch(method, entry.parameters)) continue;
    Core::kwMetaFunction* function = meta->getMetaFunction(entry.name);
    // A matching entry whose native the class does not know ends the search; later entries are not
    // tried.
    if (function == nullptr) return false;
    method->_method = functionOf(function);
    method->_stackHeight = kNativeStackHeight;
    return true;
  }
  return false;
}

}  // namespace DotNet
